/*
 * Drives the pattern buffer through its C interface and compares what each flush hands to a
 * recorder with keys, document deltas and positions worked out by hand or by a second run.
 * Occurrences go into a work area, a flush turns them into one section, and the recorder attached
 * as the sink keeps that section for inspection. A flush comes either from the test or from the
 * buffer itself when its pool is full. The tests share no state, since each builds its own work
 * areas, and results are read only after the flush that produces them.
 */
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/build/hvkpatt.h"
#include "engine/core/hvkstatus.h"
#include "tests/engine/section_recorder.h"

namespace {

// One work area with its own recorder and status. The work area holds a pointer to rec and is
// freed in the destructor, so a run is handed around by reference: a copy would free the same area
// twice and leave its sink pointing at the first run's recorder. The default pool is 1000 records
// of 24 bytes, and step 0 means it cannot grow.
struct PattRun {
    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_CREATE_TAG);
    Recorder rec;
    HvkStatus st = {};
    explicit PattRun(int32_t pool = 24 * 1000, int32_t step = 0, int16_t cell = 2) {
        hvk_CreateBuffersAlloc(wa, pool, step, &st);
        wa->sink = &rec;
        wa->cell_size = cell;
        wa->fixed_len = static_cast<int16_t>(2 * cell);
    }
    ~PattRun() { hvk_WorkAreaFree(wa); }
    // Files a variable-length key. Each letter becomes a two-byte cell with 'A' behind it, so "al"
    // is passed as the bytes aAlA with length 2, counted in cells and not in bytes. This fits only
    // runs with the default cell size of 2.
    void word(const std::string& w, int32_t doc, int32_t pos, uint8_t type = ')') {
        std::string c;
        for (char ch : w) c += std::string{ch, 'A'};
        hvk_PattAdd(wa, type, reinterpret_cast<const uint8_t*>(c.data()), doc, pos,
                    static_cast<int32_t>(w.size()), &st);
    }
    // Files a fixed key: length 0 tells the add that the key has the fixed size, here two cells,
    // so "xy" is the four bytes xOyO.
    void gram(const std::string& two, int32_t doc, int32_t pos) {
        std::string c = {two[0], 'O', two[1], 'O'};
        hvk_PattAdd(wa, ')', reinterpret_cast<const uint8_t*>(c.data()), doc, pos, 0, &st);
    }
    // Closes a document. No key is passed, and the word count travels in the position argument, so
    // it comes back as the one position of that document under the '&' key.
    void end(int32_t doc, int32_t words) { hvk_PattAdd(wa, '&', nullptr, doc, words, 0, &st); }
    void flush() { hvk_PattFlush(wa, &st); }
};

// Builds the bytes a flushed variable key should show for a word filed with word(). Keys shorter
// than 6 bytes are filled with zeros: "al" gives aAlA and two zero bytes, while "abc" is exactly 6
// bytes and gets none.
std::string vkey(const std::string& w) {
    std::string s;
    for (char c : w) s += std::string{c, 'A'};
    if (s.size() < 6) s.resize(6, '\0');
    return s;
}

}  // namespace

// Documents 3 and 5 pass through every kind of key. The section must list kind 'D' first, by
// ascending type (0, then '&', then ')'), then the fixed keys, then the variable ones, with both
// of the latter in byte order whatever order they were added in.
TEST(PatternFlush, SectionOrderAndPostings) {
    PattRun r;
    r.word("beta", 3, 1);
    r.gram("xy", 3, 5);
    hvk_PattDelimiter(r.wa, 2, 3, 4, &r.st);
    r.word("alphabetical", 3, 7);
    r.word("alpha", 3, 9);
    r.word("al", 3, 11);
    r.end(3, 12);
    r.word("alpha", 5, 2);
    r.gram("xy", 5, 1);
    r.gram("xy", 5, 1);  // same fixed key, same position: encoded once
    r.gram("ab", 5, 3);
    hvk_PattAdd(r.wa, 0, nullptr, 5, 4, 0, &r.st);  // sentence end
    r.end(5, 4);
    ASSERT_EQ(0, r.st.retcode);
    r.flush();
    ASSERT_EQ(0, r.st.retcode);
    ASSERT_EQ(1u, r.rec.sections.size());
    const Section& s = r.rec.sections[0];
    EXPECT_EQ(5, s.info.high_doc);
    EXPECT_EQ(3, s.info.first_doc);
    EXPECT_EQ(2, s.info.docs);
    std::vector<std::pair<uint8_t, std::string>> order;
    // For 'D' and 'F' keys only the type is compared here, as their bytes are checked by index
    // further down. Variable keys are compared by their bytes.
    for (const auto& k : s.keys)
        order.push_back({k.kind, k.kind == 'V' ? k.bytes : std::string(1, char(k.type))});
    std::vector<std::pair<uint8_t, std::string>> want = {{'D', std::string(1, '\0')},
                                                         {'D', "&"},
                                                         {'D', ")"},
                                                         {'F', ")"},
                                                         {'F', ")"},
                                                         {'V', vkey("al")},
                                                         {'V', vkey("alpha")},
                                                         {'V', vkey("alphabetical")},
                                                         {'V', vkey("beta")}};
    ASSERT_EQ(want.size(), order.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], order[i]) << i;
    // The delimiter's character key and the two fixed keys in byte order.
    EXPECT_EQ(std::string("\x00\x0e\x02\x0e\x00\x00", 6), s.keys[2].bytes);
    // The length is given explicitly because the key ends in zero bytes, which a plain C string
    // would drop.
    EXPECT_EQ(std::string("aObO\0\0", 6), s.keys[3].bytes);
    EXPECT_EQ(std::string("xOyO\0\0", 6), s.keys[4].bytes);
    // Each entry reads document, delta, positions. The first delta is the number plus one (3 + 1 =
    // 4), later ones are the distance from the document before (5 - 3 = 2). Position 1 in document
    // 5 was added twice and appears once.
    EXPECT_EQ((std::vector<Doc>{{3, 4, {5}}, {5, 2, {1}}}), s.keys[4].docs);
    EXPECT_EQ(2, s.keys[4].ndocs);
    EXPECT_EQ((std::vector<Doc>{{3, 4, {12}}, {5, 2, {4}}}), s.keys[1].docs);  // document ends
    EXPECT_EQ((std::vector<Doc>{{3, 4, {9}}, {5, 2, {2}}}), s.keys[6].docs);   // alpha
    // The buffer is empty afterwards; an empty flush makes no section.
    r.flush();
    EXPECT_EQ(1u, r.rec.sections.size());
    EXPECT_EQ(-1, r.wa->buf_high);
    EXPECT_EQ('Y', r.wa->sections_written);
}

// Documents may arrive in any order, but every key must list them ascending, because the deltas
// are taken between neighbours. 65536 has its low 16 bits all zero, so ordering on those bits
// alone would put it beside document 0.
TEST(PatternFlush, OutOfOrderDocumentsAscendWithinEachKey) {
    PattRun r;
    for (int32_t d : {9, 2, 7, 0, 70000, 65536}) {
        r.word("same", d, 1);
        r.word("same", d, 3);
        r.gram("ng", d, 2);
        r.end(d, 3);
    }
    EXPECT_EQ(1, r.wa->out_of_order);
    r.flush();
    ASSERT_EQ(0, r.st.retcode);
    const auto& keys = r.rec.sections[0].keys;
    // Each key here occurs in all six documents, the '&' key included, so one expected list serves
    // for all of them.
    for (const auto& k : keys) {
        std::vector<int32_t> docs;
        for (const auto& d : k.docs) docs.push_back(d.docno);
        EXPECT_EQ((std::vector<int32_t>{0, 2, 7, 9, 65536, 70000}), docs);
        EXPECT_EQ(1, k.docs[0].delta);  // first document: number + 1
        EXPECT_EQ(65536 - 9, k.docs[4].delta);
    }
    // The last key is the variable one, "same". Its two positions in a document stay ascending
    // after the documents have been reordered.
    EXPECT_EQ((std::vector<int32_t>{1, 3}), keys.back().docs[0].pos);
}

// All words but "abd" share the first six bytes aAbAcA, so their order rests on length and later
// bytes. The two 26-letter words differ only in their last cell, which forces a comparison down to
// the end of the key, and a key that is a prefix of another must come first.
TEST(PatternFlush, VariableKeysPrefixFirstAcrossContinuationRecords) {
    PattRun r;
    // Keys of 1 to 3 records; equal heads decided by continuation bytes.
    std::vector<std::string> words = {
        "abcdefghijklmnopqrstuvwxyz", "abcdefghijk", "abc", "abcdefghij", "abcdefghijklmnop", "abd",
        "abcdefghijklmnopqrstuvwxyy", "abcd"};
    int32_t pos = 1;
    for (const auto& w : words) r.word(w, 1, pos++);
    r.end(1, pos);
    r.flush();
    ASSERT_EQ(0, r.st.retcode);
    std::vector<std::string> got;
    for (const auto& k : r.rec.sections[0].keys)
        if (k.kind == 'V') got.push_back(k.bytes);
    std::vector<std::string> want;
    for (const char* w : {"abc", "abcd", "abcdefghij", "abcdefghijk", "abcdefghijklmnop",
                          "abcdefghijklmnopqrstuvwxyy", "abcdefghijklmnopqrstuvwxyz", "abd"})
        want.push_back(vkey(w));
    EXPECT_EQ(want, got);
}

TEST(PatternFlush, ManyKeysSortLikeAComparisonSort) {
    // The larger pool keeps all 300 documents in one section. The test reads only sections[0], so
    // a flush on the way would leave keys out of the comparison.
    PattRun r(24 * 20000);
    uint32_t x = 12345;
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        x = x * 1103515245u + 12345u;
        std::string w;
        // The top four bits of x give 0 to 15, so the length is 1 to 12 letters. With only the
        // letters a to d, short words repeat often and long ones share prefixes, which exercises
        // both duplicate keys and deep comparisons.
        for (uint32_t n = 1 + (x >> 28) % 12, y = x; n > 0; --n, y = y * 69069u + 1)
            w += char('a' + (y >> 24) % 4);
        words.push_back(w);
        r.word(w, i / 10, 1 + i % 10);
        if (i % 10 == 9) r.end(i / 10, 10);
    }
    r.flush();
    ASSERT_EQ(0, r.st.retcode);
    std::vector<std::string> got;
    for (const auto& k : r.rec.sections[0].keys)
        if (k.kind == 'V') got.push_back(k.bytes);
    std::vector<std::string> want;
    for (auto& w : words) want.push_back(vkey(w));
    std::sort(want.begin(), want.end());
    // A word filed many times is one key in the section, so duplicates must go before comparing.
    // unique drops only adjacent equals and therefore needs the sort above.
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(want, got);
}

// A word added with type '+' still gets its key in the section, marked as a stop word, but without
// documents or positions. Keys 0 to 2 are '&', "cat" and "the".
TEST(PatternFlush, StopWordKeyHasNoPostings) {
    PattRun r;
    r.word("the", 4, 2, '+');
    r.word("cat", 4, 3);
    r.end(4, 3);
    r.flush();
    const auto& keys = r.rec.sections[0].keys;
    ASSERT_EQ(3u, keys.size());
    EXPECT_EQ(vkey("the"), keys[2].bytes);
    EXPECT_EQ(1, keys[2].stop);
    EXPECT_TRUE(keys[2].docs.empty());
    EXPECT_EQ(0, keys[2].ndocs);
    EXPECT_EQ(1, keys[1].ndocs);
}

TEST(PatternFlush, ThreeByteCellsBecomeTwoByteUnits) {
    PattRun r(24 * 100, 0, 3);
    r.wa->fixed_len = 6;
    // Cells (char, b1, b2): unit = char, (b1 & 0x3f) | ((b2 % 6) << 6).
    std::string cells = {'a', 0x41, 0x07, 'b', 0x7f, 0x02, 'c', 0x01, 0x00, 'd', 0x02, 0x05};
    // Length 4 counts three-byte cells, so 12 bytes go in and 8 come out. For the last cell, 5 <<
    // 6 is 0x140, of which one byte keeps 0x40; with 0x02 that makes 0x42.
    hvk_PattAdd(r.wa, ')', reinterpret_cast<const uint8_t*>(cells.data()), 1, 1, 4, &r.st);
    r.end(1, 4);
    r.flush();
    ASSERT_EQ(0, r.st.retcode);
    const auto& k = r.rec.sections[0].keys.back();
    EXPECT_EQ('V', k.kind);
    // The literal is split because b, c and d are hex digits: written in one piece, "\x41b" would
    // be read as a single escape.
    EXPECT_EQ(std::string("a\x41"
                          "b\xbf"
                          "c\x01"
                          "d\x42",
                          8),
              k.bytes);
}

// Parameter refusals carry a fixed error code, while refusals for a document number or position
// carry the offending value. Positions start at 1 and stay below 0x40000000. Document 0x7fffffff
// is out of range; its first delta, the number plus one, would not fit in int32_t.
TEST(PatternAdd, RefusesBadInput) {
    PattRun r;
    struct Case {
        uint8_t type;
        int32_t doc, pos, len;
        int32_t rc, ec;
    } cases[] = {
        {'X', 1, 1, 0, HVK_RC_PARAM, 14},        {33, 1, 1, 0, HVK_RC_PARAM, 14},
        {'+', 1, 1, 0, HVK_RC_PARAM, 14},  // a stop word without its cells
        {')', -1, 1, 0, HVK_RC_DOCNO_RANGE, -1}, {')', 0x7fffffff, 1, 0, HVK_RC_DOCNO_RANGE, 0x7fffffff},
        {')', 1, 0, 0, HVK_RC_DOC_TOO_LARGE, 0}, {')', 1, 0x40000000, 0, HVK_RC_DOC_TOO_LARGE, 0x40000000},
        {')', 1, 1, 385, HVK_RC_PARAM, 40},  // 770 key bytes: more than the vocabulary index holds
    };
    std::string big(2 * 400, 'k');
    for (const auto& c : cases) {
        // Each case starts from a clean status, so a code left by the case before cannot pass for
        // this one's.
        HvkStatus st = {};
        hvk_PattAdd(r.wa, c.type, reinterpret_cast<const uint8_t*>(big.data()), c.doc, c.pos, c.len, &st);
        EXPECT_EQ(c.rc, st.retcode) << int(c.type) << " " << c.doc << " " << c.pos;
        EXPECT_EQ(c.ec, st.errcode);
    }
    // A refused add must leave nothing behind in the buffer.
    EXPECT_EQ(0, r.wa->patt_used);
    HvkStatus st = {};
    hvk_PattAdd(r.wa, '&', nullptr, 0, 0, 0, &st);  // a document with no words
    // 384 cells are 768 key bytes, the longest length accepted here; one cell more was refused
    // above. The '&' entry before it shows that position 0 is allowed for a document end, though
    // not for a word.
    hvk_PattAdd(r.wa, ')', reinterpret_cast<const uint8_t*>(big.data()), 1, 1, 384, &st);
    EXPECT_EQ(0, st.retcode);
}

TEST(PatternAdd, FullBufferFlushesEarlierDocumentsAndKeepsTheCurrentOne) {
    auto upToSix = [](PattRun& r) {
        r.word("one", 1, 1);
        r.word("two", 1, 2);
        r.end(1, 2);
        r.word("tri", 2, 1);
        r.word("for", 2, 2);
        r.end(2, 2);
        r.word("fiv", 3, 1);
        r.word("six", 3, 2);
    };
    // The first run only measures. It files the six words in a roomy pool to learn how many bytes
    // the table then needs, so that the second run can be given a pool that is just full and the
    // next new key must trigger the flush.
    PattRun learn;
    upToSix(learn);
    const int64_t full = hvk_PattTableBytes(learn.wa);
    // A pool of what the table takes then (rounded up to whole records).
    PattRun r(static_cast<int32_t>((full + 23) / 24 * 24));
    upToSix(r);
    EXPECT_TRUE(r.rec.sections.empty());
    r.word("sev", 3, 3);  // a new key: documents 1 and 2 go out, document 3 stays
    ASSERT_EQ(0, r.st.retcode);
    ASSERT_EQ(1u, r.rec.sections.size());
    EXPECT_EQ(full, r.rec.sections[0].table_bytes);
    EXPECT_EQ(2, r.rec.sections[0].info.high_doc);
    EXPECT_EQ(2, r.rec.sections[0].info.docs);
    EXPECT_EQ(3, r.wa->buf_high);
    EXPECT_EQ(3, r.wa->buf_low);
    // The ends of documents 1 and 2 left with the section, and document 3 has not ended yet.
    EXPECT_EQ(0, r.wa->doc_ends);
    // The kept document has three keys, "fiv", "six" and "sev", with one 24-byte record each. Its
    // '&' key joins them at the end, making the four keys of the second section.
    EXPECT_EQ(3 * 24, r.wa->patt_used);
    r.end(3, 3);
    r.flush();
    ASSERT_EQ(2u, r.rec.sections.size());
    EXPECT_EQ(1, r.rec.sections[1].info.docs);
    EXPECT_EQ(4u, r.rec.sections[1].keys.size());
}

// When the open document alone fills the pool, no earlier document can be flushed to make room.
// With a growth step the pool is enlarged by it; without one, the part filed so far is flushed and
// the document continues in the next section.
TEST(PatternAdd, OneDocumentGrowsTheBufferThenSplits) {
    // Forty keys of one document take more than twice the pool.
    PattRun grow(2400, 2400);
    for (int p = 1; p <= 40; ++p) grow.word("w" + std::to_string(p), 1, p);
    ASSERT_EQ(0, grow.st.retcode);
    EXPECT_TRUE(grow.rec.sections.empty());
    EXPECT_GE(grow.wa->patt_size, 3 * 2400);
    EXPECT_LE(hvk_PattTableBytes(grow.wa), grow.wa->patt_size);

    PattRun split(2400);  // no growth step: the document goes on in the next section
    for (int p = 1; p <= 40; ++p) split.word("w" + std::to_string(p), 1, p);
    split.end(1, 40);
    split.flush();
    ASSERT_EQ(0, split.st.retcode);
    ASSERT_GT(split.rec.sections.size(), 2u);
    EXPECT_EQ(1, split.rec.sections[0].info.docs);
    size_t words = 0;
    for (const Section& s : split.rec.sections) {
        // A split document is counted once, in the section where it starts, so that the counts
        // summed over the sections give the true number of documents.
        if (&s != &split.rec.sections[0]) {
            EXPECT_EQ(0, s.info.docs);  // same document as the previous flush
        }
        EXPECT_LE(s.table_bytes, 2400);
        for (const Key& k : s.keys) words += k.kind == 'V';
    }
    EXPECT_EQ(40u, words);  // each key in one section only
}

// Runs the same text through a small pool and through one that never fills. The small run must
// flush late, with the table over three quarters of the pool, and both must hand over the same
// postings in total.
TEST(PatternAdd, FlushesFallWhereTheTableReachesThePool) {
    // Documents of a few words over and over and two words of their own.
    auto fill = [](PattRun& r) {
        // The seed is set inside the lambda, so both runs file exactly the same words.
        uint32_t x = 5;
        for (int32_t d = 0; d < 300; ++d) {
            for (int32_t p = 1; p <= 40; ++p) {
                x = x * 1103515245u + 12345u;
                r.word(p % 20 == 0 ? "own" + std::to_string(d) + "x" + std::to_string(p)
                                   : std::string(1, char('a' + (x >> 16) % 16)) + "ord",
                       d, p);
                // A fatal assertion leaves only the function it stands in, and requires that
                // function to return void. Here it ends the lambda, not the whole test.
                ASSERT_LE(hvk_PattTableBytes(r.wa), r.wa->patt_size) << d << " " << p;
            }
            r.end(d, 40);
        }
        r.flush();
        ASSERT_EQ(0, r.st.retcode);
    };
    PattRun small(16384), one(1 << 24);
    fill(small);
    fill(one);
    ASSERT_EQ(1u, one.rec.sections.size());
    ASSERT_GT(small.rec.sections.size(), 2u);
    // Room was made with the table close to the pool, not at a share of it.
    for (size_t i = 0; i + 1 < small.rec.sections.size(); ++i)
        EXPECT_GT(small.rec.sections[i].table_bytes, 16384 * 3 / 4) << i;
    // Every occurrence once, in either run.
    auto sorted = [](std::vector<Posting> v) {
        // The small run spreads a key over several sections, so its postings come in another
        // order. Sorting on all five fields makes the two lists comparable.
        std::sort(v.begin(), v.end(), [](const Posting& a, const Posting& b) {
            return std::tie(a.key, a.kind, a.type, a.doc, a.pos) <
                   std::tie(b.key, b.kind, b.type, b.doc, b.pos);
        });
        return v;
    };
    EXPECT_TRUE(sorted(postings(small.rec)) == sorted(postings(one.rec)));
    // Each of the 300 documents has 40 words and one document end.
    EXPECT_EQ(300 * 41u, postings(one.rec).size());
}

// A flush that fails at the sink must not consume the buffer: the three records stay, and a second
// flush delivers all three keys.
TEST(PatternFlush, FailedFlushKeepsTheBuffer) {
    PattRun r;
    r.word("abc", 1, 1);
    r.word("abd", 1, 2);
    r.end(1, 2);
    r.rec.fail_at_key = 2;
    r.flush();
    EXPECT_EQ(HVK_RC_WRITE, r.st.retcode);
    EXPECT_EQ(3 * 24, r.wa->patt_used);
    r.rec.fail_at_key = -1;
    // The status still holds the write failure at this point, and the flush is expected to run all
    // the same and set it to 0.
    r.flush();
    EXPECT_EQ(0, r.st.retcode);
    EXPECT_EQ(3u, r.rec.sections.back().keys.size());
}

// hvk_DocnoAdd returns 1 for a number already in the buffer and 0 for a new one. Numbers above the
// run need no list; the first number not above it, the second 11, causes the list to be built. The
// buffer's flush ends this memory, so 11 counts as new afterwards.
TEST(RunDocnos, DuplicatesFoundOnlyWhileBuffered) {
    PattRun r;
    for (int32_t d : {10, 11, 12}) {
        EXPECT_EQ(0, hvk_DocnoAdd(r.wa, d, &r.st));
        r.word("x", d, 1);
        r.end(d, 1);
    }
    EXPECT_EQ(0, r.wa->doclist_built);  // ascending numbers never build the list
    EXPECT_EQ(1, hvk_DocnoAdd(r.wa, 11, &r.st));
    EXPECT_EQ(1, r.wa->doclist_built);
    EXPECT_EQ(0, hvk_DocnoAdd(r.wa, 5, &r.st));  // below the run: placed in front
    r.word("x", 5, 1);
    r.end(5, 1);
    EXPECT_EQ(1, hvk_DocnoAdd(r.wa, 5, &r.st));
    EXPECT_EQ(1, hvk_DocnoAdd(r.wa, 12, &r.st));
    // 7 falls between the buffered 5 and 10, so it has to be placed inside the list, not at either
    // end.
    EXPECT_EQ(0, hvk_DocnoAdd(r.wa, 7, &r.st));
    r.word("x", 7, 1);
    r.end(7, 1);
    EXPECT_EQ(1, hvk_DocnoAdd(r.wa, 7, &r.st));
    r.flush();
    EXPECT_EQ(0, hvk_DocnoAdd(r.wa, 11, &r.st));  // flushed already: not seen here
    EXPECT_EQ(0, r.st.retcode);
}

namespace {

// What a run of flushes handed over, as one comparable text.
std::string recorded(const PattRun& r) {
    std::string out;
    for (const Section& s : r.rec.sections) {
        out += "section " + std::to_string(s.info.first_doc) + ".." + std::to_string(s.info.high_doc) +
               " docs " + std::to_string(s.info.docs) + " heads " + std::to_string(s.info.heads) + "\n";
        for (const Key& k : s.keys) {
            out += std::string(1, char(k.kind)) + std::to_string(k.type) + " " +
                   std::to_string(k.bytes.size()) + ":" + k.bytes + " stop " + std::to_string(k.stop) +
                   " docs " + std::to_string(k.ndocs) + "\n";
            for (const Doc& d : k.docs) {
                out += "  " + std::to_string(d.docno) + "/" + std::to_string(d.delta);
                for (int32_t p : d.pos) out += " " + std::to_string(p);
                out += "\n";
            }
        }
    }
    return out;
}

}  // namespace

// Adding a batch of occurrences with one call must give the same sections as adding them one by
// one, for both cell sizes.
TEST(PatternAdd, ARunFilesAsOneCallEach) {
    for (int16_t cs : {2, 3}) {
        // Cells of a word: its letters with the lower-case class.
        auto cells = [cs](const std::string& w) {
            std::string c;
            for (char ch : w) c += cs == 2 ? std::string{ch, 2} : std::string{'!', ch, 2};
            return c;
        };
        const std::string shortWord = cells("ab"), word = cells("river"),
                          longWord = cells("abcdefghijklmnop");
        // A fixed key's bytes with more after them, which it leaves out.
        const std::string gram = cells("xyz") + cells("qqq");
        std::vector<HvkPattOcc> occ;
        auto w = [&](const std::string& c, int32_t pos) {
            // Only a pointer to the letters is stored, so the strings above must outlive occ, and
            // the length is turned from bytes back into cells.
            occ.push_back({reinterpret_cast<const uint8_t*>(c.data()), pos,
                           static_cast<int32_t>(c.size()) / cs, HVK_PATT_KEY, 0});
        };
        auto g = [&](int32_t bytes, int32_t pos) {
            occ.push_back({reinterpret_cast<const uint8_t*>(gram.data()), pos, 0, HVK_PATT_KEY,
                           static_cast<uint8_t>(bytes)});
        };
        for (int32_t p = 1; p <= 400; p += 4) {
            w(word, p);
            g(cs, p + 1);
            g(2 * cs, p + 1);
            g(6, p + 2);
            w(p % 8 == 1 ? longWord : shortWord, p + 3);
            occ.push_back({nullptr, p + 3, 0, 0, 0});  // a sentence end
        }
        // The same occurrences over three documents, in a buffer smaller
        // than one document's keys that cannot grow: flushes keep the
        // current document or split one; each document is one run.
        PattRun one(2048, 0, cs), run(2048, 0, cs);
        for (PattRun* r : {&one, &run}) r->wa->fixed_len = static_cast<int16_t>(cs == 3 ? 6 : 4);
        for (int32_t doc : {4, 5, 9}) {
            for (const HvkPattOcc& o : occ) {
                uint8_t key[8] = {};
                // The single add takes no byte count for a fixed key, so the key's bytes are
                // copied into a zeroed buffer. Passing o.key directly would let the letters behind
                // the key into it. The run call gets the count in o.bytes instead.
                if (o.length == 0 && o.key != nullptr) memcpy(key, o.key, o.bytes);
                hvk_PattAdd(one.wa, o.type, o.length == 0 && o.key != nullptr ? key : o.key, doc, o.pos,
                            o.length, &one.st);
            }
            hvk_PattAddRun(run.wa, occ.data(), static_cast<int32_t>(occ.size()), doc, &run.st);
            one.end(doc, 404);
            run.end(doc, 404);
        }
        one.flush();
        run.flush();
        ASSERT_EQ(0, one.st.retcode);
        ASSERT_EQ(0, run.st.retcode) << run.st.errcode;
        // Three documents could account for three sections at most if none were split, so more
        // than six shows that splitting took place.
        EXPECT_GT(one.rec.sections.size(), 6u) << cs;
        EXPECT_EQ(recorded(one), recorded(run)) << cs;
    }
}

TEST(PatternAdd, ARunStopsAtItsFirstFailure) {
    const std::string c = "aAbB";
    const auto* key = reinterpret_cast<const uint8_t*>(c.data());
    // The entries differ only in position. The second has position 0, which is refused, so the run
    // stops there with the first entry already filed.
    const HvkPattOcc occ[] = {
        {key, 1, 2, HVK_PATT_KEY, 0}, {key, 0, 2, HVK_PATT_KEY, 0}, {key, 3, 2, HVK_PATT_KEY, 0}};
    PattRun r;
    hvk_PattAddRun(r.wa, occ, 3, 1, &r.st);
    EXPECT_EQ(HVK_RC_DOC_TOO_LARGE, r.st.retcode);
    EXPECT_EQ(24, r.wa->patt_used);  // the first alone
    hvk_PattAddRun(r.wa, occ, 1, 1, &r.st);
    EXPECT_EQ(24, r.wa->patt_used);  // nothing while the status holds a failure
}
