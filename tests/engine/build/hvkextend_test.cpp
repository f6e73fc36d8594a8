// Existing documents of an index being extended: numbers in use are found
// in the main and the supplementary part, deleted ones are free again.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkextend.h"
#include "engine/index/hvkdel.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

// Writes small index parts and deletion lists straight to disk, so the tests can load existing
// documents without a creation run.
class ExistingDocs : public ScratchDir {
protected:
    void writePart(int32_t gen, const std::map<int32_t, std::vector<int32_t>>& docs) {
        PartWriter w(dir, "ix", gen);
        // The documents go into the list of all documents as well as under an ordinary key, with
        // the same positions.
        w.special(HVK_SPECIAL_ALL_DOCS, docs);
        w.key({'F', "aaaaaa", docs});
        w.b.maxPostDoc = w.maxDoc;
        w.finish((int32_t)docs.size());
    }
    // Takes the numbers by value because addDocs is handed a pointer to writable data.
    void deleteDocs(const char* file, std::vector<uint32_t> docs) {
        HvkStatus st{};
        std::string p = path(std::string("ix/Fulldel/") + file);
        CHvkDelList* l = hvk_DelListOpenPath(p.c_str(), 1, &st);
        ASSERT_NE(nullptr, l);
        l->addDocs(docs.data(), (uint32_t)docs.size());
        hvk_DelListSavePath(l, path("ix/Fulldel").c_str(), p.c_str(), &st);
        ASSERT_EQ(0, st.retcode);
    }
};

TEST_F(ExistingDocs, UsedNumbersOfBothPartsInAscendingOrder) {
    writePart(HVK_GEN_MAIN, {{1, {1}}, {4, {1}}, {7, {1}}});
    writePart(HVK_GEN_SUPP, {{10, {1}}, {11, {1}}});
    deleteDocs("Main.DEL", {4});
    deleteDocs("Supp.DEL", {11});

    // In use are 1 and 7 of the main part and 10 of the supplementary one, since 4 and 11 were
    // deleted.
    HvkExistingDocs* rec = nullptr;
    HvkStatus st{};
    HvkIndexInfo info;
    memset(&info, 0, sizeof info);
    hvk_ExistingDocsLoad(&rec, "ix", dir.c_str(), "KPLQ", "Full", &info, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    ASSERT_NE(nullptr, rec);
    EXPECT_EQ(3, info.ngram_len);  // the existing kind's parameters
    const struct {
        // Asked in ascending order, as the lookup requires. 7 comes twice because repeating a
        // number must not move past it.
        int32_t doc, used;
    } asks[] = {{0, 0}, {1, 1}, {2, 0},  {4, 0},  {5, 0},  {7, 1},
                {7, 1}, {9, 0}, {10, 1}, {11, 0}, {12, 0}, {99, 0}};
    for (const auto& a : asks) {
        EXPECT_EQ(a.used, hvk_DocnoIsUsed(&rec, a.doc, &st)) << a.doc;
        EXPECT_EQ(0, st.retcode);
    }
    // The cursors only move forward: an earlier number is no longer seen.
    EXPECT_EQ(0, hvk_DocnoIsUsed(&rec, 1, &st));
    hvk_ExistingDocsFree(rec, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(ExistingDocs, MissingIndexAndNoRecord) {
    // Starts as a bad pointer, so the test shows that a failed load resets it to null.
    HvkExistingDocs* rec = reinterpret_cast<HvkExistingDocs*>(1);
    HvkStatus st{};
    hvk_ExistingDocsLoad(&rec, "ix", dir.c_str(), "KPLQ", "Full", nullptr, &st);
    EXPECT_EQ(20, st.retcode);
    EXPECT_EQ(nullptr, rec);
    // A null record and a null pointer to it both answer "not used", so a caller without an
    // existing index can ask all the same.
    EXPECT_EQ(0, hvk_DocnoIsUsed(&rec, 3, &st));
    EXPECT_EQ(0, hvk_DocnoIsUsed(nullptr, 3, &st));
    hvk_ExistingDocsFree(nullptr, &st);

    // Only a main part, no deletions.
    writePart(HVK_GEN_MAIN, {{0, {1}}, {5, {2}}});
    // Clears the 20 left by the failed load.
    st = HvkStatus{};
    hvk_ExistingDocsLoad(&rec, "ix", dir.c_str(), "KPLQ", "Full", nullptr, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    // 0 is a valid document number and must be found as the very first one.
    EXPECT_EQ(1, hvk_DocnoIsUsed(&rec, 0, &st));
    EXPECT_EQ(1, hvk_DocnoIsUsed(&rec, 5, &st));
    EXPECT_EQ(0, hvk_DocnoIsUsed(&rec, 6, &st));
    hvk_ExistingDocsFree(rec, &st);
    EXPECT_EQ(0, st.retcode);
}

}  // namespace
