// Recording into the error information: setError, the warning threshold,
// the callback and the two exception conversions.
#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

// Checks how a DuvClErrorInfo is filled directly by setError, from a library exception and from a
// ZolClException. The tests read back the codes, origin and context, and count callback calls
// through a counter handed over as the user pointer. The two setError tests also keep a
// TraceRecorder alive around the calls, because the trace shows whether setError returned or left
// by a throw.
void countCall(DuvTyErrorInfoHandle, void* user) { ++*static_cast<int*>(user); }

TEST(DuvErrorInfo, SetErrorStoresCodesAndOriginAndLeavesTheContext) {
    DuvClErrorInfo info;
    int calls = 0;
    info.registerCallback(&countCall, &calls);
    info.setContext("kept");
    // Created after registerCallback and setContext, so that nothing those two might trace can
    // become the first record checked below.
    duvtest::TraceRecorder trace;
    EXPECT_EQ(DuvEnReturnCode_Error, info.setError("duv_api/x:3", DuvEnReasonCode_Invalid_argument,
                                                   DuvEnReturnCode_Error, DuvEnErrorAction_Inform));
    EXPECT_STREQ("duv_api/x:3", info.getOrigin());
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, info.getReasonCode());
    // setContext ends the text with a newline, and setError neither clears nor extends it.
    EXPECT_STREQ("kept\n", info.getContext());
    EXPECT_EQ(1, calls);
    // A return code of 0 is a recording too.
    info.setError("duv_api/x:4", DuvEnReasonCode_Success, DuvEnReturnCode_Success, DuvEnErrorAction_Ignore);
    EXPECT_EQ(2, calls);

    ASSERT_GE(trace.records.size(), 2u);
    EXPECT_EQ(ZOL_TRACE_FUNCTION_ENTRY, trace.records.front().type);
    EXPECT_EQ(2, trace.records.front().component);
    const duvtest::TraceRecord* context = trace.find("current context");
    ASSERT_NE(nullptr, context);
    EXPECT_EQ("kept\n", context->data);
    for (const char* label :
         {"origin", "return code", "reason code", "action code", "callback", "callback user data"})
        EXPECT_NE(nullptr, trace.find(label)) << label;
    EXPECT_EQ(trace.count(ZOL_TRACE_FUNCTION_ENTRY), trace.count(ZOL_TRACE_FUNCTION_EXIT));
}

TEST(DuvErrorInfo, TheWarningThatReachesTheThresholdThrows38) {
    DuvClErrorInfo info;
    info.setWarningThreshold(2);
    info.setContext("old");
    duvtest::TraceRecorder trace;
    // One warning against a threshold of 2 is still below it, so the call returns the code it was
    // given.
    EXPECT_EQ(DuvEnReturnCode_Warning, info.setError("w:1", DuvEnReasonCode_Attribute_truncated,
                                                     DuvEnReturnCode_Warning, DuvEnErrorAction_Inform));
    EXPECT_EQ(1u, info.getWarningCount());
    try {
        // The second warning brings the count to 2, which equals the threshold. Reaching it is
        // enough, it need not be exceeded.
        info.setError("w:2", DuvEnReasonCode_Attribute_truncated, DuvEnReturnCode_Warning,
                      DuvEnErrorAction_Inform);
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, e.getReasonCode());
        EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode());
        // The earlier context "old" does not travel with the exception.
        EXPECT_STREQ("", e.getContext());
        EXPECT_NE(nullptr, strstr(e.getModule(), "duv_common/duv_errinfo:"));
    }
    // The object is reset before the exception leaves setError: count, return code and context are
    // all back at their empty state, so the caller has to take the details from the exception.
    EXPECT_EQ(0u, info.getWarningCount());
    EXPECT_EQ(DuvEnReturnCode_Success, info.getReturnCode());
    EXPECT_STREQ("", info.getContext());
    // The throw path writes no exit record for setError.
    EXPECT_EQ(trace.count(ZOL_TRACE_FUNCTION_ENTRY), trace.count(ZOL_TRACE_FUNCTION_EXIT) + 1);
    EXPECT_NE(nullptr, trace.find("DuvClException"));
}

TEST(DuvErrorInfo, SetFromExceptionTakesContextAndCodes) {
    DuvClErrorInfo info;
    DuvClException failure(DuvEnReturnCode_Error, DuvEnReasonCode_Index_not_found, DuvEnErrorAction_Rollback,
                           nullptr);
    failure.addMessage(2) << ": ix";
    failure.setLocation("duv_index/a:5", 5);
    EXPECT_EQ(DuvEnReturnCode_Error, info.setFromException(failure));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, info.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Rollback, info.getAction());
    // The exception's own context has no final newline here, the error information adds it.
    EXPECT_STREQ("Index name: ix\n", info.getContext());
    EXPECT_STREQ("duv_index/a:5", info.getOrigin());

    // Return code 0: reason 0 and action Ignore, the callback still called.
    int calls = 0;
    info.registerCallback(&countCall, &calls);
    // Reason and action are deliberately not the success values, to show that a return code of 0
    // overrides both.
    DuvClException success(DuvEnReturnCode_Success, DuvEnReasonCode_Index_not_found, DuvEnErrorAction_Abort,
                           "ignored");
    EXPECT_EQ(DuvEnReturnCode_Success, info.setFromException(success));
    EXPECT_EQ(DuvEnReasonCode_Success, info.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Ignore, info.getAction());
    // The text "ignored" is dropped as well. What remains is an empty text with the newline added,
    // not the empty string left by the threshold reset.
    EXPECT_STREQ("\n", info.getContext());
    EXPECT_EQ(1, calls);
}

TEST(DuvErrorInfo, SetFromZolExceptionMapsTheId) {
    // Id 0 gives success and a known id gives its own reason, both with the cause alone as
    // context. An id without a mapping gets the general reason, and its number and class are
    // appended so that they are not lost.
    struct Case {
        uint32_t id;
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
        const char* context;
    } cases[] = {
        {0, DuvEnReturnCode_Success, DuvEnReasonCode_Success, "cause\n"},
        {ZOL_MEMMGR_RUNTIME_OUT_OF_MEMORY, DuvEnReturnCode_Error, DuvEnReasonCode_Out_of_memory, "cause\n"},
        {ZOL_PROCESS_COULD_NOT_KILL, DuvEnReturnCode_Error, DuvEnReasonCode_Unexpected_zol_rc,
         "cause\n\nZOL Error Id: 1000201\nZOL Error class: 300"},
    };
    for (const Case& c : cases) {
        // A new object for each id, so that no code or context from the case before can satisfy
        // the checks.
        DuvClErrorInfo info;
        ZolClException e(c.id, ZOL_EC_LOGIC, ZOL_ES_NORMAL, ZOL_EA_ABORT, "cause");
        e.setLocation("zol_process.cpp:10", 10);
        EXPECT_EQ(c.rc, info.setFromZolException(e)) << c.id;
        EXPECT_EQ(c.reason, info.getReasonCode()) << c.id;
        // Inform is recorded for id 0 too, whereas setFromException turns a success into Ignore.
        EXPECT_EQ(DuvEnErrorAction_Inform, info.getAction()) << c.id;
        EXPECT_STREQ(c.context, info.getContext()) << c.id;
        EXPECT_STREQ("zol_process.cpp:10", info.getOrigin()) << c.id;
    }
}

}  // namespace
