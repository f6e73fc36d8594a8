// A process killed at each step of an update commit and of a merge
// commit: fresh processes then find the old or the new index, names and
// engine in step, never a mixture.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "duv_index_merge.h"
#include "engine/build/hvkcommit.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

// Rebuilds an index, kills a child process at the n-th step of its commit, and lets another fresh
// process judge what is on disk. The judge reports through its exit code, which is why the states
// are small nonzero numbers. The step number rises until a commit runs to its end unharmed, once
// for the file steps and once for the engine's. Only the index on disk links these processes, so
// each step needs its own rebuild.
enum { STATE_OLD = 1, STATE_NEW = 2, STATE_MIXED = 3 };

class CommitCrashTest : public UpdateFixture {
protected:
    // The hooks are process-wide, so they are cleared before the base tears down and before
    // another test can commit.
    void TearDown() override {
        duvSetCommitStepHook(nullptr);
        hvk_CommitSetStepHook(nullptr);
        UpdateFixture::TearDown();
    }
    // "doc-0001" to "doc-0030" with "old"; for a merge, 10 of them removed.
    void rebuild(bool fForMerge) {
        // Starts from nothing, so that a marker or half-finished files of the previous step cannot
        // reach this one.
        recreate();
        newUpdate();
        for (int i = 1; i <= 30; ++i) text(docName(i), "old w" + std::to_string(i));
        processAndCommit();
        if (!fForMerge) return;
        // Removals alone leave the engine's first count at 30 and create ix.del, while the names
        // map drops to 20. That is the old state a merge starts from.
        newUpdate();
        for (int i = 1; i <= 10; ++i) remove(docName(i));
        processAndCommit();
        update.reset();
    }
    // Runs the commit in a child that dies at the step; false when the
    // commit ended before it.
    bool killedAt(uint32_t ulStep, bool fEngineStep, bool fMerge) {
        return childEndsWith(KILLED, [&] {
            g_ulKillAt = ulStep;
            // The child works on an index object of its own, not on the one inherited from the
            // parent.
            std::unique_ptr<DuvClIndex> own = makeIndex();
            own->prepareDocMapFiles();
            if (fMerge) {
                DuvClIndexMerge merge(*own, &errorInfo);
                merge.process();
                // The hook is set only after process, so just the commit's steps are open to the
                // kill.
                if (fEngineStep)
                    hvk_CommitSetStepHook(killAtEngineStep);
                else
                    duvSetCommitStepHook(killAtMapStep);
                merge.commit();
            } else {
                DuvClIndexUpdate u(*own);
                u.checkMemoryPool();
                auto run = [&](const std::string& name, const char* body) {
                    runDocument(*own, u, name, body);
                };
                // Five are replaced, five removed (a null body) and five added, so the names map
                // holds 30 before and after.
                for (int i = 1; i <= 5; ++i) run(docName(i), "new");
                for (int i = 6; i <= 10; ++i) run(docName(i), nullptr);
                for (int i = 101; i <= 105; ++i) run(docName(i), "new");
                // Twice in the batch: the engine run deletes its own first one.
                run(docName(103), "new");
                u.process();
                if (fEngineStep)
                    hvk_CommitSetStepHook(killAtEngineStep);
                else
                    duvSetCommitStepHook(killAtMapStep);
                u.commit();
            }
        });
    }
    // What a fresh process finds.
    int stateInFreshProcess(bool fMerge) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Drops the objects inherited through fork, so that the answers come from disk and not
            // from the parent's memory.
            index.reset();
            releaseSearch();
            // Mixed is the default: a state must match old or new completely to be accepted.
            int iState = STATE_MIXED;
            try {
                if (fMerge) {
                    std::unique_ptr<DuvClIndex> reader = makeIndex();
                    // Settles a commit left open by the killed child before the engine's counts
                    // are read.
                    reader->prepareDocMapFiles();
                    uint64_t first = 0, second = 0;
                    reader->getKernelInterface()->obtainDocumentCounts(first, second);
                    const bool fDel = std::filesystem::exists(idxDir + "ix.del");
                    // A merge changes no names, so this must hold on both sides; only the counts
                    // and ix.del tell them apart: 30 with the file is old, 20 and 0 without it is
                    // new.
                    const bool fNames = found("old") == docNames(11, 30) && mappedDocuments() == 20;
                    if (fNames && first == 30 && fDel) iState = STATE_OLD;
                    if (fNames && first == 20 && second == 0 && !fDel) iState = STATE_NEW;
                } else {
                    const std::set<std::string> oldHits = found("old"), newHits = found("new");
                    std::set<std::string> expectNew = docNames(1, 5);
                    for (const std::string& n : docNames(101, 105)) expectNew.insert(n);
                    const uint64_t mapped = mappedDocuments();
                    // The count is 30 on both sides, so the hits decide. In the new state 20
                    // documents hold "old" and 10 hold "new", with doc-0103 once despite its two
                    // runs.
                    if (mapped == 30 && oldHits == docNames(1, 30) && newHits.empty()) iState = STATE_OLD;
                    if (mapped == 30 && oldHits == docNames(11, 30) && newHits == expectNew)
                        iState = STATE_NEW;
                }
                // A marker that outlasts the reading means the commit was not settled, whatever
                // the hits say.
                if (duvCommitMarkerExists(DuvClIndexIdentity("ix", idxDir.c_str(), wrkDir.c_str())))
                    iState = STATE_MIXED;
            } catch (const DuvClException& e) {
                fprintf(stderr, "reader: reason %d: %s\n", static_cast<int>(e.getReasonCode()),
                        e.getContext());
                iState = STATE_MIXED;
            } catch (...) {
                fprintf(stderr, "reader: unexpected exception\n");
                iState = STATE_MIXED;
            }
            // Ends the child here; returning would let it carry on with the parent's loop and
            // teardown.
            _exit(iState);
        }
        int iStatus = 0;
        waitpid(pid, &iStatus, 0);
        // Death by a signal gives -1, which is neither old nor new and so fails the caller's
        // check.
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    }
    void killAtEveryStep(bool fMerge) {
        for (bool fEngineStep : {false, true}) {
            int iOld = 0, iNew = 0;
            for (uint32_t ulStep = 1;; ++ulStep) {
                SCOPED_TRACE(std::string(fEngineStep ? "engine" : "file") + " step " +
                             std::to_string(ulStep));
                rebuild(fMerge);
                const bool fKilled = killedAt(ulStep, fEngineStep, fMerge);
                const int iState = stateInFreshProcess(fMerge);
                EXPECT_TRUE(iState == STATE_OLD || iState == STATE_NEW) << iState;
                // Settled once, the second look agrees.
                EXPECT_EQ(iState, stateInFreshProcess(fMerge));
                (iState == STATE_OLD ? iOld : iNew) += 1;
                // Nothing cut this commit short, so only the new state is right, and higher steps
                // would not be reached either.
                if (!fKilled) {
                    EXPECT_EQ(STATE_NEW, iState);
                    break;
                }
                // Bounds the loop in case the kill never stops happening.
                ASSERT_LT(ulStep, 40u);
            }
            // Both outcomes were reached: some steps came before the point
            // of no return, some after.
            EXPECT_GT(iOld, 0);
            // The last, unkilled run always adds one, so more than 1 proves that a killed commit
            // also came out new.
            EXPECT_GT(iNew, 1);
        }
    }
};

TEST_F(CommitCrashTest, UpdateCommitKilledAtEachStep) { killAtEveryStep(false); }

TEST_F(CommitCrashTest, MergeCommitKilledAtEachStep) { killAtEveryStep(true); }

}  // namespace
}  // namespace duvtest
