// Index verification: a clean index passes with its document numbers, each
// kind of damage is reported by its own code.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkverify.h"
#include "engine/index/hvkdel.h"
#include "engine/text/hvkcp.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

// Builds a small index on disk, lets a test damage it, and runs the check into r, which keeps the
// result of the last run.
class Verify : public ScratchDir {
protected:
    // Main part: three documents, two fixed keys; the supplementary part
    // (when asked) two more.
    void writeIndex(bool supp, const std::function<void(PartWriter&)>& damage = nullptr) {
        {
            // Each writer has its own scope, so the main part is finished and closed before the
            // supplementary one is begun.
            PartWriter w(dir, "ix");
            w.special(HVK_SPECIAL_ALL_DOCS, {{1, {1}}, {4, {1}}, {7, {1}}});
            w.key({'F', "aaaaaa", {{1, {1, 5}}, {4, {2}}}});
            w.key({'F', "bbbbbb", {{4, {3}}, {7, {1, 2}}}});
            // Set before the damage runs, so that a damage function can overwrite it.
            w.b.maxPostDoc = w.maxDoc;
            if (damage) damage(w);
            // The count is the true 3 unless the damage has put another value in the header.
            w.finish(w.b.docCount ? w.b.docCount : 3);
        }
        if (supp) {
            PartWriter w(dir, "ix", HVK_GEN_SUPP);
            // These numbers lie above the main part's highest, 7, so the export of both parts
            // stays in ascending order.
            w.special(HVK_SPECIAL_ALL_DOCS, {{10, {1}}, {11, {1}}});
            w.key({'F', "aaaaaa", {{10, {4}}, {11, {1}}}});
            w.b.maxPostDoc = w.maxDoc;
            w.finish(2);
        }
    }
    // Patches bytes of the main part's main file (chunk 0).
    void patch(size_t off, const std::string& bytes) {
        std::string p = path("ix/Fullmain/hvk.KEY/0000");
        std::string data = slurp(p);
        ASSERT_LE(off + bytes.size(), data.size());
        data.replace(off, bytes.size(), bytes);
        spit(p, data);
    }
    HvkStatus run(const char* out = nullptr, char disp = 'N') {
        HvkStatus st;
        HVKcheckDocno("ix", dir.c_str(), "KPLQ", "Full", out, disp, &r, hvk_CellTestMark, &st);
        return st;
    }
    // Reads the export as 4-byte numbers in the machine's own byte order; an empty file gives an
    // empty vector.
    static std::vector<int32_t> numbers(const std::string& data) {
        std::vector<int32_t> v(data.size() / 4);
        memcpy(v.data(), data.data(), v.size() * 4);
        return v;
    }
    HvkVerifyResult r;
};

TEST_F(Verify, CleanIndexWithAndWithoutSupplementaryPart) {
    writeIndex(false);
    std::string out = path("docs.out");
    HvkStatus st = run(out.c_str());
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0, memcmp(r.version, "V4_0", 4));
    EXPECT_EQ(1, r.pLowest);
    EXPECT_EQ(7, r.pHighest);
    EXPECT_EQ(3, r.pCount);
    // Without a supplementary part its bounds are -1 and its count is 0, which is not an error.
    EXPECT_EQ(-1, r.sLowest);
    EXPECT_EQ(-1, r.sHighest);
    EXPECT_EQ(0, r.sCount);
    // The fixed keys have 6 bytes and are counted as 3 characters.
    EXPECT_EQ(3, r.keyChars);
    EXPECT_EQ((std::vector<int32_t>{1, 4, 7}), numbers(slurp(out)));

    writeIndex(true);
    st = run(out.c_str());
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(10, r.sLowest);
    EXPECT_EQ(11, r.sHighest);
    EXPECT_EQ(2, r.sCount);
    EXPECT_EQ((std::vector<int32_t>{1, 4, 7, 10, 11}), numbers(slurp(out)));
}

TEST_F(Verify, DeletedDocumentsAreLeftOut) {
    writeIndex(false);
    HvkStatus st{};
    CHvkDelList* list = hvk_DelListOpenPath(path("ix/Fulldel/Main.DEL").c_str(), 1, &st);
    ASSERT_NE(nullptr, list);
    const uint32_t gone[] = {1, 4, 7};
    // The count of 1 takes just document 1 from the array, so the lowest number left becomes 4.
    list->addDocs(gone, 1);
    hvk_DelListSavePath(list, path("ix/Fulldel").c_str(), path("ix/Fulldel/Main.DEL").c_str(), &st);
    ASSERT_EQ(0, st.retcode);
    std::string out = path("docs.out");
    st = run(out.c_str());
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(4, r.pLowest);
    EXPECT_EQ(2, r.pCount);
    EXPECT_EQ((std::vector<int32_t>{4, 7}), numbers(slurp(out)));

    list = hvk_DelListOpenPath(path("ix/Fulldel/Main.DEL").c_str(), 1, &st);
    // Document 1 is already in the saved list; adding it again must do no harm.
    list->addDocs(gone, 3);
    hvk_DelListSavePath(list, path("ix/Fulldel").c_str(), path("ix/Fulldel/Main.DEL").c_str(), &st);
    st = run(out.c_str());
    ASSERT_EQ(0, st.retcode);
    // With every document deleted the check still succeeds, the bounds fall back to -1 and the
    // export is an empty file.
    EXPECT_EQ(-1, r.pLowest);
    EXPECT_EQ(-1, r.pHighest);
    EXPECT_EQ(0, r.pCount);
    EXPECT_EQ("", slurp(out));
}

// damage changes header fields before the part is written, and after patches the finished file.
// Each case breaks one fact that the check can compare with another, such as a header count of 4
// against three listed documents, or a highest document of 9 against 7.
TEST_F(Verify, DamagedIndexes) {
    const size_t rec0 = HVK_BINF_SIZE, rec1 = HVK_BINF_SIZE + HVK_KEYREC;
    struct Case {
        const char* what;
        std::function<void(PartWriter&)> damage;
        std::function<void()> after;
        int32_t rc, ec;
    } cases[] = {
        {"document count", [](PartWriter& w) { w.b.docCount = 4; }, nullptr, 16, 450},
        {"document count far above the lists", [](PartWriter& w) { w.b.docCount = 0x7fffffff; }, nullptr, 16,
         450},
        {"highest document", [](PartWriter& w) { w.b.maxPostDoc = 9; }, nullptr, 16, 447},
        {"one key record short", [](PartWriter& w) { w.b.fixedKeys += 1; }, nullptr, 16, 442},
        {"keys passing the class test", [](PartWriter& w) { w.b.classKeys = 1; }, nullptr, 16, 458},
        {"swapped fixed keys", nullptr,
         [=, this]() {
             // Both records are copied before either is patched. Swapping them puts "bbbbbb" ahead
             // of "aaaaaa", which breaks the ascending key order while each record stays whole.
             std::string data = slurp(path("ix/Fullmain/hvk.KEY/0000"));
             std::string a = data.substr(rec0, HVK_KEYREC), b = data.substr(rec1, HVK_KEYREC);
             patch(rec0, b);
             patch(rec1, a);
         },
         16, 480},
        {"last document of a key", nullptr, [=, this]() { patch(rec0 + 20, std::string("\0\0\0\5", 4)); }, 16,
         445},
        {"document count of a key", nullptr, [=, this]() { patch(rec1 + 24, std::string("\0\0\0\7", 4)); },
         16, 465},
    };
    for (const Case& c : cases) {
        // Starts from an empty place, so that nothing of the previous case's damage is left.
        std::filesystem::remove_all(path("ix"));
        writeIndex(false, c.damage);
        if (c.after) c.after();
        HvkStatus st = run();
        EXPECT_EQ(c.rc, st.retcode) << c.what << ": " << st.errcode;
        EXPECT_EQ(c.ec, st.errcode) << c.what;
    }
}

TEST_F(Verify, ArgumentsAndTheExport) {
    // No index exists yet, so code 429 shows that the display letter is checked before the index
    // is looked for. The overlong output path below is likewise refused first, with 428 rather
    // than 476.
    HvkStatus st = run(nullptr, 'X');
    EXPECT_EQ(2, st.retcode);
    EXPECT_EQ(429, st.errcode);
    st = run();
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(476, st.errcode);
    std::string longOut(2048, 'o');
    st = run(longOut.c_str());
    EXPECT_EQ(35, st.retcode);
    EXPECT_EQ(428, st.errcode);

    writeIndex(true);
    HvkVerifyInfo info;
    // The fill shows that the call clears the structure: the last reserved byte must come back as
    // 0 and not 0x55.
    memset(&info, 0x55, sizeof info);
    HVKverifyIndex("ix", dir.c_str(), nullptr, 0x48, &info, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(0x80, st.processed_index);
    EXPECT_EQ(1, info.main_first);
    EXPECT_EQ(7, info.main_last);
    EXPECT_EQ(3, info.main_count);
    EXPECT_EQ(2, info.supp_count);
    EXPECT_EQ(0, info.rsv[31]);
    HVKverifyIndex("ix", dir.c_str(), nullptr, 0x08, &info, &st);  // the item part is missing
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(0x40, st.processed_index);
}

}  // namespace
