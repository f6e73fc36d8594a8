// The error-information exports: readers, name texts and their gaps, the
// null-handle results.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

// Checks the C-style error-information calls against an object created anew for each fixture test
// and deleted after it. Tests either read a fresh object, or change it directly through m_info->
// and then read it back through the exports, so setter and reader are checked together. The
// null-handle and out-of-memory tests stand outside the fixture because they need no live object.
// Trace records and a registered callback serve as side channels for what a return value cannot
// show.
class ErrorInfoApi : public ::testing::Test {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, so the tests can use m_info
    // without checking it for null.
    void SetUp() override { ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&m_info)); }
    void TearDown() override {
        // TearDown runs even after a failed SetUp, and DeleteNullsTheVariable has already deleted
        // its object. Both leave null here, for which the delete export returns an error.
        if (m_info != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&m_info));
        }
    }
    DuvTyErrorInfoHandle m_info = nullptr;
};

TEST_F(ErrorInfoApi, AFreshObject) {
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(DuvEnReasonCode_Success, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnErrorAction_Ignore, duvErrorInfoGetAction(m_info));
    EXPECT_STREQ("", duvErrorInfoGetContext(m_info));
    EXPECT_EQ(nullptr, duvErrorInfoGetOrigin(m_info));
    EXPECT_EQ(0, duvErrorInfoGetHVKCode(m_info));
    EXPECT_STREQ("DuvEnReturnCode_Success", duvErrorInfoGetReturnCodeAsCString(m_info));
    EXPECT_STREQ("DuvEnReasonCode_Success", duvErrorInfoGetReasonCodeAsCString(m_info));
    EXPECT_STREQ("DuvEnErrorAction_Ignore", duvErrorInfoGetActionAsCString(m_info));
}

// Writing 5 through the first pointer and reading 0 through the second shows that the getter
// clears the record on each call. As both pointers are equal, a caller loses whatever an earlier
// pointer showed once it asks again.
TEST_F(ErrorInfoApi, TheEngineStatusRecordIsClearedAndTheSame) {
    HvkStatus* first = duvErrorInfoGetHVKStatus(m_info);
    ASSERT_NE(nullptr, first);
    first->retcode = 5;
    HvkStatus* second = duvErrorInfoGetHVKStatus(m_info);
    EXPECT_EQ(first, second);
    EXPECT_EQ(0, second->retcode);
    EXPECT_EQ(0, duvErrorInfoGetHVKCode(m_info));
}

// The context is set before the error and must survive setError. It reads back with a line feed
// added: "Index name: ix" becomes "Index name: ix\n".
TEST_F(ErrorInfoApi, ReadersOfAFailure) {
    m_info->setContext("Index name: ix");
    m_info->setError("duv_api/duv_api_index:60", DuvEnReasonCode_Index_not_found, DuvEnReturnCode_Error,
                     DuvEnErrorAction_Rollback);
    EXPECT_EQ(DuvEnReturnCode_Error, duvErrorInfoGetReturnCode(m_info));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnErrorAction_Rollback, duvErrorInfoGetAction(m_info));
    EXPECT_STREQ("Index name: ix\n", duvErrorInfoGetContext(m_info));
    EXPECT_STREQ("duv_api/duv_api_index:60", duvErrorInfoGetOrigin(m_info));
    EXPECT_STREQ("DuvEnReturnCode_Error", duvErrorInfoGetReturnCodeAsCString(m_info));
    EXPECT_STREQ("DuvEnReasonCode_Index_not_found", duvErrorInfoGetReasonCodeAsCString(m_info));
    EXPECT_STREQ("DuvEnErrorAction_Rollback", duvErrorInfoGetActionAsCString(m_info));
}

// A null handle reads as an error with reason Invalid_handle and action Inform, and the three name
// readers give the matching texts. The engine code is 0, the same as for a fresh object, so that
// value alone does not reveal a null handle.
TEST(ErrorInfoApiNull, FixedResultsForANullHandle) {
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewErrorInfo(nullptr));
    DuvTyErrorInfoHandle none = nullptr;
    // Two different nulls: a variable that holds no object, and no variable at all.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteErrorInfo(&none));
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteErrorInfo(nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvErrorInfoGetReturnCode(nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_handle, duvErrorInfoGetReasonCode(nullptr));
    EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(nullptr));
    EXPECT_EQ(nullptr, duvErrorInfoGetContext(nullptr));
    EXPECT_EQ(nullptr, duvErrorInfoGetOrigin(nullptr));
    EXPECT_EQ(nullptr, duvErrorInfoGetHVKStatus(nullptr));
    EXPECT_EQ(0, duvErrorInfoGetHVKCode(nullptr));
    EXPECT_EQ(DuvEnReturnCode_Error, duvErrorInfoSetWarningThreshold(nullptr, 3));
    EXPECT_EQ(DuvEnReturnCode_Error, duvErrorInfoRegisterCallback(nullptr, nullptr, nullptr));
    EXPECT_STREQ("DuvEnReturnCode_Error", duvErrorInfoGetReturnCodeAsCString(nullptr));
    EXPECT_STREQ("DuvEnReasonCode_Invalid_handle", duvErrorInfoGetReasonCodeAsCString(nullptr));
    EXPECT_STREQ("DuvEnErrorAction_Inform", duvErrorInfoGetActionAsCString(nullptr));
}

TEST_F(ErrorInfoApi, DeleteNullsTheVariable) {
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&m_info));
    EXPECT_EQ(nullptr, m_info);
    // The first delete left the variable null, so a repeated delete reports an error instead of
    // freeing the object twice.
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleDeleteErrorInfo(&m_info));
}

TEST(ErrorInfoApiMemory, NoObjectWhenMemoryRunsOut) {
    duvtest::CountingAllocator counting;
    duvtest::CountingAllocator::failAt() = 0;
    // Starts as a non-null pointer that is never meant to be followed. The null check below then
    // proves that the failing call overwrote the variable; starting from null, it would pass even
    // if the call left it alone.
    DuvTyErrorInfoHandle info = reinterpret_cast<DuvTyErrorInfoHandle>(&counting);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewErrorInfo(&info));
    EXPECT_EQ(nullptr, info);
}

// The name text of each value the reader can give, by setting the code.
const char* reasonName(DuvTyErrorInfoHandle info, int32_t reason) {
    // The cast lets a number without an enumerator, such as 34, reach the reader. Only the reason
    // varies; the return code and action stay fixed.
    info->setCodes(DuvEnReturnCode_Error, static_cast<DuvEnReasonCode>(reason), DuvEnErrorAction_Inform);
    return duvErrorInfoGetReasonCodeAsCString(info);
}

TEST_F(ErrorInfoApi, NameTextsAndGaps) {
    int named = 0;
    // The sweep catches a name added or dropped anywhere from 0 to 1000 through the total, while
    // the table below pins single values and the edges of gaps. A new reason code in this range
    // must raise the total as well. The value -1 is tried only in the table.
    for (int32_t reason = 0; reason <= 1000; ++reason) {
        const char* name = reasonName(m_info, reason);
        if (name == nullptr) continue;
        ++named;
        // 16 is the length of the prefix including its underscore.
        EXPECT_EQ(0, strncmp(name, "DuvEnReasonCode_", 16)) << reason;
    }
    EXPECT_EQ(153, named);
    struct Case {
        int32_t reason;
        const char* name;
    } cases[] = {
        {0, "DuvEnReasonCode_Success"},
        {33, "DuvEnReasonCode_Invalid_string_attribute"},
        {34, nullptr},
        {35, "DuvEnReasonCode_Invalid_utf8_char"},
        {37, nullptr},
        {38, "DuvEnReasonCode_Too_many_warnings"},
        {41, nullptr},
        {45, nullptr},
        {46, "DuvEnReasonCode_Iterator_invalid"},
        {51, nullptr},
        {99, nullptr},
        {105, nullptr},
        {108, nullptr},
        {113, "DuvEnReasonCode_Index_ini_file_invalid_version"},
        {114, nullptr},
        {219, nullptr},
        {353, "DuvEnReasonCode_Relationship_number_out_of_range"},
        {381, "DuvEnReasonCode_Query_contains_stop_words"},
        {400, nullptr},
        {601, nullptr},
        {670, "DuvEnReasonCode_Unable_to_load_INSO_library"},
        {701, "DuvEnReasonCode_Highlight_occurrences_invalid_data"},
        {702, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = reasonName(m_info, c.reason);
        if (c.name == nullptr)
            EXPECT_EQ(nullptr, name) << c.reason;
        else
            EXPECT_STREQ(c.name, name) << c.reason;
    }

    const char* returnNames[] = {"DuvEnReturnCode_Success", "DuvEnReturnCode_Warning",
                                 "DuvEnReturnCode_Error", "DuvEnReturnCode_Error_Handle"};
    const int32_t returnCodes[] = {0, 4, 8, 16};
    for (int i = 0; i < 4; ++i) {
        m_info->setReturnCode(static_cast<DuvEnReturnCode>(returnCodes[i]));
        EXPECT_STREQ(returnNames[i], duvErrorInfoGetReturnCodeAsCString(m_info));
    }
    // 2 lies between Success (0) and Warning (4). It gets no name, so values are matched exactly
    // and not rounded to a neighbour.
    m_info->setReturnCode(static_cast<DuvEnReturnCode>(2));
    EXPECT_EQ(nullptr, duvErrorInfoGetReturnCodeAsCString(m_info));

    const char* actionNames[] = {
        "DuvEnErrorAction_Ignore",   "DuvEnErrorAction_Inform",    "DuvEnErrorAction_ReProcessDocument",
        "DuvEnErrorAction_Rollback", "DuvEnErrorAction_Terminate", "DuvEnErrorAction_Abort"};
    for (int i = 0; i < 6; ++i) {
        m_info->setCodes(DuvEnReturnCode_Error, DuvEnReasonCode_Success,
                         static_cast<DuvEnErrorAction>(100000 + i));
        EXPECT_STREQ(actionNames[i], duvErrorInfoGetActionAsCString(m_info));
    }
    // The six actions run without a gap from 100000 to 100005, so this is the first value past the
    // end.
    m_info->setCodes(DuvEnReturnCode_Error, DuvEnReasonCode_Success, static_cast<DuvEnErrorAction>(100006));
    EXPECT_EQ(nullptr, duvErrorInfoGetActionAsCString(m_info));
}

TEST_F(ErrorInfoApi, TheReasonNameHasNoTraceGuardOfItsOwn) {
    duvtest::TraceRecorder trace;
    duvErrorInfoGetReasonCodeAsCString(m_info);
    EXPECT_EQ(1u, trace.count(ZOL_TRACE_FUNCTION_ENTRY));
    // The recorder keeps adding up. Without this the second count would be 3, the one entry from
    // the reason name plus two from the action name.
    trace.records.clear();
    duvErrorInfoGetActionAsCString(m_info);
    EXPECT_EQ(2u, trace.count(ZOL_TRACE_FUNCTION_ENTRY));
}

// The user pointer must be the address of a handle variable, since the cast cannot check it.
// Storing the handle shows both that the call came and which object it was for.
void noteCall(DuvTyErrorInfoHandle info, void* user) { *static_cast<DuvTyErrorInfoHandle*>(user) = info; }

TEST_F(ErrorInfoApi, ThresholdAndCallbackAreStored) {
    duvtest::TraceRecorder trace;
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoSetWarningThreshold(m_info, 7));
    EXPECT_EQ(7u, m_info->getWarningThreshold());
    // Fatal on null because the next line dereferences the record found.
    ASSERT_NE(nullptr, trace.find("uNumberOfWarnings"));
    EXPECT_EQ(ZOL_TRACE_W64, trace.find("uNumberOfWarnings")->type);

    DuvTyErrorInfoHandle seen = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoRegisterCallback(m_info, &noteCall, &seen));
    m_info->setError("x:1", DuvEnReasonCode_Invalid_argument, DuvEnReturnCode_Error, DuvEnErrorAction_Inform);
    // The callback has run by the time setError returns, so the variable can be read at once.
    EXPECT_EQ(m_info, seen);
    // Reset first, or the handle left by the previous error would look like a new call.
    seen = nullptr;
    // Registering a null callback switches the notification off even though a user pointer is
    // still given. It also means that no callback holding the address of the local variable is
    // left when TearDown runs.
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoRegisterCallback(m_info, nullptr, &seen));
    m_info->setError("x:2", DuvEnReasonCode_Invalid_argument, DuvEnReturnCode_Error, DuvEnErrorAction_Inform);
    EXPECT_EQ(nullptr, seen);
}

}  // namespace
