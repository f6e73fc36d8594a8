// Searches over documents with delimiters and fields: words restricted to
// delimiter units and fields, proximity inside one unit, field weights in
// the scores.
#include <gtest/gtest.h>

#include "tests/engine/boundary_docs.h"
#include "tests/engine/search_fixture.h"

namespace {

using Docs = std::vector<int32_t>;

//   0: units of list 1: "red green" | "blue black" | "white"; field 2 around
//      "green blue", field 5 around "white".
//   1: no delimiters, no fields.
//   2: units of list 1: "blue red" | "green"; field 5 around "blue".
const std::vector<DocSpec> kDocs = {
    {"red green blue black white", {{10, 1}, {21, 1}}, {{2, 4, 14}, {5, 21, 26}}},
    {"green red", {}, {}},
    {"blue red green", {{9, 1}}, {{5, 0, 4}}},
};

class FieldSearch : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        BoundaryDocs docs(kDocs);
        build(docs.texts, "ix", 0, "", docs.beips);
    }
};

TEST_F(FieldSearch, FieldsRangesAndUnits) {
    struct Case {
        const char* q;
        Docs want;
    } cases[] = {
        {"green", {0, 1, 2}},
        {"green@F2", {0}},
        {"red@F2", {}},
        {"blue@[F2,F5]", {0, 2}},
        {"white@F5 + red@F5", {0}},
        {"(blue + white)@F5", {0, 2}},  // a group's fields hold for its words
        {"red@1_1-1", {0, 1, 2}},       // unit 1 of list 1 (a document without delimiters is one unit)
        {"green@1_2-3", {2}},
        {"black@1_2 + white@1_2", {0}},
        {"black@1", {0}},  // between a delimiter pair: the even units
        {"red@1", {}},
        {"red *1 green", {0, 1}},  // in one unit of list 1
        {"blue *1 black", {0}},
        {"red *1 blue", {2}},
        {"red *1 green * ! black", {1}},  // with a leading NOT below it
    };
    for (const Case& c : cases) {
        Found f = search(query(c.q));
        EXPECT_EQ(0, f.st.retcode) << c.q << " " << f.st.errcode;
        EXPECT_EQ(c.want, f.docs) << c.q;
    }
}

TEST_F(FieldSearch, FieldWeightsInTheScore) {
    // blue weighs 100 in field 2 (document 0) and 50 in field 5 (document
    // 2); with hit weights the word's score carries its field's share.
    HvkRankInfo r{};
    r.weight_option = 0x01;
    Found f = search(query("blue@[F2,F5]$[F2=100,F5=50]"), &r);
    ASSERT_EQ(0, f.st.retcode) << f.st.errcode;
    ASSERT_EQ((Docs{0, 2}), f.docs);
    const float s = 0.35f + (1.0f - 0.35f) * 1.0f;
    auto orOf = [](float x) { return ((1.0f - 0.99f) * (x / 1.0f) + 0.99f * x) * 1.0f; };
    EXPECT_EQ(orOf(s * 1.0f), f.scores[0]);
    EXPECT_EQ(orOf(s * 0.5f), f.scores[1]);
}

// A proximity's distance names the unit both words must share: 0 the
// sentence, n the unit of delimiter list n. A document without sentence ends
// (none found, or the index keeps none) is one sentence, and one without
// delimiters of list n one unit of it, however far apart its words are.
TEST_F(SearchIndex, ProximityUnitsOfADocumentWithoutTheirDelimiters) {
    std::string far = "kiwi";
    for (int i = 0; i < 40; ++i) far += " pear";
    far += " melon";
    const std::vector<const char*> docs = {"kiwi banana. cherry melon.", far.c_str()};
    build(docs);
    HvkCreateParm noEnds = smallIndexParm();
    noEnds.disable = 2;
    ASSERT_EQ(0, buildSmallIndex(idx, wrk, "nx", noEnds, docs).retcode);
    struct Case {
        const char* index;
        const char* q;
        Docs want;
    } cases[] = {
        {"ix", "kiwi *0 banana", {0}},   {"ix", "kiwi *0 cherry", {}},    {"ix", "kiwi *0 melon", {1}},
        {"ix", "kiwi *1 cherry", {0}},   {"ix", "kiwi *1 melon", {0, 1}}, {"nx", "kiwi *0 cherry", {0}},
        {"nx", "kiwi *0 melon", {0, 1}},
    };
    for (const Case& c : cases) {
        Found f = search(query(c.q), nullptr, c.index);
        EXPECT_EQ(0, f.st.retcode) << c.index << " " << c.q << " " << f.st.errcode;
        EXPECT_EQ(c.want, f.docs) << c.index << " " << c.q;
    }
}

}  // namespace
