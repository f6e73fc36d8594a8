// Code pages and numbers.
#include <cstdint>
#include <limits>
#include <string>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tvxutil.h"

namespace {

TEST(CcsidIsSupported, TheTableHoldsItsCodePagesOnly) {
    const std::pair<uint32_t, bool> cases[] = {
        {1208, true},  {1200, true},   {13488, true}, {65500, true}, {65501, true},
        {37, true},    {1392, true},   {4930, true},  {33722, true}, {0, false},
        {1387, false}, {65535, false}, {1209, false},
    };
    for (const auto& [ccsid, supported] : cases)
        EXPECT_EQ(TvxUtilities::ccsidIsSupported(ccsid), supported) << ccsid;
    // 178 entries, two of them twice.
    int distinct = 0;
    // Asking number by number counts a repeated entry once, so 178 entries with two repeats give
    // 176. The range runs past 65535, so a number that is accepted wrongly just above 16 bits
    // would show in the count.
    for (uint32_t ccsid = 0; ccsid <= 70000; ++ccsid)
        distinct += TvxUtilities::ccsidIsSupported(ccsid) ? 1 : 0;
    EXPECT_EQ(distinct, 176);
}

TEST(StringOf, DecimalTextWithoutSignOrPadding) {
    // The braces choose the overload: the 64-bit and the 32-bit form are separate functions, and
    // each is tried at both ends of its range.
    EXPECT_EQ(TvxUtilities::stringOf(uint64_t{0}), "0");
    EXPECT_EQ(TvxUtilities::stringOf(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(TvxUtilities::stringOf(uint32_t{0}), "0");
    EXPECT_EQ(TvxUtilities::stringOf(std::numeric_limits<uint32_t>::max()), "4294967295");
    EXPECT_EQ(TvxUtilities::stringOf(uint32_t{1208}), "1208");
}

TEST(TvxIsInteger, DigitsOnlyTheEmptyTextIncluded) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},     {"0", true},   {"0123456789", true}, {"+1", false}, {"-1", false},
        {"1 2", false}, {" 1", false}, {"1 ", false},        {"1a", false}, {"1.0", false},
    };
    for (const auto& [text, integer] : cases) {
        // The empty text passes, so a caller that needs at least one digit has to test for that
        // itself.
        EXPECT_EQ(TvxUtilities::TvxIsInteger(text), integer) << '"' << text << '"';
        // The form for C strings answers with 1 or 0 and must agree with the string form on each
        // of these texts.
        EXPECT_EQ(TvxUtilities::TvxIsInteger(text.c_str()), integer ? 1 : 0) << '"' << text << '"';
    }
    // The string form looks at every character, a zero byte too.
    EXPECT_FALSE(TvxUtilities::TvxIsInteger(std::string("12\0", 3)));
}

TEST(ToLong, SignedThirtyTwoBitsOrMinusOne) {
    // Leading space and a plus sign are accepted, but anything after the digits is a failure. The
    // range is that of 32 bits: 2147483647 is returned and 2147483648 gives -1. The empty text
    // gives 0, so a caller cannot tell it from "0".
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {" 5", 5},
        {"5 ", -1},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"2147483648", -1},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-2147483649", -1},
        {"-1", -1},  // the same as a failure
        {"12x", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TvxUtilities::toLong(text), value) << '"' << text << '"';
}

}  // namespace
