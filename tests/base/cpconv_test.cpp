/*
 * Drives the converters between code pages, UCS-2 and UTF-8, and checks what a conversion wrote,
 * how far it read and which error it left. A test builds a converter from code page numbers, which
 * settles its route (copy, byte swap, table, ICU or the platform), then passes bytes through run
 * and compares the Result. The error record belongs to the converter and is rewritten by later
 * conversions, so it has to be read before the next call on the same object. One test also sets
 * the process-wide code page source and takes it away again.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "cpconv_helpers.h"
#include "win/win_codepage.h"
#include "zol_cpconv.h"

namespace {

using namespace cpconv_test;
using cpconv_test::run;

// Gives the target exactly the size the converter itself asks for, so a maximum that is too small
// shows up as ZOL_CPCONVERTER_TOO_BIG. The using-declaration above is needed because this function
// would otherwise hide the three-argument run it calls.
Result run(const ZolClConverterABase& conv, const std::string& in) {
    return run(conv, in, conv.getMaximumSizeForSize(in.size()));
}

TEST(Utf8ToUcs2, Sequences) {
    ZolClCodePage2UnicodeConverter conv(num(1208));
    struct Case {
        std::string in;
        std::string out;
        uint64_t consumed;
        uint32_t error;
    };
    // F4 90 80 80 has a valid shape but decodes to 0x110000, past the last code point 0x10FFFF, so
    // it becomes one U+FFFD without an error, and a lone 0x80 passes through as U+0080. E2 82
    // could still grow into a character and counts as incomplete, while in E2 28 the second byte
    // already rules that out, so it is invalid although the third byte is missing too.
    const Case cases[] = {
        {bytes({0xC3, 0xA9}), units({0x00E9}), 2, 0},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), units({0xD83D, 0xDE00}), 4, 0},
        {bytes({0xF4, 0x90, 0x80, 0x80}), units({0xFFFD}), 4, 0},
        {bytes({0x80}), units({0x0080}), 1, 0},
        {bytes({0x41, 0xE2, 0x82}), units({0x41}), 1, ZOL_CPCONVERTER_INCOMPLETE},
        // Not UTF-8: stop on the lead byte with what came before converted.
        {bytes({0x41, 0xED, 0xA0, 0x80}), units({0x41}), 1, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xC0, 0x80}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xC1, 0xBF}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xE0, 0x80, 0xAF}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0x41, 0xC3, 0x41}), units({0x41}), 1, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xE2, 0x28, 0xAC}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xE2, 0x28}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
        {bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), "", 0, ZOL_CPCONVERTER_INVALID_SEQ},
    };
    for (const Case& c : cases) {
        Result r = run(conv, c.in);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.error, c.error);
    }
    // The two failures also differ in class, so a caller can tell bad bytes from input that ends
    // too early.
    EXPECT_EQ(run(conv, bytes({0xC0, 0x80})).cls, ZOL_EC_INVALID_DATA);
    EXPECT_EQ(run(conv, bytes({0xE2, 0x82})).cls, ZOL_EC_USER_DATA_ERROR);

    // U+1F600 needs a surrogate pair, four bytes, and the target has two. The high half must not
    // be written alone, so nothing comes out and the source stays on the lead byte for a retry
    // with more room.
    Result full = run(conv, bytes({0xF0, 0x9F, 0x98, 0x80}), 2);
    EXPECT_EQ(full.out, "");
    EXPECT_EQ(full.consumed, 0u);
    EXPECT_EQ(full.error, ZOL_CPCONVERTER_TOO_BIG);
    EXPECT_EQ(full.cls, ZOL_EC_DATA_OUT_OF_BOUNDS);
    // 0x2 << 12 | 0x02 << 6 | 0x2C gives 0x20AC.
    EXPECT_EQ(ZolClConverterABase::convertUtf8CharToUtf32("\xE2\x82\xAC"), 0x20ACu);
}

TEST(Ucs2ToUtf8, Units) {
    ZolClUnicode2CodePageConverter conv(num(1208));
    struct Case {
        std::string in;
        std::string out;
        uint64_t consumed;
        uint32_t error;
    };
    // Lone surrogates and noncharacters such as U+FFFE and U+FDD0 become EF BF BF, the UTF-8 form
    // of U+FFFF, and raise no error. A high surrogate with no partner takes just its own unit, so
    // the 0x41 after it is still converted. The proper pair gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. An odd last byte is half a unit: it stays unread and is reported as incomplete.
    const Case cases[] = {
        {units({0xD83D}), bytes({0xEF, 0xBF, 0xBF}), 2, 0},
        {units({0xDC00}), bytes({0xEF, 0xBF, 0xBF}), 2, 0},
        {units({0xFFFE}), bytes({0xEF, 0xBF, 0xBF}), 2, 0},
        {units({0xFDD0}), bytes({0xEF, 0xBF, 0xBF}), 2, 0},
        {units({0xD83D, 0x41}), bytes({0xEF, 0xBF, 0xBF, 0x41}), 4, 0},
        {units({0xD83D, 0xDE00}), bytes({0xF0, 0x9F, 0x98, 0x80}), 4, 0},
        {units({0x41, 0xE9, 0x20AC}), bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), 6, 0},
        {units({0x41, 0x42}) + "\x43", bytes({0x41, 0x42}), 4, ZOL_CPCONVERTER_INCOMPLETE},
    };
    for (const Case& c : cases) {
        Result r = run(conv, c.in);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.consumed, c.consumed);
        EXPECT_EQ(r.error, c.error);
    }
    // The "A" fills one of three bytes and U+20AC needs three more, so the conversion stops with
    // two bytes free and the source just past the first unit.
    Result full = run(conv, units({0x41, 0x20AC}), 3);
    EXPECT_EQ(full.out, "A");
    EXPECT_EQ(full.consumed, 2u);
    EXPECT_EQ(full.error, ZOL_CPCONVERTER_TOO_BIG);
}

TEST(Utf8Ucs2, RoundTrip) {
    std::string text;
    // These values sit on the edges of the UTF-8 lengths: 0x7F and 0x80, 0x7FF and 0x800, then
    // 0x10000 and 0x10FFFF. U+FFFE has no place here, since it would come back as EF BF BF and
    // break the comparison.
    for (uint32_t cp : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu, 0x1F600u, 0xE9u}) {
        char buf[8];
        int32_t n = 0;
        UBool err = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 8, cp, err);
        ASSERT_FALSE(err);
        text.append(buf, n);
    }
    ZolClCodePage2UnicodeConverter in(num(1208));
    ZolClUnicode2CodePageConverter out(num(1208));
    Result u = run(in, text);
    // An assertion rather than an expectation, because the way back says nothing if the first half
    // stopped early.
    ASSERT_EQ(u.error, 0u);
    ASSERT_EQ(u.consumed, text.size());
    Result back = run(out, u.out);
    EXPECT_EQ(back.error, 0u);
    EXPECT_EQ(back.out, text);
}

TEST(Ucs2Routes, CopySwapAnd819) {
    ZolClCodePage2UnicodeConverter big(num(65500));
    Result r = run(big, bytes({0x00, 0x41}));
    EXPECT_EQ(r.out, units({0x41}));
    // Two bytes make the unit 0x0041; the third has no partner and is not consumed.
    r = run(big, bytes({0x00, 0x41, 0x00}), 3);
    EXPECT_EQ(r.out, units({0x41}));
    EXPECT_EQ(r.consumed, 2u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);

    ZolClCodePage2UnicodeConverter copy(num(1200));
    r = run(copy, units({0x41, 0x42}), 2);  // a short target is no error
    EXPECT_EQ(r.out, units({0x41}));
    EXPECT_EQ(r.error, 0u);

    ZolClUnicode2CodePageConverter latin1(num(819));
    r = run(latin1, units({0xE9, 0x41}));
    EXPECT_EQ(r.out, bytes({0xE9, 0x41}));
    EXPECT_EQ(r.error, 0u);
    // U+20AC does not exist in 819, so 0x1A takes its place and the conversion still runs to the
    // end. The error is set although the whole input was consumed, unlike the invalid UTF-8 above,
    // which stops the conversion where it stands.
    r = run(latin1, units({0x41, 0x20AC, 0x42}));
    EXPECT_EQ(r.out, bytes({0x41, 0x1A, 0x42}));
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INVALID_SEQ);
    r = run(latin1, units({0x41, 0x42}), 1);
    EXPECT_EQ(r.out, "A");
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);
}

TEST(CodePage2CodePage, PicksTheDirectCases) {
    // Both numbers stand for UCS-2, so the bytes are copied and six bytes of source need just six
    // of target.
    ZolClCodePage2CodePageConverter same(num(65501), num(13488));
    Result r = run(same, units({0x41, 0x42}));
    EXPECT_EQ(r.out, units({0x41, 0x42}));
    EXPECT_EQ(same.getMaximumSizeForSize(6), 6u);

    ZolClCodePage2CodePageConverter fromUcs2(num(13488), num(1208));
    r = run(fromUcs2, units({0xE9}));
    EXPECT_EQ(r.out, bytes({0xC3, 0xA9}));
    r = run(fromUcs2, units({0x41}) + "\x01");
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_INCOMPLETE);  // the member's record is copied

    ZolClCodePage2CodePageConverter toUcs2(num(1208), num(13488));
    r = run(toUcs2, bytes({0xC3, 0xA9}));
    EXPECT_EQ(r.out, units({0xE9}));

    ZolClCodePage2UTF8Converter twoStep(num(437));
    EXPECT_TRUE(twoStep.isSupported());
    EXPECT_EQ(twoStep.getTargetCCSID().getNumber(), 1208);
    // The text passes through UCS-2 on its way: 0x82 becomes U+00E9 and then C3 A9, 0x9C becomes
    // U+00A3 and then C2 A3. The consumed count is in bytes of the caller's source, three, not in
    // bytes of the UCS-2 between the steps.
    r = run(twoStep, bytes({0x61, 0x82, 0x9C}));
    EXPECT_EQ(r.out, bytes({0x61, 0xC3, 0xA9, 0xC2, 0xA3}));
    EXPECT_EQ(r.consumed, 3u);
}

// A zero-length conversion may come with a null source: nothing is read,
// nothing written, no error (the sanitizers see the copy routes).
TEST(CodePage2CodePage, ZeroLengthFromANullSource) {
    ZolClCodePage2CodePageConverter same(num(65501), num(13488));
    ZolClCodePage2UnicodeConverter copy(num(1200));
    ZolClUnicode2CodePageConverter latin1(num(819));
    // The list type is spelled out because the three addresses have different pointer types, from
    // which a plain braced list could not be deduced.
    for (const ZolClConverterABase* conv :
         std::initializer_list<const ZolClConverterABase*>{&same, &copy, &latin1}) {
        char target[4] = {'x', 'x', 'x', 'x'};
        const char* src = nullptr;
        EXPECT_EQ(conv->convertBytes(target, sizeof target, src, 0), 0u);
        EXPECT_EQ(src, nullptr);
        EXPECT_EQ(target[0], 'x');
        EXPECT_EQ(conv->getError().ulErrorId, 0u);
    }
}

// A null buffer with a size is refused before anything is read or written.
TEST(CodePage2CodePage, NullBuffersWithASizeAreRefused) {
    ZolClCodePage2CodePageConverter same(num(65501), num(13488));
    ZolClCodePage2UTF8Converter twoStep(num(437));
    ZolClCodePage2UnicodeConverter copy(num(1200));
    ZolClUnicode2CodePageConverter latin1(num(819));
    for (const ZolClConverterABase* conv :
         std::initializer_list<const ZolClConverterABase*>{&same, &twoStep, &copy, &latin1}) {
        char target[4] = {'x', 'x', 'x', 'x'};
        const char* const text = "ab";
        const char* src = nullptr;
        EXPECT_EQ(conv->convertBytes(target, sizeof target, src, 2), 0u);
        EXPECT_EQ(src, nullptr);
        EXPECT_EQ(target[0], 'x');
        EXPECT_EQ(conv->getError().ulErrorId, static_cast<uint32_t>(ZOL_CPCONVERTER_BAD_DESCR));
        EXPECT_EQ(conv->getError().enErrorClass, ZOL_EC_INVALID_POINTER);
        src = text;
        // With a null target the source pointer must stay where it was, or the caller would skip
        // text that was never converted.
        EXPECT_EQ(conv->convertBytes(nullptr, 4, src, 2), 0u);
        EXPECT_EQ(src, text);
        EXPECT_EQ(conv->getError().ulErrorId, static_cast<uint32_t>(ZOL_CPCONVERTER_BAD_DESCR));
        // The cast makes a temporary const void*, which selects the overload that takes the source
        // by value; it has to refuse null buffers as well.
        EXPECT_EQ(conv->convertBytes(nullptr, 4, static_cast<const void*>(nullptr), 2), 0u);
        EXPECT_EQ(conv->getError().ulErrorId, static_cast<uint32_t>(ZOL_CPCONVERTER_BAD_DESCR));
        // A null target with no room is no fault.
        EXPECT_EQ(conv->convertBytes(nullptr, 0, src, 0), 0u);
        // The refusal just before left an error, so a zero here also shows that a successful call
        // clears the record.
        EXPECT_EQ(conv->getError().ulErrorId, 0u);
    }
}

// The caller's source moves only past what reached the target.
TEST(CodePage2CodePage, TwoStepAdvancesByWhatTheSecondStepConverted) {
    for (int32_t source : {437, 1251}) {  // a table route and an ICU route
        ZolClCodePage2UTF8Converter conv(num(source));
        // The middle byte needs two bytes in UTF-8 in both cases: 0x82 is U+00E9, C3 A9, and 0xC0
        // is U+0410, D0 90. With "a" written, one byte of the target is left, so the second step
        // stops there and consumed must be 1.
        const std::string in = source == 437 ? bytes({0x61, 0x82, 0x62}) : bytes({0x61, 0xC0, 0x62});
        Result r = run(conv, in, 2);
        EXPECT_EQ(r.out, "a") << source;
        EXPECT_EQ(r.consumed, 1u) << source;
        EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG) << source;
        // Resuming at the consumed offset must lose and repeat nothing: two source bytes remain
        // and give 2 + 1 = 3 bytes.
        Result rest = run(conv, in.substr(r.consumed), 8);
        EXPECT_EQ(rest.consumed, 2u) << source;
        EXPECT_EQ(rest.out.size(), 3u) << source;
    }
}

TEST(MaximumSizes, PartRules) {
    // The size variant counts source bytes, the length variant characters. Seven bytes hold three
    // whole UCS-2 units of at most three UTF-8 bytes each, which makes 9. In the same way ten
    // bytes are five units, so 850 needs 5 bytes.
    EXPECT_EQ(ZolClUnicode2CodePageConverter(num(1208)).getMaximumSizeForSize(7), 9u);
    EXPECT_EQ(ZolClCodePage2UTF8Converter(num(437)).getMaximumSizeForLength(10), 50u);
    EXPECT_EQ(ZolClCodePage2UnicodeConverter(num(437)).getMaximumSizeForSize(10), 20u);
    EXPECT_EQ(ZolClCodePage2UnicodeConverter(num(13488)).getMaximumSizeForSize(10), 10u);
    EXPECT_EQ(ZolClCodePage2UnicodeConverter(num(1392)).getMaximumSizeForLength(10), 40u);
    EXPECT_EQ(ZolClUnicode2CodePageConverter(num(850)).getMaximumSizeForSize(10), 5u);
    EXPECT_EQ(ZolClUnicode2CodePageConverter(num(13488)).getMaximumSizeForSize(10), 10u);
    EXPECT_EQ(ZolClUnicode2CodePageConverter(num(1392)).getMaximumSizeForSize(10), 60u);
    EXPECT_EQ(ZolClCodePage2CodePageConverter(num(437), num(850)).getMaximumSizeForSize(10), 10u);
    EXPECT_EQ(ZolClUnicode2CodePageConverter(num(1251)).getMaximumSizeForSize(10), 5u);  // through ICU
}

// For every multi-byte target, text made of its longest character fits in
// the maximum size, by size and by length.
TEST(MaximumSizes, HoldTheLongestCharacterOfEveryTarget) {
    for (int32_t target :
         {1392, 5488, 18030, 930, 939, 1390, 1399, 33722, 954, 964, 970, 943, 949, 950, 1386, 1208}) {
        ZolClUnicode2CodePageConverter conv(num(target));
        ASSERT_TRUE(conv.isSupported()) << target;
        // Find the BMP character with the longest encoding in this code page.
        UErrorCode rc = U_ZERO_ERROR;
        // ICU is opened directly here, so the longest character comes from a source independent of
        // the converter under test. The three GB numbers share the gb18030 converter.
        UConverter* icu = target == 1208 ? ucnv_open("UTF-8", &rc)
                          : target == 1392 || target == 5488 || target == 18030
                              ? ucnv_open("gb18030", &rc)
                              : ucnv_openCCSID(target, UCNV_IBM, &rc);
        ASSERT_TRUE(U_SUCCESS(rc)) << target;
        // Without the stop callback ICU would write a substitute for an unmappable character, and
        // its length could be taken for that of a real one.
        ucnv_setFromUCallBack(icu, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &rc);
        UChar longest = 0x41;
        int32_t longestSize = 0;
        // The scan begins after the control characters and ends before the surrogates, which are
        // no characters by themselves.
        for (UChar u = 0x20; u < 0xD800; ++u) {
            char out[16];
            // ICU functions return at once when the code passed in already holds a failure, so one
            // unmappable character would end the search if this were not reset.
            rc = U_ZERO_ERROR;
            int32_t n = ucnv_fromUChars(icu, out, sizeof out, &u, 1, &rc);
            if (U_SUCCESS(rc) && n > longestSize) longestSize = n, longest = u;
        }
        ucnv_close(icu);
        // Several counts matter because shift bytes are shared by a run. A double-byte character
        // in mixed EBCDIC takes 1 + 2 + 1 = 4 bytes alone, but seven in a row take 1 + 14 + 1 =
        // 16, so a single one is the tightest case per character.
        for (int count : {1, 2, 7}) {
            std::string in;
            for (int i = 0; i < count; ++i) in += units({static_cast<uint16_t>(longest)});
            Result bySize = run(conv, in);
            EXPECT_EQ(bySize.error, 0u) << target << " x" << count;
            EXPECT_EQ(bySize.consumed, in.size()) << target;
            Result byLength = run(conv, in, conv.getMaximumSizeForLength(count));
            EXPECT_EQ(byLength.error, 0u) << target << " x" << count;
        }
    }
}

TEST(MaximumSizes, MixedTextFitsThroughTwoSteps) {
    // Alternating single- and double-byte characters are the worst case of a
    // mixed EBCDIC target.
    ZolClCodePage2CodePageConverter conv(num(1208), num(930));
    // E3 81 82 is U+3042. A pair is four bytes in UTF-8 but five in 930: one for "a", then a shift
    // out, two bytes and a shift in. The 20 bytes of source thus grow to 25.
    std::string in;
    for (int i = 0; i < 5; ++i) in += "a\xE3\x81\x82";
    Result r = run(conv, in);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.consumed, in.size());
}

TEST(Routes, IcuOnlyAndUnsupported) {
    ZolClCodePage2UnicodeConverter cyrillic(num(1251));  // no built-in table
    EXPECT_TRUE(cyrillic.isSupported());
    EXPECT_TRUE(cyrillic.requiresExternalICUData());
    EXPECT_EQ(run(cyrillic, bytes({0xC0, 0x41})).out, units({0x0410, 0x41}));

    ZolClUnicode2CodePageConverter toCyrillic(num(1251));
    EXPECT_EQ(run(toCyrillic, units({0x0410})).out, bytes({0xC0}));

    for (int32_t ccsid : {1040, 938, 948, 1381, 29999}) {
        ZolClCodePage2UnicodeConverter conv(num(ccsid));
        EXPECT_FALSE(conv.isSupported()) << ccsid;
        EXPECT_TRUE(conv.requiresExternalICONVRoutine()) << ccsid;
        // Construction does not throw for an unknown number; the failed open is kept as the error
        // until a conversion replaces it with ZOL_CPCONVERTER_UNSUPPORTED.
        EXPECT_EQ(conv.getError().ulErrorId, ZOL_ICU_FILE_ACCESS_ERROR) << ccsid;  // the failed ICU open
        Result r = run(conv, "abc", 16);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.consumed, 0u);
        EXPECT_EQ(r.error, ZOL_CPCONVERTER_UNSUPPORTED);
        EXPECT_EQ(r.cls, ZOL_EC_INCONSISTENT_SITUATION);
    }
    // One unsupported half makes the whole converter unsupported, and the error of that half is
    // the one reported.
    ZolClCodePage2CodePageConverter half(num(437), num(1040));
    EXPECT_FALSE(half.isSupported());
    EXPECT_EQ(half.getError().ulErrorId, ZOL_ICU_FILE_ACCESS_ERROR);
    EXPECT_TRUE(half.requiresExternalICONVRoutine());
}

TEST(Routes, NumbersReplacedBeforeTheLookup) {
    // 936 reads through 1386 and 5488/18030 through GB18030, both ways for the latter.
    ZolClCodePage2UnicodeConverter gbk(num(936));
    EXPECT_TRUE(gbk.isSupported());
    EXPECT_EQ(run(gbk, bytes({0xD6, 0xD0})).out, units({0x4E2D}));
    // As a target 936 is not replaced. It becomes usable when the platform reports 936 as the
    // process code page, which the next test arranges.
    EXPECT_FALSE(ZolClUnicode2CodePageConverter(num(936)).isSupported());
    for (int32_t n : {5488, 18030}) {
        ZolClUnicode2CodePageConverter to(num(n));
        EXPECT_EQ(run(to, units({0x80})).out, bytes({0x81, 0x30, 0x81, 0x30})) << n;
        ZolClCodePage2UnicodeConverter from(num(n));
        EXPECT_EQ(run(from, bytes({0x81, 0x30, 0x81, 0x30})).out, units({0x80})) << n;
    }
    ZolClCodePage2UnicodeConverter kanji(num(5026));  // through the 930 table
    EXPECT_FALSE(kanji.requiresExternalICUData());
    EXPECT_EQ(run(kanji, bytes({0xC1})).out, units({0x41}));
}

uint32_t ansi936() { return 936; }

TEST(Routes, ProcessCodePageThroughThePlatform) {
    // The source is process-wide, so it is set just around the construction and removed before an
    // expectation can fail. The conversions below still work, which shows that the route was
    // chosen in the constructor.
    winSetACPSource(ansi936);
    ZolClUnicode2CodePageConverter conv(num(936));
    winSetACPSource(nullptr);
    EXPECT_TRUE(conv.isSupported());
    EXPECT_FALSE(conv.requiresExternalICUData());
    // A supported converter can carry an error from construction, so isSupported is what tells
    // whether it can be used.
    EXPECT_EQ(conv.getError().ulErrorId, ZOL_ICU_FILE_ACCESS_ERROR);  // ICU could not open 936
    Result r = run(conv, units({0x4E2D, 0x41}));
    EXPECT_EQ(r.out, bytes({0xD6, 0xD0, 0x41}));
    EXPECT_EQ(r.consumed, 4u);
    EXPECT_EQ(r.error, 0u);
    // D6 D0 would fit into the two bytes, yet nothing is written: this route converts the whole
    // input or none of it.
    r = run(conv, units({0x4E2D, 0x41}), 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.error, ZOL_CPCONVERTER_TOO_BIG);
    r = run(conv, "", 4);
    EXPECT_EQ(r.error, 0u);
}

TEST(Routes, RetargetingSwapsTheSource) {
    ZolClCodePage2UnicodeConverter conv(num(1251));
    // The ICU route gives way to the built-in table, and the error must be clean afterwards.
    conv.initNewCodePage2Unicode(ZolClCCSID(num(437)));
    EXPECT_FALSE(conv.requiresExternalICUData());
    EXPECT_EQ(conv.getError().ulErrorId, 0u);
    EXPECT_EQ(run(conv, bytes({0x82})).out, units({0xE9}));
    // A failed change does not fall back to the previous 437; the converter is left unsupported
    // while its target stays UCS-2.
    conv.initNewCodePage2Unicode(ZolClCCSID(num(1040)));
    EXPECT_FALSE(conv.isSupported());
    EXPECT_EQ(conv.getError().ulErrorId, ZOL_ICU_FILE_ACCESS_ERROR);
    EXPECT_EQ(conv.getTargetCCSID().getNumber(), 13488);
}

TEST(Routes, ByValueSourceStaysPut) {
    ZolClCodePage2UnicodeConverter conv(num(1208));
    char target[8];
    const char* const start = "ab";
    const char* src = start;
    // The cast picks the by-value overload, so src cannot move. Passing src itself binds it by
    // reference and it advances by the two bytes read.
    EXPECT_EQ(conv.convertBytes(target, sizeof target, static_cast<const void*>(src), 2), 4u);
    EXPECT_EQ(src, start);
    EXPECT_EQ(conv.convertBytes(target, sizeof target, src, 2), 4u);
    EXPECT_EQ(src, start + 2);
}

TEST(EndianIds, Texts) {
    EXPECT_TRUE(ZolClConverterABase::isUCS2BigEndianId(ZolClConverterABase::getUCS2BigEndianId()));
    EXPECT_TRUE(ZolClConverterABase::isUCS2LittleEndianId(ZolClConverterABase::getUCS2HostEndianId()));
    EXPECT_FALSE(ZolClConverterABase::isUCS2LittleEndianId("\xFF"));
    EXPECT_EQ(ZolClConverterABase::getUCS2LittleEndianId(), ZolClConverterABase::getUCS2HostEndianId());
}

}  // namespace
