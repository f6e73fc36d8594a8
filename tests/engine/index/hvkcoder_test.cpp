/*
 * Checks the byte format of posting lists from the bottom up: entry headers and position codes
 * first, then the post buffer that writes and reads whole entries, then the leaf cursor and reader
 * that cut entries into pieces and walk them. Expected bytes are either written out by hand or
 * produced by encodeEntries from a model, and the buffer must agree with them in both directions.
 * Document gaps count from a previous document that starts at -1, so document 0 has gap 1. Several
 * tests rely on state carried between calls, such as the current document, the deletion list, or
 * the budget a leaf cursor reads through a pointer.
 */
#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/index/hvkcoder.h"
#include "tests/engine/blockfile_fixture.h"
#include "tests/engine/posting_model.h"

namespace {

// The Put functions return the number of bytes they wrote, which sets the length of the result;
// the rest of the scratch array is never looked at.
Bytes header(uint32_t gap, uint32_t len) {
    uint8_t b[HVK_HEADER_MAX];
    return Bytes(b, hvk_PutHeader(b, gap, len));
}

Bytes pos(uint32_t v) {
    uint8_t b[5];
    return Bytes(b, hvk_PutPos(b, v));
}

// Gap and length each have one nibble in a shared byte, and a zero nibble means the value did not
// fit. For 300/16 the gap is 0x12C: the prefix 00 12 carries its upper part, the high nibble C its
// last digit, the low nibble 0 announces an escaped length, and 0x10 is that length. Gap 0 cannot
// use the plain nibble, because zero is the escape, so it takes four zero bytes in front.
TEST(HvkCoderHeader, GoldenBytes) {
    struct {
        uint32_t gap, len;
        Bytes bytes;
    } cases[] = {
        {6, 3, {0x63}},  // document 5 first in a run
        {1, 1, {0x11}},
        {300, 16, {0x00, 0x12, 0xC0, 0x10}},
        {65536, 20, {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x14}},
        {0, 5, {0x00, 0x00, 0x00, 0x00, 0x05}},
        {16, 1, {0x01, 0x01}},
        {4096, 256, {0x00, 0x01, 0x00, 0x00, 0x01, 0x00}},
        {15, 4096, {0xF0, 0x00, 0x10, 0x00}},
        {1, 65536, {0x10, 0x00, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(header(c.gap, c.len), c.bytes) << c.gap << "/" << c.len;
        uint32_t g = 99, l = 99;
        EXPECT_EQ(hvk_GetHeader(c.bytes.data(), c.bytes.size(), &g, &l), (int)c.bytes.size());
        EXPECT_EQ(g, c.gap);
        EXPECT_EQ(l, c.len);
    }
}

// The values sit on both sides of each change in size. The total is prefix, one shared byte, and
// suffix: 4096/256 gives 3 + 1 + 2 = 6 bytes. hvk_HeaderSize must predict what hvk_PutHeader
// writes.
TEST(HvkCoderHeader, BoundaryRoundTripAndSizes) {
    const uint32_t gaps[] = {0, 1, 15, 16, 255, 256, 4095, 4096, 65535, 65536, 0x0fffffff, 0x7fffffff};
    const int gapPrefix[] = {4, 0, 0, 1, 1, 2, 2, 3, 3, 6, 6, 6};
    const uint32_t lens[] = {1, 15, 16, 255, 256, 4095, 4096, 65535, 65536, 0x0fffffff};
    const int lenSuffix[] = {0, 0, 1, 1, 2, 2, 3, 3, 5, 5};
    for (size_t i = 0; i < sizeof gaps / sizeof *gaps; ++i)
        for (size_t j = 0; j < sizeof lens / sizeof *lens; ++j) {
            Bytes b = header(gaps[i], lens[j]);
            ASSERT_EQ((int)b.size(), gapPrefix[i] + 1 + lenSuffix[j]) << gaps[i] << "/" << lens[j];
            EXPECT_EQ(hvk_HeaderSize(gaps[i], lens[j]), (int)b.size());
            uint32_t g, l;
            int pre;
            ASSERT_EQ(hvk_GetHeader(b.data(), b.size(), &g, &l, &pre), (int)b.size());
            EXPECT_EQ(g, gaps[i]);
            EXPECT_EQ(l, lens[j]);
            EXPECT_EQ(pre, gapPrefix[i]);
            // A reader never decodes a header from fewer bytes than it takes.
            EXPECT_EQ(hvk_GetHeader(b.data(), b.size() - 1, &g, &l), 0);
        }
}

// The top two bits of the first byte select the size: 11 is one byte with 6 value bits, 10 is two
// bytes with 14, 01 is three with 22, and 00 is four with 28. Above 28 bits the first byte is 0x10
// and the value follows in four bytes, so a four-byte code must keep its first byte below 0x10.
TEST(HvkCoderPosition, GoldenAndBoundaries) {
    EXPECT_EQ(pos(63), Bytes({0xFF}));
    EXPECT_EQ(pos(0), Bytes({0xC0}));
    EXPECT_EQ(pos(64), Bytes({0x80, 0x40}));
    EXPECT_EQ(pos(0x4000), Bytes({0x40, 0x40, 0x00}));
    EXPECT_EQ(pos(0x400000), Bytes({0x00, 0x40, 0x00, 0x00}));
    EXPECT_EQ(pos(0x10000000), Bytes({0x10, 0x10, 0x00, 0x00, 0x00}));
    const uint32_t vals[] = {0,        63,       64,         0x3fff,     0x4000,
                             0x3fffff, 0x400000, 0x0fffffff, 0x10000000, 0x3fffffff};
    const int sizes[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (size_t i = 0; i < sizeof vals / sizeof *vals; ++i) {
        Bytes b = pos(vals[i]);
        ASSERT_EQ((int)b.size(), sizes[i]) << vals[i];
        EXPECT_EQ(hvk_PosCodeLen(b[0]), sizes[i]);
        EXPECT_EQ(hvk_GetPos(b.data(), sizes[i]), vals[i]);
    }
}

TEST(HvkCoderByteOrder, SelfInverse) {
    EXPECT_EQ(toBigEndian32(0x11223344u), 0x44332211u);
    EXPECT_EQ(toBigEndian32(toBigEndian32(0xdeadbeefu)), 0xdeadbeefu);
    // The swapped value 0x8001 has its top bit set and comes back as a negative int, so a caller
    // that wants the unsigned 16 bits has to mask it.
    EXPECT_EQ(toBigEndian16(0x0180), 0xffff8001);  // sign-extended
    EXPECT_EQ(toBigEndian16(toBigEndian16(0x1234)), 0x1234);
}

// nextDoc positions the buffer before an entry and does not step over it. Repeating the call with
// the same target returns the same document, and only a higher target moves on. The first byte is
// 0x11 since document 0 has gap 1 and its one position takes one byte.
TEST(HvkPostBuffer, NextDocLeavesEntryUnconsumed) {
    CHvkPostBuffer b;
    fillBuffer(b, {{0, {3}}});
    EXPECT_EQ(b.bytes()[0], 0x11);
    EXPECT_EQ(b.nextDoc(0), 0);
    EXPECT_EQ(b.cursor(), b.bytes());
    EXPECT_EQ(b.nextDoc(0), 0);
    EXPECT_EQ(b.nextDoc(1), HVK_DOC_END);
    EXPECT_FALSE(b.needsMore());
}

TEST(HvkPostBuffer, DeletionFilter) {
    CHvkPostBuffer b;
    fillBuffer(b, {{1, {1}}, {3, {1}}, {5, {1}}});
    const int32_t del[] = {3};
    b.setDeletions(del, 1);
    // A deleted document met after a kept one is reported even though 3 is below the target 4.
    // Callers must look at deletedFound before they take the return value as a match; the next
    // call with the same target goes on to 5, and only then does docCount drop.
    EXPECT_EQ(b.nextDoc(4), 3);
    EXPECT_TRUE(b.deletedFound());
    EXPECT_EQ(b.docCount(), 3);
    EXPECT_EQ(b.nextDoc(4), 5);
    EXPECT_FALSE(b.deletedFound());
    EXPECT_EQ(b.docCount(), 2);

    // A deleted document met before any kept one is skipped silently.
    fillBuffer(b, {{3, {1}}, {5, {1}}});
    b.setDeletions(del, 1);
    EXPECT_EQ(b.nextDoc(0), 5);
    EXPECT_FALSE(b.deletedFound());
    EXPECT_EQ(b.docCount(), 1);
}

TEST(HvkPostBuffer, PositionsAndEndFlag) {
    CHvkPostBuffer b;
    fillBuffer(b, {{7, {2, 2, 90, 70000}}, {9, {1}}});
    ASSERT_EQ(b.nextDoc(0), 7);
    // peekPos does not consume the position it finds. The two equal positions 2 and 2 both count,
    // so reaching 90 with target 3 gives ordinal 3.
    EXPECT_EQ(b.peekPos(0), 2);
    uint8_t end = 0;
    EXPECT_EQ(b.nextPos(3, &end), 90);
    EXPECT_EQ(b.ordinal(), 3);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(b.nextPos(0, &end), 70000);
    // The end flag is raised together with the last position, not by a further call, so a loop
    // must use the value before it tests the flag.
    EXPECT_EQ(end, 1);
    EXPECT_EQ(b.nextDoc(8), 9);
    EXPECT_EQ(b.peekPos(HVK_POS_END), HVK_POS_END);  // consumes all, leaves the last
    EXPECT_EQ(b.curPos(), 1);
}

TEST(HvkPostBuffer, PositionCodePastEntryFails) {
    // Entry of length 1 whose position code announces 2 bytes.
    const uint8_t bad[] = {0x11, 0x80, 0x40};
    CHvkPostBuffer b;
    b.appendRaw(bad, sizeof bad);
    ASSERT_EQ(b.nextDoc(0), 0);
    uint8_t end = 0;
    expectThrows(17, 3313, [&] { b.nextPos(0, &end); });
    // Rewinding brings the same code up again, this time for peekPos, which reports it under its
    // own error number.
    b.rewind();
    expectThrows(17, 3306, [&] { b.peekPos(0); });
}

TEST(HvkPostBuffer, NeedsMoreWithFewerThan14BytesAhead) {
    CHvkPostBuffer b;
    fillBuffer(b, {{0, {1}}, {4, {1}}});
    // While more input is announced, the four bytes held are too few to decode from, although both
    // entries are complete. HVK_DOC_END then means only that nothing can be read yet, so needsMore
    // has to be asked before the list is taken as finished.
    b.setMoreInput(true);
    EXPECT_EQ(b.nextDoc(0), HVK_DOC_END);
    EXPECT_TRUE(b.needsMore());
    b.setMoreInput(false);
    EXPECT_EQ(b.nextDoc(0), 0);
    EXPECT_FALSE(b.needsMore());
    // An entry cut short by the end of the bytes held is never decoded.
    Bytes e = encodeEntries({{0, {1, 2, 3}}});
    b.reset();
    b.appendRaw(e.data(), (uint32_t)e.size() - 1);
    // Here no input is announced, yet needsMore is still true: the header says three position
    // bytes and only two are held.
    EXPECT_EQ(b.nextDoc(0), HVK_DOC_END);
    EXPECT_TRUE(b.needsMore());
}

TEST(HvkPostBuffer, DamagedGapBeyondLastDocumentIsIntegrityError) {
    CHvkPostBuffer b;
    Bytes e = encodeEntries({{0x7ffffff0, {1}}});
    // A gap of 0x20 after document 0x7ffffff0 would give 0x80000010, which no longer fits a signed
    // document number. The target 0x7ffffff1 lies above the first document and so forces the
    // second gap to be decoded.
    Bytes e2 = header(0x20, 1);
    e.insert(e.end(), e2.begin(), e2.end());
    e.push_back(0xC1);
    b.appendRaw(e.data(), (uint32_t)e.size());
    expectThrows(16, HVK_EC_DOC_RANGE, [&] { b.nextDoc(0x7ffffff1); });
}

TEST(HvkPostBuffer, CombineTwoInputs) {
    CHvkPostBuffer a, c, out;
    fillBuffer(a, {{4, {1, 4}}});
    fillBuffer(c, {{4, {6, 9}}});
    ASSERT_EQ(a.nextDoc(0), 4);
    ASSERT_EQ(c.nextDoc(0), 4);
    CHvkPostBuffer* in[] = {&a, &c};
    out.combine(in, 2, 4, nullptr);
    // The result is one entry: gap 5 for document 4 and length 4. Position 6 opened its own input
    // as C6 and is recoded relative to 4, the last position of the first input, as C2. Without
    // that step it would read back as 10.
    EXPECT_EQ(Bytes(out.bytes(), out.end()), Bytes({0x54, 0xC1, 0xC3, 0xC2, 0xC3}));
    // Two entries became one, so the counts of the inputs together fall from 2 to 1.
    EXPECT_EQ(a.docCount() + c.docCount(), 1);
    // The next entry appended to the output counts its gap from this document.
    EXPECT_EQ(out.prevDoc(), 4);
    EXPECT_EQ(a.nextDoc(0), HVK_DOC_END);
    EXPECT_EQ(c.nextDoc(0), HVK_DOC_END);
}

TEST(HvkPostBuffer, CombineOrderAndOverlap) {
    CHvkPostBuffer a, c, out;
    CHvkPostBuffer* in[] = {&a, &c};
    fillBuffer(a, {{0, {5}}});
    fillBuffer(c, {{0, {3}}});
    a.nextDoc(0);
    c.nextDoc(0);
    // With an order array, combine sorts the inputs by position and writes the permutation back:
    // position 3 of the second input comes first, then 5 as a step of 2.
    int32_t order[] = {0, 1};
    out.combine(in, 2, 0, order);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(Bytes(out.bytes(), out.end()), Bytes({0x12, 0xC3, 0xC2}));

    out.reset();
    fillBuffer(a, {{0, {5}}});
    fillBuffer(c, {{0, {3}}});
    a.nextDoc(0);
    c.nextDoc(0);
    // Without an order array the inputs are taken as they stand and must already ascend; 5 before
    // 3 is refused.
    expectThrows(17, 3303, [&] { out.combine(in, 2, 0, nullptr); });

    out.reset();
    fillBuffer(a, {{0, {1, 7}}});
    fillBuffer(c, {{0, {6}}});
    a.nextDoc(0);
    c.nextDoc(0);
    int32_t order2[] = {1, 0};
    // Sorting cannot help when ranges interleave: 6 lies between 1 and 7, and inputs are joined
    // whole, never merged position by position.
    expectThrows(17, 3303, [&] { out.combine(in, 2, 0, order2); });
}

TEST(HvkPostBuffer, AppendRunRecodesFirstGap) {
    Bytes run = encodeEntries({{10, {1}}, {12, {2}}});
    CHvkPostBuffer b;
    // The run was encoded from -1, so its first gap is 11 and has to be rewritten for the previous
    // document of the target buffer. With 10 the gap becomes 0 and needs the long header of five
    // bytes; the second entry keeps its bytes, since its gap of 2 depends only on the run.
    b.setPrevDoc(10);
    b.appendRun(run.data(), (uint32_t)run.size(), 10, 12);
    EXPECT_EQ(Bytes(b.bytes(), b.end()), Bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0xC1, 0x21, 0xC2}));
    EXPECT_EQ(b.prevDoc(), 12);

    b.reset();
    b.setPrevDoc(2);
    b.appendRun(run.data(), (uint32_t)run.size(), 10, 12);
    b.rewind();
    // Rewinding alone is not enough: the first gap is now 8, counted from 2, and the reader needs
    // that same start to arrive at 10.
    b.setPrevDoc(2);
    EXPECT_EQ(b.nextDoc(0), 10);
    EXPECT_EQ(b.nextDoc(11), 12);
}

// The table is a two-byte count followed by six bytes for each full hundred documents that has
// more behind it, so there are (docs - 1) / 100 entries: none for 100 documents, one for 101, two
// for 201.
TEST(HvkPostBuffer, SkipTableSizes) {
    struct {
        int docs;
        uint32_t size;
    } cases[] = {{1, 2}, {100, 2}, {101, 8}, {200, 8}, {201, 14}, {250, 14}};
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        CHvkPostBuffer b;
        PostModel m = randomModel(rng, c.docs, 3);
        ASSERT_EQ((int)m.size(), c.docs);
        fillBuffer(b, m);
        uint32_t size = 0;
        const uint8_t* t = b.buildSkipTable(&size);
        EXPECT_EQ(size, c.size) << c.docs;
        EXPECT_EQ(hvk_GetBE16(t), (size - 2) / 6);
        if (size > 2) {
            // A table entry names the 100th document and the offset just past it, where reading
            // resumes. Offsets have 16 bits.
            auto it = std::next(m.begin(), 99);
            EXPECT_EQ((int32_t)hvk_GetBE32(t + 2), it->first);
            Bytes before = encodeEntries(PostModel(m.begin(), std::next(it)));
            EXPECT_EQ(hvk_GetBE16(t + 6), before.size());
        }
    }
}

// The reader must give the same answers with a skip table as a plain lower_bound on the model,
// over up to nine table entries. Checking the first position as well shows that a jump lands on
// the start of an entry and not somewhere inside it.
TEST(HvkPostBuffer, SkipTableJumpsMatchModel) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        PostModel m = randomModel(rng, 50 + (int)(rng() % 900), 4);
        CHvkPostBuffer w, r;
        fillBuffer(w, m);
        uint32_t size;
        const uint8_t* t = w.buildSkipTable(&size);
        Bytes table(t, t + size);
        fillBuffer(r, m);
        // loadSkipTable takes the count separately and the entries without it, hence the step of
        // two bytes.
        r.loadSkipTable(hvk_GetBE16(table.data()), table.data() + 2);
        int32_t target = 0;
        for (int step = 0; step < 30; ++step) {
            target += (int32_t)(rng() % 400000);
            auto it = m.lower_bound(target);
            int32_t want = it == m.end() ? HVK_DOC_END : it->first;
            int32_t got = r.nextDoc(target);
            ASSERT_EQ(got, want) << "round " << round << " target " << target;
            if (got == HVK_DOC_END) break;
            uint8_t end = 0;
            EXPECT_EQ(r.nextPos(0, &end), it->second.front());
            target = got + 1;
        }
    }
}

TEST(HvkPostBuffer, DamagedSkipOffsetIsIntegrityError) {
    CHvkPostBuffer b;
    fillBuffer(b, {{0, {1}}, {500, {1}}});
    const uint8_t table[] = {0, 0, 0, 5, 0x7f, 0xff};  // offset far past the entries
    b.loadSkipTable(1, table);
    // The target has to lie above 5, the document of the table entry, for the bad offset to be
    // used at all.
    expectThrows(16, HVK_EC_SKIP_DAMAGED, [&] { b.nextDoc(400); });
}

TEST(HvkPostBuffer, RandomRoundTrip) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        PostModel m = randomModel(rng, 1 + (int)(rng() % 400));
        CHvkPostBuffer b;
        fillBuffer(b, m);
        ASSERT_EQ(readBuffer(b), m) << round;
    }
}

TEST(HvkPostBuffer, EntryShortfallAndCopy) {
    Bytes e = encodeEntries({{0, {1, 2, 3, 4}}});
    CHvkPostBuffer b;
    b.appendRaw(e.data(), 3);
    uint32_t missing = 0;
    // The entry takes five bytes and three are held, so two are missing. The returned address is
    // where they belong, and once they are copied there the next call finds the entry complete
    // without being told.
    uint8_t* at = b.entryShortfall(&missing);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(missing, e.size() - 3);
    memcpy(at, e.data() + 3, missing);
    EXPECT_EQ(b.entryShortfall(&missing), nullptr);
    // Raw bytes bring no document count with them, so it is set by hand before copyFrom carries it
    // over.
    b.setDocCount(1);
    b.setLastDoc(0);
    CHvkPostBuffer c;
    c.copyFrom(b);
    EXPECT_EQ(c.docCount(), 1);
    EXPECT_EQ(readBuffer(c), PostModel({{0, {1, 2, 3, 4}}}));
}

TEST(HvkLeafReader, EntriesPositionsAndPinpoints) {
    PostModel m;
    for (int32_t d = 0; d < 100; ++d) m[d * 3] = {d, d + 5};
    Bytes e = encodeEntries(m);
    int32_t used = 0;
    CHvkLeafCursor cur(e.data(), (uint32_t)e.size(), -1, false, 4000, &used);
    EXPECT_EQ(cur.countEntries(), 100);
    uint8_t pins[256] = {};
    // A step of 3 puts the pinpoints on entries 1, 4, 7 and so on. Each takes eight bytes and
    // begins with the document before its entry, from which gaps can be decoded; 32 of them fill
    // the array exactly.
    int32_t n = cur.buildPinpoints(100 / 32, pins);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(hvk_GetBE32(pins), 0u);      // entry 1: previous document 0
    EXPECT_EQ(hvk_GetBE32(pins + 8), 9u);  // entry 4: previous document 9

    CHvkLeafReader r;
    HvkLeafView v{pins, (uint8_t)n, e.data(), (int32_t)e.size(), 0};
    r.attachLeaf(v, 297);
    // skip jumps only as near as a pinpoint allows, so the caller still has to step through
    // entries until the target is reached.
    EXPECT_TRUE(r.skip(200));
    int32_t doc;
    uint32_t len;
    int32_t p, ord;
    do {
        ASSERT_EQ(r.nextEntry(&doc, &len), 0);
    } while (doc < 200);
    EXPECT_EQ(doc, 201);
    EXPECT_EQ(r.nextPos(70, &p, &ord), 0);
    // Document 201 is number 67 and holds 67 and 72, so target 70 finds the second position.
    EXPECT_EQ(p, 72);
    EXPECT_EQ(ord, 2);
    EXPECT_EQ(r.nextPos(0, &p, &ord), HVK_LEAF_DOC_END);
    while (r.nextEntry(&doc, &len) == 0 && doc < 297) {
    }
    EXPECT_EQ(doc, 297);
    r.nextPos(HVK_POS_END, &p, &ord);
    EXPECT_EQ(r.nextPos(0, &p, &ord), HVK_LEAF_NEED);  // continues in the next leaf
    EXPECT_EQ(r.nextEntry(&doc, &len), HVK_LEAF_NEED);
}

TEST(HvkLeafCursor, Budgets) {
    // One document with 60 one-byte codes: takePositions splits it when the
    // space left would fall below 26 bytes, once a code after the first was taken.
    std::vector<int32_t> ps;
    for (int i = 1; i <= 60; ++i) ps.push_back(i);
    Bytes e = encodeEntries({{5, ps}, {6, {1}}});
    // The cursor reads this budget through the pointer at each call. The test changes it between
    // calls to set how much of the leaf counts as filled.
    int32_t used = 0;
    CHvkLeafCursor cur(e.data(), (uint32_t)e.size(), -1, false, 50, &used);
    EXPECT_EQ(cur.takePositions(), HVK_TAKE_SPLIT);
    EXPECT_EQ(cur.runFirstPos(), 1);
    EXPECT_EQ(cur.stepBytes(), 24);  // 50 - 24 - 1 < 26 stops before the 26th code
    EXPECT_EQ(cur.doc(), 5);
    used = 0;
    CHvkLeafCursor big(e.data(), (uint32_t)e.size(), -1, false, 1000, &used);
    EXPECT_EQ(big.takePositions(), HVK_TAKE_DOC_DONE);
    // The first position is kept apart as runFirstPos, so 60 codes leave 59 step bytes.
    EXPECT_EQ(big.stepBytes(), 59);
    used = 930;  // 1000 - 930 - 0 < 80
    EXPECT_EQ(big.takePositions(), HVK_TAKE_FULL);
    // Document 6 was already taken by the call that reported a full leaf; full does not mean that
    // the input was refused.
    EXPECT_EQ(big.takePositions(), HVK_TAKE_EXHAUSTED);

    // takeEntries: limit, space reserve of 26 and nothing-taken.
    Bytes f = encodeEntries({{1, {1}}, {2, {1}}, {3, {1}}, {9, {1}}});
    used = 0;
    CHvkLeafCursor t(f.data(), (uint32_t)f.size(), -1, false, 30, &used);
    int32_t last = -1, num = 0;
    uint32_t len = 0;
    // The limit is exclusive: documents 1 and 2 are taken and 3 stays for the next call.
    EXPECT_EQ(t.takeEntries(3, 0, &last, &len, &num), HVK_TAKE_DOC_DONE);
    EXPECT_EQ(num, 2);
    EXPECT_EQ(last, 2);
    used = 2;
    EXPECT_EQ(t.takeEntries(100, 0, &last, &len, &num), HVK_TAKE_FULL);  // 30-2-2-2-26 < 0 at document 9
    EXPECT_EQ(num, 1);
    EXPECT_EQ(last, 3);
    used = 4;
    // Document 9 is refused straight away, since 30 - 4 - 2 - 26 is below 0. Nothing taken is a
    // result of its own, different from full.
    EXPECT_EQ(t.takeEntries(100, 0, &last, &len, &num), HVK_TAKE_NOTHING);
    EXPECT_EQ(num, 0);
    used = -100;
    EXPECT_EQ(t.takeEntries(100, 0, &last, &len, &num), HVK_TAKE_EXHAUSTED);
    EXPECT_EQ(last, 9);

    Bytes g = encodeEntries({{5, {1, 2}}});
    expectThrows(17, 6221, [&] {
        // The chunk starts behind the header, among the positions of document 5. takeEntries works
        // on whole entries and cannot start there.
        CHvkLeafCursor c(g.data() + 1, 2, 5, true, 1000, &used, 2);
        c.takeEntries(100, 0, &last, &len, &num);
    });
}

TEST(HvkLeafCursor, DamagedChunk) {
    const uint8_t cut[] = {0x13, 0xC1};  // says 3 position bytes, holds 1
    int32_t used = 0;
    CHvkLeafCursor c(cut, sizeof cut, -1, false, 1000, &used);
    expectThrows(17, 6220, [&] { c.takePositions(); });
}

}  // namespace

namespace {

/* Damaged entries and skip tables: decoding stops with an engine error or
 * reads what the bytes say, never past them (the sanitizer build watches). */
TEST(HvkPostBuffer, RandomDamageStaysInBounds) {
    std::mt19937 rng(99);
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        PostModel m = randomModel(rng, 1 + (int)(rng() % 300), 5);
        Bytes e = encodeEntries(m);
        // The bound is drawn again at each pass, which gives one to four overwritten bytes.
        for (int k = 0; k < 1 + (int)(rng() % 4); ++k) e[rng() % e.size()] = (uint8_t)rng();
        // Cuts off at most seven bytes and always leaves at least one.
        e.resize(e.size() - rng() % std::min<size_t>(e.size(), 8));
        CHvkPostBuffer b;
        b.appendRaw(e.data(), (uint32_t)e.size());
        Bytes table(2 + 6 * 3);
        for (uint8_t& x : table) x = (uint8_t)rng();
        if (round % 2) b.loadSkipTable(3, table.data() + 2);
        try {
            int32_t target = 0;
            // needsMore ends the walk at a truncated entry, and the limit of 50 positions keeps
            // rounds with large damaged lengths short.
            for (int32_t d = b.nextDoc(0); d != HVK_DOC_END && !b.needsMore();
                 d = b.nextDoc(target = d + 1 + (int32_t)(rng() % 1000))) {
                uint8_t end = 0;
                for (int i = 0; i < 50 && !end; ++i) b.nextPos(0, &end);
            }
        } catch (const CHvkException& ex) {
            ++errors;
            EXPECT_TRUE(ex.retcode() == 16 || ex.retcode() == 17) << ex.retcode() << "/" << ex.errcode();
        }
    }
    // Ensures that the damage did reach the error paths; the fixed seed makes the rounds
    // repeatable.
    EXPECT_GT(errors, 0);
}

}  // namespace
