// The library exception and the conversions of engine and base-library
// failures into it.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_exception.h"
#include "tests/duv_common/duv_test_support.h"
#include "zol_cpconv.h"

namespace {

// Checks how failing status structures of the engine and of the base library become a
// DuvClException, and how that exception carries its text, codes and location. statusOf builds an
// engine status with fixed side values, caughtFromHvk runs the conversion and hands the exception
// back by value, and the tests compare the whole context text. Each conversion is exercised with
// hand-made statuses and once with a failure produced by a real call. The last test covers the
// exception class itself and the trace record written by duvThrow.
HvkStatus statusOf(int32_t retcode) {
    HvkStatus st{};
    st.retcode = retcode;
    st.errcode = 2301;
    st.retrieve_status = 1;
    st.processed_index = 0x80;
    strcpy(st.errfname1, "/ix/one.dat");
    strcpy(st.errfname2, "/ix/two.dat");
    st.system_errno = 13;
    st.errvalue = 27;
    return st;
}

// Returns a copy of the caught exception, so that the callers can examine it after the handler has
// ended.
DuvClException caughtFromHvk(const HvkStatus& st) {
    try {
        duvThrowOnHvkError("duv_index/duv_kernel_interface:1", 1, st);
    } catch (DuvClException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception for engine return code " << st.retcode;
    // ADD_FAILURE does not leave the function, so a value is still needed. No caller expects the
    // Success reason, so its own checks fail as well.
    return DuvClException(DuvEnReasonCode_Success, nullptr);
}

// The end shared by the contexts in the table, made from the values in statusOf: processed_index
// 0x80 prints as 128, system_errno as 13, errvalue as 27, and retrieve_status 1 becomes the
// "Context" number. Changing statusOf means changing this text.
const char kTail[] = "Processed index type: 128\nERRNO variable: 13\nKernel error info: 27\nContext: 1";

TEST(DuvThrowOnHvkError, SuccessReturnsZeroAndWritesNothing) {
    duvtest::TraceRecorder trace;
    HvkStatus st{};
    EXPECT_EQ(0, duvThrowOnHvkError("x:1", 1, st));
    // Holds for the success path only. The recorder must exist before the call, otherwise the
    // empty list would prove nothing.
    EXPECT_TRUE(trace.records.empty());
}

TEST(DuvThrowOnHvkError, ContextOfEachKindOfEngineFailure) {
    // A code can have its own reason without a line of text, as 520 does. 4711 stands for codes
    // the mapping does not know and gets the same reason as 18.
    struct Case {
        int32_t retcode;
        DuvEnReasonCode reason;
        const char* line;  // between the kernel codes and the tail; null for none
    } cases[] = {
        {3, DuvEnReasonCode_Io_open_error, "File open failed: '/ix/one.dat'"},
        {6, DuvEnReasonCode_Io_seek_error, "File write failed: '/ix/one.dat'"},
        {9, DuvEnReasonCode_Io_rename_error, "File rename failed: '/ix/one.dat' - '/ix/two.dat'"},
        {18, DuvEnReasonCode_Unexpected_hvk_rc, nullptr},
        {20, DuvEnReasonCode_Index_not_found, "Index does not exist"},
        {151, DuvEnReasonCode_Stopwordfile_contains_invalid_data,
         "Stopword file '/ix/one.dat' contains invalid character(s) or multiple entries at line: 27"},
        {520, DuvEnReasonCode_Out_of_memory, nullptr},
        {4711, DuvEnReasonCode_Unexpected_hvk_rc, nullptr},
    };
    for (const Case& c : cases) {
        DuvClException e = caughtFromHvk(statusOf(c.retcode));
        EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode()) << c.retcode;
        EXPECT_EQ(c.reason, e.getReasonCode()) << c.retcode;
        EXPECT_EQ(DuvEnErrorAction_Inform, e.getAction()) << c.retcode;
        // For retcode 20 this builds "Kernel return code: 20", "Kernel error code: 2301", "Index
        // does not exist" and then the four tail lines. A null line leaves no blank line behind.
        std::string expected =
            "Kernel return code: " + std::to_string(c.retcode) + "\nKernel error code: 2301\n";
        if (c.line != nullptr) expected += std::string(c.line) + "\n";
        expected += kTail;
        EXPECT_EQ(expected, e.getContext()) << c.retcode;
        EXPECT_STREQ("duv_index/duv_kernel_interface:1", e.getModule());
        // Asserted first, because the status is read on the next line only when the exception says
        // it has one.
        ASSERT_TRUE(e.hasHvkStatus());
        EXPECT_EQ(c.retcode, e.getHvkStatus().retcode);
    }
}

TEST(DuvThrowOnHvkError, ARealFailingEngineCall) {
    HvkStatus st{};
    int32_t docnum[2] = {};
    // The directory does not exist, so the engine fills in the status itself instead of statusOf.
    HVKgetIndexInfo("missing", "/nonexistent/duv-test-dir", nullptr, docnum, nullptr, &st);
    ASSERT_EQ(20, st.retcode);
    DuvClException e = caughtFromHvk(st);
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, e.getReasonCode());
    // Only return code 20 and its text are fixed. The other numbers are taken from the status,
    // since they are the engine's and the system's to choose.
    const std::string expected =
        "Kernel return code: 20\nKernel error code: " + std::to_string(st.errcode) +
        "\nIndex does not exist\nProcessed index type: " + std::to_string(st.processed_index) +
        "\nERRNO variable: " + std::to_string(st.system_errno) +
        "\nKernel error info: " + std::to_string(st.errvalue) +
        "\nContext: " + std::to_string(st.retrieve_status);
    EXPECT_EQ(expected, e.getContext());
}

TEST(DuvThrowOnZolError, MapsTheIdAndWritesIdAndClass) {
    // An all-zero error means no failure: the call returns false and does not throw.
    _ZolStError none{};
    EXPECT_FALSE(duvThrowOnZolError("x:1", 1, none));
    struct Case {
        uint32_t id;
        DuvEnReasonCode reason;
    } cases[] = {
        {ZOL_CPCONVERTER_INVALID_SEQ, DuvEnReasonCode_Cpconverter_invalid_sequence},
        {ZOL_PROCESS_COULD_NOT_KILL, DuvEnReasonCode_Unexpected_zol_rc},
        {ZOL_MEMMGR_ZERO_SIZE_OBJECT, DuvEnReasonCode_Unexpected_zol_rc},
        {ZOL_INIFILE_INVAL_WHITESPACE, DuvEnReasonCode_Index_ini_file_invalid_option_data},
        {ZOL_DIRECTORY_COULD_NOT_CREATE, DuvEnReasonCode_Io_access_denied},
    };
    for (const Case& c : cases) {
        // The class is the same for each id, which is why the expected text below always ends in
        // 202. Only the id decides the reason.
        _ZolStError err{c.id, ZOL_EC_INVALID_DATA};
        try {
            duvThrowOnZolError("duv_api/duv_api_cpconv:9", 9, err);
            ADD_FAILURE() << c.id;
        } catch (DuvClException& e) {
            EXPECT_EQ(c.reason, e.getReasonCode()) << c.id;
            EXPECT_EQ(DuvEnReturnCode_Error, e.getReturnCode());
            EXPECT_EQ("ZOL Error Id: " + std::to_string(c.id) + "\nZOL Error class: 202", e.getContext());
            EXPECT_EQ(9, e.getLine());
        }
    }
}

TEST(DuvThrowOnZolError, ARealConverterFailure) {
    ZolClCodePage2UnicodeConverter converter(ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(1208)));
    ASSERT_TRUE(converter.isSupported());
    // Two convertible letters followed by two bytes the converter must reject.
    const char bad[] = "ab\xff\xfe";
    char16_t target[16];
    // The length 4 leaves out the array's terminating zero. The result is not checked here, as the
    // failure is kept in the converter and fetched with getError.
    converter.convertBytes(reinterpret_cast<char*>(target), sizeof target, bad, 4);
    try {
        duvThrowOnZolError("duv_api/duv_api_cpconv:9", 9, converter.getError());
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Cpconverter_invalid_sequence, e.getReasonCode());
    }
}

TEST(DuvException, ConstructorsCopyAndTheThrowRecord) {
    // The short constructor fills in return code Error and action Inform. Null text gives empty
    // strings, not null, for cause and context.
    DuvClException plain(DuvEnReasonCode_Invalid_argument, nullptr);
    EXPECT_EQ(DuvEnReturnCode_Error, plain.getReturnCode());
    EXPECT_EQ(DuvEnErrorAction_Inform, plain.getAction());
    EXPECT_STREQ("", plain.getCause());
    EXPECT_STREQ("", plain.getContext());
    // There is no module until a location is set, which duvThrow does further down.
    EXPECT_EQ(nullptr, plain.getModule());
    EXPECT_FALSE(plain.isZolException());

    DuvClException texted(DuvEnReturnCode_Warning, DuvEnReasonCode_Empty_document, DuvEnErrorAction_Ignore,
                          "nothing to index");
    EXPECT_STREQ("nothing to index", texted.getCause());
    // The cause keeps the text as given, while the context adds a newline to it.
    EXPECT_STREQ("nothing to index\n", texted.getContext());

    duvtest::TraceRecorder trace;
    try {
        // addMessage puts a newline before its text when the context is not empty. After "nothing
        // to index\n" that makes a blank line, while a message added to an empty context starts
        // without one.
        texted.addMessage(3) << ": f";
        duvThrow(texted, "duv_common/somewhere:12", 12);
    } catch (DuvClException& e) {
        EXPECT_STREQ("duv_common/somewhere:12", e.getModule());
        EXPECT_EQ(12, e.getLine());
        EXPECT_STREQ("nothing to index\n\nFile name: f", e.getContext());
        EXPECT_EQ(DuvEnReasonCode_Empty_document, e.getReasonCode());
    }
    const duvtest::TraceRecord* record = trace.find("DuvClException");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, record->component);
    EXPECT_EQ(ZOL_TRACE_CSTRING, record->type);
    // The trace record carries the location and the complete context, so messages have to be added
    // before duvThrow to appear in it.
    EXPECT_EQ("duv_common/somewhere:12", record->location);
    EXPECT_EQ("nothing to index\n\nFile name: f", record->data);
}

}  // namespace
