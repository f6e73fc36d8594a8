// The trigger-fed log's range and the removal of processed changes on the
// kit database: the bound from UPDATEDELAY, the update driver's sequence
// over rows the triggers logged, the removal texts, the count checks with
// their rollbacks, the commit cadence, the removal up to a key and the
// auxiliary log's batch delete and first-update emptying.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/lib/util/changelog/tvxlgtb1_kit.h"

namespace {

using lgtest::Classic;
using lgtest::ClassicLog;
using lgtest::CountingConnection;
using lgtest::describe;
using lgtest::holdsNoError;
using lgtest::kComponent;
using utiltest::Injection;
using utiltest::Prepared;

// Drives the log table through range, read and removal on real rows, and checks what is left in
// the log, what was prepared and how often the connection committed or rolled back. A removal test
// fixes the bound with determineSequenceIdRange, may read rows so that the removal has a count to
// check against, and then calls deleteRows. Setup creates the log on conn_ and commits it, because
// the removals run on a second connection, counting_. The end of a removal's transaction is left
// to the test, which commits to keep the result or rolls back to see what had already been
// committed. Prepared::texts is shared state, so it is cleared just before the statements under
// test.
class Removal : public ClassicLog {
protected:
    void SetUp() override {
        ClassicLog::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the setup would go on with objects that may not exist.
        if (HasFatalFailure()) return;
        TvxError error;
        Classic log(*ix_, 0, *conn_, error);
        ASSERT_EQ(log.createTable("", error), 0u) << describe(error);
        // An uncommitted table would be invisible to counting_, which opens a transaction of its
        // own.
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        counting_ = std::make_unique<CountingConnection>(hosttest::kAlias, "", "", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
    }
    void TearDown() override {
        // Without the reset the second connection would live until the fixture's destructor, after
        // the base teardown, along with any transaction an early ASSERT left open on it.
        counting_.reset();
        ClassicLog::TearDown();
    }

    int logCount() { return count("SELECT COUNT(*) FROM XDQEXT.LOG90"); }

    // Whether the bound lies `low` to `high` seconds before the clock.
    bool boundBetween(const Classic& log, int low, int high) {
        TvxError error;
        TvxCLIInteger value(error);
        // ONE has a single row, so the count is 1 when both comparisons hold and 0 otherwise. The
        // calling test must have created and filled it. With low 7 and high 12 the bound must be
        // at least 7 and less than 12 seconds old.
        TvxCLISelectRowFetch select(
            *conn_,
            sqlIn("SELECT COUNT(*) FROM {S}.ONE WHERE ? <= CURRENT TIMESTAMP - " + std::to_string(low) +
                  " SECONDS AND ? > CURRENT TIMESTAMP - " + std::to_string(high) + " SECONDS"),
            error);
        bool end = true;
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u) << describe(error);
        // The statement has two markers and bindInputParm takes no position, so the same value is
        // bound once for each marker, in order.
        EXPECT_EQ(log.bound().bindInputParm(select, error), 0u) << describe(error);
        EXPECT_EQ(log.bound().bindInputParm(select, error), 0u) << describe(error);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        // No row fetched counts as a failed comparison, so value is not consulted then.
        return !end && value.getValue() == 1;
    }

    std::unique_ptr<CountingConnection> counting_;
};

// The delay's value, never its text, reaches the statement; a text the
// configuration refuses fails the range before anything runs.
TEST_F(Removal, TheBoundIsTheClockLessTheDelay) {
    struct Case {
        const char* delay;
        const char* ignoreEmptyDocuments;  // null: no row
        int seconds;                       // -1: refused with 210/2
    };
    run("CREATE TABLE {S}.ONE (A INTEGER)");
    run("INSERT INTO {S}.ONE VALUES (1)");
    // An empty or a negative delay counts as 0 and a leading blank is accepted, but "1e3" is
    // refused as a whole, not read as 1 or 1000. A delay of 0 becomes 10 seconds when
    // IGNOREEMPTYDOCS is "1" and stays 0 when it is "0".
    const Case cases[] = {{"", nullptr, 0},
                          {"-5", nullptr, 0},
                          {" 7", nullptr, 7},
                          {"0", "1", 10},
                          {"0", "0", 0},
                          {"1e3", nullptr, -1},
                          {"5 SECONDS) --", nullptr, -1}};
    for (const Case& c : cases) {
        // The rows of the case before would otherwise stay in force, such as its IGNOREEMPTYDOCS
        // when the next case sets none.
        run("DELETE FROM XDQEXT.TCONFIGURATION");
        configure("UPDATEDELAY", c.delay);
        if (c.ignoreEmptyDocuments != nullptr) configure("IGNOREEMPTYDOCS", c.ignoreEmptyDocuments);
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        TvxError error;
        Classic log(*ix_, 0, *conn_, error);
        // Cleared after the constructor, so that the list holds just what the range itself
        // prepares.
        Prepared::clear();
        const unsigned rc = log.determineSequenceIdRange(error);
        if (c.seconds < 0) {
            EXPECT_EQ(rc, 1u) << c.delay;
            const TvxErrorEntry& e = error.currentEntry();
            EXPECT_EQ(e.errorCode, 210) << c.delay;
            EXPECT_EQ(e.reason, 2u);
            ASSERT_EQ(e.insertCount, 3);
            EXPECT_EQ(std::string(e.insertTexts[2]), "0, 1, 2, ...");
            // Other statements may have been prepared before the refusal, so the test looks for
            // the absence of the clock query, which starts with VALUES(, and not for an empty
            // list.
            for (const std::string& text : Prepared::texts)
                EXPECT_EQ(text.find("VALUES("), std::string::npos) << text;
            // State 0 is that of an object without a range; a successful call moves it to 1. A
            // refused delay must leave the object where it was.
            EXPECT_EQ(log.state(), 0);
            continue;
        }
        ASSERT_EQ(rc, 0u) << c.delay << describe(error);
        // The clock query is the last statement prepared, and it holds the parsed number: " 7"
        // arrives as "7 SECONDS", without the extra blank.
        EXPECT_EQ(Prepared::texts.back(),
                  "VALUES(CURRENT TIMESTAMP - " + std::to_string(c.seconds) + " SECONDS)");
        EXPECT_EQ(log.state(), 1);
        // The clock has moved on since the bound was fixed, so the bound is at least the delay
        // old. The five seconds on top allow for a slow run.
        EXPECT_TRUE(boundBetween(log, c.seconds, c.seconds + 5)) << c.delay;
    }
}

// The update driver's sequence over rows the triggers logged, through the
// searched and the positioned delete: a row at the bound is read once and
// removed, a row newer than the bound stays, a row 20 s old waits for a
// delay of 30 s.
TEST_F(Removal, TheDriversSequenceEmptiesTheRangeUpToAndIncludingTheBound) {
    configure("UPDATEDELAY", "30");
    // A commit count of 0 selects the single searched DELETE, a count above 0 the cursor with
    // positioned deletes. Both must leave the same rows.
    for (const int32_t commitCount : {0, 500}) {
        run("DELETE FROM XDQEXT.LOG90");
        run("DELETE FROM {S}.DOCS3");
        TvxError error;
        {
            Classic tracking(*ix_, 0, *conn_, error);
            ASSERT_EQ(tracking.startTrackChanges(error), 0u) << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        }
        run("INSERT INTO {S}.DOCS3 VALUES (1, 'a', 'one', 0), (2, 'b', 'two', 0)");
        run("UPDATE {S}.DOCS3 SET DOC = 'zwei' WHERE ID1 = 2");
        run("UPDATE XDQEXT.LOG90 SET TIME = CURRENT TIMESTAMP - 60 SECONDS");
        // The update of key 2 is made ten seconds newer than its insert, so that the newest row of
        // that key is the update and the read below yields "2 1".
        run("UPDATE XDQEXT.LOG90 SET TIME = CURRENT TIMESTAMP - 50 SECONDS WHERE OPERATION = 1");
        run("INSERT INTO {S}.DOCS3 VALUES (3, 'c', 'three', 0)");
        run("UPDATE XDQEXT.LOG90 SET TIME = CURRENT TIMESTAMP - 20 SECONDS WHERE PK01 = 3");
        // Two inserts, one update and the late insert of key 3 make four rows.
        ASSERT_EQ(logCount(), 4);

        Classic log(*ix_, commitCount, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        ASSERT_EQ(counting_->commit(error), 0u) << describe(error);
        {
            // The bound itself is inserted as the time of key 4, so the row lies exactly on it. A
            // removal that compared with < in place of <= would leave this row behind.
            TvxCLIOtherStmt atBound(*conn_, "INSERT INTO XDQEXT.LOG90 VALUES (0, ?, 4, 'd')", error);
            ASSERT_EQ(log.bound().bindInputParm(atBound, error), 0u) << describe(error);
            ASSERT_EQ(atBound.execute(error), 0u) << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        }
        EXPECT_EQ(readAll(log, error), (std::vector<std::string>{"1 0", "2 1", "4 0"})) << describe(error);
        // Four rows stand behind the three changes handed out, since the older insert of key 2 is
        // read as well. The removal compares its own count with this figure, so superseded rows
        // have to be counted too.
        EXPECT_EQ(log.rowsRead(), 4);
        ASSERT_EQ(log.deleteRows(error), 0u) << commitCount << describe(error);
        ASSERT_EQ(counting_->commit(error), 0u) << describe(error);
        EXPECT_EQ(logCount(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE PK01 = 3"), 1);
        EXPECT_EQ(counting_->rollbacks, 0);
        // With the triggers gone, the next round can empty DOCS3 without logging deletes, and its
        // four expected rows come out right.
        Classic stop(*ix_, 0, *conn_, error);
        ASSERT_EQ(stop.stopTrackChanges(error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
}

TEST_F(Removal, TheFourRemovalTextsTakeTheBound) {
    const std::string head = "DELETE FROM \"XDQEXT\".\"LOG90\" WHERE \"TIME\" <= ?";
    // Key order over two columns: for the key (2, 'b') the condition takes PK01 below 2, or PK01
    // equal to 2 with PK02 up to 'b'. The first key value therefore fills two markers, and the
    // keyed statement has four with the bound.
    const std::string key = " AND (\"PK01\"<? OR \"PK01\"=? AND (\"PK02\"<=?))";
    const std::string node = " AND NODENUMBER(\"OPERATION\" )=CURRENT NODE";
    const std::string cursor = "SELECT 1 FROM \"XDQEXT\".\"LOG90\" WHERE \"TIME\" <= ?";
    logRow(0, 60, 1, "a");
    struct Case {
        int32_t commitCount;
        bool keyed;
        std::string text;
    };
    // The texts are compared exactly, blanks included: the searched form without a key has two
    // blanks before AND, the other three have one.
    const Case cases[] = {{0, false, head + " " + node},
                          {0, true, head + key + node},
                          {7, false, cursor + node + " FOR UPDATE"},
                          {7, true, cursor + key + node + " FOR UPDATE"}};
    for (const Case& c : cases) {
        TvxError error;
        Classic log(*ix_, c.commitCount, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        TvxKeyColumns keyValues(&ix_->getKeyDescription(), *counting_, error);
        bool end = false;
        ASSERT_EQ(log.prepareForFetch(false, &end, error), 0u) << describe(error);
        TvxLogTableRow* row = nullptr;
        ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
        // The key of the row just read is copied into an object the test owns, which then serves
        // as the upper limit of the removal.
        keyValues = row->ivKeyColumns;
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        ASSERT_EQ(c.keyed ? log.deleteRows(&keyValues, error) : log.deleteRows(error), 0u) << describe(error);
        // The text is searched for in the list, as the removal may prepare further statements
        // beside it.
        EXPECT_NE(std::find(Prepared::texts.begin(), Prepared::texts.end(), c.text), Prepared::texts.end())
            << c.text;
        // The single row was logged before the loop, so the rollback has to bring it back for the
        // next case to have something to read.
        ASSERT_EQ(counting_->rollback(error), 0u) << describe(error);
    }
}

// 40 rows read, then a 41st older than the bound committed: both removals
// refuse with 270, roll back and leave the log whole; with nothing read
// the removal takes every row without a check.
TEST_F(Removal, MoreRowsThanWereReadRollBackAndNothingReadRemovesUnchecked) {
    run("INSERT INTO XDQEXT.LOG90 SELECT 0, CURRENT TIMESTAMP - 60 SECONDS, g, 'a' FROM generate_series(1, "
        "40) g");
    for (const int32_t commitCount : {0, 500}) {
        // The first round leaves the 41st row behind; removing it lets the second round read 40
        // rows again.
        run("DELETE FROM XDQEXT.LOG90 WHERE PK01 = 41");
        TvxError error;
        Classic log(*ix_, commitCount, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        EXPECT_EQ(readAll(log, error).size(), 40u);
        EXPECT_EQ(log.rowsRead(), 40);
        logRow(0, 60, 41, "a");
        // The counter runs on across both rounds, so the test compares with its value before the
        // call.
        const int rollbacks = counting_->rollbacks;
        EXPECT_EQ(log.deleteRows(error), 1u);
        const TvxErrorEntry& e = error.currentEntry();
        EXPECT_EQ(e.errorCode, 270) << describe(error);
        // The two removal paths report under their own function numbers, 154 for the searched and
        // 156 for the positioned delete.
        EXPECT_EQ(e.functionId, kComponent | (commitCount == 0 ? 154 : 156));
        EXPECT_EQ(e.reason, 1u);
        ASSERT_EQ(e.insertCount, 2);
        EXPECT_EQ(std::string(e.insertTexts[0]), "XDQEXT");
        EXPECT_EQ(std::string(e.insertTexts[1]), "LOG90");
        EXPECT_EQ(counting_->rollbacks, rollbacks + 1);
        // The removal met 41 rows against 40 read. Its rollback restores the 40 processed rows
        // too, so no change is lost and a later pass can read them all.
        EXPECT_EQ(logCount(), 41);
    }
    for (const int32_t commitCount : {0, 500}) {
        logRow(0, 60, 41, "a");
        TvxError error;
        Classic log(*ix_, commitCount, *counting_, error);
        // No fetch comes between the range and the removal, so the count of rows read is 0 and
        // there is nothing to compare with. The first round removes 42 rows: the 41 left by the
        // loop above and the one just logged, whose key is there twice.
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        EXPECT_EQ(log.deleteRows(error), 0u) << describe(error);
        ASSERT_EQ(counting_->commit(error), 0u) << describe(error);
        EXPECT_EQ(logCount(), 0) << commitCount;
        run("INSERT INTO XDQEXT.LOG90 SELECT 0, CURRENT TIMESTAMP - 60 SECONDS, g, 'a' FROM "
            "generate_series(1, 40) g");
    }
}

// 1200 rows and a commit count of 500: commits after 500 and 1000, the last
// 200 left to the caller (a rollback brings them back); none at all once a
// delete was seen.
TEST_F(Removal, ThePositionedDeleteCommitsEveryCommitCountRows) {
    for (const bool deleteSeen : {false, true}) {
        run("DELETE FROM XDQEXT.LOG90");
        run("INSERT INTO XDQEXT.LOG90 SELECT 0, CURRENT TIMESTAMP - 60 SECONDS, g, 'a' FROM "
            "generate_series(1, 1200) g");
        TvxError error;
        Classic log(*ix_, 500, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        // Marks the object as if the read had met a delete, without having to log one.
        if (deleteSeen) log.setDeleteSeen();
        const int commits = counting_->commits;
        ASSERT_EQ(log.deleteRows(error), 0u) << describe(error);
        EXPECT_EQ(counting_->commits - commits, deleteSeen ? 0 : 2);
        ASSERT_EQ(counting_->rollback(error), 0u) << describe(error);
        // The 1000 rows of the two commits stay removed and the open 200 return. Once a delete was
        // seen, all 1200 deletions sit in one transaction and the rollback undoes every one.
        EXPECT_EQ(logCount(), deleteSeen ? 1200 : 200);
    }
}

// Up to (2, 'b') in key order: (2, 'b'), (2, 'a') and (1, anything) go,
// fewer rows than were read; greater keys and a row newer than the bound
// stay.
TEST_F(Removal, TheKeyedFormRemovesUpToTheKey) {
    for (const int32_t commitCount : {0, 500}) {
        run("DELETE FROM XDQEXT.LOG90");
        logRow(0, 60, 1, "z");
        logRow(0, 60, 2, "a");
        logRow(0, 60, 2, "b");
        logRow(0, 60, 2, "c");
        logRow(0, 60, 3, "a");
        // Its time lies a minute ahead. Its key (1, 'a') is below the limit, so the time condition
        // alone keeps it.
        logRow(1, -60, 1, "a");
        TvxError error;
        Classic log(*ix_, commitCount, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        TvxKeyColumns key(&ix_->getKeyDescription(), *counting_, error);
        bool end = false;
        ASSERT_EQ(log.prepareForFetch(false, &end, error), 0u) << describe(error);
        // Every row is read; the pass failed after the third document.
        for (int handedOut = 0; !end; ++handedOut) {
            TvxLogTableRow* row = nullptr;
            ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
            // The rows come in key order, (1, 'z'), (2, 'a'), (2, 'b'), so the third one handed
            // out, at index 2, carries the limit.
            if (handedOut == 2) key = row->ivKeyColumns;
        }
        EXPECT_EQ(log.rowsRead(), 5);
        // Three rows go while five were read. The keyed form accepts the smaller count, since a
        // pass that stopped early is meant to leave rows behind.
        EXPECT_EQ(log.deleteRows(&key, error), 0u) << describe(error);
        // A null key removes nothing and is no error; it does not mean the whole range, or (2,
        // 'c') and (3, 'a') would be gone below.
        EXPECT_EQ(log.deleteRows(nullptr, error), 0u) << describe(error);
        ASSERT_EQ(counting_->commit(error), 0u) << describe(error);
        EXPECT_EQ(count("SELECT COUNT(*) FROM XDQEXT.LOG90 WHERE PK01 = 2 AND PK02 = 'c' OR PK01 = 3 OR "
                        "PK01 = 1 AND PK02 = 'a'"),
                  3)
            << commitCount;
        EXPECT_EQ(logCount(), 3) << commitCount;
    }
}

// With an auxiliary log: the batch delete takes both tables up to the
// bound; in the first update only the staging rows go, of every age.
TEST_F(Removal, TheAuxiliaryLogIsBatchDeletedOrEmptied) {
    // Setup has already made LOG90 for an index without an auxiliary log, so the old objects go
    // before createTable makes the log again.
    clean();
    ix_ = index("DOCS3", true);
    TvxError error;
    {
        Classic create(*ix_, 0, *conn_, error);
        ASSERT_EQ(create.createTable("", error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    }
    const std::string aux = sqlIn("SELECT COUNT(*) FROM {S}.AUX90");
    for (const int mode : {1, 0}) {
        lgtest::UpdateMode::set(*ix_, mode);
        run("DELETE FROM XDQEXT.LOG90");
        run("DELETE FROM {S}.AUX90");
        // Each table gets one row a minute old and one a minute ahead of the clock, so the counts
        // show whether the bound was applied.
        logRow(0, 60, 1, "a");
        logRow(0, -60, 2, "a");
        auxRow(1, 60, 3, "a");
        auxRow(1, -60, 4, "a");
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Classic log(*ix_, 0, *counting_, error);
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        int32_t rows = 0;
        ASSERT_EQ(log.getNumberOfRows(false, &rows, error), 0u) << describe(error);
        Prepared::clear();
        ASSERT_EQ(log.deleteRows(error), 0u) << describe(error);
        ASSERT_EQ(counting_->commit(error), 0u) << describe(error);
        const std::string auxTable = "\"" + schema_ + "\".\"AUX90\"";
        if (mode == 1) {
            EXPECT_EQ(
                Prepared::texts,
                (std::vector<std::string>{
                    "DELETE FROM \"XDQEXT\".\"LOG90\" WHERE \"TIME\" <= ? AND DBPARTITIONNUM(\"OPERATION\" "
                    ")=CURRENT DBPARTITIONNUM ",
                    "DELETE FROM " + auxTable +
                        " WHERE timestamp(globaltranstime) + current timezone <= ? AND "
                        "dbpartitionnum(operationtype) =current dbpartitionnum "}));
            EXPECT_EQ(logCount(), 1);
            EXPECT_EQ(count(aux), 1);
        } else {
            // The single statement carries no time condition, so both staging rows go, the future
            // one included, while LOG90 keeps its two.
            EXPECT_EQ(Prepared::texts,
                      (std::vector<std::string>{"delete from " + auxTable +
                                                " where DBPARTITIONNUM(operationtype)=CURRENT "
                                                "DBPARTITIONNUM"}));
            EXPECT_EQ(logCount(), 2);
            EXPECT_EQ(count(aux), 0);
        }
    }
}

// Removing needs a range; an object from the record fixes none.
TEST_F(Removal, RemovalAndRangeCheckTheirStates) {
    TvxError error;
    Classic log(*ix_, 0, *counting_, error);
    // The object is still in state 0, and the trace entry checked below gives that state as text.
    EXPECT_EQ(log.deleteRows(error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(error.currentEntry().functionId, kComponent | 152);
    ASSERT_NE(error.currentEntry().traceFirst, nullptr);
    EXPECT_EQ(std::string(error.currentEntry().traceFirst->text), "0");
    error.reset();
    // The cast to the definition selects the constructor for an object from the record. Such an
    // object is in state 3, which the range refuses.
    Classic record(static_cast<const TvxTextIndexDefinition&>(*ix_), *counting_, error);
    EXPECT_EQ(record.determineSequenceIdRange(error), 1u);
    EXPECT_EQ(error.currentEntry().functionId, kComponent | 151);
    EXPECT_EQ(std::string(error.currentEntry().traceFirst->text), "3");
}

}  // namespace
