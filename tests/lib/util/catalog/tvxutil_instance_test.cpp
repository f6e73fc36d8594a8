// Instance, database and process facts on private instances.
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tvxutil.h"
#include "win/win_user.h"

namespace {

using hosttest::TempInstance;
using hosttest::writeFile;
using utiltest::EnvGuard;
using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;

// Checks the instance, database and process lookups of TvxUtilities against throw-away instances
// whose configuration, node list and database directory the tests write themselves. While a
// TempInstance lives, its directory is the current instance; an EnvGuard unsets XDQINSTANCE for
// the paths that have none. The lookups return 0 or 1, and a failure is read from the TvxError as
// a code with its inserts. Output variables are often preloaded, so that a call which writes them
// can be told from one which leaves them alone.
constexpr const char* kDirectoryCalls =
    "hostOpenDatabaseDirectory()/hostGetNextDatabaseEntry()/hostCloseDatabaseDirectory()";

TEST(Instance, AnEmptyValueCountsAsSetAnUnsetOneIs139OnlyForGetXDQInstance) {
    EnvGuard env;
    env.set("XDQINSTANCE", std::string(""));
    TvxError error;
    std::string name = "old";
    EXPECT_EQ(TvxUtilities::getXDQInstance(name, error), 0u);
    EXPECT_EQ(name, "");
    name = "old";
    EXPECT_EQ(TvxUtilities::getDatabaseInstance(name, error), 0u);
    EXPECT_EQ(name, "");

    env.unset("XDQINSTANCE");
    name = "old";
    // This getter reports the unset variable by its return value alone, so the error object has to
    // be clean until getXDQInstance fills it with 139.
    EXPECT_EQ(TvxUtilities::getDatabaseInstance(name, error), 1u);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(TvxUtilities::getXDQInstance(name, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{139, {"XDQINSTANCE"}}));
    // Neither failing call writes its output, so the value from before both is still there.
    EXPECT_EQ(name, "old");
}

TEST(Instance, ThePathOfTheInstanceOr220) {
    TvxError error;
    std::string path = "old";
    {
        TempInstance instance;
        EXPECT_EQ(TvxUtilities::getXDQInstancePath(path, error), 0u);
        EXPECT_EQ(path, instance.dir());
    }
    EnvGuard env;
    env.unset("XDQINSTANCE");
    path = "old";
    EXPECT_EQ(TvxUtilities::getXDQInstancePath(path, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{220, {}}));
    EXPECT_EQ(path, "old");
}

// The node type: the partition list of four answers 4, else NODETYPE.
TEST(Instance, APartitionedInstanceIs236AnUnknownNodeType103) {
    struct Case {
        const char* instanceCfg;
        const char* nodes;  // xdqnodes.cfg, when not null
        unsigned rc;
        Failure failure;
    };
    // In the third row the setting is 1, so the 236 can only come from the four lines of the node
    // list.
    for (const Case& c : {
             Case{"DIAGLEVEL = 3\n", nullptr, 0, {}},
             Case{"NODETYPE = 5\n", nullptr, 0, {}},
             Case{"NODETYPE = 1\n",
                  "0 localhost 0\n1 localhost 1\n2 localhost 2\n3 localhost 3\n",
                  1,
                  {236, {}}},
             Case{"NODETYPE = 4\n", nullptr, 1, {236, {}}},
             Case{"NODETYPE = 6\n", nullptr, 1, {103, {}}},
         }) {
        TempInstance instance(c.instanceCfg);
        // The instance has to exist first, because the file goes into its directory.
        if (c.nodes != nullptr) writeFile(instance.dir() + "/xdqnodes.cfg", c.nodes);
        TvxError error;
        EXPECT_EQ(TvxUtilities::verifyInstanceNotMPP(error), c.rc) << c.instanceCfg;
        if (c.rc == 0)
            EXPECT_TRUE(holdsNoError(error)) << c.instanceCfg;
        else if (c.failure.code == 103)  // its inserts name where it failed
            EXPECT_EQ(failureOf(error).code, 103) << c.instanceCfg;
        else
            EXPECT_EQ(failureOf(error), c.failure) << c.instanceCfg;
    }
    // No instance: the configuration cannot be read.
    EnvGuard env;
    env.unset("XDQINSTANCE");
    TvxError error;
    EXPECT_EQ(TvxUtilities::verifyInstanceNotMPP(error), 1u);
    EXPECT_EQ(failureOf(error).code, 244);
    EXPECT_EQ(failureOf(error).inserts.at(0), "hostGetInstanceConfig()");
}

// A directory of three entries, TESTDB before TEST.
class Directory : public ::testing::Test {
protected:
    // TESTDB and LOC carry L and a path, TEST carries R and no path. Only LOC also gets a db.cfg,
    // so it is the one alias here with a code page to read.
    void SetUp() override {
        writeFile(instance_.dir() + "/dbdir",
                  "TESTDB TESTDB TESTDB L /data/testdb\nTEST TEST TEST R\nLOC LOC LOC L /data/loc\n");
        ::mkdir((instance_.dir() + "/db").c_str(), 0700);
        ::mkdir((instance_.dir() + "/db/LOC").c_str(), 0700);
        writeFile(instance_.dir() + "/db/LOC/db.cfg", "CODEPAGE = 819\n");
    }
    // As a member it lives through the whole test body, and each test gets a new one with the
    // fixture.
    TempInstance instance_;
};

TEST_F(Directory, TheWholeAliasFieldDecidesAndAPathMakesADatabaseLocal) {
    const std::pair<const char*, bool> cases[] = {
        {"TESTDB", true}, {"TEST", false},  // TEST is remote: TESTDB before it does not answer for it
        {"LOC", true},    {"TES", false},  {"testdb", false}, {"", false}, {"NONE", false},
    };
    // TES is the beginning of two aliases and testdb differs from one only in case; both count as
    // not found, which is false with return value 0 and not an error.
    for (const auto& [alias, local] : cases) {
        TvxError error;
        // Starts as the opposite of the expected answer, so a call that returned 0 without writing
        // the flag would be caught.
        bool isLocal = !local;
        EXPECT_EQ(TvxUtilities::databaseIsLocal(alias, isLocal, error), 0u) << alias;
        EXPECT_EQ(isLocal, local) << alias;
    }
}

TEST_F(Directory, ACodePageOfACataloguedDatabaseOr0WithoutError) {
    TvxError error;
    // 7 is neither of the expected answers, so both 819 and 0 must have been written by the calls.
    uint32_t ccsid = 7;
    EXPECT_EQ(TvxUtilities::getDatabaseCcsid("LOC", ccsid, error), 0u);
    EXPECT_EQ(ccsid, 819u);
    ccsid = 7;
    EXPECT_EQ(TvxUtilities::getDatabaseCcsid("NOTHERE", ccsid, error), 0u);
    EXPECT_EQ(ccsid, 0u);
    EXPECT_TRUE(holdsNoError(error));
}

TEST(DatabaseIsLocal, AnEmptyDirectoryIsNoErrorAFailedScanIs244) {
    TvxError error;
    bool isLocal = true;
    {
        TempInstance instance;  // no dbdir: the scan opens with SQLCODE 1057
        EXPECT_EQ(TvxUtilities::databaseIsLocal("TVXDB", isLocal, error), 0u);
        EXPECT_FALSE(isLocal);
        EXPECT_TRUE(holdsNoError(error));
    }
    EnvGuard env;
    env.unset("XDQINSTANCE");
    // Longer than an alias: answered without a scan, which would fail here.
    EXPECT_EQ(TvxUtilities::databaseIsLocal("TVXDBTVXD", isLocal, error), 0u);
    EXPECT_TRUE(holdsNoError(error));
    // Five characters can be an alias, so this name does reach the scan, which fails without an
    // instance.
    EXPECT_EQ(TvxUtilities::databaseIsLocal("TVXDB", isLocal, error), 1u);
    const Failure f = failureOf(error);
    EXPECT_EQ(f.code, 244);
    // The inserts are indexed below, so the test has to stop here when there are fewer than three.
    ASSERT_EQ(f.inserts.size(), 3u);
    EXPECT_EQ(f.inserts[0], kDirectoryCalls);
    EXPECT_EQ(f.inserts[2], "-1390");
    EXPECT_FALSE(isLocal);
}

TEST(DiagnosticLevel, TheInstancesSettingOr244) {
    TvxError error;
    int level = 9;
    {
        TempInstance instance("DIAGLEVEL = 2\n");
        EXPECT_EQ(TvxUtilities::getDatabaseDiagLevel(level, error), 0u);
        EXPECT_EQ(level, 2);
    }
    EnvGuard env;
    env.unset("XDQINSTANCE");
    EXPECT_EQ(TvxUtilities::getDatabaseDiagLevel(level, error), 1u);
    const Failure f = failureOf(error);
    EXPECT_EQ(f.code, 244);
    ASSERT_EQ(f.inserts.size(), 3u);
    EXPECT_EQ(f.inserts[0], "hostGetInstanceConfig()");
    EXPECT_EQ(f.inserts[2], "-1390");
    // A failure resets the level: the 2 of the first call is gone, whereas the name lookups above
    // keep the old value.
    EXPECT_EQ(level, 0);
}

TEST(ApplicationCcsid, XDQCODEPAGEIsTheProcesssCodePage) {
    EnvGuard env;
    // No instance is made in this test, so that the variable alone accounts for the answer.
    env.set("XDQCODEPAGE", std::string("819"));
    TvxError error;
    uint32_t ccsid = 0;
    EXPECT_EQ(TvxUtilities::getApplicationCcsid(ccsid, error), 0u);
    EXPECT_EQ(ccsid, 819u);
}

// Replaces the name that the process lookup reports for as long as the object lives. The null in
// the destructor ends the replacement, which would otherwise carry over into later tests of the
// same program.
struct UserSeam {
    explicit UserSeam(const char* name) { winSetUserName(name); }
    ~UserSeam() { winSetUserName(nullptr); }
};

TEST(UserOfProcess, TheEffectiveUsersNameInItsOwnCase) {
    TvxError error;
    std::string user;
    EXPECT_EQ(TvxUtilities::getUserIDOfProcess(user, error), 0u);
    // Without the seam the answer is the account of the effective user id, not of the real one;
    // the seam is set only after this check.
    EXPECT_EQ(user, ::getpwuid(::geteuid())->pw_name);
    UserSeam seam("MixedCase");
    EXPECT_EQ(TvxUtilities::getUserIDOfProcess(user, error), 0u);
    EXPECT_EQ(user, "MixedCase");
}

TEST(UserOfProcess, ANameLongerThan256Is218) {
    // One character above the limit, so the shortest name that fails. It is declared before the
    // seam and therefore outlives the pointer given to it.
    const std::string longName(257, 'u');
    UserSeam seam(longName.c_str());
    TvxError error;
    std::string user = "old";
    EXPECT_EQ(TvxUtilities::getUserIDOfProcess(user, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{218, {"::GetUserName()", "122"}}));
    EXPECT_EQ(user, "old");
}

}  // namespace
