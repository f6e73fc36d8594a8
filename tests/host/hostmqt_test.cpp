// The auxiliary log of an index: a materialized query table over the
// indexed table's key, its staging table filled by the host, SET INTEGRITY,
// and the statements that read and remove the staged changes, as the
// change logging and RESET PENDING send them.
#include <unistd.h>

#include <cstring>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

class Mqt : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        if (HasFatalFailure()) return;
        id_ = std::to_string(::getpid());
        cleanup();
        me_ = query("VALUES USER").at(0).at(0);
        run("CREATE TABLE {S}.DOCS (K1 INTEGER NOT NULL, K2 VARCHAR(10) NOT NULL, BODY CLOB(1M), PRIMARY KEY "
            "(K1, "
            "K2))");
    }
    void TearDown() override {
        HostDb::TearDown();
        cleanup();
    }
    void cleanup() {
        admin("DROP TABLE IF EXISTS systarqts.m" + id_ + ", systarqts.a" + id_ +
              " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = 'systarqts' AND relname IN ('m" + id_ +
              "', 'a" + id_ + "');");
    }
    std::string compose(std::string text) const {
        const std::pair<const char*, std::string> subst[] = {{"{S}", schema_}, {"{ID}", id_}, {"{ME}", me_}};
        for (const auto& [from, to] : subst)
            for (size_t at; (at = text.find(from)) != std::string::npos;)
                text.replace(at, std::strlen(from), to);
        return text;
    }
    void run(const std::string& text) {
        const std::string t = compose(text);
        SQLHSTMT h = prepare(t);
        const SQLRETURN rc = SQLExecute(h);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
            << t << "\n"
            << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
    }
    Rows rows(const std::string& text, const std::vector<std::string>& params = {}) {
        return query(compose(text), params);
    }
    // The staged changes since the last call, oldest first.
    Rows staged() {
        Rows r =
            rows("SELECT OPERATIONTYPE, K1, K2 FROM SYSTARQTS.A{ID} ORDER BY GLOBALTRANSTIME, OPERATIONTYPE");
        run("delete from SYSTARQTS.A{ID} where DBPARTITIONNUM(operationtype)=CURRENT DBPARTITIONNUM");
        return r;
    }
    void createAuxLog() {
        // The auxiliary log of an index on DOCS, as the log table creates it.
        run("CREATE TABLE \"SYSTARQTS\".\"M{ID}\" as ( select \"K1\" ,\"K2\"  from \"{S}\".\"DOCS\" ) data "
            "initially deferred refresh deferred disable query optimization ");
        run("CREATE TABLE \"SYSTARQTS\".\"A{ID}\" for \"SYSTARQTS\".\"M{ID}\"  propagate immediate ");
    }
    void setIntegrity() {
        run("SET INTEGRITY FOR  \"SYSTARQTS\".\"A{ID}\" ALL IMMEDIATE UNCHECKED");
        run("SET INTEGRITY FOR \"SYSTARQTS\".\"M{ID}\" All IMMEDIATE UNCHECKED");
    }
    std::string id_, me_;
};

TEST_F(Mqt, StagingTableRecordsTheBaseTablesKeyChanges) {
    createAuxLog();
    const char* tables =
        "SELECT TABNAME, TYPE, STATUS FROM SYSCAT.TABLES WHERE TABSCHEMA='SYSTARQTS' AND TABNAME IN "
        "('M{ID}', "
        "'A{ID}') ORDER BY TYPE";
    EXPECT_EQ(rows(tables), (Rows{{"M" + id_, "S", "C"}, {"A" + id_, "T", "C"}}));
    EXPECT_EQ(
        rows("SELECT COLNAME, TYPENAME FROM SYSCAT.COLUMNS WHERE TABSCHEMA='SYSTARQTS' AND TABNAME='A{ID}' "
             "ORDER BY COLNO"),
        (Rows{{"K1", "INTEGER"},
              {"K2", "VARCHAR"},
              {"GLOBALTRANSTIME", "TIMESTAMP"},
              {"OPERATIONTYPE", "INTEGER"}}));
    run("INSERT INTO {S}.DOCS VALUES (9, 'early', 'x')");
    EXPECT_EQ(staged(), Rows{});  // nothing is staged before SET INTEGRITY
    setIntegrity();
    EXPECT_EQ(rows(tables), (Rows{{"M" + id_, "S", "N"}, {"A" + id_, "T", "N"}}));
    run("CREATE VIEW \"{S}\".\"AV\"  AS SELECT * FROM \"SYSTARQTS\".\"A{ID}\" ");
    run("GRANT SELECT ON\"{S}\".\"AV\" TO USER {ME} WITH GRANT OPTION");

    run("INSERT INTO {S}.DOCS VALUES (1, 'a', 'x'), (2, 'b', 'y')");
    EXPECT_EQ(staged(), (Rows{{"1", "1", "a"}, {"1", "2", "b"}}));
    run("UPDATE {S}.DOCS SET BODY = 'z' WHERE K1 = 1");
    EXPECT_EQ(staged(), Rows{});  // a non-key update
    run("UPDATE {S}.DOCS SET K2 = 'c' WHERE K1 = 2");
    EXPECT_EQ(staged(), (Rows{{"-1", "2", "b"}, {"1", "2", "c"}}));
    run("DELETE FROM {S}.DOCS WHERE K1 = 1");
    EXPECT_EQ(staged(), (Rows{{"-1", "1", "a"}}));
    // GLOBALTRANSTIME is UTC: shifted by the time zone it is the change's time.
    run("INSERT INTO {S}.DOCS VALUES (3, 'd', 'w')");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM {S}.AV WHERE timestamp(GLOBALTRANSTIME) + current timezone BETWEEN "
                   "CURRENT TIMESTAMP - 60 SECONDS AND CURRENT TIMESTAMP"),
              (Rows{{"1"}}));
}

// The reading and removing statements of the auxiliary log, and RESET
// PENDING's statement.
TEST_F(Mqt, AuxiliaryLogStatementsReadAndRemoveTheChanges) {
    createAuxLog();
    setIntegrity();
    run("CREATE TABLE \"{S}\".\"LOG\"  (\"OPERATION\" INTEGER NOT NULL CHECK(OPERATION IN (0,1,2)), \"TIME\" "
        "TIMESTAMP NOT NULL, PK01 INTEGER,PK02 VARCHAR(10)) ");
    run("INSERT INTO {S}.DOCS VALUES (1, 'a', 'x'), (2, 'b', 'y')");
    run("DELETE FROM {S}.DOCS WHERE K1 = 2");
    run("INSERT INTO {S}.LOG VALUES (1, CURRENT TIMESTAMP, 1, 'a')");
    const std::string bound = "2999-01-01 00:00:00.000000";
    const std::string aux =
        "SELECT  case OPERATIONTYPE when 1 then 0 when -1 then 2 else OPERATIONTYPE end as optype, "
        "timestamp(GLOBALTRANSTIME) + current timezone, SYSTARQ.PACK_TEXT_KEY(\"K1\",\"K2\"), \"K1\" ,\"K2\" "
        " FROM "
        "\"SYSTARQTS\".\"A{ID}\" WHERE timestamp(GLOBALTRANSTIME) + current timezone <= ? AND  "
        "DBPARTITIONNUM(OPERATIONTYPE)=CURRENT DBPARTITIONNUM ORDER BY \"K1\" ,\"K2\" , GLOBALTRANSTIME "
        "desc,  optype "
        " WITH CS FOR READ ONLY";
    Rows r = rows(aux, {bound});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0][0], "0");
    EXPECT_EQ(r[0][3], "1");
    EXPECT_EQ(r[1][0], "2");  // the delete of (2, 'b') is newer than its insert
    EXPECT_EQ(r[2][0], "0");
    EXPECT_EQ(r[2][4], "b");
    const std::string unionText =
        "WITH XDQEXT.A{ID}_TEMP (optype, time, packkey, \"K1\" ,\"K2\" ) AS (SELECT \"OPERATION\", \"TIME\", "
        "SYSTARQ.PACK_TEXT_KEY(\"PK01\",\"PK02\"), \"PK01\" ,\"PK02\"  from \"{S}\".\"LOG\" where \"TIME\" "
        "<= ? AND  "
        "DBPARTITIONNUM(\"OPERATION\")=CURRENT DBPARTITIONNUM union select  case OPERATIONTYPE when 1 then 0 "
        "when -1 "
        "then 2 else OPERATIONTYPE end as optype, timestamp(GLOBALTRANSTIME) + current timezone, "
        "SYSTARQ.PACK_TEXT_KEY(\"K1\",\"K2\"), \"K1\" ,\"K2\"  from \"SYSTARQTS\".\"A{ID}\" where  "
        "timestamp(GLOBALTRANSTIME) + current timezone <= ? AND  DBPARTITIONNUM(OPERATIONTYPE)=CURRENT "
        "DBPARTITIONNUM) select optype, time, packkey, \"K1\" ,\"K2\"  from XDQEXT.A{ID}_TEMP order by "
        "\"K1\" ,\"K2\" "
        ", time desc, optype ";
    r = rows(unionText, {bound, bound});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0][0] + r[1][0], "10");  // (1, 'a'): the log's update, then the staged insert
    run("DELETE FROM \"SYSTARQTS\".\"A{ID}\" WHERE timestamp(globaltranstime) + current timezone <= '" +
        bound + "' AND dbpartitionnum(operationtype) =current dbpartitionnum ");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSTARQTS.A{ID}"), (Rows{{"0"}}));
    run("INSERT INTO {S}.DOCS VALUES (5, 'e', 'x')");
    run("delete from SYSTARQTS.A{ID} where DBPARTITIONNUM(operationtype)=CURRENT DBPARTITIONNUM");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSTARQTS.A{ID}"), (Rows{{"0"}}));
    // RESET PENDING: the statement it sends for each auxiliary log.
    run("SET INTEGRITY FOR SYSTARQTS.A{ID} IMMEDIATE CHECKED");
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    stmts_.push_back(h);
    EXPECT_EQ(
        SQLExecDirect(h, sqlText("SET INTEGRITY FOR SYSTARQTS.NOSUCH" + id_ + " IMMEDIATE CHECKED"), SQL_NTS),
        SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42704");
}

TEST_F(Mqt, RollbackAndDropTakeTheStagingTableAlong) {
    const char* registry =
        "SELECT COUNT(*) FROM xdqhost.tables WHERE relschema = 'systarqts' AND relname IN "
        "('m{ID}', 'a{ID}')";
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    createAuxLog();
    EXPECT_EQ(rows(registry), (Rows{{"2"}}));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(rows(registry), (Rows{{"0"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='SYSTARQTS' AND TABNAME IN ('M{ID}', "
                   "'A{ID}')"),
              (Rows{{"0"}}));
    createAuxLog();
    setIntegrity();
    run("DROP TABLE \"SYSTARQTS\".\"M{ID}\"");
    EXPECT_EQ(rows(registry), (Rows{{"0"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='SYSTARQTS' AND TABNAME='A{ID}'"),
              (Rows{{"0"}}));
    run("INSERT INTO {S}.DOCS VALUES (1, 'a', 'x')");  // the base table works without its trigger
    EXPECT_EQ(rows("SELECT COUNT(*) FROM {S}.DOCS"), (Rows{{"1"}}));
}

}  // namespace
