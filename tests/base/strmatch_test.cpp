/*
 * Checks the plain substring search and the matchers that share its base class. Each getPattern
 * call returns a pointer into the searched text where the match starts, or null when there is
 * none. An optional length limits how much of the text is searched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "zol_strmatch.h"

namespace {

TEST(StringSearch, FindsTheFirstOccurrence) {
    // An empty pattern matches at once, and overlapping hits give the first. In "xAAb" the attempt
    // at 1 fails on its second letter, and the search must not skip past the real hit at 2.
    const struct {
        const char* pattern;
        bool ignoreCase;
        const char* text;
        int at;  // -1: not found
    } cases[] = {
        {"aba", false, "bba", -1},
        {"aba", false, "baba", 1},
        {"WORD", true, "a word here", 2},
        {"WORD", false, "a word here", -1},
        {"word", true, "A WORD", 2},
        {"toolong", false, "tool", -1},
        {"", false, "abc", 0},
        {"c", false, "abc", 2},
        {"abc", false, "abc", 0},
        {"needle", false, "haystack with a needle and a needle", 16},
        {"ab", true, "xAAb", 2},
        {"aa", false, "aaa", 0},
        {"ba", false, "aaab", -1},
    };
    for (const auto& c : cases) {
        ZolClStringSearch search(c.pattern, c.ignoreCase);
        const char* hit = search.getPattern(c.text);
        EXPECT_EQ(hit == nullptr ? -1 : static_cast<int>(hit - c.text), c.at)
            << c.pattern << " in " << c.text;
    }
}

TEST(StringSearch, LengthBoundsTheSearch) {
    const char* text = "abcdef";
    ZolClStringSearch search("cde", false);
    // "cde" starts at 2 and ends just before 5, so a length of 5 still covers it and 4 does not.
    EXPECT_EQ(search.getPattern(text, 5), text + 2);
    EXPECT_EQ(search.getPattern(text, 4), nullptr) << "the occurrence would end beyond the length";
    // The byte 0xE9 is negative where char is signed, which must not upset the search.
    ZolClStringSearch bytes("\xE9t\xE9", false);
    const char* high = "l'\xE9t\xE9";
    EXPECT_EQ(bytes.getPattern(high), high + 2);
}

TEST(StringMatchers, ThroughTheCommonBase) {
    const char* text = "Report.TXT";
    std::unique_ptr<ZolClStringMatchABase> grep = std::make_unique<ZolClGrep>("Report.TXT", true);
    std::unique_ptr<ZolClStringMatchABase> exact =
        std::make_unique<ZolClStringMatchWildcards>("report.txt", true);
    std::unique_ptr<ZolClStringMatchABase> loose =
        std::make_unique<ZolClStringMatchWildcards>("report.txt", false);
    std::unique_ptr<ZolClStringMatchABase> star = std::make_unique<ZolClStringMatchWildcards>("*.T?T", true);
    std::unique_ptr<ZolClStringMatchABase> search = std::make_unique<ZolClStringSearch>("txt", true);
    // ZolClGrep reports no match here even though pattern and text are identical.
    EXPECT_EQ(grep->getPattern(text), nullptr);
    EXPECT_EQ(ZolClGrep(3, "x").getPattern("x", 0), nullptr);
    // The flag has opposite senses: true makes the wildcard matcher respect case, but makes
    // ZolClStringSearch ignore it. A wildcard pattern has to cover the text and returns its start;
    // the search returns the hit itself, 7 characters in.
    EXPECT_EQ(exact->getPattern(text), nullptr);
    EXPECT_EQ(loose->getPattern(text), text);
    EXPECT_EQ(star->getPattern(text), text);
    EXPECT_EQ(search->getPattern(text), text + 7);
}

}  // namespace
