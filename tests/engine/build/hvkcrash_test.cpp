// Whole-index runs over one small fixture index of two parts with
// deletions: after each run the index reads as exactly the old or the new
// state, the next run succeeds and nothing but the index lies beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/creation_fixture.h"

namespace {

using DocSet = std::set<uint32_t>;
using State = std::map<std::string, DocSet>;

class WholeRuns : public Creation {
protected:
    HvkStatus run(const std::vector<std::pair<int32_t, std::string>>& docs, uint8_t op) {
        HvkStatus st{};
        void* h = init(&st, op);
        if (st.retcode) return st;
        for (const auto& [no, text] : docs) {
            doc(h, no, text, &st);
            if (st.retcode) return st;
        }
        HVKcreateIndexLast(h, &st);
        if (st.retcode) return st;
        HVKcreateIndexTerm(h, 'G', &st);
        return st;
    }
    HvkStatus deleteDocs(std::vector<int32_t> docs) {
        void* h = nullptr;
        HvkStatus st{};
        HVKdeleteDoc(&h, "books", out.c_str(), wrk.c_str(), docs.data(), static_cast<int32_t>(docs.size()),
                     nullptr, &st);
        if (st.retcode) return st;
        HVKdeleteDocFinish(h, 'G', &st);
        return st;
    }
    HvkStatus merge() {
        void* h = nullptr;
        HvkStatus st{};
        HVK_mergeIndex(&h, "books", out.c_str(), wrk.c_str(), &sys, &st);
        if (st.retcode) return st;
        HVK_mergeIndexFinish(h, 'G', &st);
        return st;
    }
    /* The fixture: a main part of documents 0..3, a supplementary part of
     * 4..6, documents 1 and 5 deleted. */
    void fixture() {
        std::filesystem::remove_all(out + "/books");
        ASSERT_EQ(
            0, run({{0, "river stone"}, {1, "river light"}, {2, "stone music"}, {3, "paper"}}, 'N').retcode);
        ASSERT_EQ(0, run({{4, "river garden"}, {5, "stone"}, {6, "music river"}}, 'A').retcode);
        ASSERT_EQ(0, deleteDocs({1, 5}).retcode);
    }
    /* The documents that a few searches find; "!" with the return code for a
     * search that fails. */
    State state(const std::string& name = "books") {
        State s;
        for (const char* q : {"river", "stone", "music", "garden", "paper", "new", "river + stone"}) {
            HvkSearchCond c{};
            c.codepage = 5;
            c.kind = HVK_COND_QUERY;
            c.query = q;
            HvkResult r{};
            r.res_type = HVK_RES_MEMORY;
            r.res_dataform = 1;
            HvkStatus st{};
            HVKsearchIndex(nullptr, name.c_str(), out.c_str(), wrk.c_str(), c, nullptr, nullptr, nullptr, &r,
                           &st);
            if (st.retcode != 0) return {{"!", {static_cast<uint32_t>(st.retcode)}}};
            DocSet& docs = s[q];
            if (r.res_handle == nullptr) continue;
            HVKsearchIndex_OpenResult(r.res_handle, nullptr, &st);
            for (;;) {
                HvkOccurrence* occ = nullptr;
                int32_t n = 0;
                float score = 0;
                HVKsearchIndex_LookResult_Doc(r.res_handle, -1, &occ, &n, &score, nullptr, &st);
                if (st.retcode != 0) break;
                docs.insert(occ[0].docno);
            }
            HVKsearchIndex_CloseResult(r.res_handle, nullptr, &st);
            HVKsearchIndex_ReleaseResult(r.res_handle, &st);
        }
        return s;
    }
    HvkStatus verifyIndex() {
        HvkStatus st{};
        HvkVerifyInfo info{};
        HVKverifyIndex("books", out.c_str(), nullptr, 0, &info, &st);
        return st;
    }
    void expectOnlyTheIndex(const std::string& what) {
        EXPECT_EQ((std::vector<std::string>{"books"}), entries(out)) << what;
        EXPECT_TRUE(entries(wrk).empty()) << what;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out + "/books")) {
            std::string n = e.path().filename().string();
            EXPECT_TRUE(n.find('%') == std::string::npos && n.find('#') == std::string::npos)
                << what << ": " << e.path();
        }
    }
};

TEST_F(WholeRuns, DeleteRemovesEveryPartAndItsDeletionLists) {
    fixture();
    ASSERT_TRUE(exists(out + "/books/Fulldel/Supp.DEL"));
    HvkStatus st{};
    HVK_deleteIndex(3, "books", out.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_TRUE(entries(out).empty());
}

// Rebuilding over an index with a supplementary part and deletions, after
// an extension and twice in a row: each run succeeds and leaves the index
// alone.
TEST_F(WholeRuns, RebuildAfterDeleteExtendAndRebuild) {
    const State rebuilt = {{"river", {0}}, {"stone", {}},   {"music", {}},         {"garden", {}},
                           {"paper", {}},  {"new", {0, 1}}, {"river + stone", {0}}};
    fixture();
    for (const char* what : {"over deletions", "again"}) {
        HvkStatus st = run({{0, "new river"}, {1, "new"}}, 'N');
        ASSERT_EQ(0, st.retcode) << what << " " << st.errcode << " " << st.errfname1;
        expectOnlyTheIndex(what);
        EXPECT_EQ(rebuilt, state()) << what;
    }
    ASSERT_EQ(0, run({{2, "garden"}}, 'A').retcode);
    HvkStatus st = run({{0, "new river"}, {1, "new"}}, 'N');
    ASSERT_EQ(0, st.retcode) << st.errcode;
    expectOnlyTheIndex("after an extension");
    EXPECT_EQ(rebuilt, state());
    HVK_deleteIndex(3, "books", out.c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(0, run({{0, "new river"}, {1, "new"}}, 'N').retcode);
    EXPECT_EQ(rebuilt, state());
    expectOnlyTheIndex("after a delete");
}

}  // namespace
