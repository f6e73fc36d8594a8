// A merge that fails at any of its renames, or is cancelled, leaves the index
// as it was: the same documents are found before and after.
#include <errno.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/core/hvkbuf.h"
#include "tests/engine/rename_fault.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

class MergeRollback : public SearchIndex {
protected:
    // The sample documents take numbers 0 to 4 and the second build adds 5 and 6, so deleting 2
    // and 5 takes one document out of each build.
    void SetUp() override {
        SearchIndex::SetUp();
        build(sampleDocs());
        build({"quick zebra", "lazy zebra and a quick one"}, "ix", 5, "", {}, 'A');
        deleteDocs({2, 5});
    }
    // Hooks, retry settings and the name to fail outlive a test, so they are put back here, which
    // also runs when an ASSERT ends the body early.
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        hvk_FsSetRetry(360, 5000);
        g_failRenameOf.clear();
        SearchIndex::TearDown();
    }
    // Document 5 holds both quick and zebra, so a lost deletion would show up as a 5 in the first
    // result.
    void expectFound() {
        EXPECT_EQ((Docs{0, 6}), docsOf("quick#C"));
        EXPECT_EQ((Docs{6}), docsOf("zebra#C * lazy#C"));
        EXPECT_EQ((Docs{0, 1, 3, 4}), docsOf("! zebra#C"));
        EXPECT_EQ((Docs{1, 6}), docsOf("dog#C + zebra#C"));
    }
};

TEST_F(MergeRollback, AFailedRenameOrACancelKeepsEveryDocumentFound) {
    expectFound();
    hvk_FsSetHooks(&kFailingRenameHooks);
    hvk_FsSetRetry(0, 0);
    for (const char* which : {"Full#main", "Fullsupp", "Fulldel", ""}) {
        SCOPED_TRACE(which);
        void* h = nullptr;
        HvkStatus st{};
        HVK_mergeIndex(&h, "ix", idx.c_str(), wrk.c_str(), &quiet, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        g_failRenameOf = which;
        // The empty name is the cancel round: 'C' must succeed there, while 'G' must fail on the
        // rename named by which.
        HVK_mergeIndexFinish(h, *which ? 'G' : 'C', &st);
        g_failRenameOf.clear();
        if (*which)
            EXPECT_NE(0, st.retcode);
        else
            EXPECT_EQ(0, st.retcode);
        EXPECT_TRUE(std::filesystem::exists(idx + "/ix/Fullsupp"));
        expectFound();
    }
}

}  // namespace
