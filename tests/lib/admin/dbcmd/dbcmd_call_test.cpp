// ENABLE and DISABLE end to end: the client half sends its text through the
// administration procedure to the real administration server of a kit
// instance of the test's own, whose server half does the work.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/lib/admin/command/command_test_util.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxtrans.h"

namespace {

using cmdtest::entryOf;
using utiltest::describe;

const char* const kDropProcedures =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

std::string ddl(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + name; }

class DatabaseCommands : public utiltest::UtilDb {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(hosttest::useTestInstance()); }
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        // The cleanup worker of DISABLE, run by the server from the
        // installation; without a lock service it reports 184.
        const std::string worker = std::string(TVX_TEST_INSTALL) + "/bin/tvxprddb";
        ::unlink(worker.c_str());
        ASSERT_EQ(::symlink(TVX_PRDDB, worker.c_str()), 0);
        clean();
    }
    void TearDown() override {
        if (conn_) clean();
        UtilDb::TearDown();
    }
    // No object of the extension in the database, no procedure.
    void clean() {
        TvxError error;
        conn_->rollback(error);
        for (const char* script : {"tvxdview.ddl", "tvxdtrig.ddl", "tvxdudf.ddl", "tvxdtbl.ddl"})
            EXPECT_EQ(TvxUtilities::executeDDL(ddl(script), true, *conn_, error), 0u) << describe(error);
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
        EXPECT_TRUE(hosttest::admin(kDropProcedures));
        // The instance owner without DBADM, as on a new database.
        std::string owner;
        EXPECT_EQ(TvxUtilities::getInstanceOwner(conn_->getInstanceName(), owner, error), 0u)
            << describe(error);
        EXPECT_TRUE(
            hosttest::admin("DELETE FROM xdqhost.dbauth WHERE upper(grantee) = upper('" + owner + "')"));
        TvxUtilities::resetEnablementStatus();
    }

    uint32_t send(const std::string& text, TvxError& error) {
        TvxClientCommandFactory factory;
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> client(factory.createCommand(1208, text, result, error));
        if (client == nullptr) return result;
        const uint32_t rc = client->executeCommand(conn_.get(), error);
        TvxUtilities::resetEnablementStatus();
        return rc;
    }
    bool procedureExists() {
        TvxError error;
        const uint32_t rc = TvxStoredProcedure::checkProcedure(*conn_, error);
        EXPECT_TRUE(utiltest::holdsNoError(error)) << describe(error);
        conn_->rollback(error);
        return rc == 0;
    }
    int objects() { return count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT'"); }
    int count(const std::string& text) {
        TvxError error;
        TvxCLIInteger value(error);
        TvxCLISelectRowFetch select(*conn_, text, error);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << text << ": " << describe(error);
        bool end = false;
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        const int n = end ? -1 : value.getValue();
        conn_->rollback(error);
        return n;
    }
    std::vector<std::string> texts(const std::string& text) {
        TvxError error;
        TvxCLIVarchar value(512, error);
        TvxCLISelectRowFetch select(*conn_, text, error);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << text << ": " << describe(error);
        std::vector<std::string> out;
        bool end = false;
        while (select.fetch(&end, error) == 0 && !end)
            out.emplace_back(reinterpret_cast<const char*>(value.getValue()));
        conn_->rollback(error);
        return out;
    }
};

TEST_F(DatabaseCommands, EnableMakesTheCatalogAndASecondEnableChangesNothing) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    EXPECT_EQ(objects(), 12);  // eight tables, four views
    EXPECT_TRUE(procedureExists());
    EXPECT_EQ(
        texts("SELECT RTRIM(CHAR(SOURCEIDENTIFIER)) || ' ' || SOURCENAME || ' ' || "
              "RTRIM(CHAR(TARGETIDENTIFIER)) || ' [' || FUNCTIONSCHEMA || '.' || FUNCTIONNAME || ']' "
              "FROM XDQEXT.TFORMATS"),
        (std::vector<std::string>{"100000 TEXT 100000 [.]", "100001 HTML 100001 [.]", "100002 XML 100002 [.]",
                                  "100003 GPP 100003 [.]", "100004 INSO 100004 [.]"}));
    const auto directory = texts("SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'INDEXDIRECTORY'");
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(directory[0])) << directory[0];
    EXPECT_GT(count("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS"), 1);

    error.reset();
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 140);
    EXPECT_EQ(entryOf(error).probe, 7u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TFORMATS"), 5);

    // The procedure dropped: the client half makes it again and commits it,
    // the server half still finds the database enabled.
    ASSERT_TRUE(hosttest::admin(kDropProcedures));
    error.reset();
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 140);
    EXPECT_TRUE(procedureExists());
}

TEST_F(DatabaseCommands, AnOwnerWithoutDBADMIsRefusedUnlessGranted) {
    TvxError error;
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 301);
    EXPECT_EQ(objects(), 0);
    EXPECT_FALSE(procedureExists());
}

TEST_F(DatabaseCommands, EnableRefusesAPartlyEnabledDatabase) {
    run("CREATE TABLE XDQEXT.TFORMATS (SOURCEIDENTIFIER INTEGER NOT NULL, SOURCENAME VARCHAR(30) NOT NULL, "
        "TARGETIDENTIFIER INTEGER, FUNCTIONSCHEMA VARCHAR(128), FUNCTIONNAME VARCHAR(128))");
    TvxError error;
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 267);
    EXPECT_EQ(entryOf(error).probe, 11u);
    EXPECT_EQ(objects(), 1);
    EXPECT_FALSE(procedureExists());
}

TEST_F(DatabaseCommands, DisableWithoutIndexesRemovesEverything) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 0u) << describe(error);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'XDQEXT'"), 0);
    EXPECT_FALSE(procedureExists());
    // Not enabled any more: 141, and the procedure made for the call stays.
    error.reset();
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 141);
}

TEST_F(DatabaseCommands, DisableRefusesADatabaseWithIndexesUnlessForced) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX1', 'S', 'N')");
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX2', 'S', 'M')");
    // No instance service runs: the service check fails and nothing changes.
    EXPECT_NE(send("DISABLE DATABASE FOR TEXT", error), 0u);
    EXPECT_EQ(objects(), 12);
    EXPECT_TRUE(procedureExists());
    // The services run: 144 with the database, and still nothing changes.
    std::vector<std::string> programs;
    for (const char* name : {"tvxprisc", "tvxcsdem"}) {
        programs.push_back(std::string(TVX_TEST_INSTALL) + "/bin/" + name);
        ::unlink(programs.back().c_str());
        ASSERT_EQ(::symlink(TVX_RUNNING, programs.back().c_str()), 0) << name;
    }
    error.reset();
    const uint32_t rc = send("DISABLE DATABASE FOR TEXT", error);
    for (const std::string& program : programs) ::unlink(program.c_str());
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(entryOf(error).reason, 144);
    EXPECT_EQ(entryOf(error).inserts, std::vector<std::string>{"TVXDB"});
    EXPECT_EQ(objects(), 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES"), 2);
    EXPECT_TRUE(procedureExists());
}

TEST_F(DatabaseCommands, AMissingScriptRollsBackEveryTableOfTheEnable) {
    // The installation's xdqext folder, a link to the build's, replaced for
    // the test by a folder whose ddl/ lacks the view script.
    namespace fs = std::filesystem;
    const fs::path xdqext = fs::path(TVX_TEST_INSTALL) / "xdqext";
    const fs::path target = fs::read_symlink(xdqext);
    fs::remove(xdqext);
    fs::create_directories(xdqext / "ddl");
    for (const auto& entry : fs::directory_iterator(target / "ddl"))
        if (entry.path().filename() != "tvxcview.ddl") fs::copy(entry.path(), xdqext / "ddl");
    TvxError error;
    const uint32_t rc = send("ENABLE DATABASE FOR TEXT AUTOGRANT", error);
    fs::remove_all(xdqext);
    fs::create_directory_symlink(target, xdqext);
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(entryOf(error).reason, 112);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{(xdqext / "ddl" / "tvxcview.ddl").string()}));
    EXPECT_EQ(objects(), 0);
}

TEST_F(DatabaseCommands, DisableOfAPartlyEnabledDatabaseNeedsForce) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    run("DROP TABLE XDQEXT.TTEXTREPLICATION");
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 267);
    EXPECT_EQ(objects(), 11);
    // The client drops the procedure of a database no longer fully enabled.
    EXPECT_FALSE(procedureExists());
    error.reset();
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT FORCE", error), 0u) << describe(error);
    EXPECT_EQ(objects(), 0);
    EXPECT_FALSE(procedureExists());
}

TEST_F(DatabaseCommands, ForcedDisableGoesOnPastFailingDropsAndReportsTheFirst) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    // Two indexes whose drops fail: their tables and workers do not exist.
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX1', 'S', 'N')");
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX2', 'S', 'M')");
    EXPECT_NE(send("DISABLE DATABASE FOR TEXT FORCE", error), 0u);
    // The first failure's own error comes back, not an empty one.
    EXPECT_NE(entryOf(error).reason, 1);
    EXPECT_EQ(objects(), 0);
    EXPECT_FALSE(procedureExists());
}

// A caller without DBADM calls the procedure itself, past the client half's
// check: the server half refuses the caller the host vouches for.
TEST_F(DatabaseCommands, TheServerHalfChecksTheCallersDBADM) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    tvxtest::ScratchDir secrets("tvxdbcmd-role");
    ASSERT_TRUE(secrets.made());
    const std::string password = "Dbcmd-Role-1";
    std::ofstream(secrets.file("password")) << password << "\n";
    ASSERT_EQ(
        hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() + " --instance " +
                      hosttest::kInstance + " TVXDBNONE --password-file " + secrets.file("password")),
        0);
    // The host's schemas are open to every user; this host's need a grant.
    ASSERT_TRUE(hosttest::admin("GRANT USAGE ON SCHEMA xdqext TO tvxdbnone"));
    TvxCLIConnection caller(hosttest::kAlias, "TVXDBNONE", password, error);
    ASSERT_TRUE(utiltest::holdsNoError(error)) << describe(error);
    uint32_t rc = 0;
    {
        TvxClientProcedure procedure("DISABLE DATABASE FOR TEXT", caller, error);
        ASSERT_TRUE(utiltest::holdsNoError(error)) << ::testing::PrintToString(entryOf(error));
        rc = procedure.execute(error);
    }
    TvxError scratch;
    caller.rollback(scratch);
    EXPECT_EQ(rc, 1u);
    // The authority check's own refusal stands (143 only where it left none).
    EXPECT_EQ(entryOf(error).reason, 360);
    EXPECT_EQ(objects(), 12);
    EXPECT_TRUE(procedureExists());
}

}  // namespace
