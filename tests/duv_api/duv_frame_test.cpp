// The frame every export runs in, driven through a small creating export
// of the test's own and through real exports.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#define DUV_SOURCE "tests/duv_api/duv_frame_test"
#include "duv_context.h"
#include "duv_frame.h"
#include "tests/duv_common/duv_test_support.h"

namespace {

using duvtest::CountingAllocator;
using duvtest::TraceRecorder;

enum class Throw { Nothing, Library, LibrarySuccess, Base, OutOfMemory, Other, Int };

// A half-made object: it holds memory of its own and its initialization
// throws what the test asks for.
class Thing {
public:
    explicit Thing(DuvClErrorInfo*) : m_buffer(duvAllocate(64)) {}
    ~Thing() { ZolClMemoryManager::free(m_buffer); }
    void init(Throw what) {
        switch (what) {
            case Throw::Nothing:
                return;
            case Throw::Library: {
                DuvClException e(DuvEnReasonCode_Index_corrupted, "damaged");
                DUV_THROW(e);
            }
            case Throw::LibrarySuccess: {
                DuvClException e(DuvEnReturnCode_Success, DuvEnReasonCode_Index_corrupted,
                                 DuvEnErrorAction_Abort, nullptr);
                DUV_THROW(e);
            }
            case Throw::Base:
                ZOL_THROW(ZolClException(ZOL_CPCONVERTER_INVALID_SEQ, ZOL_EC_INVALID_DATA, ZOL_ES_NORMAL,
                                         ZOL_EA_INFORM, "bad sequence"));
            case Throw::OutOfMemory:
                CountingAllocator::failAt() = 0;
                duvAllocate(16);
                return;
            case Throw::Other:
                throw std::runtime_error("other");
            case Throw::Int:
                throw 42;
        }
    }

private:
    void* m_buffer;
};

const char* s_handlerOrigin = nullptr;

// duvHandleNewThing(result, name, what): checks the result address, then
// the name; makes a Thing and initializes it.
DuvEnReturnCode newThing(DuvClErrorInfo* info, Thing** result, const char* name, Throw what) {
    DuvClFunctionTrace trace(DUV_HERE);
    trace.string("name", name);
    s_handlerOrigin = DUV_HERE;
    return duvFrame(info, DUV_FRAME_CLEARING, s_handlerOrigin, [&](DuvClErrorInfo& ei) {
        if (result == nullptr) return duvRefuse(ei, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *result = nullptr;
        if (name == nullptr) return duvRefuse(ei, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        DuvTyOwned<Thing> thing = duvMakeOwned<Thing>(&ei);
        thing->init(what);
        *result = thing.release();
    });
}

// A body that records the given number of warnings, then succeeds or fails.
DuvEnReturnCode warn(DuvClErrorInfo* info, int warnings, bool failAfter,
                     DuvEnFrameMode mode = DUV_FRAME_CLEARING) {
    return duvFrame(info, mode, DUV_HERE, [&](DuvClErrorInfo& ei) {
        for (int i = 0; i < warnings; ++i)
            ei.setError(DUV_HERE, DuvEnReasonCode_Attribute_truncated, DuvEnReturnCode_Warning,
                        DuvEnErrorAction_Inform);
        if (failAfter) {
            DuvClException e(DuvEnReasonCode_Invalid_calling_sequence, nullptr);
            DUV_THROW(e);
        }
    });
}

void countCall(DuvTyErrorInfoHandle, void* user) { ++*static_cast<int*>(user); }

TEST(DuvFrame, NullErrorInformationGives16WithOneEntryAndOneExit) {
    TraceRecorder trace;
    DuvTyContextHandle context = reinterpret_cast<DuvTyContextHandle>(&trace);
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewContext(&context, nullptr));
    EXPECT_EQ(reinterpret_cast<DuvTyContextHandle>(&trace), context);
    ASSERT_EQ(2u, trace.records.size());
    EXPECT_EQ(ZOL_TRACE_FUNCTION_ENTRY, trace.records[0].type);
    EXPECT_EQ(ZOL_TRACE_FUNCTION_EXIT, trace.records[1].type);
    EXPECT_EQ(3, trace.records[0].component);
    EXPECT_EQ(0u, trace.records[0].location.find("duv_api/duv_api_context:"));
    EXPECT_EQ(trace.records[0].location, trace.records[1].location);
}

TEST(DuvFrame, ResultAddressIsCheckedFirstThenNulled) {
    DuvClErrorInfo info;
    EXPECT_EQ(DuvEnReturnCode_Error, newThing(&info, nullptr, nullptr, Throw::Nothing));
    EXPECT_EQ(DuvEnReasonCode_Invalid_handle, info.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Inform, info.getAction());

    Thing* stale = reinterpret_cast<Thing*>(&info);
    EXPECT_EQ(DuvEnReturnCode_Error, newThing(&info, &stale, nullptr, Throw::Nothing));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, info.getReasonCode());
    EXPECT_EQ(nullptr, stale);
    EXPECT_NE(nullptr, strstr(info.getOrigin(), "tests/duv_api/duv_frame_test:"));
    EXPECT_STRNE(s_handlerOrigin, info.getOrigin());
}

TEST(DuvFrame, EachHandlerRecordsAndTheHalfMadeObjectIsFreed) {
    struct Case {
        const char* name;
        Throw what;
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
        DuvEnErrorAction action;
        const char* context;  // null: not checked
        bool handlerOrigin;
    } cases[] = {
        {"library exception", Throw::Library, DuvEnReturnCode_Error, DuvEnReasonCode_Index_corrupted,
         DuvEnErrorAction_Inform, "damaged\n\n", false},
        {"library exception of return code 0", Throw::LibrarySuccess, DuvEnReturnCode_Success,
         DuvEnReasonCode_Success, DuvEnErrorAction_Ignore, "\n", false},
        {"base-library exception", Throw::Base, DuvEnReturnCode_Error,
         DuvEnReasonCode_Cpconverter_invalid_sequence, DuvEnErrorAction_Inform, "bad sequence\n", false},
        {"out of memory", Throw::OutOfMemory, DuvEnReturnCode_Error, DuvEnReasonCode_Out_of_memory,
         DuvEnErrorAction_Inform, nullptr, false},
        {"standard exception", Throw::Other, DuvEnReturnCode_Error, DuvEnReasonCode_Unexpected_error,
         DuvEnErrorAction_Inform, nullptr, true},
        {"anything else", Throw::Int, DuvEnReturnCode_Error, DuvEnReasonCode_Unexpected_error,
         DuvEnErrorAction_Inform, nullptr, true},
    };
    for (const Case& c : cases) {
        DuvClErrorInfo info;
        int calls = 0;
        info.registerCallback(&countCall, &calls);
        Thing* result = nullptr;
        long before;
        DuvEnReturnCode rc;
        {
            CountingAllocator counting;
            before = CountingAllocator::live();
            rc = newThing(&info, &result, "n", c.what);
            CountingAllocator::failAt() = -1;
            EXPECT_EQ(before, CountingAllocator::live()) << c.name;
        }
        EXPECT_EQ(c.rc, rc) << c.name;
        EXPECT_EQ(nullptr, result) << c.name;
        EXPECT_EQ(c.rc, info.getReturnCode()) << c.name;
        EXPECT_EQ(c.reason, info.getReasonCode()) << c.name;
        EXPECT_EQ(c.action, info.getAction()) << c.name;
        if (c.context != nullptr) {
            EXPECT_STREQ(c.context, info.getContext()) << c.name;
        }
        if (c.handlerOrigin) {
            EXPECT_STREQ(s_handlerOrigin, info.getOrigin()) << c.name;
        }
        EXPECT_EQ(1, calls) << c.name;
    }
}

TEST(DuvFrame, ASuccessfulCreationKeepsTheObject) {
    DuvClErrorInfo info;
    Thing* result = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, newThing(&info, &result, "n", Throw::Nothing));
    ASSERT_NE(nullptr, result);
    duvDelete(result);
}

TEST(DuvFrame, WarningsAndTheThreshold) {
    struct Case {
        uint64_t threshold;
        int warnings;
        bool failAfter;
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
        int callbacks;
    } cases[] = {
        {0, 5, false, DuvEnReturnCode_Warning, DuvEnReasonCode_Attribute_truncated, 5},
        {2, 2, false, DuvEnReturnCode_Error, DuvEnReasonCode_Too_many_warnings, 3},
        {3, 2, false, DuvEnReturnCode_Warning, DuvEnReasonCode_Attribute_truncated, 2},
        {3, 3, false, DuvEnReturnCode_Error, DuvEnReasonCode_Too_many_warnings, 4},
        {0, 1, true, DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_calling_sequence, 2},
    };
    for (const Case& c : cases) {
        DuvClErrorInfo info;
        info.setWarningThreshold(c.threshold);
        int calls = 0;
        info.registerCallback(&countCall, &calls);
        EXPECT_EQ(c.rc, warn(&info, c.warnings, c.failAfter)) << c.threshold << "/" << c.warnings;
        EXPECT_EQ(c.reason, info.getReasonCode()) << c.threshold << "/" << c.warnings;
        EXPECT_EQ(c.callbacks, calls) << c.threshold << "/" << c.warnings;
        if (c.reason == DuvEnReasonCode_Too_many_warnings) {
            EXPECT_EQ(0u, info.getWarningCount());
            EXPECT_STREQ("\n", info.getContext());
            EXPECT_NE(nullptr, strstr(info.getOrigin(), "duv_common/duv_errinfo:"));
        }
    }
}

TEST(DuvFrame, WarningsAreCountedPerClearingCall) {
    DuvClErrorInfo info;
    info.setWarningThreshold(3);
    EXPECT_EQ(DuvEnReturnCode_Warning, warn(&info, 2, false));
    EXPECT_EQ(DuvEnReturnCode_Warning, warn(&info, 2, false));
    // A call that keeps the count adds to it, and returns what was there.
    EXPECT_EQ(DuvEnReturnCode_Warning, warn(&info, 0, false, DUV_FRAME_KEEPING));
    EXPECT_EQ(DuvEnReturnCode_Error, warn(&info, 1, false, DUV_FRAME_KEEPING));
    EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, info.getReasonCode());
}

TEST(DuvFrame, ReadersAfterASuccessThatFollowsAFailure) {
    DuvTyErrorInfoHandle info = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&info));
    DuvTyContextHandle context = nullptr;
    ASSERT_EQ(DuvEnReturnCode_Error, duvHandleNewContext(nullptr, info));
    const char* failedAt = duvErrorInfoGetOrigin(info);
    ASSERT_NE(nullptr, failedAt);
    info->setContext("left over");
    info->setReturnCode(DuvEnReturnCode_Error);
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewContext(&context, info));
    EXPECT_EQ(DuvEnReturnCode_Success, duvErrorInfoGetReturnCode(info));
    EXPECT_EQ(DuvEnReasonCode_Success, duvErrorInfoGetReasonCode(info));
    EXPECT_EQ(DuvEnErrorAction_Ignore, duvErrorInfoGetAction(info));
    EXPECT_STREQ("", duvErrorInfoGetContext(info));
    EXPECT_EQ(failedAt, duvErrorInfoGetOrigin(info));
    EXPECT_STREQ("left over\n", info->getContext());
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteContext(&context));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&info));
}

// An error callback that throws while a handler records is not called again.
void throwingCallback(DuvTyErrorInfoHandle, void* user) {
    ++*static_cast<int*>(user);
    throw std::runtime_error("callback");
}

TEST(DuvFrame, NothingLeavesTheFrameWhenRecordingThrows) {
    DuvClErrorInfo info;
    int calls = 0;
    info.registerCallback(&throwingCallback, &calls);
    Thing* result = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error, newThing(&info, &result, "n", Throw::Library));
    EXPECT_EQ(DuvEnReasonCode_Unexpected_error, info.getReasonCode());
    EXPECT_STREQ(s_handlerOrigin, info.getOrigin());
    EXPECT_EQ(1, calls);

    // A check whose recording throws: the frame's last handler records 7.
    calls = 0;
    EXPECT_EQ(DuvEnReturnCode_Error, newThing(&info, &result, nullptr, Throw::Nothing));
    EXPECT_EQ(DuvEnReasonCode_Unexpected_error, info.getReasonCode());
    EXPECT_EQ(2, calls);

    // The warning threshold reached while a handler records a warning.
    DuvClErrorInfo warned;
    warned.setWarningThreshold(1);
    EXPECT_EQ(DuvEnReturnCode_Error, duvFrame(&warned, DUV_FRAME_CLEARING, "h:1", [](DuvClErrorInfo&) {
                  DuvClException e(DuvEnReturnCode_Warning, DuvEnReasonCode_Attribute_truncated,
                                   DuvEnErrorAction_Inform, nullptr);
                  DUV_THROW(e);
              }));
    EXPECT_EQ(DuvEnReasonCode_Unexpected_error, warned.getReasonCode());
    EXPECT_STREQ("h:1", warned.getOrigin());
}

TEST(DuvFrame, NoTraceCallWithoutATraceInstance) {
    // The recorder's callback is installed but the instance is not enabled.
    TraceRecorder trace;
    gs_pclZolTraceInstance.store(nullptr);
    DuvClErrorInfo info;
    Thing* result = nullptr;
    newThing(&info, &result, nullptr, Throw::Nothing);
    EXPECT_TRUE(trace.records.empty());
}

TEST(DuvFrame, ArgumentRecordsFollowTheEntry) {
    TraceRecorder trace;
    DuvClErrorInfo info;
    Thing* result = nullptr;
    newThing(&info, &result, nullptr, Throw::Nothing);
    ASSERT_GE(trace.records.size(), 3u);
    EXPECT_EQ(ZOL_TRACE_FUNCTION_ENTRY, trace.records[0].type);
    EXPECT_EQ("name", trace.records[1].label);
    EXPECT_EQ(ZOL_TRACE_CSTRING, trace.records[1].type);
    EXPECT_EQ(3, trace.records[1].detail);
    EXPECT_EQ(ZOL_TRACE_FUNCTION_EXIT, trace.records.back().type);
    EXPECT_EQ(trace.records[0].location, trace.records.back().location);
}

}  // namespace
