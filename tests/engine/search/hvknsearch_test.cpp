// Numeric item conditions end to end: an item index of numeric values made
// by the creation road, searched, estimated, extended by a supplementary
// part that also holds a character value, and merged.
#include <gtest/gtest.h>

#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

// One item value of a document: a number, or a text when `text` is set.
struct Val {
    int16_t item;
    double num;
    const char* text = nullptr;
};
using ItemDocs = std::vector<std::pair<int32_t, std::vector<Val>>>;

// Item 1 holds several values in document 1, none in document 4; item 2
// shares documents with item 1; item 200 has a three-byte number cell.
const ItemDocs& firstDocs() {
    static const ItemDocs d = {
        {0, {{1, 10}}}, {1, {{1, -5.5}, {1, 20}}}, {2, {{1, 20}, {2, 7}}}, {3, {{1, -0.0}, {200, 3}}},
        {4, {{2, 10}}}, {5, {{1, -20}}},           {6, {{1, 1e6}}},
    };
    return d;
}

class NumericSearch : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        ASSERT_NO_FATAL_FAILURE(create(firstDocs(), 'N'));
    }
    void TearDown() override {
        HvkStatus st{};
        HVKreleaseSelectivity(&sel, &st);
        SearchIndex::TearDown();
    }
    void create(const ItemDocs& docs, uint8_t operation) {
        HvkCreateParm parm = smallIndexParm();
        parm.index_purpose = 2;
        HvkStatus st{};
        void* h = nullptr;
        int32_t cur = 0;
        HVKcreateIndexInit(&h, "ix", idx.c_str(), wrk.c_str(), operation, 'B', &parm, &quiet, &cur, &st);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        for (const auto& [doc, vals] : docs) {
            std::vector<HvkItemValue> items(vals.size());
            for (size_t i = 0; i < vals.size(); ++i) {
                items[i].item_number = vals[i].item;
                items[i].item_type = vals[i].text ? 'C' : 'N';
                items[i].num_value = vals[i].num;
                items[i].char_ptr = vals[i].text;
                items[i].char_len = vals[i].text ? static_cast<int16_t>(strlen(vals[i].text)) : 0;
            }
            HVKcreateItemIndexOneDoc(h, doc, static_cast<int32_t>(items.size()), items.data(), &st);
            ASSERT_EQ(0, st.retcode) << st.errcode;
        }
        HVKcreateIndexLast(h, &st);
        HVKcreateIndexTerm(h, 'G', &st);
        ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    }
    static HvkItemCond range(int16_t item, double lo, uint8_t loMode, double hi, uint8_t hiMode) {
        HvkItemCond c{};
        c.item_number = item;
        c.item_type = 'N';
        c.num_min_value = lo;
        c.num_max_value = hi;
        c.num_min_equal = loMode;
        c.num_max_equal = hiMode;
        return c;
    }
    static HvkItemCond text(int16_t item, const char* value) {
        HvkItemCond c{};
        c.item_number = item;
        c.item_type = 'C';
        c.char_ptr = value;
        c.char_len = static_cast<uint16_t>(strlen(value));
        c.char_precision = 100;
        c.char_casesens = 'N';
        c.char_mask[0] = '*';
        c.char_mask[1] = '?';
        return c;
    }
    // The condition keeps pointers into conds: they must outlive its use.
    static HvkSearchCond items(std::vector<HvkItemCond>& conds, const char* order = "1") {
        HvkSearchCond q{};
        q.codepage = 5;
        q.kind = HVK_COND_ITEMS;
        q.item_num = static_cast<int32_t>(conds.size());
        q.item = conds.data();
        q.item_order = order;
        return q;
    }
    Found find(HvkItemCond c) {
        std::vector<HvkItemCond> v{c};
        return search(items(v));
    }
    HvkSelectivity estimate(std::vector<HvkItemCond> conds, HvkStatus* st, const char* order = "1") {
        HvkSearchCond q = items(conds, order);
        HvkSelectivity s{};
        s.sel_hitnum = s.sel_docnum = -9;
        *st = HvkStatus{};
        HVKgetSelectivity(&sel, "ix", idx.c_str(), nullptr, &q, &s, st);
        return s;
    }
    void merge() {
        ASSERT_NO_FATAL_FAILURE(mergeIndex());
        ASSERT_FALSE(exists(idx + "/ix/Itemsupp"));
    }
    // The engine's own verification of the item index, both parts.
    HvkStatus verify() {
        HvkStatus st{};
        HvkVerifyInfo info{};
        HVKverifyIndex("ix", idx.c_str(), nullptr, 0x08, &info, &st);
        return st;
    }
    void expectVerified(const char* state) {
        HvkStatus st = verify();
        EXPECT_EQ(0, st.retcode) << state << ": " << st.errcode << " " << st.errfname1;
    }
    std::string mainFile() const { return idx + "/ix/Itemmain/hvk.MEY/0000"; }
    // A big-endian count of the main part's basic information.
    int32_t mainCount(size_t off) {
        std::string b = slurp(mainFile());
        EXPECT_GE(b.size(), off + 4);
        if (b.size() < off + 4) return -1;
        const auto* u = reinterpret_cast<const uint8_t*>(b.data() + off);
        return static_cast<int32_t>(uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3]);
    }
    void setMainCount(size_t off, int32_t v) {
        std::string b = slurp(mainFile());
        ASSERT_GE(b.size(), off + 4);
        const uint32_t u = static_cast<uint32_t>(v);
        const char be[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
        b.replace(off, 4, be, 4);
        spit(mainFile(), b);
    }
    // The searches that every state of the index must answer alike.
    struct Expect {
        HvkItemCond c;
        Docs docs;
    };
    void expectAll(const std::vector<Expect>& cases) {
        for (const Expect& e : cases) {
            Found f = find(e.c);
            ASSERT_EQ(0, f.st.retcode)
                << e.c.item_number << " [" << e.c.num_min_value << e.c.num_min_equal << " "
                << e.c.num_max_value << e.c.num_max_equal << "] " << f.st.errcode << " " << f.st.errfname1;
            EXPECT_EQ(e.docs, f.docs) << e.c.item_number << " [" << e.c.num_min_value << e.c.num_min_equal
                                      << " " << e.c.num_max_value << e.c.num_max_equal << "]";
            EXPECT_EQ(static_cast<int32_t>(e.docs.size()), f.docnum);
        }
    }
    void* sel = nullptr;
};

TEST_F(NumericSearch, RangesSelectTheDocumentsOfTheItem) {
    expectAll({
        {range(1, 10, 'I', 20, 'I'), {0, 1, 2}},
        {range(1, 10, 'X', 20, 'I'), {1, 2}},  // a bound equal to a key: 'X' leaves it out
        {range(1, 10, 'I', 20, 'X'), {0}},
        {range(1, 10, 'X', 20, 'X'), {}},
        {range(1, -10, 'I', 0, 'I'), {1, 3}},  // negative values, and -0.0 stored as 0
        {range(1, -100, 'I', -5.5, 'X'), {5}},
        {range(1, -0.0, 'I', -0.0, 'I'), {3}},
        {range(1, 0, 'X', 1e7, 'I'), {0, 1, 2, 6}},
        {range(1, 21, 'I', 100, 'I'), {}},   // between two keys
        {range(1, 1e7, 'I', 1e8, 'I'), {}},  // above every key of the item
        {range(1, 30, 'I', 10, 'I'), {}},    // lower bound above the upper one
        {range(2, -1e9, 'I', 1e9, 'I'), {2, 4}},
        {range(200, 3, 'I', 3, 'I'), {3}},
        {range(9, -1e9, 'I', 1e9, 'I'), {}},  // an item that no document has
    });
}

TEST_F(NumericSearch, SeveralValuesAndConditionsPerDocument) {
    Found f = find(range(1, -100, 'I', 100, 'I'));
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    ASSERT_EQ((Docs{0, 1, 2, 3, 5}), f.docs);
    for (const auto& h : f.hits)
        for (const HvkOccurrence& o : h) EXPECT_GE(o.pos, 1);

    const struct {
        const char* order;
        Docs docs;
    } cases[] = {
        {"1 * 2", {2}},
        {"1 + 2", {0, 1, 2, 4}},
        {"1 - 2", {0, 1}},
    };
    for (const auto& k : cases) {
        std::vector<HvkItemCond> v{range(1, 10, 'I', 20, 'I'), range(2, 0, 'I', 10, 'I')};
        Found g = search(items(v, k.order));
        ASSERT_EQ(0, g.st.retcode) << k.order << " " << g.st.errcode;
        EXPECT_EQ(k.docs, g.docs) << k.order;
    }
}

TEST_F(NumericSearch, NumericSetsAreRefused) {
    double values[] = {10, 20};
    HvkItemCond c{};
    c.item_number = 1;
    c.item_type = 'S';
    c.numset_num = 2;
    c.numset_value = values;
    Found f = find(c);
    EXPECT_EQ(50, f.st.retcode);
    EXPECT_EQ(391, f.st.errcode);
}

TEST_F(NumericSearch, EstimateCountsTheWholeItemPart) {
    // A range word cannot count its documents: it counts as every document.
    HvkStatus st{};
    HvkSelectivity s = estimate({range(1, 10, 'I', 20, 'I')}, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode << " " << st.errfname1;
    EXPECT_EQ(7, s.sel_docnum);
    EXPECT_EQ(7, s.sel_hitnum);
    s = estimate({range(1, 10, 'I', 20, 'I'), range(2, 0, 'I', 10, 'I')}, &st, "1 + 2");
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(7, s.sel_hitnum);  // an OR never exceeds the part
}

TEST_F(NumericSearch, SupplementaryPartAndMerge) {
    ASSERT_NO_FATAL_FAILURE(create(
        {{7, {{1, 15}}}, {8, {{1, -5.5}, {2, 8}}}, {9, {{4, 1}, {1, 0, "red"}, {3, 0, "blue"}}}}, 'A'));
    ASSERT_TRUE(exists(idx + "/ix/Itemsupp"));
    expectVerified("extended by numeric and character values");
    const std::vector<Expect> cases = {
        {range(1, 10, 'I', 20, 'I'), {0, 1, 2, 7}},
        {range(1, -5.5, 'I', -5.5, 'I'), {1, 8}},  // one key in both parts
        {range(1, -100, 'I', -5.5, 'X'), {5}},
        {range(2, 0, 'I', 10, 'X'), {2, 8}},
        {range(4, 1, 'I', 1, 'I'), {9}},  // an item of the new part only
        {range(1, 1e7, 'I', 1e8, 'I'), {}},
        {range(1, -1e300, 'I', 1e300, 'I'), {0, 1, 2, 3, 5, 6, 7, 8}},  // not the text of item 1
    };
    expectAll(cases);
    // Numeric and character keys share the new part's vocabulary index;
    // masks over item 1 meet its text only.
    for (HvkItemCond c : {text(1, "*"), text(1, "r*"), text(1, "?ed"), text(1, "???"), text(3, "bl*")})
        EXPECT_EQ((Docs{9}), find(c).docs) << c.char_ptr;
    std::vector<HvkItemCond> both{range(4, 0, 'I', 5, 'I'), text(3, "blue")};
    EXPECT_EQ((Docs{9}), search(items(both, "1 * 2")).docs);
    HvkStatus st{};
    HvkSelectivity s = estimate({range(1, 10, 'I', 20, 'I')}, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(10, s.sel_docnum);
    EXPECT_EQ(10, s.sel_hitnum);
    HVKreleaseSelectivity(&sel, &st);

    ASSERT_NO_FATAL_FAILURE(merge());
    expectVerified("merged");
    expectAll(cases);
    HvkItemCond blue = text(3, "blue");
    blue.char_casesens = 'C';  // stored forms: case folding after a merge is not covered here
    EXPECT_EQ((Docs{9}), find(blue).docs);
    s = estimate({range(1, 10, 'I', 20, 'I')}, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(10, s.sel_docnum);
    EXPECT_EQ(10, s.sel_hitnum);

    // The merged index takes further documents and merges again.
    ASSERT_NO_FATAL_FAILURE(create({{10, {{1, 12}}}}, 'A'));
    expectAll({{range(1, 10, 'X', 15, 'X'), {10}}});
    ASSERT_NO_FATAL_FAILURE(merge());
    expectVerified("merged again");
    expectAll({{range(1, 10, 'X', 15, 'X'), {10}}, {range(1, 10, 'I', 20, 'I'), {0, 1, 2, 7, 10}}});
}

TEST_F(NumericSearch, MergeDropsDeletedDocuments) {
    void* h = nullptr;
    HvkStatus st{};
    const int32_t gone[] = {1, 5};
    HVKdeleteDoc(&h, "ix", idx.c_str(), wrk.c_str(), gone, 2, &quiet, &st);
    HVKdeleteDocFinish(h, 'G', &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    const std::vector<Expect> cases = {
        {range(1, -100, 'I', 100, 'I'), {0, 2, 3}},
        {range(1, -5.5, 'I', -5.5, 'I'), {}},
    };
    expectAll(cases);
    expectVerified("with deleted documents");
    ASSERT_NO_FATAL_FAILURE(merge());
    expectVerified("merged without the deleted documents");
    expectAll(cases);
    // A new part beside the merged one, which holds numeric keys only.
    ASSERT_NO_FATAL_FAILURE(create({{11, {{1, -5.5}}}}, 'A'));
    expectAll({{range(1, -100, 'I', 100, 'I'), {0, 2, 3, 11}}, {range(1, -5.5, 'I', -5.5, 'I'), {11}}});
    expectVerified("extended by numeric values");
}

// A merge of numeric keys alone counts none of them as passing the class
// test, as creation does: the merged part has a vocabulary index, which
// the open of the part expects and the verification checks.
TEST_F(NumericSearch, MergedNumericPartKeepsItsVocabularyIndex) {
    expectVerified("created");
    ASSERT_NO_FATAL_FAILURE(create({{7, {{1, 15}}}, {8, {{3, 2}}}}, 'A'));
    ASSERT_NO_FATAL_FAILURE(merge());
    EXPECT_GT(mainCount(56), 0);
    EXPECT_EQ(0, mainCount(76));
    EXPECT_TRUE(exists(idx + "/ix/Itemmain/hvk.NEY/0000"));
    expectVerified("merged");
    expectAll({
        {range(1, 10, 'I', 20, 'I'), {0, 1, 2, 7}},
        {range(1, 15, 'I', 15, 'I'), {7}},
        {range(3, 2, 'I', 2, 'I'), {8}},
        {range(200, 3, 'I', 3, 'I'), {3}},
    });
}

// The count at offset 76 as the verification judges it.
TEST_F(NumericSearch, VerificationJudgesTheClassKeyCount) {
    const int32_t vars = mainCount(56);
    ASSERT_GT(vars, 2);
    const struct {
        int32_t count;
        int32_t ec;
    } cases[] = {{1, 458}, {vars - 1, 458}, {vars + 1, 458}, {-1, 458}, {0, 0}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(setMainCount(76, c.count));
        HvkStatus st = verify();
        EXPECT_EQ(c.ec ? 16 : 0, st.retcode) << c.count;
        EXPECT_EQ(c.ec, st.errcode) << c.count;
    }
}

// A numeric part as earlier engines merged it: every key counted as passing
// the class test and no vocabulary index. It verifies, is searched, and a
// merge that keeps its keys builds the vocabulary index it lacks.
TEST_F(NumericSearch, PartMergedByAnEarlierEngine) {
    ASSERT_NO_FATAL_FAILURE(setMainCount(76, mainCount(56)));
    std::filesystem::remove_all(idx + "/ix/Itemmain/hvk.NEY");
    std::filesystem::remove_all(idx + "/ix/Itemmain/hvk.SOS");
    expectVerified("as stored");
    expectAll({{range(1, 10, 'I', 20, 'I'), {0, 1, 2}}});
    ASSERT_NO_FATAL_FAILURE(create({{7, {{1, 10}}}}, 'A'));  // a key of the main part
    ASSERT_NO_FATAL_FAILURE(merge());
    EXPECT_EQ(0, mainCount(76));
    EXPECT_TRUE(exists(idx + "/ix/Itemmain/hvk.NEY/0000"));
    expectVerified("merged");
    expectAll({{range(1, 10, 'I', 20, 'I'), {0, 1, 2, 7}}, {range(1, -5.5, 'I', -5.5, 'I'), {1}}});
}

}  // namespace
