// Change-tracking triggers, held FOR UPDATE cursors with positioned
// deletes, the ROW_NUMBER delete, temporary tables, partition functions,
// SYSTARQ.PACK_TEXT_KEY, LOB locators and CALL with LOB parameters, through
// the call-level interface on a kit database with the product's texts.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "host/host_format.h"
#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

// Thin helpers over the database fixture, shared by the tests below. Statement texts carry {S}
// where the test's schema belongs, and run, fails and rows put schema_ in its place. Tests that
// call the interface directly have to pass their text through compose themselves, as the cursor
// and locator tests do.
class Session : public HostDb {
protected:
    void run(const std::string& text) { sql(text); }
    // Succeeds only when execution returns exactly SQL_ERROR, so a warning or an empty result
    // counts as a failure too. The diagnostic is read from the same handle that ran the statement,
    // which is why the handle goes onto stmts_ and is not freed here. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    Diag fails(const std::string& text) {
        const std::string t = compose(text, schema_);
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        EXPECT_EQ(SQLExecDirect(h, sqlText(t), SQL_NTS), SQL_ERROR) << t;
        return diag(SQL_HANDLE_STMT, h);
    }
    // Values come back as text whatever their SQL type, so expected rows are written as strings,
    // such as "1" for a count or "0.5" for a double.
    Rows rows(const std::string& text, const std::vector<std::string>& params = {}) {
        return query(compose(text, schema_), params);
    }
    // A failed ASSERT here leaves this helper and not the calling test, which goes on after
    // recording the failure.
    void commit() { ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS); }
    void rollback() { ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS); }
};

// The four triggers of an index without auxiliary log, as the change
// logging composes them for the key (K1 INTEGER, K2 VARCHAR) and the text
// column BODY of {S}.DOCS, logging into {S}.LOG.
const char* const kTriggers[] = {
    "CREATE TRIGGER {S}.IX1UPDATE AFTER UPDATE  OF \"BODY\" ON \"{S}\".\"DOCS\" REFERENCING OLD AS O NEW AS "
    "N FOR "
    "EACH ROW MODE XDQSQL  WHEN (N.\"K1\" =O.\"K1\"  AND N.\"K2\" =O.\"K2\"  AND LENGTH(N.\"K2\" "
    ")=LENGTH(O.\"K2\" "
    ")) BEGIN ATOMIC INSERT INTO \"{S}\".\"LOG\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (1, "
    "CURRENT "
    "TIMESTAMP, N.\"K1\" ,N.\"K2\" ); END",
    "CREATE TRIGGER {S}.IX1INSERT AFTER INSERT ON \"{S}\".\"DOCS\" REFERENCING NEW AS N FOR EACH ROW MODE "
    "XDQSQL  "
    "BEGIN ATOMIC INSERT INTO \"{S}\".\"LOG\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (0, CURRENT "
    "TIMESTAMP, N.\"K1\" ,N.\"K2\" );END",
    "CREATE TRIGGER {S}.IX1DELETE AFTER DELETE ON \"{S}\".\"DOCS\" REFERENCING OLD AS O FOR EACH ROW MODE "
    "XDQSQL  "
    "BEGIN ATOMIC INSERT INTO \"{S}\".\"LOG\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (2, CURRENT "
    "TIMESTAMP, O.\"K1\" ,O.\"K2\" ); END",
    "CREATE TRIGGER {S}.IX1KEYUPD AFTER UPDATE OF \"K1\" ,\"K2\"  ON \"{S}\".\"DOCS\" REFERENCING OLD AS O "
    "NEW AS N "
    "FOR EACH ROW MODE XDQSQL  WHEN ( NOT (N.\"K1\" =O.\"K1\"  AND N.\"K2\" =O.\"K2\"  AND LENGTH(N.\"K2\" "
    ")=LENGTH(O.\"K2\" ))) BEGIN ATOMIC INSERT INTO \"{S}\".\"LOG\"(\"OPERATION\",\"TIME\",\"PK01\" "
    ",\"PK02\" ) "
    "VALUES (2, CURRENT TIMESTAMP, O.\"K1\" ,O.\"K2\" ),(0, CURRENT TIMESTAMP, N.\"K1\" ,N.\"K2\" ); END",
};
// Used for the loops that drop the triggers. A trigger added to kTriggers needs its name here as
// well, or it would outlive those loops and go on logging.
const char* const kTriggerNames[] = {"IX1UPDATE", "IX1INSERT", "IX1DELETE", "IX1KEYUPD"};

// Sets up a watched table, its log and the four triggers, then lets a test make a change and
// compare the log rows. The codes in the log are 0 for a key that appears, 1 for changed text
// under the same key and 2 for a key that disappears. A changed key is therefore logged as a pair,
// 2 with the old key and 0 with the new one.
class Triggers : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        // A fatal failure in the base SetUp just returns from that function, so without this check
        // the statements below would run on a fixture that is not ready.
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL, K2 VARCHAR(10) NOT NULL, BODY CLOB(1M), OTHER "
            "INTEGER, "
            "PRIMARY KEY (K1, K2))");
        // The CHECK constraint makes a trigger that logs another code fail at once. Both tables
        // come before the triggers, whose texts refer to them.
        run("CREATE TABLE \"{S}\".\"LOG\"  (\"OPERATION\" INTEGER NOT NULL CHECK(OPERATION IN (0,1,2)), "
            "\"TIME\" "
            "TIMESTAMP NOT NULL, PK01 INTEGER,PK02 VARCHAR(10)) ");
        for (const char* t : kTriggers) run(t);
    }
    // The log rows since the last call: operation, keys (K2 with brackets,
    // so that trailing blanks show).
    Rows taken() {
        // The two rows of a key change are written by one INSERT with the same CURRENT TIMESTAMP,
        // so TIME alone would leave their order open. Sorting the operation downwards within equal
        // times puts the 2 of the old key before the 0 of the new one.
        Rows r =
            rows("SELECT OPERATION, PK01, '[' || PK02 || ']' FROM {S}.LOG ORDER BY TIME, OPERATION DESC");
        // Emptying the log makes the next call report just the changes made after this one.
        // Nothing is committed here, so a rollback in a test would bring the rows back.
        run("DELETE FROM {S}.LOG");
        return r;
    }
};

TEST_F(Triggers, LogRowsOfEachChangeAsTheTableOfTheLog) {
    run("INSERT INTO {S}.DOCS VALUES (1, 'a', 'text', 0)");
    EXPECT_EQ(taken(), (Rows{{"0", "1", "[a]"}}));
    // BODY is the column IX1UPDATE watches and the key is untouched, so one row with code 1
    // appears. IX1KEYUPD does not fire because neither K1 nor K2 is in the SET list.
    run("UPDATE {S}.DOCS SET BODY = 'new' WHERE K1 = 1");
    EXPECT_EQ(taken(), (Rows{{"1", "1", "[a]"}}));
    run("UPDATE {S}.DOCS SET OTHER = 5 WHERE K1 = 1");  // a column the update trigger does not watch
    EXPECT_EQ(taken(), Rows{});
    // Naming K2 in the SET list is enough to fire IX1KEYUPD, although the value stays 'a'. Its
    // WHEN condition then finds the keys equal and logs nothing, which leaves the single row of
    // IX1UPDATE.
    run("UPDATE {S}.DOCS SET K2 = 'a', BODY = 'x' WHERE K1 = 1");  // the key keeps its value
    EXPECT_EQ(taken(), (Rows{{"1", "1", "[a]"}}));
    // Text and key change together here. IX1UPDATE is held back by its WHEN condition because the
    // keys differ, so the change shows up as 2 for 'a' and 0 for 'b', without an extra 1.
    run("UPDATE {S}.DOCS SET K2 = 'b', BODY = 'y' WHERE K1 = 1");
    EXPECT_EQ(taken(), (Rows{{"2", "1", "[a]"}, {"0", "1", "[b]"}}));
    // The host compares strings as if padded with blanks, so 'b' = 'b ' holds and the equality
    // test alone would miss this change. The LENGTH comparison in the triggers, 1 against 2, is
    // what tells the keys apart.
    run("UPDATE {S}.DOCS SET K2 = 'b ' WHERE K1 = 1");  // a trailing blank changes the key
    EXPECT_EQ(taken(), (Rows{{"2", "1", "[b]"}, {"0", "1", "[b ]"}}));
    run("DELETE FROM {S}.DOCS WHERE K1 = 1");
    EXPECT_EQ(taken(), (Rows{{"2", "1", "[b ]"}}));
}

TEST_F(Triggers, RecreateDropAndRollbackAnswerAsTheHost) {
    // SetUp has already created this trigger, so the same text must be refused as a duplicate.
    const Diag again = fails(kTriggers[0]);
    EXPECT_EQ(again.state, "42710");
    EXPECT_EQ(again.code, -601);
    // Sets the point to which the rollback below returns. Without it the rollback would also take
    // away the tables and triggers made by SetUp, and the insert at the end would have no table.
    commit();
    for (const char* n : kTriggerNames) run(std::string("DROP TRIGGER {S}.") + n);
    // The second drop must see the first one although that is not committed yet.
    const Diag twice = fails("DROP TRIGGER {S}.IX1INSERT");
    EXPECT_EQ(twice.state, "42704");
    EXPECT_EQ(twice.code, -204);
    rollback();  // the drops are undone
    // A log row for this insert proves that the rollback brought back a working trigger and not
    // just its name.
    run("INSERT INTO {S}.DOCS VALUES (2, 'z', 'text', 0)");
    EXPECT_EQ(taken(), (Rows{{"0", "2", "[z]"}}));
    // Trigger functions are no routines of the host's catalog.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA=?", {schema_}), (Rows{{"0"}}));
}

// A dropped table takes its triggers along, as on the host: the same
// triggers can be created again on a new table of that name and log into it
// (a trigger left behind would have made them 42710, and tolerated, absent).
TEST_F(Triggers, ADroppedTableTakesItsTriggersAlong) {
    run("DROP TABLE {S}.DOCS");
    // The trigger was never dropped by name, so this error can come only from the table's drop
    // having removed it.
    const Diag gone = fails("DROP TRIGGER {S}.IX1INSERT");
    EXPECT_EQ(gone.state, "42704");
    run("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL, K2 VARCHAR(10) NOT NULL, BODY CLOB(1M), OTHER "
        "INTEGER, PRIMARY KEY (K1, K2))");
    // The log table was not dropped, so the new triggers find it in place. A leftover of the same
    // name would make run fail here.
    for (const char* t : kTriggers) run(t);
    run("INSERT INTO {S}.DOCS VALUES (3, 'q', 'text', 0)");
    run("DELETE FROM {S}.DOCS WHERE K1 = 3");
    // Insert and delete are separate statements, and the expected order, 0 before 2, relies on the
    // delete having a later TIME. With equal times the descending operation would put the 2 first.
    EXPECT_EQ(taken(), (Rows{{"0", "3", "[q]"}, {"2", "3", "[q]"}}));
    // DROP TRIGGER still removes a trigger whose table stays.
    for (const char* n : kTriggerNames) run(std::string("DROP TRIGGER {S}.") + n);
    // The preceding call of taken emptied the log, so a row found now could come only from this
    // insert and would mean that a trigger survived its drop.
    run("INSERT INTO {S}.DOCS VALUES (4, 'r', 'text', 0)");
    EXPECT_EQ(taken(), Rows{});
}

// The one-statement delete trigger of the catalog migration.
TEST_F(Session, SingleStatementDeleteTriggerCascades) {
    run("CREATE TABLE {S}.TTEXTINDEXES (INDEXIDENTIFIER CHAR(8) NOT NULL)");
    run("CREATE TABLE {S}.TTEXTCOLUMNS (INDEXIDENTIFIER CHAR(8) NOT NULL, COLUMNNAME VARCHAR(128))");
    // This form has neither a WHEN condition nor a BEGIN ATOMIC block, and its DELETE gives the
    // target table a correlation name, so it exercises other syntax than the logging triggers do.
    run("CREATE TRIGGER \"{S}\".\"TTCFKEYDEL\" AFTER DELETE ON \"{S}\".\"TTEXTINDEXES\" REFERENCING OLD AS O "
        "FOR "
        "EACH ROW MODE XDQSQL DELETE FROM \"{S}\".\"TTEXTCOLUMNS\" TC WHERE O.\"INDEXIDENTIFIER\" = "
        "TC.\"INDEXIDENTIFIER\"");
    run("INSERT INTO {S}.TTEXTINDEXES VALUES ('IX000001'), ('IX000002')");
    // The rows of IX000001 stand on both sides of the one of IX000002, so the trigger has to
    // remove A and C and leave B between them.
    run("INSERT INTO {S}.TTEXTCOLUMNS VALUES ('IX000001', 'A'), ('IX000002', 'B'), ('IX000001', 'C')");
    run("DELETE FROM {S}.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'IX000001'");
    EXPECT_EQ(rows("SELECT COLUMNNAME FROM {S}.TTEXTCOLUMNS"), (Rows{{"B"}}));
}

// Ten log rows read through a held FOR UPDATE cursor and deleted one by
// one through WHERE CURRENT OF on another statement, committing every four
// rows; DROPs run on the connection while the cursor is open.
TEST_F(Session, HeldCursorDeletesPositionallyAcrossCommits) {
    run("CREATE TABLE {S}.EV (K INTEGER NOT NULL, T VARCHAR(10))");
    // Exists just to be dropped while the cursor is open.
    run("CREATE TABLE {S}.SCRATCH (K INTEGER)");
    run("INSERT INTO {S}.EV VALUES "
        "(1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e'),(6,'f'),(7,'g'),(8,'h'),(9,'i'),(10,'j')");
    commit();
    SQLHSTMT cur = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &cur), SQL_SUCCESS);
    stmts_.push_back(cur);
    // Keeps the cursor open across a commit. Without it the fetch after the fourth row would find
    // the cursor closed by the first commit in the loop.
    ASSERT_EQ(SQLSetStmtAttr(cur, SQL_ATTR_CURSOR_HOLD, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLPrepare(cur, sqlText(compose("SELECT K, T FROM {S}.EV ORDER BY K FOR UPDATE", schema_)), SQL_NTS),
        SQL_SUCCESS)
        << diag(SQL_HANDLE_STMT, cur).message;
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(cur, &cols), SQL_SUCCESS);
    EXPECT_EQ(cols, 2);  // the row id stays hidden
    SQLINTEGER k = 0, kInd = 0;
    ASSERT_EQ(SQLBindCol(cur, 1, SQL_C_LONG, &k, 4, &kInd), SQL_SUCCESS);
    // Column 3 would be the hidden row id. Binding it must fail, so that an application cannot
    // reach a column that its SELECT does not name.
    EXPECT_EQ(SQLBindCol(cur, 3, SQL_C_CHAR, nullptr, 0, &kInd), SQL_ERROR);
    char name[32] = {0};
    SQLSMALLINT nameLen = 0;
    // No name was set, so this is the one the driver generated. It ties the delete statement to
    // the cursor, and it has to be available before the cursor is executed.
    ASSERT_EQ(SQLGetCursorName(cur, reinterpret_cast<SQLCHAR*>(name), 31, &nameLen), SQL_SUCCESS);
    // Prepared once, ahead of the cursor's opening, and executed again for each row. The cursor
    // name must therefore be resolved against the cursor's state at execution and not at
    // preparation.
    SQLHSTMT del = prepare(compose("DELETE FROM {S}.EV WHERE CURRENT OF ", schema_) + name);
    // Kept just for the failure message below, to show whether the prepare had already reported
    // something.
    const Diag before = diag(SQL_HANDLE_STMT, del);
    EXPECT_EQ(SQLExecute(del), SQL_ERROR);  // the cursor is not open yet
    EXPECT_EQ(diag(SQL_HANDLE_STMT, del).state, "24504") << before.message;
    ASSERT_EQ(SQLExecute(cur), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, cur).message;
    std::vector<int> seen;
    int commits = 0;
    while (true) {
        const SQLRETURN rc = SQLFetch(cur);
        if (rc == SQL_NO_DATA) break;
        ASSERT_EQ(rc, SQL_SUCCESS) << diag(SQL_HANDLE_STMT, cur).message;
        seen.push_back(k);
        // Deletes the row of the latest fetch. The cursor has to stay positioned and able to fetch
        // on after its current row is gone.
        ASSERT_EQ(SQLExecute(del), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, del).message;
        SQLINTEGER count = 0;
        ASSERT_EQ(SQLRowCount(del, &count), SQL_SUCCESS);
        EXPECT_EQ(count, 1);
        // Falls between the second fetch and the first commit, so the DDL runs inside a unit of
        // work that already holds positioned deletes.
        if (seen.size() == 2) run("DROP TABLE {S}.SCRATCH");
        // Commits after rows 4, 8 and 10, which gives the three commits expected below. The last
        // one covers the remaining two rows.
        if (seen.size() % 4 == 0 || seen.size() == 10) {
            commit();
            ++commits;
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM {S}.EV"), (Rows{{"0"}}));
    EXPECT_EQ(SQLExecute(del), SQL_ERROR);  // past the end: no current row
    EXPECT_EQ(diag(SQL_HANDLE_STMT, del).state, "24504");
    // A name that belongs to no cursor has its own state, 34000, distinct from the 24504 of a
    // known cursor without a current row.
    const Diag unknown = fails("DELETE FROM {S}.EV WHERE CURRENT OF NOSUCH");
    EXPECT_EQ(unknown.state, "34000");
}

// Cursor names come back in 32 bytes with buffer length 31: 30 characters
// fit, 31 are refused (truncated, 01004).
TEST_F(Session, CursorNamesOfMoreThanThirtyCharactersAreRefused) {
    SQLHSTMT h = prepare("VALUES 1");
    // Both names are set on the same statement, so the second replaces the first and h still holds
    // the 31 D's after the loop.
    for (const std::string& n : {std::string(30, 'C'), std::string(31, 'D')}) {
        ASSERT_EQ(SQLSetCursorName(h, sqlText(n), SQL_NTS), SQL_SUCCESS);
        char buf[32] = {0};
        SQLSMALLINT len = 0;
        // The buffer length counts the terminator, so 31 bytes take 30 characters. The length
        // returned is that of the whole name even when the text is cut, which is how a caller can
        // tell 31 from 30.
        const SQLRETURN rc = SQLGetCursorName(h, reinterpret_cast<SQLCHAR*>(buf), 31, &len);
        EXPECT_EQ(len, static_cast<SQLSMALLINT>(n.size()));
        if (n.size() <= 30) {
            EXPECT_EQ(rc, SQL_SUCCESS);
            EXPECT_EQ(std::string(buf), n);
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
            EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "01004");
        }
    }
    // A cursor name must be unique on its connection, and h is still holding this one.
    SQLHSTMT other = prepare("VALUES 2");
    EXPECT_EQ(SQLSetCursorName(other, sqlText(std::string(31, 'D')), SQL_NTS), SQL_ERROR);  // in use
    EXPECT_EQ(diag(SQL_HANDLE_STMT, other).state, "3C000");
    // Names that begin with SQLCUR are reserved for the ones the driver generates, so this is
    // refused although no statement here was given that name.
    EXPECT_EQ(SQLSetCursorName(other, sqlText("SQLCUR9"), SQL_NTS), SQL_ERROR);
}

TEST_F(Session, RowNumberDeleteLeavesOneRowPerName) {
    run("CREATE TABLE {S}.TDBDEFAULTS (NAME VARCHAR(30) NOT NULL, VALUE VARCHAR(512))");
    run("INSERT INTO {S}.TDBDEFAULTS VALUES ('A','1'),('A','2'),('B','3'),('A','4'),('B','5'),('C','6')");
    // Rows are numbered from 1 within each name and those above 1 go: two of the three A's, one of
    // the two B's and no C. The window has no ORDER BY, so which value survives is not defined and
    // the check below counts rows without looking at VALUE.
    run("DELETE FROM (SELECT ROW_NUMBER() OVER (PARTITION BY \"NAME\") AS COUNT FROM "
        "\"{S}\".\"TDBDEFAULTS\") WHERE "
        "COUNT > 1");
    EXPECT_EQ(rows("SELECT NAME, COUNT(*) FROM {S}.TDBDEFAULTS GROUP BY NAME ORDER BY NAME"),
              (Rows{{"A", "1"}, {"B", "1"}, {"C", "1"}}));
}

// The cache's temporary table, declared twice with REPLACE (the second
// time with a score column) and used through SESSION.TSHM.
TEST_F(Session, TemporaryTableWithReplace) {
    run("DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" VARCHAR(20)) NOT LOGGED WITH REPLACE");
    run("INSERT INTO SESSION.TSHM VALUES('a')");
    // REPLACE discards the earlier declaration with its row 'a'. The new column list shows in the
    // insert below, which needs two parameters.
    run("DECLARE GLOBAL TEMPORARY TABLE TSHM(\"KEY\" VARCHAR(20),SCORE DOUBLE) NOT LOGGED WITH REPLACE");
    SQLHSTMT ins = prepare("INSERT INTO SESSION.TSHM VALUES(?,?)");
    // 20 characters of the column plus the terminator that SQL_NTS relies on.
    char key[21] = "k1";
    double score = 0.5;
    SQLINTEGER keyInd = SQL_NTS, scoreInd = 0;
    ASSERT_EQ(SQLBindParameter(ins, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, key, 0, &keyInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(ins, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &score, 0, &scoreInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(ins), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, ins).message;
    // The absence of 'a' shows that the second declaration started from an empty table.
    EXPECT_EQ(rows("SELECT * FROM SESSION.TSHM"), (Rows{{"k1", "0.5"}}));
    // Without REPLACE an existing declaration is a duplicate, and the refused statement must leave
    // the table usable for the count below.
    const Diag twice = fails("DECLARE GLOBAL TEMPORARY TABLE TSHM(K INTEGER) NOT LOGGED");
    EXPECT_EQ(twice.state, "42710");
    commit();  // rows go with the unit of work, the table stays
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SESSION.TSHM"), (Rows{{"0"}}));
}

TEST_F(Session, PartitionOfARowOnOnePartition) {
    run("CREATE TABLE {S}.P (K INTEGER, V VARCHAR(5)) PARTITIONING KEY (K)");
    run("INSERT INTO {S}.P VALUES (1, 'a'), (2, 'b')");
    // The functions are given the partitioning key K as well as the other column V, plain and
    // qualified by X. They stand for the row's partition, not for the column's value, so the
    // answer is 0 throughout and the WHERE clause keeps both rows.
    EXPECT_EQ(
        rows("SELECT K, NODENUMBER(K), DBPARTITIONNUM(X.V) FROM {S}.P X WHERE NODENUMBER(V) = CURRENT NODE "
             "ORDER BY K"),
        (Rows{{"1", "0", "0"}, {"2", "0", "0"}}));
}

// The packed key's bytes for one SQL text.
std::string packed(HostDb& db, SQLHDBC dbc, const std::string& text) {
    (void)db;
    // This is a free function without access to the fixture's statement list, so it frees its
    // handle itself on the way out.
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
    std::string out;
    if (SQLExecDirect(h, sqlText(text), SQL_NTS) == SQL_SUCCESS && SQLFetch(h) == SQL_SUCCESS) {
        // Twice the 4096 bytes a key may have, so a key is never cut by this buffer.
        unsigned char buf[8192];
        SQLINTEGER ind = 0;
        // A null key has a negative indicator and comes back as an empty string. A real key has at
        // least its two length bytes, so the two cannot be mixed up.
        if (SQLGetData(h, 1, SQL_C_BINARY, buf, sizeof buf, &ind) == SQL_SUCCESS && ind >= 0)
            out.assign(reinterpret_cast<char*>(buf), static_cast<size_t>(ind));
    } else {
        // Records the failure without stopping the test. The empty result then makes the caller's
        // comparison fail as well.
        ADD_FAILURE() << text << "\n"
                      << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return out;
}

// Takes numbers so that zero bytes and values above 127 can be written plainly; a string built
// from a C literal would end at the first zero.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

TEST_F(Session, PackTextKeyBytesEqualityAndLimit) {
    run("CREATE TABLE {S}.K (I INTEGER, S SMALLINT, B BIGINT, D DOUBLE, N DECIMAL(9,2), V VARCHAR(20), C "
        "CHAR(3), X VARCHAR(4) FOR BIT DATA, TS TIMESTAMP, DT DATE, TM TIME)");
    // The values are picked to show the layout: -2 for the sign, 4294967296 (2 to the power 32)
    // for a bit beyond the low four bytes, 1.5 as both DOUBLE and DECIMAL, and X'00FF' for a zero
    // byte inside a string.
    run("INSERT INTO {S}.K VALUES (7, -2, 4294967296, 1.5, 1.5, 'ab', 'x', X'00FF', '2026-12-17 "
        "09:30:05.123456', "
        "'2026-12-17', '09:30:05')");
    // The table has one row, so each call yields one key for the given argument list.
    auto key = [&](const std::string& args) {
        return packed(*this, dbc_, compose("SELECT SYSTARQ.PACK_TEXT_KEY(" + args + ") FROM {S}.K", schema_));
    };
    // Each value is preceded by its length in two bytes, low byte first. Numbers take eight bytes
    // whatever their column type, so they share this prefix.
    const std::string eight = bytes({8, 0});
    EXPECT_EQ(key("I"), eight + bytes({7, 0, 0, 0, 0, 0, 0, 0}));
    // The SMALLINT is widened with its sign: -2 becomes FE followed by seven FF bytes.
    EXPECT_EQ(key("S"), eight + bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(key("B"), eight + bytes({0, 0, 0, 0, 1, 0, 0, 0}));
    // 1.5 as an eight-byte double, low byte first. The DECIMAL has to give the same bytes as the
    // DOUBLE.
    const std::string onePointFive = eight + bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
    EXPECT_EQ(key("D"), onePointFive);
    EXPECT_EQ(key("N"), onePointFive);
    // A VARCHAR is packed with its actual length, 2 for 'ab', while the CHAR(3) keeps its padding
    // and counts 3.
    EXPECT_EQ(key("V, C"), bytes({2, 0, 'a', 'b', 3, 0, 'x', ' ', ' '}));
    EXPECT_EQ(key("X"), bytes({2, 0, 0, 0xFF}));
    // Timestamp, date and time in the internal forms the formatters read.
    const std::string ts = key("TS"), dt = key("DT"), tm = key("TM");
    // Two length bytes plus the value: 10 for a timestamp, 4 for a date and 3 for a time.
    ASSERT_EQ(ts.size(), 12u);
    ASSERT_EQ(dt.size(), 6u);
    ASSERT_EQ(tm.size(), 5u);
    EXPECT_EQ(ts.substr(0, 2), bytes({10, 0}));
    char out[40] = {0};
    // The formatter expects the bare internal value, so the two length bytes are skipped. The date
    // and time checks below do the same.
    ASSERT_EQ(
        hostFormatTimestamp(reinterpret_cast<const unsigned char*>(ts.data() + 2), HOST_FMT_TIMESTAMP, out),
        0);
    EXPECT_EQ(std::string(out, 26), "2026-12-17-09.30.05.123456");
    HostFormatOptions opt{};
    opt.flags = 1;
    // The buffer still holds the longer timestamp text, so it is cleared before each reuse.
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(hostFormatDate(&opt, HOST_FMT_ISO, reinterpret_cast<const unsigned char*>(dt.data() + 2), out),
              0);
    EXPECT_EQ(std::string(out, 10), "2026-12-17");
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(hostFormatTime(&opt, HOST_FMT_ISO, reinterpret_cast<const unsigned char*>(tm.data() + 2), out),
              0);
    EXPECT_EQ(std::string(out, 8), "09.30.05");
    // Equal exactly when the keys are equal, however the values are spelled.
    EXPECT_EQ(key("I, V"), key("CAST(I AS BIGINT), RTRIM(V || ' ')"));
    // Literals without a table column must pack like the column values, since a caller may compare
    // a key built from constants with a stored row.
    EXPECT_EQ(key("7, 'ab'"), key("I, V"));
    // Both lists join to "ab" and both keys are six bytes long, but the length bytes differ:
    // 1,0,a,1,0,b against 2,0,a,b,0,0.
    EXPECT_NE(key("'a', 'b'"), key("'ab', ''"));
    EXPECT_NE(key("I, V"), key("V, I"));
    // At most 4096 bytes: 2 + 4094 fit, 2 + 4095 do not.
    EXPECT_EQ(key("REPEAT('z', 4094)").size(), 4096u);
    // One byte too many is an error and not a shortened key, because two long keys cut to the same
    // bytes would compare as equal.
    const Diag longer = fails("SELECT SYSTARQ.PACK_TEXT_KEY(REPEAT('z', 4095)) FROM {S}.K");
    EXPECT_EQ(longer.state, "22001") << longer.message;
}

// The length the host describes for a packed key: the key length the index
// creation reads (2 + 8 for an INTEGER, 2 + 20 for a VARCHAR(20)), never
// shorter than a key.
TEST_F(Session, PackTextKeyIsDescribedWithItsLongestLength) {
    run("CREATE TABLE {S}.T (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL, TS TIMESTAMP)");
    run("INSERT INTO {S}.T VALUES (1, 'abcdefghijklmnopqrst', CURRENT TIMESTAMP), (-5, '', NULL)");
    // One argument list and the length expected for it.
    struct Case {
        const char* args;
        SQLUINTEGER length;
    };
    // The lengths add up per argument: 10 + 22 = 32 for ID and NAME, 12 + 10 = 22 for the
    // timestamp and the SMALLINT, and 22 for NAME alone.
    for (const Case& c :
         {Case{"\"ID\",\"NAME\"", 32}, Case{"\"TS\", CAST(\"ID\" AS SMALLINT)", 22}, Case{"\"NAME\"", 22}}) {
        SCOPED_TRACE(c.args);
        SQLHSTMT h = prepare(compose(
            std::string("select SYSTARQ.PACK_TEXT_KEY(") + c.args + ") from \"{S}\".\"T\" for read only",
            schema_));
        SQLCHAR name[64];
        SQLSMALLINT nl = 0, type = 0, digits = 0, nullable = 0;
        SQLUINTEGER size = 0;
        // Asked after the prepare and before any execution, so the size has to come from the
        // argument types and not from the rows.
        ASSERT_EQ(SQLDescribeCol(h, 1, name, sizeof name, &nl, &type, &size, &digits, &nullable), SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, h).message;
        EXPECT_EQ(type, SQL_VARBINARY);
        EXPECT_EQ(size, c.length);
        // This case packs the two NOT NULL columns. The first row has a 20-character name and
        // fills the described 32 bytes exactly; the second has an empty name and needs 10 + 2 =
        // 12.
        if (std::string(c.args) == "\"ID\",\"NAME\"") {
            ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
            unsigned char buf[4096];
            SQLINTEGER ind = 0;
            ASSERT_EQ(SQLBindCol(h, 1, SQL_C_BINARY, buf, sizeof buf, &ind), SQL_SUCCESS);
            int rowsSeen = 0;
            while (SQLFetch(h) == SQL_SUCCESS) {
                ++rowsSeen;
                EXPECT_LE(static_cast<SQLUINTEGER>(ind), size);
            }
            EXPECT_EQ(rowsSeen, 2);
        }
    }
}

// Locators: the LOB stays on the connection; length and parts come from it.
TEST_F(Session, LocatorsGiveLengthsPartsAndAreFreed) {
    run("CREATE TABLE {S}.L (C CLOB(1K), D DBCLOB(1K), B BLOB(1K))");
    std::string clob;
    // A repeating alphabet makes a part taken from the wrong offset visible in the comparison
    // below.
    for (int i = 0; i < 250; ++i) clob.push_back(static_cast<char>('a' + i % 26));
    run("INSERT INTO {S}.L VALUES ('" + clob + "', 'Grüße', X'000102FF')");
    SQLHSTMT h = prepare(compose("SELECT C, D, B FROM {S}.L", schema_));
    // Has to be set before the execution that fills the locator columns bound below.
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_LOCATOR_BIND, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    SQLINTEGER c = 0, d = 0, b = 0, ci = 0, di = 0, bi = 0;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_CLOB_LOCATOR, &c, 4, &ci), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_DBCLOB_LOCATOR, &d, 4, &di), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 3, SQL_C_BLOB_LOCATOR, &b, 4, &bi), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    // The length and substring calls need a statement of their own, because h still has its cursor
    // open.
    SQLHSTMT req = prepare("VALUES 0");
    SQLINTEGER len = 0, ind = 0;
    ASSERT_EQ(SQLGetLength(req, SQL_C_CLOB_LOCATOR, c, &len, &ind), SQL_SUCCESS);
    EXPECT_EQ(len, 250);
    char part[128] = {0};
    // Positions count from 1 and the request may run past the end: 100 characters from position
    // 201 of 250 give the last 50, which is substr(200) in C++ counting.
    ASSERT_EQ(
        SQLGetSubString(req, SQL_C_CLOB_LOCATOR, c, 201, 100, SQL_C_CHAR, part, sizeof part, &len, &ind),
        SQL_SUCCESS);
    EXPECT_EQ(len, 50);
    EXPECT_EQ(std::string(part), clob.substr(200));
    ASSERT_EQ(SQLGetLength(req, SQL_C_DBCLOB_LOCATOR, d, &len, &ind), SQL_SUCCESS);
    EXPECT_EQ(len, 5);  // characters
    char16_t wide[8] = {0};
    // Characters 3 and 4 of the five-letter word. Start and count are in characters, while the
    // buffer size is in bytes.
    ASSERT_EQ(
        SQLGetSubString(req, SQL_C_DBCLOB_LOCATOR, d, 3, 2, SQL_C_DBCHAR, wide, sizeof wide, &len, &ind),
        SQL_SUCCESS);
    EXPECT_EQ(std::u16string(wide), u"üß");
    ASSERT_EQ(SQLGetLength(req, SQL_C_BLOB_LOCATOR, b, &len, &ind), SQL_SUCCESS);
    EXPECT_EQ(len, 4);
    unsigned char raw[4] = {0};
    // Position 4 is the last byte of the four, so ten requested bytes shrink to the one that is
    // there.
    ASSERT_EQ(SQLGetSubString(req, SQL_C_BLOB_LOCATOR, b, 4, 10, SQL_C_BINARY, raw, sizeof raw, &len, &ind),
              SQL_SUCCESS);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(raw[0], 0xFF);
    // Position 6 lies beyond the end of a four-byte value, which is an error, unlike a length that
    // reaches too far.
    EXPECT_EQ(SQLGetSubString(req, SQL_C_BLOB_LOCATOR, b, 6, 1, SQL_C_BINARY, raw, sizeof raw, &len, &ind),
              SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, req).state, "22011");
    // The locator is still valid but belongs to another kind of LOB, so the type passed has to
    // match the one it was fetched as.
    EXPECT_EQ(SQLGetLength(req, SQL_C_BLOB_LOCATOR, c, &len, &ind), SQL_ERROR);  // a CLOB's locator
    // FREE LOCATOR ? with the locator's own buffer as its parameter.
    SQLHSTMT freeStmt = prepare("FREE LOCATOR ?");
    ASSERT_EQ(SQLBindParameter(freeStmt, 1, SQL_PARAM_INPUT, SQL_C_CLOB_LOCATOR, SQL_CLOB_LOCATOR, 0, 0, &c,
                               4, &ci),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(freeStmt), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, freeStmt).message;
    // The variable c still holds the old number after FREE LOCATOR, but the number no longer
    // refers to a value.
    EXPECT_EQ(SQLGetLength(req, SQL_C_CLOB_LOCATOR, c, &len, &ind), SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, req).state, "0F001");
    EXPECT_EQ(SQLExecute(freeStmt), SQL_ERROR);  // freed already
    // The others end with the unit of work.
    commit();
    // This locator was never freed explicitly, so the commit must have ended it.
    EXPECT_EQ(SQLGetLength(req, SQL_C_BLOB_LOCATOR, b, &len, &ind), SQL_ERROR);
}

// A LOB longer than one read of the driver comes whole into its locator, at
// and around the reads' bounds, for every kind of LOB.
TEST_F(Session, LongLobsComeWholeIntoTheirLocators) {
    run("CREATE TABLE {S}.LL (N INTEGER, C CLOB(100K), D DBCLOB(100K), B BLOB(100K))");
    // Just below, at and just above 8192, then two lengths that span several blocks of that size.
    // They ascend, which the fetch loop relies on.
    const int lengths[] = {8191, 8192, 8193, 20000, 70001};
    // The pattern repeats every 23 characters. Since 8192 leaves a remainder of 4 when divided by
    // 23, a block that is lost or read twice shifts the letters that follow.
    auto clobOf = [](int n) {
        std::string v;
        for (int i = 0; i < n; ++i) v.push_back(static_cast<char>('a' + i % 23));
        return v;
    };
    auto dbclobOf = [](int n) {
        // Every seventh character takes two bytes in UTF-8, so byte and character counts differ.
        // For 8191 characters the text has 1171 of them and is 9362 bytes long.
        std::u16string v;
        for (int i = 0; i < n; ++i)
            v.push_back(i % 7 == 0 ? u'\u00fc' : static_cast<char16_t>(u'A' + i % 19));
        return v;
    };
    auto blobOf = [](int n) {
        std::string v;
        // 37 is odd, so each run of 256 bytes contains every byte value once, zero included.
        for (int i = 0; i < n; ++i) v.push_back(static_cast<char>((i * 37 + 11) % 256));
        return v;
    };
    for (int n : lengths) {
        std::string dbclob;  // as UTF-8 text for the insert
        for (char16_t u : dbclobOf(n))
            dbclob += u == u'\u00fc' ? "\xc3\xbc" : std::string(1, static_cast<char>(u));
        run("INSERT INTO {S}.LL VALUES (" + std::to_string(n) + ", '" + clobOf(n) + "', '" + dbclob +
            "', X'" + hex(blobOf(n)) + "')");
    }
    // The order by N lines the rows up with the lengths array, which the loop below walks in step
    // with the fetches.
    SQLHSTMT h = prepare(compose("SELECT N, C, D, B FROM {S}.LL ORDER BY N", schema_));
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_LOCATOR_BIND, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    // Each fetch overwrites these variables with the next row's locators, so the loop finishes
    // with one row before it fetches another.
    SQLINTEGER n = 0, c = 0, d = 0, b = 0, ni = 0, ci = 0, di = 0, bi = 0;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &n, 4, &ni), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CLOB_LOCATOR, &c, 4, &ci), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 3, SQL_C_DBCLOB_LOCATOR, &d, 4, &di), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 4, SQL_C_BLOB_LOCATOR, &b, 4, &bi), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    SQLHSTMT req = prepare("VALUES 0");
    for (int want : lengths) {
        SCOPED_TRACE(want);
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
        ASSERT_EQ(n, want);
        SQLINTEGER len = 0, ind = 0;
        ASSERT_EQ(SQLGetLength(req, SQL_C_CLOB_LOCATOR, c, &len, &ind), SQL_SUCCESS);
        EXPECT_EQ(len, want);
        // One character more than the text for the terminator. The wide buffer below needs the
        // same, while the binary one has no terminator and is exactly as long as the value.
        std::vector<char> text(static_cast<size_t>(want) + 1);
        ASSERT_EQ(SQLGetSubString(req, SQL_C_CLOB_LOCATOR, c, 1, want, SQL_C_CHAR, text.data(),
                                  static_cast<SQLINTEGER>(text.size()), &len, &ind),
                  SQL_SUCCESS);
        EXPECT_EQ(std::string(text.data(), static_cast<size_t>(len)), clobOf(want));
        ASSERT_EQ(SQLGetLength(req, SQL_C_DBCLOB_LOCATOR, d, &len, &ind), SQL_SUCCESS);
        EXPECT_EQ(len, want);  // characters
        std::vector<char16_t> wide(static_cast<size_t>(want) + 1);
        // The buffer size is passed in bytes, hence twice the number of two-byte characters.
        ASSERT_EQ(SQLGetSubString(req, SQL_C_DBCLOB_LOCATOR, d, 1, want, SQL_C_DBCHAR, wide.data(),
                                  static_cast<SQLINTEGER>(wide.size() * 2), &len, &ind),
                  SQL_SUCCESS);
        EXPECT_EQ(std::u16string(wide.data(), static_cast<size_t>(want)), dbclobOf(want));
        ASSERT_EQ(SQLGetLength(req, SQL_C_BLOB_LOCATOR, b, &len, &ind), SQL_SUCCESS);
        EXPECT_EQ(len, want);
        std::vector<char> raw(static_cast<size_t>(want));
        ASSERT_EQ(SQLGetSubString(req, SQL_C_BLOB_LOCATOR, b, 1, want, SQL_C_BINARY, raw.data(),
                                  static_cast<SQLINTEGER>(raw.size()), &len, &ind),
                  SQL_SUCCESS);
        EXPECT_EQ(std::string(raw.data(), static_cast<size_t>(len)), blobOf(want));
    }
    commit();
}

// CALL of a procedure with BLOB(4096) and CLOB(32000) parameters in and out
// (a procedure's CLOB parameters are bytea, as host DDL declares them).
TEST_F(Session, CallWithLobParametersInAndOut) {
    // The procedure changes both values in a way that shows its input arrived whole: the binary
    // gets one FF byte appended, and the text is put in capitals and followed by its own length in
    // digits.
    ASSERT_TRUE(admin("CREATE PROCEDURE " + pg_ +
                      ".echo(IN pb bytea, IN pc bytea, OUT ob bytea, OUT oc bytea) LANGUAGE plpgsql AS $$ "
                      "BEGIN ob := pb || '\\xff'::bytea; oc := convert_to(upper(convert_from(pc, 'UTF8')) || "
                      "length(pc), 'UTF8'); END $$;"));
    SQLHSTMT h = prepare(compose("CALL {S}.ECHO(?,?,?,?)", schema_));
    LobCall call(4096, 32000, 4096, 32000);
    std::fill(call.binIn.begin(), call.binIn.end(), 0x5A);
    std::fill(call.textIn.begin(), call.textIn.end(), 'q');
    // The indicators are shorter than the filled buffers, 3000 of 4096 and 31000 of 32000. If the
    // buffer sizes were sent instead, the lengths returned below would not match.
    call.binInInd = 3000;
    call.textInInd = 31000;
    ASSERT_TRUE(call.bind(h));
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS)
        << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
    // 3000 bytes in plus the appended one, which therefore sits at index 3000.
    EXPECT_EQ(call.binOutInd, 3001);
    EXPECT_EQ(call.binOut[0], 0x5A);
    EXPECT_EQ(call.binOut[3000], 0xFF);
    // 31000 letters plus the five digits of "31000".
    EXPECT_EQ(call.textOutInd, 31005);
    EXPECT_EQ(std::string(call.textOut.data(), 6), "QQQQQQ");
    // Builds the string up to the first zero byte, so it also checks that the output text is
    // terminated right after the digits.
    EXPECT_EQ(std::string(call.textOut.data() + 31000), "31000");
}

}  // namespace
