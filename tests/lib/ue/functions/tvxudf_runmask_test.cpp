// Masked terms over words of every script on the whole road: the
// compiler's masks, the index library's documents and the engine. Hangul,
// kana, kanji and emoji, which an index holds a character a word, Polish in
// both cases and plain Latin in an index of the default language, Turkish
// in one of the language TR_TR: every masked form of every prefix of a word
// finds every row the word finds, "%" alone every row, and case is folded
// without the Turkish letters outside TR_TR.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/lib/ue/functions/tvxue_search_keys.h"
#include "tests/support/utf8_chars.h"

namespace {

using Keys = std::set<std::string>;

using World = uetest::KeyWorld;

using tvxtest::utf8Characters;

// Every masked form of every proper prefix of each word: the prefix with
// "%", and with "_" where one character is left; each finds every row the
// word finds.
void expectPrefixFormsFindTheWord(World& world, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        const Keys want = world.rows("\"" + w + "\"");
        ASSERT_FALSE(want.empty()) << w;
        const std::vector<std::string> c = utf8Characters(w);
        std::string head;
        for (size_t k = 0; k + 1 < c.size(); ++k) {
            head += c[k];
            std::vector<std::string> forms = {head + "%"};
            if (k + 2 == c.size()) forms.push_back(head + "_");
            for (const std::string& form : forms) {
                const Keys got = world.rows("\"" + form + "\"");
                for (const std::string& key : want)
                    EXPECT_EQ(got.count(key), 1u) << form << " misses " << key;
            }
        }
    }
}

TEST(RunMaskSearch, EveryMaskedFormOfEveryPrefixFindsTheRowsOfTheWord) {
    World world({{"ko1", "관리자에게"},
                 {"ko2", "시스템 관리자에게 문의하세요"},
                 {"ja1", "ファイルを開く"},
                 {"ja2", "この文字列は長い"},
                 {"em1", "Launch 🚀🎉 now"},
                 {"pl1", "licencję mam"},
                 {"pl2", "LICENCJĘ"},
                 {"pl3", "ustawić coś"},
                 {"en1", "apple pie"}});
    ASSERT_TRUE(world.ok());
    expectPrefixFormsFindTheWord(
        world, {"관리자에게", "ファイル", "文字列", "🚀🎉", "licencję", "LICENCJĘ", "ustawić", "apple"});
    // The terms, and masks alone over a small table: every row.
    for (const char* term : {"\"관리자에%\"", "\"관리자에게%\"", "\"관%\""})
        EXPECT_EQ(world.rows(term), (Keys{"ko1", "ko2"})) << term;
    EXPECT_EQ(world.rows("\"ファイ%\""), Keys{"ja1"});
    EXPECT_EQ(world.rows("\"文%\""), Keys{"ja2"});
    EXPECT_EQ(world.rows("\"🚀%\""), Keys{"em1"});
    const Keys all = {"ko1", "ko2", "ja1", "ja2", "em1", "pl1", "pl2", "pl3", "en1"};
    EXPECT_EQ(world.rows("\"%\""), all);
    EXPECT_EQ(world.rows("\"_%\""), all);
    // A mask stands for characters of the same run only.
    EXPECT_EQ(world.rows("\"文字列_\""), Keys{"ja2"});
    EXPECT_EQ(world.rows("\"ファイル_開\""), Keys{"ja1"});
    EXPECT_EQ(world.rows("\"ファイル__開\""), Keys{});
}

// In an index that ignores case (the default here) the Polish word in
// either case is one word: the exact terms and their masks find both rows.
TEST(RunMaskSearch, CaseFoldsWithoutTheTurkishLetters) {
    World world({{"up", "LICENCJĘ"}, {"lo", "licencję"}, {"ja", "Licencja"}});
    ASSERT_TRUE(world.ok());
    for (const char* term :
         {"\"LICENCJĘ\"", "\"licencję\"", "\"LICENCJĘ%\"", "\"l%ę\"", "\"%CENCJĘ\"", "\"lI_encję\""})
        EXPECT_EQ(world.rows(term), (Keys{"up", "lo"})) << term;
    for (const char* term : {"\"licencj%\"", "\"LICENCJ_\""})
        EXPECT_EQ(world.rows(term), (Keys{"up", "lo", "ja"})) << term;
}

// An index of the language TR_TR folds the Turkish letters: I with dotless
// ı, İ with i; masks of every prefix find what the words find.
TEST(RunMaskSearch, TurkishWordsOfAnIndexOfTheLanguageTrTr) {
    World world(
        {{"k1", "kılıç"}, {"k2", "KILIÇ"}, {"i1", "İstanbul"}, {"i2", "istanbul"}, {"s1", "Şişli ışık"}},
        {.indexV4 = "StopwordLanguage=TR_TR\n", .index = ""});
    ASSERT_TRUE(world.ok());
    EXPECT_EQ(world.rows("\"kılıç\""), (Keys{"k1", "k2"}));
    EXPECT_EQ(world.rows("\"İSTANBUL\""), (Keys{"i1", "i2"}));
    EXPECT_EQ(world.rows("\"ıstanbul\""), Keys{});
    EXPECT_EQ(world.rows("\"IŞIK\""), Keys{"s1"});
    expectPrefixFormsFindTheWord(world, {"kılıç", "İstanbul", "şişli", "ışık"});
}

// A mask of 61 any-string masks each before an "a", and one before a "b",
// over the index word "abab...ab" of 120 letters answers (no row; the
// matcher no longer backtracks through the ways the masks could be laid
// out), and with 60 finds the row.
TEST(RunMaskSearch, AMaskOfManyAnyStringsAnswersOverALongWord) {
    std::string word;
    for (int i = 0; i < 60; ++i) word += "ab";
    World world({{"w", word}, {"x", "abba baab"}});
    ASSERT_TRUE(world.ok());
    for (int runs : {60, 61}) {
        std::string term = "\"";
        for (int i = 0; i < runs; ++i) term += "%a";
        EXPECT_EQ(world.rows(term + "%b\""), runs == 60 ? Keys{"w"} : Keys{}) << runs;
    }
}

}  // namespace
