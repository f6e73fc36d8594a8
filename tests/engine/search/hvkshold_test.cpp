// A search handle keeps the index open between searches: an unchanged index
// is searched without opening a file again, and every change of the index
// between two searches on the same handle is seen by the second one.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>

#include "engine/core/hvkbuf.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

std::atomic<int> g_opens{0};

int countingOpen(const char* path, int oflags, mode_t mode) {
    ++g_opens;
    return ::open(path, oflags, mode);
}

const HvkFsHooks kCountingHooks = {countingOpen, nullptr, nullptr, nullptr, nullptr,
                                   nullptr,      nullptr, nullptr, nullptr};

class HeldSearch : public SampleSearch {
protected:
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        SampleSearch::TearDown();
    }
    // Opens made by one search of q on the fixture's handle.
    int opensOf(const char* q, Docs* docs) {
        hvk_FsSetHooks(&kCountingHooks);
        g_opens = 0;
        *docs = docsOf(q);
        hvk_FsSetHooks(nullptr);
        return g_opens;
    }
};

}  // namespace

TEST_F(HeldSearch, UnchangedIndexIsSearchedWithoutOpeningAgain) {
    Docs docs;
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
    EXPECT_EQ(0, opensOf("dog + fox", &docs));
    EXPECT_EQ((Docs{0, 1, 2}), docs);
    // Another index on the same handle, then the first one again: opened
    // afresh each time.
    std::string other = path("other");
    build({"quick zebra"}, "iy", 0, other);
    HvkResult r = resultRecord(HVK_RES_NONE);
    HvkStatus st = searchInto(&r, query("quick"), nullptr, "iy", other);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(1, r.result_docnum);
    EXPECT_GT(opensOf("quick", &docs), 0);
    EXPECT_EQ((Docs{0, 2}), docs);
}

TEST_F(HeldSearch, EveryChangeBetweenTwoSearchesIsSeen) {
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    build({"quick fix", "a quick dog"}, "ix", 5, "", {}, 'A');  // a new supplementary part
    EXPECT_EQ((Docs{0, 2, 5, 6}), docsOf("quick"));
    build({"quick end"}, "ix", 7, "", {}, 'A');  // the supplementary part replaced
    EXPECT_EQ((Docs{0, 2, 5, 6, 7}), docsOf("quick"));
    deleteDocs({0, 6});  // a new deletion list
    EXPECT_EQ((Docs{2, 5, 7}), docsOf("quick"));
    deleteDocs({2});  // the list replaced
    EXPECT_EQ((Docs{5, 7}), docsOf("quick"));
    mergeIndex();  // one main part, no deletions
    EXPECT_EQ((Docs{5, 7}), docsOf("quick"));
    EXPECT_EQ((Docs{3, 5}), docsOf("fix + dogs"));

    // The index removed, then made again of other documents.
    HvkStatus st{};
    HVK_deleteIndex(3, "ix", idx.c_str(), &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    Found gone = search(query("quick"));
    EXPECT_EQ(HVK_RC_NOINDEX, gone.st.retcode);
    EXPECT_TRUE(gone.docs.empty());
    build({"slow", "quick quick"});
    EXPECT_EQ((Docs{1}), docsOf("quick"));
}

TEST_F(HeldSearch, AFailedSearchLeavesTheHandleUsable) {
    EXPECT_EQ((Docs{0, 2}), docsOf("quick"));
    Found bad = search(query("quick * ("));
    EXPECT_NE(0, bad.st.retcode);
    EXPECT_EQ((Docs{1, 2}), docsOf("dog"));
}
