/* Deletion lists: file format round trips, adding numbers against a model,
 * and the generation switch of a deletion run. */
#include "engine/index/hvkdel.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/index/hvkcoder.h"
#include "tests/engine/blockfile_fixture.h"

namespace {

// Gives the deletion tests a scratch directory and a way to build list files byte by byte, so that
// the format is checked without relying on the code that saves it.
class DelListTest : public ScratchDir {
protected:
    void TearDown() override {
        // The hooks apply to the whole process. Cleared here, they are gone even when an assertion
        // ends a test early; otherwise later tests would go on renaming through countingRename.
        hvk_FsSetHooks(nullptr);
        ScratchDir::TearDown();
    }
    // A list file is a 32-byte header followed by the document numbers, all big-endian. The count
    // overwrites the first four header bytes, so fill shows only in bytes 4 to 31.
    static Bytes listFile(const std::vector<uint32_t>& docs, uint8_t fill = 0) {
        Bytes b(32, fill);
        hvk_PutBE32(b.data(), (uint32_t)docs.size());
        for (uint32_t d : docs) {
            uint8_t v[4];
            hvk_PutBE32(v, d);
            b.insert(b.end(), v, v + 4);
        }
        return b;
    }
    static std::vector<uint32_t> docsOf(const CHvkDelList* l) {
        return std::vector<uint32_t>(l->docs(), l->docs() + l->count());
    }
    // Reads the file into a new list, so what is compared is what reached the disk and not the
    // state of a list in memory.
    std::vector<uint32_t> load(const std::string& p) {
        CHvkDelList l;
        l.load(p.c_str());
        return docsOf(&l);
    }
};

}  // namespace

TEST_F(DelListTest, RoundTripKeepsTheHeaderAndWritesNoEmptyFile) {
    // Header bytes after the count come from the loaded file and survive a save.
    Bytes in = listFile({3, 9, 200}, 0);
    // Each header byte gets a different value, so a shifted or partly copied header shows up too.
    for (int i = 4; i < 32; ++i) in[i] = (uint8_t)(0xA0 + i);
    writeAll(path("in.DEL"), in);
    CHvkDelList l;
    l.load(path("in.DEL").c_str());
    EXPECT_EQ(l.count(), 3u);
    EXPECT_EQ(l.capacity(), 3u);
    // Given out of order on purpose: the list must come out ascending, with 1 in front of the
    // loaded numbers and 7 between 3 and 9.
    uint32_t more[] = {7, 1};
    l.addDocs(more, 2);
    l.save(path("out.DEL").c_str());
    Bytes out = readAll(path("out.DEL"));
    Bytes want = listFile({1, 3, 7, 9, 200});
    for (int i = 4; i < 32; ++i) want[i] = (uint8_t)(0xA0 + i);
    EXPECT_EQ(out, want);
    // The list is still usable after saving.
    EXPECT_EQ(docsOf(&l), (std::vector<uint32_t>{1, 3, 7, 9, 200}));

    CHvkDelList empty;
    // A missing file loads as an empty list and is no error. Saving that list leaves no file
    // behind, so having no file and having no deletions mean the same.
    empty.load(path("missing.DEL").c_str());
    EXPECT_EQ(empty.count(), 0u);
    empty.save(path("empty.DEL").c_str());
    EXPECT_FALSE(std::filesystem::exists(path("empty.DEL")));
}

TEST_F(DelListTest, AddDocsMatchesASetModel) {
    std::mt19937 rng(5);
    CHvkDelList l;
    std::set<uint32_t> model;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> add;
        int n = (int)(rng() % 40);
        // About two in three numbers come from below 5000, so that many repeat across rounds. The
        // others reach up to 0x7ffffffe, the highest number accepted. A round may also add
        // nothing.
        for (int i = 0; i < n; ++i) add.push_back(rng() % 3 ? rng() % 5000 : rng() % 0x7fffffff);
        if (!add.empty() && rng() % 4 == 0) add.push_back(add[0]);  // repeats within one call
        l.addDocs(add.data(), (uint32_t)add.size());
        model.insert(add.begin(), add.end());
        ASSERT_EQ(docsOf(&l), std::vector<uint32_t>(model.begin(), model.end()));
    }
}

TEST_F(DelListTest, NumbersFromTheEndMarkerOnAreRefused) {
    CHvkDelList l;
    uint32_t ok[] = {0x7ffffffe, 4};
    l.addDocs(ok, 2);
    for (uint32_t bad : {0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        // The acceptable 5 stands before the bad number and must not be kept: a refused call
        // leaves the list as it was. The error code carries the refused number itself.
        uint32_t docs[] = {5, bad};
        try {
            l.addDocs(docs, 2);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const CHvkException& e) {
            EXPECT_EQ(e.retcode(), HVK_RC_DOCNO_RANGE);
            EXPECT_EQ((uint32_t)e.errcode(), bad);
        }
        EXPECT_EQ(docsOf(&l), (std::vector<uint32_t>{4, 0x7ffffffe}));
    }
}

TEST_F(DelListTest, CapacityGrowsByAtLeast256) {
    std::vector<uint32_t> ten;
    for (uint32_t i = 0; i < 10; ++i) ten.push_back(i * 2);
    writeAll(path("a.DEL"), listFile(ten));
    CHvkDelList l;
    l.load(path("a.DEL").c_str());
    EXPECT_EQ(l.capacity(), 10u);
    uint32_t one = 99;
    l.addDocs(&one, 1);
    // A loaded list has room for exactly its 10 numbers, so a single addition has to grow it, and
    // 10 + 256 gives 266.
    EXPECT_EQ(l.capacity(), 266u);
    EXPECT_EQ(l.count(), 11u);
}

TEST_F(DelListTest, OpenByPath) {
    HvkStatus st{};
    // The second argument decides what a missing file gives: with 0 a null pointer, with 1 an
    // empty list. Neither sets an error, so the null pointer alone does not mean failure.
    EXPECT_EQ(hvk_DelListOpenPath(path("none.DEL").c_str(), 0, &st), nullptr);
    EXPECT_EQ(st.retcode, 0);
    CHvkDelList* l = hvk_DelListOpenPath(path("none.DEL").c_str(), 1, &st);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(hvk_DelListGetCount(l), 0u);
    uint32_t d = 12;
    l->addDocs(&d, 1);
    // Nothing has created gen or gen/del before; saving by path makes the directories as well.
    hvk_DelListSavePath(l, path("gen/del").c_str(), path("gen/del/Main.DEL").c_str(), &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(load(path("gen/del/Main.DEL")), std::vector<uint32_t>{12});
    // A null list counts as an empty one, which lets callers pass on the result of an open that
    // found no file.
    EXPECT_EQ(hvk_DelListGetCount(nullptr), 0u);
    EXPECT_EQ(hvk_DelListGetDocs(nullptr), nullptr);

    // A count that the file cannot hold is a short file.
    Bytes shortFile = listFile({1, 2, 3});
    // At four bytes a number this count asks for 2^32 bytes, which would wrap to 0 in 32 bits and
    // look like a file that is long enough. Even with 1 as second argument a damaged file gives no
    // list.
    hvk_PutBE32(shortFile.data(), 0x40000000);
    writeAll(path("short.DEL"), shortFile);
    EXPECT_EQ(hvk_DelListOpenPath(path("short.DEL").c_str(), 1, &st), nullptr);
    EXPECT_EQ(st.retcode, HVK_RC_READ);
    EXPECT_EQ(st.errcode, 3353);
}

namespace {
int g_renames = 0;
// The number, counted from 0, of the rename that is to fail; -1 lets all of them through.
int g_failAt = -1;
int countingRename(const char* from, const char* to) {
    if (g_renames++ == g_failAt) {
        errno = EACCES;
        return -1;
    }
    // With RENAME_NOREPLACE a move onto an existing name fails with EEXIST, so a switch that
    // forgot to clear the target first would not pass unnoticed.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}
}  // namespace

// Sets up two parts with three directories each: the plain name is the current generation, '#' the
// new one and '%' the old one. Only the parents are created, so each test decides which del
// directories exist.
class DelSwitchTest : public DelListTest {
protected:
    void SetUp() override {
        DelListTest::SetUp();
        m_cur[0] = path("P0/del");
        m_cur[1] = path("S0/del");
        m_new[0] = path("P0#/del");
        m_new[1] = path("S0#/del");
        m_old[0] = path("P0%/del");
        m_old[1] = path("S0%/del");
        for (int i = 0; i < 2; ++i) {
            std::filesystem::create_directories(std::filesystem::path(m_cur[i]).parent_path());
            std::filesystem::create_directories(std::filesystem::path(m_new[i]).parent_path());
            std::filesystem::create_directories(std::filesystem::path(m_old[i]).parent_path());
            // The parts hold pointers into the member strings, which therefore must not change
            // after SetUp.
            m_parts[i] = {m_cur[i].c_str(), m_new[i].c_str(), m_old[i].c_str(), i ? "Supp.DEL" : "Main.DEL"};
        }
    }
    void saveList(const std::string& dir, const char* name, std::vector<uint32_t> docs) {
        std::filesystem::create_directories(dir);
        writeAll(dir + "/" + name, listFile(docs));
    }
    std::string m_cur[2], m_new[2], m_old[2];
    HvkDelSwitch m_parts[2];
};

TEST_F(DelSwitchTest, NewListsBecomeCurrentAndMissingOnesAreCarriedOver) {
    saveList(m_cur[0], "Main.DEL", {1, 2});
    saveList(m_cur[1], "Supp.DEL", {7});
    saveList(m_new[0], "Main.DEL", {1, 2, 3});
    // The run wrote no supplementary list.
    HvkStatus st{};
    // The second part has no new directory at all, and its current list must survive the switch.
    // Afterwards no '#' or '%' directory may remain for either part.
    hvk_DelDirsSwitch(m_parts, 2, 'G', &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(load(m_cur[0] + "/Main.DEL"), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(load(m_cur[1] + "/Supp.DEL"), std::vector<uint32_t>{7});
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(std::filesystem::exists(m_new[i]));
        EXPECT_FALSE(std::filesystem::exists(m_old[i]));
    }
}

TEST_F(DelSwitchTest, APassThatSavesNothingKeepsEarlierDeletions) {
    saveList(m_cur[0], "Main.DEL", {4, 5});
    saveList(m_cur[1], "Supp.DEL", {9});
    // A run whose lists stayed empty: the '#' directories exist without files.
    for (int i = 0; i < 2; ++i) {
        CHvkDelList* empty = new CHvkDelList;
        HvkStatus st{};
        hvk_DelListSavePath(empty, m_new[i].c_str(), (m_new[i] + "/" + m_parts[i].fileName).c_str(), &st);
        ASSERT_EQ(st.retcode, 0);
    }
    HvkStatus st{};
    // The switch has to look for the list file and not just the directory. Moving the empty new
    // directories into place would lose documents 4, 5 and 9.
    hvk_DelDirsSwitch(m_parts, 2, 'G', &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(load(m_cur[0] + "/Main.DEL"), (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(load(m_cur[1] + "/Supp.DEL"), std::vector<uint32_t>{9});
}

TEST_F(DelSwitchTest, AFailedMoveMovesBack) {
    HvkFsHooks hooks{};
    hooks.rename = countingRename;
    hvk_FsSetHooks(&hooks);
    // Retries must be off: a repeated rename would get the next number, succeed, and hide the
    // failure this test wants.
    hvk_FsSetRetry(0, 0);
    // Fails each of the first four renames in turn. Only the one with the chosen number fails, so
    // the moves that undo the earlier ones go through.
    for (int failAt = 0; failAt < 4; ++failAt) {
        SCOPED_TRACE(failAt);
        std::filesystem::remove_all(path("P0"));
        std::filesystem::remove_all(path("S0"));
        std::filesystem::remove_all(path("P0#"));
        std::filesystem::remove_all(path("S0#"));
        saveList(m_cur[0], "Main.DEL", {1});
        saveList(m_cur[1], "Supp.DEL", {2});
        saveList(m_new[0], "Main.DEL", {1, 10});
        saveList(m_new[1], "Supp.DEL", {2, 20});
        g_renames = 0;
        g_failAt = failAt;
        HvkStatus st{};
        hvk_DelDirsSwitch(m_parts, 2, 'G', &st);
        EXPECT_EQ(st.retcode, HVK_RC_RENAME);
        EXPECT_EQ(st.errcode, 1807);
        EXPECT_EQ(load(m_cur[0] + "/Main.DEL"), std::vector<uint32_t>{1});
        EXPECT_EQ(load(m_cur[1] + "/Supp.DEL"), std::vector<uint32_t>{2});
        // The new list has to be back under its '#' name too, not merely gone from the current
        // place.
        EXPECT_EQ(load(m_new[0] + "/Main.DEL"), (std::vector<uint32_t>{1, 10}));
    }
    g_failAt = -1;
    hvk_FsSetRetry(360, 5000);
}

TEST_F(DelSwitchTest, CancelRemovesTheNewGeneration) {
    saveList(m_cur[0], "Main.DEL", {1});
    saveList(m_new[0], "Main.DEL", {1, 2});
    HvkStatus st{};
    // Cancelling drops the new generation and leaves the current one alone. The second part has
    // neither directory here, which is no error.
    hvk_DelDirsSwitch(m_parts, 2, 'C', &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_FALSE(std::filesystem::exists(m_new[0]));
    EXPECT_EQ(load(m_cur[0] + "/Main.DEL"), std::vector<uint32_t>{1});
}
