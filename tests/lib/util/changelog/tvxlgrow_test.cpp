// The log rows' select lists and ORDER BY clauses for each kind of log and
// key width, their assignment between kinds, and a row without key
// description.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "tests/lib/util/changelog/tvxlgtbl_kit.h"

namespace {

using lgtest::describe;
using lgtest::holdsNoError;

// Adds one fetch helper to the database fixture, so that a test can fill a row object from a real
// table using nothing but the row's own select list and binds.
class LogRow : public lgtest::LogDb {
protected:
    // The first row of `table` fetched through the row's own select list
    // and binds.
    void fetchFirst(TvxLogTableRow& row, const std::string& table) {
        TvxError error;
        // getColumnList appends to the text, so the keyword has to be there first.
        std::string text = "SELECT ";
        // A failed ASSERT leaves only this helper, not the test that called it. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE so that they don't go on with an unfilled row.
        ASSERT_EQ(row.getColumnList(text, error), 0u) << describe(error);
        TvxCLISelectRowFetch select(*conn_, text + " FROM \"" + schema_ + "\".\"" + table + "\"", error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        // The binds go by position, so they have to follow the order of the select list built
        // above.
        ASSERT_EQ(row.bindOutput(select, error), 0u) << describe(error);
        // Starting from true means that a fetch which never sets the flag fails the last check
        // instead of passing as a found row.
        bool end = true;
        ASSERT_EQ(select.execute(error), 0u) << describe(error);
        ASSERT_EQ(select.fetch(&end, error), 0u) << describe(error);
        ASSERT_FALSE(end);
    }
};

// Each row kind appends to what the caller passed; the packing function
// and the key list name the same columns.
TEST_F(LogRow, SelectListAndOrderByOfEachKindForOneAndTwoKeyColumns) {
    // The two indexes differ in key width, one column against two. They are held here for the
    // whole test because the cases and the rows only point into them.
    auto one = index("DOCS1", "LOG1");
    auto two = index("DOCS2", "LOG2");
    // Each identifier fragment ends in a blank and is followed by a comma, which gives the unusual
    // " ," spacing. The texts are compared exactly, so the blanks count.
    const std::string classicHead = "SELECT \"OPERATION\" ,\"TIME\" ,";
    const std::string hostHead =
        "SELECT \"TARQSNAP_OPERATION\" ,\"TARQSNAP_COMMITSEQ\",\"TARQSNAP_INTENTSEQ\" ,";
    const std::string otherHead = "SELECT \"TARQSNAP_OPERATION\" ,\"TARQSNAP_COMMITSEQ\" ,";
    // Within one key the newest sequence comes first. On equal sequences the operation decides,
    // ascending here and descending for the captures, which puts an insert before a delete in both
    // encodings: 0 before 2, and 'I' before 'D'.
    const std::string classicTail = " \"TIME\" DESC ,\"OPERATION\"ASC ";
    const std::string hostTail =
        " \"TARQSNAP_COMMITSEQ\" DESC,\"TARQSNAP_INTENTSEQ\" DESC ,\"TARQSNAP_OPERATION\"DESC ";
    const std::string otherTail = " \"TARQSNAP_COMMITSEQ\" DESC ,\"TARQSNAP_OPERATION\"DESC ";
    struct Case {
        const char* kind;
        const lgtest::Ext* index;
        std::string list, orderBy;
    };
    // The classic log names its key columns by position, PK01 and PK02, while the capture kinds
    // use the key's own names, ID1 and ID2.
    const std::vector<Case> cases = {
        {"classic", one.get(), classicHead + "SYSTARQ.PACK_TEXT_KEY(\"PK01\"),\"PK01\" ",
         " ORDER BY \"PK01\" ," + classicTail},
        {"classic", two.get(), classicHead + "SYSTARQ.PACK_TEXT_KEY(\"PK01\",\"PK02\"),\"PK01\" ,\"PK02\" ",
         " ORDER BY \"PK01\" ,\"PK02\" ," + classicTail},
        {"host", one.get(), hostHead + "SYSTARQ.PACK_TEXT_KEY(\"ID1\"),\"ID1\" ",
         " ORDER BY \"ID1\" ," + hostTail},
        {"host", two.get(), hostHead + "SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" ,\"ID2\" ",
         " ORDER BY \"ID1\" ,\"ID2\" ," + hostTail},
        {"other", one.get(), otherHead + "SYSTARQ.PACK_TEXT_KEY(\"ID1\"),\"ID1\" ",
         " ORDER BY \"ID1\" ," + otherTail},
        {"other", two.get(), otherHead + "SYSTARQ.PACK_TEXT_KEY(\"ID1\",\"ID2\"),\"ID1\" ,\"ID2\" ",
         " ORDER BY \"ID1\" ,\"ID2\" ," + otherTail},
    };
    for (const Case& c : cases) {
        TvxError error;
        const TvxKeyDescription* keys = &c.index->getKeyDescription();
        std::unique_ptr<TvxLogTableRow> row;
        // The kind has to be one of these three strings; with any other, row stays null and is
        // dereferenced below.
        if (std::string(c.kind) == "classic")
            row = std::make_unique<TvxLogTableRowClassic>(keys, *conn_, error);
        if (std::string(c.kind) == "host")
            row = std::make_unique<TvxLogTableRowCaptureXDQ>(keys, *conn_, error);
        if (std::string(c.kind) == "other")
            row = std::make_unique<TvxLogTableRowCaptureNonXDQ>(keys, *conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        // The list starts with a keyword to show that it is appended to, whereas the clause starts
        // empty because getOrderByClause supplies " ORDER BY " itself.
        std::string list = "SELECT ";
        std::string orderBy;
        ASSERT_EQ(row->getColumnList(list, error), 0u) << describe(error);
        ASSERT_EQ(row->getOrderByClause(orderBy, error), 0u) << describe(error);
        EXPECT_EQ(list, c.list) << c.kind;
        EXPECT_EQ(orderBy, c.orderBy) << c.kind;
    }
}

// The list of a two-column key runs against a log of that shape, and the
// fetched row fills every bound value.
TEST_F(LogRow, TheSelectListMatchesWhatBindOutputBinds) {
    auto two = index("DOCS2", "LOG2");
    createLog("LOG2", "PK01 INTEGER, PK02 VARCHAR(10)");
    // Operation 2 is the classic delete code, and the last argument supplies PK01 = 4 and PK02 =
    // 'k'.
    logRow("LOG2", 2, 7, "4, 'k'");
    TvxError error;
    TvxLogTableRowClassic row(&two->getKeyDescription(), *conn_, error);
    ASSERT_NO_FATAL_FAILURE(fetchFirst(row, "LOG2"));
    EXPECT_EQ(row.getOperation()->getValue(), TvxLogOperationId::TvxLogDelete);
    EXPECT_EQ(lgtest::firstKey(row.ivKeyColumns), 4);
    // The packed key is no column of the log. It is computed by PACK_TEXT_KEY in the select list,
    // so a value here shows that the function ran and that its result reached its own bind.
    EXPECT_FALSE(row.ivKeyColumns.ivPackedKey.isNull());
    EXPECT_GT(row.ivKeyColumns.ivPackedKey.getLength(), 0);
}

// The host capture's two sequence columns are bound as two: the operation
// and the key land in their own values.
TEST_F(LogRow, AHostCaptureRowFetchesBothSequencesAndItsOperation) {
    auto one = index("DOCS1", "CAPT");
    run("CREATE TABLE {S}.CAPT (TARQSNAP_COMMITSEQ CHAR(10) FOR BIT DATA, "
        "TARQSNAP_INTENTSEQ CHAR(10) FOR BIT DATA, TARQSNAP_OPERATION CHAR(1), ID1 INTEGER)");
    // The select list runs operation, commit sequence, intent sequence, packed key, ID1. With only
    // one sequence bound, every later value would shift by one place and the key would no longer
    // read 6. The table's own column order is irrelevant, since the list names its columns.
    run("INSERT INTO {S}.CAPT VALUES (X'00000000000000000001', X'00000000000000000002', 'U', 6)");
    TvxError error;
    TvxLogTableRowCaptureXDQ row(&one->getKeyDescription(), *conn_, error);
    ASSERT_NO_FATAL_FAILURE(fetchFirst(row, "CAPT"));
    EXPECT_EQ(row.getOperation()->getValue(), TvxLogOperationId::TvxLogUpdate);
    EXPECT_EQ(lgtest::firstKey(row.ivKeyColumns), 6);
}

TEST_F(LogRow, AssignmentCopiesTheIdentifiersOnlyBetweenRowsOfOneClass) {
    auto one = index("DOCS1", "LOG1");
    createLog("LOG1");
    logRow("LOG1", 2, 7, "9");
    TvxError error;
    const TvxKeyDescription* keys = &one->getKeyDescription();
    TvxLogTableRowClassic fetched(keys, *conn_, error);
    ASSERT_NO_FATAL_FAILURE(fetchFirst(fetched, "LOG1"));

    TvxLogTableRowClassic copy(keys, *conn_, error);
    // Assigning through the base reference leaves the classes of both rows to be settled at run
    // time. Writing copy = fetched would instead pick the derived class's own assignment at
    // compile time.
    TvxLogTableRow& base = copy;
    base = fetched;
    EXPECT_EQ(copy.getOperation()->getValue(), TvxLogOperationId::TvxLogDelete);
    EXPECT_EQ(lgtest::firstKey(copy.ivKeyColumns), 9);
    EXPECT_EQ(copy.ivKeyColumns.ivPackedKey.getLength(), fetched.ivKeyColumns.ivPackedKey.getLength());

    // Another class: the key values only.
    TvxLogTableRowCaptureXDQ host(keys, *conn_, error);
    TvxLogTableRowCaptureNonXDQ other(keys, *conn_, error);
    TvxLogTableRow& otherBase = other;
    otherBase = host;
    // The target keeps its own kind of sequence: still one column, although the source has two.
    EXPECT_EQ(other.getSequence()->getColumnList(""), "\"TARQSNAP_COMMITSEQ\" ");
    TvxLogTableRowClassic fromCapture(keys, *conn_, error);
    TvxLogTableRow& fromCaptureBase = fromCapture;
    fromCaptureBase = host;
    // The operation was not taken over, so it is still the NULL of a new row and reads as invalid.
    EXPECT_EQ(fromCapture.getOperation()->getValue(), TvxLogOperationId::TvxLogInvalid);
    EXPECT_EQ(lgtest::firstKey(fromCapture.ivKeyColumns), lgtest::firstKey(host.ivKeyColumns));

    // A trigger-fed row into a capture row is refused.
    TvxLogTableRow& hostBase = host;
    // The refusal depends on direction: capture into classic passed above, while classic into
    // capture throws. It arrives as an exception and not through a TvxError, so code that assigns
    // rows of mixed kinds cannot detect it from a return code.
    EXPECT_THROW(hostBase = fetched, std::bad_cast);
}

// Each identifier's range condition takes exactly the parameters that its
// bindInputParm binds: two for the host capture, one for the others.
TEST_F(LogRow, RangeConditionsAndTheirBindsMatch) {
    // One table carries the sequence columns of all three identifiers, so each condition can run
    // against it.
    run("CREATE TABLE {S}.SEQ (\"TIME\" TIMESTAMP, \"TARQSNAP_COMMITSEQ\" CHAR(10) FOR BIT DATA, "
        "\"TARQSNAP_INTENTSEQ\" CHAR(10) FOR BIT DATA)");
    TvxError error;
    TvxLogSequenceIdClassic classic(error);
    TvxLogSequenceIdCaptureXDQ host(error);
    TvxLogSequenceIdCaptureNonXDQ other(error);
    for (const auto& [id, parameters] :
         std::vector<std::pair<const TvxLogSequenceId*, int>>{{&classic, 1}, {&host, 2}, {&other, 1}}) {
        utiltest::StmtProbe<TvxCLIOtherStmt> statement(
            *conn_, sqlIn("DELETE FROM {S}.SEQ WHERE " + id->getWhereCondition("<=")), error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
        ASSERT_EQ(id->bindInputParm(statement, error), 0u) << describe(error);
        // The count is taken after binding and before execution, so a mismatch is reported even if
        // the statement itself would run.
        EXPECT_EQ(statement.parameterNumber(), parameters);
        // The table is empty, so nothing is deleted, and that still has to count as success.
        EXPECT_EQ(statement.execute(error), 0u) << describe(error);
    }
}

TEST_F(LogRow, WithoutKeyDescriptionTheTextsFailWith103) {
    TvxError error;
    TvxLogTableRowClassic row(nullptr, *conn_, error);
    // Clears whatever the constructor left behind, so that the entry checked below can only come
    // from getColumnList.
    error.reset();
    std::string list;
    EXPECT_EQ(row.getColumnList(list, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    // The low part of the function id tells the two methods apart: 134 for the select list, 135
    // for the ORDER BY clause.
    EXPECT_EQ(error.currentEntry().functionId, 0x1B000000u | 134);
    // The identifiers are appended before the missing key description is noticed, and the text is
    // not rolled back. After a nonzero return the caller holds a partial list ending in a comma
    // and must not use it.
    EXPECT_EQ(list, "\"OPERATION\" ,\"TIME\" ,");
    error.reset();
    std::string orderBy;
    EXPECT_EQ(row.getOrderByClause(orderBy, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(error.currentEntry().functionId, 0x1B000000u | 135);
}

}  // namespace
