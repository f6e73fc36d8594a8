// Code-page conversion, encoding schemes, upper-casing.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// The size argument works both ways: `left` goes in as the room in `out` and comes back as the
// room not used, so the result's length is `capacity - left`. A test passes a small capacity to
// make the output run out of room.
std::string convert(uint32_t from, uint32_t to, const std::string& in, int32_t* rc, size_t capacity = 64) {
    std::string out(capacity, '\0');
    size_t left = capacity;
    *rc = hostGetCodePage(from, to, in.data(), in.size(), out.data(), &left, 0);
    out.resize(capacity - left);
    return out;
}
}  // namespace

TEST(HostCodePage, ConvertsBetweenCodePages) {
    // Expected lengths differ from the input's: the six bytes of the first case become nine, as
    // 0xE9 takes two bytes in UTF-8 and the euro sign three. The UTF-16 result needs the length 4
    // spelled out, since a plain literal would end at its first zero byte.
    struct Case {
        uint32_t from, to;
        std::string in, out;
    } cases[] = {
        {1252, 1208, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {1208, 819, "\xC3\xA4", "\xE4"},
        {1208, 1200, "Ab", std::string("A\0b\0", 4)},  // host byte order
        {1208, 1208, "same", "same"},
        {1208, 37, "A", "\xC1"},  // EBCDIC
    };
    for (const auto& c : cases) {
        int32_t rc;
        EXPECT_EQ(convert(c.from, c.to, c.in, &rc), c.out) << c.from << "->" << c.to;
        EXPECT_EQ(rc, 0);
    }
}

TEST(HostCodePage, FailuresAreToldApart) {
    int32_t rc;
    convert(1208, 99999, "a", &rc);
    EXPECT_EQ(rc, HOST_RC_CP_NO_CONVERSION);
    convert(1208, 1252, "\xE2\x82\xAC\xE4\xB8\x80", &rc);  // euro fits, CJK does not
    EXPECT_EQ(rc, HOST_RC_CP_SUBSTITUTED);
    // Each 0xE9 needs two bytes of UTF-8, so three bytes of room hold one character and leave one
    // byte unused. The output stops at a whole character and never carries half of one.
    std::string part = convert(1252, 1208, "\xE9\xE9\xE9", &rc, 3);
    EXPECT_EQ(rc, HOST_RC_CP_OVERFLOW);
    EXPECT_EQ(part, "\xC3\xA9");
    // 0xC3 opens a two-byte sequence that the input ends before completing. That is malformed
    // input, reported apart from a character the target lacks.
    convert(1208, 1252, "\xC3", &rc);
    EXPECT_EQ(rc, HOST_RC_CP_INVALID);
}

TEST(HostCodePage, ProcessCodePageAndEncodingSchemes) {
    auto old = hosttest::getEnv("XDQCODEPAGE");
    hosttest::putEnv("XDQCODEPAGE", std::string("1252"));
    int32_t cp = 0, country = 0;
    ASSERT_EQ(hostGetCodePage(&cp, &country), 0);
    EXPECT_EQ(cp, 1252);
    EXPECT_EQ(country, 1);
    hosttest::putEnv("XDQCODEPAGE", old);

    EXPECT_EQ(hostCodePageEncoding(1208, HOST_CP_QUERY_SCHEME), HOST_CP_SCHEME_UTF8);
    EXPECT_EQ(hostCodePageEncoding(1200, HOST_CP_QUERY_SCHEME), HOST_CP_SCHEME_UTF16);
    EXPECT_EQ(hostCodePageEncoding(1252, HOST_CP_QUERY_SCHEME), HOST_CP_SCHEME_SBCS);
    EXPECT_EQ(hostCodePageEncoding(943, HOST_CP_QUERY_SCHEME), HOST_CP_SCHEME_MBCS);
    EXPECT_EQ(hostCodePageEncoding(943, HOST_CP_QUERY_MAX_CHAR), 2);
    EXPECT_EQ(hostCodePageEncoding(99999, HOST_CP_QUERY_SCHEME), -1);
    // A known code page with an unknown query gives the same -1 as an unknown code page, so the
    // caller can't tell the two apart.
    EXPECT_EQ(hostCodePageEncoding(1208, 77), -1);
}

TEST(HostCodePage, UpperCasesInPlaceKeepingTheLength) {
    HostWorkArea wa;
    ASSERT_EQ(hostInitWorkArea(&wa), 0);
    struct Case {
        uint32_t cp;
        // In code page 819, 0xDF has no one-byte upper case and stays as it is. Its literal is
        // split because the following `e` would otherwise be read as part of the hex escape.
        std::string in, out;
        int32_t rc;
    } cases[] = {
        {1208, "myindex \xC3\xA9", "MYINDEX \xC3\x89", 0},
        {819,
         "stra\xDF"
         "e \xE9",
         "STRA\xDF"
         "E \xC9",
         0},
        {1208, "\xC4\xB1", "\xC4\xB1", HOST_RC_CP_INVALID},  // dotless i: I is one byte shorter
        {99999, "abc", "abc", HOST_RC_CP_NO_CONVERSION},
    };
    for (auto c : cases) {
        std::string buf = c.in;
        // The buffer can't grow or shrink, so an upper-case form must take as many bytes as the
        // lower-case one: C3 A9 becomes C3 89. On either failure the text must come back
        // unchanged, which the next line checks.
        EXPECT_EQ(hostToUpper(buf.size(), c.cp, buf.data(), &wa), c.rc) << c.in;
        EXPECT_EQ(buf, c.out);
    }
}
