// Masks over the scripts an index holds a character a word (Hangul, kana,
// kanji, emoji), beside words of letters, over UTF-8 indexes made by the
// creation road: every masked form of a word finds every row its unmasked
// completion finds, masks stand for characters of the same run and no
// further, and a term of masks alone takes these characters in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/search_fixture.h"
#include "tests/support/utf8_chars.h"

namespace {

using Docs = std::vector<int32_t>;

using tvxtest::utf8Characters;

class RunMasks : public SearchIndex {
protected:
    void make(const std::vector<const char*>& docs, uint8_t page, uint8_t disable) {
        cp = page;
        std::filesystem::remove_all(idx + "/ix");
        HvkCreateParm p = smallIndexParm(2);
        p.codepage = page;
        p.disable = disable;
        HvkStatus st = buildSmallIndex(idx, wrk, "ix", p, docs, {}, 0, 'N');
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    Found find(const std::string& term, const char* options = "<%_>") {
        const std::string text = "\"" + term + "\"" + options;
        HvkSearchCond c = query(text.c_str());
        c.codepage = cp;
        Found f = search(c);
        EXPECT_EQ(0, f.st.retcode) << text << " " << f.st.errcode;
        return f;
    }
    // The text each hit of term covers in document doc.
    std::vector<std::string> hitTexts(const std::string& term, int32_t doc, const char* text) {
        return hitTextsOf(find(term), doc, text, cp);
    }
    uint8_t cp = 34;
};

// Each word stands alone in a row and inside the text of another; a form
// of a word must find every row the word finds.
const std::vector<const char*>& wordDocs() {
    static const std::vector<const char*> docs = {
        "관리자에게",                    // 0 Hangul
        "시스템 관리자에게 문의하세요",  // 1 ... after a blank, joined
        "ファイル",                      // 2 kana
        "ファイルを開く",                // 3
        "文字列",                        // 4 kanji
        "この文字列は長い",              // 5
        "🚀🎉",                            // 6 emoji
        "Launch 🚀🎉 now",                 // 7
        "licencję",                      // 8 Polish
        "LICENCJĘ",                      // 9
        "Ustawić coś",                   // 10
        "apple pie",                     // 11 plain Latin
        "Mixed 東京タワー and Latin",    // 12
        "Tokyo東京タワー",               // 13 letters and kanji in one word
        "東京Tower",                     // 14
    };
    return docs;
}

TEST_F(RunMasks, EveryMaskedFormOfEveryPrefixFindsTheRowsOfTheWord) {
    const std::vector<std::string> words = {"관리자에게", "ファイル", "文字列", "🚀🎉",        "licencję",
                                            "LICENCJĘ",   "ustawić",  "apple",  "東京タワー"};
    for (uint8_t disable : {0, 1}) {
        SCOPED_TRACE(disable ? "case ignored" : "case kept");
        ASSERT_NO_FATAL_FAILURE(make(wordDocs(), 34, disable));
        // A word of letters and such characters: any-string masks at its
        // ends beside the characters, as in a word of them alone.
        EXPECT_EQ((Docs{13}), find("Tokyo東%").docs);
        EXPECT_EQ((Docs{13}), find("Tokyo東京タ%").docs);
        EXPECT_EQ((Docs{14}), find("%京Tower").docs);
        for (const std::string& w : words) {
            const Docs want = find(w, "").docs;
            ASSERT_FALSE(want.empty()) << w;
            const std::vector<std::string> c = utf8Characters(w);
            std::vector<std::string> forms = {w + "%"};
            std::string head;
            for (size_t k = 0; k + 1 < c.size(); ++k) {
                head += c[k];
                forms.push_back(head + "%");
                if (k + 2 == c.size()) forms.push_back(head + "_");
            }
            for (const std::string& form : forms) {
                const Docs got = find(form).docs;
                for (int32_t d : want)
                    EXPECT_NE(std::find(got.begin(), got.end(), d), got.end()) << form << " misses row " << d;
            }
        }
    }
}

// Turkish words in an index of the Turkish code page, case kept and
// ignored: I and ı, İ and i are two letters, each pair found by the masks
// of every prefix as the word itself finds it.
TEST_F(RunMasks, TurkishWordsOfTheTurkishCodePage) {
    const std::vector<const char*> docs = {"kılıç", "KILIÇ", "İstanbul", "istanbul", "Işık yakın", "Şişli"};
    for (uint8_t disable : {0, 1}) {
        SCOPED_TRACE(disable ? "case ignored" : "case kept");
        ASSERT_NO_FATAL_FAILURE(make(docs, 37, disable));
        EXPECT_EQ((Docs{0, 1}), find("kılıç", "").docs);
        EXPECT_EQ((Docs{2, 3}), find("İSTANBUL", "").docs);
        EXPECT_EQ((Docs{}), find("ıstanbul", "").docs);
        for (const std::string w : {"kılıç", "İstanbul", "ışık", "şişli"}) {
            const Docs want = find(w, "").docs;
            ASSERT_FALSE(want.empty()) << w;
            const std::vector<std::string> c = utf8Characters(w);
            std::string head;
            for (size_t k = 0; k + 1 < c.size(); ++k) {
                head += c[k];
                EXPECT_EQ(want, find(head + "%").docs) << head << "%";
                if (k + 2 == c.size()) {
                    EXPECT_EQ(want, find(head + "_").docs) << head << "_";
                }
            }
        }
    }
}

// Where a mask of such a script stops: a run is the characters without
// case that follow each other in one piece of text; a blank, punctuation,
// a digit or a word ends it, a mask stands for none of them, and the
// characters of a term are found as the unmasked term finds them (inside
// longer runs too).
TEST_F(RunMasks, MasksStandForCharactersOfTheSameRun) {
    const std::vector<const char*> docs = {
        "文字列",            // 0
        "文字",              // 1
        "字列",              // 2
        "文 abc 列",         // 3: a word between
        "文,列",             // 4: punctuation between
        "文列",              // 5
        "文 列",             // 6: a blank between
        "abc文字",           // 7: behind a word
        "文字2列",           // 8: a digit between
        "x 文字 y",          // 9
        "ファイルシステム",  // 10
    };
    ASSERT_NO_FATAL_FAILURE(make(docs, 34, 1));
    const struct {
        const char* term;
        Docs want;
    } cases[] = {
        {"文字", {0, 1, 7, 8, 9}},  // unmasked: the characters in order, inside runs too
        {"文字%", {0, 1, 7, 8, 9}},
        {"%文字", {0, 1, 7, 8, 9}},
        {"文字_", {0}},
        {"文_", {0, 1, 5, 7, 8, 9}},
        {"文__", {0}},
        {"文___", {}},
        {"_字", {0, 1, 7, 8, 9}},
        {"_字列", {0}},
        {"__列", {0}},
        {"_文", {}},
        {"文%列", {0, 5}},
        {"文_列", {0}},
        {"文__列", {}},
        {"字%", {0, 1, 2, 7, 8, 9}},
        {"ファ%テム", {10}},
        {"ファ%", {10}},
        {"%イル%", {10}},
        {"_ァイ_", {10}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.want, find(c.term).docs) << c.term;
    // The hit covers the characters found and those the one-character
    // masks stand for.
    EXPECT_EQ((std::vector<std::string>{"文字列"}), hitTexts("文_列", 0, docs[0]));
    EXPECT_EQ((std::vector<std::string>{"文字"}), hitTexts("文字%", 0, docs[0]));
    EXPECT_EQ((std::vector<std::string>{"文字列"}), hitTexts("_字_", 0, docs[0]));
    EXPECT_EQ((std::vector<std::string>{"ファイルシステム"}), hitTexts("ファ%テム", 10, docs[10]));
}

// A term of masks alone takes the characters of these scripts in as it
// takes words: "%" and "_" every row with a word or such a character,
// "__" a word of two letters or two such characters in a row (an emoji of
// three cells is one character); an index of many characters meets the
// expansion limit as one of many words does.
TEST_F(RunMasks, MasksAloneTakeTheseCharactersIn) {
    const std::vector<const char*> docs = {"관리자에게", "ファイル", "文", "🚀", "apple pie", "ab", "!!! 42"};
    ASSERT_NO_FATAL_FAILURE(make(docs, 34, 0));
    EXPECT_EQ((Docs{0, 1, 2, 3, 4, 5}), find("%").docs);
    EXPECT_EQ((Docs{0, 1, 2, 3, 4, 5}), find("%%%").docs);
    EXPECT_EQ((Docs{0, 1, 2, 3}), find("_").docs);
    EXPECT_EQ((Docs{0, 1, 5}), find("__").docs);
    EXPECT_EQ((Docs{0, 1, 4}), find("___").docs);
    EXPECT_EQ((Docs{0, 1, 2, 3, 4, 5}), find("_%").docs);
    HvkSearchCond c = query("\"%\"<%_>");
    c.codepage = cp;
    c.retrieve_limit = 5;  // the index's three words and two characters
    Found f = search(c);
    EXPECT_EQ(0, f.st.retcode);
    EXPECT_EQ(HVK_RETRIEVE_CUT, f.st.retrieve_status & HVK_RETRIEVE_CUT);
    EXPECT_EQ(HVK_DETAIL_WORD_LIMIT, f.st.retrieve_detail);
}

// The characters of a text as a reader sees them: code points, a variation
// selector, keycap or joiner with the one before, regional indicators in
// pairs.
std::vector<std::string> readerCharacters(const std::string& text) {
    std::vector<std::string> out;
    bool pairOpen = false;
    for (const std::string& c : utf8Characters(text)) {
        const bool extend = c == "\xEF\xB8\x8F" || c == "\xE2\x83\xA3" || c == "\xE2\x80\x8D";
        const bool ri =
            c.size() == 4 && c.compare(0, 3, "\xF0\x9F\x87") == 0 && static_cast<unsigned char>(c[3]) >= 0xA6;
        if (!out.empty() && (extend || (ri && pairOpen) || out.back().ends_with("\xE2\x80\x8D"))) {
            out.back() += c;
            if (ri) pairOpen = false;
            continue;
        }
        out.push_back(c);
        pairOpen = ri;
    }
    return out;
}

// A character of a word: a letter or a digit (the index's words hold
// digits), here ASCII or two-byte UTF-8.
bool wordCharacter(const std::string& c) {
    const auto b = static_cast<unsigned char>(c[0]);
    return (c.size() == 1 && std::isalnum(b)) || (c.size() == 2 && b >= 0xC2 && b <= 0xDF);
}

// Every masked form of every stretch of a few characters of these texts
// finds every row the stretch itself finds: a one-character mask in place
// of one character, an any-string mask in place of one to three. The
// stretches end where words end; the masks never stand for a blank, and a
// mask that a word's letter stands beside stands for letters unless a
// character of another script stands on its other side.
TEST_F(RunMasks, AMaskedTermFindsEveryRowItsCharactersWrittenOutFind) {
    const std::vector<const char*> docs = {"sパスワードを入力",
                                           "libpamを再起動",
                                           "GNU公共許可",
                                           "press 1\xEF\xB8\x8F\xE2\x83\xA3 now",
                                           "🌍🌎🌏",
                                           "🇩🇪🇫🇷 ok",
                                           "I \xE2\x9D\xA4\xEF\xB8\x8F tea",
                                           "文字 x",
                                           "文字列 x",
                                           "ab 文字",
                                           "관리자 계정",
                                           "ファイル を開く",
                                           "go 🚀🎉 now",
                                           "Tokyo東京",
                                           "apple pie",
                                           "Καλημέρα κόσμε",
                                           "👨\xE2\x80\x8D👩 family"};
    ASSERT_NO_FATAL_FAILURE(make(docs, 34, 1));
    int32_t forms = 0;
    for (const char* doc : docs) {
        const std::vector<std::string> c = readerCharacters(doc);
        const int32_t n = static_cast<int32_t>(c.size());
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = i + 2; j <= std::min(n, i + 6); ++j) {
                auto ch = [&](int32_t k) {
                    return k < i || k >= j ? std::string(" ") : c[static_cast<size_t>(k)];
                };
                auto inWord = [&](int32_t k) {
                    return k >= 0 && k < n && wordCharacter(c[static_cast<size_t>(k)]);
                };
                if (ch(i) == " " || ch(j - 1) == " ") continue;
                if ((inWord(i - 1) && inWord(i)) || (inWord(j - 1) && inWord(j))) continue;
                auto text = [&](int32_t from, int32_t to, const std::string& mask) {
                    std::string t;
                    for (int32_t k = i; k < j; ++k) {
                        if (k == from) t += mask;
                        if (k < from || k > to) t += c[static_cast<size_t>(k)];
                    }
                    return t;
                };
                const Docs want = find(text(j, j, ""), "").docs;
                ASSERT_FALSE(want.empty()) << text(j, j, "");
                for (int32_t a = i; a < j; ++a)
                    for (int32_t b = a; b < j && b < a + 3; ++b) {
                        bool blank = false, letters = true, others = true;
                        for (int32_t k = a; k <= b; ++k) {
                            blank = blank || ch(k) == " ";
                            letters = letters && wordCharacter(ch(k));
                            others = others && !wordCharacter(ch(k));
                        }
                        if (blank) break;
                        if (!letters && !others) continue;
                        const std::string left = ch(a - 1), right = ch(b + 1);
                        const bool wordLeft = left != " " && wordCharacter(left);
                        const bool wordRight = right != " " && wordCharacter(right);
                        const bool runLeft = left != " " && !wordLeft, runRight = right != " " && !wordRight;
                        const bool between = (wordLeft && runRight) || (runLeft && wordRight);
                        if (!between && (others ? wordLeft || wordRight : runLeft || runRight)) continue;
                        for (const char* mask : {"_", "%"}) {
                            if (*mask == '_' && b > a) continue;
                            const std::string form = text(a, b, mask);
                            const Docs got = find(form).docs;
                            ++forms;
                            for (int32_t d : want)
                                EXPECT_NE(std::find(got.begin(), got.end(), d), got.end())
                                    << form << " misses row " << d << " that " << text(j, j, "") << " finds";
                        }
                    }
            }
    }
    EXPECT_GT(forms, 1000);
}

}  // namespace
