// Commit and rollback of the document maps: every file operation failing
// once leaves the old or the new set, the two phases, the merge's commit,
// and what an interrupted update or commit left behind.
#include "duv_docnamemapping.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "duv_mapping_fixture.h"

namespace {

using duvtest::docId;
using duvtest::exists;
using duvtest::Files;
using duvtest::liveSetOf;
using duvtest::raised;

// The platform's file seam: the n-th copy, rename or removal fails.
int s_iCalls = 0;
// Calls are counted from 1, so 0 fails no operation.
int s_iFailAt = 0;
// Equality, not "at least": operations after the failing one succeed again, so the code's own
// clean-up runs on a working file system.
int failOnce(WinFileOperation, const char*) { return ++s_iCalls == s_iFailAt ? EIO : 0; }

class Commit : public duvtest::MappingTest {
protected:
    // Two committed updates: a to f, then c and d removed (".del" live).
    void committedMaps() {
        // The first commit gives a to f the numbers 1 to 6; removing c and d then leaves gaps at 3
        // and 4 that the merge tests count on.
        fresh();
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) number(name);
        commitAll();
        fresh();
        m().removeDocument(docId("c"));
        m().removeDocument(docId("d"));
        commitAll();
        fresh();
    }
    // The third update, processed: removes, replaces and adds.
    void processedUpdate() {
        // Stops short of commitUpdate, so the live directory still holds the old set and the
        // caller chooses between commit and rollback.
        m().removeDocument(docId("a"));
        uint64_t old = 0, now = 0;
        m().replaceDocument(docId("b"), old, now);
        number("g");
        m().processUpdate();
    }
    void armFault(int iFailAt) {
        // The count starts anew here, so iFailAt numbers the operations of the step alone and not
        // those of its preparation.
        s_iCalls = 0;
        s_iFailAt = iFailAt;
        winSetFileFaultHook(&failOnce);
    }
    // The live set after the step, failing at the n-th file operation;
    // fFailed when the step threw.
    Files runFailing(int iFailAt, const std::function<void()>& step, bool& fFailed) {
        armFault(iFailAt);
        fFailed = false;
        try {
            step();
        } catch (const DuvClException&) {
            fFailed = true;
        }
        // The hook goes before the live set is read. s_iCalls keeps its count, from which
        // everyFailure sees whether operation iFailAt was reached.
        winSetFileFaultHook(nullptr);
        return liveSetOf(live.path());
    }
};

// The same steps in fresh directories, failing at every operation in turn.
template <class Fixture>
void everyFailure(const std::function<void(Fixture&)>& arrange, const std::function<void(Fixture&)>& step,
                  const std::function<void(Fixture&, const Files&, const Files&, bool, bool)>& check) {
    // A first run without faults records the sets before and after the step; each later run must
    // end in one of the two.
    Files oldSet, newSet;
    {
        Fixture clean;
        arrange(clean);
        oldSet = liveSetOf(clean.live.path());
        step(clean);
        newSet = liveSetOf(clean.live.path());
    }
    // With equal sets, old and new could not be told apart and the loop would prove nothing.
    ASSERT_NE(oldSet, newSet);
    int iOld = 0;
    int iNew = 0;
    // If the undisturbed step makes 10 operations, the loop takes 11 turns: turns 1 to 10 fail one
    // operation each, and the 11th finds s_iCalls at 10, below k, and ends the loop.
    for (int k = 1;; ++k) {
        Fixture f;
        arrange(f);
        bool fFailed = false;
        const Files after = f.runFailing(
            k, [&] { step(f); }, fFailed);
        check(f, oldSet, newSet, after == newSet, fFailed);
        EXPECT_TRUE(after == oldSet || after == newSet) << "a mixed set after failing operation " << k;
        // A set that is neither old nor new counts as new here, but the check above has already
        // failed the test by then.
        ++(after == oldSet ? iOld : iNew);
        if (s_iCalls < k) break;  // the whole step ran without reaching k
    }
    // Failures before and after the commit point both happened.
    EXPECT_GT(iOld, 3);
    // The last turn fails nothing and adds one to iNew by itself, so more than 1 takes a real
    // failure after the commit point.
    EXPECT_GT(iNew, 1);
}

// Opens the members the free functions below need.
class CommitCase : public Commit {
public:
    // TestBody is pure virtual in gtest's Test; defining it lets everyFailure make fixtures as
    // plain local objects. gtest calls no SetUp or TearDown on them, so arrange has to prepare
    // everything.
    void TestBody() override {}
    using Commit::live;
    using Commit::m;
    using Commit::runFailing;
    using Commit::work;
    void committedMaps() { Commit::committedMaps(); }
    void processedUpdate() { Commit::processedUpdate(); }
    DuvClErrorInfo& errorInfo() { return errors; }
};

TEST(CommitFaults, EveryFailingOperationOfACommitLeavesTheOldOrTheNewSet) {
    everyFailure<CommitCase>(
        [](CommitCase& f) {
            f.committedMaps();
            f.processedUpdate();
        },
        [](CommitCase& f) {
            // Both phases belong to the step, so the failing operations include the backup
            // removals of finishCommit. Those leave the new set and at most a warning.
            f.m().commitUpdate();
            f.m().finishCommit();
        },
        [](CommitCase& f, const Files&, const Files&, bool fNew, bool fFailed) {
            // Only a failure before the commit point reaches the caller.
            EXPECT_EQ(fFailed, !fNew);
            if (fNew && f.errorInfo().getReturnCode() == DuvEnReturnCode_Warning) {
                EXPECT_EQ(DuvEnReasonCode_Io_remove_error, f.errorInfo().getReasonCode());
            }
            if (fFailed) {
                // A failed commit clears up behind itself: neither the update's work file nor the
                // backup it made may stay.
                EXPECT_FALSE(exists(f.work.file("ix.xid")));
                EXPECT_FALSE(exists(f.live.file("ix.!id")));
            }
        });
}

TEST(CommitFaults, EveryFailingOperationOfACommitMergeLeavesTheOldOrTheNewSet) {
    everyFailure<CommitCase>(
        [](CommitCase& f) {
            // The removed c and d are what the merge has to drop; without deleted documents
            // processMerge would start no merge.
            f.committedMaps();
            f.m().processMerge();
        },
        [](CommitCase& f) {
            f.m().commitMerge();
            f.m().finishCommit();
        },
        [](CommitCase& f, const Files& oldSet, const Files&, bool fNew, bool fFailed) {
            EXPECT_EQ(fFailed, !fNew);
            // A failed commit-merge keeps the deleted list.
            if (fFailed) {
                // The old maps still contain c and d, so the list that marks them deleted has to
                // survive byte for byte.
                EXPECT_EQ(oldSet.at("ix.del"), duvtest::readBytes(f.live.file("ix.del")));
            }
            if (fNew) {
                EXPECT_FALSE(exists(f.live.file("ix.del")));
            }
        });
}

TEST_F(Commit, EveryFailingOperationOfARollbackLeavesTheLiveSet) {
    committedMaps();
    processedUpdate();
    const Files before = liveSetOf(live.path());
    // One mapping serves the whole loop: each turn calls rollbackUpdate again on what the failed
    // call before left. The loop ends at the first call that does not throw, and by then the work
    // directory must be empty.
    for (int k = 1; k < 20; ++k) {
        bool fFailed = false;
        EXPECT_EQ(before, runFailing(
                              k, [&] { m().rollbackUpdate(); }, fFailed));
        if (!fFailed) break;
    }
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
}

TEST_F(Commit, UndoAfterASuccessfulCommitGivesBackTheOldSet) {
    committedMaps();
    const Files before = liveSetOf(live.path());
    processedUpdate();
    m().commitUpdate();
    // Without this check a commit that changed nothing would pass the comparisons below.
    EXPECT_NE(before, liveSetOf(live.path()));
    EXPECT_TRUE(m().hasCommitToFinish());
    m().undoCommit();
    EXPECT_EQ(before, liveSetOf(live.path()));
    // The whole directory is compared as well, so a backup left beside the restored set would
    // show.
    EXPECT_EQ(before, duvtest::filesOf(live.path()));
    EXPECT_FALSE(m().hasCommitToFinish());
    EXPECT_EQ(1u, m().findNumber(docId("a")));
}

TEST_F(Commit, UndoOfAnEmptiedMapGivesBackItsFiles) {
    committedMaps();
    const Files before = liveSetOf(live.path());
    // c and d are already listed as deleted, so removing these four leaves no document, and the
    // commit leaves no live file. The undo then has only the backups to work from.
    for (const char* name : {"a", "b", "e", "f"}) m().removeDocument(docId(name));
    m().processUpdate();
    m().commitUpdate();
    EXPECT_TRUE(liveSetOf(live.path()).empty());
    m().undoCommit();
    EXPECT_EQ(before, duvtest::filesOf(live.path()));
}

TEST_F(Commit, AFailedBackupRemovalIsAWarning) {
    committedMaps();
    processedUpdate();
    m().commitUpdate();
    const Files after = liveSetOf(live.path());
    // The count restarts after commitUpdate, so the operation that fails is the first one of
    // finishCommit.
    s_iCalls = 0;
    s_iFailAt = 1;
    winSetFileFaultHook(&failOnce);
    // The new set is already complete at this point, so the failure comes back as a return code
    // and not as an exception.
    EXPECT_EQ(DuvEnReturnCode_Warning, m().finishCommit());
    winSetFileFaultHook(nullptr);
    EXPECT_EQ(DuvEnReasonCode_Io_remove_error, errors.getReasonCode());
    EXPECT_EQ(after, liveSetOf(live.path()));
    // The next commit clears the backup left beside a whole live set.
    fresh();
    number("h");
    commitAll();
    for (const char* ext : {".!id", ".!ii", ".!ed", ".!ei", ".!el"})
        EXPECT_FALSE(exists(liveFile(ext))) << ext;
}

TEST_F(Commit, ACommitWithoutChangesLeavesTheMaps) {
    committedMaps();
    const Files before = liveSetOf(live.path());
    m().processUpdate();
    m().commitUpdate();
    EXPECT_EQ(before, duvtest::filesOf(live.path()));
    // No processMerge came before, so there is no merge to commit and the files stay as they are.
    m().commitMerge();
    EXPECT_EQ(before, duvtest::filesOf(live.path()));
}

TEST_F(Commit, AMergeDropsTheDeletedDocuments) {
    committedMaps();
    m().processMerge();
    EXPECT_TRUE(m().isMerging());
    m().commitMerge();
    EXPECT_EQ(DuvEnReturnCode_Success, m().finishCommit());
    EXPECT_FALSE(exists(liveFile(".del")));
    EXPECT_FALSE(exists(liveFile(".!el")));
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());

    fresh();
    // The merge does not renumber: e and f keep 5 and 6, and the gaps at 3 and 4 remain.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "e", "f"}), namesOf({1, 2, 5, 6}, false));
    // Number 3 is now unknown to the map, no longer a known document marked as deleted.
    EXPECT_EQ(DuvEnReasonCode_Docmap_docnumber_not_found, raised([&] { namesOf({3}); }).getReasonCode());
    EXPECT_EQ(5u, m().findNumber(docId("e")));
    EXPECT_EQ(0u, m().findNumber(docId("c")));
    EXPECT_EQ(4u, m().getDex().getIndexCtlRecord().tyNumberDocs);
    // Numbers go on above the highest ever handed out.
    EXPECT_EQ(7u, number("c"));
}

TEST_F(Commit, AMergeWithoutDeletedDocumentsChangesNothing) {
    fresh();
    number("a");
    commitAll();
    const Files before = duvtest::filesOf(live.path());
    fresh();
    m().processMerge();
    EXPECT_FALSE(m().isMerging());
    m().commitMerge();
    EXPECT_EQ(before, duvtest::filesOf(live.path()));
    // The next update reads its own copies.
    EXPECT_EQ(1u, m().findNumber(docId("a")));
    EXPECT_EQ(2u, number("b"));
}

TEST_F(Commit, AMergeOfOnlyDeletedDocumentsEmptiesTheMap) {
    committedMaps();
    for (const char* name : {"a", "b", "e", "f"}) m().removeDocument(docId(name));
    commitAll();
    fresh();
    m().processMerge();
    m().commitMerge();
    m().finishCommit();
    EXPECT_TRUE(duvtest::filesOf(live.path()).empty());
}

// What a crash left in the index directory, and the set the next update
// finds once it has settled it.
struct Leftover {
    const char* what;
    // Gets the live directory while it holds the whole old set, and turns it into the state the
    // crash left.
    std::function<void(const std::string& dir)> arrange;
};

TEST_F(Commit, LeftoversOfAnInterruptedCommitAreSettled) {
    committedMaps();
    const Files old = liveSetOf(live.path());
    const auto rename = [](const std::string& dir, const char* from, const char* to) {
        std::filesystem::rename(dir + "/ix" + from, dir + "/ix" + to);
    };
    const Leftover cases[] = {
        {"two backups made",
         [&](const std::string& d) {
             // Only part of the set has moved aside, so the live directory holds neither a whole
             // old set nor a whole new one.
             rename(d, ".did", ".!id");
             rename(d, ".dii", ".!ii");
         }},
        {"every backup made",
         [&](const std::string& d) {
             for (const char* ext : {"d", "i"}) {
                 // A backup's name has "!" for the first letter of the extension: for ext "d",
                 // ".did" becomes ".!id" and, below, ".ded" becomes ".!ed".
                 rename(d, (std::string(".di") + ext).c_str(), (std::string(".!i") + ext).c_str());
                 rename(d, (std::string(".de") + ext).c_str(), (std::string(".!e") + ext).c_str());
             }
             rename(d, ".del", ".!el");
         }},
        {"two new files moved",
         [&](const std::string& d) {
             for (const char* ext : {"d", "i"}) {
                 rename(d, (std::string(".di") + ext).c_str(), (std::string(".!i") + ext).c_str());
                 rename(d, (std::string(".de") + ext).c_str(), (std::string(".!e") + ext).c_str());
             }
             rename(d, ".del", ".!el");
             // These two stand live beside their backups while the other files are missing. The
             // live set is not whole, so the backups must win over the "new" contents.
             duvtest::writeBytes(d + "/ix.did", "new");
             duvtest::writeBytes(d + "/ix.dii", "new");
         }},
        {"stale backups beside the live set",
         [&](const std::string& d) {
             // Here too a live file and its backup stand side by side, but the live set is whole,
             // so the backups must be dropped and not restored.
             duvtest::writeBytes(d + "/ix.!id", "stale");
             duvtest::writeBytes(d + "/ix.!el", "stale");
         }},
    };
    for (const Leftover& c : cases) {
        // The mapping of the case before goes first, then its files are overwritten and its
        // backups removed, so that no case starts from the remains of another.
        mapping.reset();
        for (const auto& [name, bytes] : old) duvtest::writeBytes(live.file(name), bytes);
        for (const char* ext : {".!id", ".!ii", ".!ed", ".!ei", ".!el"})
            std::filesystem::remove(liveFile(ext));
        c.arrange(live.path());
        fresh();
        EXPECT_EQ(5u, m().findNumber(docId("e"))) << c.what;
        m().rollbackUpdate();
        EXPECT_EQ(old, duvtest::filesOf(live.path())) << c.what;
    }
}

TEST_F(Commit, LeftoversOfAnInterruptedUpdateAreNotTakenForItsFiles) {
    fresh();
    number("a");
    number("b");
    commitAll();
    // A list and a map that an interrupted update left behind.
    const uint64_t one = 1;
    // Number 1 is the document "a". Were this list taken for the update's own, "a" would read as
    // deleted and a ".del" file would go live with the commit.
    duvtest::writeBytes(workFile(".xel"), std::string(reinterpret_cast<const char*>(&one), 8));
    duvtest::writeBytes(workFile(".xed"), std::string(100, 'x'));
    duvtest::writeBytes(workFile(".ted"), "stale");
    fresh();
    EXPECT_EQ(1u, m().findNumber(docId("a")));
    EXPECT_FALSE(exists(workFile(".ted")));
    number("c");
    commitAll();
    EXPECT_FALSE(exists(liveFile(".del")));
    fresh();
    EXPECT_EQ(1u, m().findNumber(docId("a")));
    EXPECT_EQ(3u, m().findNumber(docId("c")));
}

TEST_F(Commit, ALiveFileMissingAtTheCommitPutsTheOthersBack) {
    committedMaps();
    const Files before = liveSetOf(live.path());
    number("x");
    m().processUpdate();
    // The file goes only after processUpdate, so the work files are complete and the failure falls
    // into the commit itself.
    std::filesystem::remove(liveFile(".dii"));
    const DuvClException e = raised([&] { m().commitUpdate(); });
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, e.getReasonCode());
    EXPECT_EQ("File name: " + liveFile(".dii"), std::string(e.getContext()));
    EXPECT_EQ(before.at("ix.did"), duvtest::readBytes(liveFile(".did")));
    EXPECT_FALSE(exists(liveFile(".!id")));
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
    // A rollback after it finds nothing to do, and the damaged set is
    // reported at the next change.
    m().rollbackUpdate();
    EXPECT_FALSE(m().isIndexLoaded() || m().isWorkFilesReady());
    EXPECT_EQ(DuvEnReasonCode_Index_corrupted, raised([&] { m().processMerge(); }).getReasonCode());
    m().rollbackMerge();
    EXPECT_FALSE(m().isMerging());
    EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
}

// ".xed" cannot be renamed, and then either its copy fails or, once,
// the removal of the source after the copy.
int s_iRemovals = 0;
// The removal is left working so that the clean-up after the failed copy can succeed.
int failXedCopy(WinFileOperation op, const char* name) {
    return op != WIN_FILE_OP_REMOVE && std::string(name).ends_with(".xed") ? EIO : 0;
}
int failXedRemovalOnce(WinFileOperation op, const char* name) {
    if (!std::string(name).ends_with(".xed")) return 0;
    // The && counts removals only, not moves or copies. The first removal fails and the later ones
    // work, so the commit can still clear the file away.
    return op == WIN_FILE_OP_MOVE || (op == WIN_FILE_OP_REMOVE && ++s_iRemovals == 1) ? EIO : 0;
}

TEST_F(Commit, AFailedFirstCommitLeavesNoMapFile) {
    for (auto [hook, reason] : {std::pair{&failXedCopy, DuvEnReasonCode_Io_write_error},
                                std::pair{&failXedRemovalOnce, DuvEnReasonCode_Io_remove_error}}) {
        // Nothing is live yet, so there is no old set to put back: undoing the commit means
        // deleting whatever has already arrived in the live directory, including a copy whose
        // source could not be removed.
        fresh();
        number("a");
        m().processUpdate();
        s_iRemovals = 0;
        winSetFileFaultHook(hook);
        const DuvClException e = raised([&] { m().commitUpdate(); });
        winSetFileFaultHook(nullptr);
        EXPECT_EQ(reason, e.getReasonCode());
        EXPECT_TRUE(duvtest::filesOf(live.path()).empty());
        EXPECT_TRUE(duvtest::filesOf(work.path()).empty());
        m().rollbackUpdate();
    }
}

}  // namespace
