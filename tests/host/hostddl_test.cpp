// Host DDL through the call-level interface on a kit database: the product's
// DDL texts as they stand (quoted names, double blanks, no blank after ON,
// the DDL-script runner's trailing blank), then what SYSCAT and describe
// answer afterwards, the host's error answers, transactions and rights.
#include <unistd.h>

#include "host/hostsql_rewriter.h"
#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

std::string compose(std::string text, const std::string& schema, const std::string& me) {
    for (size_t at; (at = text.find("{S}")) != std::string::npos;) text.replace(at, 3, schema);
    for (size_t at; (at = text.find("{ME}")) != std::string::npos;) text.replace(at, 4, me);
    return text;
}

class Ddl : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        const Rows me = query("VALUES USER");
        ASSERT_EQ(me.size(), 1u);
        me_ = me[0][0];
    }
    void TearDown() override {
        admin("DELETE FROM xdqhost.dbauth WHERE grantee IN ('U" + std::to_string(::getpid()) + "');" +
              "DELETE FROM xdqhost.tabauth WHERE relschema = '" + pg_ +
              "'; DELETE FROM xdqhost.coltypes WHERE relschema = '" + pg_ +
              "'; DELETE FROM xdqhost.distinct_types WHERE typschema = '" + pg_ + "';");
        HostDb::TearDown();
    }

    // Runs host DDL as the product does (prepare, then execute), expecting
    // success.
    void run(const std::string& text) {
        const std::string t = compose(text, schema_, me_);
        SQLHSTMT h = prepare(t);
        const SQLRETURN rc = SQLExecute(h);
        EXPECT_EQ(rc, SQL_SUCCESS) << t << "\n"
                                   << diag(SQL_HANDLE_STMT, h).state << " "
                                   << diag(SQL_HANDLE_STMT, h).message;
    }
    // Runs host DDL expecting the host's SQLSTATE and SQL code.
    void fails(const std::string& text, const std::string& state, int32_t code) {
        const std::string t = compose(text, schema_, me_);
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        EXPECT_EQ(SQLExecDirect(h, sqlText(t), SQL_NTS), SQL_ERROR) << t;
        const Diag d = diag(SQL_HANDLE_STMT, h);
        EXPECT_EQ(d.state, state) << t << "\n" << d.message;
        EXPECT_EQ(d.code, code) << t << "\n" << d.message;
    }
    Rows rows(const std::string& text, const std::vector<std::string>& params = {}) {
        return query(compose(text, schema_, me_), params);
    }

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
    "ALTER SPECIFIC FUNCTION \"{S}\".\"TVX21\" NOT FENCED THREADSAFE",
    "grant DBADM on database to {ME}",
};

TEST_F(Ddl, PartTextsRunAndTheCatalogAnswersAsTheHost) {
    for (const char* text : kPartTexts) run(text);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> key{schema_, "LOG1"};
    EXPECT_EQ(rows("SELECT RTRIM(TYPE), RTRIM(DEFINER), TBSPACE FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND "
                   "TABNAME=?",
                   key),
              (Rows{{"T", me_, "USERSPACE"}}));
    EXPECT_EQ(rows("SELECT TYPE, BASE_TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME IN ('A1', "
                   "'VLOG1') ORDER BY TABNAME",
                   {schema_}),
              (Rows{{"A", "LOG1"}, {"V", "-"}}));
    EXPECT_EQ(rows("SELECT COLNAME, TYPENAME, LENGTH, PARTKEYSEQ FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND "
                   "TABNAME=? ORDER BY COLNO",
                   key),
              (Rows{{"OPERATION", "INTEGER", "4", "-"},
                    {"TIME", "TIMESTAMP", "10", "-"},
                    {"PK01", "INTEGER", "4", "2"},
                    {"PK02", "VARCHAR", "20", "1"}}));
    EXPECT_EQ(
        rows("SELECT COLNAME, KEYSEQ FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTINDEXES' AND "
             "KEYSEQ > 0",
             {schema_}),
        (Rows{{"INDEXIDENTIFIER", "1"}}));
    // the ALTERed columns: five added with their defaults, one widened
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTINDEXES'", {schema_}),
        (Rows{{"9"}}));
    EXPECT_EQ(rows("SELECT LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA=? AND TABNAME='TTEXTCOLUMNS' AND "
                   "COLNAME='FUNCTIONNAME'",
                   {schema_}),
              (Rows{{"128"}}));
    EXPECT_EQ(
        rows("SELECT INDNAME, UNIQUERULE, COLCOUNT FROM SYSCAT.INDEXES WHERE TABSCHEMA=? AND TABNAME=?", key),
        (Rows{{"ILOG1", "D", "4"}}));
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
    EXPECT_EQ(rows("SELECT DBADMAUTH, DATAACCESSAUTH FROM SYSCAT.DBAUTH WHERE GRANTEE=?", {me_}),
              (Rows{{"Y", "Y"}}));
    EXPECT_EQ(rows("SELECT SOURCENAME, LENGTH FROM SYSCAT.DATATYPES WHERE TYPESCHEMA=? AND TYPENAME='DOCID'",
                   {schema_}),
              (Rows{{"VARCHAR", "64"}}));
    EXPECT_EQ(
        rows("SELECT COUNT(*) FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=? FOR READ ONLY",
             {schema_, "ADMINISTRATION"}),
        (Rows{{"1"}}));
    const char* routine =
        "SELECT \"ROUTINENAME\", \"FENCED\", \"THREADSAFE\" FROM \"SYSCAT\".\"ROUTINES\" WHERE "
        "\"ROUTINESCHEMA\" "
        "= ? AND \"SPECIFICNAME\" = ? FOR READ ONLY";
    EXPECT_EQ(rows(routine, {schema_, "TVX21"}), (Rows{{"TVXSCORE", "N", "Y"}}));  // after ALTER SPECIFIC
    EXPECT_EQ(rows(routine, {schema_, "TVX1A1"}), (Rows{{"TVXSEARCH", "Y", "Y"}}));
    EXPECT_EQ(rows(routine, {schema_, "ADMINISTRATION"}), (Rows{{"TVXSRVSP", "Y", "Y"}}));
    EXPECT_EQ(
        rows("SELECT ROWTYPE, ORDINAL, TYPENAME, LENGTH, LOCATOR FROM SYSCAT.FUNCPARMS WHERE FUNCSCHEMA=? "
             "AND SPECIFICNAME='TVX21' ORDER BY ROWTYPE, ORDINAL",
             {schema_}),
        (Rows{{"C", "0", "DOUBLE", "8", "N"},
              {"P", "1", "VARCHAR", "128", "N"},
              {"P", "2", "BLOB", "204800", "Y"},
              {"P", "3", "INTEGER", "4", "N"}}));
    EXPECT_EQ(rows("SELECT ROWTYPE, ORDINAL, PARMNAME, TYPESCHEMA, TYPENAME FROM SYSCAT.FUNCPARMS WHERE "
                   "FUNCSCHEMA=? AND SPECIFICNAME='TVX1A1' ORDER BY ROWTYPE, ORDINAL",
                   {schema_}),
              (Rows{{"P", "1", "P1", "SYSTARQ", "VARCHAR"},
                    {"P", "2", "P2", schema_, "DOCID"},
                    {"R", "1", "KEY", "SYSTARQ", "VARCHAR"},
                    {"R", "2", "RANK", "SYSTARQ", "DOUBLE"}}));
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
          "DROP TABLE \"{S}\".\"T1\"", "DROP DISTINCT TYPE {S}.DOCID"})
        run(text);
    EXPECT_EQ(rows("SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA=? ORDER BY TABNAME", {schema_}),
              (Rows{{"LOG1"}, {"T2"}, {"TDBDEFAULTS"}, {"TFORMATS"}, {"TTEXTCOLUMNS"}, {"TTEXTINDEXES"}}));
    EXPECT_EQ(rows("SELECT SPECIFICNAME FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA=?", {schema_}),
              (Rows{{"TVX21"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM xdqhost.distinct_types WHERE typschema = ?", {pg_}), (Rows{{"0"}}));
}

}  // namespace
