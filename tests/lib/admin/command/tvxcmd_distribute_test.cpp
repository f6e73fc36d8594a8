// A program run on partitions through the real distributed command, and the
// scheduler told of a schedule, on an instance and installation of the
// test's own: bin/ holds xdq_all and the test worker, also under the name
// of the scheduler control program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "command_test_util.h"
#include "host/host_paths.h"
#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"
#include "tvxixdef.h"

namespace {

using namespace cmdtest;

using tvxtest::readFile;

// An index record made from values, with its log table and commit count
// as the test sets them.
struct Index : TvxTextIndexDefinition {
    Index(const std::string& frequency, TvxCLIConnection& connection, TvxError& error)
        : TvxTextIndexDefinition("IX000001", "USR", "IDX1", "/ix/dir", "/ix/work", "EVS", "EVT", "EVVS",
                                 "EVVN", frequency, "TS", "TN", "DOC", 1208, "EN_US", 1, "", connection,
                                 error) {}
    void logTable(const std::string& name, int32_t commitCount, TvxError& error) {
        LOGTABLENAME.setValue(name.data(), static_cast<int>(name.size()), error);
        COMMITCOUNT.setValue(commitCount, error);
    }
};

class Distribution : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        const std::string install = scratch_.file("install");
        ASSERT_EQ(::mkdir(install.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((install + "/bin").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(scratch_.file("CMDI").c_str(), 0700), 0);
        for (const auto& [name, target] : {std::pair<std::string, std::string>{"xdq_all", TVX_TEST_XDQALL},
                                           {"cmd_worker", TVX_TEST_CMD_WORKER},
                                           {"tvxcsdem", TVX_TEST_CMD_WORKER}})
            ASSERT_EQ(::symlink(target.c_str(), (install + "/bin/" + name).c_str()), 0) << name;
        hostEnvPut(hostGetEnv("XDQ_ROOT"), scratch_.path().c_str());
        hostEnvPut(hostGetEnv("XDQINSTANCE"), "CMDI");
        hostEnvPut(hostGetEnv("XDQ_INSTALL"), install.c_str());
        ::setenv("TVX_CMDTEST_DIR", scratch_.path().c_str(), 1);
        ::unsetenv("XDQNODE");
        TvxXDQNodesCfg::testForget();
        command_.ivInstanceName = "INSTX";
        command_.ivDatabaseName = "TVXDB";
    }
    void TearDown() override { TvxXDQNodesCfg::testForget(); }

    void partitions(const std::string& list) {
        std::ofstream(scratch_.file("CMDI/xdqnodes.cfg")) << list;
        TvxXDQNodesCfg::testForget();
    }
    void act(int partition, const std::string& action) {
        std::ofstream(scratch_.file(std::to_string(partition) + ".do")) << action;
    }
    std::string parameters(int partition) {
        return readFile(scratch_.file(std::to_string(partition) + ".par"));
    }

    // The run of the worker on the partitions with one parameter.
    uint32_t distribute(const std::vector<int32_t>& on, TvxError& error) {
        TvxArguments arguments(error);
        arguments.addParameter("-x", std::string("IX000001"), error);
        return command_.distributeCommand("cmd_worker", arguments, on, error);
    }

    tvxtest::ScratchDir scratch_{"tvxcmd-dist"};
    ClientCommand command_{Input{}};
};

TEST_F(Distribution, AllPartitionsCleanIsZero) {
    partitions("0 localhost 0\n1 localhost 1\n2 localhost 2\n");
    TvxError error;
    EXPECT_EQ(distribute({0, 1, 2}, error), 0u) << entryOf(error).reason;
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    for (int n : {0, 1, 2}) EXPECT_EQ(parameters(n), "STRING\r\n-x IX000001\r\nEND\r\n") << n;
}

// The walk chooses the first failing partition, replaced by the first with
// code 1, where it stops. A partition run with an argument list returns 0,
// 4 (a warning), 1 (an error) or 3 (its error file failed).
TEST_F(Distribution, TheFirstCodeOneWins) {
    partitions("0 localhost 0\n1 localhost 1\n2 localhost 2\n");
    act(1, "empty");
    act(2, "error");
    TvxError error;
    EXPECT_EQ(distribute({0, 1, 2}, error), 1u);
    // the flat form of the error file carries reason and inserts
    EXPECT_EQ(entryOf(error), cmdtest::product(227, 0, 0, {"partition 2"}));
}

TEST_F(Distribution, WithoutCodeOneTheFirstFailureWins) {
    partitions("0 localhost 0\n1 localhost 1\n2 localhost 2\n");
    act(0, "empty");
    act(1, "warning");
    TvxError error;
    EXPECT_EQ(distribute({0, 1, 2}, error), 3u);
    // partition 0's: the system error of its empty error file, named
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_SYSTEM);
    const std::vector<std::string> inserts = entryOf(error).inserts;
    ASSERT_FALSE(inserts.empty());
    EXPECT_NE(inserts.back().find(".0.0.err"), std::string::npos) << inserts.back();
}

TEST_F(Distribution, APartitionNotRunStopsTheWalkWithoutAnErrorObject) {
    partitions("0 localhost 0\n1 localhost 1\n");
    act(0, "warning");
    TvxError error;
    EXPECT_EQ(distribute({0, 7, 1}, error), 1u);
    EXPECT_EQ(entryOf(error), fault(600, 7, "mandatory parameter missing"));
}

TEST_F(Distribution, TheSchedulerIsToldOfAnIndexWithoutSchedule) {
    CountingConnection connection;
    TvxError error;
    Index index("NONE", connection, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(command_.informScheduler(index, error), 0u) << entryOf(error).reason;
    EXPECT_EQ(parameters(0),
              "STRING\r\n-i INSTX\r\n-f change\r\n-d TVXDB\r\n-x IX000001\r\n-uf NONE\r\nEND\r\n");
}

TEST_F(Distribution, TheSchedulersCommandLineWithAndWithoutLogTable) {
    CountingConnection connection;
    TvxError error;
    Index index("D(*)H(*)M(0)", connection, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(command_.informScheduler(index, error), 0u) << entryOf(error).reason;
    const std::string head =
        "STRING\r\n-i INSTX\r\n-f change\r\n-d TVXDB\r\n-x IX000001\r\n-uf D(*)H(*)M(0)\r\n";
    EXPECT_EQ(parameters(0),
              head + "-cmd xdqtext update index \"USR\".\"IDX1\" for text connect to TVXDB\r\nEND\r\n");
    index.logTable("LOGT", 500, error);
    EXPECT_EQ(command_.informScheduler(index, error), 0u) << entryOf(error).reason;
    EXPECT_EQ(parameters(0), head +
                                 "-cmd xdqtext update index \"USR\".\"IDX1\" for text commitcount 500 using "
                                 "update minimum connect to TVXDB\r\nEND\r\n");
    // on the lowest partition of the list
    partitions("3 localhost 0\n5 localhost 1\n");
    std::remove(scratch_.file("0.par").c_str());
    EXPECT_EQ(command_.informScheduler(index, error), 0u) << entryOf(error).reason;
    EXPECT_NE(parameters(3), "");
    EXPECT_EQ(parameters(5), "");
}

}  // namespace
