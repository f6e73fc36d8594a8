// TvxCLIConnection on the kit's database: what the server reports, the
// wrapping constructor, the partition to connect to, commit and rollback
// with their fan-out, closing, and the destruction order.
#include <pwd.h>
#include <unistd.h>

#include <cctype>

#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

// The effective user ID is looked up in the password database and the name is upper-cased, the
// form in which the tests expect the server to report it. A process without an entry yields an
// empty string. The cast through unsigned char is needed because toupper is undefined for negative
// char values.
std::string processUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    std::string name = pw ? pw->pw_name : "";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Works on its by-value copy, so the caller's string keeps its case.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using Connection = UtilDb;

TEST_F(Connection, TheServerFillsWhatTheCallerLeftEmpty) {
    EXPECT_EQ(conn_->getDatabaseAlias(), hosttest::kAlias);
    EXPECT_EQ(conn_->getUserIdentifier(), processUser());
    EXPECT_EQ(conn_->getInstanceName(), hosttest::kInstance);
    EXPECT_EQ(conn_->dbmsName(), "XDQ/LINUXX8664");
    EXPECT_EQ(conn_->getCoordinatorNode(), 0);

    // A given user stays as given.
    TvxError error;
    // The name is passed in lower case on purpose: processUser() is upper case, so a name filled
    // in by the server could not be mistaken for the one given here.
    const ConnectionProbe named(hosttest::kAlias, lowerCase(processUser()), "", error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(named.getUserIdentifier(), lowerCase(processUser()));
}

// The replacement function below captures nothing, so the names to report reach it through static
// members.
struct InjectedInfo {
    static inline std::string serverName, dbmsName;
};

TEST_F(Connection, ReportedNamesAreCutAtTheirFirstBlank) {
    Injection injection;
    injection.table().SQLGetInfo = [](SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                                      SQLSMALLINT* length) -> SQLRETURN {
        // Just the two names under test are replaced. The null pointer marks any other request,
        // which goes on to the real function so that the connection can still be set up.
        const std::string* text = type == SQL_SERVER_NAME ? &InjectedInfo::serverName
                                  : type == SQL_DBMS_NAME ? &InjectedInfo::dbmsName
                                                          : nullptr;
        if (text == nullptr) return Injection::real().SQLGetInfo(h, type, value, size, length);
        EXPECT_EQ(size, 387);
        // The copy is bounded by the caller's buffer, terminator included, while the reported
        // length is that of the whole text. The two agree here because the test names are far
        // shorter than the buffer.
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "%s", text->c_str());
        *length = static_cast<SQLSMALLINT>(text->size());
        return SQL_SUCCESS;
    };
    // server and dbms are what the hook reports, instance and signature what the connection must
    // make of them.
    struct Case {
        std::string server, dbms, instance, signature;
    };
    // In the first case "INST1 (pid 7)" is cut at index 5 and gives "INST1". In the second,
    // "INST1" has no blank and stays whole, while " XDQ" has its first blank at index 0, so
    // nothing is left of it.
    for (const Case& c : {Case{"INST1 (pid 7)", "XDQ/LINUXX8664 15.2", "INST1", "XDQ/LINUXX8664"},
                          Case{"INST1", " XDQ", "INST1", ""}}) {
        // The names must be in place before the connection is built, since the hook reads them at
        // the moment it is called.
        InjectedInfo::serverName = c.server;
        InjectedInfo::dbmsName = c.dbms;
        TvxError error;
        const ConnectionProbe conn(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(conn.getInstanceName(), c.instance);
        EXPECT_EQ(conn.dbmsName(), c.signature);
    }
}

// The inner block ends the wrapping connection before the owner is used again. The query after it
// can succeed only if that destruction neither disconnected nor freed the shared handles.
TEST_F(Connection, AWrappingConnectionAsksTheServerAndLeavesTheHandlesOpen) {
    {
        TvxError error;
        // This constructor gets two open handles and no alias or user, so the values checked below
        // have to come from the server.
        const ConnectionProbe wrap(conn_->getEnvironmentHandle(), conn_->getConnectionHandle(), error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(wrap.getDatabaseAlias(), hosttest::kAlias);
        EXPECT_EQ(wrap.getUserIdentifier(), processUser());
        EXPECT_EQ(wrap.getInstanceName(), hosttest::kInstance);
        EXPECT_EQ(wrap.getCoordinatorNode(), 0);
    }
    TvxError error;
    TvxCLIInteger one(error);
    TvxCLISelectRowFetch select(*conn_, "VALUES 1", error);
    // Starts as true so that a fetch that leaves the flag unwritten fails the check below instead
    // of passing by luck.
    bool end = true;
    // The chain stops at the first call that fails, so the printed error belongs to that call.
    ASSERT_TRUE(one.bindOutputColumn(&select, error) == 0 && select.execute(error) == 0 &&
                select.fetch(&end, error) == 0)
        << describe(error);
    EXPECT_FALSE(end);
    EXPECT_EQ(one.getValue(), 1);
}

// The process's partition as the host reads it, one number a read.
struct InjectedPartition {
    // Used as a queue by the hook below. With {32767, 5} the first read gives 32767, and the
    // second and later reads give 5.
    static inline std::vector<int32_t> reads;
    // Numbers passed to the host's setter, in call order.
    static inline std::vector<int32_t> setCalls;
    // The attribute travels as an integer inside a pointer argument, hence intptr_t.
    static inline std::vector<intptr_t> connectNodes;
};

TEST_F(Connection, ThePartitionToConnectToComesFromTheProcess) {
    Injection injection;
    injection.table().hostPartitionNumber = []() -> int32_t {
        // front() needs a non-empty vector, so a case has to supply at least one read.
        const int32_t n = InjectedPartition::reads.front();
        // The last number is kept, so further reads repeat it and the vector does not run empty.
        if (InjectedPartition::reads.size() > 1)
            InjectedPartition::reads.erase(InjectedPartition::reads.begin());
        return n;
    };
    // Records the number and reports success without passing it on, so the partition of the test
    // process stays as it is.
    injection.table().hostSetPartitionNumber = [](int32_t n) -> int32_t {
        InjectedPartition::setCalls.push_back(n);
        return 0;
    };
    injection.table().SQLSetConnectAttr = [](SQLHDBC h, SQLINTEGER attr, SQLPOINTER value,
                                             SQLINTEGER length) -> SQLRETURN {
        // Other attributes are not recorded, but all calls go on to the real function, so the
        // connection is really made with the value noted here.
        if (attr == SQL_ATTR_CONNECT_NODE)
            InjectedPartition::connectNodes.push_back(reinterpret_cast<intptr_t>(value));
        return Injection::real().SQLSetConnectAttr(h, attr, value, length);
    };
    // reads is the input. The two lists and the coordinator are the expected outcome.
    struct Case {
        std::vector<int32_t> reads;
        std::vector<int32_t> setCalls;
        std::vector<intptr_t> connectNodes;
        int coordinator;
    };
    // Second case, step by step: the first read gives 32767, the setter is called with that
    // number, the next read gives 5, and 5 becomes both the connect attribute and the coordinator.
    // With -1 neither list gets an entry and the coordinator is 0.
    const Case cases[] = {
        {{-1}, {}, {}, 0},              // no partition: the attribute is not set
        {{32767, 5}, {32767}, {5}, 5},  // not yet known: the host sets it up first
        {{3}, {}, {3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reads.front());
        // A copy, because the hook consumes the vector while the table of cases must stay intact.
        // The two records are static and would otherwise carry over from the previous case.
        InjectedPartition::reads = c.reads;
        InjectedPartition::setCalls.clear();
        InjectedPartition::connectNodes.clear();
        TvxError error;
        const ConnectionProbe conn(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(InjectedPartition::setCalls, c.setCalls);
        EXPECT_EQ(InjectedPartition::connectNodes, c.connectNodes);
        EXPECT_EQ(conn.getCoordinatorNode(), c.coordinator);
    }
}

TEST_F(Connection, CommitKeepsHeldCursorsAndRollbackDropsAll) {
    ASSERT_TRUE(
        hosttest::admin("CREATE TABLE " + pg_ + ".t (k int); INSERT INTO " + pg_ + ".t VALUES (1), (2);"));
    TvxError error;
    // held and plain run the same query, so the hold setting alone accounts for their different
    // states after the commit.
    StmtProbe<TvxCLISelectRowFetch> held(*conn_, sqlIn("SELECT K FROM {S}.T FOR READ ONLY"), error);
    StmtProbe<TvxCLISelectRowFetch> plain(*conn_, sqlIn("SELECT K FROM {S}.T FOR READ ONLY"), error);
    StmtProbe<TvxCLIOtherStmt> update(*conn_, sqlIn("UPDATE {S}.T SET K = K + 1"), error);
    ASSERT_EQ(held.setCursorHoldOn(error), 0u) << describe(error);
    // ASSERT_TRUE returns from the lambda only. After a failed execute the test goes on, and the
    // state checks below fail as well.
    const auto executeAll = [&] {
        ASSERT_TRUE(held.execute(error) == 0 && plain.execute(error) == 0 && update.execute(error) == 0)
            << describe(error);
    };
    executeAll();
    // State 3 is that of a select with its cursor open, 2 that of a statement to be executed
    // again. The commit leaves the first to the held cursor alone.
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    EXPECT_EQ(held.state(), 3);
    EXPECT_EQ(plain.state(), 2);
    EXPECT_EQ(update.state(), 2);
    bool end = true;
    EXPECT_EQ(plain.fetch(&end, error), 1u);  // must be executed again
    EXPECT_EQ(error.currentEntry().errorCode, 103);

    // held is still in state 3 here, so this also shows that an open cursor does not prevent
    // another execute. The entry left by the refused fetch does no harm, as the return codes
    // decide.
    executeAll();
    ASSERT_EQ(conn_->rollback(error), 0u) << describe(error);
    EXPECT_EQ(held.state(), 2);
    EXPECT_EQ(plain.state(), 2);
    EXPECT_EQ(update.state(), 2);
}

// A dependent that notes its turn and answers as told.
struct Dependent : TvxCLIConnection {
    // Wraps the owner's handles instead of connecting anew. Its overrides end no transaction
    // themselves, so a result seen by the test comes from the answer given here.
    Dependent(TvxCLIConnection& owner, unsigned answer, std::vector<int>& turns, int id, TvxError& error)
        : TvxCLIConnection(owner.getEnvironmentHandle(), owner.getConnectionHandle(), error),
          answer_(answer),
          turns_(turns),
          id_(id) {}
    unsigned commit(TvxError&) override { return note(); }
    unsigned rollback(TvxError&) override { return note(); }
    // The turn is noted before the answer is returned, so a dependent told to fail still shows up
    // in the list.
    unsigned note() {
        turns_.push_back(id_);
        return answer_;
    }
    unsigned answer_;
    // Held by reference: the vector belongs to the test and must outlive the last commit or
    // rollback that reaches this object.
    std::vector<int>& turns_;
    int id_;
};

TEST_F(Connection, EveryDependentEndsItsTransactionAndTheFirstFailureIsTheResult) {
    std::vector<int> turns;
    TvxError error;
    // Dependent 2 answers 1 and the others 0. The result must be 1 while the turns still read 1,
    // 2, 3, so a failure in the middle neither stops the round nor is hidden by the later success.
    for (const auto& [id, answer] : {std::pair{1, 0u}, std::pair{2, 1u}, std::pair{3, 0u}}) {
        auto* dependent = new Dependent(*conn_, answer, turns, id, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        ASSERT_EQ(conn_->registerDependentConnection(dependent, error), 0u);
    }
    EXPECT_EQ(conn_->commit(error), 1u);
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3}));
    // Cleared so that the rollback's turns are compared on their own.
    turns.clear();
    EXPECT_EQ(conn_->rollback(error), 1u);
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3}));
}

// The handle whose calls are to fail. Matching on it confines the failure to one connection, and a
// test has to set it before its hook is first called.
struct FailingCall {
    static inline SQLHANDLE handle = nullptr;
};

TEST_F(Connection, AFailingEndOfTransactionTouchesNeitherDependentsNorStatements) {
    ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ + ".t (k int); INSERT INTO " + pg_ + ".t VALUES (1);"));
    std::vector<int> turns;
    TvxError error;
    ASSERT_EQ(conn_->registerDependentConnection(new Dependent(*conn_, 0, turns, 1, error), error), 0u);
    StmtProbe<TvxCLISelectRowFetch> select(*conn_, sqlIn("SELECT K FROM {S}.T"), error);
    ASSERT_EQ(select.execute(error), 0u) << describe(error);

    // Installed only after the dependent is registered and the select executed, so that the set-up
    // runs on the real functions.
    Injection injection;
    FailingCall::handle = conn_->getConnectionHandle();
    injection.table().SQLEndTran = [](SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) -> SQLRETURN {
        if (h == FailingCall::handle) return SQL_ERROR;
        return Injection::real().SQLEndTran(type, h, completion);
    };
    // No reset is needed between the passes: the failed commit must leave the select in state 3
    // and turns empty, which is just what the rollback pass starts from.
    for (const bool commit : {true, false}) {
        TvxError failed;
        EXPECT_EQ(commit ? conn_->commit(failed) : conn_->rollback(failed), 1u);
        EXPECT_EQ(failed.currentEntry().kind, TVX_ERROR_XDQ);
        // The function number tells which of the two calls reported the failure.
        EXPECT_EQ(failed.currentEntry().functionId, commit ? 0x1B00000Cu : 0x1B00000Du);
        EXPECT_TRUE(turns.empty());
        EXPECT_EQ(select.state(), 3);
    }
}

TEST_F(Connection, AFailingDisconnectKeepsBothHandles) {
    TvxError error;
    ConnectionProbe conn(hosttest::kAlias, "", "", error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // Noted before the first close, to be compared with what the object holds after it.
    void* const dbc = conn.getConnectionHandle();
    void* const env = conn.getEnvironmentHandle();
    {
        // The block limits the hook's life. Once it ends the real SQLDisconnect is back, and the
        // second close below can succeed although FailingCall::handle still names this connection.
        Injection injection;
        FailingCall::handle = dbc;
        injection.table().SQLDisconnect = [](SQLHDBC h) -> SQLRETURN {
            return h == FailingCall::handle ? SQL_ERROR : Injection::real().SQLDisconnect(h);
        };
        TvxError closing;
        EXPECT_EQ(conn.close(closing), 1u);
        EXPECT_EQ(closing.currentEntry().kind, TVX_ERROR_XDQ);
        EXPECT_EQ(conn.getConnectionHandle(), dbc);
        EXPECT_EQ(conn.getEnvironmentHandle(), env);
        char name[387] = {0};
        SQLSMALLINT length = 0;
        EXPECT_EQ(SQLGetInfo(dbc, SQL_SERVER_NAME, name, sizeof name, &length),
                  SQL_SUCCESS);  // still connected
    }
    TvxError closing;
    EXPECT_EQ(conn.close(closing), 0u) << describe(closing);
    EXPECT_EQ(conn.getConnectionHandle(), nullptr);
    EXPECT_EQ(conn.getEnvironmentHandle(), nullptr);
}

// A connection that never came up frees its handles all the same (the
// address sanitizer's leak check sees them otherwise).
TEST_F(Connection, AFailedConnectReportsTheHostAndFreesItsHandles) {
    TvxError error;
    // The failure arrives through error and not as an exception, so the object exists and can
    // still be closed.
    ConnectionProbe conn("NODB", "", "", error);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
    EXPECT_STREQ(error.currentEntry().diag.sqlState, "08001");
    EXPECT_EQ(error.currentEntry().diag.nativeError, -1013);
    EXPECT_EQ(error.currentEntry().functionId, 0x1B000004u);
    TvxError closing;
    // Closing reports success although there is no connection to end.
    EXPECT_EQ(conn.close(closing), 0u) << describe(closing);
    EXPECT_EQ(conn.getConnectionHandle(), nullptr);
}

TEST_F(Connection, StatementsMustGoBeforeTheirConnection) {
    // The threadsafe style starts the test program anew for the child and runs this test from the
    // beginning there, fixture included, instead of just forking the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so the object left behind and the abort do not
    // touch this one. The statement is never deleted, so it still exists when its connection goes.
    // The text is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            TvxError error;
            auto* conn = new TvxCLIConnection(hosttest::kAlias, "", "", error);
            new TvxCLIOtherStmt(*conn, "VALUES 1", error);
            delete conn;
        },
        "statements are destroyed before their connection");
}

}  // namespace
