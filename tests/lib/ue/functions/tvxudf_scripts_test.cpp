// Words of every script on the whole road (the compiler, the index
// library's documents and normalizer, the engine): masks that mean the
// same wherever they stand (beside another script, over a character of
// several code points, at every place of a phrase), the two Unicode forms
// of one text, letters of one case folding, the Turkish letters of an
// index of the language TR_TR and Thai terms separated as the text is.
// Each table row is a term and the keys of the rows it must find.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/lib/ue/functions/tvxue_search_keys.h"

namespace {

using Keys = std::set<std::string>;
using World = uetest::KeyWorld;

struct Row {
    std::string term;
    Keys want;
};

void expectRows(World& world, const std::vector<Row>& rows) {
    for (const Row& r : rows) EXPECT_EQ(world.rows("\"" + r.term + "\""), r.want) << r.term;
}

TEST(ScriptSearch, MasksBesideAnotherScriptAndOverCharactersOfSeveralCodePoints) {
    World world({{"sp", "sパスワードを入力"},
                 {"lp", "libpamを再起動"},
                 {"gnu", "GNU公共許可"},
                 {"key", "press 1\xEF\xB8\x8F\xE2\x83\xA3 now"},  // 1, VS16, keycap
                 {"globe", "🌍🌎🌏"},
                 {"flag", "🇩🇪🇫🇷"},
                 {"heart", "I \xE2\x9D\xA4\xEF\xB8\x8F tea"}});  // heart, VS16
    ASSERT_TRUE(world.ok());
    expectRows(world, {
                          {"sパ_", {"sp"}},
                          {"sパ%", {"sp"}},
                          {"sパ__", {"sp"}},
                          {"s_スワード", {"sp"}},
                          {"libpamを再_", {"lp"}},
                          {"libpam%起動", {"lp"}},
                          {"libpam_再起動", {"lp"}},
                          {"lib%を再起動", {"lp"}},
                          {"GNU公共_", {"gnu"}},
                          {"GNU公共__", {"gnu"}},
                          {"GNU公共___", {}},
                          {"GNU_共許可", {"gnu"}},
                          {"G%許可", {"gnu"}},
                          {"1\xEF\xB8\x8F_", {"key"}},
                          {"1\xEF\xB8\x8F__", {}},
                          {"🌍_🌏", {"globe"}},
                          {"🌍%🌏", {"globe"}},
                          {"🌍__🌏", {}},
                          {"_🌎_", {"globe"}},
                          {"🌍__", {"globe"}},
                          {"🌍___", {}},
                          {"🇩🇪_", {"flag"}},
                          {"🇩🇪__", {}},
                          {"_🇫🇷", {"flag"}},
                          {"I _ tea", {"heart"}},
                          {"I __ tea", {}},
                      });
}

TEST(ScriptSearch, MasksAtEveryPlaceOfAPhrase) {
    World world({{"en1", "apple pie"},
                 {"en2", "big apple pie"},
                 {"en3", "pie"},
                 {"ko1", "관리자 계정"},
                 {"ko2", "y 관리"},
                 {"ja1", "文字 x"},
                 {"ja2", "文字列 x"},
                 {"ja3", "ab 文字"},
                 {"ja4", "ファイル を開く"},
                 {"em1", "go 🚀🎉 now"},
                 {"tk1", "Tokyo東京"}});
    ASSERT_TRUE(world.ok());
    expectRows(world, {
                          // Latin
                          {"apple% pie", {"en1", "en2"}},
                          {"% pie", {"en1", "en2", "en3"}},
                          {"_pple pie", {"en1", "en2"}},
                          {"apple %", {"en1", "en2"}},
                          {"apple _ie", {"en1", "en2"}},
                          {"big % pie", {"en2"}},
                          {"big _ pie", {}},
                          {"big _____ pie", {"en2"}},
                          // kanji
                          {"文字% x", {"ja1", "ja2"}},
                          {"文字_ x", {"ja2"}},
                          {"文字__ x", {}},
                          {"文% x", {"ja1", "ja2"}},
                          {"ab %字", {"ja3"}},
                          {"ab _字", {"ja3"}},
                          {"ab __字", {}},
                          {"ab %", {"ja3"}},
                          {"ab _", {"ja3"}},
                          {"Tokyo%京", {"tk1"}},
                          {"Tokyo_京", {"tk1"}},
                          {"Tokyo__京", {}},
                          {"T%京", {"tk1"}},
                          // Hangul
                          {"관리자% ", {"ko1"}},
                          {"관리% 계정", {"ko1"}},
                          {"y 관_", {"ko2"}},
                          {"y 관%", {"ko2"}},
                          {"y _리", {"ko2"}},
                          // kana
                          {"ファ% を開く", {"ja4"}},
                          {"ファイル _開く", {"ja4"}},
                          {"% を開く", {"ja4"}},
                          // emoji
                          {"go 🚀% now", {"em1"}},
                          {"go _🎉 now", {"em1"}},
                          {"go 🚀_ now", {"em1"}},
                          {"go 🚀__ now", {}},
                          {"go % now", {"em1"}},
                      });
}

// Each word of five scripts written composed (NFC) and decomposed (NFD).
struct Forms {
    const char* key;
    std::string composed, decomposed;
};
const std::vector<Forms>& twoForms() {
    static const std::vector<Forms> words = {
        {"cafe", "caf\xC3\xA9", "cafe\xCC\x81"},
        {"geneve", "Gen\xC3\xA8ve", "Gene\xCC\x80ve"},
        {"tieng", "Ti\xE1\xBA\xBFng", "Tie\xCC\x82\xCC\x81ng"},
        {"ellada", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB1\xCC\x81\xCE\xB4\xCE\xB1"},
        {"iod", "\xD0\xB9\xD0\xBE\xD0\xB4", "\xD0\xB8\xCC\x86\xD0\xBE\xD0\xB4"},
        {"hanguk", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
         "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\xE1\x84\x80\xE1\x85\xAE\xE1\x86\xA8\xE1\x84\x8B\xE1\x85\xA5"},
        {"gaido", "\xE3\x82\xAC\xE3\x82\xA4\xE3\x83\x89",
         "\xE3\x82\xAB\xE3\x82\x99\xE3\x82\xA4\xE3\x83\x88\xE3\x82\x99"},
    };
    return words;
}

std::vector<uetest::Doc> twoFormDocs() {
    std::vector<uetest::Doc> docs;
    for (const Forms& f : twoForms()) {
        docs.push_back({std::string(f.key) + "-c", f.composed});
        docs.push_back({std::string(f.key) + "-d", f.decomposed});
    }
    return docs;
}

// An index that compares text composed (the installation's template says
// UnicodeNormalization=NFC) finds both forms of a word by either; "cafe"
// is another word. An index made without it holds each text as it came,
// and each form finds its own.
TEST(ScriptSearch, BothUnicodeFormsOfAWordFindEachOther) {
    {
        World world(twoFormDocs(), {.indexV4 = "", .index = "UnicodeNormalization=NFC\n"});
        ASSERT_TRUE(world.ok());
        for (const Forms& f : twoForms()) {
            const Keys both = {std::string(f.key) + "-c", std::string(f.key) + "-d"};
            expectRows(world, {{f.composed, both}, {f.decomposed, both}});
        }
        expectRows(world,
                   {{"cafe", {}}, {"caf_", {"cafe-c", "cafe-d"}}, {"Gen%ve", {"geneve-c", "geneve-d"}}});
    }
    World world(twoFormDocs());
    ASSERT_TRUE(world.ok());
    for (const Forms& f : twoForms())
        expectRows(world,
                   {{f.composed, {std::string(f.key) + "-c"}}, {f.decomposed, {std::string(f.key) + "-d"}}});
}

// Letters of one case folding in an index that ignores case: final sigma
// and sigma, capital sharp s and sharp s, each way.
TEST(ScriptSearch, FinalSigmaAndCapitalSharpSFoldBothWays) {
    World world({{"upper", "ΟΔΟΣ"},
                 {"final", "οδος"},
                 {"medial", "οδοσ"},
                 {"capital", "STRAẞE"},
                 {"sharp", "straße"}});
    ASSERT_TRUE(world.ok());
    const Keys sigma = {"upper", "final", "medial"}, sharp = {"capital", "sharp"};
    expectRows(world, {{"ΟΔΟΣ", sigma},
                       {"οδος", sigma},
                       {"οδοσ", sigma},
                       {"οδο_", sigma},
                       {"STRAẞE", sharp},
                       {"straße", sharp},
                       {"STRA_E", sharp},
                       {"strasse", {}}});
}

// An index of the language TR_TR (the file CREATE INDEX writes for it,
// stop words kept or not) folds I with dotless i and dotted I with i.
TEST(ScriptSearch, TheLanguageTrTrFoldsTheTurkishLetters) {
    World world({{"dotted-upper", "İSTANBUL"},
                 {"dotted-lower", "istanbul"},
                 {"dotless-upper", "ISTANBUL"},
                 {"dotless-lower", "ıstanbul"}},
                {.indexV4 = "DeleteStopwords=0\nStopwordLanguage=TR_TR\n", .index = ""});
    ASSERT_TRUE(world.ok());
    const Keys dotted = {"dotted-upper", "dotted-lower"}, dotless = {"dotless-upper", "dotless-lower"};
    expectRows(world, {{"İSTANBUL", dotted},
                       {"istanbul", dotted},
                       {"ISTANBUL", dotless},
                       {"ıstanbul", dotless},
                       {"_stanbul", {"dotted-upper", "dotted-lower", "dotless-upper", "dotless-lower"}}});
}

// Thai text in an index of the language TH_TH is separated into words, and
// a term is separated the same way: a compound typed as the text writes it
// is searched as the phrase of its words. An index of another language
// holds a run of Thai between blanks as one word.
TEST(ScriptSearch, ThaiTermsAreSeparatedAsTheTextIs) {
    const std::vector<uetest::Doc> docs = {
        {"password", "กรุณาป้อนรหัสผ่านของคุณ", DuvEnDocumentFormat_Xml, "th_TH"},
        {"error", "เกิดข้อผิดพลาดในการติดตั้ง", DuvEnDocumentFormat_Xml, "th_TH"},
        {"settings", "ตั้งค่าผู้ใช้", DuvEnDocumentFormat_Xml, "th_TH"},
        {"command", "พิมพ์คำสั่งนี้", DuvEnDocumentFormat_Xml, "th_TH"},
    };
    World world(docs, {.indexV4 = "StopwordLanguage=TH_TH\n", .index = "UnicodeNormalization=NFC\n"});
    ASSERT_TRUE(world.ok());
    expectRows(world, {{"รหัสผ่าน", {"password"}},
                       {"ข้อผิดพลาด", {"error"}},
                       {"ติดตั้ง", {"error"}},
                       {"ตั้งค่า", {"settings"}},
                       {"ผู้ใช้", {"settings"}},
                       {"คำสั่ง", {"command"}},
                       {"รหัส%", {"password"}},
                       {"รหั%", {"password"}}});
    std::vector<uetest::Doc> english = docs;
    for (uetest::Doc& d : english) d.language = "en_US";
    World other(english);
    ASSERT_TRUE(other.ok());
    expectRows(other, {{"รหัสผ่าน", {}}, {"ข้อผิดพลาด", {}}});
}

}  // namespace
