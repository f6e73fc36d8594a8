// CREATE INDEX run on a kit instance of four partitions: the worker once on
// each of the three partitions of the table's table space, the scheduler's
// notice under its object lock, and the DROP that undoes a creation that
// failed after its commit.
#include "crtrun_kit.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;
using SpreadCreate = CreateRun;

TEST_F(SpreadCreate, OnePartitionAfterAnotherAndTheSchedule) {
    struct Case {
        const char* what;
        bool lockFile;
        int32_t serverPartition;
        std::string locksSeen;
    };
    // One scheduler file serves every partition: the object's name is the
    // same whichever partition the server runs on.
    const std::vector<Case> cases = {
        {"the scheduler file unlocked", false, 0, "0 IX000000\n"},
        {"the scheduler file locked", true, 0, "0 IX000000\n2 SCHEDULER\n"},
        {"the scheduler file locked, the server on partition 2", true, 2, "0 IX000000\n2 SCHEDULER\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lockFile) setDefault("LOCKSCHEDULERFILE", "1", 1);
        gSecond = 0;
        TvxError error;
        hostSetPartitionNumber(c.serverPartition);
        const uint32_t created = create("UPDATE FREQUENCY D(*) H(*) M(0) ADMINISTRATION TABLES IN CRRSPACE3",
                                        error, kUser, "SPREAD");
        hostSetPartitionNumber(0);
        ASSERT_EQ(created, 0u) << describe(error);
        const std::string ran = calls();
        EXPECT_EQ(sortedLines(ran),
                  (std::vector<std::string>{"tvxcsdem 0", "tvxprcrx 0", "tvxprcrx 1", "tvxprcrx 2"}));
        ASSERT_GE(ran.size(), 11u);
        EXPECT_EQ(ran.substr(ran.size() - 11), "tvxcsdem 0\n");  // after every worker
        for (int partition : {0, 1, 2})
            EXPECT_EQ(file("tvxprcrx", partition, ".par"), workerParameters(identifier(0)));
        const std::string notice = file("tvxcsdem", 0, ".par");
        EXPECT_NE(notice.find("-uf D(*)H(*)M(0)\r\n"), std::string::npos) << notice;
        EXPECT_NE(notice.find("-cmd xdqtext update index"), std::string::npos) << notice;
        EXPECT_EQ(file("tvxcsdem", 0, ".seen"), c.locksSeen);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
        run("DELETE FROM XDQEXT.TTEXTINDEXES");
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        hosttest::admin(kDropIndexTables);
        std::remove(scratch_.file("calls").c_str());
    }
}

TEST_F(SpreadCreate, AFailureAfterTheCommitDropsTheIndexAgain) {
    struct Case {
        const char* what;
        const char* clauses;
        std::function<void()> arrange;
        Entry expected;
    };
    const std::vector<Case> cases = {
        {"a worker failing on one partition of three", "ADMINISTRATION TABLES IN CRRSPACE3",
         [&] { fails("tvxprcrx", 1, 227); }, product(227, 0, 0, {"tvxprcrx 1"})},
        {"the scheduler failing", "UPDATE FREQUENCY D(*) H(*) M(0)", [&] { fails("tvxcsdem", 0, 227); },
         product(227, 0, 0, {"tvxcsdem 0"})},
        {"the scheduler file held by another CREATE", "UPDATE FREQUENCY D(*) H(*) M(0)",
         [&] {
             setDefault("LOCKSCHEDULERFILE", "1", 1);
             insertLock(2, "SCHEDULER", 7);
         },
         product(233, TVX_FN_COMMAND_LOCK_CHECK, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        gSecond = 0;
        TvxError error;
        EXPECT_EQ(create(c.clauses, error, kUser, "SPREAD"), 1u);
        EXPECT_EQ(entryOf(error), c.expected) << describe(error);
        // the drop ran on every partition and removed everything
        const std::string ran = calls();
        for (int partition : {0, 1, 2})
            EXPECT_NE(ran.find("tvxprdrx " + std::to_string(partition)), std::string::npos) << ran;
        const std::string notice = file("tvxcsdem", 0, ".par");  // the drop's, taking the schedule off
        EXPECT_NE(notice.find("-uf NONE\r\n"), std::string::npos) << notice;
        EXPECT_EQ(catalogRows(identifier(0)), "00f0");
        EXPECT_EQ(objects(identifier(0)), "");
        std::vector<locktest::Row> left = rows();
        EXPECT_EQ(left.size(), c.expected.reason == 233 ? 1u : 0u);  // the other CREATE's lock stays
        deleteLocks();
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        for (const char* name : {"calls", "tvxprcrx.1.do", "tvxcsdem.0.do"})
            std::remove(scratch_.file(name).c_str());
    }
}

}  // namespace
