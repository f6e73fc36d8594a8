// TvxErrorThrowable: a copy keeps the whole record, the host's diagnostics
// and the function ids and reasons that a TvxError copy drops.
#include "tests/lib/util/cli/tvxcli_kit.h"

// The handlers of the product catch the error object by value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wcatch-value"
#endif

namespace {

using namespace utiltest;

using Throwable = UtilDb;

TEST_F(Throwable, ACopyCaughtByValueKeepsEveryEntry) {
    TvxErrorThrowable thrown;
    { TvxCLIOtherStmt missing(*conn_, "DELETE FROM NOSUCH.TABLE1", thrown); }
    ASSERT_EQ(thrown.currentEntry().kind, TVX_ERROR_XDQ) << describe(thrown);
    ASSERT_TRUE(thrown.setTvxError(244, 0x1B000015, 7));
    thrown.addMsgParameter("SQLExecute");
    try {
        throw thrown;
    } catch (TvxErrorThrowable caught) {
        ASSERT_EQ(caught.ivErrorInfo.current, 1);
        const TvxErrorEntry& host = caught.ivErrorInfo.entries[0];
        EXPECT_EQ(host.kind, TVX_ERROR_XDQ);
        EXPECT_STREQ(host.diag.sqlState, "42704");
        EXPECT_EQ(host.diag.nativeError, -204);
        EXPECT_EQ(host.functionId, 0x1B000013u);
        const TvxErrorEntry& product = caught.ivErrorInfo.entries[1];
        EXPECT_EQ(product.kind, TVX_ERROR_TVX);
        EXPECT_EQ(product.errorCode, 244);
        EXPECT_EQ(product.functionId, 0x1B000015u);
        EXPECT_EQ(product.reason, 7u);
        ASSERT_EQ(product.insertCount, 1);
        EXPECT_STREQ(product.insertTexts[0], "SQLExecute");

        TvxErrorThrowable assigned;
        assigned.setTvxError(105, 0x1B00002B, 1);
        assigned = caught;
        EXPECT_EQ(assigned.ivErrorInfo.current, 1);
        EXPECT_STREQ(assigned.ivErrorInfo.entries[0].diag.sqlState, "42704");
        EXPECT_EQ(assigned.ivErrorInfo.entries[1].reason, 7u);
    }
    // The thrower's object is its own.
    EXPECT_EQ(thrown.ivErrorInfo.current, 1);
    EXPECT_STREQ(thrown.ivErrorInfo.entries[1].insertTexts[0], "SQLExecute");
}

}  // namespace
