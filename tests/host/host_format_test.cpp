// Date, time and timestamp formatting; number conversion; snprintf.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HostFormat, PackedValuesAsText) {
    // Packed values hold two decimal digits to a byte, so 0x20 0x26 is the year 2026. Ten bytes
    // give 20 digits, the last six being microseconds, and with six separators the text has 26
    // characters. The 27th byte of `out` is there to show that nothing is written past them.
    const unsigned char ts[10] = {0x20, 0x26, 0x12, 0x16, 0x23, 0x05, 0x18, 0x12, 0x34, 0x56};
    char out[27];
    std::memset(out, '#', sizeof out);
    ASSERT_EQ(hostFormatTimestamp(ts, HOST_FMT_TIMESTAMP, out), 0);
    EXPECT_EQ(std::string(out, 27), "2026-12-16-23.05.18.123456#");  // no terminator written

    HostFormatOptions opt{1, {}};
    const unsigned char date[4] = {0x20, 0x24, 0x02, 0x29};
    const unsigned char time[3] = {0x13, 0x07, 0x59};
    struct Case {
        int32_t format;
        const char* date;
        const char* time;
    } cases[] = {
        {HOST_FMT_ISO, "2024-02-29", "13.07.59"},
        {HOST_FMT_USA, "02/29/2024", "01:07 PM"},
        {HOST_FMT_EUR, "29.02.2024", "13.07.59"},
        {HOST_FMT_JIS, "2024-02-29", "13:07:59"},
    };
    for (const auto& c : cases) {
        // The buffers fit the text exactly, ten and eight characters, with no room for a
        // terminator; the strings are therefore built with a length. The USA time drops the
        // seconds and turns 13 into 01 PM, which keeps it at eight characters.
        char d[10], t[8];
        ASSERT_EQ(hostFormatDate(&opt, c.format, date, d), 0);
        ASSERT_EQ(hostFormatTime(&opt, c.format, time, t), 0);
        EXPECT_EQ(std::string(d, 10), c.date);
        EXPECT_EQ(std::string(t, 8), c.time);
    }
}

TEST(HostFormat, InvalidValuesAndFormatsFail) {
    char out[32];
    HostFormatOptions opt{1, {}};
    // Each value breaks one rule: the low half of 0x2A is no decimal digit, 2023 has no 29
    // February, and hour 24 is given with a second of 1. The last date is valid, so only the
    // unknown format 9 can make it fail.
    const unsigned char notDigits[4] = {0x20, 0x2A, 0x01, 0x01};
    const unsigned char feb29[4] = {0x20, 0x23, 0x02, 0x29};
    const unsigned char badTime[3] = {0x24, 0x00, 0x01};
    const unsigned char date[4] = {0x20, 0x24, 0x01, 0x01};
    EXPECT_NE(hostFormatDate(&opt, HOST_FMT_ISO, notDigits, out), 0);
    EXPECT_NE(hostFormatDate(&opt, HOST_FMT_ISO, feb29, out), 0);
    EXPECT_NE(hostFormatTime(&opt, HOST_FMT_ISO, badTime, out), 0);
    EXPECT_NE(hostFormatDate(&opt, 9, date, out), 0);
    EXPECT_NE(hostFormatTimestamp(date, 5, out), 0);
}

TEST(HostFormat, ConvertNumberRejectsValuesThatDoNotFit) {
    // `fromType` decides whether `i` or `d` is the source. The integer cases sit at the edge:
    // 2147483647 fits 32 bits and one more does not. 1e300 is beyond a float's range, and -7.9
    // becomes -7, cut toward zero and not rounded.
    struct Case {
        uint16_t fromType;
        int64_t i;
        double d;
        uint16_t toType;
        bool fits;
        double expected;
    } cases[] = {
        {HOST_NUM_INT64, 2147483647, 0, HOST_NUM_INT32, true, 2147483647},
        {HOST_NUM_INT64, 2147483648LL, 0, HOST_NUM_INT32, false, 0},
        {HOST_NUM_INT64, -32768, 0, HOST_NUM_INT16, true, -32768},
        {HOST_NUM_INT64, 32768, 0, HOST_NUM_INT16, false, 0},
        {HOST_NUM_DOUBLE, 0, 1.5, HOST_NUM_FLOAT, true, 1.5},
        {HOST_NUM_DOUBLE, 0, 1e300, HOST_NUM_FLOAT, false, 0},
        {HOST_NUM_DOUBLE, 0, -7.9, HOST_NUM_INT32, true, -7},
    };
    for (const auto& c : cases) {
        HostNumber src{c.fromType, 8, 0,
                       c.fromType == HOST_NUM_DOUBLE ? static_cast<void*>(const_cast<double*>(&c.d))
                                                     : static_cast<void*>(const_cast<int64_t*>(&c.i))};
        union {
            int16_t s;
            int32_t i;
            float f;
            unsigned char raw[8];
        } out;
        // The fill pattern shows whether a refused conversion wrote to the target: its first byte
        // must still be 0x5A.
        std::memset(&out, 0x5A, sizeof out);
        // The length must match the target type: two bytes for INT16, four for INT32 and FLOAT.
        uint16_t len = c.toType == HOST_NUM_INT16 ? 2 : 4;
        HostNumber tgt{c.toType, len, 0, &out};
        int32_t rc = hostConvertNumber(&src, &tgt, 8, c.toType);
        EXPECT_EQ(rc == 0, c.fits) << c.i << " " << c.d;
        if (!c.fits) {
            EXPECT_EQ(out.raw[0], 0x5A);  // untouched
            continue;
        }
        double got = out.f;
        if (c.toType == HOST_NUM_INT16) got = out.s;
        if (c.toType == HOST_NUM_INT32) got = out.i;
        EXPECT_EQ(got, c.expected);
    }
    // A 64-bit source with a length of 4 contradicts itself. Its data pointer is null as well, so
    // the call must refuse it without reading a value.
    HostNumber bad{HOST_NUM_INT64, 4, 0, nullptr};
    int32_t x;
    HostNumber tgt{HOST_NUM_INT32, 4, 0, &x};
    EXPECT_NE(hostConvertNumber(&bad, &tgt, 0, 0), 0);
}

TEST(HostFormat, SnprintfTerminatesAndCountsWhatItWrote) {
    char buf[5];
    EXPECT_EQ(hostSnprintf(buf, sizeof buf, "%04d", 7), 4);
    EXPECT_STREQ(buf, "0007");
    // Unlike the standard `snprintf`, which would return 7 here, the result is the number of
    // characters stored: four, plus the terminator, fill the five bytes.
    EXPECT_EQ(hostSnprintf(buf, sizeof buf, "%s", "toolong"), 4);
    EXPECT_STREQ(buf, "tool");
}
