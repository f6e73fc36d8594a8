/* X-index posting store: the choice of list kind by size, the tree-list
 * merge over any number of inputs, and the per-key merge over sections
 * with deletion filters. */
#include "engine/index/hvkstore.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/blockfile_fixture.h"
#include "tests/engine/posting_model.h"

namespace {

// Owns the stores it makes and the path strings their file descriptions point to. A test gets
// plain pointers that stay valid until m_stores is cleared.
class StoreTest : public ScratchDir {
protected:
    void TearDown() override {
        for (auto& s : m_stores)
            if (s) {
                // An exception from one close is swallowed so that the remaining stores are still
                // closed before the base class tears down the directory fixture.
                try {
                    s->close();
                } catch (const CHvkException&) {
                }
            }
        m_stores.clear();
        ScratchDir::TearDown();
    }

    /* A new X-index (LF blocks of 4 KB: threshold 3964) and its open store. */
    CHvkXIndexStore* makeStore(const std::string& name, const char* mode = "rb+") {
        std::string sb = path((name + ".SB").c_str()), nd = path((name + ".ND").c_str()),
                    lf = path((name + ".LF").c_str());
        std::string sc = sb + "M", nc = nd + "M", lc = lf + "M";
        {
            // The creating objects live in their own scope, so they are gone before the store
            // opens the same files. The block sizes 16384, 1024 and 4096 correspond to the 16, 1
            // and 4 given in kilobytes below.
            CHvkSbFile f;
            f.create(sb.c_str(), sc.c_str(), 16384);
            CHvkBTreeFile n, l;
            n.create(nd.c_str(), nc.c_str(), 1024, true);
            l.create(lf.c_str(), lc.c_str(), 4096, true);
        }
        // The strings are stored before their c_str() pointers are taken. When m_paths grows
        // later, the inner vectors are moved and their strings stay where they are, so the
        // pointers of earlier stores remain valid.
        m_paths.push_back({sb, nd, lf, sc, nc, lc});
        const auto& p = m_paths.back();
        HvkXIndexFiles files{p[0].c_str(),
                             p[1].c_str(),
                             p[2].c_str(),
                             p[3].c_str(),
                             p[4].c_str(),
                             p[5].c_str(),
                             p[3].c_str(),
                             p[4].c_str(),
                             p[5].c_str(),
                             16,
                             1,
                             4};
        auto s = std::make_unique<CHvkXIndexStore>();
        s->open(files, mode);
        m_stores.push_back(std::move(s));
        return m_stores.back().get();
    }

    /* Writes a model straight into a slot of the store's SB file: a key record of kind 1 or 2. */
    static void storeKey(CHvkXIndexStore* s, const PostModel& m, int kind, uint8_t* key) {
        std::vector<uint8_t> bytes = encodeEntries(m);
        // A medium list has its skip table in front of the entries. Both go into the one slot, and
        // d.size counts them together.
        if (kind == HVK_LIST_MEDIUM) {
            CHvkPostBuffer b;
            fillBuffer(b, m);
            uint32_t n;
            const uint8_t* skip = b.buildSkipTable(&n);
            bytes.insert(bytes.begin(), skip, skip + n);
        }
        HvkListDesc d{};
        d.size = (uint32_t)bytes.size();
        s->sbFile()->writeSlot(d, bytes.data());
        d.kind = (uint8_t)kind;
        d.docCount = (int32_t)m.size();
        // The model is ordered by document, so its last element holds the highest number; an empty
        // model gives -1.
        d.lastDoc = m.empty() ? -1 : m.rbegin()->first;
        // Clears the record so that bytes hvk_DescToKey does not set have a defined value, even
        // when the caller's array is uninitialised.
        memset(key, 0, HVK_KEY_RECORD);
        hvk_DescToKey(d, key, true, true);
    }

    // Reads a list back through a reader of its own, which the caller owns and the unique_ptr
    // releases. A document enters the model with its first position, so one without positions
    // would not show up.
    static PostModel readKey(CHvkXIndexStore* s, const uint8_t* key) {
        std::unique_ptr<CHvkPostList> l(s->openListReader(key));
        PostModel m;
        int32_t d, target = 0;
        while (l->nextDoc(target, &d) == 0) {
            int32_t p, ord;
            while (l->nextPos(0, &p, &ord) == 0) m[d].push_back(p);
            // nextDoc searches from the target onwards, so moving one past the document found is
            // what makes the loop advance and end.
            target = d + 1;
        }
        return m;
    }

    /* One document with n one-byte position codes: n + header bytes. */
    static PostModel sized(uint32_t bytes, int32_t doc = 0) {
        // Up to 15 position bytes need a header of one byte, up to 255 two, and more than that
        // three. For 2047 bytes the header is 3 and the document gets 2044 positions.
        uint32_t hdr = bytes - 1 <= 15 ? 1 : bytes - 2 <= 255 ? 2 : 3;
        PostModel m;
        for (uint32_t i = 0; i < bytes - hdr; ++i) m[doc].push_back((int32_t)i);
        // Guards the size arithmetic: if the encoding took a different number of bytes, the
        // boundary tests built on this would no longer hit their limits.
        EXPECT_EQ(encodeEntries(m).size(), bytes);
        return m;
    }

    std::vector<std::unique_ptr<CHvkXIndexStore>> m_stores;
    std::vector<std::vector<std::string>> m_paths;
};

// Builds one merge participant. A null key means that the section does not hold the key at all,
// which is marked 'N'. The key bytes are copied, but the store and the deletion list are
// referenced and must outlive the cursor. The document count is taken as given and not checked
// against the key.
HvkSectionCursor section(CHvkPostStore* s, const uint8_t* key, int32_t docs, CHvkDelList* del = nullptr) {
    HvkSectionCursor c{};
    c.store = s;
    c.deletions = del;
    if (key) memcpy(c.key, key, HVK_KEY_RECORD);
    c.docCount = docs;
    c.holds = key ? 'Y' : 'N';
    return c;
}

}  // namespace

TEST_F(StoreTest, KindFollowsTheCombinedSize) {
    CHvkXIndexStore* t = makeStore("T");
    CHvkXIndexStore* in = makeStore("I");
    EXPECT_EQ(t->kindThreshold(), 3964u);
    // The sizes sit directly around the two limits, 2048 between small and medium and the
    // threshold of 3964, so an off-by-one in either comparison changes a kind.
    struct Case {
        uint32_t bytes;
        int inKind;
        bool targetMedium;
        int want;
    } cases[] = {
        {2047, 1, false, HVK_LIST_SMALL},
        {2048, 1, false, HVK_LIST_MEDIUM},
        {3963, 1, false, HVK_LIST_MEDIUM},
        {3964, 1, false, HVK_LIST_MEDIUM},  // small at the threshold: medium
        {3965, 1, false, HVK_LIST_TREE},    // a tree list; this one document is cut over two leaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        uint8_t ik[HVK_KEY_RECORD];
        PostModel m = sized(c.bytes, 5);
        storeKey(in, m, c.inKind, ik);
        // The target does not hold the key yet, so the merged list comes from the input alone and
        // the counter ends at 1.
        HvkSectionCursor tgt = section(t, nullptr, 0);
        HvkSectionCursor src = section(in, ik, 1);
        uint8_t key[HVK_KEY_RECORD] = {};
        int32_t counter = 0;
        HvkStatus st{};
        hvk_MergeKeyPostings(&tgt, &src, 1, key, &counter, &st);
        ASSERT_EQ(st.retcode, 0) << st.errcode;
        EXPECT_EQ(counter, 1);
        // Byte 8 of a key record is the kind of the list.
        EXPECT_EQ(key[8], c.want);
        EXPECT_TRUE(readKey(t, key) == m);
        if (c.want == HVK_LIST_TREE) {
            HvkListDesc d;
            hvk_KeyToDesc(key, &d);
            EXPECT_EQ(d.docCount, 1);
        }
    }
    // A medium list whose combined size reaches the threshold becomes a tree list.
    uint8_t mk[HVK_KEY_RECORD];
    storeKey(t, sized(3000, 1), HVK_LIST_MEDIUM, mk);
    uint8_t ik[HVK_KEY_RECORD];
    // 3000 and 964 bytes of entries make exactly 3964. In the table above a small list of that
    // size still became medium; here the target is already medium, and the same size turns it into
    // a tree list.
    PostModel add = sized(964, 9);
    storeKey(in, add, HVK_LIST_SMALL, ik);
    HvkSectionCursor tgt = section(t, mk, 1), src = section(in, ik, 1);
    int32_t counter = 0;
    HvkStatus st{};
    uint8_t key[HVK_KEY_RECORD];
    // The output record starts as a copy of the target's record, while the cursor works from its
    // own copy.
    memcpy(key, mk, sizeof key);
    hvk_MergeKeyPostings(&tgt, &src, 1, key, &counter, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(counter, 2);
    EXPECT_TRUE(key[8] == HVK_LIST_TREE_LEAF || key[8] == HVK_LIST_TREE) << (int)key[8];
    PostModel both = sized(3000, 1);
    both[9] = add[9];
    EXPECT_TRUE(readKey(t, key) == both);

    // A tree list stays one when it shrinks below 2048 bytes.
    CHvkDelList del;
    uint32_t one = 1;
    del.addDocs(&one, 1);
    HvkSectionCursor tgt2 = section(t, key, 2, &del);
    counter = 0;
    // With no inputs the merge just applies the target's deletion filter. Document 1 goes and the
    // 964 bytes of document 9 remain, which would be a small list if the kind were chosen afresh.
    hvk_MergeKeyPostings(&tgt2, nullptr, 0, key, &counter, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(key[8], HVK_LIST_TREE_LEAF);  // collapsed to one leaf, still a tree list
    PostModel left;
    left[9] = add[9];
    EXPECT_TRUE(readKey(t, key) == left);
}

TEST_F(StoreTest, MergeOverSectionsWithDeletionFilters) {
    CHvkXIndexStore* t = makeStore("T");
    std::mt19937 rng(3);
    PostModel base = randomModel(rng, 1500, 5, 0);
    // The target holds a tree list already.
    uint8_t tk[HVK_KEY_RECORD] = {};
    {
        // The tree list is produced by merging a large small-kind list from another store into an
        // empty target, since storeKey itself writes just kinds 1 and 2.
        CHvkXIndexStore* seed = makeStore("S");
        uint8_t sk[HVK_KEY_RECORD];
        storeKey(seed, base, HVK_LIST_SMALL, sk);
        HvkSectionCursor tg = section(t, nullptr, 0), src = section(seed, sk, (int32_t)base.size());
        int32_t c = 0;
        HvkStatus st{};
        hvk_MergeKeyPostings(&tg, &src, 1, tk, &c, &st);
        ASSERT_EQ(st.retcode, 0) << st.errcode;
        ASSERT_TRUE(tk[8] == HVK_LIST_TREE || tk[8] == HVK_LIST_TREE_LEAF);
    }
    // The inputs start behind the target's last document, so they interleave with each other but
    // not with the target.
    int32_t top = base.rbegin()->first;
    // Two inputs interleaving with each other, beyond the target's documents, and one without documents.
    PostModel a, b;
    // Input a holds top + 1, + 4, + 7 and so on, b holds top + 2, + 9, + 16. They meet at top +
    // 16, for example, where the merged positions have to be 1, 5, 7.
    for (int32_t d = top + 1; d < top + 3000; d += 3) a[d] = {1, 5};
    for (int32_t d = top + 2; d < top + 3000; d += 7)
        b[d] = {7};        // after a's positions where both hold a document
    // This document is outside b's step of 7, so it is added by hand. The expected positions are
    // 1, 5, 9, 11.
    b[top + 4] = {9, 11};  // also in a: positions combined
    a[top + 4] = {1, 5};
    CHvkXIndexStore* ia = makeStore("A");
    CHvkXIndexStore* ib = makeStore("B");
    CHvkXIndexStore* ic = makeStore("C");
    uint8_t ka[HVK_KEY_RECORD], kb[HVK_KEY_RECORD], kc[HVK_KEY_RECORD];
    storeKey(ia, a, HVK_LIST_MEDIUM, ka);
    storeKey(ib, b, HVK_LIST_SMALL, kb);
    // Its cursor will claim zero documents although the list has one. Input a holds top + 10 too,
    // so a merge that read this list would add a position there and fail the comparison.
    storeKey(ic, PostModel{{top + 10, {1}}}, HVK_LIST_SMALL, kc);
    // Deletions: some of the target's own documents and some of input a's.
    CHvkDelList tdel, adel;
    PostModel want = base;
    std::vector<uint32_t> td, ad;
    for (const auto& kv : base)
        if (rng() % 4 == 0) td.push_back((uint32_t)kv.first);
    for (const auto& kv : a)
        if (rng() % 3 == 0 && kv.first != top + 4) ad.push_back((uint32_t)kv.first);
    tdel.addDocs(td.data(), (uint32_t)td.size());
    adel.addDocs(ad.data(), (uint32_t)ad.size());
    for (uint32_t d : td) want.erase((int32_t)d);
    for (const auto& kv : a) want[kv.first] = kv.second;
    for (uint32_t d : ad) want.erase((int32_t)d);
    // Added after a's deletions are taken out, because a's filter does not apply to b. If a's top
    // + 16 is deleted, the document stays with b's position 7 alone.
    for (const auto& kv : b) {
        std::vector<int32_t>& p = want[kv.first];
        p.insert(p.end(), kv.second.begin(), kv.second.end());
    }
    // The counts given to the cursors are those before deletion; the merge has to work out the
    // count that remains.
    HvkSectionCursor tgt = section(t, tk, (int32_t)base.size(), &tdel);
    HvkSectionCursor ins[3] = {section(ia, ka, (int32_t)a.size(), &adel), section(ib, kb, (int32_t)b.size()),
                               section(ic, kc, 0)};
    uint8_t key[HVK_KEY_RECORD];
    memcpy(key, tk, sizeof key);
    int32_t counter = 0;
    HvkStatus st{};
    hvk_MergeKeyPostings(&tgt, ins, 3, key, &counter, &st);
    ASSERT_EQ(st.retcode, 0) << st.errcode;
    EXPECT_EQ(counter, 3);  // target, a and b: the input without documents is not counted
    HvkListDesc d;
    hvk_KeyToDesc(key, &d);
    // A document held by both inputs counts once, and deleted ones do not count unless another
    // input still supplies them.
    EXPECT_EQ(d.docCount, (int32_t)want.size());
    EXPECT_TRUE(readKey(t, key) == want);
}

TEST_F(StoreTest, TreeMergeTakesAnyNumberOfInputs) {
    CHvkXIndexStore* t = makeStore("T");
    CHvkXIndexStore* in = makeStore("I");
    // addList receives plain pointers, so the list objects are kept here until writeList has read
    // them.
    std::vector<std::unique_ptr<CHvkSmallList>> lists;
    PostModel want;
    // newList starts collecting, each addList adds an input and writeList merges them and fills
    // the key, in this order.
    t->newList();
    for (int i = 0; i < 75; ++i) {
        PostModel m;
        // Input i holds i, i + 75, i + 150 and so on up to i + 1425. The documents 0 to 1499 thus
        // each come from one input, and consecutive numbers come from different inputs.
        for (int k = 0; k < 20; ++k) m[i + 75 * k] = {i, i + 1};  // every input interleaves with all others
        for (const auto& kv : m) want[kv.first] = kv.second;
        uint8_t key[HVK_KEY_RECORD];
        storeKey(in, m, HVK_LIST_SMALL, key);
        HvkListDesc d;
        hvk_KeyToDesc(key, &d);
        lists.push_back(std::make_unique<CHvkSmallList>(in->sbFile()));
        lists.back()->open(d);
        t->addList(lists.back().get());
    }
    uint8_t key[HVK_KEY_RECORD] = {};
    t->writeList(key);
    EXPECT_TRUE(key[8] == HVK_LIST_TREE_LEAF || key[8] == HVK_LIST_TREE);
    EXPECT_TRUE(readKey(t, key) == want);
}

TEST_F(StoreTest, KeyWithoutListAndOtherKinds) {
    CHvkXIndexStore* t = makeStore("T");
    CHvkXIndexStore* in = makeStore("I");
    uint8_t ik[HVK_KEY_RECORD];
    storeKey(in, PostModel{{3, {1}}}, HVK_LIST_SMALL, ik);
    uint8_t tk[HVK_KEY_RECORD] = {};
    // Marks the key as one kept without a posting list. The mark must survive the merge: the
    // input's document is counted, but no list is written for it.
    tk[8] = HVK_KIND_NO_LIST;
    HvkSectionCursor tgt = section(t, tk, 0), src = section(in, ik, 1);
    uint8_t key[HVK_KEY_RECORD] = {};
    int32_t counter = 0;
    HvkStatus st{};
    hvk_MergeKeyPostings(&tgt, &src, 1, key, &counter, &st);
    EXPECT_EQ(st.retcode, 0);
    EXPECT_EQ(counter, 1);
    HvkListDesc d;
    hvk_KeyToDesc(key, &d);
    EXPECT_EQ(d.kind, HVK_KIND_NO_LIST);
    EXPECT_EQ(d.address, HVK_NO_ADDRESS);
    EXPECT_EQ(d.size, 0u);

    // Kinds 3, 5, 6 and 7 keep the current list object.
    storeKey(t, PostModel{{3, {1}}}, HVK_LIST_SMALL, ik);
    CHvkPostList* cur = t->selectList(ik);
    for (uint8_t k : {3, 5, 6, 7}) {
        uint8_t odd[HVK_KEY_RECORD];
        // Just the kind byte differs from a valid key, so the unchanged pointer shows that these
        // kinds do not switch the store to another list object.
        memcpy(odd, ik, sizeof odd);
        odd[8] = k;
        EXPECT_EQ(t->selectList(odd), cur);
    }
    EXPECT_EQ(t->size(), 0u);
}

TEST_F(StoreTest, ReadOnlyStoreIgnoresUpdates) {
    makeStore("W")->close();
    // Drops the closed store so that TearDown does not close it again. m_paths keeps its strings,
    // which the read-only store below still needs.
    m_stores.clear();
    CHvkXIndexStore s;
    const auto& p = m_paths.back();
    HvkXIndexFiles files{p[0].c_str(), p[1].c_str(), p[2].c_str(), nullptr, nullptr, nullptr,
                         nullptr,      nullptr,      nullptr,      16,      1,       4};
    s.open(files, "rb");
    EXPECT_TRUE(s.readOnly());
    // The threshold is 0 here, while the writable store in the first test reports 3964 for the
    // same block size.
    EXPECT_EQ(s.kindThreshold(), 0u);
    // On a read-only store the three update calls do nothing and do not throw, so a caller need
    // not check the mode first.
    s.beginUpdate();
    EXPECT_FALSE(s.updating());
    s.endUpdate();
    s.cancelUpdate();
    s.close();
}

TEST_F(StoreTest, SequentialStoreWritesListsOneAfterAnother) {
    try {
        CHvkXIndexStore* in = makeStore("I");
        std::mt19937 rng(9);
        PostModel m1 = randomModel(rng, 400, 4, 0), m2a = randomModel(rng, 300, 3, 10), m2b;
        // Documents 10, 11 and 14 in m2a would give 12 and 15 in m2b: each is shifted by one, and
        // a number that m2a already has is left out, so the two inputs never share a document.
        for (const auto& kv : m2a)
            if (!m2a.count(kv.first + 1)) m2b[kv.first + 1] = kv.second;  // interleaves with m2a
        PostModel m2 = m2a;
        for (const auto& kv : m2b) m2[kv.first] = kv.second;
        uint8_t k1[HVK_KEY_RECORD], k2a[HVK_KEY_RECORD], k2b[HVK_KEY_RECORD];
        storeKey(in, m1, HVK_LIST_MEDIUM, k1);
        storeKey(in, m2a, HVK_LIST_MEDIUM, k2a);
        storeKey(in, m2b, HVK_LIST_MEDIUM, k2b);
        auto inputList = [&](const uint8_t* key) {
            HvkListDesc d;
            hvk_KeyToDesc(key, &d);
            auto l = std::make_unique<CHvkMediumList>(in->sbFile());
            l->open(d);
            return l;
        };
        uint8_t out1[HVK_KEY_RECORD] = {}, out2[HVK_KEY_RECORD] = {};
        out1[8] = out2[8] = 0x55;  // the kind byte is the caller's
        {
            // The writer is closed at the end of this scope, before the same file is opened for
            // reading. The input lists outlive the writeList call that consumes them.
            CHvkSeqStore w(1);
            w.open(path("SEQ").c_str(), "wb", 0, nullptr);
            auto l1 = inputList(k1);
            w.newList();
            w.addList(l1.get());
            w.writeList(out1);
            auto l2a = inputList(k2a), l2b = inputList(k2b);
            w.newList();
            w.addList(l2a.get());
            w.addList(l2b.get());
            w.writeList(out2);
            w.close();
        }
        EXPECT_EQ(out1[8], 0x55);
        HvkListDesc d1, d2;
        hvk_KeyToDesc(out1, &d1);
        hvk_KeyToDesc(out2, &d2);
        EXPECT_EQ(hvk_DescOffset(d1), 0u);
        // The second list begins where the first one ends, and the total size checked below leaves
        // no room for a header or padding.
        EXPECT_EQ(hvk_DescOffset(d2), hvk_DescSize(d1));
        EXPECT_EQ(d2.docCount, (int32_t)m2.size());
        CHvkSeqStore r(1);
        r.open(path("SEQ").c_str(), "rb", 0, nullptr);
        EXPECT_EQ(r.size(), hvk_DescSize(d1) + hvk_DescSize(d2));
        // The second list is read before the first, so a reader has to find its place from the key
        // and not from the order of reading.
        for (auto [key, want] : {std::pair<const uint8_t*, const PostModel*>{out2, &m2}, {out1, &m1}}) {
            std::unique_ptr<CHvkPostList> l(r.openListReader(key));
            PostModel got;
            int32_t d, target = 0;
            while (l->nextDoc(target, &d) == 0) {
                int32_t p, ord;
                while (l->nextPos(0, &p, &ord) == 0) got[d].push_back(p);
                target = d + 1;
            }
            EXPECT_TRUE(got == *want);
        }
        r.close();
    } catch (const CHvkException& e) {
        ADD_FAILURE() << e.retcode() << "/" << e.errcode();
    }
}

TEST_F(StoreTest, XIndexFilesCreateCopyMoveDelete) {
    // The returned structure points into the strings of keep, so the vector must stay alive and
    // unchanged for as long as the structure is used.
    auto files = [&](const std::string& n, std::vector<std::string>& keep) {
        keep = {path((n + ".SB").c_str()), path((n + ".ND").c_str()), path((n + ".LF").c_str()),
                path((n + ".SC").c_str()), path((n + ".NC").c_str()), path((n + ".LC").c_str())};
        return HvkXIndexFiles{keep[0].c_str(),
                              keep[1].c_str(),
                              keep[2].c_str(),
                              keep[3].c_str(),
                              keep[4].c_str(),
                              keep[5].c_str(),
                              keep[3].c_str(),
                              keep[4].c_str(),
                              keep[5].c_str(),
                              16,
                              1,
                              4};
    };
    std::vector<std::string> ka, kb, kc;
    HvkXIndexFiles a = files("A", ka), b = files("B", kb), c = files("C", kc);
    hvk_XIndexCreateFiles(a);
    for (const char* p : {a.sb, a.nd, a.lf, a.sbMapOut, a.ndMapOut, a.lfMapOut})
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
    hvk_XIndexCopyFiles(a, b);
    for (const char* p : {a.sb, b.sb, b.nd, b.lf}) EXPECT_TRUE(std::filesystem::exists(p)) << p;
    // Maps are not carried: the moved data files need their own.
    hvk_XIndexMoveFiles(a, c);
    EXPECT_FALSE(std::filesystem::exists(a.sb));
    EXPECT_TRUE(std::filesystem::exists(c.lf));
    EXPECT_FALSE(std::filesystem::exists(c.sbMapIn));
    // A data file whose map cannot be loaded is not moved.
    std::filesystem::remove_all(b.sbMapIn);
    EXPECT_THROW(hvk_XIndexMoveFiles(b, a), CHvkException);
    // The failed move must leave its source in place, so the data file is still there to be
    // deleted below.
    EXPECT_TRUE(std::filesystem::exists(b.sb));
    // Neither set has its SB map at this point, b's having been removed and c's never carried
    // over, so deletion has to cope with a missing map.
    hvk_XIndexDeleteFiles(b);
    hvk_XIndexDeleteFiles(c);
    for (const char* p : {b.sb, b.nd, b.lf, c.sb, c.nd, c.lf}) EXPECT_FALSE(std::filesystem::exists(p)) << p;
}
