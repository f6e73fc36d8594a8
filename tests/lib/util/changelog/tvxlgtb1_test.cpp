// The trigger-fed log table on the kit database: its objects, the triggers
// logging real changes of the indexed table, the drops and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/lib/util/changelog/tvxlgtb1_kit.h"

namespace {

using lgtest::describe;
using lgtest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

using lgtest::ClassicLog;
using lgtest::kComponent;
using lgtest::message;
using Sized = lgtest::Classic;

// Runs the log table's DDL on the kit database and checks it from two sides: the statement texts,
// which the injected SQLPrepare collects in order, and the catalogue entries and logged rows that
// follow from them. createTable comes first and startTrackChanges adds the triggers; neither
// commits for the caller, so a test commits or rolls back itself. The drop tests take objects
// away, or make a drop fail, before calling dropTable. Other tests cover how the commit count is
// derived and how the factory fails. The hooks and the list of texts are shared by all tests, so
// they are cleared before use or put back afterwards.
TEST_F(ClassicLog, TheTriggersLogRealChangesOfTheIndexedTable) {
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError error;
    std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*ix_, 7, *conn_, error));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(dynamic_cast<TvxLogTableClassic*>(log.get()), nullptr);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    // Statements the constructor may have prepared must not appear in the comparison, which covers
    // the whole list.
    Prepared::clear();
    ASSERT_EQ(log->createTable("", error), 0u) << describe(error);
    ASSERT_EQ(log->startTrackChanges(error), 0u) << describe(error);
    const std::string table = "\"" + schema_ + "\".\"DOCS3\"";
    const std::string into =
        " BEGIN ATOMIC INSERT INTO \"XDQEXT\".\"LOG90\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (";
    // The character column is compared by length as well, because an = that pads with blanks takes
    // 'a' and 'a ' for the same value. The integer column needs no such test.
    const std::string same =
        "N.\"ID1\"=O.\"ID1\" AND N.\"ID2\"=O.\"ID2\" AND LENGTH(N.\"ID2\")=LENGTH(O.\"ID2\")";
    // The update trigger fires when the key is the same and the key trigger when it is not, so
    // their conditions exclude each other. An update that sets DOC and ID1 together is therefore
    // logged once, as a delete of the old key and an insert of the new one.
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
    // Order counts here as well as text: the index, the view and the grant each need an object
    // created before them.
    EXPECT_EQ(Prepared::texts, expected);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);

    run("INSERT INTO {S}.DOCS3 VALUES (1, 'a', 'text', 0)");
    EXPECT_EQ(logged(0, 1, "a"), 1);
    run("UPDATE {S}.DOCS3 SET DOC='other' WHERE ID1=1");
    EXPECT_EQ(logged(1, 1, "a"), 1);
    // NOTE is neither the text column nor part of the key, so no trigger fires and the count stays
    // at 2.
    run("UPDATE {S}.DOCS3 SET NOTE=5 WHERE ID1=1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 2);
    // A changed key yields two rows, operation 2 for (1, 'a') and 0 for (2, 'a'), which takes the
    // log from 2 rows to 4.
    run("UPDATE {S}.DOCS3 SET ID1=2 WHERE ID1=1");
    EXPECT_EQ(logged(2, 1, "a"), 1);
    EXPECT_EQ(logged(0, 2, "a"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 4);
    // Just the length differs, yet this must count as a key change. The check below that operation
    // 1 still occurs once shows that the plain update trigger did not fire.
    run("UPDATE {S}.DOCS3 SET ID2='a ' WHERE ID1=2");
    EXPECT_EQ(logged(2, 2, "a"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=0 AND PK01=2 AND PK02='a '"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=1"), 1);
    run("DELETE FROM {S}.DOCS3 WHERE ID1=2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE OPERATION=2 AND PK01=2 AND PK02='a '"), 1);
    // One insert, one text update, two rows for each of the two key changes and one delete make 7.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 7);

    // Starting twice and stopping twice both succeed and leave no error, so a caller need not know
    // whether the triggers exist.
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
    // The numbers are the function identifiers the errors carry, 146 for createTable and 149 for
    // startTrackChanges, and they also choose the call to make.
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
        // The trace holds the state that caused the refusal, 3 for an object built from the
        // record.
        EXPECT_EQ(std::string(e.traceFirst->text), "3");
        // The state is checked before any statement is prepared, so the refusal leaves the
        // database untouched.
        EXPECT_TRUE(Prepared::texts.empty());
    }
}

TEST_F(ClassicLog, AMissingLogViewCountsAsDroppedAndARollbackLeavesNoObject) {
    TvxError error;
    TvxLogTableClassic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    // createTable leaves its statements in the caller's transaction, so one rollback removes the
    // table and the view together.
    ASSERT_EQ(conn_->rollback(error), 0u) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME='LV90'"), 0);

    // The rollback does not spoil the object: the same one can create the table again.
    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    run("DROP VIEW {S}.LV90");
    // The drop goes on past the missing view to the table and leaves no entry in the error object,
    // so the caller sees a plain success.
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
    // The error names DOCS4, whose key is at fault, although the statement that fails is the one
    // creating the index on LOG90.
    ASSERT_EQ(e.insertCount, 2);
    EXPECT_EQ(std::string(e.insertTexts[0]), schema_);
    EXPECT_EQ(std::string(e.insertTexts[1]), "DOCS4");
    EXPECT_EQ(message(error),
              "TVX0110E The key of the table \"" + schema_ + "\".\"DOCS4\" is too long for its index.");
    error.reset();
    // The log table was created before its index failed and is still in the open transaction; the
    // rollback removes it.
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
    // Inserts and deletes reach the auxiliary log without a trigger, so an update trigger is the
    // one still needed.
    ASSERT_EQ(Prepared::texts.size(), 1u);
    // rfind with position 0 is a prefix test: it matches at the start of the text or not at all.
    EXPECT_EQ(Prepared::texts[0].rfind("CREATE TRIGGER XDQEXT.IX000001UPDATE AFTER UPDATE  OF", 0), 0u);
    run("DROP VIEW {S}.AV90");
    run("DROP TABLE {S}.MQT90");
    Prepared::clear();
    EXPECT_EQ(log.dropTable(error), 0u) << describe(error);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 0);
    // stopTrackChanges was not called, so dropTable removes the trigger itself, and does so before
    // the other objects.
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
    // An empty configuration and small values both give 500, and the huge lock list stops at the
    // largest int32_t instead of wrapping. The last case repeats the values that gave 41010 but
    // gets 500, because its database is not in the directory.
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
        // The start value 7 matches no expected result, so a call that left the count alone would
        // show.
        int32_t count = 7;
        EXPECT_EQ(log.determineDeleteLogCommitCount("TVXDB", count, error), 0u);
        EXPECT_EQ(count, c.expected) << c.config << c.catalogued;
        // A configuration that cannot be found is no failure: the call returns 0, sets 500 and
        // leaves the error object empty.
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
    }
}

// A cacheable index with an auxiliary log, a table space and a log view
// schema holding a double quote: every name delimited, no column
// restriction, and only the update trigger.
TEST_F(ClassicLog, GoldenTextsWithATableSpaceAQuotedViewSchemaAndACacheableIndex) {
    // The schema name contains a double quote, which must be doubled inside a delimited name: LV"9
    // becomes "LV""9" in the texts below.
    ix_ = index("DOCS3", true, true, "LV\"9");
    ASSERT_TRUE(ix_->isCacheable());
    // A table space of the host's registry, kept for the kit's life.
    ASSERT_TRUE(
        hosttest::admin("INSERT INTO xdqhost.tablespaces VALUES ('TS\"1', 90, 'A', 'DEFAULTGROUP') "
                        "ON CONFLICT DO NOTHING"));
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    TvxError error;
    TvxLogTableClassic log(*ix_, 0, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    Prepared::clear();
    ASSERT_EQ(log.createTable("TS\"1", error), 0u) << describe(error);
    ASSERT_EQ(log.startTrackChanges(error), 0u) << describe(error);
    const std::string s = "\"" + schema_ + "\"";
    const std::string definer = "\"" + ix_->getTableDefiner() + "\"";
    // The MQT comes before the staging table, which is defined for it, and the auxiliary view
    // comes after both. The definer gets full rights on the log view but SELECT alone on the
    // auxiliary one. The update trigger has no OF list, so a change to any column fires it, while
    // its WHEN clause still leaves out changed keys.
    const std::vector<std::string> expected = {
        "CREATE TABLE \"XDQEXT\".\"LOG90\"  (\"OPERATION\" INTEGER NOT NULL CHECK(OPERATION IN (0,1,2)), "
        "\"TIME\" TIMESTAMP NOT NULL, PK01 INTEGER,PK02 VARCHAR(20)) IN \"TS\"\"1\" PARTITIONING KEY "
        "(PK01,PK02)",
        "CREATE INDEX XDQEXT.\"ILOG90\" ON XDQEXT.\"LOG90\" (\"PK01\"  ASC,\"PK02\"  ASC,  \"TIME\" DESC,   "
        "\"OPERATION\") ",
        "CREATE VIEW \"LV\"\"9\".\"LV90\"  AS SELECT * FROM \"XDQEXT\".\"LOG90\" ",
        "GRANT SELECT, UPDATE, INSERT, DELETE ON \"LV\"\"9\".\"LV90\" TO USER " + definer +
            " WITH GRANT OPTION",
        "CREATE TABLE " + s + ".\"MQT90\" as ( select \"ID1\" ,\"ID2\"  from " + s +
            ".\"DOCS3\" ) data initially deferred refresh deferred disable query optimization IN "
            "\"TS\"\"1\" ",
        "CREATE TABLE " + s + ".\"AUX90\" for " + s + ".\"MQT90\"  propagate immediate IN \"TS\"\"1\" ",
        "SET INTEGRITY FOR  " + s + ".\"AUX90\" ALL IMMEDIATE UNCHECKED",
        "SET INTEGRITY FOR " + s + ".\"MQT90\" All IMMEDIATE UNCHECKED",
        "CREATE VIEW \"LV\"\"9\".\"AV90\"  AS SELECT * FROM " + s + ".\"AUX90\" ",
        "GRANT SELECT ON\"LV\"\"9\".\"AV90\" TO USER " + definer + " WITH GRANT OPTION",
        "CREATE TRIGGER XDQEXT.IX000001UPDATE AFTER UPDATE  ON " + s +
            ".\"DOCS3\" REFERENCING OLD AS O NEW AS N FOR EACH ROW MODE XDQSQL  WHEN (N.\"ID1\"=O.\"ID1\" "
            "AND "
            "N.\"ID2\"=O.\"ID2\" AND LENGTH(N.\"ID2\")=LENGTH(O.\"ID2\")) BEGIN ATOMIC INSERT INTO "
            "\"XDQEXT\".\"LOG90\"(\"OPERATION\",\"TIME\",\"PK01\" ,\"PK02\" ) VALUES (1, CURRENT TIMESTAMP, "
            "N.\"ID1\" ,N.\"ID2\" ); END"};
    EXPECT_EQ(Prepared::texts, expected);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);

    // The host records the insert in the auxiliary log; the update of a
    // column other than the text logs 1 for a cacheable index.
    run("INSERT INTO {S}.DOCS3 VALUES (1, 'a', 'text', 0)");
    // No insert trigger exists here, so the log stays empty and the new row shows up in AUX90
    // alone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 0);
    EXPECT_EQ(count(sqlIn("SELECT COUNT(*) FROM {S}.AUX90")), 1);
    run("UPDATE {S}.DOCS3 SET NOTE=5 WHERE ID1=1");
    EXPECT_EQ(logged(1, 1, "a"), 1);
    EXPECT_EQ(log.dropTable(error), 0u) << describe(error);
}

// The views and the MQT stay as they were when the auxiliary view cannot be
// dropped: the log view and table are not touched.
TEST_F(ClassicLog, AFailingDropOfTheAuxiliaryViewKeepsTheLogViewAndTable) {
    ix_ = index("DOCS3", true);
    TvxError error;
    TvxLogTableClassic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
    // Committed first, so that the objects found at the end do not depend on how the failed drop
    // leaves its transaction.
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    const std::string view = "DROP VIEW \"" + schema_ + "\".\"AV90\"";
    // The one statement that drops the auxiliary view is replaced by a text that cannot be parsed;
    // other statements run as they are.
    Prepared::changes = {{view, view + " NONSENSE"}};
    EXPECT_EQ(log.dropTable(error), 1u);
    EXPECT_FALSE(holdsNoError(error));
    // 42704 is the state for an undefined object, which a drop may take as already done. The
    // failure forced here must be another one, or the test would not reach the error path.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5), "42704")
        << describe(error);
    // The list holds the text as it was asked for, before the replacement, and the drop is tried
    // once, not repeated.
    EXPECT_EQ(std::count(Prepared::texts.begin(), Prepared::texts.end(), view), 1);
    // None of the kept names may occur in any prepared text, which shows that the auxiliary view
    // is dropped ahead of the MQT, the log view and the log table.
    for (const std::string& text : Prepared::texts)
        for (const char* kept : {"\"MQT90\"", "\"LV90\"", "\"LOG90\""})
            EXPECT_EQ(text.find(kept), std::string::npos) << text;
    error.reset();
    // The replacement is shared state and would go on to break the same drop in later tests.
    Prepared::changes.clear();
    for (const char* table : {"LV90", "AV90", "MQT90"})
        EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABNAME='" + std::string(table) + "'"), 1)
            << table;
    EXPECT_EQ(count("SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA='XDQEXT' AND TABNAME='LOG90'"), 1);
}

// IGNOREEMPTYDOCS "1" sizes the commit count from the lock list (the kit
// database's 100 pages and 10 %, or a scratch instance's); absent or "0"
// keeps the count passed.
TEST_F(ClassicLog, TheConstructorSizesTheCommitCountOnlyForIgnoreEmptyDocsOne) {
    struct Case {
        const char* value;   // null: no row
        const char* config;  // null: the kit instance
        int32_t expected;
    };
    // The constructor is given 7. With "1" it gives way to a value from the lock list, 500 for the
    // kit's small one and 41010 for the larger; otherwise 7 stays.
    const Case cases[] = {{nullptr, nullptr, 7},
                          {"0", nullptr, 7},
                          {"1", nullptr, 500},
                          {"1", "LOCKLIST = 4096\nMAXLOCKS = 22\n", 41010}};
    for (const Case& c : cases) {
        run("DELETE FROM XDQEXT.TCONFIGURATION");
        if (c.value != nullptr) configure("IGNOREEMPTYDOCS", c.value);
        // Declared outside the if, so that the scratch instance is still there when the
        // constructor below reads its configuration.
        std::optional<hosttest::TempInstance> instance;
        if (c.config != nullptr) {
            instance.emplace();
            hosttest::writeFile(instance->dir() + "/dbdir", std::string(hosttest::kAlias) + " " +
                                                                hosttest::kAlias + " " + hosttest::kAlias +
                                                                " L /data/x\n");
            ::mkdir((instance->dir() + "/db").c_str(), 0700);
            ::mkdir((instance->dir() + "/db/" + hosttest::kAlias).c_str(), 0700);
            hosttest::writeFile(instance->dir() + "/db/" + hosttest::kAlias + "/db.cfg", c.config);
        }
        TvxError error;
        Sized log(*ix_, 7, *conn_, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(log.commitCount(), c.expected) << (c.value ? c.value : "absent");
    }
}

// Both forms answer null and write nothing when the object's memory is
// refused.
TEST_F(ClassicLog, TheFactoryAnswersNullWhenTheObjectCannotBeAllocated) {
    // The hook is asked about an allocation and refuses every size, so both factory forms fail at
    // the same point.
    TvxLogTable::setAllocationRefusal([](std::size_t) { return true; });
    TvxError error;
    std::unique_ptr<TvxLogTable> fromInformation(TvxLogTable::newTvxLogTable(*ix_, 7, *conn_, error));
    std::unique_ptr<TvxLogTable> fromRecord(
        TvxLogTable::newTvxLogTable(static_cast<const TvxTextIndexDefinition&>(*ix_), *conn_, error));
    // Lifted right after the two calls; the hook is static and would otherwise refuse the log
    // objects of later tests.
    TvxLogTable::setAllocationRefusal(nullptr);
    EXPECT_EQ(fromInformation, nullptr);
    EXPECT_EQ(fromRecord, nullptr);
    // The null pointer is the sole sign of this failure. A caller who checks just the error object
    // would go on with a null log.
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(error.currentEntry().insertCount, 0);
    EXPECT_EQ(error.currentEntry().traceFirst, nullptr);
}

}  // namespace
