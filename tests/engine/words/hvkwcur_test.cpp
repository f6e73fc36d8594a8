// Word cursors: the list builder's steps, the order of cursors with its
// re-insertion, and the shared read buffer of spilled entries.
#include "engine/words/hvkwcur.h"

#include <tuple>
#include <utility>
#include <vector>

#include "tests/engine/boundary_part.h"
#include "tests/engine/fs_fixture.h"

namespace {

using Hits = std::vector<std::pair<int32_t, int32_t>>;

// A word whose next-hit operation walks a fixed list of hits.
struct ListWord {
    Hits hits;
    size_t at = 0;
    static void next(HvkWordResult* w, HvkOpenPart*, void*, HvkResultOut*, int32_t doc, int32_t pos,
                     HvkStatus*) {
        auto* s = static_cast<ListWord*>(w->state);
        if (doc == HVK_DOC_END) {
            hvk_EndOfHits(w);
            return;
        }
        if (doc >= 0 && w->cur_doc >= 0 && std::make_pair(w->cur_doc, w->cur_pos) >= std::make_pair(doc, pos))
            return;
        while (s->at < s->hits.size() && doc >= 0 && s->hits[s->at] < std::make_pair(doc, pos)) ++s->at;
        if (s->at >= s->hits.size()) {
            hvk_EndOfHits(w);
            return;
        }
        w->cur_doc = s->hits[s->at].first;
        w->cur_pos = s->hits[s->at].second;
        w->cur_val.len = 1;
        ++s->at;
    }
};

void attach(HvkWordResult& w, ListWord& l) {
    hvk_WordResultClear(&w);
    w.state = &l;
    w.next = &ListWord::next;
}

TEST(WordCursors, StepsOfTheListBuilder) {
    ListWord l{{{1, 3}, {5, 2}, {5, 9}, {8, 1}}};
    HvkWordResult w;
    attach(w, l);
    HvkStatus st{};
    HvkPostCursor cur{5, 1, HVK_SEG_END, 5, 0, 0};
    hvk_WordStep(&w, HVK_STEP_NEXT, &cur, nullptr, nullptr, &st);
    EXPECT_EQ(1, w.view_doc);
    EXPECT_EQ(3, w.view_pos);
    hvk_WordStep(&w, HVK_STEP_DOC_START, &cur, nullptr, nullptr, &st);
    EXPECT_EQ(5, w.view_doc);
    EXPECT_EQ(2, w.view_pos);
    // Past the document: without boundary list the segment end is 0x3ffffffe.
    hvk_WordStep(&w, HVK_STEP_DOC_PAST, &cur, nullptr, nullptr, &st);
    EXPECT_EQ(8, w.view_doc);
    EXPECT_EQ(1, w.view_pos);
    // A check target below the current document means the next hit.
    w.check_doc = 2;
    w.check_pos = 1;
    hvk_WordStep(&w, HVK_STEP_CHECK, &cur, nullptr, nullptr, &st);
    EXPECT_EQ(HVK_DOC_END, w.view_doc);
    EXPECT_EQ('Y', w.end_flag);

    ListWord l2{{{1, 3}, {5, 2}, {5, 9}}};
    attach(w, l2);
    hvk_WordStep(&w, HVK_STEP_NEXT, &cur, nullptr, nullptr, &st);
    w.check_doc = 5;
    w.check_pos = 5;
    hvk_WordStep(&w, HVK_STEP_CHECK, &cur, nullptr, nullptr, &st);
    EXPECT_EQ(5, w.view_doc);
    EXPECT_EQ(9, w.view_pos);
}

TEST(WordCursors, OrderAndReinsertion) {
    std::vector<ListWord> lists = {{{{4, 1}, {9, 1}}}, {{{2, 7}}}, {{{4, 1}, {4, 8}}}, {{{3, 3}, {6, 6}}}};
    std::vector<HvkWordResult> w(4);
    HvkStatus st{};
    HvkPostCursor cur{};
    for (int i = 0; i < 4; ++i) {
        attach(w[i], lists[i]);
        hvk_WordStep(&w[i], HVK_STEP_NEXT, &cur, nullptr, nullptr, &st);
    }
    w[2].over_doc = 1;  // an overflow pair sorts after equal positions
    int32_t order[4] = {0, 1, 2, 3};
    hvk_WordCursorsSort(w.data(), order, 4);
    EXPECT_EQ((std::vector<int32_t>{1, 3, 0, 2}), std::vector<int32_t>(order, order + 4));

    // Word 1 runs out, word 3 moves to (6, 6).
    hvk_WordStep(&w[1], HVK_STEP_NEXT, &cur, nullptr, nullptr, &st);
    hvk_WordStep(&w[3], HVK_STEP_NEXT, &cur, nullptr, nullptr, &st);
    int32_t live = 4;
    hvk_WordCursorsReorder(&live, 2, order, w.data());
    EXPECT_EQ(3, live);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 1}), std::vector<int32_t>(order, order + 4));
}

class WordCursorBuffer : public ScratchDir {};

TEST_F(WordCursorBuffer, SpilledEntriesShareOneBuffer) {
    HvkResultOut ctx{};
    HvkStatus st{};
    hvk_ResultOutOpen(&ctx, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    ctx.mem_limit = 16;
    ctx.first_capacity = 16;
    std::vector<HvkResultEntry> batch(10016);
    for (size_t i = 0; i < batch.size(); ++i) batch[i] = {static_cast<int32_t>(i), 1, 1, 100, 0, 0, 0};
    for (int i = 0; i < 16; ++i) hvk_ResultAppend(&batch[i], 1, &ctx, &st);
    hvk_ResultAppend(&batch[16], 10000, &ctx, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(16, ctx.in_memory);
    hvk_BufClose(ctx.file);  // the word paths are done writing
    ctx.file = nullptr;

    std::vector<HvkWordResult> w(3);
    for (auto& x : w) hvk_WordResultClear(&x);
    w[0].counter_start = 0;
    w[0].cand_share = 8;
    w[1].counter_start = 8;
    w[1].cand_share = 8;
    w[2].counter_start = 16;
    w[2].cand_share = 10000;
    hvk_WordCursorsPrepare(w.data(), 3, &ctx, nullptr, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    ASSERT_NE(nullptr, ctx.word_buf);
    ASSERT_NE(nullptr, ctx.file);
    EXPECT_EQ(4096, ctx.word_buf_size);
    EXPECT_EQ(nullptr, w[0].buf_start);
    EXPECT_EQ(4096, w[2].buf_entries);
    EXPECT_EQ(16, w[2].entry_cursor);
    EXPECT_EQ(-1, w[1].view_doc);
    hvk_WordCursorsClose(w.data(), 3, &ctx);
    EXPECT_EQ(nullptr, ctx.word_buf);
    EXPECT_EQ(nullptr, w[2].buf_start);
    hvk_ResultOutFree(&ctx);

    // Everything in memory: no file, no buffer.
    HvkResultOut mem{};
    hvk_ResultOutOpen(&mem, nullptr, 0, nullptr, 0, nullptr, &st);
    hvk_ResultAppend(&batch[0], 4, &mem, &st);
    w[0].cand_share = 4;
    hvk_WordCursorsPrepare(w.data(), 1, &mem, nullptr, &st);
    EXPECT_EQ(nullptr, mem.word_buf);
    EXPECT_EQ(nullptr, mem.file);
    hvk_ResultOutFree(&mem);
}

// ---- words translated through a boundary reader of their own ----

using View = std::tuple<int32_t, int32_t, int32_t, int32_t>;  // document, position, overflow pair

View viewOf(const HvkWordResult& w) { return View{w.view_doc, w.view_pos, w.over_doc, w.over_pos}; }

class BoundaryWords : public BoundaryPart {
protected:
    void TearDown() override {
        hvk_WordCursorsClose(w.data(), (int32_t)w.size(), &ctx);
        BoundaryPart::TearDown();
    }
    // Words of the given types over the lists; prepared on the part.
    void prepare(const std::vector<uint8_t>& types) {
        w.resize(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            attach(w[i], lists[i]);
            w[i].type = types[i];
        }
        hvk_WordCursorsPrepare(w.data(), (int32_t)w.size(), &ctx, &part, &st);
        ASSERT_EQ(0, st.retcode);
    }
    std::vector<ListWord> lists;
    std::vector<HvkWordResult> w;
    HvkResultOut ctx{};
    HvkStatus st{};
    HvkPostCursor cur{};
};

// Reported documents and positions become postings: a position past its
// segment's end stops at the closing entry with the excess + 1; a reported
// document the list lacks stands on the entry that passed it with the
// overflow pair (n + 1, r); a reader that runs out leaves the word on
// document 0x7fffffff, which no posting has.
TEST_F(BoundaryWords, TranslationThroughTheWordsOwnReader) {
    lists = {{{{1, 2}, {1, 7}, {2, 3}, {6, 1}, {7, 4}, {8, 2}, {0x7ffffff1, 5}, {0x7ffffffe, 1}}},
             {{{0, 1}}}};
    prepare({'B', 'W'});
    ASSERT_NE(nullptr, w[0].own_boundary);
    EXPECT_EQ(nullptr, w[1].own_boundary);
    const View expected[] = {
        {0, 6, 0, 0}, {0, 9, 0, 3}, {0, 12, 0, 0},     {3, 2, 7, 1},
        {3, 6, 0, 0}, {4, 5, 0, 0}, {9, 100005, 0, 0}, {HVK_DOC_END, 1, HVK_DOC_END, 1},
    };
    for (const View& v : expected) {
        hvk_WordStep(&w[0], HVK_STEP_NEXT, &cur, &part, nullptr, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(v, viewOf(w[0]));
        EXPECT_EQ('N', w[0].end_flag);
        EXPECT_EQ(std::make_pair(w[0].cur_doc, w[0].cur_pos), std::make_pair(w[0].tr_doc, w[0].tr_pos));
    }
    hvk_WordStep(&w[0], HVK_STEP_NEXT, &cur, &part, nullptr, &st);
    EXPECT_EQ('Y', w[0].end_flag);
}

// Moves in reported documents: to the cursor's segment, past it, and to the
// hit after the translated one.
TEST_F(BoundaryWords, StepsUseReportedDocuments) {
    lists = {{{{1, 2}, {5, 1}, {6, 1}, {7, 4}, {8, 2}}}};
    prepare({'B'});
    hvk_WordStep(&w[0], HVK_STEP_NEXT, &cur, &part, nullptr, &st);
    cur = HvkPostCursor{0, 0, 4, 5, 0, 0};
    hvk_WordStep(&w[0], HVK_STEP_DOC_START, &cur, &part, nullptr, &st);
    EXPECT_EQ((View{3, 1, 0, 0}), viewOf(w[0]));
    hvk_WordStep(&w[0], HVK_STEP_DOC_PAST, &cur, &part, nullptr, &st);
    EXPECT_EQ((View{3, 2, 7, 1}), viewOf(w[0]));
    w[0].check_doc = 0;  // not used with a reader of its own
    hvk_WordStep(&w[0], HVK_STEP_CHECK, &cur, &part, nullptr, &st);
    EXPECT_EQ((View{3, 6, 0, 0}), viewOf(w[0]));
    EXPECT_EQ(0, st.retcode);
}

// The builder's order: (document, position, overflow pair, hit length). A
// hit without a segment sorts after the hits of its posting position, a
// word whose reader ran out after every hit.
TEST_F(BoundaryWords, OrderWithTheOverflowPair) {
    lists = {{{{6, 1}}}, {{{3, 2}}}, {{{3, 3}}}, {{{0x7ffffffe, 1}}}, {{{9, 1}}}};
    prepare({'B', 'W', 'W', 'B', 'W'});
    for (auto& x : w) hvk_WordStep(&x, HVK_STEP_NEXT, &cur, &part, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    int32_t order[5] = {0, 1, 2, 3, 4};
    hvk_WordCursorsSort(w.data(), order, 5);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 4, 3}), std::vector<int32_t>(order, order + 5));
    // At the posting (3, 2) the plain word lies in segment 5 (the entry of
    // 7 closes it), the translated word in its own, the missing 6.
    HvkListReader r{};
    HvkIndexDesc d{};
    HvkPostCursor c{};
    hvk_PostCursorOpen(&part, &r, &d, &c, &st);
    hvk_PostCursorSeek(&part, &r, &d, w[1].view_doc, w[1].view_pos, &w[1], &c, &st);
    EXPECT_EQ(5, c.segNo);
    hvk_PostCursorSeek(&part, &r, &d, w[0].view_doc, w[0].view_pos, &w[0], &c, &st);
    EXPECT_EQ(6, c.segNo);
    EXPECT_EQ(1, c.relPos);
    EXPECT_EQ(0, st.retcode);
    hvk_PostCursorClose(&part, &r, &d);
}

// A part without a boundary list gives no word a reader; past a document
// (segment end 0x3ffffffe) the whole-document word goes to the next one.
TEST_F(ScratchDir, WholeDocWordStepsPastAPlainDocument) {
    {
        PartWriter pw(dir, "idx");
        pw.special(HVK_SPECIAL_ALL_DOCS, {{2, {1}}, {5, {1}}});
        pw.finish(2);
    }
    HvkOpenPart part;
    openPart(part, dir, "idx");
    HvkStatus st{};
    HvkResultOut ctx{};
    HvkWordResult w;
    hvk_WordResultClear(&w);
    hvk_WholeDocOpen(&w, &part, &ctx, &st);
    w.type = 'B';  // no boundary list: no reader of its own, whatever the type
    hvk_WordCursorsPrepare(&w, 1, &ctx, &part, &st);
    EXPECT_EQ(nullptr, w.own_boundary);
    HvkListReader r{};
    HvkIndexDesc d{};
    HvkPostCursor c{};
    hvk_PostCursorOpen(&part, &r, &d, &c, &st);
    EXPECT_EQ(HVK_SEG_END, c.segEnd);
    hvk_WordStep(&w, HVK_STEP_NEXT, &c, &part, nullptr, &st);
    hvk_PostCursorSeek(&part, &r, &d, w.view_doc, w.view_pos, &c, &st);
    EXPECT_EQ(2, c.segNo);
    hvk_WordStep(&w, HVK_STEP_DOC_PAST, &c, &part, nullptr, &st);
    EXPECT_EQ(std::make_pair(5, 1), std::make_pair(w.view_doc, w.view_pos));
    EXPECT_EQ(0, st.retcode);
    w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &st);
    hvk_WordCursorsClose(&w, 1, &ctx);
    closePart(part);
}

}  // namespace
