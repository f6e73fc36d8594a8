/*
 * Exercises moving, copying and deleting the files of index parts, on real directories below a
 * scratch directory. Small helpers build a descriptor and put the matching files on disk; the
 * tests then run one operation and compare its return value, the status and what is left on disk.
 * Where a rename has to fail, a hook stands in for the system call, and TearDown takes it out
 * again.
 */
#include "engine/index/hvkfset.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "engine/index/hvkpsbr.h"
#include "engine/index/hvkstore.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

class FileSet : public ScratchDir {
protected:
    // The hook is taken out before the base teardown, so a failing rename one test installed can't
    // reach the cleanup or the next test.
    void TearDown() override {
        hvk_FsSetHooks(nullptr);
        ScratchDir::TearDown();
    }
    // The descriptor is set up as generation 0 and the wanted generation is stored afterwards,
    // which also reaches the "#" generations. An empty d means the scratch directory itself.
    HvkIndexDesc desc(const std::string& name, int32_t gen, uint8_t sub = 0, const std::string& d = "") {
        HvkIndexDesc x;
        HvkStatus st{};
        hvk_IndexDescSet(&x, name.c_str(), (d.empty() ? dir : d).c_str(), 0, sub, "KPLQ", "Full", &st);
        EXPECT_EQ(0, st.retcode);
        x.generation = gen;
        return x;
    }
    void writePart(const std::string& name, int32_t gen, uint8_t sub = 0) {
        PartWriter w(dir, name, gen, sub);
        w.key({'F', std::string("abcdef"), {{1, {1}}}});
        w.finish(1);
    }
    // Empty block files of the descriptor's index, with their maps at the
    // "#" generation's update files (format flag 0x20 reads them there).
    void makeBlockFiles(HvkIndexDesc& d) {
        // These flags stay on the caller's descriptor, so later calls with it treat the part as
        // block format.
        d.formatFlags |= HVK_FMT_BLOCK | HVK_FMT_APPLY_UPD;
        d.blockGeometry[0] = 32;
        d.blockGeometry[1] = 4;
        d.blockGeometry[2] = 4;
        char p[9][HVK_IDX_PATH];
        // Kinds 2 to 4 are the block files beside the part directories. 82 is 64 + 18, and the 64
        // moves hvk.PSC from Fullmain to Full#main. The last three entries repeat the three before
        // them, so both map groups of HvkXIndexFiles name the same files.
        const uint8_t kinds[9] = {2, 3, 4, 82, 83, 84, 82, 83, 84};
        for (int i = 0; i < 9; ++i) hvk_MakeIndexPath(p[i], HVK_IDX_PATH, &d, kinds[i]);
        hvk_PartDirsMake(&d, nullptr);
        // For a generation 0 descriptor PartDirsMake does not stand for Full#main, so a copy set
        // to the new main generation supplies that directory before the maps are created in it.
        HvkIndexDesc gen = d;
        gen.generation = HVK_GEN_NEW_MAIN;
        char dirp[HVK_IDX_PATH];
        hvk_MakeIndexPath(dirp, sizeof dirp, &gen, HVK_K_PARTDIR);
        hvk_MakeDirs(dirp);
        HvkXIndexFiles f{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], 32, 4, 4};
        hvk_XIndexCreateFiles(f);
    }
    void writeDelList(HvkIndexDesc& d) {
        char p[HVK_IDX_PATH];
        hvk_MakeIndexPath(p, sizeof p, &d, HVK_K_DELDIR);
        hvk_MakeDirs(p);
        hvk_MakeIndexPath(p, sizeof p, &d, HVK_K_DEL);
        spit(p, "dellist");
    }
};

// Both sub-parts share one directory, so each call takes the pair of descriptors. Deleting main
// takes the stop file and Main.DEL but must leave Fulldel, which still holds Supp.DEL. The index
// directory goes only with the second pair.
TEST_F(FileSet, DeletingMainThenSupplementaryLeavesNothing) {
    writePart("idx", HVK_GEN_MAIN);
    writePart("idx", HVK_GEN_MAIN, 1);
    writePart("idx", HVK_GEN_SUPP);
    writePart("idx", HVK_GEN_SUPP, 1);
    HvkIndexDesc m0 = desc("idx", 0), m1 = desc("idx", 0, 1), s0 = desc("idx", 1), s1 = desc("idx", 1, 1);
    writeDelList(m0);
    writeDelList(s0);
    spit(path("idx/hvk.STP"), "stop");
    HvkStatus st{};
    hvk_IndexDeleteFiles(&m0, &m1, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_FALSE(exists(path("idx/Fullmain")));
    EXPECT_FALSE(exists(path("idx/hvk.STP")));
    EXPECT_FALSE(exists(path("idx/Fulldel/Main.DEL")));
    EXPECT_TRUE(exists(path("idx/Fulldel/Supp.DEL")));
    EXPECT_TRUE(exists(path("idx/Fullsupp/hvk.KEY")));
    hvk_IndexDeleteFiles(&s0, &s1, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_FALSE(exists(path("idx")));
}

// No hvk.POS or other part file has to be present for removal to succeed. The unknown file "other"
// survives, and with it Fullmain, since a directory that isn't empty can't be removed.
TEST_F(FileSet, RemovalSkipsWhatIsMissingAndKeepsForeignFiles) {
    writePart("idx", HVK_GEN_MAIN);
    spit(path("idx/Fullmain/other"), "x");
    HvkIndexDesc d = desc("idx", 0);
    HvkStatus st{};
    EXPECT_EQ(0, hvk_PartRemoveFiles(&d, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_TRUE(exists(path("idx/Fullmain/other")));
    EXPECT_FALSE(exists(path("idx/Fullmain/hvk.KEY")));
    HvkIndexDesc empty{};
    EXPECT_EQ(0, hvk_PartRemoveFiles(&empty, &st));
}

// A missing source shows only in the return value, while the status stays 0; a caller that looks
// at the status alone would miss it. The deletion list has its own move, from Full#del/Supp.DEL to
// Fulldel/Supp.DEL.
TEST_F(FileSet, DirectoryMovesAndDeletionListRemoval) {
    HvkIndexDesc from = desc("idx", HVK_GEN_NEW_SUPP), to = desc("idx", HVK_GEN_SUPP);
    HvkStatus st{};
    EXPECT_NE(0, hvk_PartDirMove(&from, &to, &st));  // no source: nothing changes
    EXPECT_EQ(0, st.retcode);
    writePart("idx", HVK_GEN_NEW_SUPP);
    writeDelList(from);
    EXPECT_EQ(0, hvk_PartDirMove(&from, &to, &st));
    EXPECT_EQ(0, hvk_DelListMove(&from, &to, &st));
    EXPECT_TRUE(exists(path("idx/Fullsupp/hvk.KEY")));
    EXPECT_TRUE(exists(path("idx/Fulldel/Supp.DEL")));
    EXPECT_FALSE(exists(path("idx/Full#supp")));
    // A rename never replaces: moving onto an existing directory fails 9/1806.
    writePart("idx", HVK_GEN_NEW_SUPP);
    EXPECT_EQ(9, hvk_PartDirMove(&from, &to, &st));
    EXPECT_EQ(1806, st.errcode);
    // The first name in the status is the source, the second the target.
    EXPECT_NE(nullptr, strstr(st.errfname1, "Full#supp"));
    EXPECT_NE(nullptr, strstr(st.errfname2, "Fullsupp"));

    HvkIndexDesc m = desc("idx", 0);
    // The refused move left 9 in the status, so it is cleared before the next check. Main.DEL was
    // never written, yet removing both lists succeeds and takes the emptied Fulldel along.
    st = HvkStatus{};
    hvk_DelListsRemove(&to, &m, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_FALSE(exists(path("idx/Fulldel")));
}

int g_renameCalls = 0;
// Fails as rename does between two file systems, which is the case where a copy can still do the
// job. The counter proves that the hook was reached.
int crossDevice(const char*, const char*) {
    ++g_renameCalls;
    errno = EXDEV;
    return -1;
}

TEST_F(FileSet, PartRenameFallsBackToCopyAndRemove) {
    writePart("idx", HVK_GEN_NEW_MAIN);
    HvkIndexDesc from = desc("idx", HVK_GEN_NEW_MAIN);
    writeDelList(from);
    // Read before the rename, because the source is gone afterwards. hvk.KEY is itself a
    // directory, and its bytes lie in the file 0000 inside it.
    std::string key = slurp(path("idx/Full#main/hvk.KEY/0000"));
    HvkFsHooks hooks{};
    hooks.rename = crossDevice;
    hvk_FsSetHooks(&hooks);
    HvkIndexDesc to = desc("idx", HVK_GEN_MAIN);
    HvkStatus st{};
    EXPECT_EQ(0, hvk_PartRenameFiles(&from, &to, &st));
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_LT(0, g_renameCalls);
    EXPECT_FALSE(exists(path("idx/Full#main")));
    EXPECT_EQ(key, slurp(path("idx/Fullmain/hvk.KEY/0000")));
    EXPECT_TRUE(exists(path("idx/Fullmain/hvk.POS")));
    EXPECT_TRUE(exists(path("idx/Fulldel/Main.DEL")));
    // The directory move itself has no fallback.
    writePart("idx", HVK_GEN_NEW_SUPP);
    HvkIndexDesc f2 = desc("idx", HVK_GEN_NEW_SUPP), t2 = desc("idx", HVK_GEN_SUPP);
    EXPECT_EQ(9, hvk_PartDirMove(&f2, &t2, &st));
}

TEST_F(FileSet, FailedFallbackCopyKeepsTheSourceAndLeavesNoTarget) {
    // A block-format part (no second file) without its pending update files.
    writePart("idx", HVK_GEN_NEW_MAIN);
    ASSERT_EQ(0, hvk_RemoveFile(path("idx/Full#main/hvk.POS").c_str()));
    HvkIndexDesc from = desc("idx", HVK_GEN_NEW_MAIN), to = desc("idx", HVK_GEN_MAIN);
    makeBlockFiles(from);
    // With one map gone the fallback copy must stop partway. The source has to stay whole, and
    // what was already copied to Fullmain has to be taken back.
    ASSERT_EQ(0, hvk_RemoveFile(path("idx/Full#main/hvk.PSC").c_str()));
    HvkFsHooks hooks{};
    hooks.rename = crossDevice;
    hvk_FsSetHooks(&hooks);
    HvkStatus st{};
    EXPECT_EQ(3, hvk_PartRenameFiles(&from, &to, &st));
    EXPECT_EQ(228, st.errcode);
    EXPECT_NE(nullptr, strstr(st.errfname1, "hvk.PSC"));
    EXPECT_TRUE(exists(path("idx/Full#main/hvk.KEY")));
    EXPECT_FALSE(exists(path("idx/Fullmain/hvk.KEY")));
}

TEST_F(FileSet, CopyBlockFormatPartNeedsItsUpdateFiles) {
    writePart("idx", HVK_GEN_MAIN);
    ASSERT_EQ(0, hvk_RemoveFile(path("idx/Fullmain/hvk.POS").c_str()));
    ASSERT_EQ(0, hvk_MakeDirs(path("copy").c_str()));
    HvkIndexDesc from = desc("idx", 0), to = desc("idx", 0, 0, path("copy"));
    makeBlockFiles(from);
    HvkStatus st{};
    hvk_PartDirsMake(&to, &st);
    EXPECT_EQ(3, hvk_PartCopyFiles(&from, &to, &st));
    EXPECT_EQ(228, st.errcode);
    EXPECT_NE(nullptr, strstr(st.errfname1, "Fullmain/hvk.PSC"));
    EXPECT_TRUE(exists(path("copy/idx/Fullmain/hvk.KEY")));
    EXPECT_TRUE(exists(path("copy/idx/hvk.PLF")));
    for (const char* f : {"idx/Fullmain/hvk.PSC", "idx/Fullmain/hvk.PNC", "idx/Fullmain/hvk.PLC"})
        spit(path(f), "u");
    // The second run copies over the files the failed one left, so a copy can be repeated without
    // emptying the target.
    st = HvkStatus{};
    EXPECT_EQ(0, hvk_PartCopyFiles(&from, &to, &st));
    EXPECT_TRUE(exists(path("copy/idx/Fullmain/hvk.PLC")));
}

TEST_F(FileSet, CopyFileSizesAndFailures) {
    for (size_t n : {size_t(0), size_t(8192), size_t(20000)}) {
        std::string data(n, 'q');
        // Since 7 is odd, the bytes pass through all 256 values before they repeat, zero included:
        // i = 37 gives 259, stored as 3.
        for (size_t i = 0; i < n; ++i) data[i] = (char)(i * 7);
        spit(path("src"), data);
        HvkStatus st{};
        hvk_CopyFile(path("src").c_str(), path("dst").c_str(), &st);
        ASSERT_EQ(0, st.retcode);
        // The source is a plain file, but the target becomes a directory with the data in 0000.
        // Each round writes over the shorter copy of the round before.
        EXPECT_EQ(data, slurp(path("dst/0000"))) << n;
    }
    HvkStatus st{};
    // 228 reports the source and 229 the target. A missing source must leave no empty target
    // behind.
    hvk_CopyFile(path("missing").c_str(), path("dst2").c_str(), &st);
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(228, st.errcode);
    EXPECT_EQ(ENOENT, st.system_errno);
    EXPECT_FALSE(exists(path("dst2")));
    st = HvkStatus{};
    hvk_CopyFile(path("src").c_str(), path("src/dst").c_str(), &st);  // under a plain file
    EXPECT_EQ(3, st.retcode);
    EXPECT_EQ(229, st.errcode);
}

}  // namespace
