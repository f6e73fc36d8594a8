/*
 * Builds the index "books" from a generated corpus and checks that its postings read back the same
 * from sequential files and from block files. Each test first builds a reference with block
 * threshold 0, takes a dump() of it and removes it, then builds again in block form and compares.
 * dump() walks the keys and positions, and openedFormat() tells from bit 0x01 which form was
 * written. The settings in parm and sys act on the next build, so they have to be set before it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/index/hvkbinf.h"
#include "engine/index/hvkopen.h"
#include "tests/engine/creation_fixture.h"
#include "tests/engine/fs_fixture.h"

namespace {

using Hits = std::vector<std::pair<uint32_t, uint32_t>>;
using KeyHits = std::map<std::string, Hits>;

class BlockFormat : public Creation {
protected:
    void SetUp() override {
        Creation::SetUp();
        sys.poolsize = 1 << 22;
    }

    // The fixed seed makes every call with the same n return the same documents, so separate
    // builds can be compared. The word is picked from the upper bits because the low bits of such
    // a generator repeat quickly: the first step from 11 gives 3548745448, shifted 54149, modulo 8
    // is 5, "garden".
    static std::vector<std::string> corpus(int n) {
        static const char* words[] = {"river", "stone",  "light",  "music",
                                      "paper", "garden", "silver", "window"};
        std::vector<std::string> docs;
        uint32_t x = 11;
        for (int d = 0; d < n; ++d) {
            std::string t;
            for (int w = 0; w < 30; ++w) {
                x = x * 1103515245u + 12345u;
                t += words[(x >> 16) % 8];
                // The words at w 6, 13, 20 and 27 end a sentence, so each document has four full
                // stops and two trailing words.
                t += (w % 7 == 6) ? ". " : " ";
            }
            docs.push_back(t);
        }
        return docs;
    }

    /* Every key of the full-text index with its documents and positions,
     * read through the key and position iterators. */
    KeyHits dump() {
        KeyHits got;
        HvkStatus st{};
        HvkKeyIterator* it = nullptr;
        HVKkeyIteratorInit("books", out.c_str(), 1, &it, &st);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        // The method returns a value, so ASSERT macros cannot be used here; failures are recorded
        // and the loop is left by hand.
        if (st.retcode) return got;
        while (HVKkeyIterator_HasMoreKeys(it, &st)) {
            int32_t n = HVKkeyIterator_GetNextKey(it, &st);
            EXPECT_EQ(0, st.retcode) << st.errcode;
            if (st.retcode) break;
            // A negative number means there is no key to record in this round.
            if (n < 0) continue;
            uint8_t buf[512];
            int32_t len = 0;
            HVKkeyIterator_GetKeyString(it, buf, sizeof buf, &len, &st);
            // The key number is part of the map key, so equal text under different numbers stays
            // apart: "river" with number 12 is filed as "river#12".
            Hits& hits = got[std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(len)) + "#" +
                             std::to_string(n)];
            HvkPosIterator* pit = nullptr;
            HVKposIteratorInit(&pit, it, &st);
            while (st.retcode == 0 && HVKposIterator_HasMorePoss(pit, &st)) {
                HVKposIterator_GetNextPos(pit, &st);
                hits.emplace_back(HVKposIterator_GetDocumentNumber(pit, &st),
                                  HVKposIterator_GetDocumentPosition(pit, &st));
            }
            HVKposIteratorTerm(pit, &st);
            EXPECT_EQ(0, st.retcode) << st.errcode;
        }
        HVKkeyIteratorTerm(it, &st);
        EXPECT_EQ(0, st.retcode);
        return got;
    }

    /* The format flags of the committed main part as a search open finds them. */
    uint8_t openedFormat() {
        HvkOpenIndex* oi = nullptr;
        HvkStatus st{};
        HvkIndexInfo info{};
        hvk_IndexOpenForSearch(&oi, "books", out.c_str(), "KPLQ", "MRNS", "Full", "Item", wrk.c_str(), &info,
                               nullptr, 1, &st, 0);
        EXPECT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        uint8_t flags = 0xff;
        if (st.retcode == 0 && oi != nullptr) flags = oi->full.docs[0].desc.formatFlags;
        // A status of its own lets close and free run after a failed open without overwriting the
        // error in st.
        HvkStatus s2{};
        hvk_IndexCloseForSearch(&oi, &s2, 0);
        hvk_IndexFreeForSearch(&oi, &s2);
        return flags;
    }
};

}  // namespace

TEST_F(BlockFormat, ListsPastTheThresholdGoToTheBlockFilesAndReadBack) {
    // Threshold 0 keeps the sequential form: the reference.
    std::vector<std::string> docs = corpus(1500);
    parm.block_threshold = 0;
    ASSERT_EQ(0, build(docs).retcode);
    KeyHits seq = dump();
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(0, openedFormat() & 0x01);
    // The reference must be gone before the same index name is built again in the same directory.
    std::filesystem::remove_all(out + "/books");

    struct Case {
        int16_t threshold;
        int32_t pool;
        int16_t blockSize;
        bool block;
    } cases[] = {
        {3, 1 << 22, -1, false},  // one section of one megabyte: below the threshold
        {3, 1 << 16, -1, true},   // several sections reach it in the final merge
        {2, 1 << 22, 8, true},    // a single section reaches it: renamed, then written as blocks
        {3, 1 << 16, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " pool " << c.pool);
        parm.block_threshold = c.threshold;
        parm.block_size = c.blockSize;
        sys.poolsize = c.pool;
        HvkStatus st = build(docs);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
        std::string idx = out + "/books";
        // The two forms exclude each other: blocks put three files in the index directory and
        // hvk.PSC in Fullmain, where the sequential form has hvk.POS instead.
        EXPECT_EQ(c.block, exists(idx + "/hvk.PSB") && exists(idx + "/hvk.PND") && exists(idx + "/hvk.PLF"));
        EXPECT_EQ(!c.block, exists(idx + "/Fullmain/hvk.POS"));
        EXPECT_EQ(c.block, exists(idx + "/Fullmain/hvk.PSC"));
        EXPECT_EQ(c.block ? 0x01 : 0x00, openedFormat() & 0x01);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both complete maps.
        EXPECT_TRUE(seq == dump());
        EXPECT_TRUE(std::filesystem::is_empty(wrk));
        // Deleting the index takes the block files with it.
        HvkStatus del{};
        HVK_deleteIndex(3, "books", out.c_str(), &del);
        EXPECT_EQ(0, del.retcode) << del.errcode;
        EXPECT_TRUE(std::filesystem::is_empty(out));
        // If the delete above failed, its remains would disturb the next case.
        std::filesystem::remove_all(idx);
    }
}

// A merge reads a main part of the block format through its block store and
// writes the merged part sequentially: the same keys and postings as a fresh
// index of the documents left, and no block files behind it.
TEST_F(BlockFormat, MainPartOfTheBlockFormatMerges) {
    std::vector<std::string> docs = corpus(1500);
    const std::string added = "river zebra stone";
    // Runs a whole creation with the given operation, 'N' for the fresh index and 'A' for adding
    // to an existing one, and skips the remaining calls after the first error so that its code is
    // returned.
    auto run = [&](uint8_t op, const std::vector<std::pair<int32_t, std::string>>& numbered) {
        HvkStatus st{};
        void* h = init(&st, op);
        for (size_t i = 0; i < numbered.size() && st.retcode == 0; ++i)
            doc(h, numbered[i].first, numbered[i].second, &st);
        if (st.retcode == 0) HVKcreateIndexLast(h, &st);
        if (st.retcode == 0) HVKcreateIndexTerm(h, 'G', &st);
        return st;
    };
    // Documents keep their corpus index as number, since dump() compares document numbers: leaving
    // out 7 makes a gap and does not shift the others.
    std::vector<std::pair<int32_t, std::string>> left;
    for (size_t i = 0; i < docs.size(); ++i)
        if (i != 7) left.emplace_back(static_cast<int32_t>(i), docs[i]);
    left.emplace_back(2000, added);
    parm.block_threshold = 0;
    ASSERT_EQ(0, run('N', left).retcode);
    KeyHits expected = dump();
    std::filesystem::remove_all(out + "/books");

    parm.block_threshold = 2;
    parm.block_size = 8;
    ASSERT_EQ(0, build(docs).retcode);
    // Without this the merge could start from a sequential part and the test would prove nothing
    // about reading blocks.
    ASSERT_EQ(0x01, openedFormat() & 0x01);
    HvkStatus st = run('A', {{2000, added}});
    ASSERT_EQ(0, st.retcode) << st.errcode;
    void* h = nullptr;
    HVKdeleteDoc(&h, "books", out.c_str(), wrk.c_str(), std::vector<int32_t>{7}.data(), 1, &sys, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    HVKdeleteDocFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;

    // The addition and the deletion are both finished by now, so the merge has to bring in
    // document 2000 and leave out document 7. "zebra" does not occur in the corpus, so its key can
    // only come from the added document.
    HVK_mergeIndex(&h, "books", out.c_str(), wrk.c_str(), &sys, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    HVK_mergeIndexFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(0, openedFormat() & 0x01);
    EXPECT_TRUE(expected == dump());
    const std::string idx = out + "/books";
    for (const char* file : {"/hvk.PSB", "/hvk.PND", "/hvk.PLF", "/Fullmain/hvk.PSC"})
        EXPECT_FALSE(exists(idx + file)) << file;
    EXPECT_FALSE(exists(idx + "/Fullsupp"));
    HvkVerifyInfo vi{};
    HVKverifyIndex("books", out.c_str(), path("docs.out").c_str(), 0x48, &vi, &st);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    // The 1500 corpus documents less number 7 plus number 2000 make 1500 again.
    EXPECT_EQ(static_cast<int32_t>(left.size()), vi.main_count);
}
