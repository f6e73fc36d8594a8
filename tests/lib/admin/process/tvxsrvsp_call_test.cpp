// The administration stored procedure end to end on a kit instance of its
// own: the client procedure CALLs XDQEXT.TVXSRVSP, the server loads
// libtvxadm.so, whose server procedure starts the installation's tvxadmsv
// (the stub, which records what it saw and behaves as the test says) and
// hands its reply back.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/lib/admin/process/process_test_util.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/other_account.h"
#include "tvxcli.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace {

using trtest::entryOf;
using trtest::product;
using Texts = std::vector<std::string>;

const char* const kDropAll =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

// A connection object over open handles that names another user.
struct NamedConnection : TvxCLIConnection {
    NamedConnection(TvxCLIConnection& over, const std::string& user, TvxError& error)
        : TvxCLIConnection(over.getEnvironmentHandle(), over.getConnectionHandle(), error) {
        ivUserIdentifier = user;
    }
};

// The instance's named shared objects.
std::set<std::string> namedObjects() {
    std::set<std::string> names;
    if (DIR* d = ::opendir((std::string("/dev/shm/tvx-") + hosttest::kInstance).c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

class Call : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        files_ = hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqext/admsv";
        std::remove((files_ + ".seen").c_str());
        mode("");
        ASSERT_TRUE(hosttest::admin(kDropAll));
        TvxError error;
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << utiltest::describe(error);
        ASSERT_EQ(TvxUtilities::getInstanceOwnerDB(conn_->getInstanceName(), *conn_, owner_, error), 0u);
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << utiltest::describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        hosttest::admin(kDropAll);
        UtilDb::TearDown();
    }
    void mode(const std::string& word) {
        hosttest::writeFile(files_ + ".mode", word + "\n");
        ::chmod((files_ + ".mode").c_str(), 0644);
    }
    std::map<std::string, Texts> seen() const { return proctest::seen(files_ + ".seen"); }

    // One CALL from the client end; its result.
    uint32_t call(const std::string& command, TvxError& error, TvxCLIConnection* over = nullptr) {
        TvxClientProcedure procedure(command, over ? *over : *conn_, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        const uint32_t result = procedure.execute(error);
        TvxError scratch;
        conn_->commit(scratch);
        return result;
    }

    std::string files_;
    std::string owner_;
};

TEST_F(Call, HelpRunsInTheServerProgramAndLeavesNoBlock) {
    const std::set<std::string> before = namedObjects();
    TvxError error;
    EXPECT_EQ(call("HELP", error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const auto s = seen();
    ASSERT_EQ(s.count("arg"), 1u) << "the program did not run";
    const Texts& args = s.at("arg");
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(Texts(args.begin(), args.begin() + 8),
              (Texts{"-i", conn_->getInstanceName(), "-d", "TVXDB", "-c", "1208", "-n", "0"}));
    EXPECT_EQ(args[8], "-m");
    EXPECT_FALSE(args[9].empty());
    EXPECT_EQ(s.at("XDQINSTANCE"), Texts{conn_->getInstanceName()});
    EXPECT_EQ(s.at("XDQCODEPAGE"), Texts{"1208"});
    EXPECT_EQ(s.at("XDQNODE"), Texts{"0"});
    EXPECT_EQ(s.at("exit"), Texts{"0"});
    EXPECT_EQ(namedObjects(), before);
}

TEST_F(Call, TheServersParseRefusesANonCommand) {
    TvxError error;
    EXPECT_EQ(call("NOT A COMMAND", error), 1u);
    EXPECT_EQ(entryOf(error).code, 151);
    ASSERT_FALSE(entryOf(error).inserts.empty());
    EXPECT_EQ(entryOf(error).inserts[0], "NOT");
    EXPECT_EQ(seen().at("exit"), Texts{"1"});
}

// The request names another user; the server command gets the caller the
// host vouches for.
TEST_F(Call, TheServerCommandGetsTheConnectedCallerNotTheRequestsUser) {
    TvxError error;
    NamedConnection other(*conn_, "SOMEONE", error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(call("HELP", error, &other), 0u);
    const auto s = seen();
    ASSERT_EQ(s.count("user"), 1u);
    EXPECT_EQ(s.at("user"), Texts{conn_->getUserIdentifier()});
    EXPECT_EQ(s.at("database"), Texts{"TVXDB"});
}

TEST_F(Call, AnOwnerWithoutDATAACCESSStartsNoProgram) {
    run("REVOKE DATAACCESS ON DATABASE FROM " + owner_);
    TvxError error;
    EXPECT_EQ(call("HELP", error), 1u);
    EXPECT_EQ(entryOf(error).code, 301);
    EXPECT_TRUE(seen().empty());
}

// The instance's namespace folder made first by another local account (the
// kit's own moved aside meanwhile): the procedure's block, a named object
// of the server process, is refused at once with error 360, which names
// the folder and its owner, and no program runs.
TEST_F(Call, ANamespaceFolderOfAnotherAccountRefusesTheCommandAtOnce) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string folder = std::string("/dev/shm/tvx-") + hosttest::kInstance;
    const std::string aside = folder + ".aside";
    ASSERT_EQ(std::rename(folder.c_str(), aside.c_str()), 0);
    struct Restore {
        std::string folder, aside;
        ~Restore() {
            hosttest::run("rm -rf " + folder);
            std::rename(aside.c_str(), folder.c_str());
        }
    } restore{folder, aside};
    ASSERT_EQ(hosttest::run("runuser -u " + other->name + " -- mkdir -m 0755 " + folder), 0);
    TvxError error;
    EXPECT_EQ(call("HELP", error), 1u);
    EXPECT_EQ(entryOf(error).code, 360);
    ASSERT_EQ(entryOf(error).inserts.size(), 1u);
    EXPECT_NE(entryOf(error).inserts[0].find(folder), std::string::npos) << entryOf(error).inserts[0];
    EXPECT_NE(entryOf(error).inserts[0].find("\"" + other->name + "\""), std::string::npos);
    EXPECT_TRUE(seen().empty());
}

// The stub's behaviours: exit 3 after a clean reply, no reply, a reply of
// result 0 with a warning.
TEST_F(Call, TheProgramsEndsReachTheCaller) {
    {
        mode("exit3");
        TvxError error;
        EXPECT_EQ(call("HELP", error), 3u);
        EXPECT_EQ(entryOf(error).code, 103);
        EXPECT_EQ(entryOf(error).inserts, (Texts{"538", "13"}));
        EXPECT_EQ(seen().at("exit"), Texts{"0"});  // the command's own result
    }
    {
        mode("noreply");
        TvxError error;
        EXPECT_EQ(call("HELP", error), 1u);
        EXPECT_EQ(entryOf(error).code, 249);
        EXPECT_EQ(entryOf(error).inserts, Texts{"tvxadmsv"});
    }
    {
        mode("warning");
        TvxError error;
        EXPECT_EQ(call("HELP", error), 0u);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_WARNING);
        EXPECT_EQ(entryOf(error).code, 157);
    }
}

}  // namespace
