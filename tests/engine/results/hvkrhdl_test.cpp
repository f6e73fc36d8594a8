// Result handle and the exported result cursor over memory results made by
// the result output, in memory and spilled into a temporary file.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/hvkparr.h"
#include "engine/results/hvkrhdl.h"
#include "tests/engine/fs_fixture.h"

namespace {

class ResultHandle : public ScratchDir {
protected:
    HvkResult res{};
    HvkResultOut out{};
    HvkStatus st{};

    // Document k (number 10 + k) gets hitsOf(k) hits at positions 1, 2, ...
    static int32_t hitsOf(int32_t k) { return 1 + k % 3; }

    HvkResultSet* build(int32_t docs, int32_t memory, const std::vector<float>* scores = nullptr) {
        res = HvkResult{};
        res.res_type = HVK_RES_MEMORY;
        res.res_dataform = 1;
        res.res_handle_memory = memory;
        hvk_ResultOutOpen(&out, dir.c_str(), 0, &res, 0, nullptr, &st);
        for (int32_t k = 0; k < docs; ++k) {
            std::vector<HvkResultEntry> e(static_cast<size_t>(hitsOf(k)));
            for (size_t i = 0; i < e.size(); ++i)
                e[i] = HvkResultEntry{10 + k, int32_t(i) + 1, 1, 100, 0, 0, 0};
            hvk_ResultAppend(e.data(), int32_t(e.size()), &out, &st);
        }
        hvk_ResultOutClose(&out, &st);
        std::vector<HvkRankedDoc> ranked;
        if (scores) {
            for (float s : *scores) ranked.push_back(HvkRankedDoc{0, 0, s, 0, 0, 0});
        }
        hvk_ResultOutDetach(&out, &res, scores ? ranked.data() : nullptr, &st);
        hvk_ResultOutFree(&out);
        EXPECT_EQ(0, st.retcode);
        return static_cast<HvkResultSet*>(res.res_handle);
    }
    static int32_t firstEntryOf(int32_t k) {
        int32_t n = 0;
        for (int32_t i = 0; i < k; ++i) n += hitsOf(i);
        return n;
    }
};

TEST_F(ResultHandle, GetAcrossTheMemoryBoundaryAndItsOffsets) {
    HvkResultSet* set = build(200, 4096);  // 256 entries in memory, the rest spilled
    ASSERT_NE(nullptr, set);
    ASSERT_LT(set->in_memory, set->total);
    hvk_ResultOpen(set, &st);
    ASSERT_EQ(0, st.retcode);

    std::vector<HvkResultEntry> all(static_cast<size_t>(set->total) + 5);
    int32_t cur = hvk_ResultGet(set, -1, int32_t(all.size()), all.data(), &st);
    EXPECT_EQ(123, st.retcode);
    EXPECT_EQ(set->total, cur);
    int32_t i = 0;
    for (int32_t k = 0; k < 200; ++k) {
        for (int32_t h = 0; h < hitsOf(k); ++h, ++i) {
            ASSERT_EQ(10 + k, all[size_t(i)].doc) << i;
            ASSERT_EQ(h + 1, all[size_t(i)].pos) << i;
        }
    }

    HvkResultEntry e[2];
    EXPECT_EQ(set->total, hvk_ResultGet(set, set->total, 1, e, &st));
    EXPECT_EQ(123, st.retcode);
    hvk_ResultGet(set, 3, 0, e, &st);
    EXPECT_EQ(3, hvk_ResultGet(set, set->total + 1, 1, e, &st));  // refused, cursor stays
    EXPECT_EQ(123, st.retcode);
    EXPECT_EQ(5, hvk_ResultGet(set, 5, 0, e, &st));  // only positions
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(257, hvk_ResultGet(set, 255, 2, e, &st));  // straddles the boundary
    EXPECT_EQ(all[255].doc, e[0].doc);
    EXPECT_EQ(all[256].pos, e[1].pos);
    EXPECT_EQ(-1, hvk_ResultGet(set, -2, 1, e, &st));
    EXPECT_EQ(1438, st.errcode);

    std::string spill = set->spill_path;
    ASSERT_TRUE(exists(spill));
    hvk_ResultRelease(set, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_FALSE(exists(spill));
}

TEST_F(ResultHandle, LookUpDocumentsByOffsetAndInSequence) {
    HvkResultSet* set = build(200, 4096);
    ASSERT_NE(nullptr, set);
    hvk_ResultOpen(set, &st);
    HvkResultEntry* e = nullptr;
    int32_t n = 0;
    float score = 0;
    auto expectDoc = [&](int32_t k) {
        int32_t next = hvk_ResultLookDoc(set, k, &e, &n, &score, &st);
        ASSERT_EQ(0, st.retcode) << k;
        EXPECT_EQ(k + 1, next);
        ASSERT_EQ(hitsOf(k), n);
        for (int32_t h = 0; h < n; ++h) EXPECT_EQ(10 + k, e[h].doc);
        EXPECT_EQ(1.0f, score);
        EXPECT_EQ(firstEntryOf(k) + n, set->cur_hit);
    };
    expectDoc(17);
    EXPECT_EQ(16, set->win_first_doc);
    expectDoc(20);  // walks on in the cached block
    EXPECT_EQ(16, set->win_first_doc);
    expectDoc(3);
    EXPECT_EQ(0, set->win_first_doc);
    expectDoc(21);
    expectDoc(199);  // the last block, spilled

    // In sequence with -1 after a block read that stopped inside document 5.
    HvkResultEntry tmp[1];
    hvk_ResultGet(set, firstEntryOf(5), 1, tmp, &st);
    int32_t next = hvk_ResultLookDoc(set, -1, &e, &n, nullptr, &st);
    EXPECT_EQ(6, next);
    EXPECT_EQ(15, e[0].doc);
    EXPECT_EQ(1, e[0].pos);
    EXPECT_EQ(3, n);
    for (int32_t k = 6; k < 200; ++k) {
        next = hvk_ResultLookDoc(set, -1, &e, &n, nullptr, &st);
        ASSERT_EQ(0, st.retcode) << k;
        ASSERT_EQ(k + 1, next);
        ASSERT_EQ(10 + k, e[0].doc);
    }
    EXPECT_EQ(200, hvk_ResultLookDoc(set, -1, &e, &n, nullptr, &st));
    EXPECT_EQ(123, st.retcode);
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(200, hvk_ResultLookDoc(set, 200, &e, &n, nullptr, &st));
    EXPECT_EQ(123, st.retcode);
    EXPECT_EQ(-1, hvk_ResultLookDoc(set, 0, nullptr, &n, nullptr, &st));
    EXPECT_EQ(1441, st.errcode);
    hvk_ResultRelease(set, &st);
}

TEST_F(ResultHandle, DocumentAppendedInPiecesFitsTheReadBuffer) {
    // A ranked rewrite appends one document in several runs, so the largest
    // append can be smaller than the largest document.
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    std::vector<HvkResultEntry> big(9);
    for (int32_t i = 0; i < 9; ++i) big[size_t(i)] = HvkResultEntry{5, i + 1, 1, 100, 0, 0, 0};
    for (int32_t i = 0; i < 9; i += 3) hvk_ResultAppend(big.data() + i, 3, &out, &st);
    HvkResultEntry one{2, 1, 1, 100, 0, 0, 0};
    hvk_ResultAppend(&one, 1, &out, &st);
    hvk_ResultOutClose(&out, &st);
    HvkRankedDoc ranked[2] = {{5, 0, 0.75f, 0, 9, 0}, {2, 0, 0.5f, 9, 1, 0}};
    hvk_ResultOutDetach(&out, &res, ranked, &st);
    hvk_ResultOutFree(&out);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(3, set->largest_doc);

    hvk_ResultOpen(set, &st);
    HvkResultEntry* e = nullptr;
    int32_t n = 0;
    float score = 0;
    EXPECT_EQ(1, hvk_ResultLookDoc(set, 0, &e, &n, &score, &st));
    EXPECT_EQ(0, st.retcode);
    ASSERT_EQ(9, n);
    EXPECT_EQ(9, e[8].pos);
    EXPECT_EQ(0.75f, score);
    EXPECT_EQ(2, hvk_ResultLookDoc(set, -1, &e, &n, &score, &st));
    EXPECT_EQ(1, n);
    EXPECT_EQ(0.5f, score);
    hvk_ResultRelease(set, &st);
}

TEST_F(ResultHandle, OneEntryPerDocumentAndEmptySets) {
    HvkResultSet* set = nullptr;
    res = HvkResult{};
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 2;
    hvk_ResultOutOpen(&out, nullptr, 0, &res, 0, nullptr, &st);
    for (int32_t k = 0; k < 40; ++k) {
        HvkResultEntry e{100 + k, 3, 2, 100, 0, 0, 0};
        hvk_ResultAppend(&e, 1, &out, &st);
    }
    hvk_ResultOutClose(&out, &st);
    hvk_ResultOutDetach(&out, &res, nullptr, &st);
    hvk_ResultOutFree(&out);
    set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(nullptr, set->doc_starts);
    hvk_ResultOpen(set, &st);
    HvkResultEntry* e = nullptr;
    int32_t n = 0;
    EXPECT_EQ(31, hvk_ResultLookDoc(set, 30, &e, &n, nullptr, &st));
    EXPECT_EQ(130, e[0].doc);
    EXPECT_EQ(32, hvk_ResultLookDoc(set, -1, &e, &n, nullptr, &st));
    EXPECT_EQ(131, e[0].doc);
    hvk_ResultRelease(set, &st);

    // No hits: opens without a read buffer; reads end at once.
    auto* empty = static_cast<HvkResultSet*>(calloc(1, sizeof(HvkResultSet)));
    hvk_ResultOpen(empty, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, empty->cursor_buf);
    HvkResultEntry tmp{};
    EXPECT_EQ(0, hvk_ResultLookDoc(empty, 0, &e, &n, nullptr, &st));
    EXPECT_EQ(123, st.retcode);
    EXPECT_EQ(0, hvk_ResultGet(empty, -1, 1, &tmp, &st));
    EXPECT_EQ(123, st.retcode);
    hvk_ResultRelease(empty, &st);
    hvk_ResultRelease(nullptr, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(ResultHandle, ExportedCursorProtocol) {
    HvkResultSet* set = build(50, 4096);
    ASSERT_NE(nullptr, set);
    HvkOccurrence occ[4];
    HvkOccurrence* po = nullptr;
    int32_t n = 0;
    int dummy = 0;

    EXPECT_EQ(-1, HVKsearchIndex_GetResult(set, 0, 1, occ, nullptr, nullptr, &st));
    EXPECT_EQ(126, st.retcode);
    EXPECT_EQ(1437, st.errcode);
    EXPECT_EQ(-1, HVKsearchIndex_LookResult_Doc(set, 0, &po, &n, nullptr, nullptr, &st));
    EXPECT_EQ(1440, st.errcode);

    HVKsearchIndex_OpenResult(set, &dummy, &st);
    EXPECT_EQ(115, st.retcode);
    EXPECT_EQ(2642, st.errcode);
    HVKsearchIndex_OpenResult(set, nullptr, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(3, HVKsearchIndex_GetResult(set, -1, 3, occ, nullptr, nullptr, &st));
    EXPECT_EQ(11, occ[2].docno);
    HVKsearchIndex_OpenResult(set, nullptr, &st);  // rewinds, reports already open
    EXPECT_EQ(125, st.retcode);
    EXPECT_EQ(1433, st.errcode);
    EXPECT_EQ(0, set->cur_hit);
    EXPECT_EQ(-1, HVKsearchIndex_GetResult(set, 0, 1, occ, nullptr, &dummy, &st));
    EXPECT_EQ(2643, st.errcode);
    EXPECT_EQ(-1, HVKsearchIndex_LookResult_Doc(set, 0, &po, &n, nullptr, &dummy, &st));
    EXPECT_EQ(2644, st.errcode);
    EXPECT_EQ(2, HVKsearchIndex_LookResult_Doc(set, 1, &po, &n, nullptr, nullptr, &st));
    EXPECT_EQ(2, n);
    EXPECT_EQ(11, po[1].docno);
    HVKsearchIndex_CloseResult(set, &dummy, &st);
    EXPECT_EQ(2645, st.errcode);
    HVKsearchIndex_CloseResult(set, nullptr, &st);
    EXPECT_EQ(0, st.retcode);
    HVKsearchIndex_CloseResult(set, nullptr, &st);  // closing a closed cursor succeeds
    EXPECT_EQ(0, st.retcode);

    HVKsearchIndex_OpenResult(nullptr, nullptr, &st);
    EXPECT_EQ(1432, st.errcode);
    EXPECT_EQ(-1, HVKsearchIndex_GetResult(nullptr, 0, 1, occ, nullptr, nullptr, &st));
    EXPECT_EQ(1436, st.errcode);
    HVKsearchIndex_CloseResult(nullptr, nullptr, &st);
    EXPECT_EQ(1435, st.errcode);
    HVKsearchIndex_ReleaseResult(set, &st);
    EXPECT_EQ(0, st.retcode);
    HVKsearchIndex_ReleaseResult(nullptr, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(ResultHandle, InconsistentSetIsAnError) {
    // Fewer documents than entries but no document starts.
    auto* set = static_cast<HvkResultSet*>(calloc(1, sizeof(HvkResultSet)));
    hvk_PagedArrayReserve(&set->entries, 2, sizeof(HvkResultEntry));
    set->in_memory = set->total = 3;
    set->documents = 2;
    set->largest_doc = 2;
    hvk_ResultOpen(set, &st);
    ASSERT_EQ(0, st.retcode);
    HvkResultEntry* e = nullptr;
    int32_t n = 0;
    hvk_ResultLookDoc(set, 0, &e, &n, nullptr, &st);
    EXPECT_EQ(17, st.retcode);
    EXPECT_EQ(1443, st.errcode);
    hvk_ResultRelease(set, &st);
}

TEST_F(ResultHandle, MissingTemporaryFile) {
    HvkResultSet* set = build(200, 4096);
    ASSERT_NE(nullptr, set);
    std::filesystem::remove_all(set->spill_path);
    hvk_ResultOpen(set, &st);
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(143, st.errcode);
    EXPECT_STREQ(set->spill_path, st.errfname1);
    hvk_ResultRelease(set, &st);
    EXPECT_EQ(8, st.retcode);
    EXPECT_EQ(146, st.errcode);
}

}  // namespace
