// The value classes without a database: codes and sizes, NULL after
// construction, raw and typed access, copies and assignment.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/util/cli/tvxcli_fields.h"
#include "tvxcli.h"

namespace {

using utiltest::Fields;

// One row for a value class: how to make an object, and the codes and sizes it must then have.
struct ValueCase {
    const char* name;
    // Returns a new object that the caller has to delete.
    std::function<TvxCLIDataType*(TvxError&)> make;
    // The buffer length includes the terminator. A Varchar of 20 has 20 + 1 = 21 bytes, a Graphic
    // of 3 characters 3 * 2 + 2 = 8, and an Integer 4 with no terminator.
    int32_t bufferLength, terminatorLength;
    int16_t cType, sqlType;
    uint32_t columnSize;
    int16_t decimalDigits;
    bool xml;
};

// Character sizes are given to the constructors and byte sizes follow from them: Lvargraphic has
// 16350 characters, so 16350 * 2 + 2 = 32702 bytes. Decimal(5, 2) has column size 5 + 2 = 7 and
// one more byte for the terminator, 8 in all. Fixed-size values report column size 0.
std::vector<ValueCase> valueCases() {
    using E = TvxError;
    return {
        {"Uchar", [](E& e) { return new TvxCLIUchar(7, 1, 12, e); }, 8, 1, 1, 12, 7, 0, false},
        {"Char", [](E& e) { return new TvxCLIChar(10, e); }, 11, 1, 1, 1, 10, 0, false},
        {"Varchar", [](E& e) { return new TvxCLIVarchar(20, e); }, 21, 1, 1, 12, 20, 0, false},
        {"Lvarchar", [](E& e) { return new TvxCLILvarchar(e); }, 32701, 1, 1, -1, 32700, 0, false},
        {"Binary", [](E& e) { return new TvxCLIBinary(10, e); }, 11, 1, -2, -2, 10, 0, false},
        {"Varbinary", [](E& e) { return new TvxCLIVarbinary(8, e); }, 9, 1, -2, -3, 8, 0, false},
        {"Clob", [](E& e) { return new TvxCLIClob(100, e); }, 101, 1, 1, -99, 100, 0, false},
        {"Blob", [](E& e) { return new TvxCLIBlob(4096, e); }, 4097, 1, -2, -98, 4096, 0, false},
        {"XML", [](E& e) { return new TvxCLIXML(50, e); }, 51, 1, -2, -370, 50, 0, true},
        {"Wchar", [](E& e) { return new TvxCLIWchar(4, -96, e); }, 10, 2, -350, -96, 4, 0, false},
        {"Graphic", [](E& e) { return new TvxCLIGraphic(3, e); }, 8, 2, -350, -95, 3, 0, false},
        {"Vargraphic", [](E& e) { return new TvxCLIVargraphic(30, e); }, 62, 2, -350, -96, 30, 0, false},
        {"Lvargraphic", [](E& e) { return new TvxCLILvargraphic(e); }, 32702, 2, -350, -97, 16350, 0, false},
        {"Dbclob", [](E& e) { return new TvxCLIDbclob(500, e); }, 1002, 2, -350, -350, 500, 0, false},
        {"SmallInteger", [](E& e) { return new TvxCLISmallInteger(e); }, 2, 0, 5, 5, 0, 0, false},
        {"Integer", [](E& e) { return new TvxCLIInteger(e); }, 4, 0, 4, 4, 0, 0, false},
        {"BigInteger", [](E& e) { return new TvxCLIBigInteger(e); }, 8, 0, -25, -5, 0, 0, false},
        {"Real", [](E& e) { return new TvxCLIReal(e); }, 4, 0, 7, 7, 0, 0, false},
        {"Float", [](E& e) { return new TvxCLIFloat(e); }, 8, 0, 8, 6, 0, 0, false},
        {"Double", [](E& e) { return new TvxCLIDouble(e); }, 8, 0, 8, 8, 0, 0, false},
        {"Decimal", [](E& e) { return new TvxCLIDecimal(5, 2, e); }, 8, 1, 1, 3, 7, 2, false},
        {"Date", [](E& e) { return new TvxCLIDate(e); }, 6, 0, 91, 91, 0, 0, false},
        {"Time", [](E& e) { return new TvxCLITime(e); }, 6, 0, 92, 92, 0, 0, false},
        {"TimeStamp", [](E& e) { return new TvxCLITimeStamp(e); }, 16, 0, 93, 93, 0, 0, false},
    };
}

TEST(Values, EveryClassHasItsCodesAndSizesAndStartsNull) {
    for (const ValueCase& c : valueCases()) {
        SCOPED_TRACE(c.name);
        TvxError error;
        // Takes ownership of the object at once, so a failed assertion does not leak it.
        std::unique_ptr<TvxCLIDataType> v(c.make(error));
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        EXPECT_EQ(Fields::bufferLength(*v), c.bufferLength);
        EXPECT_EQ(Fields::terminatorLength(*v), c.terminatorLength);
        EXPECT_EQ(Fields::cType(*v), c.cType);
        EXPECT_EQ(Fields::sqlType(*v), c.sqlType);
        EXPECT_EQ(Fields::columnSize(*v), c.columnSize);
        EXPECT_EQ(Fields::decimalDigits(*v), c.decimalDigits);
        EXPECT_TRUE(v->isNull());
        EXPECT_EQ(v->getLength(), 0);
        // Both outputs start with values that differ from the expected ones, so the checks below
        // prove that the call wrote them.
        void* data = nullptr;
        int length = 0;
        // For a NULL value the call returns false but still fills both outputs: the length is -1
        // and the pointer is the object's own buffer. getLength() reports 0 for the same value.
        EXPECT_FALSE(v->getRawValue(&data, &length));
        EXPECT_EQ(length, -1);
        EXPECT_EQ(data, Fields::buffer(*v));
        EXPECT_EQ(v->isXML(), c.xml);
        EXPECT_FALSE(v->isLocator());
        // A string reads as empty, a fixed-size value as zeros.
        const size_t cleared = c.terminatorLength ? static_cast<size_t>(c.terminatorLength) : c.bufferLength;
        // Only the terminator's bytes are checked for a string: 1 for Varchar, 2 for Graphic. The
        // rest of its buffer is left open. An Integer is checked over its full 4 bytes.
        EXPECT_EQ(std::memcmp(Fields::buffer(*v), std::string(cleared, '\0').data(), cleared), 0);
    }
    TvxError error;
    // The temporaries live until the end of the full expression, so the pointer from getValue() is
    // still valid while it is compared.
    EXPECT_EQ(TvxCLIInteger(error).getValue(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(TvxCLIVarchar(10, error).getValue()), "");
}

TEST(Values, RawValueFitsTheBufferOrIsRefusedWithTheOldContentKept) {
    TvxError error;
    TvxCLIVarchar v(10, error);
    // Exactly the maximum: 10 bytes of data and the terminator fill the 11-byte buffer.
    ASSERT_EQ(v.setValue("0123456789", 10, error), 0u);
    EXPECT_EQ(v.getLength(), 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.getValue()), "0123456789");

    // One byte more than the maximum. The check has to come before the copy, since the length and
    // the text must both be unchanged afterwards.
    EXPECT_EQ(v.setValue("0123456789A", 11, error), 1u);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_TVX);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_EQ(v.getLength(), 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.getValue()), "0123456789");

    // A fresh error object, so the entry read below cannot be the one from the refusal above.
    TvxError second;
    EXPECT_EQ(v.setRawValue("abc", -2, second), 1u);  // a negative length is refused too
    EXPECT_EQ(second.currentEntry().errorCode, 103);
    EXPECT_EQ(v.getLength(), 10);

    TvxError third;
    // A null source pointer makes the value NULL and counts as success, even with a length above
    // zero.
    EXPECT_EQ(v.setRawValue(nullptr, 3, third), 0u);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(third.status(), TVX_ERROR_NONE);
}

// The source holds exactly its bytes, no terminator: under the address
// sanitizer a read past them fails the test.
TEST(Values, AnExactlySizedSourceIsNotReadPastItsEnd) {
    TvxError error;
    TvxCLIBinary v(4, error);
    const auto source = std::make_unique<unsigned char[]>(4);
    std::memcpy(source.get(), "\x01\x02\x03\x04", 4);
    ASSERT_EQ(v.setRawValue(source.get(), 4, error), 0u);
    EXPECT_EQ(v.getLength(), 4);
    // Five bytes are compared for four bytes of data: the class has to add the fifth, a zero,
    // itself, as the source does not hold it.
    EXPECT_EQ(std::memcmp(v.getValue(), "\x01\x02\x03\x04\x00", 5), 0);

    TvxCLIGraphic g(3, error);
    const auto text = std::make_unique<char16_t[]>(3);
    // Three characters of two bytes each, without a terminator.
    std::memcpy(text.get(), u"abc", 6);
    // This setter counts in characters while getLength() counts in bytes, so 3 goes in and 6 comes
    // out.
    ASSERT_EQ(g.setValue(text.get(), 3, error), 0u);
    EXPECT_EQ(g.getLength(), 6);
    // The string constructor reads up to the first zero character, so it depends on the two-byte
    // terminator in the buffer.
    EXPECT_EQ(std::u16string(g.getValue()), u"abc");
    // Four characters need 8 bytes of data, but there is room for 6.
    EXPECT_EQ(g.setValue(u"abcd", 4, error), 1u);
}

TEST(Values, TypedAccessAndClearing) {
    TvxError error;
    TvxCLIInteger i(error);
    ASSERT_EQ(i.setValue(7, error), 0u);
    EXPECT_EQ(i.getValue(), 7);
    EXPECT_EQ(i.getLength(), 4);
    // Setting to NULL also zeroes the content, so a later read gives 0 and not the old 7.
    i.setToNull();
    EXPECT_TRUE(i.isNull());
    EXPECT_EQ(i.getValue(), 0);

    TvxCLITimeStamp ts(error);
    // Six two-byte fields and a four-byte fraction make 16 bytes without padding, which is why
    // memcmp can compare two of them.
    const host::cli::TIMESTAMP_STRUCT when{2024, 2, 29, 23, 59, 58, 123456000};
    ASSERT_EQ(ts.setValue(&when, error), 0u);
    EXPECT_EQ(ts.getLength(), 16);
    const host::cli::TIMESTAMP_STRUCT got = ts.getValue();
    EXPECT_EQ(std::memcmp(&when, &got, 16), 0);

    // An empty string is not NULL; clearing it zeroes the terminator only.
    TvxCLIChar c(4, error);
    ASSERT_EQ(c.setValue("ab", 2, error), 0u);
    // The indicator is set to 0 directly, which leaves "ab" in the buffer of a value that now
    // counts as empty.
    Fields::setIndicator(c, 0);
    EXPECT_FALSE(c.isNull());
    EXPECT_TRUE(Fields::clear(c));
    // Only the first byte has been zeroed. The "b" behind it shows that the clearing does not run
    // over the whole buffer.
    EXPECT_EQ(std::memcmp(c.getValue(), "\0b", 2), 0);
    ASSERT_EQ(c.setValue("ab", 2, error), 0u);
    EXPECT_FALSE(Fields::clear(c));  // a value with data keeps it
    EXPECT_STREQ(reinterpret_cast<const char*>(c.getValue()), "ab");
}

TEST(Values, AssignmentMovesTheBufferOnlyBetweenDifferentLengths) {
    TvxError error;
    // Their buffers are 21, 21 and 6 bytes long.
    TvxCLIVarchar source(20, error), same(20, error), shorter(5, error);
    ASSERT_EQ(source.setValue("twelve bytes", 12, error), 0u);
    // The addresses are noted first, as they are the only way to tell a reused buffer from a
    // replaced one.
    const unsigned char* sameBuffer = Fields::buffer(same);
    const unsigned char* shorterBuffer = Fields::buffer(shorter);

    // Equal lengths of 21: the bytes are copied and the address stays, so a buffer already bound
    // to a statement remains the right one.
    same = source;
    EXPECT_EQ(Fields::buffer(same), sameBuffer);
    EXPECT_STREQ(reinterpret_cast<const char*>(same.getValue()), "twelve bytes");

    // 21 bytes against 6: the target gets a new buffer and takes over the column size of 20 too.
    // An address taken before this no longer belongs to the value.
    shorter = source;
    EXPECT_NE(Fields::buffer(shorter), shorterBuffer);
    EXPECT_EQ(Fields::bufferLength(shorter), 21);
    EXPECT_EQ(Fields::columnSize(shorter), 20u);
    EXPECT_EQ(shorter.getLength(), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(shorter.getValue()), "twelve bytes");

    // Codes come along; a NULL source leaves a cleared NULL value.
    TvxCLIInteger number(error);
    // Through the base reference a value of another class can be assigned. The object stays a
    // TvxCLIInteger but ends with the small integer's code 5 and its two-byte buffer.
    TvxCLIDataType& base = number;
    ASSERT_EQ(number.setValue(9, error), 0u);
    // Never given a value, so it is the NULL source.
    TvxCLISmallInteger small(error);
    base = small;
    EXPECT_TRUE(number.isNull());
    EXPECT_EQ(Fields::sqlType(number), 5);
    EXPECT_EQ(Fields::bufferLength(number), 2);
    EXPECT_EQ(number.getValue(), 0);  // reads no more than the two bytes it holds

    // The copy constructor makes a buffer of its own, so the two values can change and end
    // independently.
    const TvxCLIVarchar copy(source);
    EXPECT_NE(Fields::buffer(copy), Fields::buffer(source));
    EXPECT_EQ(copy.getLength(), 12);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.getValue()), "twelve bytes");
}

}  // namespace
