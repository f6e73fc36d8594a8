// The trigger-fed log's reading on the kit database: the log statement,
// the auxiliary log's and their union byte for byte, the auxiliary log's
// operations mapped onto the log's, the counts and the update mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/util/changelog/tvxlgtb1_kit.h"

namespace {

using lgtest::Classic;
using lgtest::ClassicLog;
using lgtest::describe;
using lgtest::holdsNoError;
using lgtest::kComponent;
using utiltest::Injection;
using utiltest::Prepared;

class AuxLogRead : public ClassicLog {
protected:
    void SetUp() override {
        ClassicLog::SetUp();
        if (HasFatalFailure()) return;
        ix_ = index("DOCS3", true);
        lgtest::UpdateMode::set(*ix_, 1);
        TvxError error;
        Classic log(*ix_, 0, *conn_, error);
        ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        ASSERT_EQ(ix_->getAuxLogTableName(), "AUX90");
    }

    // The statement the fetch prepared, for the rows the logs hold.
    std::string fetchText() {
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        TvxError error;
        Classic log(*ix_, 0, *conn_, error);
        EXPECT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        bool end = false;
        EXPECT_EQ(log.prepareForFetch(false, &end, error), 0u) << describe(error);
        EXPECT_FALSE(end);
        EXPECT_EQ(log.commitCount(), 200);
        return Prepared::texts.empty() ? std::string() : Prepared::texts.back();
    }
};

// On a base table both parts carry their partition filter; on a nickname
// neither, and no AND is left dangling.
TEST_F(AuxLogRead, TheLogTheAuxiliaryAndTheUnionStatementsByteForByte) {
    const std::string s = "\"" + schema_ + "\"";
    const std::string log = "\"XDQEXT\".\"LOG90\"", aux = s + ".\"AUX90\"";
    const std::string packedLog = "SYSTARQ.PACK_TEXT_KEY(\"PK01\",\"PK02\"),\"PK01\" ,\"PK02\" ";
    const std::string packedAux = "SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" ,\"ID2\" ";
    const std::string auxSelect =
        "case OPERATIONTYPE when 1 then 0 when -1 then 2 else OPERATIONTYPE end as optype, "
        "timestamp(GLOBALTRANSTIME) + current timezone, ";
    const std::string logFilter = " AND  DBPARTITIONNUM(\"OPERATION\" )=CURRENT DBPARTITIONNUM";
    const std::string auxFilter = " AND  DBPARTITIONNUM(OPERATIONTYPE)=CURRENT DBPARTITIONNUM";
    for (const bool baseTable : {true, false}) {
        ixtest::setBytes(ix_->TABLETYPE, baseTable ? "T" : "N");
        const std::string lf = baseTable ? logFilter : "", af = baseTable ? auxFilter : "";
        run("DELETE FROM XDQEXT.LOG90");
        run("DELETE FROM {S}.AUX90");
        logRow(0, 60, 1, "a");
        EXPECT_EQ(fetchText(), "SELECT  \"OPERATION\" , TIME, " + packedLog + " FROM " + log +
                                   " WHERE \"TIME\"<= ? " + lf +
                                   " ORDER BY \"PK01\" ,\"PK02\" , TIME desc, "
                                   "\"OPERATION\"  WITH CS FOR READ ONLY")
            << baseTable;
        run("DELETE FROM XDQEXT.LOG90");
        auxRow(1, 60, 1, "a");
        EXPECT_EQ(fetchText(),
                  "SELECT  " + auxSelect + packedAux + " FROM " + aux +
                      " WHERE timestamp(GLOBALTRANSTIME) + current timezone <= ?" + af +
                      " ORDER BY \"ID1\" ,\"ID2\" , GLOBALTRANSTIME desc,  optype  WITH CS FOR READ "
                      "ONLY")
            << baseTable;
        logRow(0, 60, 2, "b");
        EXPECT_EQ(fetchText(),
                  "WITH XDQEXT.AUX90_TEMP (optype, time, packkey, \"ID1\" ,\"ID2\" ) AS (SELECT "
                  "\"OPERATION\" , TIME, " +
                      packedLog + " from " + log + " where \"TIME\"<= ? " + lf + " union select  " +
                      auxSelect + packedAux + " from " + aux +
                      " where  timestamp(GLOBALTRANSTIME) + current timezone <= ?" + af +
                      ") select optype, time, packkey, \"ID1\" ,\"ID2\"  from XDQEXT.AUX90_TEMP order "
                      "by \"ID1\" ,\"ID2\" , time desc, optype ")
            << baseTable;
    }
}

// The union's temporary name holds the auxiliary log table's name
// unquoted: another name is refused before the statement is made.
TEST_F(AuxLogRead, TheUnionRefusesAnAuxiliaryNameThatIsNoOrdinaryIdentifier) {
    run("CREATE TABLE {S}.\"AUX-90\" (ID1 INTEGER, ID2 VARCHAR(20), GLOBALTRANSTIME TIMESTAMP, "
        "OPERATIONTYPE INTEGER)");
    run("INSERT INTO {S}.\"AUX-90\" VALUES (1, 'a', CURRENT TIMESTAMP, 1)");
    logRow(0, 60, 2, "a");
    auto ix = index("DOCS3", true);
    TvxError error;
    ASSERT_EQ(ix->setIncrementalUpdate("XDQEXT", "LOG90", schema_, "LV90", schema_, "AUX-90", schema_, "AV90",
                                       "MQT90", error),
              0u);
    lgtest::UpdateMode::set(*ix, 1);
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Classic log(*ix, 0, *conn_, error);
    ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
    Prepared::clear();
    bool end = false;
    EXPECT_EQ(log.prepareForFetch(false, &end, error), 1u);
    const TvxErrorEntry& e = error.currentEntry();
    EXPECT_EQ(e.errorCode, 103);
    EXPECT_EQ(e.functionId, kComponent | 164);
    EXPECT_EQ(e.reason, 1u);
    EXPECT_EQ(Prepared::texts.size(), 2u);  // the two counts
    EXPECT_EQ(log.state(), 1);
    run("DROP TABLE {S}.\"AUX-90\"");
}

// One key a case, read through the union: OPERATIONTYPE 1 and 0 read as
// inserts, -1 as a delete, a delete in the log over an older insert in the
// auxiliary log cancels, and 5 on the newest row of its key is 237/1.
TEST_F(AuxLogRead, TheAuxiliaryOperationsAreReadInTheLogsEncoding) {
    auxRow(1, 60, 1, "a");
    auxRow(-1, 60, 2, "a");
    auxRow(0, 60, 3, "a");
    auxRow(1, 60, 4, "a");
    logRow(2, 30, 4, "a");
    auxRow(1, 60, 5, "a");
    logRow(2, 70, 5, "a");
    auxRow(5, 60, 6, "a");
    auxRow(1, -60, 7, "a");  // newer than the bound
    TvxError error;
    Classic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(readAll(log, error), (std::vector<std::string>{"1 0", "2 2", "3 0", "5 0", "error"}));
    const TvxErrorEntry& e = error.currentEntry();
    EXPECT_EQ(e.errorCode, 237);
    EXPECT_EQ(e.functionId, kComponent | 163);
    EXPECT_EQ(e.reason, 1u);
    ASSERT_EQ(e.insertCount, 3);
    EXPECT_EQ(std::string(e.insertTexts[0]), "XDQEXT");
    EXPECT_EQ(std::string(e.insertTexts[1]), "LOG90");
    EXPECT_EQ(std::string(e.insertTexts[2]), "5");
}

// The host fills the staging table (inserts 1, deletes -1) and the update
// trigger the log: read through the union, the text update of a new row
// wins and a row inserted and deleted again yields nothing; the batch
// delete then empties both up to the bound.
TEST_F(AuxLogRead, ChangesTheHostAndTheTriggerLoggedAreReadAndRemoved) {
    TvxError error;
    {
        Classic tracking(*ix_, 0, *conn_, error);
        ASSERT_EQ(tracking.startTrackChanges(error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    run("INSERT INTO {S}.DOCS3 VALUES (1, 'a', 'one', 0), (2, 'b', 'two', 0)");
    run("UPDATE {S}.DOCS3 SET DOC = 'eins' WHERE ID1 = 1");
    run("DELETE FROM {S}.DOCS3 WHERE ID1 = 2");
    const std::string aux = sqlIn("SELECT COUNT(*) FROM {S}.AUX90");
    EXPECT_EQ(count(aux), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 1);
    Classic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(readAll(log, error), (std::vector<std::string>{"1 1"})) << describe(error);
    ASSERT_EQ(log.deleteRows(error), 0u) << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    EXPECT_EQ(count(aux), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90"), 0);
}

// The count adds every auxiliary row, none of them bounded; in update mode 0
// the auxiliary log is neither counted nor read.
TEST_F(AuxLogRead, TheCountsAndTheFirstUpdateLeaveTheAuxiliaryLogOut) {
    logRow(0, 60, 1, "a");
    logRow(0, -60, 2, "a");
    auxRow(1, 60, 3, "a");
    auxRow(1, -60, 4, "a");
    for (const int mode : {1, 0}) {
        lgtest::UpdateMode::set(*ix_, mode);
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        TvxError error;
        Classic log(*ix_, 0, *conn_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        Prepared::clear();
        int32_t count = -1;
        ASSERT_EQ(log.getNumberOfRows(false, &count, error), 0u) << describe(error);
        EXPECT_EQ(count, mode == 1 ? 3 : 1);
        std::vector<std::string> counts = {
            "SELECT COUNT(*) FROM \"XDQEXT\".\"LOG90\" WHERE \"TIME\"<= ?  FOR READ ONLY"};
        if (mode == 1) counts.push_back("select count(*) from \"" + schema_ + "\".\"AUX90\" for read only");
        EXPECT_EQ(Prepared::texts, counts);
        EXPECT_EQ(readAll(log, error),
                  mode == 1 ? (std::vector<std::string>{"1 0", "3 0"}) : (std::vector<std::string>{"1 0"}))
            << describe(error);
    }
    run("DELETE FROM XDQEXT.LOG90");
    TvxError error;
    Classic log(*ix_, 0, *conn_, error);
    ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
    EXPECT_EQ(readAll(log, error), std::vector<std::string>{});
    EXPECT_EQ(log.state(), 1);
}

}  // namespace
