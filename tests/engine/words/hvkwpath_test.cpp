// Word paths over a small index made by the creation road: exact pieces
// (one piece, overlapping pieces, missing keys, collecting), prefix words
// and the whole-document word.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/words/hvkweval.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"
#include "tests/engine/word_hits.h"

namespace {

using Hits = std::vector<std::pair<int32_t, int32_t>>;

// Code page 5 cells of symbol characters (class byte 4).
std::string cells(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        out += static_cast<char>(4);
    }
    return out;
}

// The four texts become documents 0 to 3, and positions count from 1. Blanks take no position: in
// "x #$% y" the # stands at 2. The expected hits of all the tests below follow from this
// numbering.
class WordPaths : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx"), wrk = path("wrk");
        HvkStatus st = buildSmallIndex(out, wrk, "b", smallIndexParm(2),  // keys of two characters
                                       {"#$%&()", "x #$% y", "%%#$%", "12345"});
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(part, out, "b");
        hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
        hvk_WordResultClear(&w);
    }
    void TearDown() override {
        // The word reads from the part, so it is ended while the part and the context are still
        // open.
        if (w.next != nullptr) w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(part);
        ScratchDir::TearDown();
    }
    // The returned word points into wtext and owns nothing. The next call of word() overwrites
    // those bytes, so a word must not be used after another one has been made.
    HvkEvalWord word(const std::string& text) {
        wtext = cells(text);
        return HvkEvalWord{reinterpret_cast<const uint8_t*>(wtext.data()), static_cast<int32_t>(wtext.size()),
                           2};
    }
    Hits all() { return nextHitsOf(w, part, st); }
    HvkOpenPart part{};
    HvkResultOut ctx{};
    HvkWordResult w;
    HvkStatus st{};
    std::string wtext;
};

TEST_F(WordPaths, ExactPieces) {
    struct Case {
        const char* text;
        Hits hits;
        int32_t docs;
    } cases[] = {
        {"#$", {{0, 1}, {1, 2}, {2, 3}}, 3},   // exactly one key
        {"#$%", {{0, 1}, {1, 2}, {2, 3}}, 3},  // two pieces overlapping by one character
        {"#$%&", {{0, 1}}, 1},
        {"$#", {}, 0},  // a key the part lacks: no hits, no failure
    };
    for (const Case& c : cases) {
        hvk_WordResultClear(&w);
        HvkEvalWord ww = word(c.text);
        hvk_PiecesOpen(&ww, &w, &part, &ctx, &st, 0, nullptr);
        ASSERT_EQ(0, st.retcode) << c.text;
        // A word without hits has its count left unchecked; the empty hit list and HVK_DOC_END say
        // enough.
        if (c.docs) {
            EXPECT_EQ(c.docs, w.doc_count) << c.text;
        }
        EXPECT_EQ(c.hits, all()) << c.text;
        EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    }
    // Hit length and similarity; a target skips ahead.
    hvk_WordResultClear(&w);
    HvkEvalWord ww = word("#$%");
    hvk_PiecesOpen(&ww, &w, &part, &ctx, &st, 0, nullptr);
    // The target (1, 0) lies before every position of document 1, so the hit of document 0 is
    // passed over and the first one in document 1 is taken.
    w.next(&w, &part, nullptr, nullptr, 1, 0, &st);
    EXPECT_EQ(1, w.cur_doc);
    EXPECT_EQ(2, w.cur_pos);
    EXPECT_EQ(3, w.cur_val.len);
    EXPECT_EQ(100, w.cur_val.sim);
}

TEST_F(WordPaths, CollectedHitsGoToTheOutput) {
    HvkResultOut out{};
    hvk_ResultOutOpen(&out, nullptr, 0, nullptr, 0, nullptr, &st);
    HvkEvalWord ww = word("$%");
    // With collecting on, the open call itself runs through the hits and writes them to out. The
    // word is left at its end, so there is nothing to step through afterwards.
    hvk_PiecesOpen(&ww, &w, &part, &ctx, &st, 1, &out);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    ASSERT_EQ(3, out.hits);
    // The # of the three texts stands at 1, 2 and 3, so "$%" begins one further on, at 2, 3 and 4.
    EXPECT_EQ(2, hvk_ResultEntryAt(&out, 0)->pos);
    EXPECT_EQ(3, hvk_ResultEntryAt(&out, 1)->pos);
    EXPECT_EQ(2, hvk_ResultEntryAt(&out, 2)->doc);
    EXPECT_EQ(4, hvk_ResultEntryAt(&out, 2)->pos);
    hvk_ResultOutFree(&out);
}

TEST_F(WordPaths, PrefixWordCollectsEveryKeyBeginningWithIt) {
    HvkEvalWord ww = word("%");
    hvk_PrefixWordOpen(&ww, &w, &part, &ctx, &st, 0, 0, nullptr);
    ASSERT_EQ(0, st.retcode);
    // The count is of documents, not hits: document 2 alone gives three of the five hits.
    EXPECT_EQ(3, w.doc_count);
    // The hits come from different keys, such as "%&" in document 0 and "%%" in document 2, and
    // still arrive in order of document and position. The % that ends document 2 is found as well,
    // at 5, though no character follows it.
    EXPECT_EQ((Hits{{0, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 5}}), all());
    // The length is that of the word searched for, one character, not that of the two-character
    // keys it was found through.
    EXPECT_EQ(1, w.cur_val.len);

    hvk_WordResultClear(&w);
    HvkEvalWord absent = word("!");
    hvk_PrefixWordOpen(&absent, &w, &part, &ctx, &st, 0, 0, nullptr);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
}

TEST_F(WordPaths, WholeDocumentWordYieldsEveryDocumentOnce) {
    hvk_WholeDocOpen(&w, &part, &ctx, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(4, w.doc_count);
    // Each document gives one hit at position 1, whatever it contains; "12345" counts like the
    // others.
    EXPECT_EQ((Hits{{0, 1}, {1, 1}, {2, 1}, {3, 1}}), all());
    // A target skips documents.
    hvk_WordResultClear(&w);
    hvk_WholeDocOpen(&w, &part, &ctx, &st);
    w.next(&w, &part, nullptr, nullptr, 2, 0, &st);
    EXPECT_EQ(2, w.cur_doc);
    EXPECT_EQ(0, w.cur_val.len);
}

TEST_F(WordPaths, ApproximateWindows) {
    // #$%&] against #$%&(): three of four windows, chained: similarity 80.
    HvkEvalWord ww = word("#$%&]");
    hvk_WindowsOpen(&ww, 80, &w, &part, &ctx, &st);
    ASSERT_EQ(0, st.retcode);
    // The first hit is taken by hand because its similarity and length have to be checked before
    // all() moves on.
    w.next(&w, &part, nullptr, nullptr, -1, 0, &st);
    EXPECT_EQ(0, w.cur_doc);
    EXPECT_EQ(1, w.cur_pos);
    // The windows "#$", "$%" and "%&" cover 4 of the 5 characters, which makes 80 percent and a
    // length of 4. Document 1 has only "#$%", 3 of 5.
    EXPECT_EQ(80, w.cur_val.sim);
    EXPECT_EQ(4, w.cur_val.len);
    // Documents covering fewer than 4 of its characters are passed over.
    EXPECT_EQ(Hits{}, all());

    hvk_WordResultClear(&w);
    // At 90 percent the 80 of document 0 is too little, so even the best match drops out.
    hvk_WindowsOpen(&ww, 90, &w, &part, &ctx, &st);
    EXPECT_EQ(Hits{}, all());
}

}  // namespace
