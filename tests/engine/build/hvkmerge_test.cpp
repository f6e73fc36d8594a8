// Index merge finish: the new main part is renamed into place and the old
// parts removed; a failing rename rolls everything back; cancel removes
// only the new generation.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/build/hvkcrun.h"
#include "engine/build/hvkimnt.h"
#include "engine/build/hvkmerge.h"
#include "engine/core/hvkbuf.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_set_fixture.h"
#include "tests/engine/rename_fault.h"

namespace {

// Each test starts from the same live index, already holding a finished '#' main part for the
// full-text kind, so hvk_DoMergeIndexFinish can be run without a merge before it. The rename hooks
// and retry settings are global, which is why TearDown has to undo them.
class MergeFinish : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        hvk_FsSetHooks(&kFailingRenameHooks);
        // With retries off, a rename that is made to fail is reported at once.
        hvk_FsSetRetry(0, 0);
        // Live main and supplementary parts, and the merged '#' main part.
        writeTestKind(dir, "ix", 0, true);
        // The numbers 21 and 8 are what fullInfo later reports as its result and docs[0]; they
        // differ from the live part's, so a test can tell which main part is in place.
        writeTestPart(dir, "ix", 0, HVK_GEN_NEW_MAIN, 0, 21, 8);
        writeTestPart(dir, "ix", 0, HVK_GEN_NEW_MAIN, 1, 6, 0);
        writeTestKind(dir, "ix", 1, false);
    }
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        hvk_FsSetRetry(360, 5000);
        g_failRenameOf.clear();
        ScratchDir::TearDown();
    }
    // Builds a merge area as the finish expects it: kind 0 is the full text, 1 the items. The
    // finish releases the area it is given, so callers here pass the result straight in and make a
    // new one for each call.
    HvkWorkArea* area(int kind, int32_t inputs, char mark, char line6 = 'N') {
        HvkWorkArea* wa = hvk_WorkAreaNew(HVK_MERGE_TAG);
        wa->part_name = hvk_PartNames[kind];
        HvkStatus st{};
        hvk_WorkPartDescsSet(wa, "ix", dir.c_str(), hvk_KindLetters[kind], hvk_PartNames[kind], &st);
        wa->merge_inputs = inputs;
        wa->finish_mark = mark;
        wa->line6 = line6;
        return wa;
    }
    int32_t fullInfo(int32_t docs[2]) {
        HvkStatus st;
        return HVK_getIndexBasicInfo("ix", dir.c_str(), "KPLQ", "Full", nullptr, docs, &st);
    }
    // Leaves out every path with '#' in it, so that before and after compare just the live files,
    // whatever became of the new generation.
    std::map<std::string, std::string> live() {
        auto all = snapshot(path("ix"));
        for (auto it = all.begin(); it != all.end();)
            it = it->first.find('#') != std::string::npos ? all.erase(it) : std::next(it);
        return all;
    }
};

TEST_F(MergeFinish, CommitPutsTheNewMainPartInPlace) {
    HvkStatus st;
    // The item area has 0 merge inputs, so its kind is passed over and Itemmain must survive the
    // commit.
    hvk_DoMergeIndexFinish(area(0, 2, 'D'), area(1, 0, 'D'), 1, 1, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    int32_t docs[2];
    EXPECT_EQ(21, fullInfo(docs));
    EXPECT_EQ(8, docs[0]);
    EXPECT_EQ(0, docs[1]);  // the supplementary part is gone
    EXPECT_FALSE(exists(path("ix/Full#main")));
    EXPECT_FALSE(exists(path("ix/Full%main")));
    EXPECT_FALSE(exists(path("ix/Full%supp")));
    EXPECT_TRUE(isDir(path("ix/Itemmain")));  // nothing to merge there
}

TEST_F(MergeFinish, VocabularyTakenFromTheSupplementaryPart) {
    // The '#' part has no vocabulary sub-part of its own yet.
    std::filesystem::remove_all(path("ix/Full#main/hvk.LEY"));
    std::filesystem::remove_all(path("ix/Full#main/hvk.QOS"));
    // Read before the finish, because the commit takes Fullsupp away.
    auto suppX = slurp(path("ix/Fullsupp/hvk.LEY/0000"));
    HvkStatus st;
    hvk_DoMergeIndexFinish(area(0, 2, 'T'), nullptr, 1, 0, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(suppX, slurp(path("ix/Fullmain/hvk.LEY/0000")));
}

TEST_F(MergeFinish, FailingRenameRollsBack) {
    auto before = live();
    for (const char* which : {"Full#main", "Fullsupp", "Fulldel"}) {
        if (std::string(which) == "Fulldel") {
            // A rename of Fulldel can fail only if Fulldel exists, so the last round creates it
            // and takes the snapshot again to include it.
            std::filesystem::create_directories(path("ix/Fulldel"));
            spit(path("ix/Fulldel/Main.DEL"), std::string(40, '\0'));
            before = live();
        }
        // The failed finish of the round before removed the '#' part, so each round needs a new
        // one.
        writeTestPart(dir, "ix", 0, HVK_GEN_NEW_MAIN, 0, 21, 8);
        g_failRenameOf = which;
        HvkStatus st;
        hvk_DoMergeIndexFinish(area(0, 2, 'D'), nullptr, 1, 0, 'G', &st);
        EXPECT_EQ(9, st.retcode) << which;
        EXPECT_EQ(before, live()) << which;
        EXPECT_FALSE(exists(path("ix/Full#main"))) << which;  // released with the area
        int32_t docs[2];
        // 14 and 3 are the old live values; 21 here would mean that the new part had stayed in
        // place.
        EXPECT_EQ(14, fullInfo(docs)) << which;
        EXPECT_EQ(3, docs[1]) << which;
    }
}

TEST_F(MergeFinish, CancelRefusalsAndBadHandles) {
    auto before = live();
    HvkStatus st;
    hvk_DoMergeIndexFinish(area(0, 2, 'D'), nullptr, 1, 0, 'C', &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(before, live());
    EXPECT_FALSE(exists(path("ix/Full#main")));

    writeTestPart(dir, "ix", 0, HVK_GEN_NEW_MAIN, 0, 21, 8);
    hvk_DoMergeIndexFinish(area(0, 2, 'D'), nullptr, 1, 0, 'X', &st);
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(30, st.errcode);
    EXPECT_EQ(before, live());

    hvk_DoMergeIndexFinish(nullptr, nullptr, 0, 0, 'G', &st);
    EXPECT_EQ(1, st.retcode);
    EXPECT_EQ(29, st.errcode);
    // An area with a foreign tag is refused with the same code 29 as a null one, and it stays the
    // caller's to free.
    HvkWorkArea* other = hvk_WorkAreaNew("CREATWRK");
    hvk_DoMergeIndexFinish(area(0, 0, 'D'), other, 1, 1, 'G', &st);
    EXPECT_EQ(29, st.errcode);
    hvk_WorkAreaFree(other);

    // Written into the live files directly: a cancel completes the merge.
    writeTestPart(dir, "ix", 0, HVK_GEN_NEW_MAIN, 0, 21, 8);
    hvk_DoMergeIndexFinish(area(0, 2, 'D', 'Y'), nullptr, 1, 0, 'C', &st);
    // The error status does not mean that the old index was kept: the main part now reports 21,
    // not 14.
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(2023, st.errcode);
    int32_t docs[2];
    EXPECT_EQ(21, fullInfo(docs));
}

}  // namespace
