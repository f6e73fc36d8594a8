/*
 * Checks how ZolClLanguage turns a text such as en_US into a pair of table indexes, and how that
 * pair becomes text or a single 32-bit number again. The parsing test sends each input down one
 * path: construct, compare both indexes, then compare the code texts and the streamed form
 * gathered by texts(). The table test finds its territories by parsing a code first, so it depends
 * on the parsing that the first test covers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "zol_lang.h"

namespace {

std::string streamed(const ZolClLanguage& l) {
    std::ostringstream os;
    os << l;
    return os.str();
}

struct Texts {
    std::string shortCode, longCode, isoShort, isoLong, stream;
};

// Eight bytes hold the longest form expected here, six characters as in en-usa, plus the
// terminating null.
Texts texts(const ZolClLanguage& l) {
    char a[8], b[8], c[8], d[8];
    l.extractShortCode(a);
    l.extractLongCode(b);
    l.extractISOShortCode(c);
    l.extractISOLongCode(d);
    return {a, b, c, d, streamed(l)};
}

TEST(Language, ParsesTexts) {
    struct Case {
        const char* text;
        int32_t language, territory;
        const char* shortCode;
        const char* isoShort;
        const char* isoLong;
        const char* stream;
    };
    const Case cases[] = {
        {"en_US", 25, 223, "en-us", "en-us", "en-usa", "en-us"},
        {"EN-us", 25, 223, "en-us", "en-us", "en-usa", "en-us"},
        {"tr_TR", 126, 215, "tr-tr", "tr-tr", "tr-tur", "tr-tr"},
        {"de", 22, 0, "de-**", "de", "de", "de"},
        {"x-all", 0, 0, "**-**", "**", "**", "**"},
        {"X-UNSPECIFIED", 0, 0, "**-**", "**", "**", "**"},
        {"deu", 143, 0, "?\?-**", "??", "??", "??"},
        {"de_QQ", 22, 242, "de-?\?", "de", "de", "??"},
        {"de_DE.UTF-8", 22, 242, "de-?\?", "de", "de", "??"},
        {"d", 143, 0, "?\?-**", "??", "??", "??"},
        {"", 143, 0, "?\?-**", "??", "??", "??"},
        {"de-ch", 22, 41, "de-ch", "de-ch", "de-che", "de-ch"},
        {"de-**", 22, 0, "de-**", "de", "de", "de"},  // what extractShortCode wrote reads back
        {"de-", 22, 242, "de-?\?", "de", "de", "??"},
    };
    for (const Case& c : cases) {
        ZolClLanguage l(c.text);
        EXPECT_EQ(l.getLanguage(), c.language) << c.text;
        EXPECT_EQ(l.getTerritory(), c.territory) << c.text;
        Texts t = texts(l);
        EXPECT_EQ(t.shortCode, c.shortCode) << c.text;
        EXPECT_EQ(t.isoShort, c.isoShort) << c.text;
        EXPECT_EQ(t.isoLong, c.isoLong) << c.text;
        EXPECT_EQ(t.stream, c.stream) << c.text;
    }
}

TEST(Language, NumberRoundTrip) {
    ZolClLanguage l("en_US");
    // The language takes the upper 16 bits and the territory the lower 16, so en_US is 25 * 65536
    // + 223 = 1638623.
    EXPECT_EQ(l.asNumber(), (25u << 16) | 223u);
    ZolClLanguage back(l.asNumber());
    EXPECT_EQ(back.getLanguage(), l.getLanguage());
    EXPECT_EQ(back.getTerritory(), l.getTerritory());
    // A number can carry an index past the 143 languages; 500 has to stream as unknown.
    EXPECT_EQ(streamed(ZolClLanguage(uint32_t{(500u << 16) | 1u})), "??");
}

TEST(Language, TableQueries) {
    using L = ZolClLanguage;
    EXPECT_EQ(L::getNumberOfLanguagesSupported(), 143u);
    EXPECT_EQ(L::getNumberOfTerritoriesSupported(), 242u);
    const auto de = ZolClLanguage("xx-de").getTerritory();
    EXPECT_EQ(L::getTerritoryIdNumber(de), 276);
    EXPECT_EQ(L::getTerritoryIdNumber(L::TERRITORY_UNSPECIFIED), 0);
    EXPECT_EQ(L::getTerritoryIdNumber(L::TERRITORY_UNKNOWN), -1);
    EXPECT_STREQ(L::getTerritoryCodeLong(L::TERRITORY_UNSPECIFIED), "***");
    EXPECT_STREQ(L::getLanguageCode(L::LANGUAGE_UNKNOWN), "??");
    EXPECT_STREQ(L::getLanguageName(ZolClLanguage("bn").getLanguage()), "Bengali;Bangla");
    EXPECT_STREQ(L::getTerritoryName(ZolClLanguage("xx_ci").getTerritory()), "Cote d'_Ivoire");
    // The rows that differ from ISO 3166, and withdrawn codes from ICU's data.
    struct Row {
        const char* code;
        const char* longCode;
        int32_t number;
    };
    const Row rows[] = {{"zm", "zwb", 894}, {"gs", "sgs", 23},  {"aa", "ara", 0},   {"sp", "ser", 0},
                        {"ro", "rom", 642}, {"yu", "yug", 891}, {"zr", "zar", 180}, {"tp", "tmp", 626},
                        {"an", "ant", 530}, {"us", "usa", 840}};
    for (const Row& r : rows) {
        // The language part xx is just filler: the territory is parsed even when the language is
        // not known.
        const auto t = ZolClLanguage((std::string("xx-") + r.code).c_str()).getTerritory();
        ASSERT_NE(t, L::TERRITORY_UNKNOWN) << r.code;
        EXPECT_STREQ(L::getTerritoryCodeShort(t), r.code);
        EXPECT_STREQ(L::getTerritoryCodeLong(t), r.longCode) << r.code;
        EXPECT_EQ(L::getTerritoryIdNumber(t), r.number) << r.code;
    }
}

}  // namespace
