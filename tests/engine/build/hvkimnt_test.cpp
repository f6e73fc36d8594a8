// Index-level maintenance: delete, rename, copy, basic information, and the
// move export with its fallback from rename to copy and delete.
#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "engine/build/hvkimnt.h"
#include "engine/core/hvkbuf.h"
#include "engine/hvkapi.h"
#include "engine/index/hvkdel.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_set_fixture.h"
#include "tests/engine/rename_fault.h"

namespace {

// Injected file-system failures: a rename that crosses volumes, the n-th
// open below a path, every removal below a path, and (rename_fault.h) a
// rename by its source.
std::atomic<int> g_openCountdown{-1};
// Both are plain text prefixes of a path, and an empty one switches its failure off.
std::string g_openBelow, g_unlinkBelow;
bool g_renameCrossesVolumes = false;

// The countdown fails one open and then disarms itself. With 2, the first two opens below the
// prefix pass and leave 1 and 0, the third sees 0, fails with ENOSPC and leaves -1, which the
// first test on the counter keeps from falling further. Opens outside the prefix are not counted.
int hookOpen(const char* path, int oflags, mode_t mode) {
    if (!g_openBelow.empty() && strncmp(path, g_openBelow.c_str(), g_openBelow.size()) == 0 &&
        g_openCountdown.load() >= 0 && g_openCountdown.fetch_sub(1) == 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::open(path, oflags, mode);
}
// Unlike the open failure this one does not wear off: removals below the prefix fail until the
// prefix is cleared.
int hookUnlink(const char* path) {
    if (!g_unlinkBelow.empty() && strncmp(path, g_unlinkBelow.c_str(), g_unlinkBelow.size()) == 0) {
        errno = EIO;
        return -1;
    }
    return ::unlink(path);
}
int hookRename(const char* from, const char* to) {
    // Another volume: a rename out of its directory; within one it works.
    if (g_renameCrossesVolumes &&
        std::filesystem::path(from).parent_path() != std::filesystem::path(to).parent_path()) {
        // EXDEV is what rename gives for two file systems, so the code under test takes its copy
        // and delete road within one scratch directory.
        errno = EXDEV;
        return -1;
    }
    return failingRename(from, to);
}
// The slots go by position: open, unlink and rename are replaced, the null ones inject nothing.
const HvkFsHooks kHooks = {hookOpen, nullptr, hookUnlink, hookRename, nullptr,
                           nullptr,  nullptr, nullptr,    nullptr};

class IndexMaint : public ScratchDir {
protected:
    // Just src is created here. dst stays a mere path, so the copy and move tests also show that a
    // target directory need not exist beforehand.
    void SetUp() override {
        ScratchDir::SetUp();
        src = path("src");
        dst = path("dst");
        ::mkdir(src.c_str(), 0700);
        hvk_FsSetHooks(&kHooks);
        // The open failure strikes once, so a second try at the same open would succeed and hide
        // it; the retry settings are therefore zero while a test runs.
        hvk_FsSetRetry(0, 0);
    }
    void TearDown() override {
        // Hooks, retry settings and the fault variables are global and outlive the fixture. One
        // left set would reach into the next test, so they are reset before the base class cleans
        // up.
        hvk_FsSetHooks(nullptr);
        hvk_FsSetRetry(360, 5000);
        g_openCountdown = -1;
        g_openBelow.clear();
        g_unlinkBelow.clear();
        g_renameCrossesVolumes = false;
        g_failRenameOf.clear();
        ScratchDir::TearDown();
    }
    // Kind 0 is full text, written with a main and a supplementary part; kind 1 is the item kind,
    // written with a main part alone. The expected part counts and status bits below rest on this
    // layout.
    void writeIndex(const std::string& dir, const std::string& name, bool item = true) {
        writeTestKind(dir, name, 0, true);
        if (item) writeTestKind(dir, name, 1, false);
    }
    std::string src, dst;
};

TEST_F(IndexMaint, BasicInformationOfBothParts) {
    writeIndex(src, "ix");
    HvkStatus st;
    // The -5 is a value no index gives, so the checks below show that the call wrote both entries.
    int32_t docs[2] = {-5, -5};
    HvkIndexInfo info;
    EXPECT_EQ(14, HVK_getIndexBasicInfo("ix", src.c_str(), "KPLQ", "Full", &info, docs, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(5, docs[0]);
    EXPECT_EQ(3, docs[1]);
    EXPECT_EQ(2, info.ngram_len);
    EXPECT_EQ(3, info.aux_len);
    EXPECT_EQ(1500, info.block_threshold);
    EXPECT_EQ(2, info.special_alpha_num);
    EXPECT_EQ('_', info.special_alpha_list[1]);
    EXPECT_EQ(0, info.unit_size);

    // The item kind has no supplementary part.
    EXPECT_EQ(9, HVK_getIndexBasicInfo("ix", src.c_str(), "MRNS", "Item", nullptr, docs, &st));
    EXPECT_EQ(5, docs[0]);
    EXPECT_EQ(0, docs[1]);

    // A missing index shows in two places: -1 as the return value and 20 in the status.
    EXPECT_EQ(-1, HVK_getIndexBasicInfo("none", src.c_str(), "KPLQ", "Full", &info, docs, &st));
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(477, st.errcode);
}

TEST_F(IndexMaint, IndexInformationExport) {
    writeIndex(src, "ix");
    HvkStatus st;
    HvkCreateParm parm;
    int32_t docs[2];
    // The kind is passed as a pointer to one byte: 1 is full text, 2 the item kind, 3 is refused.
    // A null pointer counts as full text, as the 0x80 of the last call in this test shows.
    uint8_t full = 1, item = 2, bad = 3;
    EXPECT_EQ(14, HVKgetIndexInfo("ix", src.c_str(), &parm, docs, &full, &st));
    EXPECT_EQ(0, st.retcode);
    // The status marks full text with 0x80 and the item kind with 0x40; a call that handles both
    // gives 0x80 + 0x40 = 0xC0. The bit is set even when the index is not found.
    EXPECT_EQ(0x80, st.processed_index);
    EXPECT_EQ(2, parm.index_type);
    EXPECT_EQ(2, parm.codepage);
    EXPECT_EQ(1, parm.index_purpose);
    EXPECT_EQ(3, parm.aux_length);
    EXPECT_EQ(4, parm.block_size);
    EXPECT_EQ(nullptr, parm.paStopWordList);
    EXPECT_EQ(9, HVKgetIndexInfo("ix", src.c_str(), nullptr, nullptr, &item, &st));
    EXPECT_EQ(0x40, st.processed_index);
    EXPECT_EQ(-1, HVKgetIndexInfo("ix", src.c_str(), &parm, docs, &bad, &st));
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(2661, st.errcode);
    EXPECT_EQ(-1, HVKgetIndexInfo("gone", src.c_str(), nullptr, nullptr, nullptr, &st));
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(0x80, st.processed_index);
}

TEST_F(IndexMaint, DeleteRemovesEveryPartAndTheDirectory) {
    writeIndex(src, "ix");
    HvkStatus st{};
    EXPECT_EQ(0, hvk_DoDeleteIndex(0, "ix", src.c_str(), "KPLQ", "Full", &st));
    EXPECT_TRUE(isDir(src + "/ix"));  // the item kind is still there
    EXPECT_EQ(0, hvk_DoDeleteIndex(0, "ix", src.c_str(), "MRNS", "Item", &st));
    EXPECT_FALSE(exists(src + "/ix"));

    // No main part: 20, and the supplementary part goes all the same.
    writeTestPart(src, "half", 0, HVK_GEN_SUPP, 0, 4, 2);
    EXPECT_EQ(20, hvk_DoDeleteIndex(0, "half", src.c_str(), "KPLQ", "Full", &st));
    EXPECT_FALSE(exists(src + "/half"));
    // An index that never existed gives the same 20 as one without its main part, so the code does
    // not tell a caller whether something was removed.
    EXPECT_EQ(20, hvk_DoDeleteIndex(0, "never", src.c_str(), "KPLQ", "Full", &st));
}

TEST_F(IndexMaint, RenameOfTheWholeIndex) {
    writeIndex(src, "ix");
    writeIndex(src, "other");
    auto before = snapshot(src + "/ix");
    HvkStatus st;
    // The 3 selects kinds by bits: 1 for full text, 2 for the item kind. The target name is taken,
    // so the call must refuse and leave the source as it was.
    HVK_renameIndex("ix", src.c_str(), hvk_KindLetters, hvk_PartNames, "other", src.c_str(), 3, &st);
    EXPECT_EQ(140, st.retcode);
    EXPECT_EQ(2313, st.errcode);
    EXPECT_EQ(before, snapshot(src + "/ix"));

    HVK_renameIndex("ix", src.c_str(), hvk_KindLetters, hvk_PartNames, "ix2", src.c_str(), 3, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0xC0, st.processed_index);
    EXPECT_EQ(before, snapshot(src + "/ix2"));
    EXPECT_FALSE(exists(src + "/ix"));

    // Asking for both kinds when one is there is no error: the rename takes what it finds, and the
    // status bits tell which kind that was.
    writeTestKind(src, "itemonly", 1, false);
    HVK_renameIndex("itemonly", src.c_str(), hvk_KindLetters, hvk_PartNames, "io", src.c_str(), 3, &st);
    EXPECT_EQ(0x40, st.processed_index);
    HVK_renameIndex("none", src.c_str(), hvk_KindLetters, hvk_PartNames, "n2", src.c_str(), 3, &st);
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(2312, st.errcode);
    // A new name that would lead out of the directory is refused as a bad name.
    HVK_renameIndex("ix2", src.c_str(), hvk_KindLetters, hvk_PartNames, "../escape", src.c_str(), 3, &st);
    EXPECT_EQ(29, st.retcode);
    EXPECT_EQ(423, st.errcode);
}

TEST_F(IndexMaint, RenameOfOneKind) {
    writeIndex(src, "ix");
    // The target holds a single supplementary part. That is enough to refuse the full-text rename,
    // although its main part would have met no obstacle.
    writeTestPart(src, "taken", 0, HVK_GEN_SUPP, 1, 1, 0);
    auto before = snapshot(src);
    HvkStatus st;
    // A null target directory stands for the source's own, as the paths below src/moved confirm.
    HVK_renameIndex("ix", src.c_str(), hvk_KindLetters, hvk_PartNames, "taken", nullptr, 1, &st);
    EXPECT_EQ(9, st.retcode);
    EXPECT_EQ(459, st.errcode);
    EXPECT_EQ(before, snapshot(src));  // refused before any file moved

    // The item kind has main parts only; the full-text kind stays.
    HVK_renameIndex("ix", src.c_str(), hvk_KindLetters, hvk_PartNames, "moved", nullptr, 2, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_TRUE(isDir(src + "/moved/Itemmain"));
    EXPECT_FALSE(exists(src + "/ix/Itemmain"));
    EXPECT_TRUE(isDir(src + "/ix/Fullsupp"));
    HvkStatus g;
    int32_t docs[2];
    // The same 9 as for an item kind that was never renamed: the moved files still open as an
    // index under the new name.
    EXPECT_EQ(9, HVK_getIndexBasicInfo("moved", src.c_str(), "MRNS", "Item", nullptr, docs, &g));
    EXPECT_EQ(0, g.retcode);
}

TEST_F(IndexMaint, CopyOfOneKind) {
    writeIndex(src, "ix");
    HvkStatus st;
    HVK_copyIndex("none", src.c_str(), "KPLQ", "Full", "c", dst.c_str(), &st);
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(2318, st.errcode);
    HVK_copyIndex("ix", src.c_str(), "KPLQ", "Full", "", dst.c_str(), &st);
    EXPECT_EQ(29, st.retcode);
    EXPECT_EQ(2315, st.errcode);
    std::string longDir(2048, 'd');
    HVK_copyIndex("ix", src.c_str(), "KPLQ", "Full", "c", longDir.c_str(), &st);
    EXPECT_EQ(35, st.retcode);
    EXPECT_EQ(2317, st.errcode);

    // The three refusals before this left nothing in the way, so the same target name can now be
    // used.
    HVK_copyIndex("ix", src.c_str(), "KPLQ", "Full", "c", dst.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    auto from = snapshot(src + "/ix"), to = snapshot(dst + "/c");
    // The walk goes over the copy, not the source, because the source also holds the item kind and
    // the two maps cannot be equal. A file the copy has in excess is compared with the empty
    // string that from[rel] creates.
    for (const auto& [rel, data] : to) EXPECT_EQ(from[rel], data) << rel;
    // The loop above would pass on an empty copy, so one file is asked for by name, either as a
    // single file or as a directory of numbered sections.
    EXPECT_TRUE(to.count("Fullsupp/hvk.KEY/0000") || to.count("Fullsupp/hvk.KEY")) << to.size();
    EXPECT_FALSE(exists(dst + "/c/Itemmain"));

    // This is the check that keeps a copy out of an existing index; the move test below meets the
    // same 140 and 2319 through the export.
    EXPECT_EQ(-1, hvk_IndexDirMake("c", dst.c_str(), &st));
    EXPECT_EQ(140, st.retcode);
    EXPECT_EQ(2319, st.errcode);
}

TEST_F(IndexMaint, MoveArgumentsAreChecked) {
    writeIndex(src, "ix");
    // Directory and name add up to 2047 characters, before any separator or terminator: a src of
    // 30 characters gets a name of 2017. Each is acceptable by itself; their sum gives the 35.
    std::string longName(2047 - src.size(), 'n');
    // Each row breaks one argument and leaves the others valid, so its code belongs to that
    // argument alone. The lower-case 'c' shows that function codes are case-sensitive.
    struct Case {
        char fn;
        const char* name;
        const char* dir;
        const char* target;
        int32_t rc, ec;
    } cases[] = {
        {'C', nullptr, src.c_str(), dst.c_str(), 2, 2674},
        {'C', "ix", nullptr, dst.c_str(), 2, 2674},
        {'C', "ix", src.c_str(), nullptr, 2, 2674},
        {'C', longName.c_str(), src.c_str(), dst.c_str(), 35, 2675},
        {'X', "ix", src.c_str(), dst.c_str(), 2, 2676},
        {'c', "ix", src.c_str(), dst.c_str(), 2, 2676},
        {'C', "none", src.c_str(), dst.c_str(), 20, 0},
    };
    auto before = snapshot(src);
    for (const Case& c : cases) {
        HvkStatus st;
        HVK_moveIndex(c.fn, c.name, c.dir, c.target, &st);
        EXPECT_EQ(c.rc, st.retcode) << c.fn << " " << (c.name ? c.name : "(null)");
        EXPECT_EQ(c.ec, st.errcode);
    }
    EXPECT_EQ(before, snapshot(src));
}

TEST_F(IndexMaint, MoveCopyRenameAndMove) {
    writeIndex(src, "ix");
    auto orig = snapshot(src + "/ix");
    HvkStatus st;
    // The last path argument changes its meaning with the function code: for 'C' and 'M' it is a
    // directory and the index keeps its name, for 'R' it is the new name within the same
    // directory.
    HVK_moveIndex('C', "ix", src.c_str(), dst.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0xC0, st.processed_index);
    EXPECT_EQ(orig, snapshot(dst + "/ix"));
    EXPECT_EQ(orig, snapshot(src + "/ix"));

    HVK_moveIndex('C', "ix", src.c_str(), dst.c_str(), &st);  // never into an existing index
    EXPECT_EQ(140, st.retcode);
    EXPECT_EQ(2319, st.errcode);
    EXPECT_EQ(orig, snapshot(dst + "/ix"));

    HVK_moveIndex('R', "ix", src.c_str(), "renamed", &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(orig, snapshot(src + "/renamed"));
    EXPECT_FALSE(exists(src + "/ix"));

    std::string third = path("third");
    HVK_moveIndex('M', "renamed", src.c_str(), third.c_str(), &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(orig, snapshot(third + "/renamed"));
    EXPECT_FALSE(exists(src + "/renamed"));
}

TEST_F(IndexMaint, MoveAcrossVolumesCopiesThenDeletes) {
    writeIndex(src, "ix");
    auto orig = snapshot(src + "/ix");
    // src and dst are different parents, so renames between them now fail, while one inside either
    // directory still works.
    g_renameCrossesVolumes = true;
    HvkStatus st;
    HVK_moveIndex('M', "ix", src.c_str(), dst.c_str(), &st);
    EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0xC0, st.processed_index);
    EXPECT_EQ(orig, snapshot(dst + "/ix"));
    EXPECT_FALSE(exists(src + "/ix"));
}

TEST_F(IndexMaint, MoveWithAFailureAtEachStepLosesNothing) {
    writeIndex(src, "ix");
    auto orig = snapshot(src + "/ix");
    g_renameCrossesVolumes = true;
    // The prefix keeps opens of source files out of the count, so n is the number of target opens
    // that succeed before the failure.
    g_openBelow = dst;
    // Every open of a target file in turn fails; the move succeeds once the
    // count runs past the copy's opens.
    int failures = 0;
    // Each failed move must restore the starting state, since the next round uses the same source
    // and target again. The bound of 200 ends the loop if the move never succeeds.
    for (int n = 0; n < 200; ++n) {
        g_openCountdown = n;
        HvkStatus st;
        HVK_moveIndex('M', "ix", src.c_str(), dst.c_str(), &st);
        if (st.retcode == 0) {
            EXPECT_EQ(orig, snapshot(dst + "/ix"));
            EXPECT_FALSE(exists(src + "/ix"));
            break;
        }
        ++failures;
        EXPECT_EQ(orig, snapshot(src + "/ix")) << "open " << n;
        EXPECT_FALSE(exists(dst + "/ix")) << "open " << n << ": a partial copy stayed";
    }
    // Without this the test would pass if the hook were never reached, because the move would then
    // succeed at n = 0.
    EXPECT_GT(failures, 4);
    // The round that succeeded may leave the counter at 0: with 10 target opens, n = 10 is used up
    // to exactly 0. The next open below dst would then fail, and the following moves read from
    // there.
    g_openCountdown = -1;

    // 'R' takes a name, never a path.
    HvkStatus bad;
    HVK_moveIndex('R', "ix", dst.c_str(), "../elsewhere", &bad);
    EXPECT_EQ(29, bad.retcode);
    EXPECT_EQ(orig, snapshot(dst + "/ix"));

    // Removals below the source fail: the copy is whole and the move reports
    // success; the source goes all the same, renamed out of the way in one
    // step and removed as a tree.
    std::string back = path("back");
    // Renames across directories are still refused, so this move copies as well, now with dst as
    // its source.
    g_unlinkBelow = dst;
    HvkStatus st;
    HVK_moveIndex('M', "ix", dst.c_str(), back.c_str(), &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(orig, snapshot(back + "/ix"));
    EXPECT_FALSE(exists(dst + "/ix"));
}

// The numbers of a deletion list file; empty when there is none.
std::vector<uint32_t> listed(const std::string& p) {
    HvkStatus st{};
    CHvkDelList* l = hvk_DelListOpenPath(p.c_str(), 1, &st);
    std::vector<uint32_t> v;
    // The numbers are copied out because the list object is deleted before the return. A missing
    // list and one without numbers both come back empty; a caller that must tell them apart uses
    // exists().
    if (l != nullptr) v.assign(l->docs(), l->docs() + l->count());
    delete l;
    return v;
}

TEST_F(IndexMaint, DocumentDeletionCommitAndCancel) {
    writeIndex(src, "ix");  // full text with a supplementary part, item without
    std::string wrk = path("wrk");
    const std::string fm = src + "/ix/Fulldel/Main.DEL", fs = src + "/ix/Fulldel/Supp.DEL",
                      im = src + "/ix/Itemdel/Main.DEL", is = src + "/ix/Itemdel/Supp.DEL";
    // Given in descending order on purpose: the lists are expected in ascending order.
    const int32_t first[] = {9, 7};
    void* h = nullptr;
    HvkStatus st;
    HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), first, 2, nullptr, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(listed(fm).empty());  // nothing changes before the finish
    // Until the finish the new numbers stand in the run's own copy, in a directory beside the
    // current lists, which readers of the index do not see.
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), listed(runCopy(src, "ix") + "/Full#del/Main.DEL"));
    HVKdeleteDocFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), listed(fm));
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), listed(fs));
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), listed(im));
    EXPECT_FALSE(exists(is));  // the item kind has no supplementary part
    EXPECT_FALSE(exists(src + "/ix/Full#del"));
    EXPECT_FALSE(exists(src + "/ix/Full%del"));

    // Cancel, and a finish code that is neither 'G' nor 'C', change nothing.
    const int32_t more[] = {3};
    // A wrong finish code still ends the run and drops its new lists, so each round starts again
    // with a fresh handle.
    for (char code : {'C', 'X', 'g'}) {
        HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), more, 1, nullptr, &st);
        ASSERT_EQ(0, st.retcode);
        HVKdeleteDocFinish(h, code, &st);
        EXPECT_EQ(code == 'C' ? 0 : 2, st.retcode) << code;
        EXPECT_EQ(code == 'C' ? 0 : 30, st.errcode) << code;
        EXPECT_EQ((std::vector<uint32_t>{7, 9}), listed(fm)) << code;
        EXPECT_FALSE(exists(src + "/ix/Full#del")) << code;
    }
    // A commit adds to the current list: 3 joins 7 and 9. The 3 of the cancelled rounds left no
    // trace, as the check after each of them showed.
    HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), more, 1, nullptr, &st);
    HVKdeleteDocFinish(h, 'G', &st);
    EXPECT_EQ((std::vector<uint32_t>{3, 7, 9}), listed(fs));
    EXPECT_EQ((std::vector<uint32_t>{3, 7, 9}), listed(im));
}

TEST_F(IndexMaint, DocumentDeletionFailedSwitchKeepsEveryCurrentList) {
    writeIndex(src, "ix");
    std::string wrk = path("wrk");
    const int32_t first[] = {4}, second[] = {5, 6};
    void* h = nullptr;
    HvkStatus st;
    // The first run commits, so both kinds have a current list that the failed switch could lose.
    HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), first, 1, nullptr, &st);
    HVKdeleteDocFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode);
    auto before = snapshot(src + "/ix");

    // The full-text lists switch, the item lists fail: both stay as they were.
    HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), second, 2, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    // By the time this rename fails, the full-text lists are already switched, so the finish has
    // to take that step back.
    g_failRenameOf = "Item#del";
    HVKdeleteDocFinish(h, 'G', &st);
    EXPECT_EQ(9, st.retcode);
    EXPECT_EQ(1807, st.errcode);
    g_failRenameOf.clear();
    EXPECT_EQ(before, snapshot(src + "/ix"));
}

TEST_F(IndexMaint, DocumentDeletionArguments) {
    writeIndex(src, "ix");
    std::string wrk = path("wrk"), longWrk(2048, 'w');
    const int32_t docs[] = {1};
    struct Case {
        const char *name, *dir, *wrk;
        int32_t rc, ec;
    } cases[] = {
        {nullptr, src.c_str(), wrk.c_str(), 2, 2667},
        {"ix", src.c_str(), nullptr, 2, 2667},
        {"", src.c_str(), wrk.c_str(), 29, 2668},
        {"ix", src.c_str(), longWrk.c_str(), 35, 2669},
    };
    for (const Case& c : cases) {
        // The handle starts as a non-null value, so the null check below proves that a refused
        // call clears it and a caller cannot go on with a stale one.
        void* h = reinterpret_cast<void*>(1);
        HvkStatus st;
        HVKdeleteDoc(&h, c.name, c.dir, c.wrk, docs, 1, nullptr, &st);
        EXPECT_EQ(c.rc, st.retcode);
        EXPECT_EQ(c.ec, st.errcode);
        EXPECT_EQ(nullptr, h);
    }
    HvkStatus st;
    HVKdeleteDocFinish(nullptr, 'G', &st);
    EXPECT_EQ(1, st.retcode);
    EXPECT_EQ(2670, st.errcode);

    // A reserved pointer ends the run: the new lists are gone with the handle.
    void* h = nullptr;
    HVKdeleteDoc(&h, "ix", src.c_str(), wrk.c_str(), docs, 1, nullptr, &st);
    ASSERT_EQ(0, st.retcode);
    int rsv = 0;
    // The failed call has ended the run, so no finish follows for this handle.
    HVKdeleteDocs(h, 1, docs, &rsv, &st);
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(2518, st.errcode);
    EXPECT_FALSE(exists(src + "/ix/Full#del"));
    // A null handle gives the same error code as a reserved pointer that is set.
    HVKdeleteDocs(nullptr, 1, docs, nullptr, &st);
    EXPECT_EQ(2518, st.errcode);
}

}  // namespace
