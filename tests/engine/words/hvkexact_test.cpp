// Exact matching of segmented words over an index made by the creation
// road with its vocabulary index: whole vocabulary words, masks, pieces of
// other characters with their overlap, mixed words, stop-word gaps, void
// words and the refused masked first piece.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/build/hvkstop.h"
#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "engine/words/hvkexact.h"
#include "tests/engine/dirty_stack.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

using Hits = std::vector<std::pair<int32_t, int32_t>>;

class Exact : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        spit(path("stop.txt"), "the\n");
        std::string sp = path("stop.txt");
        HvkStopWordList lists[1] = {};
        lists[0].pszStopWordList = sp.c_str();
        HvkCreateParm parm = smallIndexParm();
        parm.stop_word_list_num = 1;
        parm.paStopWordList = lists;
        HvkStatus st = buildSmallIndex(
            out, wrk, "b", parm,
            {"abxcd abcd", "abxxcd zabxcd", "abycde", "x #$%&() y", "q ab#$% z", "pre the post", "the"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(main, out, "b", HVK_GEN_MAIN, 0);
        openPart(xpart, out, "b", HVK_GEN_MAIN, 1);
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
        hvk_WordResultClear(&w);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(main);
        closePart(xpart);
        ScratchDir::TearDown();
    }
    void open(const std::string& text, int32_t lead = 0, int32_t trail = 0) {
        wtext = letterCells(text);
        HvkExactWord ew{};
        ew.text = reinterpret_cast<const uint8_t*>(wtext.data());
        ew.len = static_cast<int32_t>(wtext.size());
        ew.width = 2;
        ew.mask_any[0] = '*';
        ew.mask_any[1] = 4;
        ew.mask_one[0] = '?';
        ew.mask_one[1] = 4;
        ew.lead = lead;
        ew.trail = trail;
        ew.segmenter = &hvk_NextWordCells;
        ew.set_mark = marker;
        ew.test_mark = &testMark;
        hvk_WordResultClear(&w);
        st = {};
        if (marker == &hvk_CellSetMark) dirtyStack();
        hvk_ExactMix(&ew, &w, &main, &xpart, &ctx, &st, 0);
    }
    Hits all(std::vector<int>* lens = nullptr) {
        Hits v;
        for (int i = 0; i < 100 && w.next != nullptr; ++i) {
            w.next(&w, &main, nullptr, nullptr, -1, 0, &st);
            if (st.retcode != 0 || w.cur_doc == HVK_DOC_END) break;
            v.emplace_back(w.cur_doc, w.cur_pos);
            if (lens) lens->push_back(w.cur_val.len);
        }
        return v;
    }
    HvkOpenPart main{}, xpart{};
    HvkResultOut ctx{};
    HvkWordResult w;
    HvkStatus st{};
    std::string wtext;
    HvkCellSetMarkFn marker = &setMark;
};

TEST_F(Exact, WholeVocabularyWord) {
    open("abcd");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::vector<int> lens;
    EXPECT_EQ((Hits{{0, 6}}), all(&lens));
    EXPECT_EQ((std::vector<int>{4}), lens);
    open("abc");  // not a vocabulary word of its own
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(Hits{}, all());
}

TEST_F(Exact, MaskedWords) {
    open("ab*");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((Hits{{0, 1}, {0, 6}, {1, 1}, {2, 1}, {4, 2}}), all());  // ab itself too
    open("ab?cd");
    EXPECT_EQ((Hits{{0, 1}}), all());
}

TEST_F(Exact, OtherCharactersInOverlappingPieces) {
    open("#$%&");  // #$% and $%& overlapping by two characters
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::vector<int> lens;
    EXPECT_EQ((Hits{{3, 2}}), all(&lens));
    EXPECT_EQ((std::vector<int>{4}), lens);
    open("ab#$%");  // a vocabulary word followed directly by other characters
    EXPECT_EQ((Hits{{4, 2}}), all(&lens));
}

TEST_F(Exact, StopWordsLeaveTheirGap) {
    open("pre the post");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::vector<int> lens;
    EXPECT_EQ((Hits{{5, 1}}), all(&lens));
    EXPECT_EQ((std::vector<int>{10}), lens);
    EXPECT_EQ(0x02, st.retrieve_status & 0x02);
    // Only stop words: the word is void and stands for every document.
    open("the");
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, w.void_flag);
    EXPECT_EQ(7u, all().size());
}

// The engine's marker writer sets only a marker cell's first byte: the key
// around it must already be clear, whatever the stack held before.
TEST_F(Exact, VocabularyKeysWithTheEngineMarkerWriter) {
    marker = &hvk_CellSetMark;
    const std::pair<const char*, Hits> cases[] = {
        {"abcd", {{0, 6}}},
        {"ab*", {{0, 1}, {0, 6}, {1, 1}, {2, 1}, {4, 2}}},
        {"ab?cd", {{0, 1}}},
        {"ab#$%", {{4, 2}}},
    };
    for (const auto& [word, want] : cases) {
        open(word);
        ASSERT_EQ(0, st.retcode) << word << " " << st.errcode;
        EXPECT_EQ(want, all()) << word;
    }
}

TEST_F(Exact, MaskedFirstPieceWithLeadingAllowanceIsRefused) {
    open("*ab", 3, 0);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(139, st.errcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
}

}  // namespace
