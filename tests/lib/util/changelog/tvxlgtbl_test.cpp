// The log table base over real rows: the reading rule key by key, the
// statement it reads with, the held cursor, the counts and the state
// check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/util/changelog/tvxlgtbl_kit.h"

namespace {

using lgtest::describe;
using lgtest::FixedRangeLog;
using lgtest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

// Error entries carry this value ORed with the number of the failing function, so function 141
// shows up as 0x1B00008D.
constexpr uint64_t kComponent = 0x1B000000;

// The handed-out rows as operation letter and key ("I1", "D5").
std::string describeRow(const TvxLogTableRow& row) {
    // The operation value indexes this string directly: 0 is I, 1 is U, 2 is D. It must therefore
    // lie in 0 to 3, so call this only for a row that a successful fetch handed out.
    static const char letters[] = "IUDX";
    return letters[row.getOperation()->getValue()] + std::to_string(lgtest::firstKey(row.ivKeyColumns));
}

class LogTable : public lgtest::LogDb {
protected:
    // An ASSERT failing in the base SetUp leaves just that function, hence the check for a fatal
    // failure before the connection and schema are used. LOG1 gets the default single key column
    // PK01, matching the one-column primary key of DOCS1.
    void SetUp() override {
        LogDb::SetUp();
        if (HasFatalFailure()) return;
        createLog("LOG1");
        ix_ = index("DOCS1", "LOG1");
    }

    // Fixes the range and opens the fetch; the end-of-data flag.
    static bool open(FixedRangeLog& log, bool hold = false) {
        TvxError error;
        bool end = false;
        // The order matters: determineSequenceIdRange moves the state to 1, and prepareForFetch
        // refuses states 0, 2 and 3. The checks are EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(log.determineSequenceIdRange(error), 0u) << describe(error);
        EXPECT_EQ(log.prepareForFetch(hold, &end, error), 0u) << describe(error);
        return end;
    }

    // Every relevant row of the range, one call each; the calls' results
    // must be 0.
    std::vector<std::string> readAll(FixedRangeLog& log) {
        TvxError error;
        std::vector<std::string> rows;
        // An empty range is reported here already, with the state still 1. The loop must test the
        // flag before its first fetch, since fetchRelevantRow refuses state 1.
        bool end = open(log);
        while (!end) {
            TvxLogTableRow* row = nullptr;
            // A failed fetch can leave the end flag false, so without the break the loop would
            // repeat the failing call forever.
            if (log.fetchRelevantRow(row, &end, error) != 0) {
                ADD_FAILURE() << describe(error);
                break;
            }
            // The call that reports the end hands out no row and leaves the pointer null, so the
            // flag is checked before the row is described.
            if (!end) rows.push_back(describeRow(*row));
        }
        return rows;
    }

    // The fixture is built anew for each test, so a test may replace this definition or overwrite
    // its table type without affecting the others.
    std::unique_ptr<lgtest::Ext> ix_;
};

// The newest row of a key decides first: an insert or update is handed out and the older rows are
// skipped. A newest delete depends on the rest of its key: for key 4 the oldest row is an insert,
// so the two cancel, while for key 5 the oldest row is itself a delete, so D5 remains.
TEST_F(LogTable, HandsOutOneRelevantRowPerKeyNewestFirst) {
    // Per key, newest first; seconds count down within a key.
    logRow("LOG1", 0, 5, "0");  // an insert and a delete of one sequence: the insert
    // Both rows of key 0 have the same time, so the ascending order on OPERATION decides: 0 comes
    // before 2 and the insert counts as the newest.
    logRow("LOG1", 2, 5, "0");
    logRow("LOG1", 0, 1, "1");  // I
    logRow("LOG1", 1, 1, "2");  // U
    logRow("LOG1", 1, 3, "3");  // U, D, I
    logRow("LOG1", 2, 2, "3");
    logRow("LOG1", 0, 1, "3");
    logRow("LOG1", 2, 2, "4");  // D, I: nothing
    logRow("LOG1", 0, 1, "4");
    logRow("LOG1", 2, 3, "5");  // D, I, D
    logRow("LOG1", 0, 2, "5");
    logRow("LOG1", 2, 1, "5");
    logRow("LOG1", 2, 2, "6");  // D, U
    logRow("LOG1", 1, 1, "6");
    logRow("LOG1", 2, 1, "7");   // D, the last key
    logRow("LOG1", 2, 55, "1");  // after the range: never read

    TvxError error;
    FixedRangeLog log(*ix_, *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(readAll(log), (std::vector<std::string>{"I0", "I1", "U2", "U3", "D5", "D6", "D7"}));
    // Keys 0 to 7 contribute 2+1+1+3+2+3+2+1 = 15 rows. The row at second 55 lies above the upper
    // bound of 50 and is not counted.
    EXPECT_EQ(log.rowsRead(), 15);  // the skipped rows counted
    EXPECT_EQ(log.state(), 1);
}

TEST_F(LogTable, AnUpdateOverADeleteIsHandedOutAndTheSkipSeesTheDelete) {
    logRow("LOG1", 1, 3, "3");
    logRow("LOG1", 2, 2, "3");
    logRow("LOG1", 0, 1, "3");
    TvxError error;
    FixedRangeLog log(*ix_, *conn_, error);
    bool end = open(log);
    TvxLogTableRow* row = nullptr;
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
    ASSERT_FALSE(end);
    EXPECT_EQ(describeRow(*row), "U3");
    // Just the update has been read so far. The older rows of key 3 are passed in the next call,
    // which is why the delete flag changes there and not here.
    EXPECT_FALSE(log.deleteSeen());
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
    EXPECT_TRUE(end);
    EXPECT_EQ(row, nullptr);
    EXPECT_TRUE(log.deleteSeen());
}

// The delete handed out last is the copy: the fetch already stands at the
// end, and the next call reports it.
TEST_F(LogTable, ADeleteOfTheLastKeyIsHandedOutBeforeTheEnd) {
    logRow("LOG1", 0, 1, "1");
    logRow("LOG1", 2, 1, "2");
    TvxError error;
    FixedRangeLog log(*ix_, *conn_, error);
    bool end = open(log);
    TvxLogTableRow* row = nullptr;
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u);
    EXPECT_EQ(describeRow(*row), "I1");
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u);
    // The end flag must stay false here although no further row exists, otherwise a caller looping
    // on it would lose D2. The state stays 2 so that one more fetch is accepted.
    EXPECT_FALSE(end);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(describeRow(*row), "D2");
    EXPECT_EQ(log.state(), 2);
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u);
    EXPECT_TRUE(end);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(log.state(), 1);

    // Opened again, the range is read from its start.
    end = true;
    // No new call of determineSequenceIdRange is needed: reaching the end put the state back to 1
    // and the range is still set. The flag is preset to true to show that prepareForFetch writes
    // it.
    ASSERT_EQ(log.prepareForFetch(false, &end, error), 0u) << describe(error);
    EXPECT_FALSE(end);
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u);
    EXPECT_EQ(describeRow(*row), "I1");
}

TEST_F(LogTable, OneCallPassesTenThousandCancellingKeys) {
    // Each key gets a delete at second 2 over an insert at second 1, so all 10000 cancel. Key
    // 20000 sorts after them, and the single fetch has to pass 2 * 10000 rows before it reads the
    // update, 20001 in total.
    run("INSERT INTO {S}.LOG1 SELECT 2, '2026-01-01 00:00:02', g FROM generate_series(1, 10000) g");
    run("INSERT INTO {S}.LOG1 SELECT 0, '2026-01-01 00:00:01', g FROM generate_series(1, 10000) g");
    logRow("LOG1", 1, 1, "20000");
    TvxError error;
    FixedRangeLog log(*ix_, *conn_, error);
    bool end = open(log);
    TvxLogTableRow* row = nullptr;
    ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
    ASSERT_FALSE(end);
    EXPECT_EQ(describeRow(*row), "U20000");
    EXPECT_EQ(log.rowsRead(), 20001);
}

TEST_F(LogTable, AnEmptyRangeEndsAtOnce) {
    logRow("LOG1", 0, 55, "1");
    TvxError error;
    FixedRangeLog log(*ix_, *conn_, error);
    // Second 55 is above the bound of 50, so the opening itself reports the end and no fetch is
    // needed to find it out.
    EXPECT_TRUE(open(log));
    EXPECT_EQ(log.state(), 1);
    EXPECT_EQ(log.rowsRead(), 0);
}

TEST_F(LogTable, AnInvalidOperationFailsWithTheStoredValue) {
    struct Case {
        std::vector<std::pair<int, int>> rows;  // operation, second, all of key 1
        uint64_t probe;
        uint64_t reason;
        const char* value;
    };
    // In the first case the newest row holds the bad value 7, which fetchRelevantRow (141) meets
    // itself. In the second the newest row is a valid delete, and the bad -3 turns up in
    // skipToNextKey (142) while the rest of the key is read.
    for (const Case& c : std::vector<Case>{{{{7, 2}, {0, 1}}, kComponent | 141, 1, "7"},
                                           {{{2, 2}, {-3, 1}}, kComponent | 142, 2, "-3"}}) {
        run("DELETE FROM {S}.LOG1");
        for (const auto& [operation, second] : c.rows) logRow("LOG1", operation, second, "1");
        TvxError error;
        FixedRangeLog log(*ix_, *conn_, error);
        bool end = open(log);
        TvxLogTableRow* row = nullptr;
        EXPECT_EQ(log.fetchRelevantRow(row, &end, error), 1u);
        const TvxErrorEntry& e = error.currentEntry();
        EXPECT_EQ(e.errorCode, 237);
        EXPECT_EQ(e.functionId, c.probe);
        EXPECT_EQ(e.reason, c.reason);
        ASSERT_EQ(e.insertCount, 3);
        EXPECT_STREQ(e.insertTexts[0], schema_.c_str());
        EXPECT_STREQ(e.insertTexts[1], "LOG1");
        EXPECT_STREQ(e.insertTexts[2], c.value);
        // A failure leaves the state at 2 and the end flag false, so callers have to stop on the
        // return code and not wait for the end.
        EXPECT_EQ(log.state(), 2);
        EXPECT_FALSE(end);
    }
}

// Rows at or before the lower bound and after the upper one stay out.
TEST_F(LogTable, ALowerBoundExcludesItsOwnSecond) {
    logRow("LOG1", 0, 10, "1");
    logRow("LOG1", 0, 11, "2");
    logRow("LOG1", 0, 20, "3");
    logRow("LOG1", 0, 21, "4");
    TvxError error;
    // The range is (10, 20]: second 10 is out, 11 and 20 are in, and 21 is out.
    FixedRangeLog log(*ix_, *conn_, error, 20, 10);
    EXPECT_EQ(readAll(log), (std::vector<std::string>{"I2", "I3"}));
    int32_t count = -1;
    // The count needs state 1, which readAll has restored by reading to the end. It must apply the
    // same bounds as the fetch.
    ASSERT_EQ(log.getNumberOfRows(false, &count, error), 0u) << describe(error);
    EXPECT_EQ(count, 2);
}

TEST_F(LogTable, TheFetchStatementWithAndWithoutThePartitionFilter) {
    const std::string log = "\"" + schema_ + "\".\"LOG1\"";
    // The statement has one parameter marker, for the upper bound, because this log is built
    // without a lower one. The descending TIME in the tail brings the newest row of a key first,
    // which the reading rule relies on.
    const std::string head =
        "SELECT \"OPERATION\" ,\"TIME\" ,SYSTARQ.PACK_TEXT_KEY(\"PK01\"),\"PK01\"  FROM " + log +
        " WHERE \"TIME\"<= ? ";
    const std::string tail = " ORDER BY \"PK01\" , \"TIME\" DESC ,\"OPERATION\"ASC  FOR READ ONLY";
    for (const auto& [type, expected] : std::vector<std::pair<std::string, std::string>>{
             {"T", head + " AND NODENUMBER(\"OPERATION\" )=CURRENT NODE" + tail}, {"N", head + tail}}) {
        // The table type is overwritten in the checked definition before the log is built from it:
        // T adds the node filter, N leaves it out.
        ixtest::setBytes(ix_->TABLETYPE, type);
        Injection injection;
        injection.table().SQLPrepare = &Prepared::prepare;
        Prepared::clear();
        TvxError error;
        FixedRangeLog table(*ix_, *conn_, error);
        open(table);
        ASSERT_EQ(Prepared::texts.size(), 1u);
        EXPECT_EQ(Prepared::texts[0], expected);
    }
}

// More rows than one block, a commit after the first: only a held cursor
// reads on.
TEST_F(LogTable, TheCursorIsHeldWhenAskedOrWithACommitCount) {
    // Every key has a single insert, so each of the 150 rows is handed out and the count below
    // equals the rows read.
    run("INSERT INTO {S}.LOG1 SELECT 0, '2026-01-01 00:00:01', g FROM generate_series(1, 150) g");
    struct Case {
        bool hold;
        int32_t commitCount;
        bool readsOn;
    };
    // Without a hold the commit closes the cursor, and the fetch fails once the rows already
    // buffered are used up. A commit count of 1 holds the cursor even though the hold argument is
    // false.
    for (const Case& c : std::vector<Case>{{false, 0, false}, {true, 0, true}, {false, 1, true}}) {
        TvxError error;
        FixedRangeLog log(*ix_, *conn_, error, 50, -1, c.commitCount);
        bool end = open(log, c.hold);
        TvxLogTableRow* row = nullptr;
        ASSERT_EQ(log.fetchRelevantRow(row, &end, error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        unsigned rc = 0;
        // Starts at 1 for the row fetched before the commit.
        int handedOut = 1;
        while (rc == 0 && !end)
            if ((rc = log.fetchRelevantRow(row, &end, error)) == 0 && !end) ++handedOut;
        EXPECT_EQ(rc == 0, c.readsOn) << c.hold << " " << c.commitCount << " " << describe(error);
        if (c.readsOn) {
            EXPECT_EQ(handedOut, 150);
        }
        // Ends the transaction, which a failed fetch may have left unusable, before the next case
        // begins.
        conn_->rollback(error);
    }
}

TEST_F(LogTable, TheRangeCountHonoursTheUpdateMinimum) {
    ix_ = index("DOCS1", "LOG1", 3);
    for (int key : {1, 2, 3}) logRow("LOG1", 0, key, std::to_string(key));
    logRow("LOG1", 0, 55, "4");
    struct Case {
        bool apply;
        int rowsDeleted;
        int32_t count;
    };
    // With a minimum of 3, three rows in range are reported as 3. After key 3 is deleted, two rows
    // remain: 0 is reported when the minimum is applied, 2 when it is not. The row at second 55
    // never counts.
    for (const Case& c : std::vector<Case>{{true, 0, 3}, {false, 0, 3}, {true, 1, 0}, {false, 1, 2}}) {
        if (c.rowsDeleted > 0) run("DELETE FROM {S}.LOG1 WHERE PK01 = 3");
        TvxError error;
        FixedRangeLog log(*ix_, *conn_, error);
        int32_t count = -1;
        ASSERT_EQ(log.determineSequenceIdRange(error), 0u);
        ASSERT_EQ(log.getNumberOfRows(c.apply, &count, error), 0u) << describe(error);
        EXPECT_EQ(count, c.count) << c.apply << " " << c.rowsDeleted;
    }
}

// From the record alone, with a quote in the log's name: every row, of
// every sequence.
TEST_F(LogTable, TheTotalCountFromTheRecordCountsEveryRow) {
    run("CREATE TABLE {S}.\"LO\"\"G\" (OPERATION INTEGER, TIME TIMESTAMP NOT NULL, PK01 INTEGER)");
    run("INSERT INTO {S}.\"LO\"\"G\" VALUES (0, '2026-01-01 00:00:01', 1), (2, '2027-01-01 00:00:00', 1)");
    auto quoted = index("DOCS1", "LO\"G");
    TvxError error;
    // The cast selects the constructor taking the plain definition, which starts in state 3 and
    // creates no row entries. The total count works there without a range being determined.
    FixedRangeLog log(static_cast<const TvxTextIndexDefinition&>(*quoted), *conn_, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(log.state(), 3);
    EXPECT_EQ(log.logTableName(), "\"" + schema_ + "\".\"LO\"\"G\"");
    int32_t count = -1;
    ASSERT_EQ(log.getTotalNumberOfRows(&count, error), 0u) << describe(error);
    // The row from 2027 is included, so no upper time bound applies to this count.
    EXPECT_EQ(count, 2);
}

// Every shared operation in every state it refuses: 103, reason 1, the
// state as trace value, no statement prepared. The accepted states are
// those the reading tests run in; the total count runs in all.
TEST_F(LogTable, EachOperationRefusesTheStatesItDoesNotAccept) {
    struct Operation {
        const char* name;
        uint64_t function;
        std::vector<int32_t> refused;
        unsigned (*call)(FixedRangeLog&, TvxError&);
    };
    const std::vector<Operation> operations = {
        {"getNumberOfRows",
         139,
         {0, 2, 3},
         [](FixedRangeLog& l, TvxError& e) {
             int32_t n = 0;
             return l.getNumberOfRows(false, &n, e);
         }},
        {"prepareForFetch",
         140,
         {0, 2, 3},
         [](FixedRangeLog& l, TvxError& e) {
             bool end = false;
             return l.prepareForFetch(false, &end, e);
         }},
        {"fetchRelevantRow",
         141,
         {0, 1, 3},
         [](FixedRangeLog& l, TvxError& e) {
             bool end = false;
             TvxLogTableRow* row = nullptr;
             return l.fetchRelevantRow(row, &end, e);
         }},
        {"skipToNextKey",
         142,
         {0, 1, 3},
         [](FixedRangeLog& l, TvxError& e) { return l.skipToNextKey(nullptr, nullptr, e); }},
    };
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    for (const Operation& op : operations) {
        for (int32_t state : op.refused) {
            TvxError error;
            FixedRangeLog log(*ix_, *conn_, error);
            // Run first while the state still permits it, then the state under test is forced. The
            // recorded statements are cleared afterwards, so any text found later comes from the
            // refused call.
            ASSERT_EQ(log.determineSequenceIdRange(error), 0u);
            log.setState(state);
            Prepared::clear();
            EXPECT_EQ(op.call(log, error), 1u) << op.name << " " << state;
            const TvxErrorEntry& e = error.currentEntry();
            EXPECT_EQ(e.errorCode, 103) << op.name;
            EXPECT_EQ(e.functionId, kComponent | op.function) << op.name;
            EXPECT_EQ(e.reason, 1u) << op.name;
            ASSERT_NE(e.traceFirst, nullptr) << op.name;
            EXPECT_EQ(std::string(e.traceFirst->text), std::to_string(state)) << op.name;
            EXPECT_TRUE(Prepared::texts.empty()) << op.name << " " << state;
            // A refusal must not change the state, so the object remains usable for the operations
            // that state accepts.
            EXPECT_EQ(log.state(), state) << op.name;
        }
    }
    for (int32_t state : {0, 1, 2, 3}) {
        TvxError error;
        FixedRangeLog log(*ix_, *conn_, error);
        log.setState(state);
        int32_t count = -1;
        EXPECT_EQ(log.getTotalNumberOfRows(&count, error), 0u) << state << " " << describe(error);
        // LOG1 is empty in this test, so 0 in place of the preset -1 shows that the count was
        // really written.
        EXPECT_EQ(count, 0);
    }
}

}  // namespace
