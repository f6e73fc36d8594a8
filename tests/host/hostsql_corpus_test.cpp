// The statement texts the product sends, as they stand (double blanks,
// missing blanks, mixed case), prepared through the call-level interface on
// a kit database: each either prepares (PostgreSQL parsed and analysed the
// rewritten text), fails only because a product table does not exist here,
// stays in the client (FREE LOCATOR), or is refused with 42601 until the
// rules for its statement family exist. DDL prepares as one block whose
// checks run at execution.
#include <unistd.h>

#include <stdexcept>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;

// Prepares and ClientOnly share one check, SQL_SUCCESS exactly, so SQL_SUCCESS_WITH_INFO fails an
// entry too. MissingTable and Refused both need SQL_ERROR and are told apart by SQLSTATE. A new
// enumerator needs its own case in the switch below, which has no default.
enum class Expect { Prepares, MissingTable, ClientOnly, Refused };

// The text keeps its marker while it is stored. Both tests pass it through compose() with schema_
// before SQLPrepare sees it, and code that takes a text from the table has to do the same.
struct Entry {
    Expect expect;
    std::string text;  // "{S}" stands for the capture control schema
};

// Capture control tables, with the columns the capture log statements use.
std::string captureTables(const std::string& s) {
    // Gives five CREATE TABLE statements in one string for admin(). The schema name is pasted in
    // without quoting, so it must already be spelled as PostgreSQL expects. No column has a NOT
    // NULL or key constraint, which lets a test seed a row with map_id alone. The column order of
    // tarqsnap_prune_set matters, because the second test inserts into it without a column list.
    return "CREATE TABLE " + s +
           ".tarqsnap_pruncntl (apply_qual varchar(18), set_name varchar(18), cntl_server "
           "varchar(18), cntl_alias varchar(8), source_owner varchar(128), source_table varchar(128), "
           "source_view_qual smallint, target_owner varchar(128), target_table varchar(128), target_server "
           "varchar(18), target_structure smallint, map_id varchar(10), phys_change_owner varchar(128), "
           "phys_change_table varchar(128), synchpoint bytea, synchtime timestamp);"
           "CREATE TABLE " +
           s +
           ".tarqsnap_prune_set (apply_qual varchar(18), set_name varchar(18), target_server "
           "varchar(18), synchpoint bytea, synchtime timestamp);"
           "CREATE TABLE " +
           s +
           ".tarqsnap_signal (signal_time timestamp, signal_type varchar(30), signal_subtype "
           "varchar(30), signal_input_in varchar(500), signal_state char(1));"
           "CREATE TABLE " +
           s +
           ".tarqsnap_register (source_owner varchar(128), source_table varchar(128), "
           "source_view_qual smallint, phys_change_owner varchar(128), phys_change_table varchar(128), "
           "chg_upd_to_del_ins char(1), ccd_condensed char(1), cd_new_synchpoint bytea, synchpoint bytea);"
           "CREATE TABLE " +
           s + ".tarqsnap_reg_synch (trigger_me char(1));";
}

// Neighbouring string pieces join with nothing between them, so a blank at the end of a piece is
// part of the statement, and moving a break must not lose it. Order matters to corpusText(), which
// takes the first text with a given prefix: an entry put ahead of another with the same beginning
// can change which statement the second test runs. A MissingTable text has to name the xdqext
// schema, because the check looks for it in the message.
const std::vector<Entry> kCorpus{
    // Catalog access (workstation texts).
    {Expect::Prepares,
     "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,DEPTH) AS (SELECT "
     "BASE_TABSCHEMA,"
     "BASE_TABNAME,TABSCHEMA,TABNAME,TYPE,DEFINER,1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? UNION "
     "ALL "
     "SELECT T.BASE_TABSCHEMA,T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME,T.TYPE,T.DEFINER, B.DEPTH+1 FROM BASEINFO "
     "B, "
     "SYSCAT.TABLES T WHERE T.TABSCHEMA=B.BASE_TABSCHEMA AND T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT "
     "RTRIM(BI.TABSCHEMA),RTRIM(BI.TABNAME),RTRIM(BI.TYPE),RTRIM(BI.DEFINER), AVG(CASE WHEN N.TABNAME IS "
     "NULL THEN "
     "1 WHEN LENGTH(N.LOWVALUE) = 0 AND LENGTH(N.HIGHVALUE) = 0 THEN 1 ELSE 2 END) AS COUNT  FROM BASEINFO "
     "BI LEFT "
     "OUTER JOIN SYSCAT.DATAPARTITIONS N ON N.TABNAME= BI.TABNAME AND N.TABSCHEMA = BI.TABSCHEMA WHERE "
     "BI.BASE_TABNAME IS NULL  GROUP BY BI.TABNAME, BI.TABSCHEMA, BI.TYPE, BI.DEFINER"},
    {Expect::Prepares,
     "SELECT RTRIM(C.COLNAME),C.PARTKEYSEQ FROM SYSCAT.COLUMNS C WHERE C.TABSCHEMA=? AND C.TABNAME=? AND "
     "C.KEYSEQ>0  ORDER BY C.KEYSEQ FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT OPTION,SETTING FROM SYSCAT.TABOPTIONS WHERE TABSCHEMA=? AND TABNAME=? AND "
     "(OPTION='REMOTE_SCHEMA' OR "
     "OPTION='REMOTE_TABLE' OR OPTION='SERVER') FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT SERVERTYPE,SERVERVERSION FROM SYSCAT.SERVERS WHERE SERVERNAME=?  FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT 1  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY"},
    {Expect::Prepares, "SELECT TYPE FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? FOR READ ONLY"},
    {Expect::Prepares,
     "WITH BASEINFO(BASE_TABSCHEMA,BASE_TABNAME,TABSCHEMA,TABNAME,DEPTH) AS (SELECT "
     "BASE_TABSCHEMA,BASE_TABNAME,"
     "TABSCHEMA,TABNAME, 1 FROM SYSCAT.TABLES WHERE TABSCHEMA=? AND TABNAME=? UNION ALL SELECT "
     "T.BASE_TABSCHEMA,"
     "T.BASE_TABNAME,T.TABSCHEMA,T.TABNAME, B.DEPTH+1 FROM BASEINFO B, SYSCAT.TABLES T WHERE "
     "T.TABSCHEMA=B.BASE_TABSCHEMA AND T.TABNAME=B.BASE_TABNAME AND DEPTH < 100)SELECT COUNT(*) FROM "
     "SYSCAT.COLUMNS C,BASEINFO T WHERE C.TABSCHEMA= T.TABSCHEMA AND  C.TABNAME= T.TABNAME AND  C.COLNAME=? "
     "FOR "
     "READ ONLY"},
    {Expect::Prepares,
     "SELECT COUNT(*) FROM SYSCAT.PROCEDURES WHERE PROCSCHEMA=? AND SPECIFICNAME=? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT COUNT(*) FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA=? AND FUNCNAME=? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT RTRIM(P.TYPESCHEMA),RTRIM(P.TYPENAME),P.LENGTH,P.CODEPAGE FROM SYSCAT.DATATYPES D, "
     "SYSCAT.FUNCPARMS "
     "P, SYSCAT.FUNCTIONS F WHERE F.FUNCSCHEMA=? AND F.FUNCNAME=? AND P.ROWTYPE IN('C','R') AND "
     "D.TYPEID=F.RETURN_TYPE AND D.TYPESCHEMA=P.TYPESCHEMA AND D.TYPENAME=P.TYPENAME AND "
     "F.FUNCSCHEMA=P.FUNCSCHEMA "
     "AND F.FUNCNAME=P.FUNCNAME FOR READ ONLY"},
    {Expect::Prepares, "SELECT DATATYPE FROM SYSCAT.TABLESPACES WHERE TBSPACE=? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT COUNT(*)FROM SYSCAT.TABLESPACES TS WHERE TS.TBSPACE=? AND TS.NGNAME =? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT distinct NGD.NODENUM,NGD.NGNAME,TS.TBSPACE FROM SYSCAT.NODEGROUPDEF NGD,SYSCAT.TABLESPACES "
     "TS,SYSCAT.TABLES T, SYSCAT.DATAPARTITIONS DP WHERE NGD.NGNAME=TS.NGNAME AND DP.TBSPACEID=TS.TBSPACEID "
     "AND "
     "DP.TABSCHEMA=T.TABSCHEMA AND DP.TABNAME=T.TABNAME AND T.TABSCHEMA=? AND T.TABNAME=? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND CONTROLAUTH IN "
     "('Y','G') "
     "FETCH FIRST 1 ROWS ONLY FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND INDEXAUTH IN ('Y','G') "
     "FETCH "
     "FIRST 1 ROWS ONLY FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT 1  FROM SYSCAT.SCHEMAAUTH WHERE SCHEMANAME=? AND GRANTEE=? AND CREATEINAUTH IN ('Y','G')  FETCH "
     "FIRST 1 ROWS ONLY FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT 1  FROM SYSCAT.DBAUTH WHERE GRANTEE=? AND IMPLSCHEMAAUTH= 'Y' FETCH FIRST 1 ROWS ONLY FOR READ "
     "ONLY"},
    {Expect::Prepares,
     "SELECT \"ROUTINENAME\", \"FENCED\", \"THREADSAFE\" FROM \"SYSCAT\".\"ROUTINES\" WHERE "
     "\"ROUTINESCHEMA\" = ? "
     "AND \"SPECIFICNAME\" = ? FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT \"SPECIFICNAME\" FROM \"SYSCAT\".\"FUNCTIONS\" WHERE \"FUNCSCHEMA\" = ? ORDER BY "
     "\"CREATE_TIME\" DESC "
     "FOR READ ONLY"},
    {Expect::Prepares, "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()"},
    {Expect::Prepares, "values current dbpartitionnum"},
    // Capture control tables (the schema is composed in).
    {Expect::Prepares,
     "SELECT  CHG_UPD_TO_DEL_INS, CCD_CONDENSED FROM {S}.TARQSNAP_REGISTER WHERE SOURCE_OWNER=? AND "
     "SOURCE_TABLE=? "
     "AND SOURCE_VIEW_QUAL=0 AND PHYS_CHANGE_OWNER=? AND PHYS_CHANGE_TABLE=?"},
    {Expect::Prepares,
     "INSERT INTO {S}.TARQSNAP_PRUNCNTL(APPLY_QUAL, SET_NAME, CNTL_SERVER, CNTL_ALIAS,SOURCE_OWNER, "
     "SOURCE_TABLE, "
     "SOURCE_VIEW_QUAL,TARGET_OWNER, TARGET_TABLE, TARGET_SERVER,TARGET_STRUCTURE, MAP_ID, "
     "PHYS_CHANGE_OWNER, "
     "PHYS_CHANGE_TABLE, SYNCHPOINT) VALUES (?, ?, '', '', ?, ?, 0, '', '', ?,  8,(SELECT "
     "COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))),'0') FROM "
     "{S}.TARQSNAP_PRUNCNTL),?,?,X'00000000000000000000')"},
    {Expect::Prepares,
     "INSERT INTO {S}.TARQSNAP_SIGNAL(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, "
     "SIGNAL_STATE) "
     "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', (SELECT MAP_ID FROM {S}.TARQSNAP_PRUNCNTL WHERE "
     "APPLY_QUAL=? AND "
     "SET_NAME=? AND  TARGET_SERVER=?),'P')"},
    {Expect::Prepares,
     "INSERT INTO {S}.TARQSNAP_SIGNAL(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, "
     "SIGNAL_STATE) "
     "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', ?,  'P')"},
    {Expect::Prepares,
     "SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=? "
     "AND "
     "SYNCHPOINT <> X'00000000000000000000' FOR READ ONLY"},
    {Expect::Prepares,
     "SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=? "
     "FOR READ "
     "ONLY"},
    {Expect::Prepares,
     "SELECT SYNCHPOINT FROM {S}.TARQSNAP_REGISTER WHERE SOURCE_OWNER=? AND SOURCE_TABLE=? AND "
     "SOURCE_VIEW_QUAL=0 "
     "FOR READ ONLY"},
    {Expect::Prepares,
     "UPDATE {S}.TARQSNAP_PRUNE_SET SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE APPLY_QUAL=? AND "
     "SET_NAME=? AND  TARGET_SERVER=?"},
    {Expect::Prepares,
     "UPDATE {S}.TARQSNAP_PRUNCNTL SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE APPLY_QUAL=? AND "
     "SET_NAME=? AND  TARGET_SERVER=?"},
    {Expect::Prepares, "UPDATE {S}.TARQSNAP_REG_SYNCH SET TRIGGER_ME='Y' WHERE 1=1"},
    {Expect::Prepares,
     "DELETE FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?"},
    {Expect::Prepares,
     "DELETE FROM {S}.TARQSNAP_SIGNAL WHERE SIGNAL_TYPE='CMD' AND SIGNAL_SUBTYPE='CAPSTART' AND "
     "SIGNAL_INPUT_IN= "
     "(SELECT MAP_ID FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?)"},
    // The product's own tables, which this database does not hold.
    {Expect::MissingTable, "SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER=? FOR READ ONLY"},
    {Expect::MissingTable, "select * from XDQEXT.TEXTCOLUMNS fetch first 1 rows only"},
    {Expect::MissingTable, "select eventviewschema,eventviewname from xdqext.textcolumns"},
    {Expect::MissingTable, "select indexname,eventviewname,format from XDQEXT.textcolumns"},
    {Expect::MissingTable,
     "select indschema,indname,format,modelname,modelfile,modelccsid,default from "
     "xdqext.textindexformats"},
    {Expect::MissingTable, "select indschema,indname,parameter,value from xdqext.indexconfiguration"},
    {Expect::MissingTable, "LOCK TABLE \"XDQEXT\".\"TCOMMANDLOCKS\" IN EXCLUSIVE MODE"},
    {Expect::MissingTable,
     "INSERT INTO \"XDQEXT\".\"TCOMMANDLOCKS\" (\"COMMANDIDENTIFIER\",\"INDEXIDENTIFIER\",\"LOCKSCOPE\","
     "\"PROCESSIDENTIFIER\",\"THREADIDENTIFIER\",\"NODENUMBER\",\"LOCKTIME\") VALUES(?,?,?,?,?,?,CURRENT "
     "TIMESTAMP)"},
    {Expect::MissingTable,
     "DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\" WHERE LOCKSCOPE = ? AND INDEXIDENTIFIER = ?"},
    {Expect::MissingTable, "DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\" WHERE 1 = 1"},
    {Expect::MissingTable,
     "SELECT L.COMMANDIDENTIFIER, L.LOCKSCOPE, L.PROCESSIDENTIFIER, L.THREADIDENTIFIER, L.NODENUMBER, "
     "L.LOCKTIME, "
     "X.INDEXSCHEMA, X.INDEXNAME FROM \"XDQEXT\".\"TCOMMANDLOCKS\" L, XDQEXT.TTEXTINDEXES X WHERE  "
     "L.INDEXIDENTIFIER = X.INDEXIDENTIFIER AND L.INDEXIDENTIFIER = ? FOR READ ONLY"},
    {Expect::MissingTable,
     "WITH XTX (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) AS (SELECT INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME "
     "FROM "
     "XDQEXT.TTEXTINDEXES UNION ALL VALUES ('', '', '')) SELECT L.COMMANDIDENTIFIER, L.INDEXIDENTIFIER, "
     "L.LOCKSCOPE, "
     "L.PROCESSIDENTIFIER, L.THREADIDENTIFIER, L.NODENUMBER, L.LOCKTIME, X.INDEXSCHEMA, X.INDEXNAME FROM "
     "\"XDQEXT\".\"TCOMMANDLOCKS\" L, XTX X WHERE  L.INDEXIDENTIFIER = X.INDEXIDENTIFIER FOR READ ONLY"},
    // Handled by the interface alone.
    {Expect::ClientOnly, "FREE LOCATOR ?"},
    // DDL and grants: their checks run when they are executed
    // (hostddl_test.cpp runs them).
    {Expect::Prepares, "grant DBADM on database to XDQINST"},
    {Expect::Prepares, "GRANT SELECT, UPDATE, INSERT, DELETE ON XDQEXT.TTEXTINDEXES TO PUBLIC"},
    {Expect::Prepares,
     "ALTER TABLE \"XDQEXT\".\"TTEXTINDEXES\" ADD COLUMN LOCALCONTROLSCHEMA VARCHAR(128) DROP CONSTRAINT "
     "TEXTINDEXESIX1"},
    {Expect::Prepares, "DROP SPECIFIC PROCEDURE \"XDQEXT\".\"ADMINISTRATION\""},
    {Expect::Prepares, "CREATE TABLE XDQEXT.T1 ( pk integer)  NOT LOGGED INITIALLY"},
    {Expect::Prepares, "DECLARE GLOBAL TEMPORARY TABLE TSHM(K INTEGER) NOT LOGGED WITH REPLACE"},
    {Expect::Prepares,
     "CREATE TRIGGER \"XDQEXT\".\"TTCFKEYDEL\" AFTER DELETE ON \"XDQEXT\".\"TTEXTINDEXES\" REFERENCING OLD "
     "AS O "
     "FOR EACH ROW MODE XDQSQL DELETE FROM \"XDQEXT\".\"TTEXTCOLUMNS\" TC WHERE O.\"INDEXIDENTIFIER\" = "
     "TC.\"INDEXIDENTIFIER\""},
    {Expect::Prepares, "DROP TRIGGER XDQEXT.IX270314UPDATE"},
    // Positioned deletes, the duplicate repair, the partition of a row.
    {Expect::MissingTable, "SELECT OPERATION, TIME FROM XDQEXT.LOG270314 FOR UPDATE"},
    {Expect::MissingTable,
     "DELETE FROM (SELECT ROW_NUMBER() OVER (PARTITION BY \"NAME\") AS COUNT FROM "
     "\"XDQEXT\".\"TDBDEFAULTS\") "
     "WHERE COUNT > 1"},
    {Expect::MissingTable, "SELECT NODENUMBER(PK01), PK01 FROM XDQEXT.LOG270314"},
    // The auxiliary log's objects and RESET PENDING (hostmqt_test.cpp runs them).
    {Expect::Prepares,
     "CREATE TABLE \"SYSTARQTS\".\"MQT1\" as ( select \"K\"  from \"S\".\"T\" ) data initially deferred "
     "refresh "
     "deferred disable query optimization "},
    {Expect::Prepares,
     "CREATE TABLE \"SYSTARQTS\".\"AUX1\" for \"SYSTARQTS\".\"MQT1\"  propagate immediate "},
    {Expect::Prepares, "SET INTEGRITY FOR  \"SYSTARQTS\".\"AUX1\" ALL IMMEDIATE UNCHECKED"},
    {Expect::Prepares, "SET INTEGRITY FOR \"SYSTARQTS\".\"MQT1\" All IMMEDIATE UNCHECKED"},
    {Expect::Prepares, "SET INTEGRITY FOR SYSTARQTS.AUX1 IMMEDIATE CHECKED"},
    // Refused, never passed on.
    {Expect::Refused, "SET PASSTHRU XDQSRV"},
};

// Lets the second test run a statement from the table and not a copy of it, so that what is
// executed is what was also prepared. The result refers to the entry inside kCorpus and still
// holds {S}. An empty prefix would match the first entry.
const std::string& corpusText(const std::string& prefix) {
    // Searching backwards from position 0 can match only at the very start, so rfind() is a prefix
    // test here; a text that has the words further on is passed over.
    for (const Entry& e : kCorpus)
        if (e.text.rfind(prefix, 0) == 0) return e.text;
    throw std::logic_error("no corpus text begins with " + prefix);
}

using Corpus = HostDb;

// Nothing is executed here; the verdict on a text comes from SQLPrepare. The checks on that
// verdict are EXPECT, so one wrong statement does not hide those after it, while a failed setup
// step is ASSERT and ends the test.
TEST_F(Corpus, ProductStatementTextsPrepareOnPostgres) {
    // The tables must exist before the loop, since PostgreSQL looks up tables and columns when it
    // analyses a statement, and the {S} entries would otherwise end as missing tables. They are
    // created under pg_, the name for PostgreSQL text, while the statements get schema_, the name
    // for host text.
    ASSERT_TRUE(admin(captureTables(pg_)));
    for (const Entry& e : kCorpus) {
        const std::string text = compose(e.text, schema_);
        // The loop runs the same lines for each entry, so a failure's position would not tell
        // which statement broke; the trace adds the composed text to the report.
        SCOPED_TRACE(text);
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        // The handle joins the fixture's list before the next ASSERT can leave the function and
        // lose the only copy of it.
        stmts_.push_back(h);
        // Deferred prepare, when on, lets SQLPrepare return success and holds the statement back
        // until a later call needs it. As nothing is executed here, the errors of MissingTable
        // entries would then not show in rc. The attribute is an integer carried in the pointer
        // argument.
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_DEFERRED_PREPARE, reinterpret_cast<SQLPOINTER>(0), SQL_NTS),
                  SQL_SUCCESS);
        const SQLRETURN rc = SQLPrepare(h, sqlText(text), SQL_NTS);
        // Read before any other call on the handle, because the next call clears the diagnostics
        // of the one before.
        const Diag d = diag(SQL_HANDLE_STMT, h);
        switch (e.expect) {
            case Expect::Prepares:
            case Expect::ClientOnly:
                EXPECT_EQ(rc, SQL_SUCCESS) << d.state << " " << d.message;
                break;
            // PostgreSQL itself reports an undefined table as 42P01, so the state has to arrive
            // translated to 42704. Another error, such as a syntax error in the rewritten text,
            // fails the entry.
            case Expect::MissingTable:
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(d.state, "42704") << d.message;
                // The name is sought in lower case: PostgreSQL folds undelimited names to lower
                // case and the rewriter swaps the case of delimited ones, so XDQEXT, xdqext and
                // "XDQEXT" all reach the server as xdqext.
                EXPECT_NE(d.message.find("xdqext"), std::string::npos) << d.message;
                break;
            case Expect::Refused:
                EXPECT_EQ(rc, SQL_ERROR);
                // Two states pass: 42601 for a text outside the rules, and 0A000, which the
                // rewriter gives for SET PASSTHRU.
                EXPECT_TRUE(d.state == "42601" || d.state == "0A000") << d.state << " " << d.message;
                break;
        }
        if (e.expect == Expect::ClientOnly) {
            // Starting at -1 means that the zero expected below was written by SQLNumResultCols
            // and is not left over from the declaration.
            SQLSMALLINT cols = -1;
            EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
            EXPECT_EQ(cols, 0);
        }
    }
}

// The capture statements also run: a registration and its range queries.
TEST_F(Corpus, CaptureRegistrationRunsWithBinaryAndTimestampValues) {
    // The seed row gives the insert's sub-select something to count from: INT('7')+1 is 8, turned
    // back into the text '8'. On an empty table MAX gives null and COALESCE would yield '0',
    // leaving the arithmetic untried. The seed's apply_qual stays null, so the later query for
    // 'AQ' does not return it.
    ASSERT_TRUE(
        admin(captureTables(pg_) + "INSERT INTO " + pg_ + ".tarqsnap_pruncntl (map_id) VALUES ('7');"));
    const std::string ins = compose(corpusText("INSERT INTO {S}.TARQSNAP_PRUNCNTL"), schema_);
    // One value per marker, in the order the markers stand in the text: APPLY_QUAL, SET_NAME,
    // SOURCE_OWNER, SOURCE_TABLE, TARGET_SERVER, PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE. The other
    // listed columns are filled by literals or the sub-select.
    std::vector<std::string> params{"AQ", "SET1", "SRC", "TAB", "TVXDB", "LOGS", "LOGT"};
    SQLHSTMT h = prepare(ins);
    // SQLBindParameter records the addresses of value and indicator, and they are read when
    // SQLExecute runs. Both vectors must stay alive and keep their size until then, as growing
    // either could move its elements. SQL_NTS says that a value ends at its null byte.
    std::vector<SQLINTEGER> inds(params.size(), SQL_NTS);
    for (size_t i = 0; i < params.size(); ++i)
        ASSERT_EQ(SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR,
                                   SQL_VARCHAR, 128, 0, params[i].data(), 0, &inds[i]),
                  SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, h).message;
    // The expected row reads: MAP_ID 8, one above the seed; 10 bytes, since the literal has 20 hex
    // digits at two per byte; and 1 from the CASE, which shows that a hex literal in a query
    // compares equal to the stored bytes.
    EXPECT_EQ(query("SELECT MAP_ID, LENGTH(SYNCHPOINT), CASE WHEN SYNCHPOINT = X'00000000000000000000' THEN "
                    "1 END FROM " +
                        schema_ + ".TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=?",
                    {"AQ"}),
              (std::vector<std::vector<std::string>>{{"8", "10", "1"}}));
    // The range query skips a prune set row that still holds the initial value.
    ASSERT_TRUE(admin("INSERT INTO " + pg_ +
                      ".tarqsnap_prune_set VALUES ('AQ', 'SET1', 'TVXDB', '\\x00000000000000000000', "
                      "now());"));
    // The row just inserted matches all three keys, so only the condition on SYNCHPOINT keeps the
    // result empty; without that row an empty result would prove nothing.
    EXPECT_TRUE(query(compose(corpusText("SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNE_SET"), schema_),
                      {"AQ", "SET1", "TVXDB"})
                    .empty());
}

}  // namespace
