// Delimiter readers, the hit check, field tables and field passes over an
// index made by the creation road with delimiters and field marks, and the
// evaluation's callbacks through the adaptor.
#include "engine/words/hvkdlrd.h"

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/boundary_docs.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_index.h"

namespace {

const int32_t kAny = 0x3fffffff;

// Positions of the words: "aa" 1, "bb" 3, "cc" 5, "dd" 7, "ee" 9.
//   0: delimiter 1 before bb, cc, dd and ee, delimiter 2 before cc; field 2
//      around "bb cc", field 5 around "ee".
//   1: no delimiters, no fields.
//   2: delimiter 1 before cc; field 5 around "aa".
const std::vector<DocSpec> kDocs = {
    {"aa bb cc dd ee", {{3, 1}, {6, 1}, {6, 2}, {9, 1}, {12, 1}}, {{2, 3, 8}, {5, 12, 14}}},
    {"aa bb", {}, {}},
    {"aa bb cc", {{6, 1}}, {{5, 0, 2}}},
};

class DelimIndex : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        const BoundaryDocs docs(kDocs);
        st = buildSmallIndex(path("idx"), path("wrk"), "d", smallIndexParm(2), docs.texts, docs.beips);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openPart(part, path("idx"), "d");
    }
    void TearDown() override {
        HvkStatus scratch{};
        hvk_EvalRelease(recs.data(), words, nodes.data(), static_cast<int32_t>(nodes.size()), &rd, &scratch);
        for (HvkWordResult& w : recs)
            if (w.next != nullptr) w.next(&w, &part, nullptr, nullptr, HVK_DOC_END, 0, &scratch);
        closePart(part);
        ScratchDir::TearDown();
    }

    // Words 0 .. n-1 under one node whose own result follows them.
    void condition(int32_t n, uint8_t op = 'O') {
        words = n;
        recs.assign(static_cast<size_t>(n) + 1, HvkWordResult{});
        for (HvkWordResult& w : recs) {
            hvk_WordResultClear(&w);
            w.fw.weight = 100;
            w.fw.factor = 1.0f;
        }
        opnd.clear();
        for (int32_t i = 0; i < n; ++i) opnd.push_back(i);
        nodes.assign(1, HvkOpNode{});
        nodes[0].op = op;
        nodes[0].suffix = 'S';
        nodes[0].count = n;
        nodes[0].own = n;
        nodes[0].opnd = opnd.data();
        nodes[0].weight_sum = static_cast<float>(n);
    }
    void open(const HvkRankRequest* req = nullptr) {
        hvk_DelimReadersOpen(&part, recs.data(), words, nodes.data(), static_cast<int32_t>(nodes.size()), &rd,
                             req, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
    }
    // The check of a hit of word w.
    int32_t check(int32_t w, int32_t doc, int32_t pos, uint16_t len) {
        HvkWordResult& r = recs[static_cast<size_t>(w)];
        r.view_doc = r.cur_doc = doc;
        r.view_pos = r.cur_pos = pos;
        r.view_val.len = len;
        cursor = HvkPostCursor{doc, 0, kAny - 1, doc, pos, 0};
        return hvk_HitCheck(&part, &r, rd.delim, &rd.fields, &cursor, &st);
    }

    HvkOpenPart part{};
    HvkStatus st{};
    int32_t words = 0;
    std::vector<HvkWordResult> recs;
    std::vector<int32_t> opnd;
    std::vector<HvkOpNode> nodes;
    HvkEvalReaders rd{};
    HvkPostCursor cursor{};
};

TEST_F(DelimIndex, UnitsAroundPositionsInAnyOrder) {
    HvkDelimReader r;
    hvk_DelimReaderOpen(&part, &r, 1, &st);
    struct Case {
        int32_t doc, pos, unit, start, end;
    } cases[] = {
        {0, 1, 1, 1, 3},    {0, 2, 1, 1, 3},
        {0, 3, 2, 3, 5},                          // a delimiter's position opens the next unit
        {0, 6, 3, 5, 7},    {0, 10, 5, 9, kAny},  // the last unit runs to the end
        {0, 4, 2, 3, 5},                          // back within the document
        {1, 2, 1, 1, kAny},                       // a document without delimiters
        {2, 1, 1, 1, 5},    {2, 5, 2, 5, kAny},
        {0, 7, 4, 7, 9},  // back to an earlier document
    };
    for (const Case& c : cases) {
        HvkPostCursor cur{c.doc, 0, kAny - 1, c.doc, c.pos, 0};
        HvkDelimUnit u{};
        hvk_DelimUnitAt(&part, &r, c.doc, c.pos, &cur, &u, &st);
        ASSERT_EQ(0, st.retcode);
        EXPECT_EQ(c.unit, u.unit) << c.doc << "/" << c.pos;
        EXPECT_EQ(c.start, u.start) << c.doc << "/" << c.pos;
        EXPECT_EQ(c.end, u.end) << c.doc << "/" << c.pos;
        EXPECT_EQ(c.doc, r.seg);
    }
    hvk_DelimReaderRelease(&r);

    // A delimiter number the part never saw: one unit per document.
    hvk_DelimReaderOpen(&part, &r, 7, &st);
    HvkPostCursor cur{0, 0, kAny - 1, 0, 5, 0};
    HvkDelimUnit u{};
    hvk_DelimUnitAt(&part, &r, 0, 5, &cur, &u, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(1, u.unit);
    EXPECT_EQ(kAny, u.end);
    hvk_DelimReaderRelease(&r);
}

TEST_F(DelimIndex, RangesOneAndThreeToFour) {
    condition(1);
    HvkRange ranges[2] = {{1, 1}, {3, 4}};
    recs[0].rangenum = 2;
    recs[0].range = ranges;
    recs[0].range_dlmno = 1;
    open();
    EXPECT_EQ(1, recs[0].lowest_range);
    EXPECT_EQ(4, recs[0].highest_range);
    ASSERT_NE(nullptr, rd.delim[1]);
    struct Case {
        int32_t doc, pos;
        uint16_t len;
        int32_t answer, tdoc, tpos;
    } cases[] = {
        {0, 1, 2, HVK_HIT_ACCEPT, -1, 0},  // unit 1
        {0, 3, 2, HVK_HIT_SKIP, 0, 5},     // unit 2: to its end
        {0, 5, 2, HVK_HIT_ACCEPT, -1, 0},  // unit 3
        {0, 5, 4, HVK_HIT_SKIP, -1, 0},    // starts in unit 3, ends past the next delimiter
        {0, 7, 2, HVK_HIT_ACCEPT, -1, 0},  // unit 4
        {0, 9, 2, HVK_HIT_SKIP, 1, 1},     // unit 5: to the next document
        {1, 3, 2, HVK_HIT_ACCEPT, -1, 0},  // no delimiters: all of it is unit 1
        {2, 5, 2, HVK_HIT_SKIP, 2, kAny},  // unit 2, the last one
        {2, 5, 0, HVK_HIT_SKIP, -1, 0},    // a hit without length
    };
    for (const Case& c : cases) {
        recs[0].hit_factor = 0;
        EXPECT_EQ(c.answer, check(0, c.doc, c.pos, c.len)) << c.doc << "/" << c.pos << "/" << c.len;
        EXPECT_EQ(c.tdoc, recs[0].check_doc) << c.doc << "/" << c.pos;
        EXPECT_EQ(c.tpos, recs[0].check_pos) << c.doc << "/" << c.pos;
        if (c.answer == HVK_HIT_ACCEPT) {
            EXPECT_EQ(1.0f, recs[0].hit_factor);
        }
    }
    ASSERT_EQ(0, st.retcode);
    // A hit carried beyond its document is never in a unit.
    recs[0].over_doc = 1;
    EXPECT_EQ(HVK_HIT_SKIP, check(0, 0, 1, 2));
}

TEST_F(DelimIndex, InsideDelimiterPairs) {
    condition(1);
    recs[0].rangenum = -1;
    recs[0].range_dlmno = 1;
    open();
    const int32_t ends[] = {3, 5, 7, 9, kAny};
    for (int32_t unit = 1; unit <= 5; ++unit) {
        int32_t a = check(0, 0, 2 * unit - 1, 2);
        if (unit % 2 == 0) {
            EXPECT_EQ(HVK_HIT_ACCEPT, a) << unit;
        } else {
            EXPECT_EQ(HVK_HIT_SKIP, a) << unit;
            EXPECT_EQ(0, recs[0].check_doc);
            EXPECT_EQ(ends[unit - 1], recs[0].check_pos) << unit;
        }
    }
    // Straddling the delimiter that closes unit 2.
    EXPECT_EQ(HVK_HIT_SKIP, check(0, 0, 3, 3));
}

TEST_F(DelimIndex, FieldZeroWeightCountsHitsOutsideTheFields) {
    condition(1);
    HvkFieldWeight fw[2] = {{0, 0, 30, {}}, {2, 2, 100, {}}};
    recs[0].fw.fld_weight = fw;
    recs[0].fw.weight = 2;  // entries of the weight table
    HvkRankRequest req{};
    req.flags = 0x01;
    open(&req);
    ASSERT_EQ(1, recs[0].fw.count);
    EXPECT_EQ(1, recs[0].fw.default_pass);
    struct Case {
        int32_t doc, pos;
        float factor;
    } cases[] = {
        {0, 3, 1.0f},  // inside field 2
        {0, 9, 0.3f},  // inside field 5, which the word does not list
        {1, 1, 0.3f},  // a document without fields
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HVK_HIT_ACCEPT, check(0, c.doc, c.pos, 2)) << c.doc << "/" << c.pos;
        EXPECT_FLOAT_EQ(c.factor, recs[0].hit_factor) << c.doc << "/" << c.pos;
    }
    EXPECT_EQ(0, st.retcode);
}

TEST_F(DelimIndex, FieldRestrictedWord) {
    condition(1);
    recs[0].fw.fld_number = 2;
    open();
    struct Case {
        int32_t doc, pos;
        uint16_t len;
        int32_t answer;
    } cases[] = {
        {0, 1, 2, HVK_HIT_SKIP},      // before the field: it comes later
        {0, 3, 2, HVK_HIT_ACCEPT},    // first word of the field
        {0, 3, 4, HVK_HIT_ACCEPT},    // the whole field
        {0, 5, 2, HVK_HIT_ACCEPT},    // its last word
        {0, 5, 4, HVK_HIT_SKIP},      // runs out of it
        {0, 9, 2, HVK_HIT_SKIP_DOC},  // after the last occurrence
        {1, 1, 2, HVK_HIT_SKIP_DOC},  // a document without the field
        {2, 1, 2, HVK_HIT_SKIP_DOC},  // one with other fields only
        {0, 3, 0, HVK_HIT_SKIP},      // a hit without length
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, check(0, c.doc, c.pos, c.len)) << c.doc << "/" << c.pos << "/" << c.len;
    EXPECT_EQ(0, st.retcode);
}

TEST_F(DelimIndex, WordWhoseFieldsHaveNoPostingsHasNoHits) {
    condition(2);
    HvkFieldRange absent[1] = {{6, 9, {}}};
    HvkResultOut ctx{};
    hvk_ResultOutOpen(&ctx, nullptr, 0, nullptr, 0, nullptr, &st);
    for (int32_t i = 0; i < 2; ++i) hvk_WholeDocOpen(&recs[static_cast<size_t>(i)], &part, &ctx, &st);
    ASSERT_EQ(0, st.retcode);
    recs[0].fw.fld_number = 1;
    recs[0].fw.fld_range = absent;
    recs[1].fw.fld_number = 5;
    open();
    EXPECT_EQ(1, recs[0].fw.cannot_match);
    EXPECT_EQ(HVK_DOC_END, recs[0].cur_doc);
    EXPECT_EQ('Y', recs[0].end_flag);
    recs[0].next(&recs[0], &part, nullptr, nullptr, -1, 0, &st);
    EXPECT_EQ(HVK_DOC_END, recs[0].cur_doc);
    // The other word keeps its hits; the words' table holds its field only.
    EXPECT_EQ(0, recs[1].fw.cannot_match);
    recs[1].next(&recs[1], &part, nullptr, nullptr, -1, 0, &st);
    EXPECT_EQ(0, recs[1].cur_doc);
    ASSERT_EQ(1, rd.fields.count);
    EXPECT_EQ(5, rd.fields.entries[0].field);
    EXPECT_EQ(0, st.retcode);
    hvk_ResultOutFree(&ctx);
}

TEST_F(DelimIndex, FieldPassesMarkTheHitsInsideTheField) {
    HvkFieldTable t;
    hvk_FieldTableInit(&t, 0);
    for (uint16_t f : {5, 2, 9}) hvk_FieldTableAdd(&t, f, &st);
    hvk_FieldTableOpen(&t, &part, &st);
    ASSERT_EQ(0, st.retcode);
    auto pass = [&](uint16_t field, int32_t doc) {
        std::vector<HvkResultEntry> hits;
        for (int32_t p : {1, 3, 5, 7, 9}) hits.push_back(HvkResultEntry{doc, p, 2, 100, 0, 0, 0});
        std::vector<HvkHitState> hs(hits.size());
        for (auto& h : hs) h.active = 1;
        hvk_FieldPassMark(&part, &t, field, hits.data(), hs.data(), static_cast<int32_t>(hits.size()), &st);
        std::vector<int32_t> active;
        for (auto& h : hs) active.push_back(h.active);
        return active;
    };
    using V = std::vector<int32_t>;
    EXPECT_EQ((V{0, 1, 1, 0, 0}), pass(2, 0));
    EXPECT_EQ((V{0, 0, 0, 0, 1}), pass(5, 0));
    EXPECT_EQ((V{0, 1, 1, 0, 0}), pass(2, 0));  // the same document again
    EXPECT_EQ((V{1, 0, 0, 0, 0}), pass(5, 2));
    EXPECT_EQ((V{0, 0, 0, 0, 0}), pass(9, 0));  // dropped when the table opened
    EXPECT_EQ((V{0, 0, 0, 0, 0}), pass(2, 1));  // a document without the field
    EXPECT_EQ(0, st.retcode);
    hvk_FieldTableRelease(&t, &st);
}

TEST_F(DelimIndex, FieldTables) {
    HvkFieldTable t;
    hvk_FieldTableInit(&t, 1);
    for (uint16_t f : {9, 2, 5, 2, 1, 300, 200}) hvk_FieldTableAdd(&t, f, &st);
    ASSERT_EQ(0, st.retcode);
    std::vector<uint16_t> fields;
    for (int32_t i = 0; i < t.count; ++i) fields.push_back(t.entries[i].field);
    EXPECT_EQ((std::vector<uint16_t>{1, 2, 5, 9, 200, 300}), fields);
    struct Case {
        uint16_t field;
        int present;
        int32_t next;
    } cases[] = {{5, 1, 9}, {4, 0, 5}, {300, 1, -1}, {301, 0, -1}, {0, 0, 1}};
    for (const Case& c : cases) {
        int32_t next = -9;
        EXPECT_EQ(c.present, hvk_FieldTablePresent(&t, c.field, &next)) << c.field;
        EXPECT_EQ(c.next, next) << c.field;
    }

    // Opening keeps the fields with postings, each with its reader.
    hvk_FieldTableOpen(&t, &part, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(2, t.count);
    EXPECT_EQ(2, t.entries[0].field);
    EXPECT_EQ(5, t.entries[1].field);
    EXPECT_NE(nullptr, t.entries[0].reader);
    EXPECT_NE(t.entries[0].reader, t.entries[1].reader);
    EXPECT_EQ(1, t.weighted);
    hvk_FieldTableRelease(&t, &st);
    EXPECT_EQ(0, t.count);
    EXPECT_EQ(nullptr, t.entries);

    // An absent field names the next one the part holds.
    HvkMarkList m;
    int32_t next = 0;
    EXPECT_EQ(0, hvk_FieldReaderOpen(&m, &part, 3, &next, &st));
    EXPECT_EQ(5, next);
    EXPECT_EQ(0, hvk_FieldReaderOpen(&m, &part, 6, &next, &st));
    EXPECT_EQ(-1, next);
    EXPECT_EQ(1, hvk_FieldReaderOpen(&m, &part, 5, &next, &st));
    EXPECT_EQ(0, m.reader.doc);
    hvk_MarkListRelease(&m, &st);
    EXPECT_EQ(0, st.retcode);
}

// The evaluation through the adaptor: a 'D' node's units and a node's
// field passes read the part's lists.
TEST_F(DelimIndex, EvaluationCallbacksReadThePart) {
    // Words 0 .. words-1 at the given positions of doc; the kept hits.
    auto eval = [&](int32_t doc, std::vector<std::pair<int16_t, int32_t>> in, int* matched) {
        std::vector<HvkResultEntry> hits;
        std::vector<HvkHitState> hs;
        std::vector<HvkEvalRec> er(static_cast<size_t>(words) + 1);
        for (auto& r : er) {
            r.type = 'W';
            r.avg_factor = 1.0f;
            r.doc = doc;
        }
        er[static_cast<size_t>(words)].type = 0;
        er[static_cast<size_t>(words)].fields = &recs[static_cast<size_t>(words)].fw;
        for (auto [w, p] : in) {
            hits.push_back(HvkResultEntry{doc, p, 2, 100, 0, w, 0});
            HvkHitState s{};
            s.unit = -1;
            s.owner = w;
            s.active = 1;
            s.surviving = 1;
            hs.push_back(s);
            er[static_cast<size_t>(w)].wfreq += 100;
        }
        HvkPostCursor cur{doc, 0, kAny - 1, doc, 1, 0};
        HvkEvalEnv env;
        hvk_EvalEnvSet(&env, &rd, &part, nodes.data(), &cur, nullptr);
        int32_t n = static_cast<int32_t>(hits.size()), target = -1;
        *matched =
            hvk_EvalDoc(nodes.data(), 1, hits.data(), hs.data(), &n, er.data(), words, &target, &env, &st);
        std::vector<int32_t> kept;
        for (int32_t k = 0; k < n; ++k) kept.push_back(hits[static_cast<size_t>(k)].pos);
        return kept;
    };
    int matched = -1;

    // A 'D' node on delimiter list 1 over two words.
    condition(2, 'D');
    nodes[0].distance = 1;
    open();
    hvk_DelimNodesOpen(&part, nodes.data(), 1, &st);
    ASSERT_EQ(0, st.retcode);
    ASSERT_NE(nullptr, nodes[0].delim_reader);
    eval(0, {{0, 3}, {1, 5}}, &matched);  // "bb" and "cc" in units 2 and 3
    EXPECT_EQ(0, matched);
    eval(2, {{0, 1}, {1, 3}}, &matched);  // "aa" and "bb" in unit 1
    EXPECT_EQ(1, matched);
    EXPECT_EQ(0, st.retcode);
    hvk_DelimNodesClose(nodes.data(), 1);
    EXPECT_EQ(nullptr, nodes[0].delim_reader);
    hvk_EvalRelease(recs.data(), words, nodes.data(), 1, &rd, &st);

    // A node whose own result asks for field 2: only the hits inside it count.
    condition(1, 'O');
    recs[1].fw.fld_number = 2;
    open();
    ASSERT_EQ(1, rd.node_count);
    ASSERT_EQ(1, rd.node_fields[0].count);
    EXPECT_EQ((std::vector<int32_t>{3, 5}), eval(0, {{0, 1}, {0, 3}, {0, 5}, {0, 9}}, &matched));
    EXPECT_EQ(1, matched);
    eval(1, {{0, 1}, {0, 3}}, &matched);
    EXPECT_EQ(0, matched);
    EXPECT_EQ(0, st.retcode);
}

// Parts with a boundary list: units of a reported document cut to its
// segment, for a list by reported document (kind 'D') and one by posting
// document.
class BoundaryPart : public ScratchDir {};

TEST_F(BoundaryPart, UnitsWithinTheSegment) {
    {
        PartWriter w(dir, "b");
        w.special(1, {{0, {10, 20, 30}}, {7, {5, 10}}});
        w.b.groupSize = 1;
        w.finish(8);
    }
    HvkOpenPart part;
    openPart(part, dir, "b");
    HvkStatus st{};
    struct Case {
        uint8_t kind;
        HvkPostCursor cur;
        int32_t pos, unit, start, end;
    } cases[] = {
        // Reported document 7, segment (100, 200): positions relative to it.
        {'D', {0, 100, 200, 7, 0, 0}, 103, 1, 101, 105},
        {'D', {0, 100, 200, 7, 0, 0}, 107, 2, 105, 110},
        {'D', {0, 100, 200, 7, 0, 0}, 112, 3, 110, 200},
        {'D', {0, 100, 200, 6, 0, 0}, 150, 1, 101, 200},  // a document the list lacks
        // Posting document 0, segment (15, 35): units counted from 16.
        {'F', {0, 15, 35, 3, 0, 0}, 18, 1, 16, 20},
        {'F', {0, 15, 35, 3, 0, 0}, 25, 2, 20, 30},
        {'F', {0, 15, 35, 3, 0, 0}, 32, 3, 30, 35},
        {'F', {0, 5, 12, 2, 0, 0}, 8, 1, 6, 10},
        {'F', {4, 15, 35, 3, 0, 0}, 18, 1, 16, 35},  // a posting document the list lacks
    };
    for (const Case& c : cases) {
        part.info.specialKeys[1].kind = c.kind;
        HvkDelimReader r;
        hvk_DelimReaderOpen(&part, &r, 1, &st);
        HvkDelimUnit u{};
        hvk_DelimUnitAt(&part, &r, c.cur.doc, c.pos, &c.cur, &u, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(c.unit, u.unit) << c.kind << " " << c.pos;
        EXPECT_EQ(c.start, u.start) << c.kind << " " << c.pos;
        EXPECT_EQ(c.end, u.end) << c.kind << " " << c.pos;
        EXPECT_EQ(c.cur.segNo, r.seg);
        hvk_DelimReaderRelease(&r);
    }
    closePart(part);
}

}  // namespace
