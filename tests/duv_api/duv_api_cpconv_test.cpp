// The code-page converter exports.
#include <string.h>

#include <memory>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duvapi.h"
#include "tests/duv_api/duv_tree_fixture.h"

namespace {

using CpConverters = DuvTreeTest;

TEST_F(CpConverters, ConvertsBetweenCodePages) {
    DuvTyCpConverterHandle converter = nullptr;
    // Code page 819 is Latin-1 and 1208 is UTF-8, as the bytes below show.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewCpConverter(m_context, 819, 1208, &converter));
    ASSERT_NE(nullptr, converter);
    const char latin1[] = "caf\xe9";
    char target[16] = {};
    // The size works in both directions: it goes in as the capacity of the target, 16, and comes
    // back as the number of bytes written.
    uint64_t size = sizeof target;
    // Length 4 leaves out the terminating zero. The three letters stay one byte each and e9
    // becomes c3 a9, so 4 bytes turn into 5.
    ASSERT_EQ(DuvEnReturnCode_Success, duvCpConverterConvert(converter, latin1, 4, target, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(0, memcmp("caf\xc3\xa9", target, 5));
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteCpConverter(&converter));
    EXPECT_EQ(nullptr, converter);
    // The first delete nulled the variable, so this one finds no handle, just as a null pointer to
    // the variable does.
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteCpConverter(&converter));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleDeleteCpConverter(nullptr));
}

TEST_F(CpConverters, RefusedConverters) {
    struct Case {
        const char* what;
        DuvTyCCSID source, target;
        // False passes a null pointer as the place for the result.
        bool result;
        DuvEnReturnCode rc;
        DuvEnReasonCode reason;
    } cases[] = {
        {"null result", 819, 1208, false, DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_handle},
        {"source 0", 0, 1208, true, DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_ccsid},
        {"unknown source", 4711, 1208, true, DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_ccsid},
        {"unknown target", 819, 4711, true, DuvEnReturnCode_Error, DuvEnReasonCode_Invalid_ccsid},
        // Known to the table, without a conversion route on this machine.
        {"unsupported pair", 833, 1208, true, DuvEnReturnCode_Error, DuvEnReasonCode_Operation_not_supported},
    };
    for (const Case& c : cases) {
        // A non-null start value that is no converter: a refused call has to replace it with null,
        // so a caller cannot go on with a stale handle.
        DuvTyCpConverterHandle converter = reinterpret_cast<DuvTyCpConverterHandle>(this);
        EXPECT_EQ(c.rc,
                  duvHandleNewCpConverter(m_context, c.source, c.target, c.result ? &converter : nullptr))
            << c.what;
        EXPECT_EQ(c.reason, duvErrorInfoGetReasonCode(m_info)) << c.what;
        // In the row with the null result the call never sees the variable, so it still holds its
        // start value there.
        if (c.result) {
            EXPECT_EQ(nullptr, converter) << c.what;
        }
    }
    DuvTyCpConverterHandle converter = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvHandleNewCpConverter(nullptr, 819, 1208, &converter));
}

TEST_F(CpConverters, ConversionFailuresAndArguments) {
    DuvTyCpConverterHandle converter = nullptr;
    // The opposite direction to the first test, because the invalid sequence further down needs
    // UTF-8 as the source.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewCpConverter(m_context, 1208, 819, &converter));
    char target[16] = {};
    uint64_t size = sizeof target;
    EXPECT_EQ(DuvEnReturnCode_Error, duvCpConverterConvert(converter, nullptr, 1, target, &size));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error, duvCpConverterConvert(converter, "a", 1, nullptr, &size));
    EXPECT_EQ(DuvEnReturnCode_Error, duvCpConverterConvert(converter, "a", 1, target, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnReturnCode_Error_Handle, duvCpConverterConvert(nullptr, "a", 1, target, &size));

    // A negative source size or capacity: refused, nothing read or written
    // (3-byte heap blocks, for the sanitizers).
    DuvTyCpConverterHandle same = nullptr;
    // A converter whose two code pages are equal has to keep the same size rules as one that
    // translates, so the loop runs both.
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewCpConverter(m_context, 819, 819, &same));
    const std::unique_ptr<char[]> three(new char[3]{'a', 'b', 'c'});
    const std::unique_ptr<char[]> out(new char[3]{'x', 'x', 'x'});
    for (DuvTyCpConverterHandle conv : {converter, same}) {
        // The size is set anew before each call because it is also an output.
        size = 3;
        // The cast gives 2^64 - 1, which is negative when read as a signed 64-bit number.
        EXPECT_EQ(DuvEnReturnCode_Error,
                  duvCpConverterConvert(conv, three.get(), static_cast<uint64_t>(-1), out.get(), &size));
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
        size = static_cast<uint64_t>(-1);
        EXPECT_EQ(DuvEnReturnCode_Error, duvCpConverterConvert(conv, three.get(), 3, out.get(), &size));
        EXPECT_EQ(DuvEnReasonCode_Invalid_argument, duvErrorInfoGetReasonCode(m_info));
        EXPECT_EQ('x', out[0]);
    }
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteCpConverter(&same));

    // An invalid UTF-8 sequence: 500, and the size still tells what was written.
    const char bad[] = "ab\xff\xfe";
    // The loop left the capacity at 2^64 - 1, which would be refused before the bytes were looked
    // at.
    size = sizeof target;
    // The bytes a and b are valid; ff cannot occur anywhere in UTF-8, so the conversion fails
    // after a good start.
    EXPECT_EQ(DuvEnReturnCode_Error, duvCpConverterConvert(converter, bad, 4, target, &size));
    EXPECT_EQ(DuvEnReasonCode_Cpconverter_invalid_sequence, duvErrorInfoGetReasonCode(m_info));
    EXPECT_EQ(DuvEnErrorAction_Inform, duvErrorInfoGetAction(m_info));
    // Together the two checks say that the size was rewritten: at most the 4 source bytes, and no
    // longer the capacity of 16. The exact count is left open.
    EXPECT_LE(size, 4u);
    EXPECT_NE(sizeof target, size);
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteCpConverter(&converter));
}

}  // namespace
