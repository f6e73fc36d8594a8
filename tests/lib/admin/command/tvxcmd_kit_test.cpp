// The command bases on the kit's database: connecting, the database check,
// the object and authority checks (also as login roles of the kit) and the
// command locks with the rows they leave. The catalog is the database's,
// so these tests hold its resource lock.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

#include "command_test_util.h"
#include "tests/lib/admin/cmdlock/cmdlock_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxcmdlk.h"
#include "tvxixdef.h"
#include "tvxutil.h"
#include "zol_envvar.h"

namespace {

using namespace cmdtest;
using utiltest::describe;
using utiltest::Injection;
using namespace host::cli;

// A login role with a password, and one that serves SET SESSION
// AUTHORIZATION only.
const char* const kPasswordUser = "TVXCMDPW";
// The same role as kPasswordUser in the host's lower-case form, needed where the name is passed as
// a text value, as in has_schema_privilege, and is not folded.
const char* const kPasswordRole = "tvxcmdpw";
// The single quote in it has to survive the role's creation and the login unchanged, or the
// password roles cannot connect.
const char* const kPassword = "Cmd-109'pw";
const char* const kGrantee = "TVXCMDGR";
// A login role with a password and no grant of the tests.
const char* const kPlainUser = "TVXCMDPL";

// The action stands before the kit's root and the caller appends the operands after the instance:
// kit("role") + " TVXCMDGR" ends in "--instance", the instance and then the role.
std::string kit(const std::string& args) {
    return std::string("bash ") + TVX_TEST_KIT + " " + args + " " + hosttest::kitRoot() + " --instance " +
           hosttest::kInstance;
}

// A file that cannot be examined gives -1, which keeps a missing log apart from an empty one with
// size 0.
off_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Whether the log's bytes from offset on hold a record of this process
// (other test programs write into the instance's log at the same time).
bool loggedByThisProcess(const std::string& path, off_t from) {
    // Binary, because the offset is a byte count taken from stat.
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    const std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The group takes the whole run of digits and is compared as a whole, so process 123 does not
    // match a record of process 1234.
    static const std::regex pid(R"(PID\s*:\s*([0-9]+))");
    const std::string self = std::to_string(::getpid());
    for (std::sregex_iterator it(added.begin(), added.end(), pid), end; it != end; ++it)
        if ((*it)[1].str() == self) return true;
    return false;
}

class CommandDb : public locktest::LockTable {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        // Static, so the directory with the password file outlives this function. The password
        // reaches the kit through the file and not on its command line.
        static tvxtest::ScratchDir secrets("tvxcmd-role");
        ASSERT_TRUE(secrets.made());
        const std::string file = secrets.file("password");
        std::ofstream(file) << kPassword << "\n";
        ASSERT_EQ(hosttest::run(kit("role") + " " + kPasswordUser + " --password-file " + file), 0);
        // Both login roles get the same password file, which is why roleCommand can use kPassword
        // for either.
        ASSERT_EQ(hosttest::run(kit("role") + " " + kPlainUser + " --password-file " + file), 0);
        ASSERT_EQ(hosttest::run(kit("role") + " " + kGrantee), 0);
    }
    void SetUp() override {
        LockTable::SetUp();
        // Without a complete base fixture there is no connection to run the statements below on.
        if (HasFatalFailure()) return;
        // The catalog and the table the index names, readable by the roles.
        run("CREATE TABLE {S}.T (A INTEGER)");
        // The one index record of these tests, USR.IDX1, placed on table T of the test's own
        // schema. The column values are SQL text, so strings carry their own quotes.
        insertIndex("IX000001", "USR", "IDX1", {},
                    {{"TABLESCHEMA", "'" + schema_ + "'"},
                     {"TABLENAME", "'T'"},
                     {"ALIASSCHEMA", "'" + schema_ + "'"},
                     {"ALIASNAME", "'T'"}});
        // The schema's grant is made once: changing the schema while other
        // tests create objects in it would fail their statements.
        const std::string role = kPasswordRole;
        // The grant on all tables reaches just those that exist when it runs, so it is repeated
        // for each test. It goes to the password role alone; the plain user gets nothing here, and
        // its own test relies on that.
        ASSERT_TRUE(hosttest::admin("DO $$BEGIN IF NOT has_schema_privilege('" + role +
                                    "', 'xdqext', 'USAGE') THEN GRANT USAGE ON SCHEMA xdqext TO " + role +
                                    "; END IF; END$$; GRANT SELECT ON ALL TABLES IN SCHEMA xdqext TO " +
                                    role + ";"));
        // The enablement status outlives a single check, so a test that changes the catalog has to
        // reset it again before its next checkDatabase, or the answer may describe the earlier
        // state.
        TvxUtilities::resetEnablementStatus();
    }
    void TearDown() override {
        // The roles stay for the whole suite, so database authorities granted in a test are
        // deleted here; otherwise a later test that expects a refusal would pass its check.
        hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee IN ('" + std::string(kPasswordUser) +
                        "', '" + kGrantee + "', '" + kPlainUser + "');");
        LockTable::TearDown();
    }

    // A client command for the index, on the test's connection.
    std::unique_ptr<ClientCommand> indexCommand(const std::string& name = "IDX1") {
        // The index is named by the command's overrides and not looked up here: a name such as
        // NOPE is accepted now and fails later in checkCmdAuthority.
        auto command = std::make_unique<ClientCommand>(Input{});
        command->indexSchema = "USR";
        command->indexName = name;
        TvxError error;
        EXPECT_EQ(command->setConnection(conn_.get(), error), 0u);
        return command;
    }
    // A client command connected as a password role.
    std::unique_ptr<ClientCommand> roleCommand(const char* user = kPasswordUser) {
        // Unlike indexCommand this logs in, so the command has a session of its own and the role's
        // authorities apply instead of the fixture user's.
        Input in;
        in.user = user;
        in.password = kPassword;
        in.database = hosttest::kAlias;
        auto command = std::make_unique<ClientCommand>(in);
        command->indexSchema = "USR";
        command->indexName = "IDX1";
        TvxError error;
        // A failed login is recorded but does not stop the caller, who gets the command all the
        // same and has to test HasFailure before using it.
        EXPECT_EQ(command->connect(error), 0u) << describe(error);
        return command;
    }
    void grantDbadm(const std::string& user) { run("GRANT DBADM ON DATABASE TO USER " + user); }
    std::string diagLog() const { return hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqdiag.log"; }
};

TEST_F(CommandDb, ConnectsToTheDefaultDatabaseUpperCasedOnce) {
    ZolClEnvironmentVariable variable("XDQDBDFT");
    // The input names no database, so connect falls back to this variable; the lower-case value
    // shows that the default is converted to upper case.
    ASSERT_TRUE(variable.setNewValue("tvxdb"));
    ClientCommand command(Input{});
    TvxError error;
    EXPECT_EQ(command.connect(error), 0u) << describe(error);
    variable.resetValue();
    EXPECT_EQ(command.ivDatabaseName, "TVXDB");
    ASSERT_NE(command.getConnection(), nullptr);
    EXPECT_EQ(command.ivOwnConnections, 1u);
    EXPECT_EQ(command.ivInstanceName, conn_->getInstanceName());
    EXPECT_EQ(command.ivDatabaseCcsid, 1208u);
    EXPECT_EQ(command.getUserIdentifier(), conn_->getUserIdentifier());
    TvxCLIConnection* first = command.getConnection();
    // The refusal leaves the first connection in place, as the pointer comparison below confirms.
    EXPECT_EQ(command.connect(error), 1u);
    EXPECT_EQ(entryOf(error), fault(592, 1, "database connection already available"));
    EXPECT_EQ(command.getConnection(), first);
}

TEST_F(CommandDb, ADatabaseNamedInLowerCaseIsUsedAsWritten) {
    // Static because the replacement has to be a lambda without captures to convert to the
    // interface's function pointer.
    static std::string alias;
    Injection injection;
    injection.table().SQLConnect = [](SQLHDBC h, SQLCHAR* name, SQLSMALLINT nameLength, SQLCHAR* user,
                                      SQLSMALLINT userLength, SQLCHAR* password,
                                      SQLSMALLINT passwordLength) -> SQLRETURN {
        alias = reinterpret_cast<const char*>(name);
        return Injection::real().SQLConnect(h, name, nameLength, user, userLength, password, passwordLength);
    };
    Input in;
    in.database = "tvxdb";
    ClientCommand command(in);
    TvxError error;
    // The result is ignored on purpose: the name is recorded before the real call, so the test
    // holds whether or not the host accepts the lower-case alias.
    command.connect(error);
    EXPECT_EQ(alias, "tvxdb");
    EXPECT_EQ(command.ivDatabaseName, "tvxdb");
    EXPECT_EQ(command.ivOwnConnections, 1u);
}

TEST_F(CommandDb, AFailedConnectionStaysOwnedAndARightPasswordConnects) {
    Input in;
    in.user = kPasswordUser;
    in.password = "wrong";
    in.database = hosttest::kAlias;
    {
        ClientCommand command(in);
        TvxError error;
        EXPECT_EQ(command.connect(error), 1u);
        EXPECT_NE(error.status(), TVX_ERROR_NONE);
        // The connection object stays after the failed login, so a second connect on the same
        // command is refused with 592 before any new attempt. A retry needs a new command, as made
        // below.
        EXPECT_NE(command.getConnection(), nullptr);
        EXPECT_EQ(command.ivOwnConnections, 1u);
        TvxError again;
        EXPECT_EQ(command.connect(again), 1u);
        EXPECT_EQ(entryOf(again), fault(592, 1, "database connection already available"));
    }
    in.password = kPassword;
    ClientCommand command(in);
    TvxError error;
    EXPECT_EQ(command.connect(error), 0u) << describe(error);
    ASSERT_NE(command.getConnection(), nullptr);
    EXPECT_EQ(command.getConnection()->getUserIdentifier(), kPasswordUser);
}

// A connection over the test's handles that names another alias.
struct AliasConnection : TvxCLIConnection {
    // Shares the handles and so the session of the other connection, which has to outlive this
    // one. The alias is set after the base is built, so it changes just the name a command reads
    // from it.
    AliasConnection(TvxCLIConnection& over, const std::string& alias, TvxError& error)
        : TvxCLIConnection(over.getEnvironmentHandle(), over.getConnectionHandle(), error) {
        ivDatabaseAlias = alias;
    }
};

TEST_F(CommandDb, TheCcsidIsAskedWhileItIsZero) {
    ClientCommand command(Input{});
    TvxError error;
    EXPECT_EQ(command.setConnection(conn_.get(), error), 0u);
    EXPECT_EQ(command.ivDatabaseCcsid, 1208u);
    // an alias the directory does not list has none, and nothing is recorded
    AliasConnection other(*conn_, "NOSUCH", error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
    ClientCommand unknown(Input{});
    // A missing CCSID is not a failure: the call returns 0, the database name is taken over and
    // the CCSID stays 0.
    EXPECT_EQ(unknown.setConnection(&other, error), 0u);
    EXPECT_EQ(unknown.ivDatabaseName, "NOSUCH");
    EXPECT_EQ(unknown.ivDatabaseCcsid, 0u);
    EXPECT_EQ(entryOf(error), cmdtest::Entry{});
    // a set connection is never replaced
    EXPECT_EQ(command.setConnection(&other, error), 0u);
    EXPECT_EQ(command.getConnection(), conn_.get());
    EXPECT_EQ(command.ivDatabaseName, hosttest::kAlias);
    // a known CCSID is not asked again
    ClientCommand known(Input{});
    // Asking for NOSUCH would give 0, as seen above, so the 4711 that remains shows that no lookup
    // took place.
    known.ivDatabaseCcsid = 4711;
    EXPECT_EQ(known.setConnection(&other, error), 0u);
    EXPECT_EQ(known.ivDatabaseCcsid, 4711u);
}

TEST_F(CommandDb, TheDatabaseCheckByCatalogState) {
    auto command = indexCommand();
    TvxError error;
    EXPECT_EQ(command->checkDatabase(error), 0u) << describe(error);

    // A catalog with one table missing is reported as 267, probe 7; with the whole catalog gone,
    // further down, it is 141, probe 5.
    run("DROP TABLE XDQEXT.TFORMATS");
    TvxUtilities::resetEnablementStatus();
    EXPECT_EQ(command->checkDatabase(error), 1u);
    EXPECT_EQ(entryOf(error), product(267, 595, 7, {hosttest::kAlias}));

    dropCatalog();
    TvxUtilities::resetEnablementStatus();
    // The object still holds the 267 entry, which has to go before the next entry is compared.
    error.reset();
    EXPECT_EQ(command->checkDatabase(error), 1u);
    EXPECT_EQ(entryOf(error), product(141, 595, 5, {hosttest::kAlias}));
}

TEST_F(CommandDb, TheHostsOwnTextSearchIsRefusedAndNotWritten) {
    ASSERT_TRUE(hosttest::admin("CREATE SCHEMA IF NOT EXISTS systarqts;"));
    for (const char* table : {"SYSTSCOLUMNS", "SYSTSDEFAULTS", "SYSTSINDEXES"})
        run(std::string("CREATE TABLE SYSTARQTS.") + table + " (A INTEGER)");
    auto command = indexCommand();
    // Done after the tables are made, so the check sees them and not a status remembered from
    // before.
    TvxUtilities::resetEnablementStatus();
    const off_t before = sizeOf(diagLog());
    TvxError error;
    const uint32_t result = command->checkDatabase(error);
    // Read before the tables are dropped, so a record written by the drops cannot be taken for one
    // of the refusal.
    const bool logged = loggedByThisProcess(diagLog(), before);
    for (const char* table : {"SYSTSCOLUMNS", "SYSTSDEFAULTS", "SYSTSINDEXES"})
        run(std::string("DROP TABLE SYSTARQTS.") + table);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(entryOf(error), product(298, 595, 55, {hosttest::kAlias}));
    EXPECT_FALSE(logged);
}

TEST_F(CommandDb, ADerivedCommandLeavesTheConnectionUsable) {
    auto top = indexCommand();
    { ClientCommand derived(static_cast<const TvxCommand&>(*top)); }
    // The derived command ended with the block above. The pointer shows that the top command kept
    // its connection, and the count, 1 for the record SetUp inserted, that statements still run.
    EXPECT_EQ(top->getConnection(), conn_.get());
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES"), 1);
}

TEST_F(CommandDb, CheckIndexByCommandLevel) {
    auto top = indexCommand();
    TvxError error;
    // The result is left unchecked because createIndexObject is replaced and makes no object; the
    // test is about which checks run and in what order.
    top->checkIndex(error);
    EXPECT_EQ(top->calls, (std::vector<std::string>{"checkDatabase", "createIndexObject", "checkTable"}));
    // The cast picks the constructor that derives a command from another. Without it the implicit
    // copy constructor would be chosen, copying the test's own members, the recorded calls among
    // them.
    ClientCommand derived(static_cast<const TvxCommand&>(*top));
    TvxError clean;
    EXPECT_EQ(derived.checkIndex(clean), 0u);
    // The derived command makes its index object but leaves out the database and table checks,
    // which belong to the top level.
    EXPECT_EQ(derived.calls, std::vector<std::string>{"createIndexObject"});
    EXPECT_EQ(clean.status(), TVX_ERROR_NONE);
}

TEST_F(CommandDb, TheClientsIndexChecks) {
    TvxError error;
    EXPECT_EQ(indexCommand()->checkCmdAuthority(error), 0u) << describe(error);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);

    // a missing index: the record's 132 alone
    EXPECT_EQ(indexCommand("NOPE")->checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 132);
    // The current entry is the first one, so no further entry was put on top of the 132.
    EXPECT_EQ(error.ivErrorInfo.current, 0);

    // the index's table dropped
    run("DROP TABLE {S}.T");
    error.reset();
    // The index record still names T, so the index is found and the failure is that of its table,
    // with schema and table as inserts.
    EXPECT_EQ(indexCommand()->checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error), product(135, 607, 10, {schema_, "T"}));
}

TEST_F(CommandDb, DbadmStandsInForControlOnTheTable) {
    auto command = roleCommand();
    // roleCommand reports a failed login without stopping, so the test ends here instead of
    // checking authority over a connection that did not log in.
    ASSERT_FALSE(HasFailure());
    TvxError error;
    EXPECT_EQ(command->checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error), product(142, 607, 20, {schema_, "T", kPasswordUser}));
    // Granted from the fixture's connection while the role stays logged in; the next check sees it
    // without a new connect.
    grantDbadm(kPasswordUser);
    error.reset();
    EXPECT_EQ(command->checkCmdAuthority(error), 0u) << describe(error);
    EXPECT_EQ(entryOf(error), cmdtest::Entry{});
}

// A user without a grant of its own reads the catalog and meets the
// product's checks, never the host's refusal to read: DBADM granted on the
// database stands in for CONTROL on the table, DATAACCESS does not.
TEST_F(CommandDb, DatabaseAuthoritiesMeetTheProductsChecksWithoutGrantsOnTheCatalog) {
    auto command = roleCommand(kPlainUser);
    ASSERT_FALSE(HasFailure());
    const cmdtest::Entry noControl = product(142, 607, 20, {schema_, "T", kPlainUser});
    TvxError error;
    // This role was given no SELECT on the catalog, yet the result is the product's 142 and not an
    // error from reading the tables.
    EXPECT_EQ(command->checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error), noControl) << describe(error);
    run("GRANT DATAACCESS ON DATABASE TO USER " + std::string(kPlainUser));
    error.reset();
    EXPECT_EQ(command->checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error), noControl) << describe(error);
    // Taken back first, so the success below rests on DBADM alone.
    run("REVOKE DATAACCESS ON DATABASE FROM USER " + std::string(kPlainUser));
    grantDbadm(kPlainUser);
    error.reset();
    EXPECT_EQ(command->checkCmdAuthority(error), 0u) << describe(error);
    EXPECT_EQ(entryOf(error), cmdtest::Entry{});
}

TEST_F(CommandDb, TheServerChecksTheRequestsUser) {
    TvxError error;
    TvxTextIndexDefinition index("USR", "IDX1", *conn_, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
    // The request's user is the grantee while the connection is the fixture's, so the results
    // below depend on the name in the request and not on who is logged in.
    ServerCommand command(Input{}, hosttest::kAlias, kGrantee, error);
    ASSERT_EQ(command.setConnection(conn_.get(), error), 0u);
    command.index = &index;
    // neither DBADM nor CONTROL: 142, reason 11, an entry of its own
    EXPECT_EQ(command.checkAuthorization(error), 1u);
    EXPECT_EQ(entryOf(error), product(142, 1031, 11, {schema_, "T", kGrantee}));
    // CONTROL alone
    run("GRANT CONTROL ON TABLE {S}.T TO USER " + std::string(kGrantee));
    error.reset();
    EXPECT_EQ(command.checkAuthorization(error), 0u) << describe(error);
    // CONTROL is removed so that it cannot help the checks that follow.
    run("REVOKE CONTROL ON TABLE {S}.T FROM USER " + std::string(kGrantee));
    // without an index object the DBADM check's own refusal stands
    command.index = nullptr;
    error.reset();
    // With no index object there is no table to look for CONTROL on, so the 360 of the DBADM check
    // is not replaced by a 142.
    EXPECT_EQ(command.checkAuthorization(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 360);
    // DBADM passes with and without an index object
    grantDbadm(kGrantee);
    error.reset();
    EXPECT_EQ(command.checkAuthorization(error), 0u) << describe(error);
    command.index = &index;
    EXPECT_EQ(command.checkAuthorization(error), 0u) << describe(error);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(CommandDb, TheBaseAuthorizationCheck) {
    auto command = indexCommand();
    // Replaces the user in the command alone; the connection remains the fixture's, and the check
    // goes by the name in the command.
    command->ivUserIdentifier = kGrantee;
    TvxError error;
    EXPECT_EQ(command->checkAuthorization(error), 1u);
    // The refusal is the DBADM check's 360, not the 142 of the checks that also accept CONTROL on
    // the table.
    EXPECT_EQ(entryOf(error).reason, 360);
    grantDbadm(kGrantee);
    error.reset();
    EXPECT_EQ(command->checkAuthorization(error), 0u) << describe(error);
}

// The rows of the lock table after each step; pid and thread are the test
// process's.
class CommandLocks : public CommandDb {
protected:
    void SetUp() override {
        CommandDb::SetUp();
        if (HasFatalFailure()) return;
        TvxError error;
        command_ = std::make_unique<ServerCommand>(Input{}, hosttest::kAlias, "U1", error);
        ASSERT_EQ(command_->setConnection(conn_.get(), error), 0u);
    }
    void TearDown() override {
        // A lock object removes its row when it is deleted, so the command goes while the
        // connection and the lock table still exist.
        command_.reset();
        CommandDb::TearDown();
    }
    // Scope and identifier of each row.
    std::vector<std::pair<int, std::string>> held() {
        // In these tests scope 0 is a lock on an index identifier, scope 1 with an empty
        // identifier the lock on the database, and scope 2 the command object's lock. Rows come in
        // the order rows() gives them.
        std::vector<std::pair<int, std::string>> out;
        for (const locktest::Row& r : rows()) {
            EXPECT_EQ(r.command, 7);
            EXPECT_EQ(r.process, ::getpid());
            out.emplace_back(r.scope, r.identifier);
        }
        return out;
    }
    using Held = std::vector<std::pair<int, std::string>>;

    std::unique_ptr<ServerCommand> command_;
};

TEST_F(CommandLocks, IndexLockAndObjectLock) {
    TvxError error;
    EXPECT_EQ(command_->unlockCommand(error), 0u);  // never locked
    EXPECT_EQ(entryOf(error), cmdtest::Entry{});
    EXPECT_EQ(command_->lockCommand("IX000001", error), 0u) << describe(error);
    EXPECT_EQ(held(), (Held{{0, "IX000001"}}));
    // The second lock adds a row of its own beside the first, with the same identifier and scope
    // 2, and can be released without touching the first.
    EXPECT_EQ(command_->lockCommandObject("IX000001", error), 0u) << describe(error);
    EXPECT_EQ(held(), (Held{{0, "IX000001"}, {2, "IX000001"}}));
    EXPECT_EQ(command_->unlockCommandObject(error), 0u) << describe(error);
    EXPECT_EQ(command_->ivCommandObjectLock, nullptr);
    EXPECT_EQ(held(), (Held{{0, "IX000001"}}));
    // a nested command holds nothing of its own
    ServerCommand nested(*command_);
    EXPECT_EQ(nested.getLockingLevel(), 1u);
    EXPECT_EQ(nested.ivCommandLock, nullptr);
    // The nested command still exists here, and the outer one can release its lock regardless.
    EXPECT_EQ(command_->unlockCommand(error), 0u) << describe(error);
    EXPECT_EQ(command_->ivCommandLock, nullptr);
    EXPECT_EQ(held(), Held{});
}

TEST_F(CommandLocks, AFailedUnlockStillDeletesTheObject) {
    TvxError error;
    ASSERT_EQ(command_->lockCommand("IX000001", error), 0u) << describe(error);
    TvxError failed;
    // An error already in the object makes unlockCommand return 1, although the release itself is
    // not what failed.
    failed.setTvxError(999, 0x1B000001, 1);
    EXPECT_EQ(command_->unlockCommand(failed), 1u);
    EXPECT_EQ(command_->ivCommandLock, nullptr);
    // the deleted object took its row along
    EXPECT_EQ(held(), Held{});
    // Because the pointer was cleared, the same command can lock again, here for another index.
    EXPECT_EQ(command_->lockCommand("IX000002", error), 0u) << describe(error);
    EXPECT_EQ(held(), (Held{{0, "IX000002"}}));
    EXPECT_EQ(command_->unlockCommand(error), 0u);
}

TEST_F(CommandLocks, AnErrorObjectHoldingAnErrorMakesTheObjectButFails) {
    TvxError failed;
    failed.setTvxError(999, 0x1B000001, 1);
    EXPECT_EQ(command_->lockCommand("IX000001", failed), 1u);
    // The lock object is made before the earlier error stops the locking, so the command holds an
    // object without a row. It still has to be released, and with a clean error object that
    // succeeds.
    EXPECT_NE(command_->ivCommandLock, nullptr);
    EXPECT_EQ(held(), Held{});
    TvxError error;
    EXPECT_EQ(command_->unlockCommand(error), 0u) << describe(error);
    EXPECT_EQ(command_->ivCommandLock, nullptr);
}

TEST_F(CommandLocks, ForceMarksOnlyADatabaseLock) {
    command_->force = true;
    TvxError error;
    // Without an identifier the lock is on the whole database, the row {1, ""} below.
    EXPECT_EQ(command_->lockCommand(error), 0u) << describe(error);
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(command_->ivCommandLock, nullptr);
    EXPECT_TRUE(command_->ivCommandLock->ivForced);
    EXPECT_EQ(held(), (Held{{1, ""}}));
    EXPECT_EQ(command_->unlockCommand(error), 0u);
    // Force is still set here, yet the lock on a single index is not marked.
    EXPECT_EQ(command_->lockCommand("IX000001", error), 0u) << describe(error);
    EXPECT_FALSE(command_->ivCommandLock->ivForced);
    EXPECT_EQ(command_->unlockCommand(error), 0u);
    // The counterpart: the database lock again, this time without force, to show that the mark
    // follows the setting and not the scope alone.
    command_->force = false;
    EXPECT_EQ(command_->lockCommand(error), 0u) << describe(error);
    EXPECT_FALSE(command_->ivCommandLock->ivForced);
    EXPECT_EQ(command_->unlockCommand(error), 0u);
    EXPECT_EQ(held(), Held{});
}

}  // namespace
