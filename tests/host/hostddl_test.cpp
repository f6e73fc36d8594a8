// Host DDL through the call-level interface on a kit database: the product's
// DDL texts as they stand (quoted names, double blanks, no blank after ON,
// the DDL-script runner's trailing blank), then what SYSCAT and describe
// answer afterwards, the host's error answers, transactions and rights.
#include <unistd.h>

#include <atomic>
#include <thread>

#include "host/hostsql_rewriter.h"
#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

// Expands the placeholders of the DDL texts: with schema "T123" and user "KIT", "GRANT SELECT ON
// {S}.V TO {ME}" becomes "GRANT SELECT ON T123.V TO KIT". Each loop searches again from the start
// after a replacement, so the schema and user names must not contain the placeholder they replace.
// The counts 3, 4 and 5 are the lengths of the placeholders. The fixture's two-argument overload
// knows {S} alone, so text that goes through HostDb::sql() keeps {ME} and {PID} as they are.
std::string compose(std::string text, const std::string& schema, const std::string& me) {
    for (size_t at; (at = text.find("{S}")) != std::string::npos;) text.replace(at, 3, schema);
    for (size_t at; (at = text.find("{ME}")) != std::string::npos;) text.replace(at, 4, me);
    for (size_t at; (at = text.find("{PID}")) != std::string::npos;)
        text.replace(at, 5, std::to_string(::getpid()));
    return text;
}

// Adds to the HostDb connection the helpers these tests share: run() for DDL that must succeed,
// fails() for DDL that must be refused, asUser() for a statement under another role, and rows()
// for reading back. run(), fails() and rows() use dbc_ with autocommit off, so their work stays in
// one unit of work until the test ends it. asUser() and admin() start a separate psql session,
// which sees nothing of that work before a commit.
class Ddl : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        // A fatal assertion in HostDb::SetUp() returns from that function alone, so without this
        // check the query below would run on a connection that may not exist.
        if (HasFatalFailure()) return;
        const Rows me = query("VALUES USER");
        ASSERT_EQ(me.size(), 1u);
        // The name is taken as the host spells it, because it is compared with catalog columns
        // such as DEFINER and GRANTEE and also serves as the schema of unqualified names.
        me_ = me[0][0];
    }
    void TearDown() override {
        // HostDb::TearDown() clears the alias and table registries; these are further registry
        // rows that a committed test leaves and that dropping the schema does not name. Rows of
        // dbauth carry no schema, so they are found by the grantee U<pid> that the tests use. This
        // session sees committed rows only; uncommitted ones go with the rollback in
        // HostDb::TearDown().
        admin("DELETE FROM xdqhost.dbauth WHERE grantee IN ('U" + std::to_string(::getpid()) + "');" +
              "DELETE FROM xdqhost.tabauth WHERE relschema = '" + pg_ +
              "'; DELETE FROM xdqhost.coltypes WHERE relschema = '" + pg_ +
              "'; DELETE FROM xdqhost.distinct_types WHERE typschema = '" + pg_ + "';");
        // Comes last because it rolls back the open unit of work, closes the connection and drops
        // the schema.
        HostDb::TearDown();
    }

    // Runs host DDL as the product does (prepare, then execute), expecting
    // success.
    void run(const std::string& text) {
        // Inside the class this member hides hosttest::run(), which starts a shell command, so a
        // plain run(...) in a test is always host DDL.
        const std::string t = compose(text, schema_, me_);
        SQLHSTMT h = prepare(t);
        const SQLRETURN rc = SQLExecute(h);
        // Stricter than HostDb::sql(), which also takes SQL_NO_DATA. The check is not fatal: a
        // test goes on after a failed statement unless it looks at HasFailure() itself.
        EXPECT_EQ(rc, SQL_SUCCESS) << t << "\n"
                                   << diag(SQL_HANDLE_STMT, h).state << " "
                                   << diag(SQL_HANDLE_STMT, h).message;
    }
    // Runs host DDL, rewritten, through psql as the PostgreSQL role `role`
    // (given USAGE on the test's schema); true when it succeeds, or with a
    // `refusal` verb, when it is refused with 42501 and "may not <verb>".
    bool asUser(const std::string& role, const std::string& text, const std::string& refusal = "") {
        // psql talks to PostgreSQL directly and knows nothing of the host's dialect, so the text
        // goes through the rewriter here first. A text the rewriter refuses counts as a test
        // failure, not as a refusal by the database.
        const host::sql::Rewrite r = host::sql::rewrite(compose(text, schema_, me_));
        EXPECT_TRUE(r.ok) << r.message;
        if (!r.ok) return false;
        std::string statement = r.text;
        // An expected refusal is checked inside a DO block, because admin() reports nothing but
        // success or failure. The handler catches insufficient_privilege (42501) and swallows it
        // only if the message has "may not <verb>"; another message is raised again. If the
        // statement succeeds, 'not refused' is raised, which is a different condition that the
        // handler does not catch. So psql ends well only for the right refusal.
        if (!refusal.empty()) {
            std::string lit = "'";
            // The statement becomes a string literal for EXECUTE, so its quotes are doubled:
            // VALUES ('a') turns into VALUES (''a'').
            for (char c : r.text) lit += c == '\'' ? std::string("''") : std::string(1, c);
            statement =
                "DO $t$ BEGIN EXECUTE " + lit +
                "'; RAISE EXCEPTION 'not refused'; EXCEPTION WHEN insufficient_privilege THEN IF SQLERRM "
                "NOT LIKE '%may not " +
                refusal + "%' THEN RAISE; END IF; END $t$";
        }
        // USAGE is granted while the session is still the superuser; after SET SESSION
        // AUTHORIZATION the statement runs with the role's own rights. The change of user ends
        // with the psql session. Outside a transaction block psql commits each statement, so what
        // the role changes stays and the test's rollback does not undo it.
        return admin("GRANT USAGE ON SCHEMA " + pg_ + " TO " + role + "; SET SESSION AUTHORIZATION " + role +
                     "; " + statement + ";");
    }
    // Runs host DDL expecting the host's SQLSTATE and SQL code.
    void fails(const std::string& text, const std::string& state, int32_t code) {
        const std::string t = compose(text, schema_, me_);
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        // Registered before the statement runs, so that TearDown frees the handle however the
        // checks below turn out.
        stmts_.push_back(h);
        // prepare() is no use here, since it expects SQLPrepare to succeed, and an error may come
        // as early as that step. SQLExecDirect gives one return code for both steps.
        EXPECT_EQ(SQLExecDirect(h, sqlText(t), SQL_NTS), SQL_ERROR) << t;
        // Read before the handle is used again, since the next call on it replaces its
        // diagnostics.
        const Diag d = diag(SQL_HANDLE_STMT, h);
        EXPECT_EQ(d.state, state) << t << "\n" << d.message;
        EXPECT_EQ(d.code, code) << t << "\n" << d.message;
    }
    // Parameters are bound as character data in the order of the markers, also where they stand
    // for numbers. In the result a NULL shows as "-", which the expected rows below rely on.
    Rows rows(const std::string& text, const std::vector<std::string>& params = {}) {
        return query(compose(text, schema_, me_), params);
    }

    // Host name of the connected user, put in for {ME}.
    std::string me_;
};

// The product's DDL texts, in an order that lets each find what it needs.
const char* const kPartTexts[] = {
    // the scratch table of the partition discovery, with and without IN
    "CREATE TABLE {S}.T1 ( pk integer)  NOT LOGGED INITIALLY",
    "CREATE TABLE {S}.T2 ( pk integer) IN USERSPACE  NOT LOGGED INITIALLY",
    // a log table with its index, view and grants
    "CREATE TABLE \"{S}\".\"LOG1\"  (\"OPERATION\" INTEGER NOT NULL CHECK(OPERATION IN (0,1,2)), \"TIME\" "
    "TIMESTAMP NOT NULL, PK01 INTEGER,PK02 VARCHAR(20)) IN USERSPACE PARTITIONING KEY (PK02,PK01)",
    "CREATE INDEX {S}.\"ILOG1\" ON {S}.\"LOG1\" (\"PK01\"  ASC,\"PK02\"  ASC,  \"TIME\" DESC,   "
    "\"OPERATION\") ",
    "CREATE VIEW \"{S}\".\"VLOG1\"  AS SELECT * FROM \"{S}\".\"LOG1\" ",
    "GRANT SELECT, UPDATE, INSERT, DELETE ON \"{S}\".\"VLOG1\" TO USER \"{ME}\" WITH GRANT OPTION",
    "GRANT SELECT ON\"{S}\".\"VLOG1\" TO USER {ME} WITH GRANT OPTION",
    "GRANT SELECT, UPDATE, INSERT, DELETE ON {S}.VLOG1 TO PUBLIC",
    "ALTER TABLE {S}.LOG1 ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE",
    // catalog tables of the product and the migration's changes to them
    "CREATE TABLE {S}.TTEXTINDEXES (INDEXIDENTIFIER CHAR(8) NOT NULL PRIMARY KEY, INDEXSCHEMA VARCHAR(128) "
    "NOT "
    "NULL, INDEXNAME VARCHAR(128) NOT NULL DEFAULT '', CONSTRAINT TEXTINDEXESIX1 UNIQUE (INDEXSCHEMA, "
    "INDEXNAME)) ",
    "CREATE TABLE {S}.TTEXTCOLUMNS (INDEXIDENTIFIER CHAR(8) NOT NULL, FUNCTIONNAME VARCHAR(18), CONSTRAINT "
    "TEXTCOLUMNSIX0 FOREIGN KEY (INDEXIDENTIFIER) REFERENCES {S}.TTEXTINDEXES (INDEXIDENTIFIER) ON DELETE "
    "CASCADE) ",
    "ALTER TABLE \"{S}\".\"TTEXTINDEXES\" ADD COLUMN \"AUXLOGTABLESCHEMA\" VARCHAR(16) NOT NULL DEFAULT '' "
    "ADD "
    "COLUMN \"AUXLOGTABLENAME\" VARCHAR(48) NOT NULL DEFAULT '' ADD COLUMN \"AUXLOGVIEWSCHEMA\" VARCHAR(16) "
    "NOT "
    "NULL DEFAULT '' ADD COLUMN \"AUXLOGVIEWNAME\" VARCHAR(48) NOT NULL DEFAULT '' ADD COLUMN "
    "\"MQTTABLENAME\" "
    "VARCHAR(32) NOT NULL DEFAULT ''",
    "ALTER TABLE \"{S}\".\"TTEXTCOLUMNS\" DROP FOREIGN KEY TEXTCOLUMNSIX0",
    "ALTER TABLE \"{S}\".\"TTEXTINDEXES\" ADD COLUMN LOCALCONTROLSCHEMA VARCHAR(128) DROP CONSTRAINT "
    "TEXTINDEXESIX1",
    "ALTER TABLE \"{S}\".\"TTEXTCOLUMNS\" ALTER COLUMN \"FUNCTIONNAME\" SET DATA TYPE VARCHAR(128)",
    "CREATE TABLE {S}.TFORMATS (FORMAT INTEGER NOT NULL, NAME VARCHAR(30) NOT NULL WITH DEFAULT, "
    "FUNCTIONNAME "
    "VARCHAR(18), CONSTRAINT \"FormatsIx0\" UNIQUE (FORMAT), CONSTRAINT \"FormatsIx1\" UNIQUE (NAME))",
    "ALTER TABLE \"{S}\".\"TFORMATS\" DROP CONSTRAINT \"FormatsIx0\" DROP CONSTRAINT \"FormatsIx1\"",
    "CREATE TABLE {S}.TDBDEFAULTS (NAME VARCHAR(30) NOT NULL, VALUE VARCHAR(512))",
    "ALTER TABLE \"{S}\".\"TDBDEFAULTS\" ADD CONSTRAINT \"DbDefaultsIx0\" UNIQUE (\"NAME\")",
    "ALTER TABLE \"{S}\".\"TDBDEFAULTS\" DROP CONSTRAINT \"DbDefaultsIx0\"",
    "CREATE ALIAS {S}.A1 FOR {S}.LOG1",
    "CREATE ALIAS {S}.A2 FOR {S}.T2",
    "CREATE DISTINCT TYPE {S}.DOCID AS VARCHAR(64) WITH COMPARISONS",
    // the stored procedure of the command transport and its grant
    "CREATE PROCEDURE \"{S}\".\"TVXSRVSP\" (IN  PBINARYINPUT     BLOB(4096), IN  PCHARACTERINPUT  "
    "CLOB(32000), "
    "OUT PBINARYOUTPUT    BLOB(4096), OUT PCHARACTEROUTPUT CLOB(32000)) SPECIFIC \"{S}\".\"ADMINISTRATION\" "
    "EXTERNAL NAME 'tvxadm!TVXSRVSP' FENCED LANGUAGE C PARAMETER STYLE GENERAL DBINFO",
    "GRANT EXECUTE ON SPECIFIC PROCEDURE \"{S}\".\"ADMINISTRATION\" TO PUBLIC",
    // functions as a function script declares them
    "CREATE FUNCTION {S}.TVXSCORE (VARCHAR(128), BLOB(200K) AS LOCATOR, INTEGER) RETURNS DOUBLE SPECIFIC "
    "{S}.TVX21 EXTERNAL NAME 'tvxudf!TvxScore' LANGUAGE C PARAMETER STYLE SQL NOT DETERMINISTIC FENCED NOT "
    "THREADSAFE RETURNS NULL ON NULL INPUT NO SQL NO EXTERNAL ACTION SCRATCHPAD 200 FINAL CALL DISALLOW "
    "PARALLEL DBINFO ",
    "CREATE FUNCTION {S}.TVXSEARCH (P1 VARCHAR(128), P2 {S}.DOCID) RETURNS TABLE (KEY VARCHAR(64), RANK "
    "DOUBLE) SPECIFIC {S}.TVX1A1 EXTERNAL NAME 'tvxudf!TvxSearch' LANGUAGE C PARAMETER STYLE SQL "
    "NOT DETERMINISTIC FENCED THREADSAFE CALLED ON NULL INPUT NO SQL NO EXTERNAL ACTION SCRATCHPAD FINAL "
    "CALL "
    "DISALLOW PARALLEL CARDINALITY 1000 DBINFO ",
    "grant DBADM on database to {ME}",
};

// Runs the whole list in one unit of work that is never committed, then compares the catalog views
// with what the texts declared, row by row. The second half drops objects and checks what is left.
// Changing a text in kPartTexts therefore usually means changing an expected row here.
TEST_F(Ddl, PartTextsRunAndTheCatalogAnswersAsTheHost) {
    for (const char* text : kPartTexts) run(text);
    // run() does not stop the test, and later texts build on earlier ones, so one failed statement
    // would bring a long tail of misleading catalog mismatches.
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> key{schema_, "LOG1"};
    EXPECT_EQ(rows("SELECT RTRIM(TYPE), RTRIM(DEFINER), TBSPACE FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND "
                   "TABNAME=?",
                   key),
              (Rows{{"T", me_, "USERSPACE"}}));
    // An alias is listed as type A with the table it stands for; a view has no base table, so its
    // column is NULL.
    EXPECT_EQ(rows("SELECT TYPE, BASE_TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME IN ('A1', "
                   "'VLOG1') ORDER BY TABNAME",
                   {schema_}),
              (Rows{{"A", "LOG1"}, {"V", "-"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM {S}.A1"), (Rows{{"0"}}));
    // PARTKEYSEQ is the place in the partitioning key, not in the table: PARTITIONING KEY
    // (PK02,PK01) gives PK02 the 1 and PK01 the 2, and columns outside the key have NULL.
    EXPECT_EQ(rows("SELECT COLNAME, TYPENAME, LENGTH, PARTKEYSEQ FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND "
                   "TABNAME=? ORDER BY COLNO",
                   key),
              (Rows{{"OPERATION", "INTEGER", "4", "-"},
                    {"TIME", "TIMESTAMP", "10", "-"},
                    {"PK01", "INTEGER", "4", "2"},
                    {"PK02", "VARCHAR", "20", "1"}}));
    // By now the table has nine columns: three from CREATE TABLE, five from the first ALTER and
    // LOCALCONTROLSCHEMA from the second. KEYSEQ counts the primary key alone, so the columns of
    // the former UNIQUE constraint do not show up.
    EXPECT_EQ(
        rows("SELECT COLNAME, KEYSEQ FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTINDEXES' AND "
             "KEYSEQ > 0",
             {schema_}),
        (Rows{{"INDEXIDENTIFIER", "1"}}));
    // the ALTERed columns: five added with their defaults, one widened
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTINDEXES'", {schema_}),
        (Rows{{"9"}}));
    // Created as VARCHAR(18) and changed by ALTER COLUMN ... SET DATA TYPE VARCHAR(128).
    EXPECT_EQ(rows("SELECT LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTCOLUMNS' AND "
                   "COLNAME='FUNCTIONNAME'",
                   {schema_}),
              (Rows{{"128"}}));
    EXPECT_EQ(
        rows("SELECT INDNAME, UNIQUERULE, COLCOUNT FROM SYSCAT.INDEXES WHERE TABSCHEMA=? AND TABNAME=?", key),
        (Rows{{"ILOG1", "D", "4"}}));
    // OPERATION was given no direction in CREATE INDEX and must be listed as ascending; TIME is
    // the one column declared DESC.
    EXPECT_EQ(
        rows("SELECT COLNAME, COLORDER FROM SYSCAT.INDEXCOLUSE WHERE INDSCHEMA=? AND INDNAME='ILOG1' ORDER "
             "BY COLSEQ",
             {schema_}),
        (Rows{{"PK01", "A"}, {"PK02", "A"}, {"TIME", "D"}, {"OPERATION", "A"}}));
    EXPECT_EQ(
        rows("SELECT SELECTAUTH, INSERTAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME='VLOG1' AND "
             "GRANTEE='PUBLIC'",
             {schema_}),
        (Rows{{"Y", "Y"}}));
    // The script grants DBADM alone, so the second Y shows that DBADM brings DATAACCESS with it.
    EXPECT_EQ(rows("SELECT DBADMAUTH, DATAACCESSAUTH FROM SYSCAT.DBAUTH WHERE GRANTEE=?", {me_}),
              (Rows{{"Y", "Y"}}));
    EXPECT_EQ(rows("SELECT SOURCENAME, LENGTH FROM SYSCAT.DATATYPES WHERE TYPESCHEMA=? AND TYPENAME='DOCID'",
                   {schema_}),
              (Rows{{"VARCHAR", "64"}}));
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=? FOR READ ONLY",
             {schema_, "ADMINISTRATION"}),
        (Rows{{"1"}}));
    // every parameter counts, OUT ones too
    EXPECT_EQ(rows("SELECT PARM_COUNT FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=?",
                   {schema_, "ADMINISTRATION"}),
              (Rows{{"4"}}));
    // Kept in a variable because the same query runs for each routine and again after the ALTER.
    const char* routine =
        "SELECT \"ROUTINENAME\", \"FENCED\", \"THREADSAFE\" FROM \"SYSCAT\".\"ROUTINES\" WHERE "
        "\"ROUTINESCHEMA\" "
        "= ? AND \"SPECIFICNAME\" = ? FOR READ ONLY";
    // Declared FENCED NOT THREADSAFE, hence Y and N. The ALTER that follows turns both round, and
    // the next check must find N and Y.
    EXPECT_EQ(rows(routine, {schema_, "TVX21"}), (Rows{{"TVXSCORE", "Y", "N"}}));
    run("ALTER SPECIFIC FUNCTION \"{S}\".\"TVX21\" NOT FENCED THREADSAFE");
    EXPECT_EQ(rows(routine, {schema_, "TVX21"}), (Rows{{"TVXSCORE", "N", "Y"}}));
    EXPECT_EQ(rows(routine, {schema_, "TVX1A1"}), (Rows{{"TVXSEARCH", "Y", "Y"}}));
    // The procedure's text says FENCED but nothing about threads, so the Y for THREADSAFE is the
    // default and not a declared value.
    EXPECT_EQ(rows(routine, {schema_, "ADMINISTRATION"}), (Rows{{"TVXSRVSP", "Y", "Y"}}));
    // ROWTYPE C is the result of a scalar function, at ordinal 0, and P is a parameter, counted
    // from 1. BLOB(200K) is listed as 200 * 1024 = 204800, and the LOCATOR flag is set just for
    // the parameter declared AS LOCATOR.
    EXPECT_EQ(
        rows("SELECT ROWTYPE, ORDINAL, TYPENAME, LENGTH, LOCATOR FROM SYSCAT.FUNCPARMS WHERE FUNCSCHEMA=? "
             "AND SPECIFICNAME='TVX21' ORDER BY ROWTYPE, ORDINAL",
             {schema_}),
        (Rows{{"C", "0", "DOUBLE", "8", "N"},
              {"P", "1", "VARCHAR", "128", "N"},
              {"P", "2", "BLOB", "204800", "Y"},
              {"P", "3", "INTEGER", "4", "N"}}));
    // A table function has no C row; its result columns are R rows, numbered from 1 on their own.
    // Built-in types belong to SYSTARQ, while the distinct type keeps the schema it was made in.
    EXPECT_EQ(rows("SELECT ROWTYPE, ORDINAL, PARMNAME, TYPESCHEMA, TYPENAME FROM SYSCAT.FUNCPARMS WHERE "
                   "FUNCSCHEMA=? AND SPECIFICNAME='TVX1A1' ORDER BY ROWTYPE, ORDINAL",
                   {schema_}),
              (Rows{{"P", "1", "P1", "SYSTARQ", "VARCHAR"},
                    {"P", "2", "P2", schema_, "DOCID"},
                    {"R", "1", "KEY", "SYSTARQ", "VARCHAR"},
                    {"R", "2", "RANK", "SYSTARQ", "DOUBLE"}}));
    // Reads the registry table itself, which holds schema names as PostgreSQL has them, so the
    // parameter is the lower-case pg_ and not schema_. EXTERNAL NAME 'tvxudf!TvxScore' is split at
    // the exclamation mark, and the entry point keeps its case. SCRATCHPAD without a size is
    // stored as 100, SCRATCHPAD 200 as 200, and a routine without one as 0.
    const Rows registry = rows(
        "SELECT library, entry, style, scratchpad, finalcall, dbinfo FROM xdqhost.routines "
        "WHERE routineschema = ? ORDER BY specificname",
        {pg_});
    EXPECT_EQ(registry, (Rows{{"tvxadm", "TVXSRVSP", "GENERAL", "0", "0", "1"},
                              {"tvxudf", "TvxSearch", "SQL", "100", "1", "1"},
                              {"tvxudf", "TvxScore", "SQL", "200", "1", "1"}}));

    // The drops, each as the product composes it.
    for (const char* text :
         {"DROP SPECIFIC FUNCTION \"{S}\".\"TVX1A1\"", "DROP SPECIFIC PROCEDURE \"{S}\".\"ADMINISTRATION\"",
          "DROP ALIAS \"{S}\".\"A1\"", "DROP VIEW \"{S}\".\"VLOG1\"", "DROP INDEX {S}.\"ILOG1\"",
          "DROP TABLE \"{S}\".\"T1\"", "DROP TABLE {S}.T2", "DROP DISTINCT TYPE {S}.DOCID"})
        run(text);
    // A2 is still listed although its table T2 has been dropped: an alias outlives its target. A1
    // is gone because it was dropped by name.
    EXPECT_EQ(rows("SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA=? ORDER BY TABNAME", {schema_}),
              (Rows{{"A2"}, {"LOG1"}, {"TDBDEFAULTS"}, {"TFORMATS"}, {"TTEXTCOLUMNS"}, {"TTEXTINDEXES"}}));
    EXPECT_EQ(rows("SELECT SPECIFICNAME FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA=?", {schema_}),
              (Rows{{"TVX21"}}));
    // Dropping the type must remove its registry row as well as the PostgreSQL object, or the
    // type's name would stay taken in the registry.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM xdqhost.distinct_types WHERE typschema = ?", {pg_}), (Rows{{"0"}}));
}

// Describe of a table with every host type: the host's type codes, sizes
// and the distinct type's name, whatever PostgreSQL stores the column as.
TEST_F(Ddl, DescribeGivesTheDeclaredHostTypes) {
    // Made before the table because column C25 is declared with it.
    run("CREATE DISTINCT TYPE {S}.DOCID AS VARCHAR(64) WITH COMPARISONS");
    run("CREATE TABLE {S}.ALLTYPES (C1 CHAR(10), C2 VARCHAR(20), C3 LONG VARCHAR, C4 CHAR(10) FOR BIT DATA, "
        "C5 "
        "VARCHAR(10) FOR BIT DATA, C6 LONG VARCHAR FOR BIT DATA, C7 GRAPHIC(5), C8 VARGRAPHIC(30), C9 LONG "
        "VARGRAPHIC, C10 BLOB(4096), C11 CLOB(200K), C12 DBCLOB(1M), C13 XML, C14 NUMERIC(10,2), C15 "
        "DECIMAL(31,5), "
        "C16 FLOAT, C17 REAL, C18 DOUBLE, C19 DATE, C20 TIME, C21 TIMESTAMP, C22 SMALLINT, C23 INTEGER, C24 "
        "BIGINT, C25 {S}.DOCID NOT NULL, C26 CLOB(2G)) ");
    // One row for each column of ALLTYPES, found by position: C1 is expected[0]. size is the
    // length as declared and octets the length in bytes, which differ for the graphic types at two
    // bytes a character: GRAPHIC(5) has size 5 and 10 octets, DBCLOB(1M) has 1048576 and 2097152.
    struct Expected {
        SQLSMALLINT type;
        SQLUINTEGER size;  // 0: not checked
        SQLSMALLINT digits;
        SQLINTEGER octets;  // -1: not checked
        const char* distinct;
    };
    // The order must follow the column list of CREATE TABLE. FLOAT and DOUBLE share one type code.
    // CLOB(2G) is expected as 2147483647, one less than 2 * 1024 * 1024 * 1024, since that is the
    // largest value a signed 32-bit length can hold.
    const Expected expected[] = {
        {SQL_CHAR, 10, 0, 10, ""},
        {SQL_VARCHAR, 20, 0, 20, ""},
        {SQL_LONGVARCHAR, 32700, 0, 32700, ""},
        {SQL_BINARY, 10, 0, 10, ""},
        {SQL_VARBINARY, 10, 0, 10, ""},
        {SQL_LONGVARBINARY, 32700, 0, 32700, ""},
        {host::cli::SQL_GRAPHIC, 5, 0, 10, ""},
        {host::cli::SQL_VARGRAPHIC, 30, 0, 60, ""},
        {host::cli::SQL_LONGVARGRAPHIC, 16350, 0, 32700, ""},
        {host::cli::SQL_BLOB, 4096, 0, 4096, ""},
        {host::cli::SQL_CLOB, 204800, 0, 204800, ""},
        {host::cli::SQL_DBCLOB, 1048576, 0, 2097152, ""},
        {host::cli::SQL_XML, 0, 0, -1, ""},
        {SQL_DECIMAL, 10, 2, -1, ""},
        {SQL_DECIMAL, 31, 5, -1, ""},
        {SQL_DOUBLE, 0, 0, 8, ""},
        {SQL_REAL, 0, 0, 4, ""},
        {SQL_DOUBLE, 0, 0, 8, ""},
        {SQL_TYPE_DATE, 0, 0, 6, ""},
        {SQL_TYPE_TIME, 0, 0, 6, ""},
        {SQL_TYPE_TIMESTAMP, 0, 0, 16, ""},
        {SQL_SMALLINT, 0, 0, 2, ""},
        {SQL_INTEGER, 0, 0, 4, ""},
        {SQL_BIGINT, 0, 0, 8, ""},
        {SQL_VARCHAR, 64, 0, 64, "DOCID"},
        {host::cli::SQL_CLOB, 2147483647, 0, 2147483647, ""},
    };
    // The statement is prepared but never executed; describing the result needs no cursor, and the
    // table is empty.
    SQLHSTMT h = prepare(compose("SELECT * FROM {S}.ALLTYPES", schema_, me_));
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
    // Fatal, because the loop uses the column number as an index into expected[]; with more
    // columns than rows it would read past the end.
    ASSERT_EQ(cols, static_cast<SQLSMALLINT>(std::size(expected)));
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        const Expected& e = expected[c - 1];
        // Adds the column's name to each failure below, since the checks are the same for all
        // columns.
        SCOPED_TRACE("column C" + std::to_string(c));
        SQLCHAR name[64] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLUINTEGER size = 0;
        ASSERT_EQ(SQLDescribeCol(h, c, name, sizeof name, &nameLen, &type, &size, &digits, &nullable),
                  SQL_SUCCESS)
            << diag(SQL_HANDLE_STMT, h).message;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name)), "C" + std::to_string(c));
        EXPECT_EQ(type, e.type);
        if (e.size) {
            EXPECT_EQ(size, e.size);
        }
        // The scale has a meaning for the decimal types here, so the zeros in the other rows are
        // not compared.
        if (e.type == SQL_DECIMAL) {
            EXPECT_EQ(digits, e.digits);
        }
        SQLINTEGER octets = 0;
        ASSERT_EQ(SQLColAttribute(h, c, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
        if (e.octets >= 0) {
            EXPECT_EQ(octets, e.octets);
        }
        // The attribute is text and comes back through the character buffer, unlike the octet
        // length above, which uses the numeric argument. A column of a built-in type must give an
        // empty name; C25 gives DOCID without its schema.
        char distinct[130] = {0};
        SQLSMALLINT dl = 0;
        ASSERT_EQ(
            SQLColAttribute(h, c, host::cli::SQL_DESC_DISTINCT_TYPE, distinct, sizeof distinct, &dl, nullptr),
            SQL_SUCCESS);
        EXPECT_STREQ(distinct, e.distinct);
    }
    // The catalog shows the declared types too.
    EXPECT_EQ(rows("SELECT TYPESCHEMA, TYPENAME, LENGTH, CODEPAGE FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND "
                   "TABNAME='ALLTYPES' AND COLNAME IN ('C4', 'C11', 'C12', 'C25') ORDER BY COLNO",
                   {schema_}),
              (Rows{{"SYSTARQ", "CHARACTER", "10", "0"},
                    {"SYSTARQ", "CLOB", "204800", "1208"},
                    {"SYSTARQ", "DBCLOB", "1048576", "1200"},
                    {schema_, "DOCID", "64", "1208"}}));
}

// The host's answers to DDL that cannot run, each leaving the unit of work
// usable (the statement savepoints): the object made before stays.
TEST_F(Ddl, ErrorsCarryTheHostCodes) {
    // The column sizes serve the index cases: A with B makes a key of 1000 + 100 = 1100 bytes,
    // over the limit of 1024, and L is a LOB, which cannot be indexed.
    run("CREATE TABLE {S}.T (K INTEGER NOT NULL PRIMARY KEY, A VARCHAR(1000), B VARCHAR(100), L CLOB(1M))");
    run("CREATE VIEW {S}.V AS SELECT K FROM {S}.T");
    // Only the function's name varies with {N}; the specific name is SF each time. A second
    // function made from this text therefore differs in name but collides on the specific name.
    const char* f =
        "CREATE FUNCTION {S}.F{N} (INTEGER) RETURNS INTEGER SPECIFIC {S}.SF EXTERNAL NAME 'lib!f' "
        "LANGUAGE C PARAMETER STYLE SQL";
    // Takes the text by value, since it edits it, and the text must contain {N}: a failed find()
    // would make replace() throw.
    auto numbered = [](std::string t, int n) { return t.replace(t.find("{N}"), 3, std::to_string(n)); };
    run(numbered(f, 1));
    // This view uses both T and F1, so neither DROP TABLE of T nor DROP of the specific function
    // SF can go through in the cases below.
    run("CREATE VIEW {S}.FV AS SELECT {S}.F1(K) AS X FROM {S}.T");
    struct Case {
        const char* text;
        const char* state;
        int32_t code;
    };
    // The cases are grouped by answer: -601 for a name in use, -204 for a missing object, -478 for
    // an object others depend on, -614 for a key that is too long and -612 for a duplicate column.
    // The index on a LOB is reported with the general code -1, so there the SQLSTATE carries the
    // information.
    const Case cases[] = {
        {"CREATE TABLE {S}.T (K INTEGER)", "42710", -601},
        {"CREATE TABLE \"{S}\".\"T\" (K INTEGER) IN USERSPACE", "42710", -601},
        {"CREATE TABLE {S}.T9 (K INTEGER) IN NOSUCHSPACE", "42704", -204},
        {"DROP TABLE {S}.NOSUCH", "42704", -204},
        {"DROP VIEW \"{S}\".\"NOSUCH\"", "42704", -204},
        {"DROP SPECIFIC FUNCTION \"{S}\".\"NOSUCH\"", "42704", -204},
        {"DROP ALIAS {S}.NOSUCH", "42704", -204},
        {"DROP TABLE \"{S}\".\"T\"", "42893", -478},
        {"DROP SPECIFIC FUNCTION {S}.SF", "42893", -478},
        {"CREATE INDEX {S}.I1 ON {S}.T (A, B)", "54008", -614},
        {"CREATE INDEX {S}.I2 ON {S}.T (L)", "42962", -1},
        {"ALTER TABLE \"{S}\".\"T\" ADD COLUMN \"A\" INTEGER", "42711", -612},
        {"ALTER TABLE \"{S}\".\"T\" DROP FOREIGN KEY NOSUCH", "42704", -204},
        {"ALTER SPECIFIC FUNCTION {S}.NOSUCH NOT FENCED THREADSAFE", "42704", -204},
        {"GRANT SELECT ON {S}.NOSUCH TO PUBLIC", "42704", -204},
    };
    // All cases share one open unit of work. PostgreSQL refuses further statements in a
    // transaction after an error, so a case that was not undone on its own would make the next one
    // fail with a different state.
    for (const Case& c : cases) fails(c.text, c.state, c.code);
    // A declared routine whose library is not installed fails when called.
    fails("VALUES {S}.F1(1)", "42724", -444);
    // F2 is a new name with the same parameters, so the answer comes from the specific name SF
    // alone.
    const std::string second = numbered(f, 2);
    fails(second.c_str(), "42710", -601);
    // what ran before the failures is still there and commits
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME IN ('T', 'V', 'FV')",
                   {schema_}),
              (Rows{{"3"}}));
    // One routine: F1. The refused F2 must not have left a row.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA=?", {schema_}), (Rows{{"1"}}));
    // a key of exactly 1024 bytes is accepted
    run("ALTER TABLE {S}.T ADD COLUMN C VARCHAR(24)");
    // 1000 bytes for A and 24 for C make exactly 1024, which shows that the limit itself is
    // allowed.
    run("CREATE INDEX {S}.I3 ON {S}.T (A, C)");
}

// The host tells routines apart by schema, name and number of parameters:
// another declaration of that signature is 42723 whatever its types and
// specific name, before the specific name is looked at (42710).
TEST_F(Ddl, ASignatureInUseIs42723BeforeTheSpecificName) {
    // Held in a variable because the very same text is run a second time further down.
    const char* declared =
        "CREATE PROCEDURE {S}.P (IN A BLOB(10), OUT B CLOB(10)) SPECIFIC {S}.P1 EXTERNAL NAME 'lib!p' "
        "LANGUAGE C PARAMETER STYLE GENERAL";
    run(declared);
    // Collides on both counts, the signature (P with two parameters) and the specific name P1.
    // Getting 42723 and not 42710 shows which check comes first.
    fails(
        "CREATE PROCEDURE {S}.P (IN A INTEGER, OUT B INTEGER) SPECIFIC {S}.P1 EXTERNAL NAME 'lib!p' "
        "LANGUAGE C PARAMETER STYLE GENERAL",
        "42723", -454);
    // With the free specific name P2 and other parameter types, the name and the number of
    // parameters are all that is left to collide on.
    fails(
        "CREATE PROCEDURE {S}.P (IN A INTEGER, OUT B INTEGER) SPECIFIC {S}.P2 EXTERNAL NAME 'lib!p' "
        "LANGUAGE C PARAMETER STYLE GENERAL",
        "42723", -454);
    // the same types again: PostgreSQL's own answer, the same SQLSTATE
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    stmts_.push_back(h);
    EXPECT_EQ(SQLExecDirect(h, sqlText(compose(declared, schema_, me_)), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42723");
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).code, -454);
    // another number of parameters, or a function of the name, is another
    // routine; a specific name in use is still 42710
    run("CREATE PROCEDURE {S}.P (IN A INTEGER) SPECIFIC {S}.P3 EXTERNAL NAME 'lib!p' LANGUAGE C PARAMETER "
        "STYLE GENERAL");
    // Two parameters like the first procedure P, yet accepted: functions and procedures are told
    // apart even under one name and parameter count.
    run("CREATE FUNCTION {S}.P (INTEGER, INTEGER) RETURNS INTEGER SPECIFIC {S}.P4 EXTERNAL NAME 'lib!f' "
        "LANGUAGE C PARAMETER STYLE SQL");
    fails(
        "CREATE PROCEDURE {S}.Q (IN A INTEGER) SPECIFIC {S}.P1 EXTERNAL NAME 'lib!p' LANGUAGE C PARAMETER "
        "STYLE GENERAL",
        "42710", -601);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // The refused declarations must leave nothing behind: P2 is missing, and P1 is there once.
    EXPECT_EQ(rows("SELECT SPECIFICNAME FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA=? ORDER BY 1", {schema_}),
              (Rows{{"P1"}, {"P3"}, {"P4"}}));
}

// DDL is transactional: a rollback takes the objects and their registry rows.
TEST_F(Ddl, RollbackLeavesNeitherObjectNorRegistryRow) {
    // The objects are chosen so that each registry counted below gets a row: the partitioned table
    // with a CLOB column, the routine, the distinct type and the alias. The grant adds a row that
    // SYSCAT.DBAUTH would show.
    run("CREATE TABLE {S}.R1 (K INTEGER, C CLOB(1K)) IN USERSPACE PARTITIONING KEY (K)");
    run("CREATE FUNCTION {S}.RF (INTEGER) RETURNS INTEGER SPECIFIC {S}.RF1 EXTERNAL NAME 'lib!f' LANGUAGE C "
        "PARAMETER STYLE SQL");
    run("CREATE DISTINCT TYPE {S}.RT AS BLOB(1M)");
    run("CREATE ALIAS {S}.RA FOR {S}.R1");
    run("grant DBADM on database to USER U{PID}");
    // Two, because SYSCAT.TABLES lists the alias RA beside the table R1. The check before the
    // rollback matters: without it, the zeros afterwards could also mean that nothing was ever
    // made.
    ASSERT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=?", {schema_}), (Rows{{"2"}}));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    // Counts cannot be negative, so a sum of 0 means that each of them is 0. SYSCAT.SCHEMATA takes
    // no part in the result; cut to one row, it only gives the SELECT something to read from.
    EXPECT_EQ(
        rows("SELECT (SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=?) + (SELECT COUNT(*) FROM "
             "SYSCAT.ROUTINES WHERE ROUTINESCHEMA=?) + (SELECT COUNT(*) FROM SYSCAT.DATATYPES WHERE "
             "TYPESCHEMA=?) + (SELECT COUNT(*) FROM SYSCAT.DBAUTH WHERE GRANTEE=?) FROM SYSCAT.SCHEMATA "
             "FETCH FIRST 1 ROWS ONLY",
             {schema_, schema_, schema_, "U" + std::to_string(::getpid())}),
        (Rows{{"0"}}));
    // The same sum over the registry tables themselves, by the PostgreSQL name of the schema, so
    // that a row the catalog views would not show is found too.
    EXPECT_EQ(
        rows("SELECT (SELECT COUNT(*) FROM xdqhost.tables WHERE relschema = ?) + (SELECT COUNT(*) FROM "
             "xdqhost.coltypes WHERE relschema = ?) + (SELECT COUNT(*) FROM xdqhost.routines WHERE "
             "routineschema = ?) + (SELECT COUNT(*) FROM xdqhost.distinct_types WHERE typschema = ?) + "
             "(SELECT COUNT(*) FROM xdqhost.aliases WHERE relschema = ?) FROM SYSCAT.SCHEMATA FETCH FIRST 1 "
             "ROWS ONLY",
             {pg_, pg_, pg_, pg_, pg_}),
        (Rows{{"0"}}));
}

// DATAACCESS reads and changes the data of every table of its database,
// one made after the grant too, but does not change the host's registries
// and reads no table of another database; the host catalog shows no grant for it. DBADM brings
// it, and the rights go with the authority.
TEST_F(Ddl, DataaccessReachesTheDatabasesDataOnly) {
    // The host knows the user as U<pid>, PostgreSQL the role as u<pid>: u goes into host
    // statements and role into what psql runs.
    const std::string id = std::to_string(::getpid()), u = "U" + id, role = "u" + id;
    // Several tests of this file use the same role name, so one left by an earlier test of this
    // process is dropped first.
    ASSERT_TRUE(admin("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN;"));
    // Roles belong to the whole cluster, so the user can connect to the second database as well;
    // the table there shows whether the authority reaches over.
    ASSERT_TRUE(
        admin("DROP TABLE IF EXISTS public.other" + id + "; CREATE TABLE public.other" + id + " (k int);",
              "tvxrem"));
    run("CREATE TABLE {S}.D (K INTEGER)");
    run("INSERT INTO {S}.D VALUES (1)");
    // asUser() works in another session and would not see the table or its row before this commit.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // Each grant has to be committed before asUser() can feel it. The ASSERT leaves the lambda
    // only, not the test.
    const auto grant = [&](const std::string& statement) {
        run(statement);
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    };
    const std::string readOther =
        "SET SESSION AUTHORIZATION " + role + "; SELECT k FROM public.other" + id + ";";
    // The starting point: without a grant the read fails, so the successes below are owed to the
    // authority.
    EXPECT_FALSE(asUser(role, "SELECT K FROM {S}.D"));

    grant("GRANT DATAACCESS ON DATABASE TO USER " + u);
    EXPECT_TRUE(asUser(role, "SELECT K FROM {S}.D"));
    EXPECT_TRUE(asUser(role, "UPDATE {S}.D SET K = 2"));
    // Made after the grant: the authority must cover new tables and views without being granted
    // again.
    run("CREATE TABLE {S}.LATER (K INTEGER)");
    run("CREATE VIEW {S}.LATERV AS SELECT K FROM {S}.LATER");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_TRUE(asUser(role, "INSERT INTO {S}.LATER VALUES (1)"));
    EXPECT_TRUE(asUser(role, "SELECT K FROM {S}.LATERV"));
    EXPECT_FALSE(asUser(role, "INSERT INTO XDQHOST.DBAUTH VALUES ('" + u + "', 'SECADM')"));
    EXPECT_FALSE(admin(readOther, "tvxrem"));
    // The access is carried by grantees whose names begin with XDQHOST; they are an inner matter
    // and must not appear in the host's catalog.
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND GRANTEE LIKE 'XDQHOST%'", {schema_}),
        (Rows{{"0"}}));

    grant("REVOKE DATAACCESS ON DATABASE FROM USER " + u);
    EXPECT_FALSE(asUser(role, "SELECT K FROM {S}.D"));
    // DATAACCESS was revoked just before, so the read that follows works only because DBADM brings
    // it.
    grant("GRANT DBADM ON DATABASE TO USER " + u);
    EXPECT_TRUE(asUser(role, "SELECT K FROM {S}.D"));
    // Takes DATAACCESS away while DBADM stays granted: it can be revoked on its own, and access to
    // the data ends with it.
    grant("REVOKE DATAACCESS ON DATABASE FROM USER " + u);
    EXPECT_FALSE(asUser(role, "SELECT K FROM {S}.D"));
    // TearDown cleans the first database only.
    admin("DROP TABLE IF EXISTS public.other" + id + ";", "tvxrem");
}

// A column's type changes under the views over it, and the views over
// those: they are made again in the same unit of work with their column
// names, privileges and registry rows, and a view the new type breaks fails
// the statement, which then changes nothing.
TEST_F(Ddl, AColumnTypeChangesUnderItsViewsWhichAreMadeAgain) {
    const std::string id = std::to_string(::getpid()), u = "U" + id;
    ASSERT_TRUE(admin("DROP ROLE IF EXISTS u" + id + "; CREATE ROLE u" + id + " LOGIN;"));
    // F is the column that changes. V1 reads it under the new name NAME, V2 reads V1 and so
    // depends on it at second hand, and VG reads just G to show that an unrelated column keeps its
    // length.
    run("CREATE TABLE {S}.TR (A INTEGER, F VARCHAR(18), G VARCHAR(18))");
    run("INSERT INTO {S}.TR VALUES (1, 'one', 'x')");
    run("CREATE VIEW {S}.V1 (K, NAME) AS SELECT A, F FROM {S}.TR");
    run("CREATE VIEW {S}.V2 AS SELECT NAME FROM {S}.V1 WHERE K > 0");
    run("CREATE VIEW {S}.VG AS SELECT G FROM {S}.TR");
    run("GRANT SELECT ON {S}.V2 TO PUBLIC");
    run("GRANT CONTROL ON {S}.V1 TO USER " + u);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // The same query runs before the change, after it and after the rollback, so the results can
    // be compared directly.
    const auto lengths = [&] {
        return rows(
            "SELECT TABNAME, COLNAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND COLNAME IN "
            "('F', 'NAME', 'G') ORDER BY TABNAME, COLNAME",
            {schema_});
    };
    const auto rights = [&] {
        return rows(
            "SELECT TABNAME, GRANTEE, CONTROLAUTH, SELECTAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? "
            "AND GRANTEE IN ('PUBLIC', ?) ORDER BY TABNAME, GRANTEE",
            {schema_, u});
    };
    const Rows before = lengths(), granted = rights();
    ASSERT_EQ(before, (Rows{{"TR", "F", "18"},
                            {"TR", "G", "18"},
                            {"V1", "NAME", "18"},
                            {"V2", "NAME", "18"},
                            {"VG", "G", "18"}}));
    // CONTROL on V1 also shows as SELECT, while the plain grant on V2 gives no CONTROL.
    ASSERT_EQ(granted, (Rows{{"V1", u, "Y", "Y"}, {"V2", "PUBLIC", "N", "Y"}}));

    // Both views must follow from 18 to 128 under the name NAME, while G and VG stay at 18.
    run("ALTER TABLE \"{S}\".\"TR\" ALTER COLUMN \"F\" SET DATA TYPE VARCHAR(128)");
    EXPECT_EQ(lengths(), (Rows{{"TR", "F", "128"},
                               {"TR", "G", "18"},
                               {"V1", "NAME", "128"},
                               {"V2", "NAME", "128"},
                               {"VG", "G", "18"}}));
    // The views are new objects to PostgreSQL, so unchanged rights mean that the grants were put
    // back after they were made again.
    EXPECT_EQ(rights(), granted);
    EXPECT_EQ(rows("SELECT NAME FROM {S}.V2"), (Rows{{"one"}}));
    // The same unit of work: a rollback gives back the old views.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(lengths(), before);
    EXPECT_EQ(rights(), granted);

    // A view that no longer fits the new type: nothing changes.
    run("CREATE VIEW {S}.V3 AS SELECT F FROM {S}.TR WHERE A = 1");
    // Committed so that the failing ALTER below is measured against a settled state.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // With A as VARCHAR the condition A = 1 of V3 compares text with an integer, for which
    // PostgreSQL has no operator. The change of F to VARCHAR(64) would be fine by itself; it
    // shares the statement to show that the good half is undone with the bad one.
    fails(
        "ALTER TABLE {S}.TR ALTER COLUMN A SET DATA TYPE VARCHAR(10) ALTER COLUMN F SET DATA TYPE "
        "VARCHAR(64)",
        "42884", -1);
    EXPECT_EQ(rows("SELECT COLNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TR' "
                   "ORDER BY COLNO",
                   {schema_}),
              (Rows{{"A", "INTEGER", "4"}, {"F", "VARCHAR", "18"}, {"G", "VARCHAR", "18"}}));
    // V1, V2, VG and V3: each view is still there after the failed attempt.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TYPE='V'", {schema_}),
              (Rows{{"4"}}));
    EXPECT_EQ(rights(), granted);
    EXPECT_EQ(rows("SELECT NAME FROM {S}.V2"), (Rows{{"one"}}));
}

// CAST names the host's types as PostgreSQL knows them: casts of values,
// of parameters and of columns, to built-in and to distinct types, in a
// query and in a view.
TEST_F(Ddl, CastsToHostTypesRunOnPostgres) {
    run("CREATE DISTINCT TYPE {S}.PRICE AS DECIMAL(9,2) WITH COMPARISONS");
    run("CREATE TABLE {S}.GOODS (K INTEGER, COST {S}.PRICE, NOTE CLOB(1K))");
    run("INSERT INTO {S}.GOODS VALUES (1, CAST(2.5 AS {S}.PRICE), CAST('cheap' AS CLOB(1K)))");
    // GRAPHIC(6) has a fixed length, so the five letters of "cheap" come back with one blank
    // behind them. The two markers have no type of their own and get it from the CAST around them.
    EXPECT_EQ(rows("SELECT CAST(COST AS DOUBLE), CAST(NOTE AS VARCHAR(10)), CAST(K AS DOUBLE PRECISION), "
                   "CAST(NOTE AS GRAPHIC(6)), CAST(? AS DBCLOB(10)), CAST(? AS FLOAT) FROM {S}.GOODS",
                   {"text", "0.25"}),
              (Rows{{"2.5", "cheap", "1", "cheap ", "text", "0.25"}}));
    run("CREATE VIEW {S}.COSTS AS SELECT CAST(COST AS DOUBLE) AS D, CAST(NOTE AS CLOB(100)) AS C FROM "
        "{S}.GOODS");
    EXPECT_EQ(rows("SELECT D, C FROM {S}.COSTS"), (Rows{{"2.5", "cheap"}}));
    // The catalog must name the host types of the CAST expressions, though the view columns have
    // no declaration of their own.
    EXPECT_EQ(rows("SELECT COLNAME, TYPENAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='COSTS' "
                   "ORDER BY COLNO",
                   {schema_}),
              (Rows{{"D", "DOUBLE"}, {"C", "CLOB"}}));
}

// Unqualified, the table and a distinct type are the current schema's, also
// when views over the column are made again around the change.
TEST_F(Ddl, AnUnqualifiedTableChangesAColumnTypeUnderItsViews) {
    // These objects live in the user's own schema and not in the test's, so the process id keeps
    // parallel test processes apart.
    const std::string id = std::to_string(::getpid()), t = "ALT" + id, v = "VALT" + id, d = "DALT" + id;
    run("CREATE TABLE " + t + " (A INTEGER, F VARCHAR(18))");
    run("INSERT INTO " + t + " VALUES (1, 'one')");
    run("CREATE VIEW " + v + " AS SELECT F FROM " + t);
    run("CREATE DISTINCT TYPE " + d + " AS VARCHAR(64) WITH COMPARISONS");
    const auto types = [&] {
        return rows(
            "SELECT TABNAME, TYPENAME, LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND COLNAME='F' "
            "ORDER BY TABNAME",
            {me_});
    };
    ASSERT_EQ(types(), (Rows{{t, "VARCHAR", "18"}, {v, "VARCHAR", "18"}}));
    run("ALTER TABLE " + t + " ALTER COLUMN F SET DATA TYPE VARCHAR(40)");
    EXPECT_EQ(types(), (Rows{{t, "VARCHAR", "40"}, {v, "VARCHAR", "40"}}));
    // The type's name is unqualified too and must be found in the same schema. The column is then
    // listed under the type's name with the length 64 of its source type, and the view follows.
    run("ALTER TABLE " + t + " ALTER COLUMN F SET DATA TYPE " + d);
    EXPECT_EQ(types(), (Rows{{t, d, "64"}, {v, d, "64"}}));
    EXPECT_EQ(rows("SELECT F FROM " + v), (Rows{{"one"}}));
    // TearDown drops only the test's own schema, so this rollback is what removes the objects;
    // nothing before it may be committed.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME IN (?, ?)", {me_, t, v}),
              (Rows{{"0"}}));
}

// An unqualified name lives in the caller's own schema, which the host
// creates on first use.
// An SQL-bodied scalar function: its body names its parameters and reads
// tables, it is called on NULL input unless it says otherwise, it takes
// nothing that only an external routine has, and DROP FUNCTION drops it.
TEST_F(Ddl, SqlBodiedScalarFunctionsRunTheirRewrittenExpression) {
    run("CREATE TABLE {S}.T (K INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    for (const char* row : {"1, 'A'", "2, 'B'", "3, 'A'"})
        run(std::string("INSERT INTO {S}.T VALUES (") + row + ")");
    // PNAME and PKEY stand beside the columns NAME and K in the body, so the body has to tell
    // parameters from columns.
    run("CREATE FUNCTION {S}.MATCHES (PNAME VARCHAR(20), PKEY INTEGER) RETURNS INTEGER LANGUAGE SQL "
        "READS SQL DATA NO EXTERNAL ACTION DETERMINISTIC "
        "RETURN (SELECT COUNT(*) FROM {S}.T WHERE NAME = PNAME OR K = PKEY)");
    run("CREATE FUNCTION {S}.ISNULL (P VARCHAR(20)) RETURNS INTEGER LANGUAGE SQL "
        "RETURN CASE WHEN P IS NULL THEN 1 ELSE 0 END");
    run("CREATE FUNCTION {S}.STRICTONE (P VARCHAR(20)) RETURNS INTEGER LANGUAGE SQL "
        "RETURNS NULL ON NULL INPUT RETURN 1");
    // 'A' matches rows 1 and 3 by name and the key 2 matches row 2, which makes 3.
    EXPECT_EQ(rows("VALUES {S}.MATCHES('A', 2)"), (Rows{{"3"}}));
    // A comparison with NULL is not true for any row, so the name matches nothing and the key
    // alone gives 1. It also shows that the body runs when an argument is NULL.
    EXPECT_EQ(rows("VALUES {S}.MATCHES(CAST(NULL AS VARCHAR(20)), 2)"), (Rows{{"1"}}));
    EXPECT_EQ(rows("VALUES {S}.ISNULL(CAST(NULL AS VARCHAR(20)))"), (Rows{{"1"}}));
    // RETURNS NULL ON NULL INPUT skips the body, so the answer is NULL and not the constant 1. The
    // last check of this test gives the function a value and gets 1.
    EXPECT_EQ(rows("VALUES {S}.STRICTONE(CAST(NULL AS VARCHAR(20)))"), (Rows{{"-"}}));

    // Each text breaks one rule: a table result, an external name, changing data, no RETURN, a
    // RETURN without an expression, a second statement behind the body, and a procedure in place
    // of a function.
    for (const char* refused : {
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS TABLE (C INTEGER) LANGUAGE SQL RETURN P",
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS INTEGER LANGUAGE SQL EXTERNAL NAME 'lib!f' RETURN P",
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS INTEGER LANGUAGE SQL MODIFIES SQL DATA RETURN P",
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS INTEGER LANGUAGE SQL",
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS INTEGER LANGUAGE SQL RETURN",
             "CREATE FUNCTION {S}.F (P INTEGER) RETURNS INTEGER LANGUAGE SQL RETURN P; DROP TABLE {S}.T",
             "CREATE PROCEDURE {S}.F (IN P INTEGER) LANGUAGE SQL RETURN P",
         }) {
        // Only the rewriter is asked and nothing is sent to the database, so the DROP TABLE in one
        // of the texts cannot touch T.
        const host::sql::Rewrite r = host::sql::rewrite(compose(refused, schema_, me_));
        EXPECT_FALSE(r.ok) << refused;
    }

    run("DROP FUNCTION {S}.MATCHES");
    // Shows that DROP FUNCTION found the function by its plain name, without SPECIFIC or a
    // parameter list.
    fails("VALUES {S}.MATCHES('A', 2)", "42884", -1);
    run("DROP FUNCTION {S}.ISNULL RESTRICT");
    EXPECT_EQ(rows("VALUES {S}.STRICTONE('X')"), (Rows{{"1"}}));
}

// Creates and drops a table without naming a schema and finds it under the user's name. Both
// happen in one unit of work that is not committed, so a failure midway leaves no table behind.
TEST_F(Ddl, UnqualifiedNamesUseTheImplicitSchema) {
    const std::string t = "IMPL" + std::to_string(::getpid());
    run("CREATE TABLE " + t + " (K INTEGER NOT NULL, PRIMARY KEY (K))");
    // No schema in the condition: the one expected row shows that the table exists exactly once,
    // in the user's schema. Without a PARTITIONING KEY clause, the primary key column K becomes
    // the partitioning key, hence PARTKEYSEQ 1.
    EXPECT_EQ(rows("SELECT TABSCHEMA, COLNAME, KEYSEQ, PARTKEYSEQ FROM SYSCAT.COLUMNS WHERE TABNAME=?", {t}),
              (Rows{{me_, "K", "1", "1"}}));
    run("DROP TABLE " + t);
    // Registry names are in lower case, so the name is built again with "impl" and not taken from
    // t.
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM xdqhost.tables WHERE relname = ?", {"impl" + std::to_string(::getpid())}),
        (Rows{{"0"}}));
}

// A schema made implicitly bounds no reading: every user may look into it,
// so an object's own privileges decide (a routine's EXECUTE alone lets a
// user call it).
TEST_F(Ddl, AnImplicitSchemaIsOpenToEveryUser) {
    const std::string id = std::to_string(::getpid()), schema = "OPEN" + id, pg = "open" + id;
    // This schema is not the fixture's and the test commits it, so a leftover of an earlier
    // process with the same id is cleared first; the point is that the host makes the schema
    // itself.
    ASSERT_TRUE(admin("DROP SCHEMA IF EXISTS " + pg +
                      " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = '" + pg + "';"));
    run("CREATE TABLE " + schema + ".A (K INTEGER)");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // admin() reports nothing but success or failure, so the block raises an exception when PUBLIC
    // lacks USAGE.
    EXPECT_TRUE(admin("DO $$ BEGIN IF NOT has_schema_privilege('public', '" + pg +
                      "', 'USAGE') THEN RAISE EXCEPTION 'closed'; END IF; END $$;"));
    // Removes what TearDown does not know of.
    admin("DROP SCHEMA IF EXISTS " + pg + " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = '" + pg +
          "';");
}

// Two sessions creating objects in one new schema at once both succeed: the
// second waits for the first's schema and then finds it made.
TEST_F(Ddl, TwoSessionsCreatingOneNewSchemaBothSucceed) {
    const std::string id = std::to_string(::getpid()), schema = "RACE" + id, pg = "race" + id;
    ASSERT_TRUE(admin("DROP SCHEMA IF EXISTS " + pg +
                      " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = '" + pg + "';"));
    // Makes the schema and leaves the unit of work open, so that the second session meets a schema
    // that is being created but not yet committed.
    run("CREATE TABLE " + schema + ".A (K INTEGER)");
    std::string outcome;
    std::atomic<bool> connected = false;
    // The second session needs a connection of its own, as dbc_ is in the middle of its unit of
    // work; the environment handle is shared. The thread makes no test assertions and hands its
    // result over in outcome, which is read only after join().
    std::thread other([&] {
        SQLHDBC dbc = nullptr;
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                          SQL_NTS);
        SQLConnect(dbc, sqlText(kAlias), SQL_NTS, sqlText(""), SQL_NTS, sqlText(""), SQL_NTS);
        SQLHSTMT h = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
        // Set once the connection is made, just before the statement that is to block, so the
        // polling does not use up its attempts while the session is still connecting.
        connected = true;
        const SQLRETURN rc = SQLExecDirect(h, sqlText("CREATE TABLE " + schema + ".B (K INTEGER)"), SQL_NTS);
        outcome = rc == SQL_SUCCESS ? "ok"
                                    : diag(SQL_HANDLE_STMT, h).state + " " + diag(SQL_HANDLE_STMT, h).message;
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        // Commits table B, so that the first session can count it afterwards.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    });
    // The other session must be waiting on this one's schema before it commits.
    while (!connected) std::this_thread::yield();
    bool waiting = false;
    // Each attempt starts a psql that fails until some session waits for a lock while its
    // statement names the rewritten table "race<pid>"."b". The probe's own text contains that name
    // too, but its locks are granted, so it does not find itself. The limit of 2000 keeps the test
    // from hanging if no wait ever happens.
    for (int i = 0; i < 2000 && !waiting; ++i)
        waiting = admin(
            "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_stat_activity a USING (pid) "
            "WHERE NOT l.granted AND a.query LIKE '%\"" +
            pg + "\".\"b\"%') THEN RAISE EXCEPTION 'not yet'; END IF; END $$;");
    // Not fatal, because the commit and the join below have to run even then: the other session
    // may be blocked until the commit, and destroying a thread that was not joined ends the
    // process.
    EXPECT_TRUE(waiting) << "the second session never waited";
    // Releases the schema to the waiting session, which must then find it made and add its own
    // table.
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    other.join();
    EXPECT_EQ(outcome, "ok");
    // Tables A and B, in one schema.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA=?", {schema}), (Rows{{"2"}}));
    admin("DROP SCHEMA IF EXISTS " + pg + " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = '" + pg +
          "';");
}

// Rights: the registry functions act as the package owner and check the
// caller first, and a grant PostgreSQL would only warn about is refused.
TEST_F(Ddl, GrantsNeedTheRightAndDbadmShowsInTheAuthorityList) {
    const std::string id = std::to_string(::getpid()), u = "U" + id, pgu = "u" + id;
    // The group is a role that cannot log in, the user one that can; the host statements below
    // name them with GROUP and USER.
    ASSERT_TRUE(admin("DROP ROLE IF EXISTS " + pgu + "; CREATE ROLE " + pgu +
                      " LOGIN; DROP ROLE IF EXISTS g" + id + "; CREATE ROLE g" + id + " NOLOGIN;"));
    run("CREATE TABLE {S}.G (K INTEGER)");
    run("GRANT INSERT ON {S}.G TO GROUP G" + id);
    EXPECT_EQ(rows("SELECT GRANTEETYPE, INSERTAUTH, SELECTAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND "
                   "TABNAME='G' AND GRANTEE=?",
                   {schema_, "G" + id}),
              (Rows{{"G", "Y", "N"}}));
    run("GRANT SELECT ON TABLE {S}.G TO USER " + u);
    run("GRANT CONTROL ON {S}.G TO USER " + u);
    EXPECT_EQ(rows("SELECT CONTROLAUTH, SELECTAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME='G' AND "
                   "GRANTEE=?",
                   {schema_, u}),
              (Rows{{"Y", "Y"}}));
    // CONTROL brought every privilege; revoking it takes them all (this host
    // does not tell the implied ones from those granted on their own).
    run("REVOKE CONTROL ON {S}.G FROM USER " + u);
    // SELECT had been granted on its own before CONTROL, yet no row is left at all.
    EXPECT_TRUE(rows("SELECT CONTROLAUTH FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME='G' AND GRANTEE=?",
                     {schema_, u})
                    .empty());
    // Given again because the REVOKE took it; the refusals below are meant for a user who can read
    // the table but may not pass that right on.
    run("GRANT SELECT ON TABLE {S}.G TO USER " + u);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // As that user (who holds SELECT without the grant option), each grant is
    // refused with 42501.
    for (const char* text : {"GRANT SELECT ON {S}.G TO PUBLIC", "GRANT CONTROL ON {S}.G TO PUBLIC",
                             "grant DBADM on database to " /* + u */}) {
        std::string t = text;
        // The last text ends in a blank and gets the user's own name, so there the user tries to
        // make itself DBADM.
        if (t.back() == ' ') t += u;
        EXPECT_TRUE(asUser(pgu, t, "grant")) << t;
    }
    const char* list =
        "SELECT AUTHORITY, D_USER FROM TABLE(SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U')) AS T "
        "WHERE AUTHORITY IN ('DBADM', 'DATAACCESS') ORDER BY AUTHORITY";
    // The function returns a row for each authority even when the user does not hold it, so "not
    // granted" is an N and not a missing row.
    EXPECT_EQ(rows(list, {u}), (Rows{{"DATAACCESS", "N"}, {"DBADM", "N"}}));
    run("GRANT DBADM ON DATABASE TO USER " + u);
    EXPECT_EQ(rows(list, {u}), (Rows{{"DATAACCESS", "Y"}, {"DBADM", "Y"}}));
    // REVOKE DBADM takes what DBADM brought, as REVOKE CONTROL does
    run("REVOKE DBADM ON DATABASE FROM USER " + u);
    EXPECT_EQ(rows(list, {u}), (Rows{{"DATAACCESS", "N"}, {"DBADM", "N"}}));
    // Ends the unit of work first, as its uncommitted grants could hold locks that the clean-up in
    // the other session would wait for.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    // PostgreSQL does not drop a role that still holds privileges, so the USAGE from asUser() and
    // the remaining grants are removed before DROP ROLE.
    admin("REVOKE ALL ON SCHEMA " + pg_ + " FROM " + pgu + "; DROP OWNED BY " + pgu + ", g" + id +
          "; DROP ROLE " + pgu + ", g" + id + ";");
}

// The administrative authorities are the database owner's to grant and
// revoke: a user left with ACCESSCTRL cannot give itself DBADM back, nor
// take or give the others; it still grants the rest.
TEST_F(Ddl, OnlyTheDatabaseOwnerGrantsTheAdministrativeAuthorities) {
    const std::string id = std::to_string(::getpid()), u = "U" + id, pgu = "u" + id;
    ASSERT_TRUE(admin("DROP ROLE IF EXISTS " + pgu + "; CREATE ROLE " + pgu + " LOGIN;"));
    // Granted and taken back first, so the user is one who once was DBADM; nothing of that may be
    // left to help it below.
    run("GRANT DBADM ON DATABASE TO USER " + u);
    run("REVOKE DBADM ON DATABASE FROM USER " + u);
    run("GRANT ACCESSCTRL ON DATABASE TO USER " + u);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    for (const std::string verb : {"GRANT", "REVOKE"})
        for (const char* authority : {"DBADM", "DATAACCESS", "ACCESSCTRL", "SECADM"}) {
            // Two verbs with four authorities make eight attempts, and each must be refused with
            // its own wording, "may not grant" or "may not revoke". Among them is the user's
            // attempt to revoke the ACCESSCTRL it does hold.
            const std::string t =
                verb + " " + authority + " ON DATABASE " + (verb == "GRANT" ? "TO" : "FROM") + " USER " + u;
            EXPECT_TRUE(asUser(pgu, t, verb == "GRANT" ? "grant" : "revoke")) << t;
        }
    const std::string held = "SELECT AUTHORITY FROM XDQHOST.DBAUTH WHERE GRANTEE=? ORDER BY AUTHORITY";
    // ACCESSCTRL alone: no refused GRANT added a row and no refused REVOKE removed one.
    EXPECT_EQ(rows(held, {u}), (Rows{{"ACCESSCTRL"}}));
    // Shows that the refusals come from the kind of authority: ACCESSCTRL still lets the user
    // grant CREATETAB, even to itself. asUser() commits, so the next check sees the row from this
    // connection.
    EXPECT_TRUE(asUser(pgu, "GRANT CREATETAB ON DATABASE TO USER " + u));
    EXPECT_EQ(rows(held, {u}), (Rows{{"ACCESSCTRL"}, {"CREATETAB"}}));
    // The rows of dbauth for this user stay here and are deleted by TearDown.
    admin("REVOKE ALL ON SCHEMA " + pg_ + " FROM " + pgu + "; DROP OWNED BY " + pgu + "; DROP ROLE " + pgu +
          ";");
}

}  // namespace
