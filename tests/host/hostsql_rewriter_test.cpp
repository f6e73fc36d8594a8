// The dialect rules, text in and text out. Whether PostgreSQL accepts the
// results is shown by hostsql_corpus_test.cpp against a kit database.
#include <gtest/gtest.h>

#include "host/hostsql_lexer.h"
#include "host/hostsql_rewriter.h"

namespace {

using host::sql::rewrite;

// The name becomes part of the test's name, host goes to rewrite(), and pg is the exact text
// expected back. The pointers refer to string literals, so copying a Case as a test parameter
// leaves nothing to own.
struct Case {
    const char* name;
    const char* host;
    const char* pg;
};

class RewriteRule : public ::testing::TestWithParam<Case> {};

TEST_P(RewriteRule, GivesThePostgresText) {
    const auto& c = GetParam();
    const auto r = rewrite(c.host);
    // ASSERT ends the test on a refusal, so the report shows the SQLSTATE and message without a
    // second failure about the text.
    ASSERT_TRUE(r.ok) << r.sqlstate << " " << r.message;
    // The comparison is exact to the blank and the letter case, so an expected text must keep
    // double blanks and the case of ordinary undelimited names.
    EXPECT_EQ(r.text, c.pg);
}

// An unnamed result column takes its position as its name: in the long SELECT list A+1 is sixth
// and becomes "6", with T.* counted as one item and plain columns left alone. Delimited names swap
// letter case, "KEY" to "key", so that a host name in capitals meets the lower-case form
// PostgreSQL gives the same name undelimited. FOR UPDATE appends ctid as the last column, and
// CURRENT OF becomes a comparison of ctid with one more parameter marker, so these two rules
// belong together.
const Case kRules[] = {
    {"OrdinaryNamesAndBlanksKept",
     "SELECT 1  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY",
     "SELECT 1 AS \"1\"  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY"},
    {"DelimitedNamesSwapCase", "SELECT \"Col\",\"KEY\" FROM \"S\".\"T\"WHERE 1=1",
     "SELECT \"cOL\",\"key\" FROM \"s\".\"t\"WHERE 1=1"},
    {"DoubledQuoteInsideName", "SELECT \"A\"\"b\" FROM T", "SELECT \"a\"\"B\" FROM T"},
    {"LiteralsUntouched", "SELECT 'it''s  \"X\" CURRENT TIMESTAMP' FROM T WHERE C='WITH UR'",
     "SELECT 'it''s  \"X\" CURRENT TIMESTAMP' AS \"1\" FROM T WHERE C='WITH UR'"},
    {"HexLiteral", "INSERT INTO T VALUES (X'0A1b00FF')", "INSERT INTO T VALUES ('\\x0A1b00FF'::bytea)"},
    {"CurrentTimestampMinusSeconds", "SELECT CURRENT TIMESTAMP - 5 SECONDS FROM T",
     "SELECT (statement_timestamp()::timestamp) - 5 * interval '1 second' AS \"1\" FROM T"},
    {"ParameterDays", "SELECT C FROM T WHERE D < CURRENT DATE - ? DAYS",
     "SELECT C FROM T WHERE D < (statement_timestamp()::date) - ? * interval '1 day'"},
    {"TimezoneAndNode", "SELECT CURRENT TIMEZONE, CURRENT NODE FROM T",
     "SELECT xdqhost.current_timezone() AS \"1\", xdqhost.current_node() AS \"2\" FROM T"},
    {"ValuesRegister", "values current dbpartitionnum", "values (xdqhost.current_node())"},
    {"UserRegisters", "VALUES (USER, CURRENT USER, CURRENT SCHEMA)",
     "VALUES (xdqhost.host_name(session_user), xdqhost.host_name(current_user), "
     "xdqhost.host_name(current_schema()))"},
    {"ValuesFunction", "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()",
     "VALUES (SYSPROC.AUTH_GET_INSTANCE_AUTHID())"},
    {"ValuesRowsKept", "SELECT * FROM (VALUES (1,'a'),(2,'b')) AS X(A,B)",
     "SELECT * FROM (VALUES (1,'a'),(2,'b')) AS X(A,B)"},
    {"ValuesBareRows", "VALUES 1, 2+3", "VALUES (1), (2+3)"},
    {"ValuesScalarSubquery", "VALUES (SELECT COUNT(*) FROM T) + 1", "VALUES ((SELECT COUNT(*) FROM T) + 1)"},
    {"IsolationDropped", "SELECT A FROM T WITH UR", "SELECT A FROM T"},
    {"IsolationCsAfterReadOnly", "SELECT A FROM T FOR READ ONLY WITH CS", "SELECT A FROM T FOR READ ONLY"},
    {"IsolationWithLockRequestDropped", "SELECT A FROM T WITH RS USE AND KEEP UPDATE LOCKS",
     "SELECT A FROM T"},
    {"FetchOnlyAndOptimizeDropped", "SELECT A FROM T OPTIMIZE FOR 10 ROWS FOR FETCH ONLY", "SELECT A FROM T"},
    {"WithBecomesRecursive", "WITH B(X) AS (SELECT 1 FROM T)SELECT X FROM B",
     "WITH RECURSIVE B(X) AS (SELECT 1 FROM T)SELECT X FROM B"},
    {"WithRecursiveKept", "WITH RECURSIVE B(X) AS (VALUES (1)) SELECT X FROM B",
     "WITH RECURSIVE B(X) AS (VALUES (1)) SELECT X FROM B"},
    {"QualifiedCteName",
     "WITH XDQEXT.IX1_TEMP (K) AS (SELECT K FROM T) SELECT XDQEXT.IX1_TEMP.K FROM XDQEXT.IX1_TEMP",
     "WITH RECURSIVE IX1_TEMP (K) AS (SELECT K FROM T) SELECT IX1_TEMP.K FROM IX1_TEMP"},
    {"CteWithUnionAllValues", "WITH A(X) AS (SELECT 1 FROM T UNION ALL VALUES 2) SELECT X FROM A",
     "WITH RECURSIVE A(X) AS (SELECT 1 FROM T UNION ALL VALUES (2)) SELECT X FROM A"},
    {"SetOneColumnRow", "UPDATE T SET (\"X\")=(?) WHERE K=?", "UPDATE T SET \"x\"=(?) WHERE K=?"},
    {"SetTwoColumnsNative", "UPDATE T SET (A,B)=(?,?) WHERE K=?", "UPDATE T SET (A,B)=(?,?) WHERE K=?"},
    {"CompatFunctions", "SELECT COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))), '0') FROM T",
     "SELECT COALESCE(RTRIM(xdqcompat.char_(MAX(xdqcompat.int_(MAP_ID)+1))), '0') AS \"1\" FROM T"},
    {"CastTypeIsNoFunction", "SELECT CAST(A AS CHAR(8)), TIMESTAMP (B) FROM T",
     "SELECT CAST(A AS char(8)) AS \"1\", xdqcompat.timestamp_(B) AS \"2\" FROM T"},
    {"TableFunction",
     "SELECT D_USER FROM TABLE(SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U')) AS T WHERE AUTHORITY=?",
     "SELECT D_USER FROM SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U') AS T WHERE AUTHORITY=?"},
    {"AsTableColumns", "SELECT * FROM (VALUES (1,2)) AS TABLE (\"c1\",\"c2\")",
     "SELECT * FROM (VALUES (1,2)) AS \"table\" (\"C1\",\"C2\")"},
    {"SessionSchema", "SELECT * FROM SESSION.TSHM", "SELECT * FROM pg_temp.TSHM"},
    {"ReservedColumnWord", "select indschema,indname,default from xdqext.textindexformats",
     "select indschema,indname,\"default\" from xdqext.textindexformats"},
    {"DefaultInValuesKept", "INSERT INTO T VALUES (1, DEFAULT, 2)", "INSERT INTO T VALUES (1, DEFAULT, 2)"},
    {"LockTable", "LOCK TABLE XDQEXT.TLOCK IN EXCLUSIVE MODE", "LOCK TABLE XDQEXT.TLOCK IN EXCLUSIVE MODE"},
    {"CountAlias", "SELECT AVG(X) AS COUNT  FROM T", "SELECT AVG(X) AS COUNT  FROM T"},
    {"UnnamedResultColumnsGetTheirPosition",
     "SELECT A, T.B, T.*, C AS X, D Y, A+1, CASE WHEN A=1 THEN 2 END, COUNT(*), (SELECT MAX(E) FROM U) FROM "
     "T",
     "SELECT A, T.B, T.*, C AS X, D Y, A+1 AS \"6\", CASE WHEN A=1 THEN 2 END AS \"7\", COUNT(*) AS \"8\", "
     "(SELECT MAX(E) FROM U) AS \"9\" FROM T"},
    {"CommentIsBlank", "SELECT A -- the key\nFROM T", "SELECT A -- the key\nFROM T"},
    {"ForUpdateAddsTheRowId", "SELECT K, T.V FROM S.T WHERE A=? FOR UPDATE OF V, W",
     "SELECT K, T.V, ctid FROM S.T WHERE A=?"},
    {"CurrentOfBindsTheRowId", "UPDATE T SET A = ? WHERE CURRENT OF \"SQLCUR1\"",
     "UPDATE T SET A = ? WHERE ctid = ?::tid"},
    {"RowNumberDelete",
     "DELETE FROM (SELECT ROW_NUMBER() OVER (PARTITION BY \"NAME\") AS COUNT FROM "
     "\"XDQEXT\".\"TDBDEFAULTS\") WHERE "
     "COUNT > 1",
     "DELETE FROM \"xdqext\".\"tdbdefaults\" WHERE ctid IN (SELECT ctid FROM (SELECT ROW_NUMBER() OVER "
     "(PARTITION BY "
     "\"name\") AS COUNT, ctid FROM \"xdqext\".\"tdbdefaults\") AS XDQ_ROWS WHERE COUNT > 1)"},
    {"PartitionOfTheRow", "SELECT NODENUMBER(K), DBPARTITIONNUM(\"X\".K) FROM S.T X WHERE NODENUMBER(K) = 0",
     "SELECT xdqhost.row_partition(X.*) AS \"1\", xdqhost.row_partition(\"x\".*) AS \"2\" FROM S.T X WHERE "
     "xdqhost.row_partition(X.*) = 0"},
    {"CallKept", "CALL \"XDQEXT\".\"TVXSRVSP\"(?,?,?,?)", "CALL \"xdqext\".\"tvxsrvsp\"(?,?,?,?)"},
    // A query calling a function of a user's schema reads the row warning
    // last; DISTINCT, a set operation, FOR UPDATE and the host's own
    // schemas keep their columns.
    {"RoutineCallReadsTheRowWarning", "SELECT K, S.F(A) AS W FROM S.T ORDER BY K FOR READ ONLY",
     "SELECT K, S.F(A) AS W, xdqhost.row_warning() FROM S.T ORDER BY K FOR READ ONLY"},
    {"DelimitedSchemaRoutine", "WITH A(X) AS (SELECT 1 FROM T) SELECT \"S\".F(X) AS W FROM A",
     "WITH RECURSIVE A(X) AS (SELECT 1 FROM T) SELECT \"s\".F(X) AS W, xdqhost.row_warning() FROM A"},
    {"DistinctRoutineCallKept", "SELECT DISTINCT S.F(A) AS W FROM T", "SELECT DISTINCT S.F(A) AS W FROM T"},
    {"UnionRoutineCallKept", "SELECT S.F(A) AS W FROM T UNION SELECT 1 FROM U",
     "SELECT S.F(A) AS W FROM T UNION SELECT 1 FROM U"},
    {"ForUpdateRoutineCallKeepsTheRowId", "SELECT S.F(A) AS W FROM T FOR UPDATE",
     "SELECT S.F(A) AS W, ctid FROM T"},
    {"HostSchemaCallKept", "SELECT SYSPROC.F(A) AS W, PG_CATALOG.LOWER(B) AS L FROM T",
     "SELECT SYSPROC.F(A) AS W, PG_CATALOG.LOWER(B) AS L FROM T"},
};

// The name field supplies the end of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants the names unique within the suite, so a new row needs a fresh name
// without blanks.
INSTANTIATE_TEST_SUITE_P(Dialect, RewriteRule, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// The third field is the SQLSTATE expected back. No field holds a message: the test asks only that
// there is one and leaves its wording free.
struct Refusal {
    const char* name;
    const char* host;
    const char* sqlstate;
};

class RewriteRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(RewriteRefusal, IsRefusedWithTheSqlstate) {
    const auto& c = GetParam();
    const auto r = rewrite(c.host);
    // If the statement is accepted after all, the text it was turned into is printed.
    EXPECT_FALSE(r.ok) << r.text;
    EXPECT_EQ(r.sqlstate, c.sqlstate) << r.message;
    EXPECT_FALSE(r.message.empty());
}

// Most rows carry 42601, so the others show where a rule has its own state: 428EK for a temporary
// table in a named schema, 42882 for a specific name in another schema, 42622 for a name that is
// too long, 0A000 for SET PASSTHRU. The long names have 64 characters, six times ten letters and
// four more, one above the 63 bytes PostgreSQL keeps of an identifier by default. It cuts longer
// names off, so two different names could become one.
const Refusal kRefusals[] = {
    {"Empty", "   ", "42601"},
    {"UnknownStatement", "EXPLAIN SELECT 1 FROM T", "42601"},
    {"UnterminatedString", "SELECT 'abc FROM T", "42601"},
    {"UnterminatedName", "SELECT \"abc FROM T", "42601"},
    {"Unbalanced", "SELECT (1 FROM T", "42601"},
    {"StackedStatements", "SELECT 1 FROM T; DROP TABLE T", "42601"},
    {"OddHexDigits", "VALUES X'ABC'", "42601"},
    {"NonHexDigits", "VALUES X'ZZ'", "42601"},
    {"UnknownRegister", "VALUES CURRENT PATHWAY", "42601"},
    {"CurrentOfNotLast", "DELETE FROM T WHERE CURRENT OF C1 AND A = 1", "42601"},
    {"CurrentOfInQuery", "SELECT A FROM T WHERE CURRENT OF C1", "42601"},
    {"ForUpdateOfNothing", "SELECT A FROM T FOR UPDATE OF", "42601"},
    {"BeforeTrigger",
     "CREATE TRIGGER S.T NO CASCADE BEFORE INSERT ON S.U FOR EACH ROW MODE XDQSQL DELETE FROM S.V", "42601"},
    {"StatementTrigger", "CREATE TRIGGER S.T AFTER INSERT ON S.U FOR EACH STATEMENT DELETE FROM S.V",
     "42601"},
    {"TriggerBodyQuery", "CREATE TRIGGER S.T AFTER INSERT ON S.U FOR EACH ROW SELECT 1 FROM S.V", "42601"},
    {"SemicolonOutsideTriggerBody", "CREATE TABLE S.T (A INT); DROP TABLE S.T", "42601"},
    {"MqtRefreshImmediate",
     "CREATE TABLE S.M as ( select K from S.T ) data initially deferred refresh immediate", "42601"},
    {"MqtOfNoTable", "CREATE TABLE S.M as ( values 1 ) data initially deferred refresh deferred", "42601"},
    {"SetIntegrityOption", "SET INTEGRITY FOR S.T IMMEDIATE CHECKED INCREMENTAL", "42601"},
    {"TemporaryTableInOtherSchema", "DECLARE GLOBAL TEMPORARY TABLE X.TSHM(K INTEGER) NOT LOGGED", "428EK"},
    {"DeleteFromJoin", "DELETE FROM (SELECT A FROM T, U) WHERE A = 1", "42601"},
    {"PartitionWithoutTable", "VALUES NODENUMBER(K)", "42601"},
    {"LibraryPathInExternalName",
     "CREATE FUNCTION S.F (INTEGER) RETURNS INTEGER EXTERNAL NAME '/tmp/evil!f' LANGUAGE C", "42601"},
    {"LibraryUpInExternalName", "CREATE PROCEDURE S.P (IN A INTEGER) EXTERNAL NAME '../x!f' LANGUAGE C",
     "42601"},
    {"EntryNotBare", "CREATE FUNCTION S.F (INTEGER) RETURNS INTEGER EXTERNAL NAME 'lib!f;x' LANGUAGE C",
     "42601"},
    {"SqlTableRoutine", "CREATE FUNCTION S.F (INTEGER) RETURNS TABLE (C INTEGER) LANGUAGE SQL RETURN 1",
     "42601"},
    {"SpecificInOtherSchema",
     "CREATE FUNCTION S.F (INTEGER) RETURNS INTEGER SPECIFIC X.F1 EXTERNAL NAME 'lib!f' LANGUAGE C", "42882"},
    {"IndexInOtherSchema", "CREATE INDEX A.I ON B.T (K)", "42601"},
    {"UnknownTableOption", "CREATE TABLE S.T (K INTEGER) COMPRESS YES", "42601"},
    {"UnknownColumnOption", "CREATE TABLE S.T (K INTEGER GENERATED ALWAYS AS IDENTITY)", "42601"},
    {"UnknownType", "CREATE TABLE S.T (K INTEGER, L)", "42601"},
    {"GrantOnFunctionSignature", "GRANT EXECUTE ON FUNCTION S.F(INTEGER) TO PUBLIC", "42601"},
    {"DdlNameTooLong", "DROP TABLE S.\"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD\"",
     "42622"},
    {"Passthru", "SET PASSTHRU S", "0A000"},
    {"NameTooLong", "SELECT \"ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD\" FROM T",
     "42622"},
    {"BadCte", "WITH B SELECT 1 FROM T", "42601"},
};

// The prefix Dialect can be used a second time, because the full test name also contains the
// suite, RewriteRefusal here and RewriteRule above.
INSTANTIATE_TEST_SUITE_P(Dialect, RewriteRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The type of a CAST as PostgreSQL names it: every built-in type of the
// dialect, and a distinct type as a name; anything else is refused.
TEST(RewriteCast, NamesTheHostTypeAsPostgresDoes) {
    // Where the host text gives no length, the default is written out if PostgreSQL's own would
    // differ: bare numeric has no fixed precision there, so NUMERIC becomes numeric(5,0), and bare
    // time keeps fractions of a second, so TIME becomes time(0). FLOAT depends on its precision,
    // FLOAT(10) giving real and FLOAT alone double precision. FOR BIT DATA turns a character type
    // into bytea. A distinct type comes out delimited: S.DT folds to "s"."dt", while the delimited
    // "Dt" has its case swapped to "dT".
    const std::pair<const char*, const char*> types[] = {
        {"DOUBLE", "double precision"},
        {"DOUBLE PRECISION", "double precision"},
        {"FLOAT", "double precision"},
        {"FLOAT(10)", "real"},
        {"REAL", "real"},
        {"SMALLINT", "smallint"},
        {"INT", "integer"},
        {"BIGINT", "bigint"},
        {"DECIMAL(9,2)", "numeric(9,2)"},
        {"NUMERIC", "numeric(5,0)"},
        {"CHAR", "char(1)"},
        {"CHARACTER(8)", "char(8)"},
        {"VARCHAR(20)", "varchar(20)"},
        {"CHAR VARYING(20)", "varchar(20)"},
        {"VARCHAR(10) FOR BIT DATA", "bytea"},
        {"LONG VARCHAR", "text"},
        {"CLOB(1M)", "text"},
        {"CLOB", "text"},
        {"DBCLOB(100)", "text"},
        {"GRAPHIC(4)", "char(4)"},
        {"VARGRAPHIC(4)", "varchar(4)"},
        {"BLOB(1K)", "bytea"},
        {"BINARY LARGE OBJECT(2K)", "bytea"},
        {"DATE", "date"},
        {"TIME", "time(0)"},
        {"TIMESTAMP", "timestamp(6)"},
        {"XML", "xml"},
        {"S.DT", "\"s\".\"dt\""},
        {"\"S\".\"Dt\"", "\"s\".\"dT\""},
    };
    for (const auto& [host, pg] : types) {
        SCOPED_TRACE(host);
        const auto r = rewrite(std::string("VALUES CAST(? AS ") + host + ")");
        ASSERT_TRUE(r.ok) << r.sqlstate << " " << r.message;
        // VALUES with a bare expression is given row parentheses, so the expected text ends in two
        // of them, one closing the CAST and one closing the row.
        EXPECT_EQ(r.text, std::string("VALUES (CAST(? AS ") + pg + "))");
    }
    // Nested, and beside the expression's own rules.
    const auto n = rewrite("SELECT CAST(CAST(A AS INTEGER) + CURRENT NODE AS DOUBLE) AS D FROM T");
    ASSERT_TRUE(n.ok) << n.message;
    // The inner type, the special register and the outer type are each replaced within one
    // expression. AS D is seen as the column's name, so no position name is added, and the AS
    // inside each cast must not be mistaken for it.
    EXPECT_EQ(n.text,
              "SELECT CAST(CAST(A AS integer) + xdqhost.current_node() AS double precision) AS D FROM T");

    // The list covers a bare word that is no accepted type (the distinct types above carry a
    // schema), a VARCHAR without its length, a length on a type that takes none, a word after the
    // type, a number in its place, and a missing type or operand. Passing such text on could
    // change its meaning: PostgreSQL would take a bare varchar as one without a limit.
    for (const char* refused :
         {"CAST(A AS BOOLEAN)", "CAST(A AS DECFLOAT)", "CAST(A AS VARCHAR)", "CAST(A AS DOUBLE(5))",
          "CAST(A AS TIMESTAMP(3))", "CAST(A AS INTEGER INTEGER)", "CAST(A AS 5)", "CAST(A AS)", "CAST(A)",
          "CAST(AS INTEGER)"}) {
        SCOPED_TRACE(refused);
        const auto r = rewrite(std::string("SELECT ") + refused + " AS X FROM T");
        EXPECT_FALSE(r.ok) << r.text;
        EXPECT_EQ(r.sqlstate, "42601") << r.message;
    }
}

// Besides the text, rewrite() returns a kind and some extra fields, and these are checked here;
// the tables above compare only the text or the refusal.
TEST(RewriteKinds, TellQueriesChangesAndClientStatements) {
    using host::sql::StatementKind;
    // The kind has to be found past the opening parenthesis, so the first token alone does not
    // decide it.
    EXPECT_EQ(rewrite("(SELECT 1 FROM T)").kind, StatementKind::Query);
    EXPECT_EQ(rewrite("DELETE FROM T").kind, StatementKind::Change);
    EXPECT_EQ(rewrite("commit work").kind, StatementKind::Transaction);
    const auto free = rewrite("FREE LOCATOR ?");
    EXPECT_TRUE(free.ok);
    EXPECT_EQ(free.kind, StatementKind::FreeLocator);
    // Words after COMMIT that the rules do not know cause a refusal; dropping them would run a
    // plain COMMIT, which has another effect.
    EXPECT_FALSE(rewrite("COMMIT AND CHAIN").ok);
    EXPECT_EQ(rewrite("LOCK TABLE \"XDQEXT\".\"TLOCKS\" IN EXCLUSIVE MODE").lockTarget,
              "\"xdqext\".\"tlocks\"");
    // The flag marks a query whose last column is a ctid that the statement did not ask for, so
    // that it can be told apart from the requested ones.
    EXPECT_TRUE(rewrite("SELECT K FROM T FOR UPDATE").hiddenRowId);
    EXPECT_FALSE(rewrite("DELETE FROM T WHERE K = ? AND CURRENT OF SQLCUR3").ok);  // CURRENT OF stands alone
    // The undelimited cursor name is folded to upper case, so sqlcur3 is reported as SQLCUR3. The
    // statement has two markers of its own and the one added for ctid = ?::tid follows them, hence
    // parameter 3, counted from 1.
    const auto d = rewrite("UPDATE T SET A = ?, B = ? WHERE CURRENT OF sqlcur3");
    ASSERT_TRUE(d.ok) << d.message;
    EXPECT_EQ(d.positionedCursor, "SQLCUR3");
    EXPECT_EQ(d.rowIdParameter, 3);
    EXPECT_EQ(rewrite("CALL P(?)").kind, StatementKind::Call);
    const auto k = rewrite(
        "select A, SYSTARQ.PACK_TEXT_KEY(\"K1\", CAST(\"K2\" AS CHAR(8))) from \"S\".\"T\" for read only");
    ASSERT_EQ(k.packedKeys.size(), 1u);
    // Counted from 1: A is the first result column and the packed key the second.
    EXPECT_EQ(k.packedKeys[0].column, 2);
    // The arguments come as a query of their own over the same FROM clause, one column per
    // argument. Their names and the CAST type go through the same rules as the main text.
    EXPECT_EQ(k.packedKeys[0].arguments,
              "SELECT \"k1\", CAST(\"k2\" AS char(8)) from \"s\".\"t\" for read only");
}

// DDL becomes one DO block whose names are quoted identifiers and whose
// values are literals; a host literal cannot end the block's quoting.
TEST(RewriteDdl, NamesQuotedValuesLiteralAndTheBlockSealed) {
    using host::sql::StatementKind;
    const auto g = rewrite("GRANT SELECT ON\"S\".\"V\" TO USER D WITH GRANT OPTION");
    ASSERT_TRUE(g.ok) << g.message;
    EXPECT_EQ(g.kind, StatementKind::Ddl);
    // The check stands before the GRANT in the same block, so an error it raises stops the block
    // before the right is given. It gets the names as string literals, 's' and 'v', while the
    // GRANT has them as delimited identifiers. The word USER disappears, since PostgreSQL's GRANT
    // names a role without it.
    EXPECT_EQ(
        g.text,
        "DO $xdq$BEGIN PERFORM xdqhost.check_table_grant('s', 'v', ARRAY['SELECT']::text[]); GRANT SELECT ON "
        "TABLE \"s\".\"v\" TO \"d\" WITH GRANT OPTION; END$xdq$");
    // The default value contains $xdq$, the tag used for the block above. In a block opened with
    // that tag it would end the quoting early, and the rest of the literal would be read as SQL.
    // The expected tag is therefore $xdq1$, which does not occur in the statement.
    const auto t = rewrite("CREATE TABLE S.T (\"a\"\"b\" VARCHAR(10) NOT NULL DEFAULT '$xdq$ END; x''y') ");
    ASSERT_TRUE(t.ok) << t.message;
    EXPECT_EQ(t.text.rfind("DO $xdq1$BEGIN ", 0), 0u) << t.text;
    EXPECT_NE(t.text.find("CREATE TABLE \"s\".\"t\" (\"A\"\"B\" varchar(10) NOT NULL DEFAULT ('$xdq$ END; "
                          "x''y'))"),
              std::string::npos)
        << t.text;
    // The same column name in its second spelling: as an identifier above, the inner quote stays
    // doubled, "A""B"; inside a string literal it stands once, 'A"B'.
    EXPECT_NE(t.text.find("ARRAY[ARRAY['A\"B', 'VARCHAR', '10', '0', '1208']]::text[]"), std::string::npos)
        << t.text;
    // Three actions parted only by blanks in the host text become one ALTER TABLE with commas
    // between them, and DROP CHECK becomes DROP CONSTRAINT, the form PostgreSQL has for it.
    const auto a =
        rewrite("ALTER TABLE S.T ADD COLUMN C CLOB(2M) ADD CONSTRAINT U1 UNIQUE (K) DROP CHECK C1");
    ASSERT_TRUE(a.ok) << a.message;
    EXPECT_NE(
        a.text.find("ALTER TABLE \"s\".\"t\" ADD COLUMN \"c\" text, ADD CONSTRAINT \"u1\" UNIQUE (\"k\"), "
                    "DROP CONSTRAINT \"c1\";"),
        std::string::npos)
        << a.text;
    // PostgreSQL's text type has no declared length, so the one from the host text is kept beside
    // it as a number: 2M is 2 * 1024 * 1024 = 2097152.
    EXPECT_NE(a.text.find("'CLOB', '2097152'"), std::string::npos) << a.text;
}

// The tokens must lose nothing, blanks and comments included, since the rewritten texts keep both
// where no rule applies.
TEST(Lexer, JoinsBackToTheSameBytes) {
    // The sample gathers forms that are easy to cut wrong: a doubled quote inside a name and
    // inside a literal, a hex literal straight after a comma, a comment that ends at the line
    // break, a number that starts with a point, and the two-character operators <>, >= and ||.
    const std::string text = "SELECT \"a\"\"b\",'x''y'  ,X'0A'--c\n FROM t WHERE a<>1 AND b>=.5E3 OR c||d=?";
    const auto lex = host::sql::tokenize(text);
    ASSERT_TRUE(lex.ok);
    std::string joined;
    for (const auto& t : lex.tokens) joined += t.text;
    EXPECT_EQ(joined, text);
}

}  // namespace
