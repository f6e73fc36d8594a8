// Boundary lists: the walk of a reader over them, the document cursor that
// places postings in reported documents, and the whole-document word of a
// part with block grouping.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/index/hvkpcur.h"
#include "engine/index/hvkplrd.h"
#include "engine/index/hvkpost.h"
#include "engine/words/hvkwcur.h"
#include "engine/words/hvkweval.h"
#include "tests/engine/boundary_part.h"
#include "tests/engine/word_hits.h"

namespace {

struct Seek {
    int32_t doc, pos;
    int32_t segNo, segStart, segEnd, rel;
};

class PostCursorBoundary : public BoundaryPart {
protected:
    void TearDown() override {
        hvk_PostCursorClose(&part, &reader, &desc);
        BoundaryPart::TearDown();
    }
    void open() {
        st = HvkStatus{};
        hvk_PostCursorOpen(&part, &reader, &desc, &cur, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        ASSERT_EQ(-1, cur.doc);
        ASSERT_EQ(-1, cur.segNo);
    }
    void check(const Seek& s) {
        int32_t rel = hvk_PostCursorSeek(&part, &reader, &desc, s.doc, s.pos, &cur, &st);
        ASSERT_EQ(0, st.retcode) << s.doc << "/" << s.pos << ": " << st.errcode;
        EXPECT_EQ(std::make_tuple(s.doc, s.segNo, s.segStart, s.segEnd, s.rel, s.rel),
                  std::make_tuple(cur.doc, cur.segNo, cur.segStart, cur.segEnd, cur.relPos, rel))
            << s.doc << "/" << s.pos;
        EXPECT_EQ(0, cur.fromWord);
    }
    HvkListReader reader{};
    HvkIndexDesc desc{};
    HvkPostCursor cur{};
    HvkStatus st{};
};

// Ascending seeks across segments and posting documents: a position equal
// to an entry's closes the segment before it; past the last entry the
// segment runs to 0x3fffffff; values beyond what a position sum can carry
// read back whole.
TEST_F(PostCursorBoundary, SeeksPlacePostingsInTheirSegments) {
    open();
    const Seek seeks[] = {
        {0, 1, 0, 0, 4, 1},
        {0, 4, 0, 0, 4, 4},
        {0, 5, 1, 4, 9, 1},
        {0, 9, 1, 4, 9, 5},
        {0, 12, 2, 9, 0x3fffffff, 3},
        {0, 400, 2, 9, 0x3fffffff, 391},
        {3, 2, 5, 0, 2, 2},
        {3, 3, 7, 2, 0x3fffffff, 1},
        {4, 5, 8, 3, 0x3fffffff, 2},
        {9, 5, 0x7ffffff0, 0, 100000, 5},
        {9, 100001, 0x7ffffff1, 100000, 0x3fffffff, 1},
    };
    for (const Seek& s : seeks) check(s);
}

// A posting document the list lacks, one beyond its end, and a posting
// before the first entry of its document belong to no reported document.
TEST_F(PostCursorBoundary, PostingsOutsideEverySegmentAreDamage) {
    struct Case {
        int32_t doc, pos;
    } cases[] = {{1, 1}, {10, 1}, {4, 2}};
    for (const Case& c : cases) {
        open();
        hvk_PostCursorSeek(&part, &reader, &desc, c.doc, c.pos, &cur, &st);
        EXPECT_EQ(16, st.retcode) << c.doc << "/" << c.pos;
        EXPECT_EQ(260, st.errcode);
        hvk_PostCursorClose(&part, &reader, &desc);
    }
    // The reader stays usable behind the damaged posting.
    open();
    st = HvkStatus{};
    hvk_PostCursorSeek(&part, &reader, &desc, 4, 2, &cur, &st);
    st = HvkStatus{};
    check({4, 5, 8, 3, 0x3fffffff, 2});
}

// Init puts an opened cursor back to the list's start without new files.
TEST_F(PostCursorBoundary, InitStartsOver) {
    open();
    check({9, 5, 0x7ffffff0, 0, 100000, 5});
    HvkBufFile* own = desc.mainFile;
    ASSERT_NE(nullptr, own);
    EXPECT_NE(part.desc.mainFile, own);
    hvk_PostCursorInit(&part, &reader, &desc, &cur, &st);
    ASSERT_EQ(0, st.retcode);
    EXPECT_EQ(-1, cur.segNo);
    EXPECT_EQ(own, desc.mainFile);
    check({0, 5, 1, 4, 9, 1});
}

// A hit the word carries past its reported document takes the word's
// segment; a word translating through a reader of its own gives its
// relative position.
TEST_F(PostCursorBoundary, WordHits) {
    open();
    HvkWordResult w{};
    HvkListReader own{};
    w.own_boundary = &own;
    w.tr_doc = 1;
    w.tr_pos = 2;
    EXPECT_EQ(2, hvk_PostCursorSeek(&part, &reader, &desc, 0, 6, &w, &cur, &st));
    EXPECT_EQ(1, cur.segNo);
    EXPECT_EQ(0, cur.fromWord);
    w.tr_doc = 6;
    w.tr_pos = 1;
    w.over_doc = 7;
    w.over_pos = 1;
    w.view_doc = 3;
    w.view_pos = 2;
    EXPECT_EQ(1, hvk_PostCursorSeek(&part, &reader, &desc, 3, 2, &w, &cur, &st));
    EXPECT_EQ(std::make_tuple(6, 3, 2, 3, 1),
              std::make_tuple(cur.segNo, cur.doc, cur.segStart, cur.segEnd, cur.fromWord));
    // Back to a real segment: its own bounds, not the word's.
    check({3, 3, 7, 2, 0x3fffffff, 1});
    EXPECT_EQ(0, st.retcode);
}

// ---- the whole-document word ----

using Hits = std::vector<std::pair<int32_t, int32_t>>;

class WholeDocBoundary : public BoundaryPart {
protected:
    void SetUp() override {
        BoundaryPart::SetUp();
        hvk_WordResultClear(&w);
        hvk_WholeDocOpen(&w, &part, &ctx, &st);
        ASSERT_EQ(0, st.retcode);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &st);
        BoundaryPart::TearDown();
    }
    HvkResultOut ctx{};
    HvkStatus st{};
    HvkWordResult w;
};

// One hit per reported document, at its segment's first position.
TEST_F(WholeDocBoundary, EverySegmentOnce) {
    EXPECT_EQ(9, w.doc_count);
    EXPECT_EQ((Hits{{0, 1}, {0, 5}, {0, 10}, {3, 1}, {3, 3}, {4, 4}, {9, 1}, {9, 100001}}),
              nextHitsOf(w, part, st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
}

// Targets are postings: the first segment start not below the position.
TEST_F(WholeDocBoundary, TargetsSkipByPosition) {
    struct Case {
        int32_t doc, pos, hitDoc, hitPos;
    } cases[] = {{0, 2, 0, 5}, {0, 5, 0, 5}, {0, 11, 3, 1}, {3, 2, 3, 3}, {5, 1, 9, 1}, {9, 2, 9, 100001}};
    for (const Case& c : cases) {
        w.next(&w, &part, nullptr, nullptr, c.doc, c.pos, &st);
        ASSERT_EQ(0, st.retcode);
        EXPECT_EQ(std::make_pair(c.hitDoc, c.hitPos), std::make_pair(w.cur_doc, w.cur_pos))
            << c.doc << "/" << c.pos;
        EXPECT_EQ(100, w.cur_val.sim);
    }
    w.next(&w, &part, nullptr, nullptr, 9, 100002, &st);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(0, st.retcode);
}

// Without block grouping the document list gives (document, 1); a target
// position above 1 lies behind that hit and asks for the next document.
TEST_F(ScratchDir, WholeDocPlainTargetPosition) {
    {
        PartWriter pw(dir, "idx");
        pw.special(HVK_SPECIAL_ALL_DOCS, {{0, {1}}, {2, {1}}, {5, {1}}});
        pw.finish(3);
    }
    HvkOpenPart part;
    openPart(part, dir, "idx");
    HvkWordResult w;
    hvk_WordResultClear(&w);
    HvkResultOut ctx{};
    HvkStatus st{};
    hvk_WholeDocOpen(&w, &part, &ctx, &st);
    EXPECT_EQ(3, w.doc_count);
    w.next(&w, &part, nullptr, nullptr, 2, 1, &st);
    EXPECT_EQ(std::make_pair(2, 1), std::make_pair(w.cur_doc, w.cur_pos));
    w.next(&w, &part, nullptr, nullptr, 2, 0x3ffffffe, &st);
    EXPECT_EQ(std::make_pair(5, 1), std::make_pair(w.cur_doc, w.cur_pos));
    w.next(&w, &part, nullptr, nullptr, 5, 2, &st);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(0, st.retcode);
    closePart(part);
}

// ---- lists that give their values only as running sums ----

// A list object (as a tree list is) that is no buffered list: documents and
// the running sums of their position codes.
class SumList : public CHvkPostList {
public:
    explicit SumList(std::vector<std::pair<int32_t, std::vector<int32_t>>> docs) : m_docs(std::move(docs)) {}
    uint64_t open(HvkListDesc&) override { return 0; }
    void finish(HvkListDesc&) override {}
    void appendChunk(const void*) override {}
    void setDeletions(const int32_t*, int32_t) override {}
    int nextDoc(int32_t target, int32_t* doc) override {
        while (m_at < m_docs.size() && m_docs[m_at].first < target) ++m_at;
        if (m_at >= m_docs.size()) {
            *doc = HVK_DOC_END;
            return -1;
        }
        *doc = m_docs[m_at].first;
        m_pos = 0;
        return 0;
    }
    int nextPos(int32_t target, int32_t* pos, int32_t* ordinal) override {
        const std::vector<int32_t>& sums = m_docs[m_at].second;
        while (m_pos < sums.size() && sums[m_pos] < target) ++m_pos;
        if (m_pos >= sums.size()) {
            *pos = HVK_POS_END;
            return -1;
        }
        *pos = sums[m_pos];
        *ordinal = (int32_t)++m_pos;
        return 0;
    }
    int32_t kind() const override { return 8; }
    void release(const HvkListDesc&) override {}

private:
    std::vector<std::pair<int32_t, std::vector<int32_t>>> m_docs;
    size_t m_at = 0, m_pos = 0;
};

TEST(BoundaryReader, TakesIncrementsBackFromRunningSums) {
    // Document 2: entries (5, 0) and (6, 3), increments 6, 1, 1, 3. Document 4
    // holds a sum the step would have held at its ceiling.
    HvkKeyRec key{};
    HvkListReader r{};
    hvk_ListReaderInit(&r, &key, -1);
    r.blockReader = new SumList({{2, {6, 7, 8, 11}}, {4, {0x3fffffff}}});
    HvkIndexDesc d{};
    HvkStatus st{};
    hvk_BoundaryNextDoc(&d, &r, 0, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(2, r.doc);
    ASSERT_TRUE(hvk_BoundaryWalk(&d, &r, INT32_MIN, INT32_MIN, &st));
    EXPECT_EQ(std::make_pair(5, 0), std::make_pair(r.first, r.pos));
    ASSERT_TRUE(hvk_BoundaryWalk(&d, &r, INT32_MIN, 1, &st));
    EXPECT_EQ(std::make_tuple(6, 3, 5, 0), std::make_tuple(r.first, r.pos, r.prevFirst, r.prevPos));
    EXPECT_FALSE(hvk_BoundaryWalk(&d, &r, INT32_MIN, INT32_MIN, &st));
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(6, r.first);  // the last entry's values stay

    hvk_BoundaryNextDoc(&d, &r, 3, &st);
    EXPECT_EQ(16, st.retcode);
    EXPECT_EQ(260, st.errcode);
    EXPECT_FALSE(hvk_BoundaryWalk(&d, &r, INT32_MIN, INT32_MIN, &st));
    HvkStatus scratch{};
    hvk_ListReaderClose(&r, &scratch);
    EXPECT_EQ(nullptr, r.blockReader);
    EXPECT_EQ(nullptr, r.buf);
}

}  // namespace
