/*
 * Checks the built-in code page tables directly and through the converters that read them. First
 * come the lookups, which return null for a number without a table, then single-byte, mixed EBCDIC
 * and UCS-2 to single-byte conversions. A small converter class at the end is handed a table built
 * in the test, so that the ASCII double-byte route can run as well. The expected values depend on
 * which tables this build contains.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpconv_helpers.h"
#include "zol_cpconv.h"
#include "zol_cptables.h"

namespace {

using namespace cpconv_test;
using cpconv_test::run;

// A fixed 64 bytes is ample for the short inputs here, so ZOL_CPCONVERTER_TOO_BIG can come up only
// where a test passes a smaller size itself.
Result run(const ZolClConverterABase& conv, const std::string& in) { return cpconv_test::run(conv, in, 64); }

// Exactly these code pages have tables in this build: the rest are provided
// by neither ICU nor iconv here.
TEST(CodePageTables, WhichCodePagesHaveTables) {
    const int32_t withTable[] = {37,   273,  274,  277,  278,  280,  284,  285,  290,  297,  420,  423,
                                 424,  437,  500,  737,  819,  838,  850,  852,  870,  871,  875,  891,
                                 1025, 1026, 1046, 1112, 1122, 1123, 1142, 1145, 1155, 1163, 1250, 1252};
    const int32_t withoutTable[] = {833,  836,  895,  924,  1027,  1040, 1041, 1043,
                                    1088, 1114, 1115, 9048, 13121, 1208, 1251, 0};
    for (int32_t c : withTable) EXPECT_NE(zolGetSBCStoUCS2Table(c), nullptr) << c;
    for (int32_t c : withoutTable) EXPECT_EQ(zolGetSBCStoUCS2Table(c), nullptr) << c;

    bool ebcdic = false;
    for (int32_t c : {930, 939}) {
        ebcdic = false;
        const _ZolStDBCSTable* t = zolGetDBCStoUCS2Table(c, ebcdic);
        // Asserted because the table is dereferenced next.
        ASSERT_NE(t, nullptr) << c;
        EXPECT_TRUE(ebcdic);
        EXPECT_EQ(t->pucLeadByteSet, nullptr);
        EXPECT_EQ(t->pusRowOfLeadByte[0x00], 2);  // mixed: 0x00 names the single-byte row
        // Row numbers start at 1, so row n begins at pusRows[(n - 1) * 256]. Row 1 is the filler
        // for lead bytes without characters and holds 0xFFFD throughout.
        EXPECT_EQ(t->pusRowOfLeadByte[0xFF], 1);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(t->pusRows[i], 0xFFFD);
    }
    // Set to true beforehand: a lookup that cleared the flag on failure would be noticed.
    ebcdic = true;
    for (int32_t c : {301, 927, 941, 948, 1351, 1394, 4930, 4933, 5039, 932}) {
        EXPECT_EQ(zolGetDBCStoUCS2Table(c, ebcdic), nullptr) << c;
        EXPECT_TRUE(ebcdic) << "left alone when not found";
    }
    EXPECT_NE(zolGetUCS2toSBCSTable(500), nullptr);
    EXPECT_NE(zolGetUCS2toSBCSTable(850), nullptr);
    EXPECT_EQ(zolGetUCS2toSBCSTable(437), nullptr);
    EXPECT_EQ(zolGetEUCtoUCS2Table(954), nullptr);
}

TEST(CodePageTables, SingleByteRows) {
    struct Case {
        int32_t ccsid;
        int byte;
        uint16_t unit;
    };
    // Two bytes can share a unit: in 37 both 0x15 and 0x25 give U+000A. In 437 three controls
    // trade places, 0x1A to U+001C, 0x1C to U+007F and 0x7F to U+001A. 1252 maps 0x80 to U+0080,
    // not to the euro sign.
    const Case cases[] = {
        {37, 0x15, 0x000A},   {37, 0x25, 0x000A},  {37, 0xC1, 0x0041},   {500, 0x4F, 0x0021},
        {437, 0x15, 0x0015},  {437, 0x1A, 0x001C}, {437, 0x1C, 0x007F},  {437, 0x7F, 0x001A},
        {891, 0x1A, 0x001C},  {891, 0xA0, 0x001A}, {1252, 0x80, 0x0080}, {1252, 0x8E, 0x008E},
        {1252, 0xE9, 0x00E9}, {850, 0xD5, 0x0131}, {819, 0xFF, 0x00FF},  {274, 0xC1, 0x0041},
        {1142, 0x5A, 0x20AC}, {838, 0x15, 0x0085},  // 838 is not EBCDIC-flagged
    };
    for (const Case& c : cases) {
        ZolClCodePage2UnicodeConverter conv(num(c.ccsid));
        ASSERT_TRUE(conv.isSupported()) << c.ccsid;
        EXPECT_FALSE(conv.requiresExternalICUData()) << c.ccsid;
        Result r = run(conv, bytes({c.byte}));
        EXPECT_EQ(r.out, units({c.unit})) << c.ccsid << " byte " << c.byte;
    }
    ZolClCodePage2UnicodeConverter conv(num(1252));
    Result r = run(conv, bytes({0x41, 0x42, 0x43}), 4);
    EXPECT_EQ(r.out, units({0x41, 0x42}));
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);
    EXPECT_EQ(conv.getError().enErrorClass, ZOL_EC_DATA_OUT_OF_BOUNDS);
}

TEST(CodePageTables, MixedEbcdic) {
    ZolClCodePage2UnicodeConverter conv(num(930));
    ASSERT_TRUE(conv.isSupported());
    // 0x0E switches to double-byte and 0x0F back; both are consumed without output. So five bytes
    // give two units, 40 40 as U+3000 and C1 as "A".
    Result r = run(conv, bytes({0x0E, 0x40, 0x40, 0x0F, 0xC1}));
    EXPECT_EQ(r.out, units({0x3000, 0x41}));
    EXPECT_EQ(r.consumed, 5u);
    EXPECT_EQ(r.error, 0u);

    r = run(conv, bytes({0x0E, 0x40, 0x40}));  // no closing 0x0F
    EXPECT_EQ(r.out, units({0x3000}));
    EXPECT_EQ(r.consumed, 3u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);
    EXPECT_EQ(conv.getError().enErrorClass, ZOL_EC_USER_DATA_ERROR);

    // C1 is read as a single byte although the previous call ended in double-byte mode, so the
    // shift state starts afresh with each conversion. The consumed count of 2 includes the 0x0E
    // but not the cut-off lead byte.
    r = run(conv, bytes({0xC1, 0x0E, 0x40}));  // a lead byte cut off
    EXPECT_EQ(r.out, units({0x41}));
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);

    r = run(conv, bytes({0x15, 0x25}));
    EXPECT_EQ(r.out, units({0x0A, 0x0A}));

    r = run(conv, bytes({0xC1, 0x0E, 0x40, 0x40, 0x0F}), 2);
    EXPECT_EQ(r.out, units({0x41}));
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);

    ZolClCodePage2UnicodeConverter latin(num(939));
    EXPECT_EQ(run(latin, bytes({0x81, 0x0E, 0x44, 0x5A, 0x0F})).out.size(), 4u);
}

TEST(CodePageTables, UnsupportedDoubleByteCodePage) {
    // 301 has no table and no ICU converter here.
    ZolClCodePage2UnicodeConverter conv(num(301));
    EXPECT_FALSE(conv.isSupported());
    Result r = run(conv, bytes({0x81}));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_UNSUPPORTED);
}

TEST(CodePageTables, Ucs2ToSingleByte) {
    struct Case {
        int32_t ccsid;
        uint16_t unit;
        int byte;
    };
    // Units without a counterpart become 0x3F in 500 and 0x7F in 850. Some have a near match
    // instead: fullwidth U+FF21 becomes the plain "A", 0xC1.
    const Case cases[] = {
        {500, 0x4E00, 0x3F}, {500, 0x000A, 0x25}, {500, 0x0085, 0x15}, {500, 0x0041, 0xC1},
        {500, 0xFF21, 0xC1}, {500, 0x203E, 0xBC}, {850, 0x20AC, 0x7F}, {850, 0x00E9, 0x82},
        {850, 0x263A, 0x01}, {850, 0xFFED, 0xFE}, {850, 0x001C, 0x1A}, {850, 0x007F, 0x1C},
        {850, 0x001A, 0x7F}, {850, 0x203E, 0xEE}, {850, 0x0131, 0xD5}, {850, 0xFF01, 0x21},
    };
    for (const Case& c : cases) {
        ZolClUnicode2CodePageConverter conv(num(c.ccsid));
        EXPECT_FALSE(conv.requiresExternalICUData());
        EXPECT_EQ(run(conv, units({c.unit})).out, bytes({c.byte})) << c.ccsid << " U+" << std::hex << c.unit;
    }
    // Every byte comes back as itself.
    for (int32_t ccsid : {500, 850}) {
        // The forward table supplies the input, so the way back can succeed only if its 256 units
        // are all different. 500 therefore has to keep 0x15 and 0x25 apart, as U+0085 and U+000A,
        // where 37 merges them.
        const uint16_t* forward = zolGetSBCStoUCS2Table(ccsid);
        ASSERT_NE(forward, nullptr);
        ZolClUnicode2CodePageConverter out(num(ccsid));
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(run(out, units({forward[b]})).out, bytes({b})) << ccsid << " byte " << b;
    }
    ZolClUnicode2CodePageConverter conv(num(500));
    Result r = run(conv, units({0x41}) + "\x42");
    EXPECT_EQ(r.out, bytes({0xC1}));
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);
    r = run(conv, units({0x41, 0x42}), 1);
    EXPECT_EQ(r.out, bytes({0xC1}));
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);
}

}  // namespace

namespace {

// A converter on a table of the test's own, for the route no code page of
// this build uses (no ASCII double-byte table could be derived here).
class TableConverter : public ZolClConverterABase {
public:
    // Sets the route by hand in place of a lookup. The table is kept as a bare pointer, so it must
    // outlive the converter.
    TableConverter(const void* table, ZolPfuRoute route)
        : ZolClConverterABase(ZolClCCSID(num(301)), ZolClCCSID(num(13488))) {
        m_pRouteData = table;
        m_pfuRoute = route;
    }
    ~TableConverter() override { m_pfuRoute = zolConvertError; }  // the table is not an ICU handle
    uint64_t getMaximumSizeForLength(uint64_t n) const override { return 2 * n; }
    uint64_t getMaximumSizeForSize(uint64_t n) const override { return 2 * n; }
};

TEST(CodePageTables, AsciiDoubleByteRoute) {
    static uint16_t rowOf[256];
    static uint16_t rows[3 * 256];
    static uint8_t lead[256];
    // Row 1 is filler, row 2 holds the single bytes and row 3 the characters behind lead byte
    // 0x81. Trail byte 0x41 there gives 0x4E00 + 0x41 = U+4E41.
    for (int i = 0; i < 256; ++i) {
        rowOf[i] = 1;
        rows[i] = 0xFFFD;
        rows[256 + i] = i < 0x80 ? i : 0x001A;
        rows[512 + i] = i >= 0x40 ? 0x4E00 + i : 0xFFFD;
    }
    rowOf[0x81] = 3;
    lead[0x81] = lead[0x82] = 1;  // 0x82 has no characters: row 1
    const _ZolStDBCSTable table = {301, 0, {0, 0, 0}, rowOf, 3, 0, rows, lead};
    TableConverter conv(&table, zolConvertByTablesDBCS_ASCIItoUCS2);

    // The lead set decides whether two bytes are taken, the row number which row is read. 0x82 is
    // a lead byte on row 1, so 82 41 gives one U+FFFD, while 0x90 is no lead byte and is looked up
    // alone in row 2.
    Result r = run(conv, bytes({0x41, 0x81, 0x41, 0x82, 0x41, 0x90}));
    EXPECT_EQ(r.out, units({0x41, 0x4E41, 0xFFFD, 0x001A}));
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(r.error, 0u);

    r = run(conv, bytes({0x81}));  // a lead byte alone is left for the next call
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);

    // One byte is left after the first unit, too little for the second, so the source stops before
    // the lead byte and the pair stays whole.
    r = run(conv, bytes({0x41, 0x81, 0x41}), 3);
    EXPECT_EQ(r.out, units({0x41}));
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);
}

}  // namespace
