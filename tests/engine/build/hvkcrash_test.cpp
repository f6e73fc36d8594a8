// Whole-index runs over one small fixture index of two parts with
// deletions: after each run the index reads as exactly the old or the new
// state, the next run succeeds and nothing but the index lies beside it.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/hvkbuf.h"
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
        HVKverifyIndex("books", out.c_str(), nullptr, 0x40 | 0x08, &info, &st);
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

int failingSync(int) {
    errno = EIO;
    return -1;
}
const HvkFsHooks kFailingSync = {nullptr, nullptr,     nullptr, nullptr, nullptr,
                                 nullptr, failingSync, nullptr, nullptr};

// A commit that cannot make the new index durable reports the write error
// and leaves the old index, for each run that commits.
TEST_F(WholeRuns, CommitWhoseSyncFailsLeavesTheOldIndex) {
    fixture();
    const State old = state();
    const std::vector<std::pair<const char*, std::function<HvkStatus()>>> runs = {
        {"create over",
         [this] {
             return run({{0, "new river"}}, 'N');
         }},
        {"extend",
         [this] {
             return run({{7, "new"}}, 'A');
         }},
        {"delete documents", [this] { return deleteDocs({0}); }},
    };
    for (const auto& [what, op] : runs) {
        hvk_FsSetHooks(&kFailingSync);
        HvkStatus st = op();
        hvk_FsSetHooks(nullptr);
        EXPECT_EQ(HVK_RC_WRITE, st.retcode) << what;
        EXPECT_EQ(old, state()) << what;
        expectOnlyTheIndex(what);
    }
}

// ---- the kill table ------------------------------------------------------

// The child stops (SIGKILL) just before its Nth rename, unlink, sync, mkdir
// or rmdir of a path under the scratch directory, or, counting directories
// only, just after its Nth mkdir (a directory made, nothing written yet).
std::string g_under;
int g_killAt = 0, g_count = 0;
bool g_afterMkdir = false;
void tick(const char* path) {
    if (g_afterMkdir) return;
    if (path != nullptr && strncmp(path, g_under.c_str(), g_under.size()) != 0) return;
    if (++g_count == g_killAt) raise(SIGKILL);
}
// Set: a rename from out of the scratch's "out" into its "dst" meets another
// volume.
std::string g_crossFrom, g_crossTo;
int countedRename(const char* from, const char* to) {
    tick(from);
    if (!g_crossFrom.empty() && strncmp(from, g_crossFrom.c_str(), g_crossFrom.size()) == 0 &&
        strncmp(to, g_crossTo.c_str(), g_crossTo.size()) == 0) {
        errno = EXDEV;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
int countedUnlink(const char* path) {
    tick(path);
    return ::unlink(path);
}
int countedSync(int fd) {
    tick(nullptr);
    return ::fsync(fd);
}
int countedMkdir(const char* path, mode_t mode) {
    tick(path);
    const int r = ::mkdir(path, mode);
    if (g_afterMkdir && r == 0 && strncmp(path, g_under.c_str(), g_under.size()) == 0 &&
        ++g_count == g_killAt)
        raise(SIGKILL);
    return r;
}
int countedRmdir(const char* path) {
    tick(path);
    return ::rmdir(path);
}
const HvkFsHooks kCounting = {nullptr, nullptr,     countedUnlink, countedRename, nullptr,
                              nullptr, countedSync, countedMkdir,  countedRmdir};

struct KillRun {
    const char* what;
    std::function<HvkStatus()> op;
};

class KillTable : public WholeRuns {
protected:
    /* Where the index can be: its own name, a renamed one, a copy. */
    std::map<std::string, State> where() {
        std::map<std::string, State> w;
        for (const char* n : {"books", "other"}) w[n] = state(n);
        std::string keep = out;
        out = dst;
        w["copy"] = state("books");
        out = keep;
        return w;
    }
    std::vector<std::string> beside() {
        std::vector<std::string> v = entries(out);
        for (const std::string& e : entries(dst)) v.push_back("copy/" + e);
        for (const std::string& e : entries(wrk)) v.push_back("work/" + e);
        return v;
    }
    void restore() {
        std::filesystem::remove_all(out);
        std::filesystem::remove_all(dst);
        std::filesystem::copy(saved, out, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(dst);
        std::filesystem::remove_all(wrk);
        std::filesystem::create_directories(wrk);
    }
    void table(const KillRun& r, bool fAfterMkdir = false) {
        restore();
        const auto before = where();
        HvkStatus st = r.op();
        ASSERT_EQ(0, st.retcode) << r.what << " " << st.errcode << " " << st.errfname1;
        const auto after = where();
        const auto afterBeside = beside();
        for (int n = 1;; ++n) {
            restore();
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                g_under = dir;
                g_killAt = n;
                g_count = 0;
                g_afterMkdir = fAfterMkdir;
                hvk_FsSetHooks(&kCounting);
                r.op();
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            if (!WIFSIGNALED(status)) {
                // A rename within the directory makes none.
                if (!fAfterMkdir) {
                    EXPECT_GT(n, 1) << r.what << ": no step was counted";
                }
                break;  // past the run's last step
            }
            // A fresh reader finds the old or the new index exactly.
            auto now = where();
            EXPECT_TRUE(now == before || now == after) << r.what << " killed before step " << n;
            if (!now["books"].empty() && now["books"]["river"].size() + now["books"]["new"].size() > 0) {
                st = verifyIndex();
                EXPECT_EQ(0, st.retcode) << r.what << " step " << n << ": " << st.errcode;
            }
            // The next run of the operation succeeds, and leaves the index alone.
            if (now == before) {
                st = r.op();
                EXPECT_EQ(0, st.retcode)
                    << r.what << " again after step " << n << ": " << st.errcode << " " << st.errfname1;
                EXPECT_EQ(after, where()) << r.what << " step " << n;
            } else {
                // What the next writer of each place settles at its start.
                for (const auto& [d, name] : {std::pair{out, "books"}, {out, "other"}, {dst, "books"}}) {
                    HvkStatus settle{};
                    hvk_IndexCommitRecover(d.c_str(), name, &settle);
                    EXPECT_EQ(0, settle.retcode) << r.what << " step " << n;
                }
            }
            EXPECT_EQ(afterBeside, beside()) << r.what << " step " << n;
        }
    }
    void SetUp() override {
        WholeRuns::SetUp();
        dst = path("dst");
        saved = path("saved");
        fixture();
        std::filesystem::copy(out, saved, std::filesystem::copy_options::recursive);
    }
    std::vector<KillRun> runs();
    std::string dst, saved;
};

std::vector<KillRun> KillTable::runs() {
    return {
        {"create over",
         [this] {
             return run({{0, "new river"}, {1, "new"}}, 'N');
         }},
        {"extend",
         [this] {
             return run({{7, "new river"}}, 'A');
         }},
        {"merge", [this] { return merge(); }},
        {"delete documents",
         [this] {
             return deleteDocs({0, 6});
         }},
        {"delete index",
         [this] {
             HvkStatus st{};
             HVK_deleteIndex(3, "books", out.c_str(), &st);
             return st;
         }},
        {"rename",
         [this] {
             HvkStatus st{};
             HVK_moveIndex('R', "books", out.c_str(), "other", &st);
             return st;
         }},
        {"copy",
         [this] {
             HvkStatus st{};
             HVK_moveIndex('C', "books", out.c_str(), dst.c_str(), &st);
             return st;
         }},
        {"move",
         [this] {
             HvkStatus st{};
             HVK_moveIndex('M', "books", out.c_str(), dst.c_str(), &st);
             return st;
         }},
        {"move to another volume",
         [this] {
             g_crossFrom = out + "/";
             g_crossTo = dst + "/";
             const HvkFsHooks* keep = g_killAt == 0 ? nullptr : &kCounting;
             hvk_FsSetHooks(&kCounting);
             HvkStatus st{};
             HVK_moveIndex('M', "books", out.c_str(), dst.c_str(), &st);
             hvk_FsSetHooks(keep);
             g_crossFrom.clear();
             return st;
         }},
    };
}

TEST_F(KillTable, EveryStepOfEveryRunLeavesTheOldOrTheNewIndex) {
    for (const KillRun& r : runs()) {
        table(r);
        if (HasFatalFailure()) return;
    }
}

// A directory a run made and nothing yet that names it: the next run
// removes it with the rest of what the killed run left.
TEST_F(KillTable, EveryRunKilledRightAfterEachDirectoryItMakes) {
    for (const KillRun& r : runs()) {
        table(r, true);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
