// Fuzzy matching scores: chains of groups with gaps and overlaps, the
// similarity formula, the document coverage filter and the allowed misses.
#include <vector>

#include <gtest/gtest.h>

#include "engine/words/hvkfuzzy.h"

namespace {

// Two-character groups of the first kind, one per word character.
HvkFuzzyLink group(int32_t pos, int32_t start) {
    HvkFuzzyLink l = {};
    l.pos = pos;
    l.start = start;
    l.key_len = 2;
    l.mark = 200;
    return l;
}

struct Chain {
    int32_t cost = 0, coverage = 0;
    bool ended = false;
    void run(const std::vector<HvkFuzzyLink>& links) {
        coverage = links[0].mark;
        for (size_t i = 1; i < links.size(); ++i) {
            int bound = 0;
            if (hvk_FuzzyLinkAdd(&links[i - 1], &links[i], 0, &cost, &coverage, &bound)) {
                ended = true;
                return;
            }
        }
    }
};

TEST(FuzzyChain, ExactChainScoresOneHundred) {
    // abcdefghij found as it stands: groups ab..ij at positions 1..9.
    std::vector<HvkFuzzyLink> links;
    for (int32_t i = 0; i < 9; ++i) links.push_back(group(1 + i, i));
    Chain c;
    c.run(links);
    EXPECT_EQ(0, c.cost);
    EXPECT_EQ(1000, c.coverage);
    EXPECT_EQ(100, hvk_FuzzyChainSimilarity(c.cost, c.coverage, 10));
}

TEST(FuzzyChain, OneCharacterGapGivesNinetySix) {
    // abcdeXfghij: ef is missing, fg stands one position later than expected.
    std::vector<HvkFuzzyLink> links = {group(1, 0), group(2, 1), group(3, 2), group(4, 3),
                                       group(7, 5), group(8, 6), group(9, 7), group(10, 8)};
    Chain c;
    c.run(links);
    ASSERT_FALSE(c.ended);
    EXPECT_EQ(1800, c.cost);
    EXPECT_EQ(1000, c.coverage);
    EXPECT_EQ(96, hvk_FuzzyChainSimilarity(c.cost, c.coverage, 10));
}

TEST(FuzzyChain, GapLimitsEndTheChain) {
    Chain near;
    near.run({group(1, 0), group(6, 1)});  // three positions missing
    EXPECT_FALSE(near.ended);
    Chain far;
    far.run({group(1, 0), group(7, 1)});  // four
    EXPECT_TRUE(far.ended);

    // Word-class pieces tolerate up to 9 characters between them.
    HvkFuzzyLink a = {1, 0, 4, 0, 0, 400, nullptr, 1};
    HvkFuzzyLink b = {14, 4, 4, 0, 0, 400, nullptr, 1};
    int32_t cost = 0, cov = 0;
    int bound = 0;
    EXPECT_EQ(0, hvk_FuzzyLinkAdd(&a, &b, 0, &cost, &cov, &bound));
    EXPECT_EQ(100 * 6 * 9, cost);
    EXPECT_EQ(400, cov);
    EXPECT_EQ(1, bound);
    b.pos = 15;
    EXPECT_EQ(1, hvk_FuzzyLinkAdd(&a, &b, 0, &cost, &cov, &bound));
}

TEST(FuzzyChain, UnexpectedOverlapCosts) {
    // The next group follows the previous one in the text without overlap,
    // but overlaps it by one character in the word.
    int32_t w[2] = {100, 80};
    HvkFuzzyLink prev = group(5, 0);
    HvkFuzzyLink next = group(7, 1);
    next.weights = w;
    int32_t cost = 0, cov = 0;
    int bound = 0;
    ASSERT_EQ(0, hvk_FuzzyLinkAdd(&prev, &next, 0, &cost, &cov, &bound));
    EXPECT_EQ(100 * 9, cost);
    EXPECT_EQ(80, cov);  // only its second character is new
    EXPECT_EQ(1, bound);
}

TEST(FuzzyCoverage, DocumentNeedsThePrecisionsShare) {
    int32_t s[2] = {0, 5}, e[2] = {3, 8};  // 6 of 10 characters
    int32_t cov = 0;
    EXPECT_FALSE(hvk_FuzzyCoverageEnough(s, e, 2, 10, 80, 0, &cov));
    EXPECT_EQ(600, cov);
    EXPECT_TRUE(hvk_FuzzyCoverageEnough(s, e, 2, 10, 60, 0, &cov));
    // Stop-word pieces count as covered.
    EXPECT_TRUE(hvk_FuzzyCoverageEnough(s, e, 2, 10, 80, 200, &cov));
    EXPECT_EQ(2, hvk_FuzzyAllowedMisses(10, 80));
    EXPECT_EQ(0, hvk_FuzzyAllowedMisses(10, 100));
    EXPECT_EQ(3, hvk_FuzzyAllowedMisses(10, 65));
}

}  // namespace
