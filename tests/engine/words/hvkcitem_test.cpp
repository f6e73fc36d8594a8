// Character item matching: the marked item text, its segments with the
// distances the masks allow and the word-class allowances, item slots and
// the bounded marked text of a word-class segment.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/words/hvkcitem.h"

namespace {

// Two-byte test cells: the character, then 0. Letters are word-class; any
// other run of characters is one segment.
std::vector<uint8_t> cells(const std::string& s) {
    std::vector<uint8_t> v;
    for (char c : s) {
        v.push_back(static_cast<uint8_t>(c));
        v.push_back(0);
    }
    return v;
}

bool letter(const uint8_t* p) { return p[0] >= 'a' && p[0] <= 'z'; }

int segmenter(uint8_t* c, const uint8_t* end, int w, uint8_t** start, uint8_t** wend, uint8_t** next) {
    *start = c;
    bool word = letter(c);
    uint8_t* p = c;
    while (p < end && letter(p) == word) p += w;
    *wend = p;
    *next = p;
    return word ? 1 : 0;
}

const uint8_t kAny[2] = {'*', 0};
const uint8_t kOne[2] = {'?', 0};
const uint8_t kStart[2] = {'^', 0};
const uint8_t kEnd[2] = {'$', 0};

struct Prepared {
    std::vector<uint8_t> buf;
    int32_t len = 0;
    int16_t sflag = 0, eflag = 0;
    std::vector<HvkItemSegment> segs;
    int32_t n = 0;

    explicit Prepared(const std::string& text) {
        std::vector<uint8_t> t = cells(text);
        buf.resize(t.size() + 4);
        hvk_ItemTextPrepare(t.data(), static_cast<int32_t>(t.size()), 2, kAny, kOne, kStart, kEnd, buf.data(),
                            &len, &sflag, &eflag);
        segs.resize(t.size() / 2 + 2);
        n = hvk_ItemTextSegments(buf.data(), len, 2, kAny, kOne, 6, &segmenter, segs.data(),
                                 static_cast<int32_t>(segs.size()), HVK_ITEM_SLOT);
    }
    std::string text() const {
        std::string s;
        for (int32_t i = 0; i < len; i += 2) s += static_cast<char>(buf[i]);
        return s;
    }
    std::string seg(int i) const {
        std::string s;
        for (int32_t k = 0; k < segs[i].len; k += 2) s += static_cast<char>(segs[i].start[k]);
        return s;
    }
};

TEST(ItemText, MarkersForWholeValuesAndMasks) {
    struct Case {
        const char* text;
        const char* prepared;
    } cases[] = {{"abc", "^abc$"}, {"abc*", "^abc*"}, {"*abc", "*abc$"}, {"*", "*$"}, {"**", "**"}};
    for (const Case& c : cases) EXPECT_EQ(c.prepared, Prepared(c.text).text()) << c.text;
    EXPECT_EQ(0, Prepared("**").n);  // masks only: no segments, no hits
}

TEST(ItemText, WholeValueSegmentIsBoundToBothMarkers) {
    Prepared p("abc");
    ASSERT_EQ(3, p.n);
    EXPECT_EQ("^", p.seg(0));
    EXPECT_EQ("abc", p.seg(1));
    EXPECT_EQ("$", p.seg(2));
    EXPECT_EQ(HVK_ISEG_WORD, p.segs[1].kind);
    EXPECT_EQ(HVK_ISEG_PIECES, p.segs[2].kind);  // right behind a word-class segment
    EXPECT_EQ(0, p.segs[1].lead);
    EXPECT_EQ(0, p.segs[1].trail);
    EXPECT_EQ(1, p.segs[1].min_dist);
    EXPECT_EQ(1, p.segs[1].max_dist);
    EXPECT_EQ(3, p.segs[2].min_dist);
}

TEST(ItemText, OneCharacterMaskFixesTheDistance) {
    Prepared p("ab?cd");
    ASSERT_EQ(4, p.n);
    EXPECT_EQ(3, p.segs[2].min_dist);
    EXPECT_EQ(3, p.segs[2].max_dist);
    EXPECT_EQ('N', p.segs[0].fixed);
    EXPECT_EQ('Y', p.segs[2].fixed);
    EXPECT_EQ('Y', p.segs[3].fixed);
    // ab may be followed by "?cd" inside one vocabulary word; cd preceded by "ab?".
    EXPECT_EQ(0, p.segs[1].lead);
    EXPECT_EQ(3, p.segs[1].trail);
    EXPECT_EQ(3, p.segs[2].lead);
    EXPECT_EQ(0, p.segs[2].trail);
}

TEST(ItemText, AnyStringMaskAllowsUpToOneSlot) {
    Prepared p("a*b");
    ASSERT_EQ(4, p.n);
    EXPECT_EQ(1, p.segs[2].min_dist);
    EXPECT_EQ(131, p.segs[2].max_dist);
    EXPECT_EQ('N', p.segs[3].fixed);
    Prepared open("abc*");  // no end marker: the value may go on
    ASSERT_EQ(2, open.n);
    EXPECT_EQ(HVK_ANY_DISTANCE, open.segs[1].trail);
    Prepared head("*abc");
    ASSERT_EQ(2, head.n);
    EXPECT_EQ(HVK_ANY_DISTANCE, head.segs[0].lead);
    EXPECT_EQ(HVK_ANY_DISTANCE, head.segs[0].max_dist);
    EXPECT_EQ(0, head.segs[0].trail);
}

TEST(ItemSlot, SlotOfTheWantedItemOrItsNext) {
    int32_t s, e;
    // document starting at 1, item 1's slot 0
    hvk_ItemSlotRange(5, 5, 1000, 1, HVK_ITEM_SLOT, HVK_ITEM_ROW, &s, &e);
    EXPECT_EQ(1, s);
    EXPECT_EQ(131, e);
    // in item 1's slot: item 2's comes next
    hvk_ItemSlotRange(5, 5, 1000, 2, HVK_ITEM_SLOT, HVK_ITEM_ROW, &s, &e);
    EXPECT_EQ(131, s);
    EXPECT_EQ(131, e);
    // item 1's next slot lies past the end
    hvk_ItemSlotRange(135, 135, 1000, 1, HVK_ITEM_SLOT, HVK_ITEM_ROW, &s, &e);
    EXPECT_EQ(1000, s);
    EXPECT_EQ(1000, e);
    // a document starting at 101
    hvk_ItemSlotRange(140, 40, 5000, 1, HVK_ITEM_SLOT, HVK_ITEM_ROW, &s, &e);
    EXPECT_EQ(101, s);
    EXPECT_EQ(231, e);
}

TEST(ItemMarkedText, BoundedBuffer) {
    std::vector<uint8_t> seg(766, 'a');
    uint8_t out[HVK_MARKED_TEXT_MAX];
    EXPECT_EQ(-1, hvk_ItemMarkedText(out, sizeof out, seg.data(), 766, 2, kStart, kEnd, 0, 0));
    EXPECT_EQ(768, hvk_ItemMarkedText(out, sizeof out, seg.data(), 766, 2, kStart, kEnd, 5, 0));
    EXPECT_EQ('$', out[766]);
    EXPECT_EQ(6, hvk_ItemMarkedText(out, sizeof out, seg.data(), 2, 2, kStart, kEnd, 0, 0));
    EXPECT_EQ('^', out[0]);
    EXPECT_EQ('a', out[2]);
}

}  // namespace
