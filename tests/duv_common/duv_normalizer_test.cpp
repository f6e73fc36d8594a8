// The character normalizer's kinds, its factories and Thai word separation.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unicode/brkiter.h>

#include "duv_exception.h"
#include "duv_normalizer.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

namespace {

using U16 = std::u16string;

// Builds character normalizers from options, a CCSID and a language, and checks the text, the
// unread count and the reason codes they give. Of the helpers, make owns what create returns, run
// does one normalize call, and measure asks for the size of one UTF-8 character. Tables of cases
// drive the larger tests. The renew test keeps a raw pointer instead, because renew takes the
// current normalizer and hands back either it or another. The last test calls the Thai word
// separator directly, with a break iterator of its own.
ZolClCCSID ccsid(int number) { return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(number)); }

struct Deleter {
    // What create returns goes back through destroy, not through a plain delete. unique_ptr does
    // not call this for a null pointer.
    void operator()(DuvClNormalizer* p) const { DuvClNormalizer::destroy(p); }
};
using Owned = std::unique_ptr<DuvClNormalizer, Deleter>;

Owned make(int32_t unicode, bool umlaut, bool accent, int ccsidNumber, const char* language = "en") {
    // The braces fill the options by position: Unicode form, umlauts, accents. Swapping the two
    // flags would still compile and quietly test the other half of the table.
    DuvStNormalizationOptions options{unicode, umlaut, accent};
    return Owned(DuvClNormalizer::create(options, ccsid(ccsidNumber), ZolClLanguage(language)));
}

// Normalizes the whole text in one call of the given capacity.
U16 run(DuvClNormalizer& n, const U16& source, size_t capacity, size_t* left = nullptr) {
    U16 target(capacity, u'\0');
    // Goes in as the number of source units and comes back as the number left unread, so a call
    // cut short by the capacity shows where the next one would start.
    size_t remaining = source.size();
    const size_t written = n.normalize(target.data(), capacity, source.data(), remaining);
    if (left != nullptr) *left = remaining;
    return target.substr(0, written);
}

TEST(DuvNormalizer, KindsAndResults) {
    struct Case {
        const char* what;
        int32_t unicode;
        bool umlaut, accent;
        int ccsid;
        const char* language;
        // Bit 1 is Unicode normalization, 2 Thai separation and 4 the table. NFC with a table
        // therefore gives 5, and a plain copy gives 0.
        uint32_t flags;
        // Target units that one source unit may need: 1 for a copy, 2 for Thai, where a one-unit
        // segment gains a blank, and 3 for the other kinds.
        uint32_t expansion;
        U16 source;
        size_t capacity;
        U16 expected;
        // Source units not consumed. An expansion is not split: U+00C4 needs two units for "Ae",
        // so with capacity 1 nothing is written and 1 is left, while U+00E4 b c at capacity 3
        // gives "aeb" and leaves the c.
        size_t left;
    } cases[] = {
        {"NFC asked, CCSID 850: NFC and the table", 1, false, true, 850, "en", 5, 3, u"cafe\u0301", 8,
         u"cafe", 0},
        {"NFC asked, CCSID 1258, no mapping: NFC", 1, false, false, 1258, "en", 1, 3, u"cafe\u0301", 8,
         u"caf\u00e9", 0},
        {"accents alone", 0, false, true, 1208, "en", 4, 3, u"\u00c0\u00c4", 8, u"A\u00c4", 0},
        {"umlauts alone", 0, true, false, 1208, "en", 4, 3, u"\u00e4\u00df\u00e9", 8, u"aess\u00e9", 0},
        {"NFKC and the table: a two-unit chunk is not looked up", 2, true, true, 1208, "en", 5, 3,
         u"\ufb01\u00c4\u00e9", 8, u"fiAee", 0},
        {"NFC composes", 1, false, false, 13488, "en", 1, 3, u"e\u0301x", 8, u"\u00e9x", 0},
        {"NFKC", 2, false, false, 1208, "en", 1, 3, u"\u2460", 8, u"1", 0},
        {"capacity 1 and an expansion: nothing, nothing consumed", 0, true, false, 1208, "en", 4, 3,
         u"\u00c4", 1, u"", 1},
        {"capacity 1 under NFC and the table", 1, true, false, 1208, "en", 5, 3, u"\u00c4", 1, u"", 1},
        {"a copy cut at the capacity", 0, false, false, 1208, "en", 0, 1, u"abcdef", 4, u"abcd", 2},
        {"the table cut at the capacity", 0, true, true, 1208, "en", 4, 3, u"\u00e4bc", 3, u"aeb", 1},
        {"Thai whatever the options", 2, true, true, 850, "TH", 2, 2, u"ab cd", 16, u"ab   cd ", 0},
        {"a Thai single unit", 0, false, false, 1208, "th", 2, 2, u"x", 4, u"x", 0},
    };
    for (const Case& c : cases) {
        Owned n = make(c.unicode, c.umlaut, c.accent, c.ccsid, c.language);
        // A null result ends the whole test here, since the lines below dereference n.
        ASSERT_NE(nullptr, n) << c.what;
        EXPECT_EQ(c.flags, n->getFlags()) << c.what;
        EXPECT_EQ(c.expansion, n->getMaximumExpansion()) << c.what;
        size_t left = 0;
        EXPECT_EQ(c.expected, run(*n, c.source, c.capacity, &left)) << c.what;
        EXPECT_EQ(c.left, left) << c.what;
    }
}

TEST(DuvNormalizer, TheTableFollowsTheOptions) {
    Owned both = make(0, true, true, 850);
    // Every code point of the range maps to one or two units, case kept.
    const U16 upper = run(*both, u"\u00c5\u00c6\u00d6\u00dc\u0132\u01c4\u01c5", 32);
    // Seven source units become fourteen. The case of the second letter follows the source: U+01C4
    // gives "DZ", but the title-case U+01C5 gives "Dz".
    EXPECT_EQ(u"AaAeOeUeIJDZDz", upper);
    EXPECT_EQ(u"aaaeoeuedzss", run(*both, u"\u00e5\u00e6\u00f6\u00fc\u01c6\u00df", 32));
    // Letters and signs without a replacement pass through unchanged, even with both options on.
    EXPECT_EQ(u"\u00d7\u00de\u00f0\u0138\u0221x", run(*both, u"\u00d7\u00de\u00f0\u0138\u0221x", 32));
    EXPECT_EQ(u"AaEeOoUuYy", run(*both, u"\u00c1\u00e1\u00c9\u00e9\u00d3\u00f3\u00da\u00fa\u00dd\u00fd", 32));
    // U+00BF lies directly before U+00C0, the lowest unit replaced in these tests, so an index off
    // by one at the lower end would show here.
    EXPECT_EQ(u"\u0234\u00bf", run(*both, u"\u0234\u00bf", 32));
}

TEST(DuvNormalizer, AnInvalidUnicodeOptionIsRefused) {
    // The neighbours of the valid values 0 (none), 1 (NFC) and 2 (NFKC).
    for (int32_t option : {-1, 3}) {
        try {
            make(option, false, false, 1208);
            ADD_FAILURE() << option;
        } catch (DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Index_ini_file_invalid_option_data, e.getReasonCode());
        }
    }
    // Thai text does not consult the options.
    EXPECT_EQ(2u, make(7, false, false, 1208, "th")->getFlags());
}

TEST(DuvNormalizer, RenewKeepsOnlyTheKindCreateWouldBuild) {
    DuvStNormalizationOptions nfcTable{1, true, true};
    DuvClNormalizer* current = DuvClNormalizer::createCopying();
    EXPECT_EQ(0u, current->getFlags());
    // Ownership travels with the pointer: the argument is given up, and from here on only the
    // returned normalizer may be used or destroyed.
    current = DuvClNormalizer::renew(nfcTable, ccsid(1208), ZolClLanguage("en"), current);
    EXPECT_EQ(5u, current->getFlags());
    DuvClNormalizer* kept = current;
    // Neither the other CCSID nor the change from "en" to "de" alters what create would build, so
    // the same pointer must come back.
    current = DuvClNormalizer::renew(nfcTable, ccsid(13488), ZolClLanguage("de"), current);
    EXPECT_EQ(kept, current);
    // Another CCSID after a Unicode document: text of every CCSID is
    // normalized, the same normalizer stays.
    current = DuvClNormalizer::renew(nfcTable, ccsid(850), ZolClLanguage("en"), current);
    EXPECT_EQ(kept, current);
    // Other table options: a new table.
    DuvClNormalizer* table = current;
    current = DuvClNormalizer::renew({1, false, true}, ccsid(850), ZolClLanguage("en"), current);
    // The old pointer serves only as an address to compare with and is not dereferenced after
    // renew.
    EXPECT_NE(table, current);
    // With umlauts off and accents on, U+00C0 loses its accent and U+00C4 stays, which shows that
    // the new table is really in use.
    EXPECT_EQ(u"A\u00c4", run(*current, u"\u00c0\u00c4", 4));
    // NFKC after NFC: a new Unicode normalizer.
    current = DuvClNormalizer::renew({1, false, false}, ccsid(1208), ZolClLanguage("en"), current);
    DuvClNormalizer* nfc = current;
    current = DuvClNormalizer::renew({2, false, false}, ccsid(1208), ZolClLanguage("en"), current);
    EXPECT_NE(nfc, current);
    // NFC leaves the circled digit U+2460 as it is, and only a compatibility form turns it into
    // "1".
    EXPECT_EQ(u"1", run(*current, u"\u2460", 4));
    current = DuvClNormalizer::renew({2, false, false}, ccsid(1208), ZolClLanguage("th"), current);
    EXPECT_EQ(2u, current->getFlags());
    DuvClNormalizer* thai = current;
    current = DuvClNormalizer::renew({0, false, false}, ccsid(850), ZolClLanguage("th_TH"), current);
    // For Thai, the language decides alone: "th_TH" counts as Thai too, and the changed Unicode
    // option and CCSID do not cause a new normalizer.
    EXPECT_EQ(thai, current);
    DuvClNormalizer::destroy(current);
    DuvClNormalizer::destroy(nullptr);
}

int32_t measure(const DuvClNormalizer& n, const std::string& text, size_t at, size_t* length) {
    // Passes the beginning of the text as well as its end, because the count for a combining mark
    // depends on the character before it.
    return n.measureUtf8Character(text.data() + at, text.data(), text.data() + text.size(), *length);
}

TEST(DuvNormalizer, MeasuringUtf8Characters) {
    Owned nfc = make(1, false, false, 1208);
    Owned nfcTable = make(1, true, false, 1208);
    Owned table = make(0, true, false, 1208);
    Owned accents = make(0, false, true, 1208);
    Owned copy = make(0, false, false, 1208);
    const std::string eAcute = "e\xcc\x81";  // e, U+0301
    struct Case {
        const char* what;
        // Borrowed from the owners above, which outlive the table.
        const DuvClNormalizer* n;
        std::string text;
        size_t at;
        // UTF-16 units this character adds to the normalized text. After e, U+0301 adds 0, since
        // both compose to one unit. With umlauts, A counts 1 and its diaeresis 1 more, together
        // the two units of "Ae".
        int32_t units;
        size_t length;
    } cases[] = {
        {"NFC: a letter", nfc.get(), eAcute, 0, 1, 1},
        {"NFC: the mark after it", nfc.get(), eAcute, 1, 0, 2},
        {"NFC: a mark at the beginning, alone", nfc.get(), "\xcc\x81", 0, 1, 2},
        {"NFC: a ligature stays one", nfc.get(), "\xef\xac\x81", 0, 1, 3},
        {"NFC: beyond the BMP", nfc.get(), "\xf0\x9f\x98\x80", 0, 1, 4},
        {"NFC and umlauts: U+00C4 counts two", nfcTable.get(), "\xc3\x84", 0, 2, 2},
        {"NFC and umlauts: A and a diaeresis", nfcTable.get(), "A\xcc\x88", 1, 1, 2},
        {"table: U+00E4 counts two", table.get(), "\xc3\xa4", 0, 2, 2},
        {"table: U+00E9 one", table.get(), "\xc3\xa9", 0, 1, 2},
        {"accents only: U+00E4 one", accents.get(), "\xc3\xa4", 0, 1, 2},
        {"copy", copy.get(), "\xe2\x82\xac", 0, 1, 3},
        {"a cut character stays inside the text", copy.get(), "a\xe2\x82", 1, 1, 2},
        {"a cut character under NFC", nfc.get(), "\xe2", 0, 1, 1},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so a call that leaves the length unset fails the check.
        size_t length = 99;
        EXPECT_EQ(c.units, measure(*c.n, c.text, c.at, &length)) << c.what;
        EXPECT_EQ(c.length, length) << c.what;
    }
    Owned thai = make(0, false, false, 1208, "th");
    size_t length = 0;
    try {
        // Thai blanks depend on whole segments, and measuring single characters is refused with an
        // exception.
        measure(*thai, "a", 0, &length);
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Function_not_supported, e.getReasonCode());
        EXPECT_NE(nullptr, strstr(e.getModule(), "duv_common/duv_normalization:"));
    }
}

TEST(DuvThai, SeparateWords) {
    // One iterator serves all the calls below, so each call has to work on its own source whatever
    // text came before.
    icu::BreakIterator* it = duvCreateThaiWordBreakIterator();
    ASSERT_NE(nullptr, it);
    struct Case {
        const char* what;
        U16 source;
        size_t room;
        // Each segment is followed by a blank, and the blank in the source is a segment itself:
        // "ab", " " and "cd" give "ab", three blanks, "cd" and a last blank. A segment that does
        // not fit is left whole, but its blank may be dropped.
        U16 expected;
        size_t left;
    } cases[] = {
        {"one unit", u"x", 4, u"x", 0},
        {"one unit, no room", u"x", 0, u"", 1},
        {"no units", u"", 4, u"", 0},
        {"two words and their blank", u"ab cd", 16, u"ab   cd ", 0},
        {"room for the first segment, not its blank", u"ab cd", 2, u"ab", 3},
        {"room for a segment and a blank", u"ab cd", 3, u"ab ", 3},
        {"room smaller than the first segment", u"ab cd", 1, u"", 5},
    };
    for (const Case& c : cases) {
        // The additional unit is not announced to the function, which is told only c.room.
        U16 target(c.room + 1, u'#');
        size_t left = c.source.size();
        const size_t written = duvThaiSeparateWords(target.data(), c.room, c.source.data(), left, it);
        EXPECT_EQ(c.expected, target.substr(0, written)) << c.what;
        EXPECT_EQ(c.left, left) << c.what;
    }
    // Thai words get a blank each; nothing else changes.
    const U16 thai = u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35\u0e04\u0e23\u0e31\u0e1a";
    // The worst case is a blank after every unit, so twice the ten source units are always enough.
    U16 target(2 * thai.size(), u'\0');
    size_t left = thai.size();
    const size_t written = duvThaiSeparateWords(target.data(), target.size(), thai.data(), left, it);
    target.resize(written);
    EXPECT_EQ(0u, left);
    EXPECT_EQ(u' ', target.back());
    U16 joined;
    size_t blanks = 0;
    // The source has no blanks, so taking them all out must give it back. The comma expression
    // only gives both branches a number.
    for (char16_t u : target) (u == u' ' ? ++blanks : (joined += u, 0));
    EXPECT_EQ(thai, joined);
    // A lower bound, because the exact division depends on the break iterator's dictionary.
    EXPECT_GE(blanks, 2u) << "two words";
    duvDeleteBreakIterator(it);
    duvDeleteBreakIterator(nullptr);
}

}  // namespace
