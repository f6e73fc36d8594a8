// CLOB parameters of external routines: a procedure's CLOB parameters carry
// every byte, NUL included, into a CALL and out of it (IN, INOUT and OUT,
// bound as SQL_C_CHAR), while a function's CLOB argument still takes a text
// column. The routines are demo routines of xdqdemo_routines.c.
#include <string>
#include <vector>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

class ClobParameters : public HostDb {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(useTestInstance());
        ASSERT_EQ(run(std::string("bash ") + TVX_TEST_KIT + " install " + kitRoot() + " --instance " +
                      kInstance + " " + TVX_TEST_DEMOLIB),
                  0);
    }

    // The PostgreSQL arguments of the test schema's routine `name`.
    Rows pgArguments(const std::string& name) {
        std::string errors;
        Rows r = psqlRows(
            "SELECT pg_get_function_arguments(p.oid) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
            "p.pronamespace WHERE n.nspname = '" +
                pg_ + "' AND p.proname = '" + name + "'",
            &errors);
        EXPECT_EQ(errors, "");
        return r;
    }
};

// The CALL's parameters: A in, B in and out, C out, each with its buffer
// and its indicator (a length in bytes).
struct JoinCall {
    std::string a = std::string(100, '\0');
    std::vector<char> b = std::vector<char>(101, '#'), c = std::vector<char>(201, '#');
    SQLINTEGER aInd = 0, bInd = 0, cInd = 0;
    bool bind(SQLHSTMT h, SQLINTEGER cBuffer) {
        return SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CLOB, 100, 0, a.data(), 101, &aInd) ==
                   SQL_SUCCESS &&
               SQLBindParameter(h, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_CLOB, 100, 0, b.data(), 101,
                                &bInd) == SQL_SUCCESS &&
               SQLBindParameter(h, 3, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CLOB, 200, 0, c.data(), cBuffer,
                                &cInd) == SQL_SUCCESS;
    }
    void setB(const std::string& v) {
        std::copy(v.begin(), v.end(), b.begin());
        bInd = static_cast<SQLINTEGER>(v.size());
    }
    std::string bytes(const std::vector<char>& v, size_t n) const { return std::string(v.data(), n); }
};

TEST_F(ClobParameters, ACallCarriesEveryByteInAndOut) {
    sql("CREATE PROCEDURE {S}.JOINLOB (IN A CLOB(100), INOUT B CLOB(100), OUT C CLOB(200)) SPECIFIC "
        "{S}.JOINLOB1 EXTERNAL NAME 'xdqdemo!demo_join' LANGUAGE C PARAMETER STYLE GENERAL");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // bytea on the server, CLOB in the registry
    EXPECT_EQ(pgArguments("joinlob"), (Rows{{"IN a bytea, INOUT b bytea, OUT c bytea"}}));
    std::string errors;
    EXPECT_EQ(psqlRows("SELECT string_agg(typename, ',' ORDER BY ordinal) FROM xdqhost.routine_parms WHERE "
                       "routine = '" +
                           pg_ + ".joinlob'::regproc",
                       &errors),
              (Rows{{"CLOB,CLOB,CLOB"}}))
        << errors;

    SQLHSTMT h = prepare(compose("CALL {S}.JOINLOB(?,?,?)", schema_));
    JoinCall call;
    ASSERT_TRUE(call.bind(h, 201));
    const std::string a("x\0y", 3), b("\0\0z", 3);
    call.a.replace(0, a.size(), a);
    call.aInd = 3;
    call.setB(b);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    // each output whole, its length in bytes, and the NUL of SQL_C_CHAR after it
    EXPECT_EQ(call.cInd, 6);
    EXPECT_EQ(call.bytes(call.c, 7), a + b + '\0');
    EXPECT_EQ(call.bInd, 3);
    EXPECT_EQ(call.bytes(call.b, 4), a + '\0');

    // a NUL-terminated input is read up to its terminator
    call.a.replace(0, 6, std::string("plain\0", 6));
    call.aInd = SQL_NTS;
    SQLFreeStmt(h, SQL_CLOSE);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    EXPECT_EQ(call.cInd, 8);
    EXPECT_EQ(call.bytes(call.c, 9), "plain" + a + '\0');
    EXPECT_EQ(call.bytes(call.b, 6), std::string("plain\0", 6));

    // an output longer than its buffer is cut before the buffer's last byte,
    // which takes the NUL; the indicator gives the whole length
    call.a.replace(0, a.size(), a);
    call.aInd = 3;
    call.setB(b);
    std::fill(call.c.begin(), call.c.end(), '#');
    ASSERT_TRUE(call.bind(h, 5));
    SQLFreeStmt(h, SQL_CLOSE);
    const SQLRETURN rc = SQLExecute(h);
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << diag(SQL_HANDLE_STMT, h).message;
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "01004");
    EXPECT_EQ(call.cInd, 6);
    EXPECT_EQ(call.bytes(call.c, 6), std::string("x\0y\0", 4) + '\0' + '#');
}

// A function's CLOB argument is text on the server: a CLOB column is its
// argument as it is.
TEST_F(ClobParameters, AFunctionsClobArgumentTakesATextColumn) {
    sql("CREATE FUNCTION {S}.LOBDESC (CLOB(1000)) RETURNS CLOB(50) SPECIFIC {S}.LOBDESC1 EXTERNAL NAME "
        "'xdqdemo!demo_lob' LANGUAGE C PARAMETER STYLE SQL FENCED RETURNS NULL ON NULL INPUT NO SQL");
    sql("CREATE TABLE {S}.T (K INTEGER, C CLOB(1K))");
    sql("INSERT INTO {S}.T VALUES (1, 'abc')");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(pgArguments("lobdesc"), (Rows{{"text"}}));
    EXPECT_EQ(query(compose("SELECT {S}.LOBDESC(C) FROM {S}.T WHERE K = 1", schema_)),
              (Rows{{"len=3 first=61;" + std::string(35, '*')}}));
}

}  // namespace
