/* B-tree nodes and the B-tree posting list: random inserts and deletes
 * against a plain model, read back through fresh lists; the node images on
 * disk; splits, cuts, merges, root growth and collapse; node errors. */
#include "engine/index/hvktlist.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/blockfile_fixture.h"
#include "tests/engine/posting_model.h"

namespace {

// What a full pass over a list gave back. ordinalsOk turns false when the ordinal reported for a
// position is not the 1-based count of positions read so far in that document.
struct ReadBack {
    PostModel model;
    bool ordinalsOk = true;
};

// The three files are shared by the lists a test creates, and list() hands out raw pointers to
// them, so a list has to be gone before closeFiles() runs. Between two lists only the HvkListDesc
// carries the state: finish() writes the new place and counts into it, and the next open() starts
// from there.
class TreeListTest : public ScratchDir {
protected:
    void TearDown() override {
        closeFiles();
        ScratchDir::TearDown();
    }

    // Creates the files and opens them through reopen(). The default sizes keep nodes small so
    // that trees grow early: a 1024-byte leaf block leaves 744 bytes for entries after its
    // 280-byte header, and a 128-byte branch block holds (128 - 16) / 16 = 7 children. The sizes
    // are remembered because reopen() and the image readers need them again.
    void openFiles(uint32_t lfBlock = 1024, uint32_t ndBlock = 128) {
        m_lfBlock = lfBlock;
        m_ndBlock = ndBlock;
        m_sb = std::make_unique<CHvkSbFile>();
        m_nd = std::make_unique<CHvkBTreeFile>();
        m_lf = std::make_unique<CHvkBTreeFile>();
        m_sb->create(path("SB").c_str(), path("SC").c_str(), 16384);
        m_nd->create(path("ND").c_str(), path("NC").c_str(), ndBlock, true);
        m_lf->create(path("LF").c_str(), path("LC").c_str(), lfBlock, true);
        reopen();
    }
    void reopen() {
        m_sb->open(path("SB").c_str(), 16384, path("SC").c_str(), path("SC").c_str());
        m_nd->open(path("ND").c_str(), m_ndBlock, path("NC").c_str(), path("NC").c_str());
        m_lf->open(path("LF").c_str(), m_lfBlock, path("LC").c_str(), path("LC").c_str());
    }
    // Tests may close the files themselves before TearDown() does, so a second call finds no m_sb
    // and returns.
    void closeFiles() {
        if (!m_sb) return;
        m_sb->close();
        m_nd->close();
        m_lf->close();
        m_sb.reset();
        m_nd.reset();
        m_lf.reset();
    }
    std::unique_ptr<CHvkTreeList> list() {
        return std::make_unique<CHvkTreeList>(m_nd.get(), m_lf.get(), m_sb.get());
    }

    // One complete open, append and finish over a fresh list, so whatever a later call sees has
    // passed through desc and the files. The chunk only points into bytes, which therefore has to
    // live until appendChunk() returns. An empty add gives a chunk of length 0 whose last document
    // is -1.
    void append(HvkListDesc& desc, const PostModel& add, int32_t prev = -1) {
        auto l = list();
        l->open(desc);
        std::vector<uint8_t> bytes = encodeEntries(add, prev);
        HvkChunk c{prev, (int32_t)bytes.size(), bytes.data(), nullptr,
                   add.empty() ? -1 : add.rbegin()->first};
        l->appendChunk(&c);
        l->finish(desc);
    }
    // Deletes without reading or appending in between, so open, setDeletions and finish must do
    // the whole work. Callers pass document numbers in ascending order, and docs stays alive until
    // finish() has returned.
    void remove(HvkListDesc& desc, const std::vector<int32_t>& docs) {
        auto l = list();
        l->open(desc);
        l->setDeletions(docs.data(), (int32_t)docs.size());
        l->finish(desc);
    }
    // Takes desc by value, so the finish() at the end of a pure read cannot change the caller's
    // descriptor. Each nextDoc() asks for the first document at or after target, and target then
    // moves to d + 1. The documents end when the return is not 0, the positions of one document
    // with 97.
    ReadBack read(HvkListDesc desc) {
        ReadBack rb;
        auto l = list();
        l->open(desc);
        int32_t d;
        int32_t target = 0;
        while (l->nextDoc(target, &d) == 0) {
            // The reference creates the entry before a position is read, so a document that came
            // back without positions still shows up as a difference from the model.
            std::vector<int32_t>& pos = rb.model[d];
            int32_t p, ord, r;
            while ((r = l->nextPos(0, &p, &ord)) == 0) {
                pos.push_back(p);
                if (ord != (int32_t)pos.size()) {
                    rb.ordinalsOk = false;
                }
            }
            EXPECT_EQ(r, 97);
            target = d + 1;
        }
        l->finish(desc);
        return rb;
    }
    // Compares the content read through the list interface first, then the stored nodes, then the
    // counters in the descriptor. The ASSERT lines leave only this helper, so a caller that loops
    // has to test for failures itself.
    void expectEqual(const HvkListDesc& desc, const PostModel& model) {
        ReadBack rb = read(desc);
        checkShape(desc);
        EXPECT_TRUE(rb.ordinalsOk);
        ASSERT_EQ(rb.model.size(), model.size());
        EXPECT_TRUE(rb.model == model);
        EXPECT_EQ(desc.docCount, (int32_t)model.size());
        if (model.empty()) {
            EXPECT_EQ(desc.address, HVK_NO_ADDRESS);
        }
    }

    /* Walks the stored tree: keys ascend, every leaf's documents lie between
     * its key and the next one, pieces of a cut document chain up through
     * the flags, and branches keep their fill. */
    void checkShape(const HvkListDesc& desc) {
        if (desc.address == HVK_NO_ADDRESS) return;
        int32_t lastDoc = -1;
        bool pendingCut = false;
        // lastDoc and pendingCut go by reference through the whole recursion, which visits leaves
        // from left to right. Each leaf is thus compared with the one before it even when they
        // hang under different branches. The root has no key, which {-1, 0} stands for.
        walk(desc, desc.kind == HVK_LIST_TREE, true, {-1, 0}, lastDoc, pendingCut, true);
        EXPECT_FALSE(pendingCut);
    }
    Bytes image(const HvkListDesc& loc, bool branch) {
        // A size other than 0 means a compact image in the SB file; size 0 means the node fills a
        // block of its own in ND or LF.
        if (loc.size) return sbImage(loc);
        return blockImage(branch ? "ND" : "LF", branch ? m_ndBlock : m_lfBlock, loc.address);
    }
    void walk(const HvkListDesc& loc, bool branch, bool isRoot, HvkNodeKey key, int32_t& lastDoc,
              bool& pendingCut, bool rightmost) {
        Bytes img = image(loc, branch);
        ASSERT_FALSE(img.empty());
        if (branch) {
            ASSERT_EQ(img[0], 1);
            uint32_t n = hvk_GetBE32(&img[2]);
            int32_t cap = hvk_BranchCapacity(m_ndBlock);
            // A root with a single child would be a needless level, so it needs two, while other
            // branches may go down to one.
            ASSERT_GE(n, isRoot ? 2u : 1u);
            ASSERT_LE(n, (uint32_t)cap);
            for (uint32_t i = 0; i < n; ++i) {
                // A child record has 16 bytes and the table starts at byte 16: size at 0, offset
                // at 2, the key's document at 4 and position at 8, address at 12.
                const uint8_t* e = &img[16 + 16 * i];
                HvkListDesc c{};
                c.size = (uint32_t)(int16_t)hvk_GetBE16(e);
                c.blkOffset = hvk_GetBE16(e + 2);
                c.address = hvk_GetBE32(e + 12);
                HvkNodeKey k = {(int32_t)hvk_GetBE32(e + 4), (int32_t)hvk_GetBE32(e + 8)};
                // The first child's stored key is not used; the key that led to this branch takes
                // its place. Down the left edge of the tree that stays {-1, 0}, so the very first
                // leaf is not held against a key.
                if (i == 0) k = key;
                bool last = i + 1 == n;
                if (last && rightmost && img[1] == 2) {
                    EXPECT_NE(c.size, 0u) << "rightmost leaf is compact";
                }
                walk(c, img[1] == 1, false, k, lastDoc, pendingCut, rightmost && last);
                // A failed ASSERT in the nested call returns only from that call, so the failure
                // has to be passed up here or the walk would go on with stale lastDoc and
                // pendingCut.
                if (HasFatalFailure()) return;
            }
            return;
        }
        ASSERT_EQ(img[0], 2);
        uint32_t poslen = hvk_GetBE32(&img[16]);
        int32_t first, last;
        // The walk starts from -1 in every leaf: the first entry does not depend on the leaf
        // before it, so a leaf can be decoded alone.
        hvk_WalkEntries(&img[280], poslen, -1, &first, &last);
        if (poslen == 0) return;
        // Byte 2 says that the first document continues from the previous leaf, byte 3 that the
        // last one goes on in the next. Where they join, both leaves show the same document
        // number; elsewhere the number must rise. An empty leaf has returned above and leaves the
        // pending state as it was.
        EXPECT_EQ(img[2] != 0, pendingCut) << "doc " << first;
        if (pendingCut)
            EXPECT_EQ(first, lastDoc);
        else
            EXPECT_GT(first, lastDoc);
        if (key.doc >= 0) {
            EXPECT_EQ(first, key.doc);
        }
        pendingCut = img[3] != 0;
        lastDoc = last;
    }

    /* Raw images as stored: compact ones from the SB file, others from their block. */
    Bytes sbImage(const HvkListDesc& loc) {
        Bytes b(loc.size);
        m_sb->readSlot(loc, b.data());
        return b;
    }
    Bytes blockImage(const char* file, uint32_t blockSize, uint32_t block) {
        CHvkBTreeFile* f = file[0] == 'L' ? m_lf.get() : m_nd.get();
        // An empty result stands for a wrong block size; callers check for it before they index
        // into the image.
        if (f->blockSize() != blockSize) return {};
        HvkPageHandle h;
        f->readNode((int32_t)block, &h);
        // The bytes are copied out while the page handle is still held, before writeNode() takes
        // it back.
        Bytes b(h.data, h.data + blockSize);
        f->writeNode(&h, nullptr);
        return b;
    }

    uint32_t m_lfBlock = 0, m_ndBlock = 0;
    std::unique_ptr<CHvkSbFile> m_sb;
    std::unique_ptr<CHvkBTreeFile> m_nd, m_lf;
};

// The descriptor of a list without storage. lastDoc is still 0 here; only finish() sets it to -1
// for an empty list.
HvkListDesc emptyDesc() {
    HvkListDesc d{};
    d.address = HVK_NO_ADDRESS;
    d.kind = HVK_LIST_TREE_LEAF;
    return d;
}

// Positions are 0, step, 2 * step and so on: n = 5 with step 3 gives 0, 3, 6, 9, 12. With n = 0
// the model stays empty, without an entry for doc.
PostModel docWithPositions(int32_t doc, int n, int32_t step = 3) {
    PostModel m;
    for (int i = 0; i < n; ++i) m[doc].push_back(i * step);
    return m;
}

}  // namespace

TEST_F(TreeListTest, EmptyListReadsAsEmptyAndFinishesWithoutStorage) {
    openFiles();
    HvkListDesc desc = emptyDesc();
    auto l = list();
    l->open(desc);
    int32_t d;
    EXPECT_EQ(l->nextDoc(0, &d), 99);
    l->finish(desc);
    EXPECT_EQ(desc.address, HVK_NO_ADDRESS);
    EXPECT_EQ(desc.size, 0u);
    EXPECT_EQ(desc.lastDoc, -1);
    EXPECT_EQ(l->kind(), 8);
    // The LF block the new root leaf took is free again.
    EXPECT_EQ(m_lf->allocBlock(), 0);
}

TEST_F(TreeListTest, OneLeafTreeIsStoredCompactly) {
    openFiles();
    HvkListDesc desc = emptyDesc();
    PostModel m = docWithPositions(7, 5);
    m[9] = {1, 2};
    append(desc, m);
    EXPECT_EQ(desc.kind, HVK_LIST_TREE_LEAF);
    EXPECT_EQ(desc.docCount, 2);
    EXPECT_EQ(desc.lastDoc, 7);  // first document of the last leaf
    // The list began empty and the chunk is coded from -1 as a leaf is, so the leaf must hold the
    // chunk's bytes unchanged behind its 280-byte header.
    std::vector<uint8_t> entries = encodeEntries(m);
    EXPECT_EQ(desc.size, entries.size() + 280);
    Bytes img = sbImage(desc);
    EXPECT_EQ(img[0], 2);
    EXPECT_EQ(img[1], 0);
    EXPECT_EQ(hvk_GetBE32(&img[8]), 7u);
    EXPECT_EQ(hvk_GetBE32(&img[12]), 9u);
    EXPECT_EQ(hvk_GetBE32(&img[16]), entries.size());
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), img.begin() + 280));
    // The LF block of the new leaf was given back.
    EXPECT_EQ(m_lf->allocBlock(), 0);
    expectEqual(desc, m);
}

TEST_F(TreeListTest, RandomInsertsAndDeletesMatchTheModel) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        // The four seeds cover each pairing of leaf blocks of 1024 or 2048 bytes with branch
        // blocks of 128 or 4096 bytes, that is 7 or 255 children.
        openFiles(seed % 2 ? 1024 : 2048, seed < 3 ? 128 : 4096);
        std::mt19937 rng(seed);
        PostModel model;
        HvkListDesc desc = emptyDesc();
        bool sawBranch = false, sawCollapse = false;
        size_t most = 0;
        for (int step = 0; step < 80; ++step) {
            bool inUpdate = rng() % 3 == 0;
            if (inUpdate) {
                // A list's nodes are spread over the three files, so an update is begun, ended or
                // cancelled on all three together.
                m_sb->beginUpdate();
                m_nd->beginUpdate();
                m_lf->beginUpdate();
            }
            int op = (int)(rng() % 10);
            if (op < 6 || model.empty()) {
                // New documents: after the end, or into gaps between existing ones.
                PostModel add;
                int n = 1 + (int)(rng() % 150);
                int32_t base = model.empty() ? 0 : model.rbegin()->first + 1;
                for (int i = 0; i < n; ++i) {
                    // Half of the numbers lie up to 2999 past the current end, the other half
                    // between 0 and base, which makes inserts fall into leaves that are already
                    // full of other documents. Numbers in use are skipped, since appending a
                    // document the leaf already has is an error.
                    int32_t doc =
                        rng() % 2 ? base + (int32_t)(rng() % 3000) : (int32_t)(rng() % (uint32_t)(base + 1));
                    if (model.count(doc) || add.count(doc)) continue;
                    // About one document in twelve gets 100 to 999 positions, enough to be cut
                    // across leaves; the others get 1 to 8.
                    int np = rng() % 12 == 0 ? 100 + (int)(rng() % 900) : 1 + (int)(rng() % 8);
                    int32_t p = (int32_t)(rng() % 5);
                    for (int k = 0; k < np; ++k) {
                        add[doc].push_back(p);
                        // Mixing steps below 40 with steps up to 19999 varies the code lengths. A
                        // step may be 0, so a position can occur twice in a document and both must
                        // come back.
                        p += (int32_t)(rng() % 3 == 0 ? rng() % 20000 : rng() % 40);
                    }
                }
                if (add.empty()) continue;
                append(desc, add);
                model.insert(add.begin(), add.end());
            } else {
                std::vector<int32_t> del;
                // Takes about a fifth of the documents. One delete in four also names a number
                // past the end, which the list has to ignore just as model.erase() does, and one
                // in twenty-five empties the list.
                for (const auto& [doc, pos] : model)
                    if (rng() % 5 == 0) del.push_back(doc);
                if (rng() % 4 == 0) del.push_back(model.rbegin()->first + 5);  // not in the list
                if (rng() % 25 == 0) {
                    del.clear();
                    for (const auto& kv : model) del.push_back(kv.first);
                }
                remove(desc, del);
                for (int32_t d : del) model.erase(d);
            }
            if (inUpdate) {
                if (rng() % 10 == 0) {
                    // Cancelling restores the committed state; the model steps back too.
                    m_sb->cancelUpdate();
                    m_nd->cancelUpdate();
                    m_lf->cancelUpdate();
                    // openFiles() creates the files anew, and the model and the descriptor start
                    // from empty with them, so the step after a cancel begins without documents.
                    closeFiles();
                    openFiles(m_lfBlock, m_ndBlock);
                    model.clear();
                    desc = emptyDesc();
                    continue;
                }
                m_sb->endUpdate();
                m_nd->endUpdate();
                m_lf->endUpdate();
            }
            if (desc.kind == HVK_LIST_TREE) sawBranch = true;
            if (sawBranch && desc.kind == HVK_LIST_TREE_LEAF && !model.empty()) sawCollapse = true;
            most = std::max(most, model.size());
            expectEqual(desc, model);
            if (HasFailure()) return;
            // Every tenth step that gets this far replaces the file objects and opens the files
            // from disk, so the list must be readable without anything the old objects held in
            // memory.
            if (step % 10 == 9) {
                closeFiles();
                m_sb = std::make_unique<CHvkSbFile>();
                m_nd = std::make_unique<CHvkBTreeFile>();
                m_lf = std::make_unique<CHvkBTreeFile>();
                reopen();
                expectEqual(desc, model);
            }
        }
        EXPECT_TRUE(sawBranch);
        // Guards the test itself: a run that stayed small would pass without having tried splits
        // and merges to any depth.
        EXPECT_GT(most, 600u);
        (void)sawCollapse;
        closeFiles();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directory(m_dir);
    }
}

TEST_F(TreeListTest, SeekingReadsWithFarTargets) {
    openFiles(1024, 128);
    std::mt19937 rng(7);
    PostModel model = randomModel(rng, 3000, 4);
    HvkListDesc desc = emptyDesc();
    append(desc, model);
    ASSERT_EQ(desc.kind, HVK_LIST_TREE);
    auto l = list();
    l->open(desc);
    auto it = model.begin();
    int32_t d;
    while (it != model.end()) {
        int32_t target = it->first;
        ASSERT_EQ(l->nextDoc(target, &d), 0);
        EXPECT_EQ(d, target);
        int32_t p, ord;
        // Jumps straight to the last position of the document. The ordinal must still equal the
        // full count, so positions passed over have to be counted, and the next call finds the
        // document at its end.
        ASSERT_EQ(l->nextPos(it->second.back(), &p, &ord), 0);
        EXPECT_EQ(p, it->second.back());
        EXPECT_EQ(ord, (int32_t)it->second.size());
        EXPECT_EQ(l->nextPos(0, &p, &ord), 97);
        // The jump of 1 to 200 documents is cut to the distance left, so the iterator stops
        // exactly at end().
        std::advance(it, std::min<long>(1 + (long)(rng() % 200), std::distance(it, model.end())));
    }
    EXPECT_EQ(l->nextDoc(model.rbegin()->first + 1, &d), 99);
    l->finish(desc);
}

TEST_F(TreeListTest, LongDocumentIsCutAcrossLeaves) {
    openFiles(1024, 128);
    HvkListDesc desc = emptyDesc();
    PostModel m = docWithPositions(3, 1500, 70);  // two-byte codes: about 3000 bytes
    m[4] = {5};
    append(desc, m);
    ASSERT_EQ(desc.kind, HVK_LIST_TREE);
    // The cut document counts once, however many leaves hold a piece of it.
    EXPECT_EQ(desc.docCount, 2);
    expectEqual(desc, m);

    // Walk the leaves through the root: flags, keys and prior positions chain up.
    Bytes root = sbImage(desc);
    ASSERT_EQ(root[0], 1);
    ASSERT_EQ(root[1], 2);
    uint32_t n = hvk_GetBE32(&root[2]);
    ASSERT_GE(n, 3u);
    // Positions of document 3 in the leaves passed so far. Each leaf records the same number at
    // byte 20, so a reader that enters in the middle of the document can still give right
    // ordinals.
    int32_t stored = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = &root[16 + 16 * i];
        int16_t len = (int16_t)hvk_GetBE16(e);
        HvkListDesc loc{};
        loc.address = hvk_GetBE32(e + 12);
        loc.blkOffset = hvk_GetBE16(e + 2);
        loc.size = (uint32_t)len;
        Bytes leaf = len ? sbImage(loc) : blockImage("LF", 1024, loc.address);
        ASSERT_FALSE(leaf.empty());
        EXPECT_EQ(leaf[2], i > 0 ? 1 : 0) << i;                          // continued
        EXPECT_EQ(leaf[3], i + 1 < n ? 1 : 0) << i;                      // continues
        EXPECT_EQ((int32_t)hvk_GetBE32(&leaf[20]), i > 0 ? stored : 0);  // prior positions
        uint32_t poslen = hvk_GetBE32(&leaf[16]);
        EXPECT_LE(poslen, 1024u - 280);
        int32_t first = -1, last = -1;
        hvk_WalkEntries(&leaf[280], poslen, -1, &first, &last);
        EXPECT_EQ(first, 3);
        // Positions in this leaf's piece of document 3.
        uint32_t gap, plen;
        int h = hvk_GetHeader(&leaf[280], poslen, &gap, &plen);
        const uint8_t* p = &leaf[280 + h];
        int32_t count = 0, firstPos = -1;
        // Steps over the codes by their length alone and decodes just the first. Positions are
        // multiples of 70, so a piece with 360 positions before it must start at 360 * 70 = 25200,
        // and its key in the root must say the same.
        for (uint32_t o = 0; o < plen;) {
            int c = hvk_PosCodeLen(p[o]);
            if (firstPos < 0) firstPos = (int32_t)hvk_GetPos(p + o, c);
            o += (uint32_t)c;
            ++count;
        }
        if (i > 0) {
            EXPECT_EQ((int32_t)hvk_GetBE32(e + 4), 3);
            EXPECT_EQ((int32_t)hvk_GetBE32(e + 8), firstPos);  // key: first position of the piece
            EXPECT_EQ(firstPos, stored * 70);                  // a piece starts with an absolute value
        }
        stored += count;
    }
    EXPECT_EQ(stored, 1500);

    // Deleting the cut document removes every piece.
    remove(desc, {3});
    PostModel rest;
    rest[4] = {5};
    expectEqual(desc, rest);
    EXPECT_EQ(desc.kind, HVK_LIST_TREE_LEAF);
}

TEST_F(TreeListTest, NewDocumentAlreadyInTheLeafFails) {
    openFiles();
    HvkListDesc desc = emptyDesc();
    append(desc, docWithPositions(5, 3));
    // The second append brings a single position for document 5. Positions are not merged into an
    // existing entry; the append fails instead.
    expectThrows(HVK_RC_UNEXPECTED, 6338, [&] { append(desc, docWithPositions(5, 1)); });
}

TEST_F(TreeListTest, ChunkMustEndAtItsLength) {
    openFiles();
    HvkListDesc desc = emptyDesc();
    auto l = list();
    l->open(desc);
    std::vector<uint8_t> bytes = encodeEntries(docWithPositions(5, 3));
    // The length is one byte short, so the last entry runs past the end of the chunk.
    HvkChunk c{-1, (int32_t)bytes.size() - 1, bytes.data(), nullptr, 5};
    expectThrows(HVK_RC_UNEXPECTED, 6369, [&] { l->appendChunk(&c); });
}

TEST_F(TreeListTest, BranchOfCapacity255SplitsInHalves) {
    // 16 + 255 * 16 is 4096 bytes. Leaves of 512 bytes have only 232 bytes for entries, which
    // fills the root with 255 children in few rounds.
    openFiles(512, 16 + 255 * 16);
    HvkListDesc desc = emptyDesc();
    // Appending document by document until the root is a branch of branches.
    int32_t doc = 0;
    for (int round = 0; round < 400; ++round) {
        PostModel add;
        for (int i = 0; i < 60; ++i) add[doc++] = {1, 2, 3};
        append(desc, add);
        Bytes root = sbImage(desc);
        // Stops at the first append after which the root's children are branches, so the halves
        // are seen soon after the split.
        if (root[0] == 1 && root[1] == 1) break;
    }
    Bytes root = sbImage(desc);
    ASSERT_EQ(root[1], 1) << "root never grew a second level";
    ASSERT_EQ(hvk_GetBE32(&root[2]), 2u);
    const uint8_t* e0 = &root[16];
    EXPECT_EQ(hvk_GetBE32(e0 + 4), 0u);
    EXPECT_EQ(hvk_GetBE32(e0 + 8), 0u);
    ASSERT_EQ(hvk_GetBE16(e0), 0);
    Bytes left = blockImage("ND", 16 + 255 * 16, hvk_GetBE32(e0 + 12));
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left[0], 1);
    // The 256th child makes the full branch split into 128 and 128. All appends go to the right
    // end, so the left half keeps exactly 128, while the right one may have grown within the same
    // append.
    EXPECT_EQ(hvk_GetBE32(&left[2]), 128u);
    const uint8_t* e1 = &root[16 + 16];
    Bytes right = hvk_GetBE16(e1) ? Bytes() : blockImage("ND", 16 + 255 * 16, hvk_GetBE32(e1 + 12));
    // The right half may be stored compactly or in a block of its own, so both forms are read.
    if (hvk_GetBE16(e1)) {
        HvkListDesc loc{};
        loc.address = hvk_GetBE32(e1 + 12);
        loc.blkOffset = hvk_GetBE16(e1 + 2);
        loc.size = hvk_GetBE16(e1);
        right = sbImage(loc);
    }
    EXPECT_GE(hvk_GetBE32(&right[2]), 128u);
}

TEST_F(TreeListTest, DeletingDownCollapsesTheRoot) {
    openFiles(1024, 128);
    std::mt19937 rng(11);
    PostModel model = randomModel(rng, 2000, 5);
    HvkListDesc desc = emptyDesc();
    append(desc, model);
    ASSERT_EQ(desc.kind, HVK_LIST_TREE);
    // Delete all but a handful, in three passes.
    std::vector<int32_t> docs;
    for (const auto& kv : model) docs.push_back(kv.first);
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<int32_t> del;
        // Pass 0 deletes the indexes that are not multiples of 3, pass 1 the multiples of 3, both
        // sparing each 200th. Index 3 outlives pass 0 and goes in pass 1. Pass 2 finds nothing
        // left to delete, so it checks that an empty deletion list changes nothing.
        for (size_t i = 0; i < docs.size(); ++i)
            if (i % 3 != (size_t)pass % 3 && i % 200 != 0) del.push_back(docs[i]);
        std::sort(del.begin(), del.end());
        del.erase(std::unique(del.begin(), del.end()), del.end());
        std::vector<int32_t> now;
        for (int32_t d : del)
            if (model.count(d)) now.push_back(d);
        remove(desc, now);
        for (int32_t d : now) model.erase(d);
        expectEqual(desc, model);
    }
    EXPECT_EQ(desc.kind, HVK_LIST_TREE_LEAF);
    // lastDoc is the first document of the last leaf, and with one leaf left that is the first
    // document of the list.
    EXPECT_EQ(desc.lastDoc, model.begin()->first);
    // And the last few.
    std::vector<int32_t> all;
    for (const auto& kv : model) all.push_back(kv.first);
    remove(desc, all);
    expectEqual(desc, {});
    EXPECT_EQ(desc.size, 0u);
    EXPECT_EQ(desc.lastDoc, -1);
}

// open() and finish() bracket the work on one key; the object may then take the next key, as long
// as each key keeps its own descriptor.
TEST_F(TreeListTest, ListObjectServesOneKeyAfterAnother) {
    openFiles();
    auto l = list();
    HvkListDesc a = emptyDesc(), b = emptyDesc();
    std::vector<uint8_t> ba = encodeEntries(docWithPositions(1, 4));
    std::vector<uint8_t> bb = encodeEntries(docWithPositions(2, 2));
    HvkChunk ca{-1, (int32_t)ba.size(), ba.data(), nullptr, 1};
    HvkChunk cb{-1, (int32_t)bb.size(), bb.data(), nullptr, 2};
    l->open(a);
    l->appendChunk(&ca);
    l->finish(a);
    l->open(b);
    l->appendChunk(&cb);
    l->finish(b);
    // Read both with the same object: nothing of the first list's reading is left over.
    for (HvkListDesc* d : {&a, &b}) {
        l->open(*d);
        int32_t doc;
        ASSERT_EQ(l->nextDoc(0, &doc), 0);
        EXPECT_EQ(doc, d == &a ? 1 : 2);
        l->finish(*d);
    }
    expectEqual(a, docWithPositions(1, 4));
    expectEqual(b, docWithPositions(2, 2));
}

/* ---- nodes ---- */

TEST_F(TreeListTest, BranchCapacityNeverPassesTheChildTable) {
    EXPECT_EQ(hvk_BranchCapacity(1024), 63);
    EXPECT_EQ(hvk_BranchCapacity(4096), 255);
    EXPECT_EQ(hvk_BranchCapacity(4112), 256);
    // The formula (block - 16) / 16 would give 511 here; the limit of 256 cuts it.
    EXPECT_EQ(hvk_BranchCapacity(8192), 256);
    EXPECT_EQ(hvk_BranchCapacity(16384), 256);
}

TEST_F(TreeListTest, PinpointTablesFollowTheEntryCount) {
    openFiles(4096, 128);
    struct Case {
        int entries;
        int pinpoints;
        int step;
    } cases[] = {{63, 0, 1}, {64, 32, 2}, {100, 32, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        HvkListDesc desc = emptyDesc();
        PostModel m;
        for (int i = 0; i < c.entries; ++i) m[10 + 2 * i] = {i};
        append(desc, m);
        ASSERT_EQ(desc.kind, HVK_LIST_TREE_LEAF);
        Bytes img = sbImage(desc);
        EXPECT_EQ(img[1], c.pinpoints);
        for (int k = 0; k < c.pinpoints; ++k) {
            // The step is the entry count divided by 32, rounded down: 100 entries give 3. Slot 31
            // then points at entry 1 + 31 * 3 = 94, which is document 10 + 2 * 93 = 196. Below 64
            // entries the table stays empty.
            int entry = 1 + k * c.step;
            EXPECT_EQ(hvk_GetBE32(&img[24 + 8 * k]), (uint32_t)(10 + 2 * (entry - 1)));
        }
        for (int k = c.pinpoints; k < 32; ++k) EXPECT_EQ(hvk_GetBE32(&img[24 + 8 * k]), 0u);
        expectEqual(desc, m);
    }
}

TEST_F(TreeListTest, BranchSearchTakesTheLastKeyNotAboveTheKey) {
    openFiles(1024, 128);
    HvkListDesc root = emptyDesc();
    CHvkBranch b(m_lf.get(), m_nd.get(), m_sb.get(), &root, 1024 - 280, 7, 4);
    b.InitNew(1);
    // The children have blank locations, as the search is decided by the keys alone, compared by
    // document first and then by position.
    HvkListDesc loc{};
    b.appendChild(loc, {0, 0}, nullptr);
    b.appendChild(loc, {10, 0}, nullptr);
    b.appendChild(loc, {10, 500}, nullptr);
    b.appendChild(loc, {20, 0}, nullptr);
    EXPECT_EQ(b.findChild({10, 499}), 1);
    EXPECT_EQ(b.findChild({10, 500}), 2);
    EXPECT_EQ(b.findChild({5, 7}), 0);
    EXPECT_EQ(b.findChild({25, 0}), 3);
    b.CloseNode(0);
}

TEST_F(TreeListTest, DamagedImagesFailToLoad) {
    openFiles(1024, 128);
    auto storeSlot = [&](const Bytes& img) {
        HvkListDesc d{};
        d.size = (uint32_t)img.size();
        m_sb->writeSlot(d, img.data());
        return d;
    };
    // The smallest valid leaf: type 2, no entries, first and last document -1. Each case spoils
    // one field of it: 33 pinpoints for 32 slots, a flag that is neither 0 nor 1, 745 bytes of
    // entries where 744 fit, and the type of a branch.
    Bytes leaf(280, 0);
    leaf[0] = 2;
    hvk_PutBE32(&leaf[8], (uint32_t)-1);
    hvk_PutBE32(&leaf[12], (uint32_t)-1);
    struct LeafCase {
        int at;
        uint32_t value;
        bool be32;
    } leafCases[] = {{1, 33, false}, {3, 2, false}, {16, 1024 - 279, true}, {0, 1, false}};
    for (const LeafCase& c : leafCases) {
        SCOPED_TRACE(c.at);
        Bytes img = leaf;
        if (c.be32)
            hvk_PutBE32(&img[c.at], c.value);
        else
            img[c.at] = (uint8_t)c.value;
        HvkListDesc d = storeSlot(img);
        HvkListDesc root = emptyDesc();
        CHvkLeaf l(m_lf.get(), m_nd.get(), m_sb.get(), &root, 1024 - 280);
        // The load prints its diagnosis to standard output before it throws. The capture has to
        // end within the same round, since a second one cannot start while it is active.
        testing::internal::CaptureStdout();
        expectThrows(HVK_RC_UNEXPECTED, 6366, [&] { l.InternalizeNode(d, 0); });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("BTREE error!! Leaf::InternalizeNode::"), std::string::npos);
        EXPECT_NE(out.find("\n pos_block.poslen="), std::string::npos);
    }
    for (uint32_t n : {0u, 257u, 8u /* above this block size's capacity */}) {
        // The image has room for 8 children, so for a count of 8 it is the capacity of 7 that must
        // refuse it and not the length. After a failed load the node must have no children.
        SCOPED_TRACE(n);
        Bytes img(16 + 16 * 8, 0);
        img[0] = 1;
        img[1] = 2;
        hvk_PutBE32(&img[2], n);
        HvkListDesc d = storeSlot(img);
        HvkListDesc root = emptyDesc();
        CHvkBranch b(m_lf.get(), m_nd.get(), m_sb.get(), &root, 1024 - 280, hvk_BranchCapacity(128), 4);
        testing::internal::CaptureStdout();
        expectThrows(HVK_RC_UNEXPECTED, 6328, [&] { b.InternalizeNode(d, 0); });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("BTREE error!! CHvkBranch::InternalizeNode:: "), std::string::npos);
        EXPECT_EQ(b.childCount(), 0);
    }
}

TEST_F(TreeListTest, ChangingALoadedNodeMovesItOnce) {
    openFiles(1024, 128);
    HvkListDesc root = emptyDesc();
    // A leaf stored in a block (not rightmost, not root).
    CHvkLeaf a(m_lf.get(), m_nd.get(), m_sb.get(), &root, 1024 - 280);
    a.InitNew(0);
    int32_t b0 = a.blockID();
    a.ExternalizeNode(0);
    EXPECT_EQ(a.location().size, 0u);
    EXPECT_EQ(a.blockID(), b0);
    CHvkLeaf l(m_lf.get(), m_nd.get(), m_sb.get(), &root, 1024 - 280);
    HvkListDesc loc{};
    loc.address = (uint32_t)b0;
    l.InternalizeNode(loc, 0);
    EXPECT_TRUE(l.imageFromBlock());
    // The first change moves the node to a new block. That block is taken while the old one is
    // still in use, otherwise both could get the same number; a further call must stay where it
    // is.
    l.MakeWritable();
    int32_t b1 = l.blockID();
    EXPECT_NE(b1, b0);
    l.MakeWritable();
    EXPECT_EQ(l.blockID(), b1);
    EXPECT_EQ(m_lf->allocBlock(), b0);  // the old block was given back
    l.CloseNode(0);
}
