// Word piece key sets: the keys a piece stands for with its alternatives,
// their weights, stop-word keys, absent keys, start pieces and estimates.
#include <string.h>

#include <string>

#include "engine/index/hvkplrd.h"
#include "engine/words/hvkkset.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"

namespace {

// Two-byte cells: the character, then class byte 14.
std::string cells(const std::string& s) {
    std::string out;
    for (char c : s) {
        out += c;
        out += static_cast<char>(14);
    }
    return out;
}

// Writes a marker in the same two-byte form as cells(), so it can stand in front of a word's
// cells. The first and last arguments are ignored.
void setMark(uint8_t, uint8_t* cell, uint8_t mark, int32_t) {
    cell[0] = mark;
    cell[1] = 14;
}

class KeySet : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        PartWriter w(dir, "idx");
        w.b.format[2] = '#';  // begin marker
        w.special(HVK_SPECIAL_ALL_DOCS, {{1, {1}}, {2, {1}}, {3, {1}}});
        // Two zero bytes fill the third cell, so this key is six bytes long like the others.
        // Document 3 is its only document.
        w.key({'F', cells("#a") + std::string(2, '\0'), {{3, {4}}}});
        w.key({'F', cells("abc"), {{1, {3, 9}}, {2, {5}}}});
        w.key({'F', cells("abd"), {{2, {7}}}});
        w.key({'F', cells("abs"), {}, true});  // a stop word
        w.key({'F', cells("xbc"), {{3, {1}}}});
        w.finish(3);
        HvkStatus st{};
        // The block index is built from the finished part and before openPart opens it.
        hvk_KeyBlockIndexBuild(&w.d, &st);
        ASSERT_EQ(0, st.retcode);
        openPart(part, dir, "idx");
    }
    void TearDown() override {
        // The key set is closed while the part it was opened on is still open.
        hvk_KeySetClose(&piece, &st);
        closePart(part);
        ScratchDir::TearDown();
    }
    // Opens one piece on the fixture's part. The cells go into the member text because piece.text
    // keeps pointing at them after the return. A second call overwrites both text and piece, so a
    // test must close the previous key set first.
    void open(const std::string& word, const HvkCharAlt* alts, char mode = 'A', int estimate = 0) {
        text = cells(word);
        HvkPieceWord pw{reinterpret_cast<const uint8_t*>(text.data()), alts, &setMark};
        memset(&piece, 0, sizeof piece);
        piece.text = pw.text;
        piece.len = static_cast<int32_t>(text.size());
        hvk_PieceKeySetOpen(&pw, &piece, 0, &part, mode, &st, estimate);
    }
    HvkOpenPart part{};
    HvkWordPiece piece{};
    HvkStatus st{};
    std::string text;
};

// One alternative for one word position, sim being its weight out of 100. A word needs an array
// with one element per character.
HvkCharAlt alt(char c, int16_t sim) {
    HvkCharAlt a = {};
    a.count = 1;
    a.alt[0].ch[0] = static_cast<uint8_t>(c);
    a.alt[0].ch[1] = 14;
    a.alt[0].sim = sim;
    return a;
}

TEST_F(KeySet, WordWithoutAlternativesMakesOneKey) {
    open("abc", nullptr);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(1, piece.cur.count);
    EXPECT_EQ(300, piece.cur.readers[0].mark);
    // Counted in characters: the text itself has six bytes.
    EXPECT_EQ(3, piece.cur.readers[0].keyLength);
    EXPECT_EQ('N', piece.cur.docEnd);
    EXPECT_EQ(1, piece.cur.doc);
    hvk_KeySetNextDoc(&piece.cur, 2, &part, &st);
    EXPECT_EQ(2, piece.cur.doc);
}

TEST_F(KeySet, AlternativesCombineAndWeighByPosition) {
    HvkCharAlt alts[3] = {alt('x', 50), alt('x', 80), alt('d', 70)};
    open("abc", alts);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(3, piece.cur.count);  // abc, xbc, abd of the eight combinations
    int32_t marks[3];
    for (int i = 0; i < 3; ++i) marks[i] = piece.cur.readers[i].mark;
    EXPECT_EQ(300, marks[0]);  // abc
    EXPECT_EQ(300, marks[1]);  // xbc: the first position always weighs 100
    // 100 + 100 + 70, the last from the alternative d at the third position.
    EXPECT_EQ(270, marks[2]);  // abd
    EXPECT_EQ(70, piece.cur.readers[2].posWeight[2]);
    // The union of the three lists: documents 1, 2 and 3.
    EXPECT_EQ(1, piece.cur.doc);
    // Document 3 is listed under xbc only, so reaching it shows that an alternative's list is read
    // too.
    hvk_KeySetNextDoc(&piece.cur, 3, &part, &st);
    EXPECT_EQ(3, piece.cur.doc);
}

TEST_F(KeySet, StopWordsAndAbsentKeys) {
    open("abs", nullptr);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, piece.cur.count);
    EXPECT_EQ(1, piece.cur.allStopWords);
    EXPECT_EQ(3, piece.cur.longestDropped);
    EXPECT_EQ(0x02, st.retrieve_status & 0x02);
    hvk_KeySetClose(&piece, &st);

    // Clears the stop-word bit 0x02 left by the first open, as the check below expects the whole
    // retrieve_status to be zero.
    st = {};
    open("zzz", nullptr);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(0, piece.cur.count);
    EXPECT_EQ(0, piece.cur.allStopWords);
    EXPECT_EQ(0, st.retrieve_status);
}

TEST_F(KeySet, StartPieceAndEstimate) {
    open("a", nullptr, 'B');
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(1, piece.cur.count);
    // Document 3 comes from the key with the begin marker. The list of abc would have started at
    // document 1.
    EXPECT_EQ(3, piece.cur.doc);
    hvk_KeySetClose(&piece, &st);

    open("abc", nullptr, 'A', 1);
    ASSERT_EQ(0, st.retcode);
    ASSERT_EQ(1, piece.cur.count);
    EXPECT_EQ(nullptr, piece.cur.order);  // initialised, not positioned
    EXPECT_EQ(-1, piece.cur.readers[0].doc);
    // The count of documents, 1 and 2, is known from the key although the reader has not moved to
    // a document yet.
    EXPECT_EQ(2, piece.cur.readers[0].key.docCount);
}

}  // namespace
