// The context exports.
#include <gtest/gtest.h>

#include "duv_context.h"
#include "duvapi.h"
#include "tests/duv_api/duv_tree_fixture.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

// The tests in this file only register this callback and compare its address; they start no parse,
// so its result plays no part in what they check.
DuvTyFlag dateParser(const DuvTyUTF16Unit*, uint64_t, int32_t, int32_t, void*, uint16_t*, uint16_t*,
                     uint16_t*, DuvTyFlag*, uint64_t*) {
    return 1;
}
// A second function of the same signature shows that a later registration replaces the earlier
// one. Returning 0 instead of 1 keeps the two bodies different, so a linker that folds identical
// functions cannot give both the same address.
DuvTyFlag otherDateParser(const DuvTyUTF16Unit*, uint64_t, int32_t, int32_t, void*, uint16_t*, uint16_t*,
                          uint16_t*, DuvTyFlag*, uint64_t*) {
    return 0;
}
DuvTyFlag numberParser(const DuvTyUTF16Unit*, uint64_t, int32_t, int32_t, void*, double*, DuvTyFlag*,
                       uint64_t*) {
    return 1;
}
int32_t ranking(int32_t, void*, int32_t*) { return 0; }
int32_t skipping(HvkSkipRequest*, void*) { return 0; }

class ContextApi : public DuvTreeTest {
protected:
    // Only the address counts: it is passed as user data and expected back unchanged from the
    // getters.
    int m_user = 0;
};

TEST_F(ContextApi, ANewContextReportsIntoItsErrorInformation) {
    // The context reports into the fixture's own object, which is why later checks can read the
    // reason of a failed context call from m_info.
    EXPECT_EQ(m_info, m_context->getErrorInfo());
    EXPECT_EQ(nullptr, m_context->getDateCallback());
    EXPECT_EQ(nullptr, m_context->getRankingCallback());
    EXPECT_EQ(0, m_context->getDateCallbackKind());

    DuvTyContextHandle other = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewContext(nullptr, m_info));
    EXPECT_EQ(DuvEnReasonCode_Invalid_handle, duvErrorInfoGetReasonCode(m_info));
    // A non-null start value makes an overwrite visible, whether by null or by a new handle.
    DuvTyContextHandle untouched = m_context;
    // Without error information there is nowhere to record a reason, so the return code alone
    // tells of the refusal, and the output variable keeps its value.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewContext(&untouched, nullptr));
    EXPECT_EQ(m_context, untouched);
    EXPECT_EQ(nullptr, other);
}

TEST_F(ContextApi, DateAndNumberCallbacks) {
    EXPECT_EQ(DuvEnReturnCode_Success, duvContextRegisterDateCallback(m_context, &dateParser, &m_user));
    EXPECT_EQ(&dateParser, m_context->getDateCallback());
    EXPECT_EQ(1, m_context->getDateCallbackKind());
    EXPECT_EQ(&m_user, m_context->getDateUserData());
    // A null function is refused and the earlier registration stays.
    EXPECT_EQ(DuvEnReturnCode_Error, duvContextRegisterDateCallback(m_context, nullptr, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(&dateParser, m_context->getDateCallback());
    // Registering again needs no step to remove the old callback first, and null user data is
    // accepted.
    EXPECT_EQ(DuvEnReturnCode_Success, duvContextRegisterDateCallback(m_context, &otherDateParser, nullptr));
    EXPECT_EQ(&otherDateParser, m_context->getDateCallback());

    EXPECT_EQ(DuvEnReturnCode_Success, duvContextRegisterNumberCallback(m_context, &numberParser, &m_user));
    EXPECT_EQ(&numberParser, m_context->getNumberCallback());
    EXPECT_EQ(1, m_context->getNumberCallbackKind());
    EXPECT_EQ(DuvEnReturnCode_Error, duvContextRegisterNumberCallback(m_context, nullptr, nullptr));
    EXPECT_EQ(&numberParser, m_context->getNumberCallback());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvContextRegisterNumberCallback(nullptr, &numberParser, nullptr));
}

TEST_F(ContextApi, RankingAndSkipCallbacks) {
    // The recorder must exist before the refused call below, because the later search for
    // "DuvEnSortOrder" looks through what it collected.
    duvtest::TraceRecorder trace;
    // Order 2 is the first value above the accepted 0 and 1. It is refused although the function
    // is valid, and no callback is stored.
    EXPECT_EQ(DuvEnReturnCode_Error, duvContextRegisterRankingCallback(m_context, &ranking, 2, &m_user));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(nullptr, m_context->getRankingCallback());
    ASSERT_NE(nullptr, trace.find("DuvEnSortOrder"));
    for (DuvEnSortOrder order : {0, 1}) {
        EXPECT_EQ(DuvEnReturnCode_Success,
                  duvContextRegisterRankingCallback(m_context, &ranking, order, &m_user));
        EXPECT_EQ(&ranking, m_context->getRankingCallback());
        EXPECT_EQ(order, m_context->getSortOrder());
        EXPECT_EQ(&m_user, m_context->getRankingUserData());
    }
    // Unlike the date and number callbacks, a null ranking function is accepted and removes the
    // registration.
    EXPECT_EQ(DuvEnReturnCode_Success, duvContextRegisterRankingCallback(m_context, nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, m_context->getRankingCallback());

    EXPECT_EQ(DuvEnReturnCode_Success,
              duvContextRegisterSkipDocumentSetCallback(m_context, &skipping, &m_user));
    EXPECT_EQ(&skipping, m_context->getSkipDocumentSetCallback());
    EXPECT_EQ(DuvEnReturnCode_Success,
              duvContextRegisterSkipDocumentSetCallback(m_context, nullptr, nullptr));
    EXPECT_EQ(nullptr, m_context->getSkipDocumentSetCallback());
    EXPECT_EQ(DuvEnReturnCode_Error_Handle,
              duvContextRegisterSkipDocumentSetCallback(nullptr, &skipping, nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvContextRegisterRankingCallback(nullptr, &ranking, 0, nullptr));
}

TEST_F(ContextApi, SearchTimesAreZero) {
    duvtest::TraceRecorder trace;
    // The result is a time and not a return code, so a null handle shows up as 0.0 for these
    // twelve types.
    for (DuvEnTimingSearchType type = 100000; type <= 100011; ++type)
        EXPECT_EQ(0.0, duvIndexSearchGetTimes(nullptr, type));
    // A type outside that range gives 0.0 as well, so the number alone does not tell the two
    // apart; the trace is searched for the type's name.
    EXPECT_EQ(0.0, duvIndexSearchGetTimes(nullptr, 7));
    ASSERT_NE(nullptr, trace.find("DuvEnTimingSearchType"));
}

TEST_F(ContextApi, DeletingNullsTheHandleAndSecondDeleteGives16) {
    // The call takes the address of the variable so that it can null it; this is what makes the
    // second delete detectable.
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteContext(&m_context));
    EXPECT_EQ(nullptr, m_context);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteContext(&m_context));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteContext(nullptr));
}

TEST(ContextApiMemory, OutOfMemoryLeavesTheResultNull) {
    // Created before the counting allocator exists, so the forced failure cannot hit the error
    // information needed to report it.
    DuvTyErrorInfoHandle info = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&info));
    {
        duvtest::CountingAllocator counting;
        duvtest::CountingAllocator::failAt() = 0;
        // Any non-null value will do here: finding null afterwards proves that the failed call
        // wrote to the variable.
        DuvTyContextHandle context = reinterpret_cast<DuvTyContextHandle>(info);
        EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewContext(&context, info));
        EXPECT_EQ(nullptr, context);
        EXPECT_EQ(DuvEnReasonCode_Out_of_memory, duvErrorInfoGetReasonCode(info));
        // The setting is reached through the class and not through the object, so it would outlast
        // this block and has to be switched off by hand.
        duvtest::CountingAllocator::failAt() = -1;
    }
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&info));
}

}  // namespace
