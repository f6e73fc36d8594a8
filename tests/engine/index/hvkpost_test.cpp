#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "engine/index/hvkpost.h"
#include "engine/index/hvkpsbr.h"
#include "tests/engine/blockfile_fixture.h"
#include "tests/engine/posting_model.h"

namespace {

/* An input list held in memory, filled from a model. */
class ModelList : public CHvkBufferedList {
public:
    explicit ModelList(const PostModel& m) { fillBuffer(*m_buf, m); }
    uint64_t open(HvkListDesc& d) override { return hvk_DescSize(d); }
    void finish(HvkListDesc& d) override { (void)d; }
    int32_t kind() const override { return 9; }
    void release(const HvkListDesc& d) override { (void)d; }
};

class BigSeqList : public CHvkSeqList {
public:
    using CHvkSeqList::CHvkSeqList;
    void presetWritten(uint64_t n) { m_written = n; }
};

PostModel readList(CHvkPostList& l) {
    PostModel m;
    int32_t d;
    for (int rc = l.nextDoc(0, &d); rc == 0; rc = l.nextDoc(d + 1, &d)) {
        std::vector<int32_t>& ps = m[d];
        int32_t p, ord;
        while (l.nextPos(0, &p, &ord) == 0) {
            ps.push_back(p);
            EXPECT_EQ(ord, (int32_t)ps.size());
        }
    }
    EXPECT_EQ(d, HVK_DOC_END);
    return m;
}

/* What merging gives: every input's kept documents; a document in several
 * inputs gets their positions in the order of their first positions. */
PostModel mergeModel(const std::vector<PostModel>& ins, const std::vector<std::set<int32_t>>& dels) {
    std::map<int32_t, std::vector<std::vector<int32_t>>> parts;
    for (size_t i = 0; i < ins.size(); ++i)
        for (const auto& [d, ps] : ins[i])
            if (!dels[i].count(d)) parts[d].push_back(ps);
    PostModel out;
    for (auto& [d, lists] : parts) {
        std::sort(lists.begin(), lists.end(),
                  [](const auto& a, const auto& b) { return a.front() < b.front(); });
        for (const auto& ps : lists) out[d].insert(out[d].end(), ps.begin(), ps.end());
    }
    return out;
}

class HvkPostListTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        sb.create(path("x.SB").c_str(), path("x.SC").c_str(), 32768);
        sb.open(path("x.SB").c_str(), 32768, path("x.SC").c_str(), path("x.SC").c_str());
    }
    void TearDown() override {
        sb.close();
        ScratchDir::TearDown();
    }
    HvkListDesc store(CHvkSmallList& l, const PostModel& m) {
        ModelList in(m);
        CHvkPostList* ins[] = {&in};
        l.reset();
        l.merge(ins, 1);
        HvkListDesc d{};
        l.finish(d);
        return d;
    }
    CHvkSbFile sb;
};

TEST_F(HvkPostListTest, SmallListRoundTripAndDescriptor) {
    PostModel m = {{0, {3}}, {5, {1, 2, 70000}}, {300, {9}}};
    CHvkSmallList l(&sb);
    EXPECT_EQ(l.kind(), 1);
    HvkListDesc d = store(l, m);
    EXPECT_NE(d.address, HVK_NO_ADDRESS);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.docCount, 3);
    EXPECT_EQ(d.lastDoc, 300);
    EXPECT_EQ(hvk_DescSize(d), encodeEntries(m).size());

    CHvkSmallList r(&sb);
    HvkListDesc rd = d;
    EXPECT_EQ(r.open(rd), hvk_DescSize(d));
    EXPECT_EQ(readList(r), m);
    int32_t doc, p, ord;
    r.open(rd = d);
    ASSERT_EQ(r.nextDoc(5, &doc), 0);
    ASSERT_EQ(r.nextPos(0, &p, &ord), 0);
    ASSERT_EQ(r.nextPos(0, &p, &ord), 0);
    ASSERT_EQ(r.nextPos(0, &p, &ord), 0);
    EXPECT_EQ(p, 70000);
    EXPECT_EQ(r.nextPos(0, &p, &ord), -1);  // past the last position: nothing further decoded
    EXPECT_EQ(p, HVK_POS_END);
    EXPECT_EQ(r.nextPos(0, &p, &ord), -1);
    ASSERT_EQ(r.nextDoc(6, &doc), 0);
    EXPECT_EQ(doc, 300);
    expectThrows(17, 3263, [&] { r.appendChunk(nullptr); });
    expectThrows(17, 3263, [&] { r.appendChunkAlt(nullptr); });
}

TEST_F(HvkPostListTest, MergeIntoItselfChangesNothing) {
    CHvkSmallList l(&sb);
    HvkListDesc d = store(l, {{1, {1}}, {2, {2}}});
    CHvkSmallList r(&sb);
    HvkListDesc rd = d;
    r.open(rd);
    CHvkPostList* self[] = {&r};
    r.merge(self, 1);
    EXPECT_FALSE(r.changed());
    HvkListDesc out{};
    r.finish(out);
    EXPECT_EQ(memcmp(&out, &d, sizeof d), 0);
}

TEST_F(HvkPostListTest, DeletingEveryDocumentFreesTheSlot) {
    CHvkSmallList l(&sb);
    HvkListDesc d = store(l, {{1, {1}}, {4, {2}}});
    CHvkSmallList r(&sb);
    HvkListDesc rd = d;
    r.open(rd);
    const int32_t del[] = {1, 4};
    r.setDeletions(del, 2);
    CHvkPostList* self[] = {&r};
    r.merge(self, 1);
    EXPECT_TRUE(r.changed());
    HvkListDesc out{};
    r.finish(out);
    EXPECT_EQ(out.address, HVK_NO_ADDRESS);
    EXPECT_EQ(hvk_DescSize(out), 0u);
    EXPECT_EQ(out.docCount, 0);
    EXPECT_EQ(out.lastDoc, -1);
    EXPECT_EQ(sb.slotMap()->isFree((int32_t)d.address, d.blkOffset), 1);

    // Deleting some: the kept runs stay, the count drops.
    HvkListDesc d2 = store(l, {{1, {1}}, {4, {2}}, {6, {3}}, {9, {4}}});
    r.open(d2);
    const int32_t some[] = {4, 9};
    r.setDeletions(some, 2);
    r.merge(self, 1);
    r.finish(out);
    EXPECT_EQ(out.docCount, 2);
    EXPECT_EQ(out.lastDoc, 6);
    r.open(out);
    EXPECT_EQ(readList(r), PostModel({{1, {1}}, {6, {3}}}));
}

TEST_F(HvkPostListTest, SameDocumentInTwoInputs) {
    ModelList a(PostModel{{3, {1, 4}}, {8, {2}}}), b(PostModel{{3, {6, 9}}, {5, {1}}});
    CHvkSmallList l(&sb);
    CHvkPostList* ins[] = {&b, &a};
    l.merge(ins, 2);
    HvkListDesc d{};
    l.finish(d);
    EXPECT_EQ(d.docCount, 3);
    l.open(d);
    EXPECT_EQ(readList(l), PostModel({{3, {1, 4, 6, 9}}, {5, {1}}, {8, {2}}}));
    ModelList c(PostModel{{3, {1, 7}}}), e(PostModel{{3, {6}}});
    CHvkPostList* bad[] = {&c, &e};
    expectThrows(17, 3303, [&] { l.merge(bad, 2); });
    l.open(d);
    EXPECT_EQ(readList(l).size(), 3u);  // a failed merge leaves the list as it was
}

TEST_F(HvkPostListTest, MediumListSkipTable) {
    std::mt19937 rng(5);
    for (int docs : {100, 101, 450}) {
        PostModel m = randomModel(rng, docs, 3);
        ASSERT_EQ((int)m.size(), docs);
        CHvkMediumList l(&sb);
        EXPECT_EQ(l.kind(), 2);
        HvkListDesc d = store(l, m);
        uint32_t n = (uint32_t)(docs - 1) / 100;
        EXPECT_EQ(hvk_DescSize(d), encodeEntries(m).size() + 6 * n + 2);
        Bytes raw(hvk_DescSize(d));
        sb.readSlot(d, raw.data());
        EXPECT_EQ(hvk_GetBE16(raw.data()), n);
        if (n) {
            EXPECT_EQ((int32_t)hvk_GetBE32(raw.data() + 2), std::next(m.begin(), 99)->first);
        }

        CHvkMediumList r(&sb);
        HvkListDesc rd = d;
        EXPECT_EQ(r.open(rd), encodeEntries(m).size());
        EXPECT_EQ(hvk_DescSize(rd), encodeEntries(m).size());
        EXPECT_EQ(r.buffer()->skipCount(), n);
        auto far = std::next(m.begin(), docs - 3);
        int32_t doc;
        ASSERT_EQ(r.nextDoc(far->first, &doc), 0);
        EXPECT_EQ(doc, far->first);
        r.open(rd = d);
        EXPECT_EQ(readList(r), m);
        HvkListDesc same{};
        r.finish(same);
        EXPECT_EQ(memcmp(&same, &d, sizeof d), 0);
    }
}

TEST_F(HvkPostListTest, DamagedMediumSkipCount) {
    CHvkSmallList l(&sb);
    HvkListDesc d = store(l, {{0, {1}}, {2, {1}}});  // its first bytes read as a skip count of 0x11C1
    CHvkMediumList r(&sb);
    expectThrows(16, HVK_EC_LIST_DAMAGED, [&] { r.open(d); });
    HvkListDesc big = d;
    big.size = 20000;
    expectThrows(16, HVK_EC_DESC_DAMAGED, [&] { r.open(big); });
}

TEST_F(HvkPostListTest, SequentialSizeLimit) {
    CHvkFile f;
    f.open(path("seq").c_str(), "wb+");
    BigSeqList l(&f);
    l.presetWritten(HVK_SEQ_SIZE_MAX - 2);  // the list's 3 bytes would pass the limit by one
    ModelList in(PostModel{{1, {1, 2}}});
    CHvkPostList* ins[] = {&in};
    l.merge(ins, 1);
    HvkListDesc d{};
    expectThrows(154, 3267, [&] { l.finish(d); });
    f.close();
}

/* Random inputs with deletions merged into SB lists and sequential lists,
 * read back against the merged model. */
TEST_F(HvkPostListTest, RandomMergesAgainstModel) {
    std::mt19937 rng(17);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        int k = 1 + (int)(rng() % 4);
        bool seqOut = round % 2 == 1;
        std::vector<PostModel> ins(k);
        std::vector<std::set<int32_t>> dels(k);
        for (int i = 0; i < k; ++i) {
            int docs = seqOut           ? 1 + (int)(rng() % 3000)
                       : round % 4 == 0 ? 1 + (int)(rng() % 700)
                                        : 1 + (int)(rng() % 60);
            PostModel m = randomModel(rng, docs, 4, (int32_t)(rng() % 50));
            // Shared documents take positions in a range of their own per input.
            for (auto& [d, ps] : m)
                for (int32_t& p : ps) p = p % 900 + 1000 * i;
            for (auto& [d, ps] : m) std::sort(ps.begin(), ps.end());
            ins[i] = m;
            if (rng() % 3 == 0)
                for (const auto& [d, ps] : m)
                    if (rng() % 4 == 0) dels[i].insert(d);
        }
        PostModel want = mergeModel(ins, dels);

        // Inputs: sequential lists read piece by piece from one file.
        std::string fp = path("in.seq");
        std::vector<HvkListDesc> descs(k);
        {
            CHvkFile wf;
            wf.open(fp.c_str(), "wb+");
            CHvkSeqList w(&wf);
            for (int i = 0; i < k; ++i) {
                w.reset();
                ModelList src(ins[i]);
                CHvkPostList* one[] = {&src};
                w.merge(one, 1);
                w.finish(descs[i]);
                EXPECT_EQ(hvk_DescSize(descs[i]), encodeEntries(ins[i]).size());
            }
            wf.close();
        }
        std::vector<CHvkFile> rfs(k);
        std::vector<std::unique_ptr<CHvkSeqList>> readers;
        std::vector<std::vector<int32_t>> delArrays(k);
        std::vector<CHvkPostList*> ptrs;
        for (int i = 0; i < k; ++i) {
            rfs[i].open(fp.c_str(), "rb");
            readers.emplace_back(new CHvkSeqList(&rfs[i]));
            readers[i]->open(descs[i]);
            delArrays[i].assign(dels[i].begin(), dels[i].end());
            if (!delArrays[i].empty())
                readers[i]->setDeletions(delArrays[i].data(), (int32_t)delArrays[i].size());
            ptrs.push_back(readers[i].get());
        }
        if (seqOut) {
            CHvkFile of;
            of.open(path("out.seq").c_str(), "wb+");
            CHvkSeqList out(&of);
            out.merge(ptrs.data(), k);
            HvkListDesc d{};
            out.finish(d);
            EXPECT_EQ(d.docCount, (int32_t)want.size());
            EXPECT_EQ(hvk_DescSize(d), encodeEntries(want).size());
            of.close();
            CHvkFile rf;
            rf.open(path("out.seq").c_str(), "rb");
            CHvkSeqList back(&rf);
            back.open(d);
            EXPECT_EQ(readList(back), want);
            // The same bytes through a memory window smaller than one piece.
            std::vector<uint8_t> win(5000);
            CHvkWindowSeqList wback(&rf);
            wback.setWindow((uint32_t)win.size(), win.data());
            rf.seek(0, 0);
            wback.setRemaining(hvk_DescSize(d));
            wback.openAt(d);
            EXPECT_EQ(readList(wback), want);
            rf.close();
        } else {
            bool medium = round % 4 == 0;
            std::unique_ptr<CHvkSmallList> outp(medium ? new CHvkMediumList(&sb) : new CHvkSmallList(&sb));
            CHvkSmallList& out = *outp;
            out.merge(ptrs.data(), k);
            HvkListDesc d{};
            if (encodeEntries(want).size() + 2 + 6 * (want.size() / 100) > HVK_SLOT_MAX) {
                for (auto& f : rfs) f.close();
                continue;
            }
            out.finish(d);
            EXPECT_EQ(d.docCount, (int32_t)want.size());
            std::unique_ptr<CHvkSmallList> backp(medium ? new CHvkMediumList(&sb) : new CHvkSmallList(&sb));
            CHvkSmallList& back = *backp;
            HvkListDesc rd = d;
            back.open(rd);
            EXPECT_EQ(readList(back), want);
            // Deleting some of the stored list's documents afterwards.
            std::vector<int32_t> later;
            for (const auto& [doc, ps] : want)
                if (rng() % 3 == 0) later.push_back(doc);
            rd = d;
            back.open(rd);
            if (!later.empty()) back.setDeletions(later.data(), (int32_t)later.size());
            CHvkPostList* self[] = {&back};
            back.merge(self, 1);
            back.finish(d);
            for (int32_t doc : later) want.erase(doc);
            rd = d;
            back.open(rd);
            EXPECT_EQ(readList(back), want);
            back.release(d);
        }
        for (auto& f : rfs) f.close();
    }
}

}  // namespace

namespace {

// Documents and counts, as a reader steps and counts them one by one:
// countRange of each document, then nextDoc(doc + 1). A throw ends the
// walk, its status code last as the document -code.
std::vector<HvkDocCount> countOneByOne(CHvkPostList& l, int64_t lo, int64_t hi) {
    std::vector<HvkDocCount> out;
    try {
        int32_t d = 0;
        if (l.nextDoc(0, &d) != 0) return out;
        for (;;) {
            HvkDocCount o{d, 0, 0};
            o.in = l.countRange(lo, hi, &o.beyond);
            out.push_back(o);
            if (l.nextDoc(d + 1, &d) != 0) return out;
        }
    } catch (const CHvkException& e) {
        out.push_back({-e.errcode(), 0, 0});
    }
    return out;
}

// The same through countDocs, max documents a call: a throw leaves those
// counted and, in out[n], where it struck (kept as the one-by-one walk
// keeps it: the step or the count that threw never adds a document).
std::vector<HvkDocCount> countAhead(CHvkPostList& l, int64_t lo, int64_t hi, int32_t max) {
    std::vector<HvkDocCount> out;
    std::vector<HvkDocCount> buf(static_cast<size_t>(max) + 1);
    int32_t d = 0;
    if (l.nextDoc(0, &d) != 0) return out;
    while (d != HVK_DOC_END) {
        int32_t n = 0;
        try {
            d = l.countDocs(d, lo, hi, buf.data(), max, &n);
        } catch (const CHvkException& e) {
            out.insert(out.end(), buf.begin(), buf.begin() + n);
            const HvkDocCount& at = buf[static_cast<size_t>(n)];
            EXPECT_TRUE(at.doc == -1 || at.in == -1) << at.doc << " " << at.in;
            out.push_back({-e.errcode(), 0, 0});
            return out;
        }
        EXPECT_GE(n, 1);
        EXPECT_LE(n, max);
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// The entry table of a list read in place: each entry's where record
// gives the model's positions, and their count in the range and the last
// one there as one by one, from the entry's record in the list's table and
// from its codes.
void expectTableAsCounted(const CHvkPostList& l, const PostModel& m, const std::vector<HvkDocCount>& want,
                          int64_t lo, int64_t hi) {
    HvkHeldTable t{};
    ASSERT_TRUE(l.heldTable(&t));
    EXPECT_EQ(0, t.offset);
    ASSERT_EQ(want.size(), t.count);
    for (uint32_t i = 0; i < t.count; ++i) {
        const HvkDocCount& one = want[i];
        const HvkDocWhere w = hvk_HeldTableWhere(t, i);
        SCOPED_TRACE(one.doc);
        EXPECT_EQ(one.doc, (int32_t)t.entries[i].doc);
        const std::vector<int32_t>& pos = m.at(one.doc);
        HvkStatus st{};
        std::vector<int32_t> decoded;
        hvk_DocWherePositions(w, &decoded, &st);
        EXPECT_EQ(pos, decoded);
        int32_t last = -1, wantLast = -1;
        for (int32_t p : pos)
            if (p >= lo && p < hi) wantLast = p;
        EXPECT_EQ(one.in,
                  hvk_DocWhereCount(w, (int32_t)lo, (int32_t)std::min<int64_t>(hi, INT32_MAX), &last, &st));
        EXPECT_EQ(wantLast, last);
        uint32_t len = w.len;
        const uint8_t* codes = w.head != nullptr ? hvk_EntryCodes(w.head, w.len, &len) : w.codes;
        ASSERT_TRUE(codes != nullptr || len == 0);
        last = -1;
        EXPECT_EQ(one.in, hvk_PosCodesCount(codes, len, w.base, lo, hi, nullptr));
        EXPECT_EQ(one.in, hvk_PosCodesCount(codes, len, w.base, lo, hi, &last));
        EXPECT_EQ(wantLast, last);
        EXPECT_EQ(0, st.retcode);
    }
}

void expectSameCounts(const std::vector<HvkDocCount>& want, const std::vector<HvkDocCount>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].doc, got[i].doc);
        EXPECT_EQ(want[i].in, got[i].in);
        EXPECT_EQ(want[i].beyond, got[i].beyond);
    }
}

}  // namespace

// Counting ahead gives what stepping and counting one by one gives, over a
// held list (read in place, its long entries' runs kept; and its entry
// table's where records), a list in memory,
// a medium list with its skip table and a B-tree-free list of long gaps and
// positions (long headers, wide codes, positions on both sides of the
// range's end), whatever the number of documents a call counts.
TEST_F(HvkPostListTest, CountDocsAsStepsAndCountsOneByOne) {
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        PostModel m = randomModel(rng, 150 + round * 40, round % 2 == 0 ? 6 : 40);
        const int64_t lo = 1, hi = round < 3 ? HVK_POS_END : 20000;
        std::shared_ptr<HvkHeldList> held = hvk_HeldListMake(encodeEntries(m));
        ASSERT_NE(nullptr, held);
        HvkListDesc d{};
        d.docCount = (int32_t)m.size();
        d.lastDoc = m.rbegin()->first;
        CHvkHeldListReader one(held, d);
        const std::vector<HvkDocCount> want = countOneByOne(one, lo, hi);
        ASSERT_EQ(m.size(), want.size());
        expectTableAsCounted(CHvkHeldListReader(held, d), m, want, lo, hi);
        for (int32_t max : {1, 2, 7, 32}) {
            SCOPED_TRACE(max);
            CHvkHeldListReader ahead(held, d);
            expectSameCounts(want, countAhead(ahead, lo, hi, max));
            ModelList inMemory(m);
            expectSameCounts(want, countAhead(inMemory, lo, hi, max));
        }
        if (round % 2 == 0) {
            CHvkMediumList l(&sb);
            HvkListDesc md = store(l, m);
            CHvkMediumList a(&sb), b(&sb);
            HvkListDesc ad = md, bd = md;
            a.open(ad);
            b.open(bd);
            expectSameCounts(countOneByOne(a, lo, hi), countAhead(b, lo, hi, 5));
        }
    }
}

// Damaged entries strike counting ahead where they strike one by one: a
// position code longer than its entry when the entry is started (a step),
// and one that runs past the entry's end when it is counted.
TEST_F(HvkPostListTest, CountDocsFailsWhereStepsAndCountsFail) {
    PostModel m;
    for (int32_t doc = 0; doc < 40; ++doc) m[doc * 3] = {1, 2, 70 + doc};
    const std::vector<uint8_t> good = encodeEntries(m);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        std::vector<uint8_t> bytes = good;
        // Entry 20 (document 60): codes 1, 1 and 70 + 60 - 2, four bytes.
        uint32_t gap = 0, len = 0;
        size_t at = 0;
        for (int e = 0; e < 21; ++e) {
            const int hdr = hvk_GetHeader(bytes.data() + at, bytes.size() - at, &gap, &len);
            ASSERT_GT(hdr, 0);
            if (e < 20) at += (size_t)hdr + len;
        }
        const int hdr = hvk_GetHeader(bytes.data() + at, bytes.size() - at, &gap, &len);
        if (which == 0)
            bytes[at + (size_t)hdr] = 0x20;  // a five-byte code first, in four bytes
        else
            bytes[at + (size_t)hdr + 2] = 0x01;  // the last code runs past the entry
        CHvkPostBuffer raw;
        raw.appendRaw(bytes.data(), (uint32_t)bytes.size());
        class RawList : public CHvkBufferedList {
        public:
            explicit RawList(const std::vector<uint8_t>& b) {
                m_buf->appendRaw(b.data(), (uint32_t)b.size());
            }
            uint64_t open(HvkListDesc& d) override { return hvk_DescSize(d); }
            void finish(HvkListDesc& d) override { (void)d; }
            int32_t kind() const override { return 9; }
            void release(const HvkListDesc& d) override { (void)d; }
        };
        RawList one(bytes);
        const std::vector<HvkDocCount> want = countOneByOne(one, 1, HVK_POS_END);
        ASSERT_EQ(21u, want.size());
        EXPECT_GT(0, want.back().doc);
        for (int32_t max : {1, 3, 32}) {
            RawList ahead(bytes);
            expectSameCounts(want, countAhead(ahead, 1, HVK_POS_END, max));
        }
    }
}
