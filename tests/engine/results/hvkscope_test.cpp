// The scope reader over earlier memory results: documents in ascending
// order whatever the result's order, a cursor apart from the caller's.
#include "engine/results/hvkscope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/results/hvkrhdl.h"
#include "tests/engine/fs_fixture.h"

namespace {

class Scope : public ScratchDir {
protected:
    void TearDown() override {
        hvk_ScopeClose(&sc, &st);
        HvkStatus scratch{};
        hvk_ResultRelease(static_cast<HvkResultSet*>(res.res_handle), &scratch);
        ScratchDir::TearDown();
    }
    // A memory result of the documents in the order given, document d with
    // 1 + d % 3 hits; memory bytes before the rest spills into a file.
    void build(const std::vector<int32_t>& docs, int32_t memory, bool ascending) {
        res = HvkResult{};
        res.res_type = HVK_RES_MEMORY;
        res.res_dataform = 1;
        res.res_handle_memory = memory;
        HvkResultOut out{};
        hvk_ResultOutOpen(&out, dir.c_str(), 0, &res, 0, nullptr, &st);
        for (int32_t d : docs) {
            std::vector<HvkResultEntry> e(static_cast<size_t>(1 + d % 3));
            for (size_t i = 0; i < e.size(); ++i) e[i] = HvkResultEntry{d, int32_t(i) + 1, 1, 100, 0, 0, 0};
            hvk_ResultAppend(e.data(), int32_t(e.size()), &out, &st);
        }
        hvk_ResultOutClose(&out, &st);
        hvk_ResultOutDetach(&out, &res, nullptr, &st);
        hvk_ResultOutFree(&out);
        ASSERT_EQ(0, st.retcode);
        res.result_docnum = int32_t(docs.size());
        if (ascending) res.res_flags |= 0x80;
        ASSERT_NE(nullptr, res.res_handle);
    }
    HvkResult res{};
    HvkScope sc{};
    HvkStatus st{};
};

// Out of order: sorted once at the load; a target at or below the current
// document gives it again; after the last every step is -1.
TEST_F(Scope, UnorderedResultComesInAscendingOrder) {
    build({30, 10, 40, 20}, 0, false);
    hvk_ScopeLoad(&res, &sc, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, sc.order);
    EXPECT_EQ(-1, sc.cur);
    struct Step {
        int32_t target, doc;
    } steps[] = {{0, 10}, {11, 20}, {15, 20}, {20, 20}, {21, 30}, {35, 40}, {41, -1}, {0, -1}};
    for (const Step& s : steps) EXPECT_EQ(s.doc, hvk_ScopeNext(&sc, s.target, &st)) << s.target;
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ('Y', sc.end);
}

// In order: read as it comes, without an order array, through a cursor of
// its own, also across the spill file; the caller's cursor stays put.
TEST_F(Scope, OrderedResultKeepsTheCallersCursor) {
    std::vector<int32_t> docs;
    for (int32_t d = 0; d < 200; ++d) docs.push_back(2 * d);
    build(docs, 4096, true);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_LT(set->in_memory, set->total);
    hvk_ResultOpen(set, &st);
    HvkResultEntry* e = nullptr;
    int32_t occ = 0;
    hvk_ResultLookDoc(set, -1, &e, &occ, nullptr, &st);
    hvk_ResultLookDoc(set, -1, &e, &occ, nullptr, &st);
    ASSERT_EQ(2, e[0].doc);

    hvk_ScopeLoad(&res, &sc, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, sc.order);
    EXPECT_EQ(0, hvk_ScopeNext(&sc, 0, &st));
    EXPECT_EQ(6, hvk_ScopeNext(&sc, 5, &st));
    EXPECT_EQ(398, hvk_ScopeNext(&sc, 397, &st));
    EXPECT_EQ(-1, hvk_ScopeNext(&sc, 399, &st));
    EXPECT_EQ(0, st.retcode);
    hvk_ScopeClose(&sc, &st);

    hvk_ResultLookDoc(set, -1, &e, &occ, nullptr, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(4, e[0].doc);
    hvk_ResultClose(set, &st);
}

// A result whose spill file went away fails at the load and leaves an
// empty reader; a result without a set is an empty scope.
TEST_F(Scope, FailuresAndEmptyScopes) {
    std::vector<int32_t> docs;
    for (int32_t d = 200; d > 0; --d) docs.push_back(d);
    build(docs, 4096, false);
    auto* set = static_cast<HvkResultSet*>(res.res_handle);
    ASSERT_LT(0u, std::filesystem::remove_all(set->spill_path));
    hvk_ScopeLoad(&res, &sc, &st);
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(143, st.errcode);
    EXPECT_EQ(nullptr, sc.order);
    EXPECT_EQ(-1, hvk_ScopeNext(&sc, 0, &st));
    hvk_ScopeClose(&sc, &st);

    HvkResult none{};
    HvkStatus st2{};
    hvk_ScopeLoad(&none, &sc, &st2);
    EXPECT_EQ(0, st2.retcode);
    EXPECT_EQ(-1, hvk_ScopeNext(&sc, 0, &st2));
    hvk_ScopeClose(&sc, &st2);
    hvk_ScopeClose(nullptr, &st2);
    EXPECT_EQ(0, st2.retcode);
}

}  // namespace
