#include "engine/index/hvkxapply.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/index/hvkblkf.h"
#include "engine/index/hvkidesc.h"
#include "engine/index/hvkpsbr.h"
#include "engine/index/hvkstore.h"
#include "tests/engine/fs_fixture.h"

namespace {

class ApplyUpdates : public ScratchDir {
protected:
    HvkIndexDesc d{};

    void SetUp() override {
        ScratchDir::SetUp();
        HvkStatus st{};
        hvk_IndexDescSet(&d, "idx", dir.c_str(), 0, 0, "KPLQ", "Full", &st);
        ASSERT_EQ(0, st.retcode);
        d.formatFlags = HVK_FMT_BLOCK;
        d.blockGeometry[0] = 32;
        d.blockGeometry[1] = 4;
        d.blockGeometry[2] = 8;
        hvk_PartDirsMake(&d, nullptr);
    }
    std::string p(uint8_t code) const {
        char b[HVK_IDX_PATH];
        hvk_MakeIndexPath(b, sizeof b, &d, code);
        return b;
    }
    // Bytes of a file the engine wrote: one file or a directory of chunks.
    static std::string bytes(const std::string& f) {
        if (!isDir(f)) return slurp(f);
        std::vector<std::string> parts;
        for (const auto& e : std::filesystem::directory_iterator(f)) parts.push_back(e.path().string());
        std::sort(parts.begin(), parts.end());
        std::string all;
        for (const std::string& q : parts) all += slurp(q);
        return all;
    }
    // Empty block files with their maps at the "#" generation, as a new
    // block-format part has them.
    void makeBlockFiles() {
        HvkIndexDesc gen = d;
        gen.generation = HVK_GEN_NEW_MAIN;
        char dirp[HVK_IDX_PATH];
        hvk_MakeIndexPath(dirp, sizeof dirp, &gen, HVK_K_PARTDIR);
        hvk_MakeDirs(dirp);
        std::string sb = p(2), nd = p(3), lf = p(4), sc = p(82), nc = p(83), lc = p(84);
        HvkXIndexFiles f{sb.c_str(), nd.c_str(), lf.c_str(), sc.c_str(), nc.c_str(), lc.c_str(),
                         sc.c_str(), nc.c_str(), lc.c_str(), 32,         4,          8};
        hvk_XIndexCreateFiles(f);
    }
};

// Pending maps become the live ones, byte for byte; the pending maps stay
// for the store that flag 0x20 points at them. A store then opens over
// either generation.
TEST_F(ApplyUpdates, PendingMapsBecomeLive) {
    makeBlockFiles();
    ASSERT_FALSE(exists(p(18)));
    HvkStatus st{};
    hvk_BlockFilesApplyUpdates(&d, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_TRUE(d.formatFlags & HVK_FMT_APPLY_UPD);
    for (uint8_t k : {18, 19, 20}) {
        ASSERT_TRUE(exists(p(k))) << int(k);
        EXPECT_FALSE(bytes(p(k)).empty());
        EXPECT_EQ(bytes(p(k | HVK_K_MARK_NEW)), bytes(p(k))) << int(k);
        EXPECT_FALSE(exists(p(k) + "~"));
    }
    EXPECT_NE(std::string::npos, bytes(p(20)).find(std::string("\x00\x00\x20\x00", 4)));  // LF: 8 KB blocks

    for (uint8_t flags : {uint8_t(HVK_FMT_BLOCK), uint8_t(HVK_FMT_BLOCK | HVK_FMT_APPLY_UPD)}) {
        HvkIndexDesc o = d;
        o.formatFlags = flags;
        o.store = nullptr;
        HvkStatus s2{};
        CHvkPostStore* store = hvk_PostStoreCreate(&o, "rb+", &s2);
        EXPECT_EQ(0, s2.retcode) << int(flags);
        hvk_PostStoreRelease(store, &s2);
        EXPECT_EQ(0, s2.retcode);
    }
}

// Live maps without pending ones get them (the "#" directory is made).
TEST_F(ApplyUpdates, LiveMapsGetPendingCopies) {
    makeBlockFiles();
    for (uint8_t k : {18, 19, 20}) hvk_BlockFileReplace(p(k | HVK_K_MARK_NEW).c_str(), p(k).c_str());
    HvkIndexDesc gen = d;
    gen.generation = HVK_GEN_NEW_MAIN;
    char dirp[HVK_IDX_PATH];
    hvk_MakeIndexPath(dirp, sizeof dirp, &gen, HVK_K_PARTDIR);
    ASSERT_EQ(0, ::rmdir(dirp));
    HvkStatus st{};
    hvk_BlockFilesApplyUpdates(&d, &st);
    ASSERT_EQ(0, st.retcode);
    for (uint8_t k : {18, 19, 20}) EXPECT_EQ(bytes(p(k)), bytes(p(k | HVK_K_MARK_NEW))) << int(k);
}

// A pending map that does not fit its file is refused before anything is
// written; a data file without any map is damage, not an empty map; a part
// without block files has nothing to apply.
TEST_F(ApplyUpdates, BadMapsAreRefused) {
    makeBlockFiles();
    {
        CHvkSlotMapFile wrong;
        wrong.create(p(82).c_str(), 65536);
    }
    HvkStatus st{};
    hvk_BlockFilesApplyUpdates(&d, &st);
    EXPECT_EQ(16, st.retcode);
    EXPECT_FALSE(exists(p(18)));

    for (uint8_t k : {82, 83, 84}) std::filesystem::remove_all(p(k));
    HvkStatus s2{};
    hvk_BlockFilesApplyUpdates(&d, &s2);
    EXPECT_EQ(16, s2.retcode);

    for (uint8_t k : {2, 3, 4}) std::filesystem::remove_all(p(k));
    HvkStatus s3{};
    hvk_BlockFilesApplyUpdates(&d, &s3);
    EXPECT_EQ(0, s3.retcode);
    EXPECT_FALSE(exists(p(18)));
}

}  // namespace
