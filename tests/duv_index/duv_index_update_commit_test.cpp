// Commits that fail, and merges: a failed engine commit leaves engine and
// maps old, a failed map step before it a clean rollback; the merge that
// the removals recommend, its commit and rollback, a failed merge.
#include <string>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "duv_index_merge.h"
#include "engine/build/hvkcommit.h"
#include "tests/duv_index/duv_raised.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

uint32_t g_ulFailAt = 0;

// The map step numbered g_ulFailAt fails as a refused rename would.
void failMapStep(uint32_t ulStep) {
    if (ulStep != g_ulFailAt) return;
    DuvClException e(DuvEnReasonCode_Io_rename_error, nullptr);
    throw e;
}

int failEngineJournal(int iStep) { return iStep == HVK_COMMIT_JOURNAL ? 1 : 0; }

class UpdateCommitTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        newUpdate();
        for (int i = 1; i <= 100; ++i) text(docName(i), "old w" + std::to_string(i));
        processAndCommit();
    }
    void TearDown() override {
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        UpdateFixture::TearDown();
    }
    // Replaces 1 to 10, removes 11 to 20, adds 101 to 110; processed.
    void processedBatch() {
        newUpdate();
        for (int i = 1; i <= 10; ++i) text(docName(i), "new");
        for (int i = 11; i <= 20; ++i) remove(docName(i));
        for (int i = 101; i <= 110; ++i) text(docName(i), "new");
        update->process();
    }
    void expectOld() {
        EXPECT_EQ(100u, mappedDocuments());
        EXPECT_EQ(100u, found("old").size());
        EXPECT_TRUE(found("new").empty());
        EXPECT_EQ((std::set<std::string>{docName(15)}), found("w15"));
        EXPECT_FALSE(duvCommitMarkerExists(index->getIdentity()));
    }
    void expectNew() {
        EXPECT_EQ(100u, mappedDocuments());
        EXPECT_EQ(80u, found("old").size());
        EXPECT_EQ(20u, found("new").size());
        EXPECT_TRUE(found("w15").empty());
        EXPECT_FALSE(duvCommitMarkerExists(index->getIdentity()));
    }
};

TEST_F(UpdateCommitTest, FailedEngineCommitLeavesEngineAndMapsOld) {
    const auto before = snapshot();
    processedBatch();
    hvk_CommitSetStepHook(failEngineJournal);
    const DuvClException e = raised([&] { update->commit(); });
    hvk_CommitSetStepHook(nullptr);
    EXPECT_NE(DuvEnReasonCode_Index_corrupted, e.getReasonCode());
    EXPECT_FALSE(update->isPending());
    expectOld();
    EXPECT_EQ(before, snapshot());
    // The update is idle: a new batch goes through.
    processedBatch();
    update->commit();
    expectNew();
}

TEST_F(UpdateCommitTest, FailedMapStepBeforeTheEngineLeavesACleanRollback) {
    const auto before = snapshot();
    // Step 1 writes the marker; the map steps follow.
    for (uint32_t ulStep : {1u, 2u, 4u, 6u}) {
        SCOPED_TRACE(ulStep);
        processedBatch();
        g_ulFailAt = ulStep;
        duvSetCommitStepHook(failMapStep);
        raised([&] { update->commit(); });
        duvSetCommitStepHook(nullptr);
        EXPECT_TRUE(update->isPending());
        update->rollback();
        EXPECT_FALSE(update->isPending());
        expectOld();
        EXPECT_EQ(before, snapshot());
    }
}

TEST_F(UpdateCommitTest, RollbackAfterTheEngineReleasedItsRunStillRollsBackTheMaps) {
    const auto before = snapshot();
    newUpdate();
    text(docName(1), "new");
    // A caller-given number twice in one run: the engine refuses the
    // second and ends its run.
    DuvClDocumentId& d = id("");
    d.setMapNames(false);
    d.storeNumber(5000);
    text(d, "given");
    raised([&] { text(d, "again"); });
    EXPECT_TRUE(update->isRollbackRequired());
    EXPECT_FALSE(index->getKernelInterface()->isUpdateOpen());
    update->rollback();
    EXPECT_FALSE(update->isPending());
    expectOld();
    EXPECT_EQ(before, snapshot());
}

TEST_F(UpdateCommitTest, DeletingAnOpenUpdateRollsItBack) {
    const auto before = snapshot();
    processedBatch();
    update.reset();
    expectOld();
    EXPECT_EQ(before, snapshot());
}

TEST_F(UpdateCommitTest, MergeAfterManyRemovalsFoldsThePartsAndKeepsTheNames) {
    newUpdate();
    for (int i = 1; i <= 31; ++i) remove(docName(i));
    for (int i = 101; i <= 110; ++i) text(docName(i), "new");
    processAndCommit();
    bool fRecommended = false;
    index->obtainMergeIsRecommended(fRecommended);
    ASSERT_TRUE(fRecommended);
    const std::string del = idxDir + "ix.del";
    ASSERT_TRUE(std::filesystem::exists(del));

    index->prepareDocMapFiles();
    DuvClIndexMerge merge(*index, &errorInfo);
    merge.process();
    merge.commit();
    releaseSearch();
    uint64_t first = 0, second = 0;
    index->getKernelInterface()->obtainDocumentCounts(first, second);
    EXPECT_EQ(79u, first);
    EXPECT_EQ(0u, second);
    EXPECT_FALSE(std::filesystem::exists(del));
    index->obtainMergeIsRecommended(fRecommended);
    EXPECT_FALSE(fRecommended);
    EXPECT_EQ(79u, mappedDocuments());
    EXPECT_EQ(69u, found("old").size());
    EXPECT_EQ((std::set<std::string>{docName(50)}), found("w50"));
    EXPECT_EQ(10u, found("new").size());
    EXPECT_TRUE(found("w5").empty());
    // A second commit has no merge to finish.
    const DuvClException e = raised([&] { merge.commit(); });
    EXPECT_EQ(DuvEnReasonCode_Invalid_calling_sequence, e.getReasonCode());
    EXPECT_TRUE(merge.isFailed());
    // Later updates go on from the merged index.
    newUpdate();
    text(docName(50), "after");
    processAndCommit();
    EXPECT_EQ((std::set<std::string>{docName(50)}), found("after"));
    EXPECT_TRUE(found("w50").empty());
}

TEST_F(UpdateCommitTest, MergeRollbackAndFailedMergeLeaveTheIndexAsItWas) {
    newUpdate();
    for (int i = 1; i <= 31; ++i) remove(docName(i));
    processAndCommit();
    const auto before = snapshot();
    {
        DuvClIndexMerge merge(*index, &errorInfo);
        merge.process();
        merge.rollback();
        EXPECT_FALSE(merge.isFailed());
    }
    EXPECT_EQ(before, snapshot());
    {
        // Processed and then deleted: rolled back too.
        DuvClIndexMerge merge(*index, &errorInfo);
        merge.process();
    }
    EXPECT_EQ(before, snapshot());
    {
        // A failed engine commit: the old maps, and process and commit
        // refused from then on; rollback still allowed.
        DuvClIndexMerge merge(*index, &errorInfo);
        merge.process();
        hvk_CommitSetStepHook(failEngineJournal);
        const DuvClException e = raised([&] { merge.commit(); });
        hvk_CommitSetStepHook(nullptr);
        EXPECT_NE(nullptr, strstr(e.getContext(), "Merge operation"));
        EXPECT_TRUE(merge.isFailed());
        EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, raised([&] { merge.process(); }).getReasonCode());
        EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, raised([&] { merge.commit(); }).getReasonCode());
        merge.rollback();
        EXPECT_EQ(DuvEnReasonCode_Index_rollback_required, raised([&] { merge.process(); }).getReasonCode());
    }
    EXPECT_EQ(before, snapshot());
    EXPECT_EQ(69u, mappedDocuments());
    EXPECT_EQ(69u, found("old").size());
    // Rollback without any engine merge succeeds.
    DuvClIndexMerge merge(*index, &errorInfo);
    merge.rollback();
    EXPECT_FALSE(merge.isFailed());
}

}  // namespace
}  // namespace duvtest
