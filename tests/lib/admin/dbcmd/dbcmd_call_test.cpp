// ENABLE and DISABLE end to end: the client half sends its text through the
// administration procedure to the real administration server of a kit
// instance of the test's own, whose server half does the work. Where a
// reason number counts, the server half also runs in the test's process.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/lib/admin/command/command_test_util.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tvxadmin.h"
#include "tvxevtbl.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxlm.h"
#include "tvxtrans.h"

namespace {

using cmdtest::entryOf;
using utiltest::describe;

const char* const kDropProcedures =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

std::string ddl(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + name; }

// A connection over another's handles that reports another user, as a
// caller may name anyone in the request it writes.
struct NamedConnection : TvxCLIConnection {
    NamedConnection(TvxCLIConnection& over, const std::string& user, TvxError& error)
        : TvxCLIConnection(over.getEnvironmentHandle(), over.getConnectionHandle(), error) {
        ivDatabaseAlias = over.getDatabaseAlias();
        ivInstanceName = over.getInstanceName();
        ivUserIdentifier = user;
    }
};

// The client end of the procedure whose request names `user`, whoever the
// caller is.
struct NamingProcedure : TvxClientProcedure {
    NamingProcedure(const std::string& text, TvxCLIConnection& caller, const std::string& user,
                    TvxError& error)
        : TvxClientProcedure(text, caller, error) {
        delete ivConnection;
        ivConnection = new NamedConnection(caller, user, error);
        delete ivWriter;
        ivWriter = new TvxWriteItems(
            cvMinimumBinarySize,
            static_cast<uint32_t>(text.size() + caller.getDatabaseAlias().size() + user.size() + 6), error);
        writeClientItems(error);
    }
};

// What a run through the entry point leaves: its result, its error object
// and the text it would print.
struct Administered {
    uint32_t result = 0;
    TvxError error;
    std::string message;
};

using Lines = std::vector<std::string>;

std::string bin(const std::string& name) { return std::string(TVX_TEST_INSTALL) + "/bin/" + name; }
std::string instanceDirectory() { return hosttest::kitRoot() + "/" + hosttest::kInstance; }

class DatabaseCommands : public utiltest::UtilDb {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(hosttest::useTestInstance()); }
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        struct stat pg {};
        ASSERT_EQ(::stat((instanceDirectory() + "/pg").c_str(), &pg), 0);
        owner_ = pg.st_uid;
        group_ = pg.st_gid;
        // The stand-ins' record, written by the server as the instance owner.
        ASSERT_TRUE(work_.made());
        ASSERT_EQ(::chown(work_.path().c_str(), owner_, group_), 0);
        // The cleanup worker of DISABLE, run by the server from the
        // installation; without a lock service it reports 184.
        ::unlink(bin("tvxprddb").c_str());
        ASSERT_EQ(::symlink(TVX_PRDDB, bin("tvxprddb").c_str()), 0);
        clean();
    }
    void TearDown() override {
        for (const char* name : {"tvxprisc", "tvxcsdem"}) ::unlink(bin(name).c_str());
        ::unlink((instanceDirectory() + "/xdqnodes.cfg").c_str());
        if (conn_) clean();
        UtilDb::TearDown();
    }

    // The installation's program of that name becomes the recording
    // stand-in: it appends its run to the record and answers what answer()
    // set for its partition.
    void standIn(const std::string& name) {
        const std::string program = bin(name);
        ::unlink(program.c_str());
        std::ofstream(program) << "#!/bin/bash\nexport TVX_DBCMD_TEST_DIR=" << work_.path() << "\nexec -a "
                               << name << " " << TVX_STANDIN << " \"$@\"\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    }
    // "<program>.<partition>" answers with the product error code.
    void answer(const std::string& who, int code) { std::ofstream(work_.file(who + ".do")) << code; }
    // The stand-ins' runs, sorted (partitions run at once), and a fresh
    // record with no answers.
    Lines takeRecord() {
        Lines lines;
        {
            std::ifstream in(work_.file("record"));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        for (const auto& entry : std::filesystem::directory_iterator(work_.path()))
            std::filesystem::remove(entry.path());
        return lines;
    }
    // The instance's partition list, read by every server that starts.
    void partitions(int count) {
        std::ofstream list(instanceDirectory() + "/xdqnodes.cfg");
        for (int p = 0; p < count; ++p) list << p << " localhost " << p << "\n";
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

    // The client command of the text on the test's connection, or on
    // another one.
    uint32_t send(const std::string& text, TvxError& error, TvxCLIConnection* connection = nullptr) {
        TvxClientCommandFactory factory;
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> client(factory.createCommand(1208, text, result, error));
        if (client == nullptr) return result;
        const uint32_t rc = client->executeCommand(connection != nullptr ? connection : conn_.get(), error);
        TvxUtilities::resetEnablementStatus();
        return rc;
    }
    // The server half of the text in this process, on the test's connection
    // and as its user: the reason numbers, which the reply's flat error form
    // does not carry.
    uint32_t serve(const std::string& text, TvxError& error) {
        TvxServerCommandFactory factory(hosttest::kAlias, conn_->getUserIdentifier());
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> server(factory.createCommand(1208, text, result, error));
        if (server == nullptr) return result;
        const uint32_t rc = server->executeCommand(conn_.get(), error);
        TvxUtilities::resetEnablementStatus();
        return rc;
    }
    // The text through the entry point, which connects on its own as the
    // process's user.
    void administer(const std::string& text, Administered& out) {
        TvxAdministration administration(0, text + " CONNECT TO " + hosttest::kAlias);
        out.result = administration.executeCommand();
        administration.getError(out.error);
        out.message = administration.getMessage();
        TvxUtilities::resetEnablementStatus();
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
    // How many of the function script's functions the schema holds, and how
    // many the script makes.
    std::pair<int, int> functions() {
        std::ifstream script(ddl("tvxcudf.ddl"));
        std::string names;
        int made = 0;
        const std::string create = "CREATE FUNCTION XDQEXT.";
        for (std::string line; std::getline(script, line);) {
            if (line.compare(0, create.size(), create) != 0) continue;
            const std::string name =
                line.substr(create.size(), line.find_first_of(" (", create.size()) - create.size());
            names += (made++ == 0 ? "'" : ", '") + name + "'";
        }
        return {count("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'XDQEXT' AND "
                      "ROUTINETYPE = 'F' AND ROUTINENAME IN (" +
                      names + ")"),
                made};
    }

    uid_t owner_ = 0;
    gid_t group_ = 0;
    tvxtest::ScratchDir work_{"tvxdbcmd-record"};
};

// The stand-ins' record lines of the three programs DISABLE runs.
std::string serviceCheck(int partition) {
    return "tvxprisc " + std::to_string(partition) + " -i " + hosttest::kInstance + " -f check NODE -n";
}
std::string schedulerCheck() { return std::string("tvxcsdem 0 -i ") + hosttest::kInstance + " -f check"; }

TEST_F(DatabaseCommands, EnableMakesTheCatalogAndASecondEnableChangesNothing) {
    Administered enabled;
    administer("ENABLE DATABASE FOR TEXT AUTOGRANT", enabled);
    ASSERT_EQ(enabled.result, 0u) << describe(enabled.error);
    EXPECT_EQ(enabled.message, "TVX0001I The operation completed successfully.");
    EXPECT_EQ(objects(), 12);  // eight tables, four views
    const std::pair<int, int> functionsMade = functions();
    EXPECT_GT(functionsMade.second, 0);
    EXPECT_EQ(functionsMade.first, functionsMade.second);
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

    TvxError error;
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 140);
    EXPECT_EQ(entryOf(error).probe, 7u);
    EXPECT_EQ(objects(), 12);
    // What the user reads: the database is enabled already.
    Administered again;
    administer("ENABLE DATABASE FOR TEXT", again);
    EXPECT_EQ(again.result, 1u);
    EXPECT_EQ(again.message, "TVX0140E The database \"" + std::string(hosttest::kAlias) +
                                 "\" is already enabled for text search.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TFORMATS"), 5);

    // The procedure dropped: the client half makes it again and commits it,
    // the server half still finds the database enabled.
    ASSERT_TRUE(hosttest::admin(kDropProcedures));
    error.reset();
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 140);
    EXPECT_TRUE(procedureExists());
}

// The message of a missing index keeps its schema and name apart, so that
// "DEMO.IX5" is not read back as one name holding a blank.
TEST_F(DatabaseCommands, AMissingIndexIsNamedBySchemaAndName) {
    Administered enabled;
    administer("ENABLE DATABASE FOR TEXT AUTOGRANT", enabled);
    ASSERT_EQ(enabled.result, 0u) << enabled.message;
    Administered dropped;
    administer("DROP INDEX DEMO.IX5 FOR TEXT", dropped);
    EXPECT_EQ(dropped.result, 1u);
    EXPECT_EQ(dropped.message, "TVX0132E The text index \"DEMO\".\"IX5\" was not found.");
}

TEST_F(DatabaseCommands, AnOwnerWithoutDBADMIsRefusedUnlessGranted) {
    TvxError error;
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 301);
    EXPECT_EQ(entryOf(error).probe, 10u);
    EXPECT_EQ(objects(), 0);
    EXPECT_FALSE(procedureExists());
    // AUTOGRANT grants the owner DBADM and the database is enabled.
    error.reset();
    EXPECT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    EXPECT_EQ(objects(), 12);
    EXPECT_EQ(TvxUtilities::checkInstanceOwnerDBADMDATAACCESS(conn_->getInstanceName(), *conn_, error), 0u)
        << describe(error);
    conn_->rollback(error);
}

// A connection whose user is the instance skips the client's check of the
// owner: the client makes and commits the procedure, and the refusal comes
// from the server side, which checks the owner again.
TEST_F(DatabaseCommands, AConnectingUserNamedAsTheInstanceSkipsTheOwnerCheck) {
    const std::string instance = conn_->getInstanceName();
    ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " role " + hosttest::kitRoot() +
                            " --instance " + hosttest::kInstance + " " + instance),
              0);
    run("GRANT DBADM ON DATABASE TO USER " + instance);
    TvxError error;
    uint32_t rc = 0;
    {
        NamedConnection named(*conn_, instance, error);
        ASSERT_TRUE(utiltest::holdsNoError(error)) << describe(error);
        rc = send("ENABLE DATABASE FOR TEXT", error, &named);
    }
    EXPECT_TRUE(
        hosttest::admin("DELETE FROM xdqhost.dbauth WHERE upper(grantee) = upper('" + instance + "')"));
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(entryOf(error).reason, 301);
    EXPECT_TRUE(procedureExists());
    EXPECT_EQ(objects(), 0);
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

// On two partitions whose lock services are down: no service check, the
// cleanup worker on both, their 184 passing.
TEST_F(DatabaseCommands, DisableWithoutIndexesRemovesEverything) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    partitions(2);
    for (const char* name : {"tvxprisc", "tvxcsdem", "tvxprddb"}) standIn(name);
    for (const char* who : {"tvxprddb.0", "tvxprddb.1"}) answer(who, 184);
    Administered disabled;
    administer("DISABLE DATABASE FOR TEXT", disabled);
    EXPECT_EQ(disabled.result, 0u) << describe(disabled.error);
    EXPECT_EQ(disabled.message, "TVX0001I The operation completed successfully.");
    const std::string cleanup =
        std::string(" -i ") + hosttest::kInstance + " -d TVXDB WORD32 -c 1208 NODE -n";
    EXPECT_EQ(takeRecord(), (Lines{"tvxprddb 0" + cleanup, "tvxprddb 1" + cleanup}));
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'XDQEXT'"), 0);
    EXPECT_FALSE(procedureExists());
    // Not enabled any more: 141 from the client's own check.
    error.reset();
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 141);
    EXPECT_FALSE(procedureExists());
}

TEST_F(DatabaseCommands, DisableRefusesADatabaseWithIndexesUnlessForced) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX1', 'S', 'N')");
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX2', 'S', 'M')");
    for (const char* name : {"tvxprisc", "tvxcsdem"}) standIn(name);
    // The instance service down: its check's 184 comes back, the scheduler
    // is not asked and nothing changes.
    answer("tvxprisc.0", 184);
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 184);
    EXPECT_EQ(takeRecord(), Lines{serviceCheck(0)});
    EXPECT_EQ(objects(), 12);
    EXPECT_TRUE(procedureExists());
    // The services run: 144 with the database, and still nothing changes;
    // the procedure, dropped before, is made again for the call and stays.
    ASSERT_TRUE(hosttest::admin(kDropProcedures));
    error.reset();
    EXPECT_EQ(send("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 144);
    EXPECT_EQ(entryOf(error).inserts, std::vector<std::string>{"TVXDB"});
    EXPECT_EQ(takeRecord(), (Lines{schedulerCheck(), serviceCheck(0)}));
    error.reset();
    EXPECT_EQ(serve("DISABLE DATABASE FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 144);
    EXPECT_EQ(entryOf(error).probe, 5u);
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
    TvxError served;
    const uint32_t servedRc = serve("ENABLE DATABASE FOR TEXT AUTOGRANT", served);
    fs::remove_all(xdqext);
    fs::create_directory_symlink(target, xdqext);
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(entryOf(error).reason, 112);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{(xdqext / "ddl" / "tvxcview.ddl").string()}));
    EXPECT_EQ(servedRc, 1u);
    EXPECT_EQ(entryOf(served).reason, 112);
    EXPECT_EQ(entryOf(served).probe, 1u);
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
// check, in a request that names a DBADM holder: the server half checks the
// caller the host vouches for, not the name in the request.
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
        // The request names the test's own user, a DBADM holder.
        NamingProcedure procedure("DISABLE DATABASE FOR TEXT", caller, conn_->getUserIdentifier(), error);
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

    // The same caller with DBADM of its own, naming a user without it, is
    // let through: the database is disabled.
    run("GRANT DBADM ON DATABASE TO USER TVXDBNONE");
    error.reset();
    {
        NamingProcedure procedure("DISABLE DATABASE FOR TEXT", caller, "TVXDBNOBODY", error);
        ASSERT_TRUE(utiltest::holdsNoError(error)) << ::testing::PrintToString(entryOf(error));
        rc = procedure.execute(error);
    }
    caller.rollback(scratch);
    EXPECT_TRUE(hosttest::admin("DELETE FROM xdqhost.dbauth WHERE upper(grantee) = 'TVXDBNONE'"));
    EXPECT_EQ(rc, 0u) << ::testing::PrintToString(entryOf(error));
    EXPECT_EQ(objects(), 0);
}

// DISABLE over a real engine index: the installation's bin folder holds the
// real drop worker, and as tvxcsdem a stand-in that accepts the notice
// taking the index off the schedule; the instance runs the lock service of
// the lock manager tests' stand-in as its owner.
class OverARealIndex : public DatabaseCommands {
protected:
    void SetUp() override {
        DatabaseCommands::SetUp();
        if (HasFatalFailure()) return;
        ::unlink(bin("tvxprdrx").c_str());
        ASSERT_EQ(::symlink(TVX_PRDRX, bin("tvxprdrx").c_str()), 0);
        standIn("tvxcsdem");
        const std::string inst = instanceDirectory();
        // Short waits of the lock service.
        config_ = inst + "/dbcmd-lm.cfg";
        std::ofstream(config_) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"50\" SWAIT=\"1\" SATTEMPT=\"50\"\r\n"
                                  "          XWAIT=\"1\" XATTEMPT=\"50\"/>\r\n";
        ::chmod(config_.c_str(), 0644);
        service_ = std::make_unique<tvxtest::ChildProcess>(
            "/bin/bash", std::vector<std::string>{TVX_TEST_KIT, "exec", hosttest::kitRoot(), "--instance",
                                                  hosttest::kInstance, "--", TVX_LM_STANDIN,
                                                  hosttest::kInstance, config_});
        ASSERT_EQ(service_->line(), "ready");
        directory_ = inst + "/dbcmd-ix";
        std::filesystem::remove_all(directory_);
        for (const char* dir : {"", "/NODE0000"}) ASSERT_EQ(::mkdir((directory_ + dir).c_str(), 0755), 0);
    }
    void TearDown() override {
        if (handle_ != nullptr) TvxDiscardLockingService(&handle_, &lockError_);
        if (service_) {
            service_->closeInput();
            service_->wait();
        }
        ::unlink(bin("tvxprdrx").c_str());
        std::filesystem::remove_all(directory_);
        ::unlink(config_.c_str());
        DatabaseCommands::TearDown();
    }

    // The index RIX over {S}.DOCS: its catalog rows and event table
    // committed, its engine index made and handed to the owner.
    void realIndex() {
        run("CREATE TABLE {S}.DOCS (ID INTEGER NOT NULL PRIMARY KEY, DOC VARCHAR(200))");
        run("INSERT INTO {S}.DOCS VALUES (1, 'one word')");
        TvxError error;
        uint32_t ccsid = 0;
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), ccsid, error), 0u);
        TvxTextIndexExtendedInformation ix("IX000001", schema_, "RIX", directory_, directory_, schema_,
                                           "REVT", schema_, "REVV", "NONE", schema_, "DOCS", "DOC",
                                           static_cast<int>(ccsid), "EN_US", 100000, true, "", *conn_, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
        ASSERT_EQ(ix.insertEntries(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxEventTable::createTable(ix, "", *conn_, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        {
            TvxFormatTable formats(*conn_, error);
            TvxFullTextIndex driver(*conn_, ix, formats, false, error);
            ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
            ASSERT_EQ(driver.engineCreateIndex(error), 0u) << describe(error);
        }
        // What the driver read must not hold the server's DROP TABLE back.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_))
            ASSERT_EQ(::chown(entry.path().c_str(), owner_, group_), 0) << entry.path();
        ASSERT_EQ(::chown(directory_.c_str(), owner_, group_), 0);
    }
    // The files under the index directory.
    int indexFiles() {
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory_))
            files += entry.is_directory() ? 0 : 1;
        return files;
    }
    // The indexes of the database that the lock service has entries of.
    int lockedIndexes() {
        TVXLM_LOCK_STATUS* status = nullptr;
        if (TvxGetLockingStatus(handle_, hosttest::kAlias, nullptr, &status, &lockError_) != TVXLM_RC_OK)
            return -1;
        const int count = static_cast<int>(status->uIndexCount);
        TvxFreeStatusMemory(status);
        return count;
    }

    std::string config_, directory_;
    std::unique_ptr<tvxtest::ChildProcess> service_;
    void* handle_ = nullptr;
    TVXLM_LOCK_ERROR lockError_{0, 0};
};

TEST_F(OverARealIndex, ForcedDisableDropsTheOtherIndexesAndClearsTheLockEntries) {
    TvxError error;
    ASSERT_EQ(send("ENABLE DATABASE FOR TEXT AUTOGRANT", error), 0u) << describe(error);
    // First in the list, an index of the catalog alone: its DROP cannot
    // read the row (238).
    run("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) VALUES ('IX000000', 'S', "
        "'N')");
    realIndex();
    if (HasFatalFailure()) return;
    ASSERT_GT(indexFiles(), 0);
    // A lock held in the lock service on an index of the database.
    ASSERT_EQ(TvxGetLockingService(hosttest::kInstance, "TEXT", &handle_, &lockError_), TVXLM_RC_OK);
    TVXLM_LOCK_ID lock{};
    ASSERT_EQ(TvxGetIndexLockFastSwitch(handle_, hosttest::kAlias, "IX000009", TVXLM_LOCK_S, false, nullptr,
                                        &lock, &lockError_),
              TVXLM_RC_OK);
    ASSERT_EQ(lockedIndexes(), 1);

    Administered disabled;
    administer("DISABLE DATABASE FOR TEXT FORCE", disabled);
    // The first failure comes back and is what the user reads.
    EXPECT_EQ(disabled.result, 1u);
    EXPECT_EQ(entryOf(disabled.error).reason, 238) << describe(disabled.error);
    EXPECT_EQ(disabled.message.substr(0, 9), "TVX0238E ");
    // The real index after it went with its engine files and event table.
    EXPECT_EQ(indexFiles(), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = '" + schema_ + "' AND TABNAME = 'REVT'"),
        0);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(lockedIndexes(), 0);
    EXPECT_FALSE(procedureExists());
}

}  // namespace
