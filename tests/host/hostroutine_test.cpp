// The routine adapter: demo routines of a test library (xdqdemo_routines.c)
// declared through host DDL and called through the call-level interface with
// the host's conventions (scratchpads, call types, SQLSTATEs, LOBs, table
// functions, a GENERAL procedure with DBINFO), and the kit's install and
// exec commands.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

std::string kit(const std::string& args) { return std::string("bash ") + TVX_TEST_KIT + " " + args; }

std::string hostUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    std::string u = pw ? pw->pw_name : "";
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

const char* const kRoutines[] = {
    "CREATE FUNCTION {S}.COUNTER (INTEGER) RETURNS INTEGER SPECIFIC {S}.COUNTER1 EXTERNAL NAME "
    "'xdqdemo!demo_count' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED CALLED ON NULL INPUT NO "
    "SQL "
    "NO EXTERNAL ACTION SCRATCHPAD 16 FINAL CALL",
    "CREATE FUNCTION {S}.STATECODE (INTEGER) RETURNS INTEGER SPECIFIC {S}.STATE1 EXTERNAL NAME "
    "'xdqdemo!demo_state' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED RETURNS NULL ON NULL INPUT "
    "NO SQL NO EXTERNAL ACTION SCRATCHPAD FINAL CALL",
    "CREATE FUNCTION {S}.DBDESC (INTEGER, VARCHAR(10)) RETURNS VARCHAR(300) SPECIFIC {S}.DBDESC1 EXTERNAL "
    "NAME "
    "'xdqdemo!demo_info' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED CALLED ON NULL INPUT NO SQL "
    "NO EXTERNAL ACTION DBINFO",
    "CREATE FUNCTION {S}.LOBDESC (BLOB(1000)) RETURNS CLOB(50) SPECIFIC {S}.LOBDESC1 EXTERNAL NAME "
    "'xdqdemo!demo_lob' LANGUAGE C PARAMETER STYLE SQL FENCED RETURNS NULL ON NULL INPUT NO SQL",
    "CREATE FUNCTION {S}.ROWSOF (INTEGER) RETURNS TABLE (I INTEGER, S VARCHAR(20), C INTEGER) SPECIFIC "
    "{S}.ROWSOF1 EXTERNAL NAME 'xdqdemo!demo_rows' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED "
    "CALLED ON NULL INPUT NO SQL NO EXTERNAL ACTION SCRATCHPAD FINAL CALL DISALLOW PARALLEL DBINFO",
    "CREATE FUNCTION {S}.ONECOL (INTEGER) RETURNS TABLE (I INTEGER) SPECIFIC {S}.ONECOL1 EXTERNAL NAME "
    "'xdqdemo!demo_one' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED CALLED ON NULL INPUT NO SQL "
    "NO EXTERNAL ACTION SCRATCHPAD FINAL CALL DISALLOW PARALLEL",
    "CREATE PROCEDURE {S}.RUNPROG (IN ARGV BLOB(4096), IN TXT CLOB(32000), OUT OB BLOB(1024), OUT OT "
    "CLOB(32000)) SPECIFIC {S}.RUNPROG1 EXTERNAL NAME 'xdqdemo!demo_run' LANGUAGE C PARAMETER STYLE GENERAL "
    "DBINFO FENCED",
    "CREATE FUNCTION {S}.WEIGH12 (INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, "
    "INTEGER, INTEGER, INTEGER, INTEGER) RETURNS INTEGER SPECIFIC {S}.WEIGH12 EXTERNAL NAME "
    "'xdqdemo!demo_weigh12' LANGUAGE C PARAMETER STYLE SQL DETERMINISTIC CALLED ON NULL INPUT NO SQL NO "
    "EXTERNAL ACTION",
    "CREATE FUNCTION {S}.WEIGH24 (INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, "
    "INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, INTEGER, "
    "INTEGER, INTEGER, INTEGER, INTEGER, INTEGER) RETURNS INTEGER SPECIFIC {S}.WEIGH24 EXTERNAL NAME "
    "'xdqdemo!demo_weigh24' LANGUAGE C PARAMETER STYLE SQL DETERMINISTIC CALLED ON NULL INPUT NO SQL NO "
    "EXTERNAL ACTION",
    "CREATE FUNCTION {S}.NOLIB (INTEGER) RETURNS INTEGER SPECIFIC {S}.NOLIB1 EXTERNAL NAME 'xdqnosuch!f' "
    "LANGUAGE C PARAMETER STYLE SQL",
    "CREATE FUNCTION {S}.NOENTRY (INTEGER) RETURNS INTEGER SPECIFIC {S}.NOENTRY1 EXTERNAL NAME "
    "'xdqdemo!nosuch_entry' LANGUAGE C PARAMETER STYLE SQL",
};

class Routines : public HostDb {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(useTestInstance());
        ASSERT_EQ(run(kit("install " + kitRoot() + " --instance " + kInstance + " " + TVX_TEST_DEMOLIB)), 0);
    }

    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        for (const char* r : kRoutines) sql(r);
        commit();
        const Rows pid = query("VALUES pg_backend_pid()");
        ASSERT_EQ(pid.size(), 1u);
        log_ = kitRoot() + "/" + kInstance + "/xdqext/demo." + pid[0][0] + ".log";
        std::remove(log_.c_str());
    }

    void TearDown() override {
        std::remove(log_.c_str());
        HostDb::TearDown();
    }

    Rows rows(const std::string& text) { return query(compose(text, schema_)); }
    void commit() { EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS); }

    // Runs a statement and fetches its rows; returns the first return code
    // that is not SQL_SUCCESS (SQL_SUCCESS when there is none) with its
    // diagnostics.
    SQLRETURN outcome(const std::string& text, Diag& d) {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        SQLRETURN rc = SQLExecDirect(h, sqlText(compose(text, schema_)), SQL_NTS);
        while (rc == SQL_SUCCESS) rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) rc = SQL_SUCCESS;
        d = diag(SQL_HANDLE_STMT, h);
        SQLFreeStmt(h, SQL_CLOSE);
        return rc;
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    std::string log_;
};

// Every call site has a scratchpad of its own, cleared before its first
// call; the calls come first, normal, final; a new statement starts again.
TEST_F(Routines, ScalarScratchpadPerCallSiteAndStatement) {
    sql("CREATE TABLE {S}.T (A INTEGER)");
    sql("INSERT INTO {S}.T VALUES (10), (20), (30)");
    commit();
    EXPECT_EQ(rows("SELECT {S}.COUNTER(A), {S}.COUNTER(A + 1) FROM {S}.T ORDER BY 1"),
              (Rows{{"1", "1"}, {"2", "2"}, {"3", "3"}}));
    commit();
    std::map<std::string, std::vector<std::string>> sites;
    for (const std::string& l : logLines()) {
        std::istringstream in(l);
        std::string tag, pad, call, count;
        in >> tag >> pad >> call >> count;
        if (tag == "C") sites[pad].push_back(call + ":" + count);
    }
    ASSERT_EQ(sites.size(), 2u) << testing::PrintToString(logLines());
    for (const auto& [pad, calls] : sites)
        EXPECT_EQ(calls, (std::vector<std::string>{"-1:1", "0:2", "0:3", "1:3"})) << pad;
    // a new statement, a new scratchpad; a null argument gives a null result
    EXPECT_EQ(rows("VALUES {S}.COUNTER(CAST(NULL AS INTEGER))"), (Rows{{"-"}}));
    EXPECT_EQ(rows("VALUES {S}.COUNTER(5)"), (Rows{{"1"}}));
    // a cursor read again from its start after its final call starts again
    std::string errors;
    EXPECT_EQ(
        psqlRows(compose("BEGIN; DECLARE C SCROLL CURSOR FOR SELECT {S}.COUNTER(A) FROM {S}.T; FETCH ALL C; "
                         "MOVE ABSOLUTE 0 IN C; FETCH ALL C; COMMIT",
                         pg_),
                 &errors),
        (Rows{{"1"}, {"2"}, {"3"}, {"1"}, {"2"}, {"3"}}))
        << errors;
}

// Null arguments and the database information: the upper-case alias, 1208,
// the partition of attribute 1290, the caller; the routine's names.
TEST_F(Routines, NullArgumentsAndDatabaseInformation) {
    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECT_NODE, reinterpret_cast<SQLPOINTER>(3), SQL_NTS),
              SQL_SUCCESS);
    const std::string tail =
        " ccsid=1208 part=3 auth=" + hostUser() + " fn=" + schema_ + ".DBDESC sn=DBDESC1";
    EXPECT_EQ(rows("VALUES {S}.DBDESC(7, CAST(NULL AS VARCHAR(10)))"),
              (Rows{{"a=7 b=null db=TVXDB" + tail}}));
    EXPECT_EQ(rows("VALUES {S}.DBDESC(CAST(NULL AS INTEGER), 'xy')"),
              (Rows{{"a=null b=xy db=TVXDB" + tail}}));
    EXPECT_EQ(rows("VALUES {S}.DBDESC(CAST(NULL AS INTEGER), CAST(NULL AS VARCHAR(10)))"), (Rows{{"-"}}));
    // an argument longer than declared is refused, not cut
    Diag d;
    EXPECT_EQ(outcome("VALUES {S}.DBDESC(1, CAST('abcdefghijk' AS VARCHAR(20)))", d), SQL_ERROR);
    EXPECT_EQ(d.state, "22001") << d.message;
}

// What the host declares of a function is what PostgreSQL may assume of it
// (pg_proc's provolatile and proparallel): results that depend on the
// arguments alone fold and may be indexed; without external action or state
// a function may run in parallel workers.
TEST_F(Routines, DeclaredBehaviourBecomesVolatilityAndParallelSafety) {
    const struct {
        const char* options;
        const char* expected;  // provolatile, proparallel
    } cases[] = {
        {"DETERMINISTIC NO SQL NO EXTERNAL ACTION", "i s"},
        {"DETERMINISTIC READS SQL DATA NO EXTERNAL ACTION", "s s"},
        {"DETERMINISTIC NO EXTERNAL ACTION", "s s"},  // reads SQL data by default
        {"DETERMINISTIC CONTAINS SQL NO EXTERNAL ACTION", "s s"},
        {"DETERMINISTIC NO SQL", "v u"},  // external action by default
        {"DETERMINISTIC NO SQL EXTERNAL ACTION", "v u"},
        {"DETERMINISTIC MODIFIES SQL DATA NO EXTERNAL ACTION", "v u"},
        {"NOT DETERMINISTIC NO SQL NO EXTERNAL ACTION", "v s"},
        {"DETERMINISTIC NO SQL NO EXTERNAL ACTION SCRATCHPAD", "v u"},
        {"DETERMINISTIC NO SQL NO EXTERNAL ACTION FINAL CALL", "v u"},
        {"DETERMINISTIC NO SQL NO EXTERNAL ACTION DISALLOW PARALLEL", "i u"},
        {"DETERMINISTIC NO SQL NO EXTERNAL ACTION ALLOW PARALLEL", "i s"},
        {"NOT VARIANT NO SQL NO EXTERNAL ACTION", "i s"},
        {"", "v u"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "TRAIT" + std::to_string(++n);
        sql("CREATE FUNCTION {S}." + name + " (INTEGER) RETURNS INTEGER SPECIFIC {S}." + name +
            " EXTERNAL NAME 'xdqdemo!demo_count' LANGUAGE C PARAMETER STYLE SQL " + c.options);
        commit();
        std::string errors;
        EXPECT_EQ(
            psqlRows("SELECT provolatile::text || ' ' || proparallel::text FROM pg_proc WHERE proname = '" +
                         std::string("trait") + std::to_string(n) + "' AND pronamespace = '" + pg_ +
                         "'::regnamespace",
                     &errors),
            (Rows{{c.expected}}))
            << c.options << " " << errors;
    }
}

// A table function's CARDINALITY is the planner's estimate of its rows
// (pg_proc's prorows); without one PostgreSQL assumes 1000.
TEST_F(Routines, CardinalityBecomesTheEstimatedRows) {
    const struct {
        const char* name;
        const char* options;
        const char* expected;
    } cases[] = {{"CARD1", " CARDINALITY 20", "20"}, {"CARD2", "", "1000"}, {"CARD3", " CARDINALITY 0", "1"}};
    for (const auto& c : cases) {
        sql(std::string("CREATE FUNCTION {S}.") + c.name +
            " (INTEGER) RETURNS TABLE (I INTEGER) SPECIFIC {S}." + c.name +
            " EXTERNAL NAME 'xdqdemo!demo_one' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED NO "
            "SQL "
            "NO EXTERNAL ACTION SCRATCHPAD FINAL CALL DISALLOW PARALLEL" +
            c.options);
        commit();
        std::string errors;
        std::string lower = c.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(psqlRows("SELECT prorows::int FROM pg_proc WHERE proname = '" + lower +
                               "' AND pronamespace = '" + pg_ + "'::regnamespace",
                           &errors),
                  (Rows{{c.expected}}))
            << c.name << " " << errors;
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TABLE({S}.CARD1(3)) AS T"), (Rows{{"3"}}));
}

// The rows of one call site share its buffers: each row's routine sees its
// own arguments only, a shorter text or a null after a longer value too.
TEST_F(Routines, EveryRowSeesOnlyItsOwnArguments) {
    sql("CREATE TABLE {S}.V (N INTEGER, A INTEGER, B VARCHAR(10))");
    sql("INSERT INTO {S}.V VALUES (1, 1, 'abcdefghij'), (2, 2, 'xy'), (3, NULL, 'z'), (4, 4, NULL), "
        "(5, NULL, NULL), (6, 6, '')");
    commit();
    const Rows got = rows("SELECT N, {S}.DBDESC(A, B) FROM {S}.V ORDER BY N");
    ASSERT_EQ(got.size(), 6u);
    const char* const heads[] = {
        "a=1 b=abcdefghij db=", "a=2 b=xy db=", "a=null b=z db=", "a=4 b=null db=", "-", "a=6 b= db="};
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i][1].substr(0, std::strlen(heads[i])), heads[i]) << i;
    sql("CREATE TABLE {S}.L (N INTEGER, B BLOB(100))");
    sql("INSERT INTO {S}.L VALUES (1, X'41424344'), (2, X'5A'), (3, X'')");
    commit();
    Rows lobs;
    for (const char* head : {"len=4 first=41;", "len=1 first=5a;", "len=0 first=00;"})
        lobs.push_back({head + std::string(50 - std::strlen(head), '*')});
    EXPECT_EQ(rows("SELECT {S}.LOBDESC(B) FROM {S}.L ORDER BY N"), lobs);
}

// Every argument reaches the routine in its place, over a short argument
// vector (a direct call) and a long one (through libffi) alike.
TEST_F(Routines, EveryArgumentReachesItsPlace) {
    auto call = [&](int n, int nullAt) {
        std::string args;
        int expected = 0;
        for (int k = 1; k <= n; ++k) {
            const int value = 100 + 7 * k;
            args += (k > 1 ? ", " : "") +
                    (k == nullAt ? std::string("CAST(NULL AS INTEGER)") : std::to_string(value));
            if (k != nullAt) expected += k * value;
        }
        EXPECT_EQ(rows("VALUES {S}.WEIGH" + std::to_string(n) + "(" + args + ")"),
                  (Rows{{std::to_string(expected)}}))
            << n << " " << nullAt;
    };
    for (int n : {12, 24})
        for (int nullAt : {0, 1, n / 2, n}) call(n, nullAt);
}

// "01..." is success with information at the client; any other SQLSTATE
// fails the statement with it and the routine's message, and the final call
// still runs.
TEST_F(Routines, WarningAndErrorStates) {
    Diag d;
    EXPECT_EQ(outcome("VALUES {S}.STATECODE(1)", d), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(d.state, "01H01");
    EXPECT_NE(d.message.find("demo warning"), std::string::npos) << d.message;
    commit();
    EXPECT_EQ(outcome("VALUES {S}.STATECODE(2)", d), SQL_ERROR);
    EXPECT_EQ(d.state, "38601");
    EXPECT_EQ(d.code, -443);
    EXPECT_NE(d.message.find("demo failure on row 2"), std::string::npos) << d.message;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    const std::vector<std::string> lines = logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "S final 0 0 0"), 2);
    EXPECT_EQ(rows("VALUES {S}.STATECODE(4)"), (Rows{{"40"}}));

    // Through a cursor's fetch, as every SELECT of the kit's data source.
    sql("CREATE TABLE {S}.W (A INTEGER)");
    sql("INSERT INTO {S}.W VALUES (1)");
    commit();
    EXPECT_EQ(outcome("SELECT {S}.STATECODE(A) FROM {S}.W", d), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(d.state, "01H01") << d.message;
    EXPECT_NE(d.message.find("demo warning"), std::string::npos) << d.message;
}

// A cursor's row whose routine warns is fetched with the warning, in the
// driver's first block of rows as past it, and after commits of a held
// cursor (which compute its rows again); its execution and the other rows
// report nothing.
TEST_F(Routines, ARowsWarningComesWithItsFetch) {
    sql("CREATE TABLE {S}.W (N INTEGER, A INTEGER)");
    sql("INSERT INTO {S}.W SELECT g, CASE WHEN g IN (5, 150, 230) THEN 1 ELSE 4 END FROM "
        "generate_series(1, 250) g");
    commit();
    for (int commitEvery : {0, 40}) {
        SCOPED_TRACE(commitEvery);
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_HOLD, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
        ASSERT_EQ(
            SQLExecDirect(h, sqlText(compose("SELECT N, {S}.STATECODE(A) FROM {S}.W ORDER BY N", schema_)),
                          SQL_NTS),
            SQL_SUCCESS);
        SQLINTEGER n = 0, value = 0, nInd = 0, valueInd = 0;
        ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &n, 4, &nInd), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(h, 2, SQL_C_LONG, &value, 4, &valueInd), SQL_SUCCESS);
        SQLSMALLINT columns = 0;
        ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
        EXPECT_EQ(columns, 2);
        std::vector<int> warned;
        for (int row = 1;; ++row) {
            if (commitEvery && row % commitEvery == 0) commit();
            const SQLRETURN rc = SQLFetch(h);
            if (rc == SQL_NO_DATA) break;
            ASSERT_NE(rc, SQL_ERROR) << row;
            EXPECT_EQ(n, row);
            EXPECT_EQ(value, (row == 5 || row == 150 || row == 230) ? 10 : 40);
            if (rc == SQL_SUCCESS_WITH_INFO) {
                warned.push_back(row);
                const Diag d = diag(SQL_HANDLE_STMT, h);
                EXPECT_EQ(d.state, "01H01") << row;
                EXPECT_NE(d.message.find("demo warning"), std::string::npos) << d.message;
            }
        }
        EXPECT_EQ(warned, (std::vector<int>{5, 150, 230}));
        SQLFreeStmt(h, SQL_CLOSE);
        commit();
    }

    // A block fetch of 100 rows warns for each warned row of its block.
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    stmts_.push_back(h);
    std::vector<SQLINTEGER> values(100), inds(100);
    SQLUINTEGER fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(100), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h,
                            sqlText(compose("SELECT {S}.STATECODE(A) FROM {S}.W WHERE N <> 230 OR N < 10 "
                                            "ORDER BY N",
                                            schema_)),
                            SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, values.data(), 4, inds.data()), SQL_SUCCESS);
    const SQLRETURN expected[] = {SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, SQL_SUCCESS};
    for (SQLRETURN want : expected) {
        EXPECT_EQ(SQLFetchScroll(h, SQL_FETCH_NEXT, 0), want);
        EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, want == SQL_SUCCESS ? "" : "01H01");
        EXPECT_EQ(diag(SQL_HANDLE_STMT, h, 2).state, "");
    }
    EXPECT_EQ(fetched, 49u);
    EXPECT_EQ(SQLFetchScroll(h, SQL_FETCH_NEXT, 0), SQL_NO_DATA);
}

// An error of the final call fails the statement with the routine's
// SQLSTATE and message, at the end of a cursor's rows as of a statement run
// at once; a warning that every row repeats reaches the client once.
TEST_F(Routines, FinalCallErrorsAndWarningsReachTheClient) {
    sql("CREATE TABLE {S}.W (A INTEGER)");
    sql("INSERT INTO {S}.W VALUES (3), (3), (1), (1), (1)");
    commit();
    Diag d;
    for (const char* text : {"VALUES {S}.STATECODE(3)", "SELECT {S}.STATECODE(A) FROM {S}.W WHERE A = 3"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(outcome(text, d), SQL_ERROR);
        EXPECT_EQ(d.state, "38603") << d.message;
        EXPECT_NE(d.message.find("demo failure at the final call"), std::string::npos) << d.message;
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    }
    std::string errors;
    EXPECT_EQ(psqlRows(compose("SELECT {S}.STATECODE(A) FROM {S}.W", pg_), &errors), Rows{});
    EXPECT_NE(errors.find("demo failure at the final call"), std::string::npos) << errors;
    EXPECT_NE(errors.find("SQLSTATE 38603"), std::string::npos) << errors;
    // three rows warn: one warning for the call site, one more for a second
    EXPECT_EQ(psqlRows(compose("SELECT {S}.STATECODE(A), {S}.STATECODE(A + 0) FROM {S}.W WHERE A = 1", pg_),
                       &errors),
              (Rows{{"10", "10"}, {"10", "10"}, {"10", "10"}}));
    size_t warnings = 0;
    for (size_t at = errors.find("WARNING:"); at != std::string::npos; at = errors.find("WARNING:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << errors;
}

// A LOB argument arrives with its length; a LOB result holds its capacity
// on entry and may be written to it.
TEST_F(Routines, LobArgumentAndResult) {
    const std::string head = "len=3 first=41;";
    EXPECT_EQ(rows("VALUES {S}.LOBDESC(X'414243')"), (Rows{{head + std::string(50 - head.size(), '*')}}));
    EXPECT_EQ(rows("VALUES {S}.LOBDESC(X'')"), (Rows{{"len=0 first=00;" + std::string(35, '*')}}));
}

// A table function ends with "02000", reads the used columns, and under
// LATERAL is opened once per outer row, with one first and one final call.
TEST_F(Routines, TableFunctionPerOuterRow) {
    sql("CREATE TABLE {S}.O (A INTEGER)");
    sql("INSERT INTO {S}.O VALUES (2), (3)");
    commit();
    EXPECT_EQ(
        rows("SELECT O.A, F.I, F.S, F.C FROM {S}.O AS O, TABLE({S}.ROWSOF(O.A)) AS F ORDER BY O.A, F.I"),
        (Rows{{"2", "1", "row 1", "306"},
              {"2", "2", "row 2", "306"},
              {"3", "1", "row 1", "306"},
              {"3", "2", "row 2", "306"},
              {"3", "3", "row 3", "306"}}));
    commit();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"T -2 0 0", "T -1 1 2", "T 1 1 2", "T -1 2 3", "T 1 2 3",
                                                    "T 2 2 0"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM TABLE({S}.ROWSOF(0)) AS F"), (Rows{{"0"}}));
}

// A table function's database information lists the result columns its
// statement reads (ROWSOF's C is their count times 100 plus the sum of
// their numbers), through conditions, sort and group keys, joins,
// aggregates and subqueries; a column nobody reads comes back null.
TEST_F(Routines, ATableFunctionIsToldTheColumnsItsStatementReads) {
    sql("CREATE TABLE {S}.O (A INTEGER)");
    sql("INSERT INTO {S}.O VALUES (2), (3)");
    commit();
    const struct {
        const char* statement;
        Rows expected;
    } cases[] = {
        {"SELECT F.C FROM TABLE({S}.ROWSOF(2)) AS F", {{"103"}, {"103"}}},
        {"SELECT F.I, F.C FROM TABLE({S}.ROWSOF(1)) AS F", {{"1", "204"}}},
        {"SELECT F.C FROM TABLE({S}.ROWSOF(3)) AS F WHERE F.S = 'row 2'", {{"205"}}},
        {"SELECT F.I FROM TABLE({S}.ROWSOF(3)) AS F ORDER BY F.S DESC", {{"3"}, {"2"}, {"1"}}},
        {"SELECT F.S, MAX(F.C) FROM TABLE({S}.ROWSOF(2)) AS F GROUP BY F.S ORDER BY 1",
         {{"row 1", "205"}, {"row 2", "205"}}},
        {"SELECT COUNT(*), MAX(F.C) FROM TABLE({S}.ROWSOF(3)) AS F", {{"3", "103"}}},
        {"SELECT O.A, F.C FROM {S}.O AS O JOIN TABLE({S}.ROWSOF(3)) AS F ON F.I = O.A ORDER BY O.A",
         {{"2", "204"}, {"3", "204"}}},
        {"SELECT O.A, F.I FROM {S}.O AS O, TABLE({S}.ROWSOF(O.A)) AS F WHERE F.I = 2 ORDER BY O.A",
         {{"2", "2"}, {"3", "2"}}},
        {"SELECT X.C FROM (SELECT F.* FROM TABLE({S}.ROWSOF(1)) AS F) AS X", {{"103"}}},
        {"SELECT F.C FROM TABLE({S}.ROWSOF(1)) AS F UNION ALL SELECT G.C + 1 FROM TABLE({S}.ROWSOF(1)) AS G",
         {{"103"}, {"104"}}},
        {"SELECT F.S FROM TABLE({S}.ROWSOF(1)) AS F", {{"row 1"}}},
        {"SELECT F.* FROM TABLE({S}.ROWSOF(1)) AS F", {{"1", "row 1", "306"}}},
        {"SELECT O.A FROM {S}.O AS O WHERE O.A IN (SELECT F.C - 101 FROM TABLE({S}.ROWSOF(1)) AS F)",
         {{"2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.statement), c.expected) << c.statement;
    // Columns nobody reads are null: here I, read by nothing but the count.
    std::string errors;
    EXPECT_EQ(psqlRows(compose("SELECT COUNT(*), COUNT(F.C) FROM {S}.ROWSOF(2) AS F", pg_), &errors),
              (Rows{{"2", "2"}}))
        << errors;
}

// A table of one column is a row of one attribute, with the same calls
// under LATERAL as a table of more columns; through psql too.
TEST_F(Routines, OneColumnTableFunction) {
    sql("CREATE TABLE {S}.O (A INTEGER)");
    sql("INSERT INTO {S}.O VALUES (2), (3)");
    commit();
    const Rows expected{{"2", "1"}, {"2", "2"}, {"3", "1"}, {"3", "2"}, {"3", "3"}};
    EXPECT_EQ(rows("SELECT O.A, F.I FROM {S}.O AS O, TABLE({S}.ONECOL(O.A)) AS F ORDER BY O.A, F.I"),
              expected);
    commit();
    EXPECT_EQ(logLines(), (std::vector<std::string>{"O -2 0 0", "O -1 1 0", "O 1 1 0", "O -1 2 0", "O 1 2 0",
                                                    "O 2 2 0"}));
    std::string errors;
    EXPECT_EQ(
        psqlRows(compose("SELECT O.A, F.I FROM {S}.O AS O, {S}.ONECOL(O.A) AS F ORDER BY O.A, F.I", pg_),
                 &errors),
        expected)
        << errors;
}

// A GENERAL procedure with DBINFO and four LOBs starts a program with the
// instance's environment, waits, and returns its exit code; a non-zero
// result is an SQL code.
TEST_F(Routines, GeneralProcedureRunsProgram) {
    SQLHSTMT h = prepare(compose("CALL {S}.RUNPROG(?,?,?,?)", schema_));
    std::string argv = std::string("/bin/sh") + '\0' + "-c" + '\0' + "test \"$XDQINSTANCE\" = " + kInstance +
                       " && test -n \"$XDQ_ROOT\" && exit 7" + '\0';
    LobCall call(4096, 32000, 1024, 32000);
    std::copy(argv.begin(), argv.end(), call.binIn.begin());
    call.binInInd = static_cast<SQLINTEGER>(argv.size());
    call.textIn.replace(0, 5, "hello");
    call.textInInd = 5;
    ASSERT_TRUE(call.bind(h));
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS)
        << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
    EXPECT_EQ(std::string(call.textOut.data()), "exit=7 text=hello auth=" + hostUser() + " db=TVXDB");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(call.binOut.data()), static_cast<size_t>(call.binOutInd)),
              hostUser());
    commit();
    // no program: the procedure's SQL code -438
    call.binInInd = 0;
    SQLFreeStmt(h, SQL_CLOSE);
    ASSERT_EQ(SQLExecute(h), SQL_ERROR);
    const Diag d = diag(SQL_HANDLE_STMT, h);
    EXPECT_EQ(d.code, -438) << d.message;
}

// A missing library or entry point fails the statement, naming it; the
// server goes on.
TEST_F(Routines, MissingLibraryOrEntryFailsClearly) {
    Diag d;
    EXPECT_EQ(outcome("VALUES {S}.NOLIB(1)", d), SQL_ERROR);
    EXPECT_EQ(d.state, "42724");
    EXPECT_EQ(d.code, -444);
    EXPECT_NE(d.message.find("libxdqnosuch.so"), std::string::npos) << d.message;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(outcome("VALUES {S}.NOENTRY(1)", d), SQL_ERROR);
    EXPECT_EQ(d.state, "42724");
    EXPECT_NE(d.message.find("nosuch_entry"), std::string::npos) << d.message;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(rows("VALUES {S}.COUNTER(1)"), (Rows{{"1"}}));
}

// A C function of the adapter without a registry row is refused.
TEST_F(Routines, UnregisteredAdapterFunctionRefused) {
    ASSERT_TRUE(admin("CREATE FUNCTION " + pg_ +
                      ".rogue(integer) RETURNS integer LANGUAGE C AS 'xdqadapter', 'xdq_scalar_sql';"));
    Diag d;
    EXPECT_EQ(outcome("VALUES {S}.ROGUE(1)", d), SQL_ERROR);
    EXPECT_EQ(d.state, "42724") << d.message;
}

// xdqkit exec runs a program as the instance owner with the instance's
// environment and returns its exit code.
TEST(HostKitExec, RunsWithInstanceEnvironment) {
    ASSERT_TRUE(useTestInstance());
    const std::string script = std::string("test \"$XDQINSTANCE\" = ") + kInstance +
                               " && test \"$XDQ_ROOT\" = " + kitRoot() +
                               " && test \"$XDQNODE\" = 0 && test -d \"$XDQ_INSTALL/lib\" && exit 5";
    const int rc =
        run(kit("exec " + kitRoot() + " --instance " + kInstance + " -- /bin/sh -c '" + script + "'"));
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 5);
    EXPECT_NE(run(kit("exec " + kitRoot() + " --instance " + kInstance + " 2>/dev/null")), 0);
}

}  // namespace
