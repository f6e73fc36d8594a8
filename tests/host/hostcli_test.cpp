// The host's call-level interface against a kit database: connect, prepare,
// 32-bit block fetch, describe and diagnostics.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "host/hostcli_handles.h"
#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace hosttest;

// Uses the effective user id and returns an empty string when it has no password entry. The cast
// matters because toupper is undefined for negative char values.
std::string processUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    std::string s = pw ? pw->pw_name : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Accepts only SQL_SUCCESS, so it suits values that fit the buffer with their terminator. A
// truncated answer would come back as SQL_SUCCESS_WITH_INFO and fail the check.
std::string info(SQLHDBC dbc, SQLUSMALLINT type) {
    char buf[387] = {0};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfo(dbc, type, buf, sizeof buf, &len), SQL_SUCCESS);
    return buf;
}

using Connect = HostDb;

TEST_F(Connect, AnswersInstanceAliasUserAndWorkstationSignature) {
    EXPECT_EQ(info(dbc_, SQL_SERVER_NAME), kInstance);
    EXPECT_EQ(info(dbc_, SQL_DATA_SOURCE_NAME), kAlias);
    EXPECT_EQ(info(dbc_, SQL_USER_NAME), processUser());
    EXPECT_EQ(info(dbc_, SQL_DBMS_NAME), "XDQ/LINUXX8664");
    char small[4] = {0};
    SQLSMALLINT len = 0;
    // Four bytes hold "XDQ" and the terminator. The reported length is that of the whole value, 14
    // for "XDQ/LINUXX8664", so a caller can see how much room it needs.
    EXPECT_EQ(SQLGetInfo(dbc_, SQL_DBMS_NAME, small, sizeof small, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(small, "XDQ");
    EXPECT_EQ(len, 14);
}

TEST_F(Connect, PartitionAttributeReachesCurrentNode) {
    EXPECT_EQ(query("values current dbpartitionnum"), (std::vector<std::vector<std::string>>{{"0"}}));
    // The attribute is an integer carried in the pointer argument, not the address of one. It is
    // set on an open connection and has to take effect for the next statement.
    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECT_NODE, reinterpret_cast<SQLPOINTER>(3), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(query("VALUES CURRENT NODE"), (std::vector<std::vector<std::string>>{{"3"}}));
}

TEST_F(Connect, NamedUserAndUnknownAlias) {
    SQLHDBC other = nullptr;
    // A second connection in the same environment, so that the fixture's own one stays connected
    // while this one is opened, closed and refused.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &other), SQL_SUCCESS);
    // The process's own name given explicitly, in upper case as the host has it.
    const std::string me = processUser();
    ASSERT_EQ(SQLConnect(other, sqlText(kAlias), SQL_NTS, sqlText(me), SQL_NTS, sqlText(""), SQL_NTS),
              SQL_SUCCESS)
        << diag(SQL_HANDLE_DBC, other).message;
    EXPECT_EQ(info(other, SQL_USER_NAME), me);
    EXPECT_EQ(SQLDisconnect(other), SQL_SUCCESS);
    // The handle is used again after its disconnect. Empty user and password strings mean the
    // caller names nobody, so what is refused here is the alias.
    EXPECT_EQ(SQLConnect(other, sqlText("NODB"), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS),
              SQL_ERROR);
    // Read before the handle is freed, since the diagnostic records belong to it.
    const Diag d = diag(SQL_HANDLE_DBC, other);
    EXPECT_EQ(d.state, "08001");
    EXPECT_EQ(d.code, -1013);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, other), SQL_SUCCESS);
}

TEST_F(Connect, InvalidHandlesAreRefused) {
    // A valid address that was never allocated as a handle. The driver has to answer with
    // SQL_INVALID_HANDLE for it, for null and for a handle of another kind.
    int notAHandle = 0;
    EXPECT_EQ(SQLExecute(&notAHandle), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLExecute(nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLExecute(dbc_), SQL_INVALID_HANDLE);  // a connection is no statement
}

// The function raises a notice while it runs. The execution must still return plain SQL_SUCCESS,
// because SQL_SUCCESS_WITH_INFO would look like a warning to a caller that compares with
// SQL_SUCCESS.
TEST_F(Connect, NoticesDoNotTurnSuccessIntoInformation) {
    ASSERT_TRUE(admin("CREATE FUNCTION " + pg_ +
                      ".noisy() RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE NOTICE 'chatter'; RETURN 1; END $$;"));
    SQLHSTMT h = prepare("VALUES " + schema_ + ".NOISY()");
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(h), SQL_SUCCESS);
}

using Prepare = HostDb;

TEST_F(Prepare, MissingObjectFailsAtPrepareWhenNotDeferred) {
    for (const std::string text :
         {"SELECT A FROM NOSUCH.TABLE1 FOR READ ONLY", "INSERT INTO NOSUCH.TABLE1 VALUES (1)",
          "DELETE FROM NOSUCH.TABLE1 WHERE A = ?"}) {
        // The second argument is the return code that the helper expects from the prepare. All
        // three statement kinds must fail here already, before any execution.
        SQLHSTMT h = prepare(text, SQL_ERROR);
        const Diag d = diag(SQL_HANDLE_STMT, h);
        EXPECT_EQ(d.state, "42704") << text;
        EXPECT_EQ(d.code, -204) << text;
    }
    // Deferred (the host's default): the error comes with the execution.
    SQLHSTMT h = nullptr;
    // Allocated by hand because the helper prepares at once, and this part needs a statement left
    // at its default.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    // Puts the handle among the fixture's statements, as it did not come from prepare().
    stmts_.push_back(h);
    EXPECT_EQ(SQLPrepare(h, sqlText("SELECT A FROM NOSUCH.TABLE1"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42704");
}

TEST_F(Prepare, NotUnderstoodIsRefusedWith42601) {
    SQLHSTMT h = prepare("EXPLAIN PLAN FOR SELECT 1 FROM T", SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42601");
    // Two statements in one text are refused as a whole, so the DROP after the semicolon is not
    // reached.
    h = prepare("SELECT 1 FROM T; DROP TABLE T", SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42601");
    EXPECT_EQ(SQLExecute(h), SQL_ERROR);  // nothing prepared
    // HY010 is the function sequence error: the refused prepare left the statement without
    // anything to execute.
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "HY010");
}

TEST_F(Prepare, ParametersKeepLiteralsAndCommitStatementsWork) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ + ".t (k int PRIMARY KEY, s varchar(20));"));
    SQLHSTMT ins = prepare("INSERT INTO " + schema_ + ".T (K, S) VALUES (?, ?)");
    // Binding stores addresses, and the values are read at each execution. These variables must
    // therefore outlive the executions, and changing them between calls is enough to insert
    // another row.
    SQLINTEGER k = 0, kInd = 0;
    char s[21] = {0};
    SQLINTEGER sInd = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(ins, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &k, 0, &kInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(ins, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, s, sizeof s, &sInd),
              SQL_SUCCESS);
    k = 1;
    // The quote and the semicolon must arrive as data; neither may end the literal or the
    // statement.
    std::strcpy(s, "it's; 'x'");
    ASSERT_EQ(SQLExecute(ins), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, ins).message;
    k = 3;
    // The literal is split because the e after \x9f would otherwise be read as another hex digit.
    std::strcpy(s,
                "Gr\xc3\xbc\xc3\x9f"
                "e \xe2\x82\xac");  // UTF-8 bytes pass unchanged
    ASSERT_EQ(SQLExecute(ins), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, ins).message;
    k = 2;
    // The indicator alone makes the value null; the buffer still holds the text of the row before.
    sInd = SQL_NULL_DATA;
    ASSERT_EQ(SQLExecute(ins), SQL_SUCCESS);
    SQLINTEGER count = 0;
    ASSERT_EQ(SQLRowCount(ins, &count), SQL_SUCCESS);
    // The count is that of the last execution, not the sum of the three.
    EXPECT_EQ(count, 1);
    // LOCK TABLE and COMMIT are sent as statement text and have to work that way, not only through
    // SQLEndTran.
    ASSERT_EQ(exec("LOCK TABLE " + schema_ + ".T IN EXCLUSIVE MODE"), SQL_SUCCESS);
    ASSERT_EQ(exec("COMMIT"), SQL_SUCCESS);
    EXPECT_EQ(query("SELECT K, S FROM " + schema_ + ".T ORDER BY K"),
              (std::vector<std::vector<std::string>>{{"1", "it's; 'x'"},
                                                     {"2", "-"},
                                                     {"3",
                                                      "Gr\xc3\xbc\xc3\x9f"
                                                      "e \xe2\x82\xac"}}));
    // Counts characters, not bytes: the value has 7 characters in 11 bytes of UTF-8, as the two
    // accented letters take 2 bytes each and the last sign takes 3.
    EXPECT_EQ(query("SELECT LENGTH(S) FROM " + schema_ + ".T WHERE K = 3"),
              (std::vector<std::vector<std::string>>{{"7"}}));
}

TEST_F(Prepare, BinaryColumnComparedWithAOneByteCharacterParameter) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ +
                      ".tc (c varchar(10), p bytea);"
                      "INSERT INTO " +
                      pg_ + ".tc VALUES ('A', '\\x00ff'), ('B', '\\x02ff'), ('C', '\\x01ff');"));
    SQLHSTMT h = prepare("SELECT COUNT(*) FROM " + schema_ +
                         ".\"TC\" TC WHERE TC.\"C\" <> ?  AND SUBSTR(\"P\",1,1) > ? "
                         "FOR READ ONLY");
    char c[2] = "Z";
    // The byte is passed with an explicit length of 1 in its indicator, not as a terminated
    // string, so its value does not matter to the length.
    char one[2] = {'\x01', 0};
    SQLINTEGER cInd = SQL_NTS, oneInd = 1;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, c, sizeof c, &cInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 1, 0, one, sizeof one, &oneInd),
              SQL_SUCCESS);
    // Starts at -1 so that a fetch that wrote nothing cannot pass for a count.
    SQLINTEGER count = -1, countInd = 0;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &count, 4, &countInd), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    // All three rows differ from 'Z' in column c, so the byte comparison decides. The first bytes
    // are 00, 02 and 01, and only 02 is greater than 01.
    EXPECT_EQ(count, 1);  // only the row whose first byte is above X'01'
}

using BlockFetch = HostDb;

TEST_F(BlockFetch, ThirtyTwoBitIndicatorsAndRowCountsAcrossACommit) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ +
                      ".log (k int PRIMARY KEY, v varchar(10));"
                      "INSERT INTO " +
                      pg_ +
                      ".log SELECT i, CASE WHEN i % 10 = 0 THEN NULL ELSE 'v' || i END "
                      "FROM generate_series(1, 250) i;"));
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    stmts_.push_back(h);
    constexpr int kRows = 100;
    // The starting value differs from any real row count, so a driver that never writes the
    // counter is noticed.
    uint32_t fetched = 12345;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    // Without this attribute the commit after the first block would close the cursor. It is set
    // before the prepare, which is why the statement is built by hand.
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_HOLD, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    ASSERT_EQ(
        SQLPrepare(h, sqlText("SELECT K, V FROM " + schema_ + ".LOG ORDER BY K FOR READ ONLY"), SQL_NTS),
        SQL_SUCCESS);
    // Guard words around the 32-bit arrays catch a driver writing 64 bits.
    struct {
        SQLINTEGER keys[kRows];
        // One element more than there are rows. The last is the guard, and it must still hold its
        // pattern after all fetches.
        SQLINTEGER keyInd[kRows + 1];
        // Eleven bytes per row: varchar(10) and the terminator.
        char values[kRows][11];
        SQLINTEGER valueInd[kRows + 1];
    } b;
    b.keyInd[kRows] = 0x5a5a5a5a;
    b.valueInd[kRows] = 0x5a5a5a5a;
    // With column-wise binding the element size is the distance between rows: 4 bytes for the keys
    // and 11 for the values. The indicators must be 4 bytes apart as well.
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, b.keys, 4, b.keyInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CHAR, b.values, 11, b.valueInd), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;

    std::vector<uint32_t> blocks;
    int rows = 0, nulls = 0, lastKey = 0;
    bool ordered = true;
    SQLRETURN rc;
    // A short last block is still SQL_SUCCESS: the 50 rows arrive that way, and the call after
    // them returns SQL_NO_DATA and sets the counter to 0.
    while ((rc = SQLFetchScroll(h, SQL_FETCH_NEXT, 0)) == SQL_SUCCESS) {
        blocks.push_back(fetched);
        for (uint32_t i = 0; i < fetched; ++i) {
            // Comparing with lastKey + 1 also catches gaps and repeats across block borders, for
            // example key 101 at the start of the second block. The flag gathers failures so that
            // 250 rows do not print one each.
            ordered = ordered && b.keys[i] == lastKey + 1 && b.keyInd[i] == 4;
            lastKey = b.keys[i];
            // The table has nulls at the multiples of 10. The value buffer is not read for them,
            // as it may still hold text from the previous block.
            if (b.valueInd[i] == SQL_NULL_DATA) {
                ++nulls;
                ordered = ordered && b.keys[i] % 10 == 0;
            } else {
                ordered = ordered && std::string(b.values[i]) == "v" + std::to_string(b.keys[i]) &&
                          b.valueInd[i] == static_cast<SQLINTEGER>(std::strlen(b.values[i]));
            }
            ++rows;
        }
        // Commits once with the cursor open and 150 rows to go. The remaining blocks show that the
        // position survived.
        if (blocks.size() == 1) {
            ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA) << diag(SQL_HANDLE_STMT, h).message;
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(blocks, (std::vector<uint32_t>{100, 100, 50}));
    EXPECT_EQ(rows, 250);
    EXPECT_EQ(nulls, 25);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(b.keyInd[kRows], 0x5a5a5a5a);
    EXPECT_EQ(b.valueInd[kRows], 0x5a5a5a5a);
    const Diag d = diag(SQL_HANDLE_STMT, h);
    // The end of the data leaves a diagnostic record too, with SQL code +100, although it is no
    // error.
    EXPECT_EQ(d.state, "02000");
    EXPECT_EQ(d.code, 100);
}

TEST_F(BlockFetch, GetDataGivesTheTotalLengthThenTheValue) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ +
                      ".doc (k int, body text, bin bytea);"
                      "INSERT INTO " +
                      pg_ + ".doc VALUES (1, repeat('abc', 1000), '\\x00ff10'), (2, NULL, NULL);"));
    SQLHSTMT h = prepare("SELECT BODY, BIN FROM " + schema_ + ".DOC ORDER BY K");
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    SQLINTEGER len = 0;
    // Asks for the length without giving a buffer. Either success code is accepted; what counts is
    // that the total, 3 times 1000 bytes, is reported.
    const SQLRETURN first = SQLGetData(h, 1, SQL_C_BINARY, nullptr, 0, &len);
    EXPECT_TRUE(first == SQL_SUCCESS || first == SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, 3000);
    std::vector<char> buf(static_cast<size_t>(len) + 1);
    SQLINTEGER got = 0;
    // The value must come complete and from its start, so the call that asked for the length may
    // not have consumed any of it.
    ASSERT_EQ(SQLGetData(h, 1, SQL_C_BINARY, buf.data(), len + 1, &got), SQL_SUCCESS);
    EXPECT_EQ(got, 3000);
    EXPECT_EQ(std::string(buf.data(), 6), "abcabc");
    // This value starts with a zero byte, so it can only be judged by its length and its bytes,
    // not as a string.
    unsigned char bin[8] = {0};
    ASSERT_EQ(SQLGetData(h, 2, SQL_C_BINARY, bin, sizeof bin, &got), SQL_SUCCESS);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(bin[1], 0xff);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    // For a null the length request returns plain success and puts SQL_NULL_DATA in the length, so
    // a caller has to test for it before sizing a buffer.
    EXPECT_EQ(SQLGetData(h, 1, SQL_C_BINARY, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, SQL_NULL_DATA);
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
}

TEST_F(BlockFetch, CursorNameFitsTheHostBuffer) {
    SQLHSTMT h = prepare("SELECT 1 FROM SYSCAT.SCHEMATA FOR READ ONLY");
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    char name[32] = {0};
    SQLSMALLINT len = 0;
    // A buffer of 31 bytes leaves 30 characters for the name. Plain success means that the
    // generated name was not cut.
    ASSERT_EQ(SQLGetCursorName(h, reinterpret_cast<SQLCHAR*>(name), 31, &len), SQL_SUCCESS);
    EXPECT_GT(len, 0);
    EXPECT_LE(len, 30);
    EXPECT_EQ(std::strlen(name), static_cast<size_t>(len));
    char tiny[4] = {0};
    // The buffer is too small on purpose: three characters and the terminator do not hold the
    // name, and this must be reported as truncation.
    EXPECT_EQ(SQLGetCursorName(h, reinterpret_cast<SQLCHAR*>(tiny), sizeof tiny, &len),
              SQL_SUCCESS_WITH_INFO);
}

using Describe = HostDb;

// One expected column. A size or octets of 0 means that the value is not compared, and digits are
// compared only for NUMERIC and TIMESTAMP.
struct Described {
    std::string name;
    SQLSMALLINT type;
    SQLUINTEGER size;
    SQLSMALLINT digits;
    SQLINTEGER octets;
    std::string distinct;
};

TEST_F(Describe, HostTypeCodesSizesAndDistinctTypes) {
    ASSERT_TRUE(admin(
        "CREATE DOMAIN " + pg_ +
        ".docid AS varchar(16);"
        "CREATE TABLE " +
        pg_ +
        ".typed (si smallint NOT NULL, i int, bi bigint, r real, d double precision,"
        " dec numeric(9,2), c char(10), vc varchar(20), cl text, bl bytea, dt date, tm time, ts timestamp,"
        " x xml, id " +
        pg_ + ".docid, \"MiXed\" int);"));
    // The select list is in the order of the table below. The column declared as "MiXed" is asked
    // for as "mIxED", and the name reported is the one the statement wrote. The last item is an
    // expression without a name, so it gets its position, 17.
    SQLHSTMT h =
        prepare("SELECT SI, I, BI, R, D, DEC, C, VC, CL, BL, DT, TM, TS, X, ID, \"mIxED\", I + 1 FROM " +
                schema_ + ".TYPED");
    const std::vector<Described> expected{
        {"SI", SQL_SMALLINT, 5, 0, 2, ""},
        {"I", SQL_INTEGER, 10, 0, 4, ""},
        {"BI", SQL_BIGINT, 19, 0, 8, ""},
        {"R", SQL_REAL, 0, 0, 4, ""},
        {"D", SQL_DOUBLE, 0, 0, 8, ""},
        {"DEC", SQL_NUMERIC, 9, 2, 0, ""},
        {"C", SQL_CHAR, 10, 0, 10, ""},
        {"VC", SQL_VARCHAR, 20, 0, 20, ""},
        {"CL", SQL_CLOB, 0, 0, 0, ""},
        {"BL", SQL_BLOB, 0, 0, 0, ""},
        {"DT", SQL_TYPE_DATE, 10, 0, 6, ""},
        {"TM", SQL_TYPE_TIME, 8, 0, 6, ""},
        {"TS", SQL_TYPE_TIMESTAMP, 26, 6, 16, ""},
        {"X", SQL_XML, 0, 0, 0, ""},
        {"ID", SQL_VARCHAR, 16, 0, 16, "DOCID"},
        {"mIxED", SQL_INTEGER, 10, 0, 4, ""},
        {"17", SQL_INTEGER, 10, 0, 4, ""},
    };
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
    // Must be fatal: the loop indexes the expected columns by the count the driver reported.
    ASSERT_EQ(cols, static_cast<SQLSMALLINT>(expected.size()));
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        const Described& e = expected[c - 1];
        char name[1024] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLUINTEGER size = 0;
        ASSERT_EQ(SQLDescribeCol(h, c, reinterpret_cast<SQLCHAR*>(name), sizeof name, &nameLen, &type, &size,
                                 &digits, &nullable),
                  SQL_SUCCESS);
        EXPECT_EQ(name, e.name) << c;
        EXPECT_EQ(type, e.type) << e.name;
        if (e.size) {
            EXPECT_EQ(size, e.size) << e.name;
        }
        if (e.type == SQL_NUMERIC || e.type == SQL_TYPE_TIMESTAMP) {
            EXPECT_EQ(digits, e.digits) << e.name;
        }
        char distinct[1024] = {0};
        SQLSMALLINT dl = 0;
        // Empty for built-in types. The domain column still describes as VARCHAR of size 16 and
        // gives DOCID only here.
        ASSERT_EQ(SQLColAttribute(h, c, SQL_DESC_DISTINCT_TYPE, distinct, sizeof distinct, &dl, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(distinct, e.distinct) << e.name;
        // A negative start value, so that the check for at least 0 also fails when the attribute
        // was not written. For types whose octets are left open, that is the only demand on them.
        SQLINTEGER octets = -7;
        ASSERT_EQ(SQLColAttribute(h, c, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
        if (e.octets) {
            EXPECT_EQ(octets, e.octets) << e.name;
        }
        EXPECT_GE(octets, 0) << e.name;
        // The first column, SI, is the one declared NOT NULL.
        if (c == 1) {
            EXPECT_EQ(nullable, SQL_NO_NULLS);
        }
    }
}

TEST_F(Describe, ColumnsWithoutANameOfTheirOwnAreNumbered) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ + ".n (x int);"));
    // The lambda returns a value, and fatal assertions need a void function, so it uses the EXPECT
    // forms.
    const auto names = [&](const std::string& text) {
        SQLHSTMT h = prepare(text);
        SQLSMALLINT cols = 0;
        EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
        std::vector<std::string> out;
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
            char name[128] = {0};
            // Only the name is wanted; the driver has to accept null for each of the other
            // outputs.
            EXPECT_EQ(SQLDescribeCol(h, c, reinterpret_cast<SQLCHAR*>(name), sizeof name, nullptr, nullptr,
                                     nullptr, nullptr, nullptr),
                      SQL_SUCCESS);
            out.push_back(name);
        }
        return out;
    };
    // The number is the position in the select list, so RTRIM(CHAR(X)) in first place is "1". A
    // plain column keeps its name and an alias wins over both, in its own case when quoted.
    EXPECT_EQ(names("SELECT RTRIM(CHAR(X)), X, X AS \"Column1\", COUNT(*) AS COUNT FROM " + schema_ +
                    ".N GROUP BY X"),
              (std::vector<std::string>{"1", "X", "Column1", "COUNT"}));
    EXPECT_EQ(names("VALUES (1, 'a')"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(Describe, HostIntegerAggregatesAndCompatFunctions) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ + ".n (x int); INSERT INTO " + pg_ + ".n VALUES (1), (2), (4);"));
    // In PostgreSQL the average of an int column is numeric and a count is bigint. The host has
    // INTEGER for both, which the describe calls and the values must agree on.
    SQLHSTMT h = prepare("SELECT AVG(X) AS COUNT, COUNT(*), CHAR(MAX(X)), INT(7.9) FROM " + schema_ + ".N");
    SQLSMALLINT type = 0;
    SQLUINTEGER size = 0;
    for (SQLUSMALLINT c : {1, 2}) {
        ASSERT_EQ(SQLDescribeCol(h, c, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, SQL_INTEGER) << c;
    }
    // The average of 1, 2 and 4 is 7 / 3, cut to 2 in integer arithmetic. INT(7.9) is cut to 7 and
    // not rounded to 8.
    EXPECT_EQ(query("SELECT AVG(X) AS COUNT, COUNT(*), CHAR(MAX(X)), INT(7.9) FROM " + schema_ + ".N"),
              (std::vector<std::vector<std::string>>{{"2", "3", "4", "7"}}));
}

using Diagnostics = HostDb;

// Uses no fixture, as the mapping functions need no database.
TEST(DiagnosticsMapping, PostgresStatesBecomeHostStatesAndCodes) {
    using host::cli::detail::mapSqlstate;
    using host::cli::detail::sqlcodeFor;
    // Each row holds the PostgreSQL state, the host state and the SQL code. Several states may
    // share one result, such as 42P07 and 42P06, and -1 is the code of states such as 42601 that
    // have no number of their own in this table.
    const std::vector<std::tuple<std::string, std::string, int32_t>> table{
        {"42P07", "42710", -601}, {"42P06", "42710", -601}, {"42P01", "42704", -204},
        {"3F000", "42704", -204}, {"42701", "42711", -612}, {"2BP01", "42893", -478},
        {"23505", "23505", -803}, {"42883", "42884", -1},   {"40P01", "40001", -911},
        {"55P03", "40001", -911}, {"22P02", "22018", -1},   {"24000", "24501", -1},
        {"XX000", "58004", -1},   {"02000", "02000", 100},  {"01004", "01004", 1},
        {"42601", "42601", -1},   {"54008", "54008", -614},
    };
    for (const auto& [pg, hostState, code] : table) {
        EXPECT_EQ(mapSqlstate(pg), hostState) << pg;
        // The code is looked up from the host state, not from the PostgreSQL one, so the two
        // functions must be used in this order.
        EXPECT_EQ(sqlcodeFor(hostState, "some message"), code) << pg;
    }
    // A code written in the message as [sqlcode=n] takes the place of the one the state would
    // give.
    EXPECT_EQ(sqlcodeFor("38600", "failed [sqlcode=-3600] in the routine"), -3600);
}

TEST_F(Diagnostics, ServerErrorsArriveMappedAndTheUnitOfWorkStaysUsable) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ + ".u (k int PRIMARY KEY); CREATE TABLE " + pg_ +
                      ".base (a int);"
                      "CREATE FUNCTION " +
                      pg_ +
                      ".fail() RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION 'key too long [sqlcode=-614]' USING ERRCODE = '54008'; END $$;"));
    ASSERT_EQ(exec("INSERT INTO " + schema_ + ".U VALUES (1)"), SQL_SUCCESS);
    SQLHSTMT dup = prepare("INSERT INTO " + schema_ + ".U VALUES (1)");
    // PostgreSQL normally gives up the whole transaction after an error. The inserts around this
    // failure must both survive, so a failed statement has to be undone on its own.
    EXPECT_EQ(SQLExecute(dup), SQL_ERROR);
    Diag d = diag(SQL_HANDLE_STMT, dup);
    EXPECT_EQ(d.state, "23505");
    EXPECT_EQ(d.code, -803);
    EXPECT_FALSE(d.message.empty());
    EXPECT_EQ(diag(SQL_HANDLE_STMT, dup, 2).state, "");  // one record, no noise

    // The failed statement did not end the unit of work.
    ASSERT_EQ(exec("INSERT INTO " + schema_ + ".U VALUES (2)"), SQL_SUCCESS);

    // An update that touches no row: no data, SQLSTATE 02000 and SQL code +100.
    SQLHSTMT none = prepare("UPDATE " + schema_ + ".U SET K = 5 WHERE K = 99");
    EXPECT_EQ(SQLExecute(none), SQL_NO_DATA);
    d = diag(SQL_HANDLE_STMT, none);
    EXPECT_EQ(d.state, "02000");
    EXPECT_EQ(d.code, 100);

    // The server package's own errors: a duplicate alias is 42710 / -601, and
    // an explicit [sqlcode=n] wins.
    const std::string alias = "VALUES XDQHOST.CREATE_ALIAS('" + pg_ + "', 'a1', '" + pg_ + "', 'base')";
    // The alias is created through a function call in VALUES, so executing the same text again
    // makes the duplicate.
    ASSERT_EQ(exec(alias), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, stmts_.back()).message;
    SQLHSTMT again = prepare(alias);
    EXPECT_EQ(SQLExecute(again), SQL_ERROR);
    d = diag(SQL_HANDLE_STMT, again);
    EXPECT_EQ(d.state, "42710");
    EXPECT_EQ(d.code, -601);
    SQLHSTMT fail = prepare("VALUES " + schema_ + ".FAIL()");
    EXPECT_EQ(SQLExecute(fail), SQL_ERROR);
    d = diag(SQL_HANDLE_STMT, fail);
    EXPECT_EQ(d.state, "54008");
    EXPECT_EQ(d.code, -614);

    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // Rows 1 and 2 were inserted before and after the first failure, and two more statements
    // failed before the commit. Both rows must still be there.
    EXPECT_EQ(query("SELECT K FROM " + schema_ + ".U ORDER BY K"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

// The database's LOCKTIMEOUT is the wait for a lock another connection
// holds: 0 waits not at all, and the refusal is the host's timeout; the
// default (-1) waits without end.
TEST_F(Diagnostics, ALockHeldElsewhereIsRefusedAfterTheDatabasesLockWait) {
    ASSERT_TRUE(admin("CREATE TABLE " + pg_ + ".held (k int);"));
    // The insert keeps a lock on the table until its transaction ends, and that lock conflicts
    // with the EXCLUSIVE mode requested below.
    ASSERT_EQ(exec("INSERT INTO " + schema_ + ".HELD VALUES (1)"), SQL_SUCCESS);  // held, not committed
    tvxtest::ScratchDir root("tvxhost-lockwait");
    ASSERT_TRUE(root.made());
    // A separate instance directory, so the lock wait of 0 applies to the second connection and
    // the fixture's own connection keeps its settings.
    ASSERT_TRUE(instanceWithDatabaseSettings(root.file(kInstance), kAlias, "LOCKTIMEOUT = 0\n"));
    const auto oldRoot = getEnv("XDQ_ROOT");
    putEnv("XDQ_ROOT", root.path());
    SQLHDBC other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &other), SQL_SUCCESS);
    // With autocommit off the second connection has a unit of work that the rollbacks below can
    // end.
    ASSERT_EQ(SQLSetConnectAttr(other, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                SQL_NTS),
              SQL_SUCCESS);
    // The result is kept and checked only after XDQ_ROOT is put back, since a fatal assertion in
    // between would leave the changed value to later tests.
    const SQLRETURN connected =
        SQLConnect(other, sqlText(kAlias), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS);
    putEnv("XDQ_ROOT", oldRoot);
    ASSERT_EQ(connected, SQL_SUCCESS) << diag(SQL_HANDLE_DBC, other).message;
    SQLHSTMT lock = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, other, &lock), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(lock, sqlText("LOCK TABLE " + schema_ + ".HELD IN EXCLUSIVE MODE"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(lock), SQL_ERROR);
    const Diag refused = diag(SQL_HANDLE_STMT, lock);
    // The host reports a lock wait that ran out as 40001 with code -911, as it does a deadlock.
    EXPECT_EQ(refused.state, "40001");
    EXPECT_EQ(refused.code, -911);
    // Once the holder commits, the lock is granted after the rollback.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, other, SQL_ROLLBACK), SQL_SUCCESS);
    // The same prepared statement is executed again without a new prepare, so the refusal and the
    // rollback must not have spoiled it.
    EXPECT_EQ(SQLExecute(lock), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, lock).message;
    // The order matters: the statement goes before its connection, and the rollback ends the open
    // transaction, with which SQLDisconnect would be refused.
    SQLFreeHandle(SQL_HANDLE_STMT, lock);
    SQLEndTran(SQL_HANDLE_DBC, other, SQL_ROLLBACK);
    SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

}  // namespace
