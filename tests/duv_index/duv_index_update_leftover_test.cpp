// An update or a merge with a working directory of its own, killed before
// each file call of its engine run and each step of its commit, or right
// after each directory it makes: the next run of a fresh process leaves
// exactly the files that the same runs leave when nothing is killed.
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "duv_commitmarker.h"
#include "duv_index_merge.h"
#include "engine/core/hvkbuf.h"
#include "tests/duv_index/duv_update_fixture.h"

namespace duvtest {
namespace {

enum { FAILED = 99 };

int g_killAt = 0, g_count = 0;
bool g_afterMkdir = false;
void tick() {
    if (!g_afterMkdir && ++g_count == g_killAt) raise(SIGKILL);
}
int countedRename(const char* from, const char* to) {
    tick();
    return ::rename(from, to);
}
int countedUnlink(const char* path) {
    tick();
    return ::unlink(path);
}
int countedSync(int fd) {
    tick();
    return ::fsync(fd);
}
int countedMkdir(const char* path, mode_t mode) {
    tick();
    const int r = ::mkdir(path, mode);
    if (g_afterMkdir && r == 0 && ++g_count == g_killAt) raise(SIGKILL);
    return r;
}
int countedRmdir(const char* path) {
    tick();
    return ::rmdir(path);
}
void countedCommitStep(uint32_t) { tick(); }
const HvkFsHooks kCounting = {nullptr, nullptr,     countedUnlink, countedRename, nullptr,
                              nullptr, countedSync, countedMkdir,  countedRmdir};

class UpdateLeftoverTest : public UpdateFixture {
protected:
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        duvSetCommitStepHook(nullptr);
        UpdateFixture::TearDown();
    }
    std::string work() const { return wrkDir + "given"; }
    // "doc-0001" to "doc-0010" with "old", 6 and 7 removed again.
    void rebuild() {
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
        recreate();
        newUpdate();
        for (int i = 1; i <= 10; ++i) text(docName(i), "old w" + std::to_string(i));
        processAndCommit();
        newUpdate();
        for (int i = 6; i <= 7; ++i) remove(docName(i));
        processAndCommit();
        update.reset();
        index.reset();
    }
    // One update in a fresh process through the given working directory
    // (three documents changed, two removed, two added) or a merge; killed
    // at the counted call when asked. The exit status (a kill: -1).
    int runInChild(bool fMerge, int iKillAt, bool fAfterMkdir) {
        const pid_t pid = fork();
        if (pid == 0) {
            int iExit = 0;
            try {
                std::unique_ptr<DuvClIndex> own = makeIndex();
                own->setWorkingDirectory(work().c_str());
                own->prepareDocMapFiles();
                g_killAt = iKillAt;
                g_count = 0;
                g_afterMkdir = fAfterMkdir;
                if (iKillAt > 0) {
                    hvk_FsSetHooks(&kCounting);
                    duvSetCommitStepHook(countedCommitStep);
                }
                if (fMerge) {
                    DuvClIndexMerge merge(*own, &errorInfo);
                    merge.process();
                    merge.commit();
                } else {
                    runUpdate(*own);
                }
            } catch (const DuvClException& e) {
                fprintf(stderr, "run: reason %d: %s\n", static_cast<int>(e.getReasonCode()), e.getContext());
                iExit = FAILED;
            } catch (...) {
                iExit = FAILED;
            }
            _exit(iExit);
        }
        int iStatus = 0;
        waitpid(pid, &iStatus, 0);
        return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    }
    static void runUpdate(DuvClIndex& own) {
        DuvClIndexUpdate u(own);
        u.checkMemoryPool();
        auto run = [&](const std::string& name, const char* body) {
            try {
                runDocument(own, u, name, body);
            } catch (const DuvClException& e) {
                // A removal finds the name gone when the update runs again.
                if (body != nullptr || e.getReasonCode() != DuvEnReasonCode_Docmap_docid_not_found) throw;
                u.resetDocumentState();
            }
        };
        for (int i = 1; i <= 3; ++i) run(docName(i), "new");
        for (int i = 4; i <= 5; ++i) run(docName(i), nullptr);
        for (int i = 101; i <= 102; ++i) run(docName(i), "new");
        u.process();
        u.commit();
    }
    // Every path below the index directory and the working directory.
    std::set<std::string> files() const {
        std::set<std::string> out;
        for (const std::string& root : {idxDir, work()})
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                out.insert((root == idxDir ? "ix/" : "work/") +
                           std::filesystem::relative(e.path(), root).string());
        return out;
    }

    void killEachCall(bool fMerge, bool fAfterMkdir) {
        // Nothing killed: one run, then the next.
        rebuild();
        ASSERT_EQ(0, runInChild(fMerge, 0, false));
        const std::set<std::string> once = files();
        ASSERT_EQ(0, runInChild(fMerge, 0, false));
        const std::set<std::string> twice = files();
        int iKilled = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE((fAfterMkdir ? "after mkdir " : "before call ") + std::to_string(n));
            rebuild();
            const int iExit = runInChild(fMerge, n, fAfterMkdir);
            if (iExit == 0) break;
            ASSERT_EQ(-1, iExit);
            ++iKilled;
            // The next run succeeds; the killed one counts as done when it
            // got past its commit.
            ASSERT_EQ(0, runInChild(fMerge, 0, false));
            const std::set<std::string> now = files();
            EXPECT_TRUE(now == once || now == twice) << ::testing::PrintToString(now);
            ASSERT_LT(n, 400);
        }
        EXPECT_GT(iKilled, 0);
    }
};

TEST_F(UpdateLeftoverTest, UpdateKilledBeforeEachFileCallTheNextLeavesACleanRunsFiles) {
    killEachCall(false, false);
}

TEST_F(UpdateLeftoverTest, UpdateKilledRightAfterEachDirectoryItMakesTheNextLeavesACleanRunsFiles) {
    killEachCall(false, true);
}

TEST_F(UpdateLeftoverTest, MergeKilledBeforeEachFileCallTheNextLeavesACleanRunsFiles) {
    killEachCall(true, false);
}

TEST_F(UpdateLeftoverTest, MergeKilledRightAfterEachDirectoryItMakesTheNextLeavesACleanRunsFiles) {
    killEachCall(true, true);
}

}  // namespace
}  // namespace duvtest
