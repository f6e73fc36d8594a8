// The identifiers' decoding and statement fragments, and the factory's
// choice of variant: no statement runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvxlgid.h"
#include "tvxlgtbl.h"

namespace {

// The inherited constructors keep this identical to the class under test. value() hands out the
// protected ivValue by reference, so a test can store a code directly, without a statement or a
// fetch, and then read it back through getValue() and getValueAsString().
struct ClassicOperation : TvxLogOperationIdClassic {
    using TvxLogOperationIdClassic::TvxLogOperationIdClassic;
    TvxCLIInteger& value() { return ivValue; }
};

struct CaptureOperation : TvxLogOperationIdCapture {
    using TvxLogOperationIdCapture::TvxLogOperationIdCapture;
    TvxCLIChar& value() { return ivValue; }
};

using Op = TvxLogOperationId;

// The two getters treat an unknown code differently. A stored 7 decodes to TvxLogInvalid, yet its
// text is still "7", so the stored number is not lost when the operation is rejected.
TEST(LogOperationId, ClassicDecodesItsThreeCodesAndCallsEveryOtherValueInvalid) {
    struct Case {
        int32_t stored;
        Op::TvxLogOperation operation;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{0, Op::TvxLogInsert, "0"},
                                           {1, Op::TvxLogUpdate, "1"},
                                           {2, Op::TvxLogDelete, "2"},
                                           {7, Op::TvxLogInvalid, "7"},
                                           {-1, Op::TvxLogInvalid, "-1"}}) {
        TvxError error;
        // A new identifier for each case keeps the value of one case from carrying over into the
        // next.
        ClassicOperation id(error);
        // A failed store ends the whole test, because the checks below would otherwise decode a
        // value that was never set.
        ASSERT_EQ(id.value().setValue(c.stored, error), 0u);
        EXPECT_EQ(id.getValue(), c.operation) << c.stored;
        EXPECT_EQ(id.getValueAsString(), c.text);
    }
}

// The text is again the stored character, even for the invalid "X" and "i". The lower-case "i"
// must not be folded to an insert.
TEST(LogOperationId, CaptureDecodesExactlyTheUpperCaseLetters) {
    struct Case {
        const char* stored;
        Op::TvxLogOperation operation;
    };
    for (const Case& c : std::vector<Case>{{"I", Op::TvxLogInsert},
                                           {"U", Op::TvxLogUpdate},
                                           {"D", Op::TvxLogDelete},
                                           {"X", Op::TvxLogInvalid},
                                           {"i", Op::TvxLogInvalid}}) {
        TvxError error;
        CaptureOperation id(error);
        ASSERT_EQ(id.value().setValue(c.stored, 1, error), 0u);
        EXPECT_EQ(id.getValue(), c.operation) << c.stored;
        EXPECT_EQ(id.getValueAsString(), c.stored);
    }
}

// A row whose operation came back NULL must not read as an insert.
TEST(LogOperationId, ANullOperationIsInvalid) {
    // Neither identifier gets a value here, so both are still NULL from construction. The check
    // matters most for the classic one: a NULL read as plain 0 would decode as TvxLogInsert.
    TvxError error;
    ClassicOperation classic(error);
    CaptureOperation capture(error);
    EXPECT_EQ(classic.getValue(), Op::TvxLogInvalid);
    EXPECT_EQ(capture.getValue(), Op::TvxLogInvalid);
}

TEST(LogOperationId, ColumnNamesAndSortDirection) {
    TvxError error;
    ClassicOperation classic(error);
    CaptureOperation capture(error);
    EXPECT_EQ(classic.getColumnList(""), "\"OPERATION\" ");
    EXPECT_EQ(capture.getColumnList(""), "\"TARQSNAP_OPERATION\" ");
    // The suffix is added without a blank before it; only the blank after it is supplied. This is
    // still valid SQL, because the closing quote ends the column name.
    EXPECT_EQ(classic.getColumnList("ASC"), "\"OPERATION\"ASC ");
    // Classic stores 0 for insert and 2 for delete, while in the capture letters 'D' sorts before
    // 'I'. A sort that wants inserts ahead of deletes therefore has to run ascending for the
    // classic log and descending for the capture.
    EXPECT_TRUE(classic.isInsertEncodingLowerThanDeleteEncoding());
    EXPECT_FALSE(capture.isInsertEncodingLowerThanDeleteEncoding());
}

TEST(LogSequenceId, FragmentsPutOperatorAndSuffixBehindTheClosingQuote) {
    TvxError error;
    TvxLogSequenceIdClassic classic(error);
    TvxLogSequenceIdCaptureXDQ host(error);
    TvxLogSequenceIdCaptureNonXDQ other(error);
    EXPECT_EQ(classic.getWhereCondition(">"), "\"TIME\"> ? ");
    EXPECT_EQ(classic.getWhereCondition("<="), "\"TIME\"<= ? ");
    EXPECT_EQ(classic.getColumnList(""), "\"TIME\" ");
    EXPECT_EQ(classic.getColumnList(" DESC"), "\"TIME\" DESC ");
    // The operator is repeated for both columns, and each gets its own parameter marker, so
    // whoever uses this condition has to bind two values.
    EXPECT_EQ(host.getWhereCondition("<="), "\"TARQSNAP_COMMITSEQ\"<= ? AND \"TARQSNAP_INTENTSEQ\"<= ? ");
    EXPECT_EQ(host.getColumnList(""), "\"TARQSNAP_COMMITSEQ\",\"TARQSNAP_INTENTSEQ\" ");
    // In SQL a sort direction applies only to the column it follows, so the suffix has to appear
    // behind both names. Put only at the end, it would leave the commit sequence ascending.
    EXPECT_EQ(host.getColumnList(" DESC"), "\"TARQSNAP_COMMITSEQ\" DESC,\"TARQSNAP_INTENTSEQ\" DESC ");
    EXPECT_EQ(other.getWhereCondition(">"), "\"TARQSNAP_COMMITSEQ\"> ? ");
    EXPECT_EQ(other.getColumnList(" DESC"), "\"TARQSNAP_COMMITSEQ\" DESC ");
}

TEST(LogIdentifiers, ClassConstants) {
    EXPECT_STREQ(TvxLogSequenceIdClassic::cvColumnNameTime, "TIME");
    EXPECT_STREQ(TvxLogSequenceIdClassic::cvColumnTypeTime, "TIMESTAMP");
    EXPECT_STREQ(TvxLogOperationIdClassic::cvColumnNameOperation, "OPERATION");
    EXPECT_STREQ(TvxLogOperationIdClassic::cvColumnTypeOperation, "INTEGER");
    EXPECT_EQ(TvxLogOperationIdClassic::cvLogInsert, 0);
    EXPECT_EQ(TvxLogOperationIdClassic::cvLogUpdate, 1);
    EXPECT_EQ(TvxLogOperationIdClassic::cvLogDelete, 2);
    // The text forms have to stay in step with the numeric constants above: 0 and "0", 1 and "1",
    // 2 and "2".
    EXPECT_STREQ(TvxLogOperationIdClassic::cvLogInsertQ, "0");
    EXPECT_STREQ(TvxLogOperationIdClassic::cvLogUpdateQ, "1");
    EXPECT_STREQ(TvxLogOperationIdClassic::cvLogDeleteQ, "2");
    EXPECT_EQ(TvxLogOperationIdCapture::cvLogInsert, 'I');
    EXPECT_EQ(TvxLogOperationIdCapture::cvLogUpdate, 'U');
    EXPECT_EQ(TvxLogOperationIdCapture::cvLogDelete, 'D');
}

using Kind = TvxLogTable::TvxLogTableKind;

// The inputs are weighed in a fixed order: the capture flag first, then the remote flag, and the
// server type only when both are set. The same type can thus give different kinds: ferrow yields
// Classic, CaptureXDQ or CaptureFerrow depending on the flags.
TEST(LogTableFactory, ChoosesTheVariantByCaptureRemoteAndServerType) {
    const std::string ferrow = TvxLogTable::cvServerTypeFerrow;
    const std::string gRefresh = TvxLogTable::cvServerTypeGRefresh;
    struct Case {
        bool capture, remote;
        std::string type;
        Kind kind;
    };
    // "XD" is shorter than the three characters compared and falls to CaptureNonXDQ, as do the
    // empty type and the lower-case "xdq". "XDQ2" still matches, since what follows the third
    // character does not count.
    const std::vector<Case> cases = {
        // No capture: the trigger-fed log, whatever the rest says.
        {false, false, "", Kind::Classic},
        {false, true, "XDQ", Kind::Classic},
        {false, true, ferrow, Kind::Classic},
        // A capture that is not remote: the host capture, even for a foreign type.
        {true, false, ferrow, Kind::CaptureXDQ},
        {true, false, gRefresh, Kind::CaptureXDQ},
        {true, false, "", Kind::CaptureXDQ},
        // Remote: the first three characters, case included.
        {true, true, "XDQ", Kind::CaptureXDQ},
        {true, true, "XDQ2", Kind::CaptureXDQ},
        {true, true, "xdq", Kind::CaptureNonXDQ},
        {true, true, "XD", Kind::CaptureNonXDQ},
        {true, true, "", Kind::CaptureNonXDQ},
        {true, true, ferrow, Kind::CaptureFerrow},
        {true, true, gRefresh, Kind::CaptureGRefresh},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TvxLogTable::chooseLogTableKind(c.capture, c.remote, c.type), c.kind)
            << c.capture << " " << c.remote << " '" << c.type << "'";
}

}  // namespace
