// The data converter: expansion factors, the growing area with its zero
// bytes, host conversions, and its failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

using tvxerrtest::current;
using tvxerrtest::inserts;

namespace {

// Shows the area's capacity.
class Converter : public TvxDataConverter {
public:
    using TvxDataConverter::TvxDataConverter;
    size_t capacity() const { return ivAreaSize; }
    const unsigned char* area() const { return ivDataArea; }
};

// The four zero bytes lie behind the data and are not part of the capacity: with at equal to
// capacity() this reads past ivAreaSize, so the area must be allocated with that much more.
bool zerosAfter(const Converter& c, size_t at) {
    for (size_t i = 0; i < 4; ++i)
        if (c.area()[at + i] != 0) return false;
    return true;
}

// The factor is the number of target bytes set aside for each source byte, and it depends on the
// direction: 819 to 1208 gives 2, 1208 to 819 gives 1. Equal code pages, or a 0 on either side,
// give 1.
TEST(DataConverter, ExpansionFactors) {
    const struct {
        uint32_t source, target;
        double factor;
    } cases[] = {
        {1252, 1208, 3}, {1232, 1208, 1}, {819, 1208, 2},  {1200, 1208, 2}, {1200, 1392, 2},
        {1208, 1392, 4}, {850, 1392, 1},  {1208, 943, 2},  {850, 943, 1},   {1208, 1208, 1},
        {0, 1208, 1},    {1208, 0, 1},    {1208, 819, 1},  {1208, 1252, 1}, {850, 954, 2},
        {1202, 1200, 1}, {850, 1200, 2},  {1200, 1232, 2}, {1236, 1234, 1}, {850, 1232, 4},
        {1208, 1234, 4}, {1208, 5488, 4}, {850, 37, 1},    {1208, 932, 2},  {1386, 5039, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TvxDataConverter::expansionFactor(c.source, c.target), c.factor)
            << c.source << " -> " << c.target;
}

// Without code pages the converter only copies. The length alone decides how much, so the zero
// byte inside the text is kept and counted.
TEST(DataConverter, DefaultCopiesUnchanged) {
    TvxError err;
    Converter c(err);
    ASSERT_EQ(c.convertData(5, "ab\0cd", err), 0u);
    EXPECT_EQ(c.getTargetSize(), 5u);
    EXPECT_EQ(std::memcmp(c.getTargetData(), "ab\0cd", 5), 0);
    EXPECT_TRUE(zerosAfter(c, 5));
    EXPECT_EQ(err.status(), TVX_ERROR_NONE);
}

TEST(DataConverter, AreaGrowsOnlyWhenNeeded) {
    TvxError err;
    Converter c(1252, 1208, err);
    ASSERT_EQ(c.convertData(10, "caf\xE9 12345", err), 0u);
    // 10 source bytes times factor 3. The result needs only 11, as just the accented letter grows
    // to two bytes.
    EXPECT_EQ(c.capacity(), 30u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.getTargetData()), c.getTargetSize()),
              "caf\xC3\xA9 12345");
    EXPECT_TRUE(zerosAfter(c, c.getTargetSize()));
    const unsigned char* area = c.area();
    // 5 bytes times 3 need 15 of the 30, so the same block must be used again; a pointer to the
    // area stays good only until a conversion needs more.
    ASSERT_EQ(c.convertData(5, "abcde", err), 0u);
    EXPECT_EQ(c.capacity(), 30u);
    EXPECT_EQ(c.area(), area);
    EXPECT_EQ(c.getTargetSize(), 5u);
    // The earlier result was 11 bytes long, so its remains must be overwritten with zeros right
    // behind the shorter one.
    EXPECT_TRUE(zerosAfter(c, 5));
    EXPECT_TRUE(zerosAfter(c, 30));
    // Another pair with a smaller need keeps the area too.
    const std::u16string text(u"01234");
    // Five UTF-16 units are 10 bytes, and factor 2 asks for 20, still below 30. The code pages
    // given here apply instead of those from the constructor.
    ASSERT_EQ(c.convertData(1200, 1208, 10, reinterpret_cast<const char*>(text.data()), err), 0u);
    EXPECT_EQ(c.capacity(), 30u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.getTargetData())), "01234");
}

TEST(DataConverter, AreaDoublesWhenTheFactorUndercounts) {
    // Single-byte text into GB18030: factor 1, but an inverted question mark
    // takes four bytes there.
    TvxError err;
    Converter c(819, 1392, err);
    const std::string source(10, '\xBF');
    ASSERT_EQ(c.convertData(source.size(), source.data(), err), 0u) << current(err.ivErrorInfo).errorCode;
    EXPECT_EQ(c.getTargetSize(), 40u);
    // The first size is 10 times 1; doubling goes from 10 over 20 to 40, which the ten four-byte
    // characters fill exactly. The zero bytes must then still fit behind a full area.
    EXPECT_EQ(c.capacity(), 40u);
    EXPECT_TRUE(zerosAfter(c, 40));
    TvxDataConverter back(1392, 819, err);
    std::string again;
    const std::string converted(reinterpret_cast<const char*>(c.getTargetData()), c.getTargetSize());
    ASSERT_EQ(back.convertData(converted, again, err), 0u);
    EXPECT_EQ(again, source);
}

TEST(DataConverter, ImpossiblePairGives134WithTheSourceCodePage) {
    TvxError err;
    // An earlier entry is put in so that the check of current at the end can tell replacing from
    // adding: an added entry would make it 1.
    err.setTvxError(150, 0x1B000001, 1);
    Converter c(4711, 1208, err);
    std::string target = "unchanged";
    EXPECT_EQ(c.convertData(std::string("abc"), target, err), 1u);
    // The string overload writes its target only on success, so a caller keeps its old text after
    // a failure.
    EXPECT_EQ(target, "unchanged");
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.errorCode, 134);
    EXPECT_EQ(e.kind, TVX_ERROR_TVX);
    EXPECT_EQ(e.functionId, 0x1B000403u);  // assigned whole from a local object
    EXPECT_EQ(e.reason, 35u);
    EXPECT_EQ(inserts(e), std::vector<std::string>{"4711"});
    EXPECT_EQ(err.ivErrorInfo.current, 0);  // the assignment replaced the earlier entry
}

// These failures give 103 with two inserts: the low part of the function id in decimal, where
// 0x403 is 1027, and the reason, 35 for text that cannot be converted and 11 for a null source.
TEST(DataConverter, OtherFailuresAreInternalErrors) {
    TvxError err;
    Converter c(1208, 819, err);
    std::string target = "unchanged";
    EXPECT_EQ(c.convertData(std::string("\xC3"), target, err), 1u);  // a cut UTF-8 sequence
    EXPECT_EQ(target, "unchanged");
    EXPECT_EQ(current(err.ivErrorInfo).errorCode, 103);
    EXPECT_EQ(inserts(current(err.ivErrorInfo)), (std::vector<std::string>{"1027", "35"}));

    // A separate object, so that the entry left by the failure above cannot be taken for this one.
    TvxError missing;
    EXPECT_EQ(c.convertData(3, nullptr, missing), 1u);
    EXPECT_EQ(inserts(current(missing.ivErrorInfo)), (std::vector<std::string>{"1027", "11"}));
}

}  // namespace
