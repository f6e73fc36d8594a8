// Exact matching through the stem of a word-class segment, over an index
// made by the creation road with its vocabulary index: the vocabulary
// words that begin with the stem are found in the vocabulary index by a
// mask, and the stemmer keeps those it accepts.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "engine/words/hvkexact.h"
#include "tests/engine/dirty_stack.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"
#include "tests/engine/word_hits.h"

namespace {

using Hits = WordHits;

// A stemmer of English verbs: the stem is the text without its last
// character; forms are the stem with nothing, S, ED or ING behind it.
int32_t stemLen(void*, const uint8_t*, int32_t len) { return len - 2; }
int acceptForm(void* ctx, const uint8_t* key, int32_t len, int) {
    auto* seen = static_cast<std::vector<std::string>*>(ctx);
    std::string word;
    for (int32_t i = 0; i + 1 < len; i += 2) word += static_cast<char>(key[i]);
    seen->push_back(word);
    std::string rest = word.size() >= 4 ? word.substr(4) : "?";
    return rest.empty() || rest == "S" || rest == "ED" || rest == "ING";
}

class ExactStem : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        HvkStatus bs = buildSmallIndex(out, wrk, "b", smallIndexParm(),
                                       {"walk", "walked", "walking", "walker", "wall", "talk walks"});
        ASSERT_EQ(0, bs.retcode) << bs.errcode;
        openPart(main, out, "b", HVK_GEN_MAIN, 0);
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(main);
        closePart(xpart);
        ScratchDir::TearDown();
    }
    Hits run(const std::string& text, int estimate) {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        wtext = letterCells(text);
        HvkExactWord ew{};
        ew.text = reinterpret_cast<const uint8_t*>(wtext.data());
        ew.len = static_cast<int32_t>(wtext.size());
        ew.width = 2;
        ew.segmenter = &hvk_NextWordCells;
        ew.set_mark = &hvk_CellSetMark;  // the engine's: it sets only the marker byte
        ew.test_mark = &testMark;
        ew.stem_len = &stemLen;
        ew.stem_accept = &acceptForm;
        ew.stem_ctx = &seen;
        hvk_WordResultClear(&w);
        st = {};
        seen.clear();
        dirtyStack();  // a key buffer left unclear then shows
        hvk_ExactMix(&ew, &w, &main, &xpart, &ctx, &st, estimate);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        return estimate ? Hits{} : wordHits(w, &main, st);
    }
    HvkOpenPart main{}, xpart{};
    HvkResultOut ctx{};
    HvkWordResult w{};
    HvkStatus st{};
    std::string wtext;
    std::vector<std::string> seen;
};

TEST_F(ExactStem, FormsOfTheStemThatTheStemmerAccepts) {
    EXPECT_EQ((Hits{{0, 1, 4, 100}, {1, 1, 6, 100}, {2, 1, 7, 100}, {5, 5, 5, 100}}), run("walks", 0));
    // Every vocabulary word behind WALK was offered, WALL and TALK not.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<std::string>{"WALK", "WALKED", "WALKER", "WALKING", "WALKS"}), seen);
}

TEST_F(ExactStem, NoStemForShortWordsOrEstimates) {
    // Two characters: looked up as they stand.
    EXPECT_EQ(Hits{}, run("wa", 0));
    EXPECT_TRUE(seen.empty());
    // An estimate takes the word itself, without the stemmer.
    run("walked", 1);
    EXPECT_TRUE(seen.empty());
    ASSERT_NE(nullptr, w.state);
    auto* s = static_cast<HvkExactMixState*>(w.state);
    ASSERT_EQ(1, s->kept_count);
    EXPECT_EQ(1, s->kept[0].cur.count);
    hvk_ExactMixStateFree(&w, &st);
}

}  // namespace
