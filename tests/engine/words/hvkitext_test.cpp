// Character item words over an item index made by the creation road:
// whole values, values that begin or end with the text, masks inside the
// value, word-class segments through the X-index, several items and
// several values per document, targets, and the failures.
#include "engine/words/hvkitext.h"

#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/hvkapi.h"
#include "engine/text/hvkcp.h"
#include "engine/words/hvkwtype.h"
#include "tests/engine/fs_fixture.h"
#include "tests/engine/index_part_fixture.h"
#include "tests/engine/small_item_index.h"

namespace {

// (document, position, length)
using Hit = std::tuple<int32_t, int32_t, int32_t>;
using Hits = std::vector<Hit>;

const std::map<int32_t, SmallItemValues> kDocs = {
    {0, {{1, "abc"}}},
    {1, {{1, "abcdef"}}},
    {2, {{2, "abc"}}},
    {3, {{1, "xabc"}}},
    {4, {{1, "abxcd"}}},
    {5, {{1, "abxxcd"}}},
    {6, {{1, "zzz"}, {1, "abc"}}},  // the second value of item 1 lies in slot 254
    {7, {{1, "abc"}, {1, "abc"}}},  // two matching values, one hit
    {8, {{1, "123"}, {2, "45"}}},
    {9, {{1, "ab"}, {2, "cd"}}},  // "ab" and "cd" in neighbouring slots
    {10, {{1, "hello world"}}},
    {11, {{3, "abc"}, {1, "q"}}},
    {12, {{1, "12243"}}},  // "2?3" fits the second "2" only
};

class ItemTextWords : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        hvk_CpDescDefaults(&cp);
        cp.cp_number = cp.codepage = 5;
        std::string out = path("idx");
        st = buildSmallItemIndex(out, path("wrk"), "c", kDocs);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        openItemPart(main, out, "c", 0);
        openItemPart(vocab, out, "c", 1);
        ASSERT_GT(main.info.varKeys, main.info.classKeys);  // the vocabulary exists
        hvk_ResultOutOpen(&ctx, dir.c_str(), 0, nullptr, 0, nullptr, &st);
    }
    void TearDown() override {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        hvk_ResultOutFree(&ctx);
        closePart(main);
        closePart(vocab);
        ScratchDir::TearDown();
    }
    // Query text as the compiler hands it: the code page's cells.
    std::string cells(const std::string& text) {
        std::vector<uint8_t> buf(text.size() * 3 + 8);
        int32_t len = static_cast<int32_t>(buf.size());
        uint8_t shift = 0;
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        EXPECT_EQ(HVK_CONV_OK, hvk_CpToCellsUnjoined(&cp, s, s + text.size(), nullptr, 1, buf.data(), &len,
                                                     nullptr, &shift));
        return std::string(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(len));
    }
    HvkSearchWord word(int itemNo, const std::string& text, int32_t slot = 130) {
        query = cells(text);
        HvkSearchWord wd{};
        wd.type = 'E';
        wd.precision = 100;
        wd.ex.text = reinterpret_cast<const uint8_t*>(query.data());
        wd.ex.len = static_cast<int32_t>(query.size());
        wd.ex.width = 2;
        memcpy(wd.ex.mask_any, cells("*").data(), 2);
        memcpy(wd.ex.mask_one, cells("?").data(), 2);
        wd.ex.segmenter = hvk_NextTermCells;
        wd.ex.set_mark = hvk_CellSetMark;
        wd.ex.test_mark = hvk_CellTestMark;
        hvk_ItemLowCell(2, wd.item.start_marker, itemNo);
        hvk_ItemHighCell(2, wd.item.end_marker, itemNo);
        wd.item.item_form = 1;
        wd.item.slot_size = slot;
        wd.item.slots_per_row = 254;
        wd.item.item_no = itemNo;
        return wd;
    }
    void open(int itemNo, const std::string& text, int estimate = 0) {
        if (w.next != nullptr) w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
        HvkSearchWord wd = word(itemNo, text);
        st = {};
        hvk_SearchWords(nullptr, nullptr, &main, &vocab, 1, &wd, &w, &ctx, &st, estimate);
    }
    Hits all() {
        Hits h;
        for (int guard = 0; guard < 100 && w.cur_doc != HVK_DOC_END; ++guard) {
            w.next(&w, &main, nullptr, nullptr, -1, 0, &st);
            if (st.retcode != 0 || w.cur_doc == HVK_DOC_END) break;
            EXPECT_EQ(100, w.cur_val.sim);
            h.emplace_back(w.cur_doc, w.cur_pos, w.cur_val.len);
        }
        return h;
    }
    std::vector<int32_t> docs(int itemNo, const std::string& text) {
        open(itemNo, text);
        EXPECT_EQ(0, st.retcode) << st.errcode;
        std::vector<int32_t> d;
        for (const Hit& h : all()) d.push_back(std::get<0>(h));
        EXPECT_EQ(0, st.retcode) << text << ": " << st.retcode << "/" << st.errcode;
        EXPECT_EQ(HVK_DOC_END, w.cur_doc);
        EXPECT_EQ(nullptr, w.state);
        return d;
    }
    HvkCpDesc cp{};
    std::string query;
    HvkOpenPart main{}, vocab{};
    HvkResultOut ctx{};
    HvkWordResult w{};
    HvkStatus st{};
};

using Docs = std::vector<int32_t>;

TEST_F(ItemTextWords, MarkersAndMasksSelectTheValues) {
    const struct {
        int item;
        const char* text;
        Docs docs;
    } cases[] = {
        {1, "abc", {0, 6, 7}},      // whole values only
        {1, "abc*", {0, 1, 6, 7}},  // values that begin with it
        {1, "*abc", {0, 3, 6, 7}},  // values that end with it
        {1, "*abc*", {0, 1, 3, 6, 7}},
        {1, "ab?cd", {4}},  // exactly one character between
        {1, "ab*cd", {4, 5}},
        {1, "a?c", {0, 6, 7}},
        {1, "?abc", {3}},
        {2, "abc", {2}},  // another item's values
        {3, "abc", {11}},
        {1, "hello world", {10}},  // two words and the blank between
        {1, "hello*", {10}},
        {1, "*world", {10}},
        {1, "hello", {}},
        {1, "123", {8}},  // one segment of other characters
        {1, "12*", {8, 12}},
        {1, "*23", {8}},
        {1, "1?3", {8}},
        {1, "*2*", {8, 12}},
        {1, "1*2?3", {12}},
        {2, "*2*", {}},
        {2, "45", {8}},
        {1, "xyz", {}},  // no such vocabulary word
        {1, "999", {}},  // a piece whose key is missing
        {1, "**", {}},   // masks only: no segment
    };
    for (const auto& c : cases) EXPECT_EQ(c.docs, docs(c.item, c.text)) << c.item << " " << c.text;
}

TEST_F(ItemTextWords, MatchesInNeighbouringSlotsAreRejected) {
    EXPECT_EQ((Docs{0, 1, 3, 4, 5, 6, 7, 9}), docs(1, "*ab*"));
    EXPECT_EQ((Docs{1, 4, 5}), docs(1, "*ab*cd*"));  // document 9 has "cd" in item 2's slot only
    EXPECT_EQ((Docs{9}), docs(2, "*cd*"));
    EXPECT_EQ((Docs{}), docs(2, "*ab*cd*"));
}

TEST_F(ItemTextWords, HitPositionsAndLengths) {
    // Item 1's first value starts at 1 (its marker), the value at 2; the
    // second value of an item 33020 positions later; item 3's at 261.
    const struct {
        int item;
        const char* text;
        Hits hits;
    } cases[] = {
        {1, "abc", {{0, 2, 3}, {6, 33022, 3}, {7, 2, 3}}},
        {1, "*xab*", {{3, 2, 3}}},
        {1, "*bc", {{0, 3, 2}, {3, 4, 2}, {6, 33023, 2}, {7, 3, 2}}},
        {1, "cd*", {}},
        {1, "*cd", {{4, 5, 2}, {5, 6, 2}}},
        {1, "ab*cd", {{4, 2, 5}, {5, 2, 6}}},
        {3, "abc", {{11, 262, 3}}},
        {1, "123", {{8, 2, 3}}},
        {2, "45", {{8, 132, 2}}},
        {1, "*2*", {{8, 3, 1}, {12, 3, 1}}},
        {1, "1*2?3", {{12, 2, 5}}},  // the combination goes back to the later "2"
        {1, "world", {}},
        {1, "*world", {{10, 8, 5}}},
    };
    for (const auto& c : cases) {
        open(c.item, c.text);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        EXPECT_EQ(c.hits, all()) << c.item << " " << c.text;
        EXPECT_EQ(0, st.retcode) << c.text;
    }
}

TEST_F(ItemTextWords, OneSegmentWithAMarkerYieldsEveryValue) {
    // "*" keeps the end marker: the end of every value of the item.
    open(1, "*");
    Hits h = all();
    ASSERT_EQ(0, st.retcode) << st.errcode;
    std::vector<int32_t> d;
    for (const Hit& x : h) d.push_back(std::get<0>(x));
    EXPECT_EQ((Docs{0, 1, 3, 4, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12}), d);
    EXPECT_EQ((Hit{0, 5, 0}), h.front());  // at the marker, no characters
}

TEST_F(ItemTextWords, TargetsMoveForwardOnly) {
    open(1, "abc*");
    ASSERT_EQ(0, st.retcode);
    w.next(&w, &main, nullptr, nullptr, 1, 0, &st);
    EXPECT_EQ(1, w.cur_doc);
    w.next(&w, &main, nullptr, nullptr, 0, 0, &st);  // behind the current hit: stays
    EXPECT_EQ(1, w.cur_doc);
    w.next(&w, &main, nullptr, nullptr, 1, 1, &st);  // the current hit answers
    EXPECT_EQ(1, w.cur_doc);
    EXPECT_EQ(2, w.cur_pos);
    w.next(&w, &main, nullptr, nullptr, 2, 1, &st);
    EXPECT_EQ(6, w.cur_doc);
    EXPECT_EQ(33022, w.cur_pos);
    EXPECT_EQ((Hits{{7, 2, 3}}), all());
    ASSERT_EQ(0, st.retcode);

    // A later position in a document already searched: searched again from
    // there, which here finds the document's second value.
    open(1, "abc");
    w.next(&w, &main, nullptr, nullptr, 7, 0, &st);
    EXPECT_EQ((Hit{7, 2, 3}), (Hit{w.cur_doc, w.cur_pos, w.cur_val.len}));
    w.next(&w, &main, nullptr, nullptr, 7, 3, &st);
    EXPECT_EQ((Hit{7, 33022, 3}), (Hit{w.cur_doc, w.cur_pos, w.cur_val.len}));
    w.next(&w, &main, nullptr, nullptr, 7, 33023, &st);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(nullptr, w.state);

    // One marked segment: every occurrence, targets inside a document.
    open(1, "*");
    w.next(&w, &main, nullptr, nullptr, 6, 10, &st);
    EXPECT_EQ((Hit{6, 33025, 0}), (Hit{w.cur_doc, w.cur_pos, w.cur_val.len}));
    w.next(&w, &main, nullptr, nullptr, HVK_DOC_END, 0, &st);
    EXPECT_EQ(HVK_DOC_END, w.cur_doc);
    EXPECT_EQ(nullptr, w.state);
    EXPECT_EQ(0, st.retcode);
}

TEST_F(ItemTextWords, EstimatesCountTheWholePart) {
    open(1, "abc", 1);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(-1, w.doc_count);
    EXPECT_EQ(nullptr, w.state);
}

TEST_F(ItemTextWords, SlotLayoutOfZeroIsRefused) {
    for (int32_t slot : {0, -1}) {
        HvkSearchWord wd = word(1, "abc", slot);
        HvkWordResult r;
        hvk_WordResultClear(&r);
        HvkStatus s{};
        hvk_ItemTextOpen(&wd.ex, &wd.item, &r, &main, &vocab, &ctx, &s);
        EXPECT_EQ(HVK_RC_UNEXPECTED, s.retcode);
        EXPECT_EQ(301, s.errcode);
        EXPECT_EQ(nullptr, r.state);
        EXPECT_EQ(HVK_DOC_END, r.cur_doc);
    }
}

TEST_F(ItemTextWords, WithoutVocabularyWordSegmentsFindNothing) {
    HvkSearchWord wd = word(1, "abc*");
    hvk_SearchWords(nullptr, nullptr, &main, nullptr, 1, &wd, &w, &ctx, &st, 0);
    EXPECT_EQ(Hits{}, all());
    EXPECT_EQ(0, st.retcode);
    wd = word(1, "123");  // no word-class segment: the X-index is not needed
    hvk_SearchWords(nullptr, nullptr, &main, nullptr, 1, &wd, &w, &ctx, &st, 0);
    EXPECT_EQ((Hits{{8, 2, 3}}), all());
}

}  // namespace
