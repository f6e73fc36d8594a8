#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/win/win_kernel.h"
#include "zol_utils.h"

namespace {

TEST(Utils, LibraryIdentification) {
    EXPECT_STREQ(zolLibraryGetLevel(), "ZOLLibR5-28");
    EXPECT_STREQ(zolLibraryGetTod(), "Oct  8 2009");
    EXPECT_TRUE(zolLibraryIsShipCode());
}

TEST(Utils, DecimalConversionAtTheLimits) {
    char buf[32];
    const struct {
        int (*fn)(char*);
        const char* text;
    } cases[] = {
        {[](char* b) { return zolLtoa(INT32_MIN, b); }, "-2147483648"},
        {[](char* b) { return zolLtoa(INT32_MAX, b); }, "2147483647"},
        {[](char* b) { return zolLtoa(0, b); }, "0"},
        {[](char* b) { return zolItoa(-7, b); }, "-7"},
        {[](char* b) { return zolULtoa(UINT32_MAX, b); }, "4294967295"},
        {[](char* b) { return zolI64toa(INT64_MIN, b); }, "-9223372036854775808"},
        {[](char* b) { return zolI64toa(1234567890123LL, b); }, "1234567890123"},
        {[](char* b) { return zolW64toa(UINT64_MAX, b); }, "18446744073709551615"},
        {[](char* b) { return zolW64toa(10, b); }, "10"},
    };
    for (const auto& c : cases) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(c.fn(buf), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(Utils, StringFunctions) {
    const char* text = "xAAbc";
    EXPECT_EQ(zolStrFind(text, "ab", true), text + 2) << "resumes at every character";
    EXPECT_EQ(zolStrFind(text, "ab", false), nullptr);
    EXPECT_EQ(zolStrFind(text, "Ab", false), text + 2);
    EXPECT_EQ(zolStrFind(text, "", true), text);
    EXPECT_EQ(zolStrFind(text, "bcd", true), nullptr);
    EXPECT_EQ(zolStrFind("", "a", true), nullptr);

    EXPECT_EQ(zolStrCount("a=b=c", '='), 2u);
    EXPECT_EQ(zolStrCount("abc", '='), 0u);
    char target[16];
    EXPECT_EQ(zolStrCopyUntil(target, "abc=def", '='), 3u);
    EXPECT_STREQ(target, "abc");
    EXPECT_EQ(zolStrCopyUntil(target, "abcdef", ';'), 6u);
    EXPECT_STREQ(target, "abcdef");
}

TEST(Utils, DescriptorsAndStreamsAreBinary) {
    EXPECT_TRUE(zolFileIsOpenedInBinaryMode(STDERR_FILENO));
    EXPECT_FALSE(zolFileIsOpenedInTextMode(STDERR_FILENO));
    EXPECT_FALSE(zolFileIsOpenedInBinaryMode(-1));
    std::istringstream in;
    std::ostringstream out;
    EXPECT_TRUE(zolFileIsOpenedInBinaryMode(in));
    EXPECT_TRUE(zolFileIsOpenedInBinaryMode(out));
    EXPECT_FALSE(zolFileIsOpenedInTextMode(in));
    EXPECT_FALSE(zolFileIsOpenedInTextMode(out));
}

uint32_t fakeTicks() { return 0xFFFFFFF0u; }
uint32_t fakePid() { return 4321; }

TEST(Utils, IdentitiesAndClocks) {
    EXPECT_EQ(ZolClProcessProperty().getId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(ZolClProcessProperty(9).getId(), 9u);
    EXPECT_EQ(ZolClThreadProperty().getId(), GetCurrentThreadId());
    EXPECT_EQ(ZolClThreadProperty(5).getId(), 5u);
    winSetProcessIdSource(fakePid);
    EXPECT_EQ(ZolClProcessProperty().getId(), 4321u);
    winSetProcessIdSource(nullptr);
    winSetTickCountSource(fakeTicks);
    EXPECT_EQ(zolGetTimeStamp(), 0xFFFFFFF0u);
    winSetTickCountSource(nullptr);

    ZolClTiming withCounter(true);
    double t1 = withCounter.wallClockTime();
    double t2 = withCounter.wallClockTime();
    EXPECT_GT(t1, 0.0);
    EXPECT_GT(t2, t1);
    EXPECT_EQ(ZolClTiming(false).wallClockTime(), 0.0) << "no frequency, no division by zero";
}

TEST(Utils, SystemErrorNames) {
    const struct {
        int code;
        const char* name;
    } cases[] = {
        {0, "NO_ERROR"},    {1, "EPERM"},  {2, "ENOENT"}, {11, "EAGAIN"}, {35, "EDEADLK"}, {95, "EOPNOTSUPP"},
        {133, "EHWPOISON"}, {41, nullptr}, {58, nullptr}, {134, nullptr}, {-1, nullptr},   {7000, nullptr},
    };
    for (const auto& c : cases) {
        if (c.name == nullptr)
            EXPECT_EQ(zolWinGetErrorAsString(c.code), nullptr) << c.code;
        else
            EXPECT_STREQ(zolWinGetErrorAsString(c.code), c.name) << c.code;
    }
}

TEST(Utils, ResourceKeys) {
    ZolClResourceKeySemaphore plain("ABC", nullptr);
    EXPECT_STREQ(plain.getKey(), "SEM32:ABC");
    EXPECT_EQ(plain.getLength(), 9u);
    EXPECT_STREQ(plain.getKeyPart(), "ABC");

    // Blank (32) -> 'G'; ':' (58) -> '6'; '\' -> ':'; '/' (47) -> 'V'; '.' (46) -> 'U'.
    ZolClResourceKeySemaphore mapped("K1 x", "C:\\dir\\sub");
    EXPECT_STREQ(mapped.getKey(), "SEM32:K1Gx:C6:dir:sub");
    EXPECT_STREQ(mapped.getKeyPart(), "K1Gx:C6:dir:sub");
    ZolClResourceKeyABase linuxPath("duv", "idx", "/data/ix.1");
    EXPECT_STREQ(linuxPath.getKey(), "duv:idx:VdataVixU1");
    ZolClResourceKeyABase high("k", "\xE9", nullptr);  // 233 % 65 = 38 -> 'M'
    EXPECT_STREQ(high.getKey(), "k:M");

    ZolClResourceKeyABase copy(mapped);
    EXPECT_STREQ(copy.getKeyPart(), "K1Gx:C6:dir:sub");
    EXPECT_NE(copy.getKeyPart(), mapped.getKeyPart()) << "points into its own text";
    ZolClResourceKeyABase assigned("x", "y", nullptr);
    assigned = mapped;
    EXPECT_STREQ(assigned.getKey(), mapped.getKey());
    EXPECT_EQ(assigned.getKeyPart() - assigned.getKey(), 6);

    std::string longPart(400, 'a');
    ZolClResourceKeyABase cut("SEM32", longPart.c_str(), "inst");
    EXPECT_EQ(cut.getLength(), 255u);
    EXPECT_EQ(std::strlen(cut.getKey()), 255u);
}

}  // namespace
