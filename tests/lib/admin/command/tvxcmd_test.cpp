// The command bases without a database: what a command holds after
// construction, derivation and assignment, which commands need a
// connection, the runs that need none, the lock operations without a
// connection, and the path check.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "command_test_util.h"
#include "tvxcmdlk.h"
#include "zol_envvar.h"

namespace {

using namespace cmdtest;

class Commands : public ::testing::Test {
protected:
    void SetUp() override { CountingConnection::resetCounts(); }
};

bool registered(const TvxCommandLock* lock) {
    const auto& list = TvxCommandLock::cvInstanceList;
    return std::find(list.begin(), list.end(), lock) != list.end();
}

TEST_F(Commands, MembersAfterConstructionFromAnInput) {
    Input in;
    ClientCommand plain(in);
    EXPECT_EQ(plain.ivCommandCcsid, 1208u);
    EXPECT_EQ(plain.ivCommandString, in.text);
    EXPECT_EQ(plain.getCommandIdentifier(), 7u);
    for (const std::string* s :
         {&plain.ivUserIdentifier, &plain.ivPassword, &plain.ivDatabaseIdentifier, &plain.ivDatabaseName,
          &plain.ivInstanceName, &plain.ivInstallationDirectory})
        EXPECT_EQ(*s, "");
    EXPECT_EQ(plain.ivDatabaseCcsid, 0u);
    EXPECT_EQ(plain.getCommandLevel(), 0u);
    EXPECT_EQ(plain.ivOwnConnections, 0u);
    EXPECT_EQ(plain.getConnection(), nullptr);
    EXPECT_TRUE(plain.getMessageList().empty());
    EXPECT_FALSE(plain.visualExecution());
    // without a user the table schema is empty too; the table name is the
    // empty identifier
    EXPECT_EQ(plain.getTableSchema(), "");
    EXPECT_EQ(plain.getTableName(), "");
    EXPECT_EQ(plain.getTableName(), plain.getEmptyIdentifier());

    in.user = "USER1";
    in.password = "pw";
    in.database = "db1";  // as written: the command language maps names
    ClientCommand named(in);
    EXPECT_EQ(named.ivUserIdentifier, "USER1");
    EXPECT_EQ(named.ivPassword, "pw");
    EXPECT_EQ(named.ivDatabaseIdentifier, "db1");
    EXPECT_EQ(named.getTableSchema(), "USER1");

    // the server replaces database and user by the request's
    TvxError error;
    ServerCommand server(in, "DBREQ", "CALLER", error);
    EXPECT_EQ(server.ivDatabaseIdentifier, "DBREQ");
    EXPECT_EQ(server.ivUserIdentifier, "CALLER");
    EXPECT_EQ(server.ivPassword, "pw");
    EXPECT_EQ(server.getLockingLevel(), 0u);
    EXPECT_TRUE(server.commandLocking());
    EXPECT_EQ(server.ivCommandLock, nullptr);
    EXPECT_EQ(server.ivCommandObjectLock, nullptr);
    EXPECT_EQ(server.baseIndexObject(), nullptr);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(Commands, ACopyFromALevelZeroCommandSharesItsConnection) {
    Input in;
    in.user = "USER1";
    in.password = "pw";
    in.database = "DB1";
    ClientCommand source(in);
    CountingConnection connection("DB1", "USER1");
    source.ivConnection = &connection;
    source.ivDatabaseName = "DB1";
    source.ivInstanceName = "INSTC";
    source.ivInstallationDirectory = "/opt/host";
    source.ivDatabaseCcsid = 1208;
    source.ivMessageList.push_back("line");
    {
        ClientCommand copy(static_cast<const TvxCommand&>(source));
        EXPECT_EQ(copy.getCommandLevel(), 1u);
        EXPECT_EQ(copy.getConnection(), &connection);
        EXPECT_EQ(copy.ivOwnConnections, 0u);
        EXPECT_EQ(copy.ivCommandString, "");
        EXPECT_EQ(copy.ivCommandCcsid, 0u);
        EXPECT_TRUE(copy.getMessageList().empty());
        EXPECT_EQ(copy.getCommandIdentifier(), 7u);
        EXPECT_EQ(copy.ivUserIdentifier, "USER1");
        EXPECT_EQ(copy.ivPassword, "pw");
        EXPECT_EQ(copy.ivDatabaseIdentifier, "DB1");
        EXPECT_EQ(copy.ivDatabaseName, "DB1");
        EXPECT_EQ(copy.ivInstanceName, "INSTC");
        EXPECT_EQ(copy.ivInstallationDirectory, "/opt/host");
        EXPECT_EQ(copy.ivDatabaseCcsid, 1208u);
        ClientCommand grandchild(static_cast<const TvxCommand&>(copy));
        EXPECT_EQ(grandchild.getCommandLevel(), 2u);
    }
    // the copies neither rolled back nor closed the source's connection
    EXPECT_EQ(CountingConnection::rollbacks, 0);
    EXPECT_EQ(CountingConnection::deleted, 0);
    EXPECT_EQ(source.getConnection(), &connection);
    source.ivConnection = nullptr;
}

TEST_F(Commands, ACopyOfAClientCommandWithoutUserTakesTheConnections) {
    ClientCommand source(Input{});
    CountingConnection connection("TVXDB", "CONNUSER");
    source.ivConnection = &connection;
    EXPECT_EQ(source.getUserIdentifier(), "CONNUSER");
    EXPECT_EQ(source.getDatabaseIdentifier(), "TVXDB");
    EXPECT_EQ(source.getTableSchema(), "CONNUSER");
    ClientCommand copy(static_cast<const TvxCommand&>(source));
    EXPECT_EQ(copy.ivUserIdentifier, "CONNUSER");
    EXPECT_EQ(copy.ivDatabaseIdentifier, "TVXDB");
    // a server command built from it as well, at locking level 0
    ServerCommand server(static_cast<const TvxClientCommand&>(source));
    EXPECT_EQ(server.ivUserIdentifier, "CONNUSER");
    EXPECT_EQ(server.getLockingLevel(), 0u);
    EXPECT_EQ(server.getCommandLevel(), 1u);
    // the command's own names win over the connection's
    Input named;
    named.user = "OWN";
    named.database = "OWNDB";
    ClientCommand own(named);
    own.ivConnection = &connection;
    EXPECT_EQ(own.getUserIdentifier(), "OWN");
    EXPECT_EQ(own.getDatabaseIdentifier(), "OWNDB");
    own.ivConnection = nullptr;
    source.ivConnection = nullptr;
    copy.ivConnection = nullptr;
    server.ivConnection = nullptr;
}

TEST_F(Commands, WhichCommandsNeedAConnection) {
    struct Case {
        uint32_t command;
        std::string database;
        bool needs;
    };
    const Case cases[] = {
        {TVX_CMD_NONE, "", false},        {TVX_CMD_HELP, "", false},
        {TVX_CMD_START, "", false},       {TVX_CMD_STOP, "", false},
        {TVX_CMD_CONTROL, "", false},     {TVX_CMD_CONTROL, "DB1", true},
        {TVX_CMD_START, "DB1", false},    {TVX_CMD_ENABLE_DATABASE, "", true},
        {TVX_CMD_CREATE_INDEX, "", true}, {99, "", true},  // an unknown non-zero identifier
    };
    for (const Case& c : cases) {
        Input in;
        in.command = c.command;
        in.database = c.database;
        EXPECT_EQ(ClientCommand(in).clientConnection(), c.needs) << c.command << " '" << c.database << "'";
    }
}

TEST_F(Commands, AssignmentToItselfAndFromAnother) {
    Input in;
    in.user = "USER1";
    ClientCommand target(in);
    target.ivMessageList.push_back("kept");
    ClientCommand& self = target;
    target = self;
    EXPECT_EQ(target.getCommandLevel(), 0u);
    EXPECT_EQ(target.ivCommandString, in.text);
    EXPECT_EQ(target.ivUserIdentifier, "USER1");

    Input other;
    other.text = "DROP INDEX IX2 FOR TEXT";
    other.ccsid = 850;
    other.command = TVX_CMD_DROP_INDEX;
    other.user = "USER2";
    ClientCommand source(other);
    source.ivCommandLevel = 3;
    CountingConnection connection("DB2", "USER2");
    source.ivConnection = &connection;
    target = source;
    EXPECT_EQ(target.ivCommandString, other.text);
    EXPECT_EQ(target.ivCommandCcsid, 850u);
    EXPECT_EQ(target.getCommandIdentifier(), 8u);
    EXPECT_EQ(target.ivUserIdentifier, "USER2");
    EXPECT_EQ(target.ivDatabaseIdentifier, "DB2");
    EXPECT_EQ(target.getCommandLevel(), 4u);
    EXPECT_EQ(target.getConnection(), &connection);
    EXPECT_EQ(target.ivOwnConnections, 0u);
    EXPECT_EQ(target.getMessageList(), std::list<std::string>{"kept"});
    target.ivConnection = nullptr;
    source.ivConnection = nullptr;
}

TEST_F(Commands, AssignmentOntoAnOwnerClosesItsConnectionOnce) {
    ClientCommand source(Input{});
    CountingConnection shared("DB2", "USER2");
    source.ivConnection = &shared;
    {
        ClientCommand owner(Input{});
        owner.ivConnection = new CountingConnection("DB1", "USER1");
        owner.ivOwnConnections = 1;
        owner = source;
        EXPECT_EQ(CountingConnection::rollbacks, 1);
        EXPECT_EQ(CountingConnection::deleted, 1);
        EXPECT_EQ(owner.getConnection(), &shared);
        EXPECT_EQ(owner.ivOwnConnections, 0u);
    }
    // the shared connection survives the assigned command's end
    EXPECT_EQ(CountingConnection::rollbacks, 1);
    EXPECT_EQ(CountingConnection::deleted, 1);
    source.ivConnection = nullptr;
}

TEST_F(Commands, TheDestructorClosesOnlyAnOwnedConnection) {
    CountingConnection shared;
    {
        ClientCommand borrower(Input{});
        TvxError error;
        EXPECT_EQ(borrower.setConnection(&shared, error), 0u);
        EXPECT_EQ(borrower.ivOwnConnections, 0u);
    }
    EXPECT_EQ(CountingConnection::rollbacks, 0);
    EXPECT_EQ(CountingConnection::deleted, 0);
    {
        ClientCommand owner(Input{});
        owner.ivConnection = new CountingConnection;
        owner.ivOwnConnections = 1;
    }
    EXPECT_EQ(CountingConnection::rollbacks, 1);
    EXPECT_EQ(CountingConnection::deleted, 1);
}

TEST_F(Commands, ServerDerivationAndAssignment) {
    TvxError error;
    ServerCommand top(Input{}, "DB1", "U1", error);
    ServerCommand nested(top);
    EXPECT_EQ(nested.getLockingLevel(), 1u);
    EXPECT_FALSE(nested.commandLocking());
    EXPECT_EQ(nested.getCommandLevel(), 1u);
    EXPECT_EQ(nested.ivCommandLock, nullptr);
    EXPECT_EQ(nested.ivCommandObjectLock, nullptr);
    ServerCommand deeper(nested);
    EXPECT_EQ(deeper.getLockingLevel(), 2u);

    // assignment deletes the lock objects the command held, so none is lost
    ServerCommand target(Input{}, "DB1", "U1", error);
    target.ivCommandLock = new TvxCommandLock(8, 0, error);
    target.ivCommandObjectLock = new TvxCommandLock("IX000001", 8, 0, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    const TvxCommandLock* lock = target.ivCommandLock;
    const TvxCommandLock* objectLock = target.ivCommandObjectLock;
    target = nested;
    EXPECT_EQ(target.ivCommandLock, nullptr);
    EXPECT_EQ(target.ivCommandObjectLock, nullptr);
    EXPECT_FALSE(registered(lock));
    EXPECT_FALSE(registered(objectLock));
    EXPECT_EQ(target.getLockingLevel(), 2u);
    EXPECT_EQ(target.getCommandLevel(), 2u);
}

TEST_F(Commands, LockOperationsWithoutAConnectionDoNothing) {
    TvxError error;
    ServerCommand command(Input{}, "DB1", "U1", error);
    command.force = true;
    EXPECT_EQ(command.lockCommand(error), 0u);
    EXPECT_EQ(command.lockCommand("IX000001", error), 0u);
    EXPECT_EQ(command.lockCommandObject("IX000001", error), 0u);
    EXPECT_EQ(command.ivCommandLock, nullptr);
    EXPECT_EQ(command.ivCommandObjectLock, nullptr);
    EXPECT_EQ(command.unlockCommand(error), 0u);
    EXPECT_EQ(command.unlockCommandObject(error), 0u);
    EXPECT_EQ(entryOf(error), cmdtest::Entry{});
}

TEST_F(Commands, HelpStartAndStopRunWithoutAConnection) {
    for (uint32_t id : {TVX_CMD_HELP, TVX_CMD_START, TVX_CMD_STOP}) {
        Input in;
        in.command = id;
        ClientCommand command(in);
        command.inPlace = true;
        TvxError error;
        EXPECT_EQ(command.executeCommand(error), 0u) << id;
        EXPECT_EQ(command.executes, 1) << id;
        EXPECT_EQ(command.getConnection(), nullptr) << id;
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << id;
    }
}

TEST_F(Commands, ExecuteOnTheCallersConnectionRefusesASecondOne) {
    ClientCommand command(Input{});
    command.inPlace = true;
    CountingConnection first("DB1", "U1"), second("DB2", "U2");
    command.ivConnection = &first;
    TvxError error;
    EXPECT_EQ(command.executeCommand(&second, error), 1u);
    EXPECT_EQ(entryOf(error), fault(594, 5, "database connection already available"));
    EXPECT_EQ(command.executes, 0);
    EXPECT_EQ(command.getConnection(), &first);
    // a command with a connection runs on it without connecting again
    TvxError clean;
    EXPECT_EQ(command.executeCommand(clean), 0u);
    EXPECT_EQ(command.executes, 1);
    command.ivConnection = nullptr;

    // without one it attaches the caller's and takes its names, and a
    // known CCSID stays
    ServerCommand server(Input{}, "", "U1", clean);
    server.ivDatabaseCcsid = 4711;
    EXPECT_EQ(server.executeCommand(&second, clean), 0u);
    EXPECT_EQ(server.executes, 1);
    EXPECT_EQ(server.getConnection(), &second);
    EXPECT_EQ(server.ivOwnConnections, 0u);
    EXPECT_EQ(server.ivDatabaseName, "DB2");
    EXPECT_EQ(server.ivInstanceName, "INSTC");
    EXPECT_EQ(server.ivDatabaseCcsid, 4711u);
    EXPECT_EQ(server.setConnection(nullptr, clean), 0u);
    EXPECT_EQ(server.getConnection(), &second);
    EXPECT_EQ(clean.status(), TVX_ERROR_NONE);
    server.ivConnection = nullptr;
}

TEST_F(Commands, WhatTheChecksNeedAConnectionFor) {
    ClientCommand command(Input{});
    command.indexName = "IX1";
    struct Case {
        const char* what;
        uint32_t (*run)(ClientCommand&, TvxError&);
        cmdtest::Entry expected;
    };
    const Case cases[] = {
        {"checkDatabase", [](ClientCommand& c, TvxError& e) { return c.checkDatabase(e); },
         fault(595, 3, "database connection not available")},
        {"checkTable", [](ClientCommand& c, TvxError& e) { return c.checkTable(e); },
         fault(597, 1, "database connection not available")},
        {"commonCheckCmdAuthority",
         [](ClientCommand& c, TvxError& e) { return c.commonCheckCmdAuthority(e); },
         fault(607, 50, "mandatory parameter missing")},
    };
    for (const Case& c : cases) {
        TvxError error;
        EXPECT_EQ(c.run(command, error), 1u) << c.what;
        EXPECT_EQ(entryOf(error), c.expected) << c.what;
    }
    // a request without an index name is refused before connecting
    ClientCommand unnamed(Input{});
    TvxError error;
    EXPECT_EQ(unnamed.checkRequest(error), 1u);
    EXPECT_EQ(entryOf(error), fault(604, 5, "mandatory parameter missing"));
    EXPECT_EQ(unnamed.getConnection(), nullptr);
}

TEST_F(Commands, ConnectWithoutADatabaseNeedsXDQDBDFT) {
    ZolClEnvironmentVariable variable("XDQDBDFT");
    variable.resetValue();
    ClientCommand command(Input{});
    TvxError error;
    EXPECT_EQ(command.connect(error), 1u);
    EXPECT_EQ(entryOf(error), product(139, 592, 3, {"XDQDBDFT"}));
    EXPECT_EQ(command.getConnection(), nullptr);
    EXPECT_EQ(command.ivOwnConnections, 0u);
}

TEST_F(Commands, PathsThatSayPlainlyWhere) {
    struct Case {
        const char* path;
        bool accepted;
    };
    const Case cases[] = {
        {"/", true},        {"/a", true},   {"/a/b", true},   {"/a/b/", true},    {"/a.b/c..d/.e", true},
        {"a/b", false},     {"", false},    {"./a", false},   {"/a/../b", false}, {"/a//b", false},
        {"/a/./b", false},  {"/..", false}, {"/a/..", false}, {"//a", false},     {"/a/b//", false},
        {"C:\\dir", false},
    };
    TvxError error;
    ServerCommand command(Input{}, "DB1", "U1", error);
    for (const Case& c : cases) {
        TvxError result;
        EXPECT_EQ(command.checkPath(c.path, result), c.accepted ? 0u : 1u) << c.path;
        // the error object holds an empty insert as a blank
        const std::string insert = *c.path == '\0' ? " " : c.path;
        EXPECT_EQ(entryOf(result), c.accepted ? cmdtest::Entry{} : product(195, 1032, 21, {insert}))
            << c.path;
    }
}

}  // namespace
