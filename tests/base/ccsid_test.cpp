/*
 * Tests how a CCSID is found from text, number, locale or code page, and which name, flags and
 * byte order it then reports. Text and number lookups are checked through tables of cases. The
 * code page tests put their own source functions or LC_ALL in place and take them back afterwards,
 * because both are shared by the whole process. The byte order expectations are those of a
 * little-endian host.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "win/win_codepage.h"
#include "zol_ccsid.h"

namespace {

using E = ZolClCCSID::ZolEnCCSID;

// Lets the tests write plain numbers, including ones such as 1234 that the class does not know.
E num(int32_t n) { return static_cast<E>(n); }

TEST(CCSID, ParsesNumbersAndNames) {
    struct Case {
        const char* text;
        int32_t number;
        bool valid;
        const char* name;
    };
    // A known name wins over the digits in it: "iso8859-7" is 813 and "IBM33722" is 954. Otherwise
    // the number counts: text behind it is ignored ("819abc"), but text before it makes the object
    // invalid although the number is still extracted ("xx850" gives 850).
    const Case cases[] = {
        {"1208", 1208, true, "UTF-8"},
        {"utf-8", 1208, true, "UTF-8"},
        {"uTf-8", 1208, true, "UTF-8"},
        {"ucs-2", 13488, true, "UCS-2"},
        {"819", 819, true, "ISO8859-1"},
        {"819abc", 819, true, "ISO8859-1"},
        {"0819", 819, true, "ISO8859-1"},
        {"GB-18030", 1392, true, "GB-18030"},
        {"iso8859-7", 813, true, "ISO8859-7"},
        {"IBM33722", 954, true, "IBM33722"},
        {"", 0, false, "???"},
        {"xx850", 850, false, "???"},
        {"ab1252", 1252, false, "???"},
        {"nodigits", 0, false, "???"},
        {"037", 37, true, "37"},
    };
    for (const Case& c : cases) {
        ZolClCCSID ccsid(c.text);
        EXPECT_EQ(ccsid.getNumber(), c.number) << c.text;
        EXPECT_EQ(ccsid.isValid(), c.valid) << c.text;
        EXPECT_STREQ(ccsid.getName(), c.name) << c.text;
    }
}

TEST(CCSID, FlagsFromTheTable) {
    struct Case {
        int32_t number;
        bool ascii, ebcdic, sbcs, dbcs, ucs2;
        const char* name;
    };
    // The flags are independent of each other and of validity: 1208 is ASCII but neither SBCS nor
    // DBCS, 838 is SBCS without ASCII or EBCDIC, and 259 is valid with no flag set. The name "037"
    // belongs to 4133, while the text "037" above parses to 37.
    const Case cases[] = {
        {1208, true, false, false, false, false, "UTF-8"},
        {4133, false, true, false, false, false, "037"},
        {37, false, true, true, false, false, "37"},
        {437, true, false, true, false, false, "437"},
        {930, false, true, false, true, false, "930"},
        {932, true, false, false, true, false, "932"},
        {838, false, false, true, false, false, "838"},
        {65500, false, false, false, false, true, "UCS-2B"},
        {259, false, false, false, false, false, "259"},
        {1234, false, false, false, false, false, "???"},
        {61712, false, true, false, false, false, "500"},
        {65501, false, false, false, false, true, "UCS-2L"},
    };
    for (const Case& c : cases) {
        ZolClCCSID ccsid(num(c.number));
        EXPECT_EQ(ccsid.isASCII(), c.ascii) << c.number;
        EXPECT_EQ(ccsid.isEBCDIC(), c.ebcdic) << c.number;
        EXPECT_EQ(ccsid.isSBCS(), c.sbcs) << c.number;
        EXPECT_EQ(ccsid.isDBCS(), c.dbcs) << c.number;
        EXPECT_EQ(ccsid.isUCS2(), c.ucs2) << c.number;
        EXPECT_STREQ(ccsid.getName(), c.name) << c.number;
    }
    EXPECT_TRUE(ZolClCCSID(num(259)).isValid());
    EXPECT_FALSE(ZolClCCSID(num(1234)).isValid());
    EXPECT_FALSE(ZolClCCSID(num(0)).isValid());
}

TEST(CCSID, ByteOrderOfUCS2Numbers) {
    ZolClCCSID ucs2("ucs-2");
    EXPECT_EQ(ucs2.getNumber(), 13488);
    EXPECT_TRUE(ucs2.isUCS2() && ucs2.isUCS2LittleEndian() && ucs2.isUCS2HostEndian());
    EXPECT_FALSE(ucs2.isUCS2BigEndian());
    ZolClCCSID big(num(65500));
    EXPECT_TRUE(big.isUCS2() && big.isUCS2BigEndian());
    EXPECT_FALSE(big.isUCS2HostEndian());
    // Besides 65501, these numbers count as host-endian too, so they stand for little-endian data
    // here.
    for (int32_t n : {1200, 13488, 17584, 61955, 65501})
        EXPECT_TRUE(ZolClCCSID(num(n)).isUCS2HostEndian()) << n;
}

TEST(CCSID, EqualityTreats65501As13488) {
    EXPECT_TRUE(ZolClCCSID(num(65501)) == num(13488));
    EXPECT_TRUE(ZolClCCSID(num(13488)) == num(65501));
    // Sharing the byte order is not enough for equality: 1200 is host-endian like 13488 and still
    // differs.
    EXPECT_FALSE(ZolClCCSID(num(1200)) == num(13488));
    EXPECT_TRUE(ZolClCCSID(num(437)) == num(437));
}

TEST(CCSID, EndianIdsAndSwaps) {
    EXPECT_EQ(ZolClCCSID::getCCSIDForUCS2EndianId("\xFE\xFF\x00\x41"), 65500);
    EXPECT_EQ(ZolClCCSID::getCCSIDForUCS2EndianId("\xFF\xFE\x41"), 65501);
    EXPECT_EQ(ZolClCCSID::getCCSIDForUCS2EndianId("\x00\x41"), 0);

    unsigned char buf[5] = {1, 2, 3, 4, 5};
    // Only whole pairs are swapped; with a length of 5 the last byte stays where it is.
    zolEndianConvertW16HostToBig(buf, 5);
    const unsigned char swapped[5] = {2, 1, 4, 3, 5};
    EXPECT_EQ(std::memcmp(buf, swapped, 5), 0);
    // None of these three calls may change the buffer: one byte is no pair, zero bytes are
    // nothing, and little-endian to host is no conversion here.
    zolEndianConvertW16BigToHost(buf, 1);
    zolEndianConvertW16LittleToBig(buf, 0);
    zolEndianConvertW16LittleToHost(buf, 5);
    EXPECT_EQ(std::memcmp(buf, swapped, 5), 0);
    EXPECT_EQ(zolEndianConvertW16HostToBig(uint16_t{0x1234}), 0x3412);
    EXPECT_EQ(zolEndianConvertW16HostToLittle(uint16_t{0x1234}), 0x1234);
}

int g_oemAsks = 0;
uint32_t countingOem() {
    ++g_oemAsks;
    return 850;
}
uint32_t fakeAcp() { return 1252; }

TEST(CCSID, SystemAndConsoleCodePages) {
    winSetACPSource(fakeAcp);
    EXPECT_EQ(ZolClCCSID::getSystemCCSID(), 1252);
    winSetACPSource(nullptr);
    winSetOEMCPSource(countingOem);
    const E first = ZolClCCSID::getConsoleCCSID();
    const E second = ZolClCCSID::getConsoleCCSID();
    winSetOEMCPSource(nullptr);
    EXPECT_EQ(first, second);
    // Two calls ask the source once, so the second answer comes from a kept value.
    EXPECT_EQ(g_oemAsks, 1);
    EXPECT_EQ(first, 850);
}

TEST(CCSID, SystemCodePageFollowsTheEnvironmentLocale) {
    const char* saved = getenv("LC_ALL");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(ZolClCCSID::getSystemCCSID(), 1208);
    // The second call must see the new locale, so the system CCSID may not be kept between calls
    // as the console one is.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(ZolClCCSID::getSystemCCSID(), 367);
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(CCSID, LocaleCodeSetsMapToCCSIDs) {
    EXPECT_EQ(winCodeSetToCCSID("UTF-8"), 1208u);
    // This is the code set name glibc reports for the "C" locale, which is why 367 appears in the
    // test above as well.
    EXPECT_EQ(winCodeSetToCCSID("ANSI_X3.4-1968"), 367u);
    EXPECT_EQ(winCodeSetToCCSID("ISO-8859-1"), 819u);
    EXPECT_EQ(winCodeSetToCCSID("no-such-set"), 0u);
}

}  // namespace
