// Masked matching in the X-index of an index made by the creation road:
// one-character masks, any-string masks at either end, the output limit and
// pieces the vocabulary lacks; the chain of a pattern's pieces found in
// steps linear in their positions, and the walk's interrupt test.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/words/hvkmask.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/search_fixture.h"
#include "tests/engine/small_index.h"

namespace {

const uint8_t kAny[2] = {'*', 4};
const uint8_t kOne[2] = {'?', 4};

class MaskMatch : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        // Vocabulary entries are the variable-key records, two per word here:
        // ABCD 0, ABXCD 2, ABXXCD 4, ABYCDE 6, ZABXCD 8.
        HvkStatus st = buildSmallIndex(out, wrk, "b", smallIndexParm(),  // with the vocabulary index
                                       {"abxcd abcd", "abxxcd zabxcd", "abycde"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
    }
    void TearDown() override {
        closePart(xpart);
        ScratchDir::TearDown();
    }
    // Pattern cells: '^' start marker, '$' end marker, '*' and '?' masks,
    // letters as the index stores them.
    std::vector<int32_t> match(const std::string& p, int32_t limit = 0, char* stop = nullptr) {
        std::string cells;
        for (char c : p) {
            if (c == '^')
                cells += std::string{static_cast<char>(xpart.info.format[0]), 0};
            else if (c == '$')
                cells += std::string{static_cast<char>(xpart.info.format[1]), 0};
            else if (c == '*' || c == '?')
                cells += std::string{c, 4};
            else
                cells += std::string{static_cast<char>(c - 32), 2};
        }
        HvkResultOut out{};
        HvkStatus st{};
        hvk_ResultOutOpen(&out, nullptr, limit, nullptr, 0, nullptr, &st);
        hvk_XIndexMaskMatch(reinterpret_cast<const uint8_t*>(cells.data()),
                            static_cast<int32_t>(cells.size()), 2, &xpart, kAny, kOne, &out, &testMark,
                            nullptr, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::vector<int32_t> v;
        for (int32_t i = 0; i < out.in_memory; ++i) v.push_back(hvk_ResultEntryAt(&out, i)->doc);
        if (stop) *stop = out.stop;
        hvk_ResultOutFree(&out);
        return v;
    }
    HvkOpenPart xpart{};
};

TEST_F(MaskMatch, OneCharacterMasksFixTheDistance) {
    EXPECT_EQ((std::vector<int32_t>{2}), match("^ab?cd$"));
    EXPECT_EQ((std::vector<int32_t>{4}), match("^ab??cd$"));
    EXPECT_EQ((std::vector<int32_t>{0}), match("^abcd$"));
}

TEST_F(MaskMatch, AnyStringMasksFreeEitherEnd) {
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 6}), match("^ab*$"));  // begins with ab
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4, 8}), match("^*cd$"));  // ends with cd
    EXPECT_EQ((std::vector<int32_t>{2, 4, 8}), match("^*bx*$"));    // holds bx
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4}), match("^ab*cd$"));   // any run between, none included
    EXPECT_EQ((std::vector<int32_t>{0, 2, 4}), match("^ab**cd$"));  // two in a row are one
}

TEST_F(MaskMatch, LimitAndMissingPieces) {
    char stop = 0;
    EXPECT_EQ((std::vector<int32_t>{0, 2}), match("^ab*$", 2, &stop));
    EXPECT_EQ('Y', stop);
    EXPECT_TRUE(match("^qq*$").empty());
}

// The pieces of "%a" n times and "%b" in the entry of a word "abab...ab"
// of 120 letters (start marker at 1, the letters from 2), as the match
// cuts them: every "a" or "b" at least one position behind the piece
// before, at most the mask span.
struct Alternating {
    std::vector<std::vector<int32_t>> pos;
    std::vector<int32_t> least, greatest;
    int64_t positions = 0;
    explicit Alternating(int32_t runs) {
        std::vector<int32_t> as, bs;
        for (int32_t p = 2; p <= 121; p += 2) {
            as.push_back(p);
            bs.push_back(p + 1);
        }
        for (int32_t j = 0; j <= runs; ++j) {
            pos.push_back(j < runs ? as : bs);
            least.push_back(j == 0 ? 0 : 1);
            greatest.push_back((j == 0 ? 0 : 1) + HVK_MASK_SPAN);
            positions += static_cast<int64_t>(pos.back().size());
        }
    }
};

TEST(MaskChain, AChainIsFoundOrRefusedInStepsLinearInThePositions) {
    for (int32_t runs : {1, 59, 60, 61, 63, 200}) {
        Alternating a(runs);
        int64_t steps = 0;
        const bool fits =
            hvk_MaskChainFits(a.pos, a.least.data(), a.greatest.data(), 2, 2 + HVK_MASK_SPAN, &steps);
        EXPECT_EQ(runs <= 60, fits) << runs;
        EXPECT_LE(steps, 2 * a.positions) << runs;
    }
    // Fixed distances keep their exact place: "a?b" and "a??b" with "a" at
    // 2 or 6 and "b" at 4 or 9.
    const std::vector<std::vector<int32_t>> pos = {{2, 6}, {4, 9}};
    const int32_t one[] = {0, 2}, two[] = {0, 3};
    auto fits = [&](const int32_t* d, int32_t lo, int32_t hi) {
        std::vector<std::vector<int32_t>> p = pos;
        return hvk_MaskChainFits(p, d, d, lo, hi, nullptr);
    };
    EXPECT_TRUE(fits(one, 2, 6));
    EXPECT_FALSE(fits(two, 2, 2));
    EXPECT_TRUE(fits(two, 2, 6));
}

// Over the index word of 120 letters "abab...ab": the mask "%a" 61 times
// and "%b" finds nothing, 60 times its row.
TEST_F(SearchIndex, AMaskOfManyAnyStringsAnswersOverALongWord) {
    std::string word;
    for (int i = 0; i < 60; ++i) word += "ab";
    const std::string other = "abba baab";
    build({word.c_str(), other.c_str()});
    for (int32_t runs : {60, 61}) {
        std::string term = "\"";
        for (int32_t i = 0; i < runs; ++i) term += "*a";
        term += "*b\"";
        Found f = search(query(term.c_str()));
        EXPECT_EQ(0, f.st.retcode) << runs;
        EXPECT_EQ(runs == 60 ? std::vector<int32_t>{0} : std::vector<int32_t>{}, f.docs) << runs;
    }
}

// The walk over the vocabulary asks the search's interrupt test as it
// goes, and its answer ends the search there.
TEST_F(SearchIndex, TheMaskWalkAsksTheInterruptTest) {
    std::string many;
    for (int i = 0; i < 600; ++i)
        many += std::string{'w', static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26), ' '};
    build({many.c_str()});
    struct Test {
        int32_t asked = 0, answerAt = 0;
        static int32_t fn(HvkSkipRequest*, void* data) {
            auto* t = static_cast<Test*>(data);
            ++t->asked;
            return t->answerAt != 0 && t->asked >= t->answerAt ? 7 : 0;
        }
    };
    auto run = [&](Test* t) {
        HvkSkipCallback cb{};
        cb.cb_func = &Test::fn;
        cb.cb_flags = HVK_SKIP_INTERRUPT;
        cb.cb_data = t;
        HvkSearchCond c = query("\"w*\"");
        c.skip_callback = &cb;
        return search(c);
    };
    Test quiet;
    Found f = run(&quiet);
    EXPECT_EQ(0, f.st.retcode);
    EXPECT_EQ(std::vector<int32_t>{0}, f.docs);
    // One ask before the word, one every 64 vocabulary entries of the walk.
    EXPECT_GE(quiet.asked, 1 + 600 / 64);
    Test stop;
    stop.answerAt = 3;
    f = run(&stop);
    EXPECT_EQ(HVK_RC_SKIP_CALLBACK, f.st.retcode);
    EXPECT_EQ(7, f.st.errcode);
    EXPECT_EQ(3, stop.asked);
}

}  // namespace
