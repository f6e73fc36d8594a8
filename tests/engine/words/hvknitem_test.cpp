// Numeric item ranges over an item index made by the creation road: bounds
// inclusive and exclusive, keys of one and of several documents merged in
// order, targets, and positions of every hit.
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "engine/words/hvknitem.h"
#include "engine/words/hvkwtype.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_item_index.h"

namespace {

// An item key as bytes and length; b has to hold the longest key hvk_ItemKeyNum writes for a
// number.
struct NumKey {
    uint8_t b[16];
    int32_t len;
};

// Feeds the double's bits to hvk_ItemKeyNum with the most significant byte first, whatever the
// machine's byte order: 10.0 goes in as 40 24 00 and so on.
NumKey numKey(int item, double value) {
    uint8_t v[8];
    uint64_t bits;
    memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) v[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    NumKey k{};
    k.len = hvk_ItemKeyNum(v, item, 2, k.b);
    return k;
}

using Hits = std::vector<std::pair<int32_t, int32_t>>;

class ItemRanges : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        std::string out = path("idx");
        HvkCreateParm parm = smallIndexParm();
        parm.index_purpose = 3;
        void* h = nullptr;
        st = startSmallIndex(out, path("wrk"), "n", parm, &h);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        // (document, item, value): 20 lies in two documents, the others in one.
        const struct {
            int32_t doc;
            int32_t item;
            double value;
        } vals[] = {
            {1, 5, 10}, {2, 5, 20}, {3, 5, 20}, {4, 5, 30}, {5, 6, 20}, {6, 5, -4}, {7, 5, 25},
        };
        // Each document gets one text and one value, in ascending document number. Document 5 has
        // its value under item 6, which leaves a gap in the documents of item 5.
        for (const auto& v : vals) {
            int32_t spos = 0;
            HVKcreateIndexOneDoc(h, "x", 1, v.doc, &spos, nullptr, &st);
            HvkItemValue it{};
            it.item_number = v.item;
            it.item_type = 'N';
            it.num_value = v.value;
            HVKcreateItemIndexOneDoc(h, v.doc, 1, &it, &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
        }
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        // A failed assertion inside the helper would only return from the helper; the wrapper
        // makes SetUp fail here too.
        ASSERT_NO_FATAL_FAILURE(openItemPart(item, out, "n", 0));
        hvk_ResultOutOpen(&ctx, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    }
    void TearDown() override {
        // Ends a walk that a test left halfway, while the part it reads is still open. next is
        // null when SetUp failed before any search was opened.
        if (w.next != nullptr) w.next(&w, &item, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(item);
        ScratchDir::TearDown();
    }
    // Starts a search over lo to hi in w; 'I' takes the bound in, 'X' leaves it out. Both bounds
    // carry the same item number, which keeps the range inside that item.
    void open(int itemNo, double lo, uint8_t loMode, double hi, uint8_t hiMode) {
        low = numKey(itemNo, lo);
        high = numKey(itemNo, hi);
        HvkSearchWord word{};
        word.type = 'F';
        word.range = {low.b, low.len, loMode, high.b, high.len, hiMode};
        hvk_WordResultClear(&w);
        st = {};
        hvk_SearchWords(nullptr, nullptr, &item, nullptr, 1, &word, &w, &ctx, &st, 0);
    }
    // Collects the hits behind the current one up to the end. The target -1 lies below every
    // document, so each call moves on by one hit; the guard stops a walk that never ends, and an
    // error stays in st for the caller.
    Hits all() {
        Hits h;
        for (int guard = 0; guard < 100; ++guard) {
            w.next(&w, &item, nullptr, nullptr, -1, 0, &st);
            if (st.retcode != 0 || w.cur_doc == HVK_DOC_END) break;
            EXPECT_EQ(100, w.cur_val.sim);
            h.emplace_back(w.cur_doc, w.cur_pos);
        }
        return h;
    }
    static std::vector<int32_t> docs(const Hits& h) {
        std::vector<int32_t> d;
        for (const auto& p : h) d.push_back(p.first);
        return d;
    }
    HvkOpenPart item{};
    HvkResultOut ctx{};
    HvkWordResult w{};
    HvkStatus st{};
    // Fields rather than locals of open(), because the range points at their bytes and the walk
    // goes on after open() returns.
    NumKey low{}, high{};
};

// Hits come in document order, not value order: above 20 up to 30 leaves 30 (document 4) and 25
// (document 7), reported as 4, 7. The raw bytes of -4 start with C0 and those of 10 with 40, so
// the negative rows also check that the sign does not upset the order. A range without keys is no
// error, just an immediate end.
TEST_F(ItemRanges, BoundsSelectTheKeysOfTheItem) {
    const struct {
        double lo;
        uint8_t lm;
        double hi;
        uint8_t hm;
        std::vector<int32_t> docs;
    } cases[] = {
        {20, 'I', 30, 'I', {2, 3, 4, 7}},
        {20, 'X', 30, 'I', {4, 7}},
        {10, 'X', 30, 'X', {2, 3, 7}},
        {-10, 'I', 10, 'I', {1, 6}},
        {-100, 'I', 100, 'I', {1, 2, 3, 4, 6, 7}},
        {11, 'I', 19, 'I', {}},
        {31, 'I', 1000, 'I', {}},
    };
    for (const auto& c : cases) {
        open(5, c.lo, c.lm, c.hi, c.hm);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        Hits h = all();
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(c.docs, docs(h)) << c.lo << c.lm << c.hi << c.hm;
        for (const auto& p : h) {  // every hit, not only the first, has a valid position
            EXPECT_GE(p.second, 1);
            EXPECT_LE(p.second, 0x3fffffff);
        }
        EXPECT_EQ(HVK_DOC_END, w.cur_doc);
        EXPECT_EQ(nullptr, w.state);
    }
}

TEST_F(ItemRanges, TargetsSkipAheadAndEndReleases) {
    open(5, -100, 'I', 100, 'I');
    ASSERT_EQ(0, st.retcode);
    w.next(&w, &item, nullptr, nullptr, 3, 0, &st);
    EXPECT_EQ(3, w.cur_doc);
    w.next(&w, &item, nullptr, nullptr, 2, 0, &st);  // behind the current hit: stays
    EXPECT_EQ(3, w.cur_doc);
    // Document 5 has no value under item 5, so the walk lands on the next hit, 6.
    w.next(&w, &item, nullptr, nullptr, 5, 0, &st);
    EXPECT_EQ(6, w.cur_doc);
    EXPECT_EQ((std::vector<int32_t>{7}), docs(all()));

    open(5, -100, 'I', 100, 'I');
    w.next(&w, &item, nullptr, nullptr, 1, 0, &st);
    EXPECT_EQ(1, w.cur_doc);
    // Ending at the first hit, with others still to come, must release the state as well.
    w.next(&w, &item, nullptr, nullptr, HVK_DOC_END, 0, &st);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(nullptr, w.state);
    EXPECT_EQ(0, st.retcode);
}

// The value 20 exists under both items and the bounds take in every value, so only the item number
// in the key keeps documents 2 and 3 out.
TEST_F(ItemRanges, OtherItemsAreNotInTheRange) {
    open(6, -100, 'I', 100, 'I');
    EXPECT_EQ((std::vector<int32_t>{5}), docs(all()));
}

}  // namespace
