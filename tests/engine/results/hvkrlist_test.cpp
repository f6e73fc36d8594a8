// Result list pieces: hit compaction, the ranking key, the ranking heap with
// its free hit ranges and the finish, operator flags and the simple
// evaluation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/hvkparr.h"
#include "engine/results/hvkrlist.h"

namespace {

class RankHeap : public ::testing::Test {
protected:
    HvkResult res{};
    HvkResultOut out{};
    HvkStatus st{};
    HvkRankRequest req{};

    void SetUp() override {
        res.res_type = HVK_RES_MEMORY;
        res.res_dataform = 1;
        hvk_ResultOutOpen(&out, nullptr, 0, &res, 1, nullptr, &st);
        ASSERT_EQ('M', out.form);
    }
    void TearDown() override { hvk_ResultOutFree(&out); }

    // What the list builder does with a matching ranked document.
    void offer(int32_t doc, float score, int32_t hits, uint32_t key = 0, int32_t limit = 2) {
        std::vector<HvkResultEntry> e(static_cast<size_t>(hits));
        for (int32_t i = 0; i < hits; ++i) e[size_t(i)] = HvkResultEntry{doc, i + 1, 1, 100, 0, 0, 0};
        HvkRankedDoc x{doc, 0, score, out.hits, hits, key};
        if (hvk_RankHeapInsert(&x, limit, &out, &st) != 0) return;
        if (x.first >= out.hits)
            hvk_ResultAppend(e.data(), hits, &out, &st);
        else
            hvk_ResultStoreAt(e.data(), hits, x.first, &out, &st);
    }
    std::vector<HvkRankedDoc> finish(int32_t rankcount) {
        req.rankcount = rankcount;
        int32_t docs = -1;
        hvk_RankHeapFinish(&req, &out, &docs, &st);
        std::vector<HvkRankedDoc> v;
        for (int32_t i = 0; i < docs; ++i)
            v.push_back(*static_cast<HvkRankedDoc*>(hvk_PagedArrayAt(out.ranked, uint64_t(i))));
        return v;
    }
};

TEST_F(RankHeap, KeepsTheStrongestInRankOrderAndReusesHitRanges) {
    offer(1, 0.5f, 3);
    offer(2, 0.9f, 2);
    EXPECT_EQ(5, out.hits);
    offer(3, 0.7f, 2);  // replaces document 1 and takes the front of its range
    EXPECT_EQ(5, out.hits);
    EXPECT_EQ(3, hvk_ResultEntryAt(&out, 0)->doc);
    EXPECT_EQ(2, hvk_ResultEntryAt(&out, 1)->pos);
    EXPECT_EQ(2, out.free_hits);  // the rest of document 1's range
    offer(4, 0.1f, 1);            // weaker than the root: rejected
    auto v = finish(2);
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(2, v[0].doc);
    EXPECT_EQ(3, v[1].doc);
    EXPECT_EQ(0, v[1].first);
}

TEST_F(RankHeap, TiesKeepTheLowerDocumentNumbers) {
    offer(7, 0.5f, 1);
    offer(3, 0.5f, 1);
    offer(5, 0.5f, 1);
    offer(9, 0.5f, 1);
    auto v = finish(2);
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(3, v[0].doc);
    EXPECT_EQ(5, v[1].doc);
}

TEST_F(RankHeap, KeysComeFirstAndSetTheThreshold) {
    offer(1, 0.9f, 1, 5);
    offer(2, 0.1f, 1, 8);
    EXPECT_EQ(0, out.rank_threshold);  // not full before
    offer(3, 0.2f, 1, 6);
    EXPECT_EQ(6u, static_cast<uint32_t>(out.rank_threshold));
    auto v = finish(0x7fffffff);
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(2, v[0].doc);
    EXPECT_EQ(3, v[1].doc);
}

TEST_F(RankHeap, FinishSortsALargeHeapAndCutsIt) {
    for (int32_t d = 0; d < 300; ++d) offer(d, float((d * 37) % 101) / 100.0f, 1, 0, 1000);
    auto v = finish(50);
    ASSERT_EQ(50u, v.size());
    for (size_t i = 1; i < v.size(); ++i) {
        EXPECT_TRUE(v[i - 1].score > v[i].score || (v[i - 1].score == v[i].score && v[i - 1].doc < v[i].doc));
    }
    EXPECT_EQ(1.0f, v[0].score);
}

TEST(RankKey, CallbackValueAndInvertedKey) {
    HvkRankCallback cb{};
    cb.cb_func = [](int32_t doc, void*, int32_t* value) -> int32_t {
        *value = doc * 10;
        return doc;
    };
    HvkRankRequest req{};
    req.callback = &cb;
    int32_t v = 0;
    EXPECT_EQ(4u, hvk_RankKeyGet(4, &req, &v));
    EXPECT_EQ(40, v);
    cb.cb_flags = 0x80;  // lower values rank first
    EXPECT_EQ(~4u, hvk_RankKeyGet(4, &req, &v));
    EXPECT_GT(hvk_RankKeyGet(3, &req, &v), hvk_RankKeyGet(4, &req, &v));
    req.callback = nullptr;
    EXPECT_EQ(0u, hvk_RankKeyGet(4, &req, &v));
    EXPECT_EQ(0, v);
}

TEST(HitsCompact, NeighbourDuplicatesAndDocumentLevelHits) {
    struct Case {
        const char* name;
        std::vector<HvkResultEntry> in;
        std::vector<std::pair<int32_t, uint8_t>> want;  // pos, kind
    } cases[] = {
        {"identical neighbours once",
         {{1, 5, 2, 100, 0, 3, 0}, {1, 5, 2, 100, 0, 4, 0}, {1, 7, 1, 100, 0, 3, 0}},
         {{5, 0}, {7, 0}}},
        {"document-level dropped beside positioned hits",
         {{1, 1, 0, 100, 9, 0, 0}, {1, 4, 1, 100, 0, 0, 0}, {1, 1, 0, 100, 2, 0, 0}},
         {{4, 0}}},
        {"document-level only: one with the lower kind",
         {{1, 1, 0, 100, 9, 0, 0}, {1, 1, 0, 100, 2, 1, 0}},
         {{1, 2}}},
        {"duplicates apart stay",
         {{1, 5, 1, 100, 0, 0, 0}, {1, 6, 1, 100, 0, 0, 0}, {1, 5, 1, 100, 0, 0, 0}},
         {{5, 0}, {6, 0}, {5, 0}}},
        {"other weight stays", {{1, 5, 1, 100, 0, 0, 0}, {1, 5, 1, 90, 0, 0, 0}}, {{5, 0}, {5, 0}}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t n = int32_t(c.in.size());
        hvk_HitsCompact(c.in.data(), &n);
        ASSERT_EQ(c.want.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(c.want[size_t(i)].first, c.in[size_t(i)].pos);
            EXPECT_EQ(c.want[size_t(i)].second, c.in[size_t(i)].kind);
            EXPECT_EQ(0, c.in[size_t(i)].word);
        }
    }
}

TEST(OpFlags, SimpleFlag) {
    std::vector<HvkEvalRec> recs(4);
    HvkOpNode a{};
    a.op = 'A';
    a.own = 2;
    HvkOpNode o = a;
    o.op = 'O';
    o.own = 3;
    uint8_t flags = 0;
    HvkStatus st{};
    HvkOpNode one[1] = {a};
    EXPECT_EQ(1, hvk_OpFlagsGet(one, 1, recs.data(), &flags, &st));
    EXPECT_EQ(0x82, flags);
    HvkOpNode two[2] = {a, o};
    EXPECT_EQ(0, hvk_OpFlagsGet(two, 2, recs.data(), &flags, &st));
    EXPECT_EQ(0xC2, flags);
    one[0].op = 'N';
    one[0].suffix = 'P';
    EXPECT_EQ(0, hvk_OpFlagsGet(one, 1, recs.data(), &flags, &st));
    EXPECT_EQ(0x14, flags);
    HvkFieldWeights fw{};
    recs[2].fields = &fw;
    one[0] = a;
    EXPECT_EQ(0, hvk_OpFlagsGet(one, 1, recs.data(), &flags, &st));
    one[0].op = 'X';
    hvk_OpFlagsGet(one, 1, recs.data(), &flags, &st);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(705, st.errcode);
}

TEST(EvalSimple, AndAndOrTargets) {
    std::vector<HvkEvalRec> recs(3);
    recs[0] = HvkEvalRec{};
    recs[0].wfreq = 100;
    recs[0].doc = 4;
    recs[0].pos = 7;
    recs[1].wfreq = 0;
    recs[1].doc = 9;
    recs[1].pos = 2;
    int32_t ops[2] = {0, 1};
    HvkOpNode n{};
    n.op = 'A';
    n.count = 2;
    n.own = 2;
    n.opnd = ops;
    int32_t target = 0;
    HvkStatus st{};
    EXPECT_EQ(0, hvk_EvalSimple(&n, 1, nullptr, nullptr, 0, recs.data(), &target, nullptr, &st));
    EXPECT_EQ(9, target);  // the highest operand document
    n.op = 'O';
    EXPECT_EQ(1, hvk_EvalSimple(&n, 1, nullptr, nullptr, 0, recs.data(), &target, nullptr, &st));
    EXPECT_EQ(4, target);
    EXPECT_EQ(7, recs[2].pos);
    n.op = 'N';
    n.suffix = 0;
    hvk_EvalSimple(&n, 1, nullptr, nullptr, 0, recs.data(), &target, nullptr, &st);
    EXPECT_EQ(703, st.errcode);
}

}  // namespace
