// Fuzzy candidates: lattice scoring of one vocabulary entry against the
// groups of a segment (equal words, transpositions, extra characters,
// limits), the segment threshold and the dropping of covered candidates.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/words/hvkfuzzc.h"

namespace {

// A segment's groups of key length k, positioned in one vocabulary entry
// whose text is start marker, word, end marker (start marker at 1).
struct Entry {
    std::string word, text;
    int32_t k;
    std::vector<std::vector<int32_t>> pos;
    std::vector<HvkFuzzyGroup> groups;
    bool swaps = true;

    Entry(const std::string& w, const std::string& vocab, int32_t keyLen)
        : word(w), text("^" + vocab + "$"), k(keyLen) {
        for (int32_t s = 0; s + k <= static_cast<int32_t>(word.size()); ++s) {
            std::vector<int32_t> p;
            std::string gram = word.substr(s, k);
            for (size_t at = text.find(gram); at != std::string::npos; at = text.find(gram, at + 1))
                p.push_back(static_cast<int32_t>(at) + 1);
            pos.push_back(p);
        }
        for (size_t i = 0; i < pos.size(); ++i) {
            HvkFuzzyGroup g = {};
            g.start = static_cast<int16_t>(i);
            g.end = static_cast<int16_t>(i + k);
            g.len = static_cast<int16_t>(k);
            g.pos = pos[i].data();
            g.npos = static_cast<int32_t>(pos[i].size());
            groups.push_back(g);
        }
    }
    int32_t endPos() const { return static_cast<int32_t>(text.size()); }

    static int swapAt(void* ctx, int32_t start, int32_t p) {
        auto* e = static_cast<Entry*>(ctx);
        if (!e->swaps || start + e->k > static_cast<int32_t>(e->word.size())) return 0;
        std::string g = e->word.substr(start, e->k);
        std::swap(g[e->k - 1], g[e->k - 2]);
        return p >= 1 && e->text.compare(p - 1, e->k, g) == 0;
    }
};

class FuzzyCand : public ::testing::Test {
protected:
    HvkFuzzyLattice lat;
    HvkFuzzyCandList list = {};
    HvkStatus st = {};
    // The defaults of the fuzzy matching: nothing before, 4 after.
    HvkFuzzyLimits lim = {-1, 0, 4, 0, 1};

    void SetUp() override { hvk_FuzzyLatticeInit(&lat); }
    void TearDown() override {
        hvk_FuzzyLatticeFree(&lat);
        hvk_FuzzyCandListFree(&list);
    }
    void score(Entry& e, int32_t threshold, int32_t entry = 7) {
        hvk_FuzzyEntryScore(threshold, e.groups.data(), static_cast<int32_t>(e.groups.size()), e.k,
                            &Entry::swapAt, &e, entry, e.endPos(), &lim, &lat, &list, &st);
        ASSERT_EQ(0, st.retcode);
    }
};

TEST_F(FuzzyCand, EqualWordScoresOneHundred) {
    Entry e("abcde", "abcde", 3);
    score(e, 80);
    ASSERT_EQ(1, list.count);
    const HvkFuzzyCand& c = list.cand[0];
    EXPECT_EQ(0, c.kind);
    EXPECT_EQ(7, c.entry);
    EXPECT_EQ(0, c.before);
    EXPECT_EQ(0, c.after);
    EXPECT_EQ(5, c.match_end);
    EXPECT_EQ(500, c.score);  // 100 per character
    EXPECT_EQ(5, c.word_len);
    EXPECT_EQ(0, c.span_start);
    EXPECT_EQ(5, c.span_end);
}

TEST_F(FuzzyCand, TranspositionEarnsABonusWhenTheSwappedGroupExists) {
    Entry e("abcdefgh", "abcedfgh", 3);
    score(e, 50);
    ASSERT_EQ(1, list.count);
    EXPECT_EQ(700, list.cand[0].score);  // (12 + 12 + 4) * 25: sim 87

    hvk_FuzzyCandListFree(&list);
    e.swaps = false;
    score(e, 50);
    ASSERT_EQ(1, list.count);
    EXPECT_EQ(500, list.cand[0].score);  // penalty 4 instead: sim 62
}

TEST_F(FuzzyCand, ExtraCharactersCostTwoPointsEachAndThreeBreakThePath) {
    struct Case {
        const char* vocab;
        int32_t count;
        int16_t score;
    } cases[] = {{"abcxdef", 1, 550}, {"abcxydef", 1, 500}, {"abcxyzdef", 0, 0}};
    for (const Case& c : cases) {
        Entry e("abcdef", c.vocab, 3);
        score(e, 50);
        ASSERT_EQ(c.count, list.count) << c.vocab;
        if (c.count) {
            EXPECT_EQ(c.score, list.cand[0].score) << c.vocab;
            EXPECT_EQ(0, list.cand[0].after) << c.vocab;
        }
        hvk_FuzzyCandListFree(&list);
    }
}

TEST_F(FuzzyCand, LimitsOnCharactersAroundTheMatch) {
    // Two characters after the match pass the default limit of 4; a
    // character before it never does.
    Entry after("abcde", "abcdexy", 3);
    score(after, 80);
    ASSERT_EQ(1, list.count);
    EXPECT_EQ(2, list.cand[0].after);
    EXPECT_EQ(7, list.cand[0].word_len);
    hvk_FuzzyCandListFree(&list);

    Entry before("abcde", "xabcde", 3);
    score(before, 80);
    EXPECT_EQ(0, list.count);

    Entry tooLong("abcde", "abcdevwxyz", 3);
    score(tooLong, 80);
    EXPECT_EQ(0, list.count);
}

TEST_F(FuzzyCand, EntryWithoutTheSegmentsFirstOrLastGroupIsNoCandidate) {
    Entry e("abcdefg", "bcdef", 3);
    score(e, 50);
    EXPECT_EQ(0, list.count);
    lim.anchor = 0;  // unanchored: inner paths start nodes, still refused
    score(e, 50);
    EXPECT_EQ(0, list.count);
}

TEST_F(FuzzyCand, UnanchoredPathBelowTheThresholdIsKindOne) {
    // The word's head alone is in the vocabulary word: the path starts at
    // the segment's start but covers 4 of 8 characters.
    lim.anchor = 0;
    Entry e("abcdwxyz", "abcd", 3);
    score(e, 80);
    ASSERT_EQ(1, list.count);
    EXPECT_EQ(1, list.cand[0].kind);
    EXPECT_EQ(0, list.cand[0].anchor);
    EXPECT_EQ(4, list.cand[0].span_end);
}

TEST(FuzzyThreshold, SegmentThreshold) {
    EXPECT_EQ(80, hvk_FuzzySegmentThreshold(80, 10, 10));
    EXPECT_EQ(60, hvk_FuzzySegmentThreshold(80, 5, 10));
    EXPECT_EQ(50, hvk_FuzzySegmentThreshold(80, 2, 10));  // never below min(p, 50)
    EXPECT_EQ(30, hvk_FuzzySegmentThreshold(30, 2, 10));
}

TEST(FuzzyCandDrop, CoveredCandidatesOfOneEntryAreDropped) {
    auto cand = [](int32_t entry, int16_t s, int16_t e, int16_t score) {
        HvkFuzzyCand c = {};
        c.entry = entry;
        c.span_start = s;
        c.span_end = e;
        c.score = score;
        return c;
    };
    HvkFuzzyCand c[] = {cand(4, 1, 4, 300), cand(4, 0, 5, 500), cand(4, 1, 3, 600), cand(2, 1, 4, 100)};
    int32_t n = hvk_FuzzyCandDropCovered(c, 4);
    ASSERT_EQ(3, n);
    EXPECT_EQ(2, c[0].entry);
    EXPECT_EQ(0, c[1].span_start);  // entry 4, widest first
    EXPECT_EQ(600, c[2].score);     // covered but scoring higher: kept
}

}  // namespace

// ---- over the vocabulary index of an index made by the creation road ----

#include <filesystem>

#include "engine/hvkapi.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

class FuzzyLoop : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        // Vocabulary records: ABCDE 0, ABCDEX 2, ABCEDFGH 4, ABCXDE 6, ZZZ 8.
        HvkStatus st =
            buildSmallIndex(out, wrk, "b", smallIndexParm(), {"abcde abcxde", "abcdex zzz", "abcedfgh"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
    }
    void TearDown() override {
        closePart(xpart);
        ScratchDir::TearDown();
    }
    HvkOpenPart xpart{};
};

TEST_F(FuzzyLoop, CandidatesOfASegment) {
    std::string t;
    for (char c : std::string("ABCDE")) t += std::string{c, 2};
    std::vector<HvkFuzzyGroupKey> g;
    for (int16_t i = 0; i + 3 <= 5; ++i)
        g.push_back({reinterpret_cast<const uint8_t*>(t.data()) + 2 * i, i, static_cast<int16_t>(i + 3), 3});
    HvkFuzzyLimits lim = {-1, 0, 4, 0, 1};
    HvkFuzzyCandList list = {};
    HvkStatus st{};
    hvk_FuzzyLoopX(80, g.data(), static_cast<int32_t>(g.size()), &xpart, &lim, &list, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_EQ(2, list.count);
    EXPECT_EQ(0, list.cand[0].entry);  // the equal word
    EXPECT_EQ(500, list.cand[0].score);
    EXPECT_EQ(0, list.cand[0].after);
    EXPECT_EQ(2, list.cand[1].entry);  // one character more at its end
    EXPECT_EQ(1, list.cand[1].after);
    EXPECT_EQ(6, list.cand[1].word_len);
    hvk_FuzzyCandListFree(&list);
}

TEST_F(FuzzyLoop, ShortSegmentsAreLookedUpAsWholeWords) {
    std::string t = std::string{'Z', 2} + std::string{'Z', 2} + std::string{'Z', 2};
    HvkFuzzyCand tmpl = {};
    tmpl.kind = 0;
    tmpl.score = 300;
    tmpl.anchor = -1;
    HvkFuzzyCandList list = {};
    HvkStatus st{};
    hvk_FuzzyShortLookup(reinterpret_cast<const uint8_t*>(t.data()), 6, &xpart, &list, &tmpl, &setMark, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_EQ(1, list.count);
    EXPECT_EQ(8, list.cand[0].entry);
    EXPECT_EQ(300, list.cand[0].score);
    hvk_FuzzyCandListFree(&list);
    // Part of a vocabulary word is no whole word.
    hvk_FuzzyShortLookup(reinterpret_cast<const uint8_t*>(t.data()), 4, &xpart, &list, &tmpl, &setMark, &st);
    EXPECT_EQ(0, list.count);
}

TEST_F(FuzzyLoop, TranspositionThroughTheSwappedGroup) {
    std::string t;
    for (char c : std::string("ABCDEFGH")) t += std::string{c, 2};
    std::vector<HvkFuzzyGroupKey> g;
    for (int16_t i = 0; i + 3 <= 8; ++i)
        g.push_back({reinterpret_cast<const uint8_t*>(t.data()) + 2 * i, i, static_cast<int16_t>(i + 3), 3});
    HvkFuzzyLimits lim = {-1, 0, 4, 0, 1};
    HvkFuzzyCandList list = {};
    HvkStatus st{};
    hvk_FuzzyLoopX(50, g.data(), static_cast<int32_t>(g.size()), &xpart, &lim, &list, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // Shorter vocabulary words that share the head qualify at 50 too; the
    // transposed one scores (12 + 12 + 4) x 25.
    int found = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.cand[i].entry == 4) {
            ++found;
            EXPECT_EQ(700, list.cand[i].score);  // CED stands where CDE's swap would
            EXPECT_EQ(8, list.cand[i].span_end);
        }
    EXPECT_EQ(1, found);
    hvk_FuzzyCandListFree(&list);
}

}  // namespace
