// The trigger-fed log table on the kit database: its objects, the triggers
// logging real changes of the indexed table, the drops and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/lib/util/changelog/tvxlgtbl_kit.h"
#include "tvxlgtb1.h"

namespace {

using lgtest::describe;
using lgtest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

constexpr uint64_t kComponent = 0x1B000000;

// The commit count's sizing, reached from outside.
struct Sized : TvxLogTableClassic {
    using TvxLogTableClassic::determineDeleteLogCommitCount;
    using TvxLogTableClassic::TvxLogTableClassic;
};

class ClassicLog : public lgtest::LogDb {
protected:
    void SetUp() override {
        LogDb::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.DOCS3 (ID1 INTEGER NOT NULL, ID2 VARCHAR(20) NOT NULL, DOC CLOB(1M), "
            "NOTE INTEGER, PRIMARY KEY (ID1, ID2))");
        ix_ = index("DOCS3");
        clean();
    }
    void TearDown() override {
        if (ix_) clean();
        LogDb::TearDown();
    }

    std::unique_ptr<lgtest::Ext> index(const std::string& table, bool auxLog = false) {
        ixtest::NewIndex v;
        v.tableSchema = schema_;
        v.tableName = table;
        v.ccsid = static_cast<int>(ccsid_);
        v.format = 100000;
        TvxError error;
        auto ix = std::make_unique<lgtest::Ext>(v, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(ix->setIncrementalUpdate("XDQEXT", "LOG90", schema_, "LV90", "", "", "", "", "", error),
                  0u);
        EXPECT_EQ(ix->setNodeInfo({0}, error), 0u);
        EXPECT_EQ(ix->checkAndFinalize(*conn_, error), 0u) << describe(error);
        if (auxLog) {
            EXPECT_EQ(ix->setIncrementalUpdate("XDQEXT", "LOG90", schema_, "LV90", schema_, "AUX90", schema_,
                                               "AV90", "MQT90", error),
                      0u);
        }
        return ix;
    }

    // Drops whatever a test left, from the catalog record alone.
    void clean() {
        TvxError error;
        TvxLogTableClassic log(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error);
        log.dropTable(error);
        error.reset();
        EXPECT_EQ(conn_->commit(error), 0u) << describe(error);
    }

    // The log rows of one operation and key.
    int logged(int operation, int id1, const std::string& id2) {
        return count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=" + std::to_string(operation) +
                     " AND PK01=" + std::to_string(id1) + " AND PK02='" + id2 + "'");
    }

    std::unique_ptr<lgtest::Ext> ix_;
};

TEST_F(ClassicLog, TheTriggersLogRealChangesOfTheIndexedTable) {
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError error;
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix_, 7, *conn_, error));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(dynamic_cast<TvxLogTableClassic*>(log.get()), nullptr);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    Prepared::clear();
    ASSERT_EQ(log->createTable("", error), 0u) << describe(error);
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    const std::string table = "\"" + schema_ + "\".\"DOCS3\"";
    const std::string into =
        " BEGIN ATOMIC INSERT INTO \"XDQEXT\".\"LOG90\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (";
    const std::string same =
        "N.\"ID1\"=O.\"ID1\" AND N.\"ID2\"=O.\"ID2\" AND LENGTH(N.\"ID2\")=LENGTH(O.\"ID2\")";
    const std::vector<std::string> expected = {
        "CREATE TABLE \"XDQEXT\".\"LOG90\"  (\"OPERATION\" INTEGER NOT NULL CHECK(OPERATION IN (0,1,2)), "
        "\"TIME\" TIMESTAMP NOT NULL, PK01 INTEGER,PK02 VARCHAR(20)) PARTITIONING KEY (PK01,PK02)",
        "CREATE INDEX XDQEXT.\"ILOG90\" ON XDQEXT.\"LOG90\" (\"PK01\"  ASC,\"PK02\"  ASC,  \"TIME\" DESC,   "
        "\"OPERATION\") ",
        "CREATE VIEW \"" + schema_ + "\".\"LV90\"  AS SELECT * FROM \"XDQEXT\".\"LOG90\" ",
        "GRANT SELECT, UPDATE, INSERT, DELETE ON \"" + schema_ + "\".\"LV90\" TO USER \"" +
            ix_->getTableDefiner() + "\" WITH GRANT OPTION",
        "CREATE TRIGGER XDQEXT.IX000001UPDATE AFTER UPDATE  OF \"DOC\" ON " + table +
            " REFERENCING OLD AS O NEW AS N FOR EACH ROW MODE XDQSQL  WHEN (" + same + ")" + into +
            "1, CURRENT TIMESTAMP, N.\"ID1\" ,N.\"ID2\" ); END",
        "CREATE TRIGGER XDQEXT.IX000001INSERT AFTER INSERT ON " + table +
            " REFERENCING NEW AS N FOR EACH ROW MODE XDQSQL " + into +
            "0, CURRENT TIMESTAMP, N.\"ID1\" ,N.\"ID2\" );END",
        "CREATE TRIGGER XDQEXT.IX000001DELETE AFTER DELETE ON " + table +
            " REFERENCING OLD AS O FOR EACH ROW MODE XDQSQL " + into +
            "2, CURRENT TIMESTAMP, O.\"ID1\" ,O.\"ID2\" ); END",
        "CREATE TRIGGER XDQEXT.IX000001KEYUPD AFTER UPDATE OF \"ID1\" ,\"ID2\"  ON " + table +
            " REFERENCING OLD AS O NEW AS N FOR EACH ROW MODE XDQSQL  WHEN ( NOT (" + same + "))" + into +
            "2, CURRENT TIMESTAMP, O.\"ID1\" ,O.\"ID2\" ),(0, CURRENT TIMESTAMP, N.\"ID1\" ,N.\"ID2\" ); "
            "END"};
    EXPECT_EQ(Prepared::texts, expected);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);

    run("INSERT INTO {S}.DOCS3 VALUES (1, 'a', 'text', 0)");
    EXPECT_EQ(logged(0, 1, "a"), 1);
    run("UPDATE {S}.DOCS3 SET DOC='other' WHERE ID1=1");
    EXPECT_EQ(logged(1, 1, "a"), 1);
    run("UPDATE {S}.DOCS3 SET NOTE=5 WHERE ID1=1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 2);
    run("UPDATE {S}.DOCS3 SET ID1=2 WHERE ID1=1");
    EXPECT_EQ(logged(2, 1, "a"), 1);
    EXPECT_EQ(logged(0, 2, "a"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 4);
    run("UPDATE {S}.DOCS3 SET ID2='a ' WHERE ID1=2");
    EXPECT_EQ(logged(2, 2, "a"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=0 AND PK01=2 AND PK02='a '"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=1"), 1);
    run("DELETE FROM {S}.DOCS3 WHERE ID1=2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=2 AND PK01=2 AND PK02='a '"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 7);

    EXPECT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(log->stopTrackChanges(error), 0u) << describe(error);
    EXPECT_EQ(log->stopTrackChanges(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_EQ(log->dropTable(error), 0u) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
}

TEST_F(ClassicLog, AnObjectFromTheRecordRefusesCreationAndTrackingAndRunsNothing) {
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    for (const uint64_t function : {146u, 149u}) {
        TvxError error;
        TvxLogTableClassic log(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error);
        Prepared::clear();
        EXPECT_EQ(function == 146 ? log.createTable("", error) : log.startTrackChanges(error), 1u);
        const TvxErrorEntry& e = error.currentEntry();
        EXPECT_EQ(e.errorCode, 103);
        EXPECT_EQ(e.functionId, kComponent | function);
        EXPECT_EQ(e.reason, 1u);
        ASSERT_NE(e.traceFirst, nullptr);
        EXPECT_EQ(std::string(e.traceFirst->text), "3");
        EXPECT_TRUE(Prepared::texts.empty());
    }
}

TEST_F(ClassicLog, AMissingLogViewCountsAsDroppedAndARollbackLeavesNoObject) {
    TvxError error;
    TvxLogTableClassic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    ASSERT_EQ(conn_->rollback(error), 0u) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME='LV90'"), 0);

    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    run("DROP VIEW {S}.LV90");
    EXPECT_EQ(log.dropTable(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
}

TEST_F(ClassicLog, AKeyTooLongForTheLogIndexNamesTheIndexedTable) {
    run("CREATE TABLE {S}.DOCS4 (ID VARCHAR(1100) NOT NULL PRIMARY KEY, DOC CLOB(1M))");
    auto ix = index("DOCS4");
    TvxError error;
    TvxLogTableClassic log(*ix, 0, *conn_, error);
    EXPECT_EQ(log.createTable("", error), 1u);
    const TvxErrorEntry& e = error.currentEntry();
    EXPECT_EQ(e.errorCode, 110) << describe(error);
    EXPECT_EQ(e.functionId, kComponent | 146);
    EXPECT_EQ(e.reason, 2u);
    ASSERT_EQ(e.insertCount, 2);
    EXPECT_EQ(std::string(e.insertTexts[0]), schema_);
    EXPECT_EQ(std::string(e.insertTexts[1]), "DOCS4");
    error.reset();
    EXPECT_EQ(conn_->rollback(error), 0u) << describe(error);
}

TEST_F(ClassicLog, WithAnAuxiliaryLogOnlyTheUpdateTriggerAndGoneAuxiliaryObjectsCountAsDropped) {
    ix_ = index("DOCS3", true);
    ASSERT_EQ(ix_->getAuxLogTableName(), "AUX90");
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    TvxError error;
    TvxLogTableClassic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    Prepared::clear();
    ASSERT_EQ(log.startTrackChanges(error), 0u) << describe(error);
    ASSERT_EQ(Prepared::texts.size(), 1u);
    EXPECT_EQ(Prepared::texts[0].rfind("CREATE TRIGGER XDQEXT.IX000001UPDATE AFTER UPDATE  OF", 0), 0u);
    run("DROP VIEW {S}.AV90");
    run("DROP TABLE {S}.MQT90");
    Prepared::clear();
    EXPECT_EQ(log.dropTable(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
    EXPECT_EQ(Prepared::texts.front(), "DROP TRIGGER XDQEXT.IX000001UPDATE");
}

// The lock list of a scratch instance whose directory catalogues TVXDB
// (or, for the failing read, does not), with 64-bit arithmetic clamped.
TEST_F(ClassicLog, TheDeleteCommitCountFollowsTheLockList) {
    struct Case {
        const char* config;
        bool catalogued;
        int32_t expected;
    };
    const Case cases[] = {{"", true, 500},
                          {"LOCKLIST = 100\nMAXLOCKS = 10\n", true, 500},
                          {"LOCKLIST = 4096\nMAXLOCKS = 22\n", true, 41010},
                          {"LOCKLIST = 900000000\nMAXLOCKS = 100\n", true, 2147483647},
                          {"LOCKLIST = 4096\nMAXLOCKS = 22\n", false, 500}};
    TvxError error;
    Sized log(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error);
    for (const Case& c : cases) {
        hosttest::TempInstance instance;
        hosttest::writeFile(instance.dir() + "/dbdir",
                            c.catalogued ? "TVXDB TVXDB TVXDB L /data/tvxdb\n" : "OTHER OTHER OTHER L /x\n");
        ::mkdir((instance.dir() + "/db").c_str(), 0700);
        ::mkdir((instance.dir() + "/db/TVXDB").c_str(), 0700);
        hosttest::writeFile(instance.dir() + "/db/TVXDB/db.cfg", c.config);
        int32_t count = 7;
        EXPECT_EQ(log.determineDeleteLogCommitCount("TVXDB", count, error), 0u);
        EXPECT_EQ(count, c.expected) << c.config << c.catalogued;
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
    }
}

}  // namespace
