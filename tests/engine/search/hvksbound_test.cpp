// A search bounded in time and memory whatever its condition: the
// interrupt test is asked within one document's work on every road of the
// list builders (the hits of a word, AND and OR, NOT, sentence and
// paragraph units, proximity, the ranked hits' copy), each of its answers
// ends the search there, and a memory limit ends a search that would hold
// more, with its own status, while a document's hits take memory in
// proportion to their number.
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "tests/engine/search_fixture.h"

namespace {

// "the" "of" "the" ... : n ANDs of two words joined by OR, with op in
// place of the AND.
std::string wide(int n, const char* op) {
    std::string q;
    for (int i = 0; i < n; ++i) q += std::string(i > 0 ? " + " : "") + "(the " + op + " of)";
    return q;
}

class Bounded : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        // "one": one long document, in which the loops over documents
        // would never ask the test; "ix": the same and short ones after it.
        std::string big;
        for (int i = 0; i < 3000; ++i) big += "the cat of the dog. a dog is a cat of mine. ";
        texts.push_back(big);
        std::vector<const char*> docs = {texts[0].c_str()};
        build(docs, "one");
        for (int i = 0; i < 300; ++i) texts.push_back(i % 2 == 0 ? "the cat of the dog" : "a dog of mine");
        docs.clear();
        for (const std::string& t : texts) docs.push_back(t.c_str());
        build(docs);
    }

    using Test = InterruptTest;
    static HvkSkipCallback record(Test* t) { return t->record(); }

    // One search of index name by road: a memory result ('M'), counts
    // only ('C'), the ten best ('R') or every document ranked ('A').
    HvkStatus run(const std::string& q, char road, HvkSkipCallback* cb, int32_t* docnum,
                  const char* name = "ix") {
        HvkSearchCond c = query(q.c_str());
        c.skip_callback = cb;
        HvkResult r = resultRecord(road == 'C' ? HVK_RES_NONE : HVK_RES_MEMORY);
        HvkRankInfo rank{};
        std::vector<HvkRankDoc> docs(10);
        rank.weight_option = 0x31;
        if (road == 'R') {
            rank.rankcount = 10;
            rank.rankdoc = docs.data();
        }
        const HvkStatus st = searchInto(&r, c, road == 'R' || road == 'A' ? &rank : nullptr, name);
        *docnum = r.result_docnum;
        HvkStatus released{};
        if (r.res_handle != nullptr) HVKsearchIndex_ReleaseResult(r.res_handle, &released);
        return st;
    }

    std::vector<std::string> texts;
};

// within: how many times at least the test is asked within the long
// document's work beyond once a word: once for its hits, and by the nodes
// of the full evaluation and by the proximity search.
struct Road {
    std::string q;
    char road;
    int32_t within;
};

const std::vector<Road>& roads() {
    static const std::vector<Road> all = {
        {"the", 'M', 1},                              // one word, hit by hit
        {"the * of", 'M', 1},                         // AND, every word's hits of a document at once
        {"the * of", 'R', 1},                         // ranked AND
        {wide(20, "*"), 'M', 11},                     // OR of ANDs: the full evaluation
        {wide(20, "*0"), 'M', 11},                    // sentence units
        {wide(20, "*1"), 'M', 11},                    // paragraph units (one a document here)
        {"(the - elephant) + (cat - mine)", 'M', 2},  // NOT
        {"the *P of *P cat *P dog", 'R', 2},          // proximity of one node
        {"(the *P of) + (cat *P dog)", 'R', 3},       // proximity in the full evaluation
    };
    return all;
}

// The words of a condition: the test is asked once before each is opened.
int32_t wordsOf(const std::string& q) {
    int32_t n = 0;
    for (size_t i = 0; i < q.size(); ++i)
        if (isalpha(static_cast<unsigned char>(q[i])) &&
            (i == 0 || !isalpha(static_cast<unsigned char>(q[i - 1]))) &&
            !(q[i] == 'P' && i > 0 && q[i - 1] == '*'))
            ++n;
    return n;
}

TEST_F(Bounded, EveryRoadAsksWithinADocumentAndStopsAtEachAnswer) {
    for (const Road& r : roads()) {
        SCOPED_TRACE(testing::Message() << r.q << " road " << r.road);
        int32_t plain = 0;
        ASSERT_EQ(0, run(r.q, r.road, nullptr, &plain, "one").retcode);
        ASSERT_EQ(1, plain);

        // Let run: the same result; the loops over documents never ask in
        // an index of one document.
        Test quiet;
        HvkSkipCallback cb = record(&quiet);
        int32_t docnum = 0;
        ASSERT_EQ(0, run(r.q, r.road, &cb, &docnum, "one").retcode);
        EXPECT_EQ(plain, docnum);
        EXPECT_GE(quiet.asked, wordsOf(r.q) + r.within);

        // Each answer, early, halfway and at the last question, ends the
        // search there; the handle then serves the next search.
        for (int32_t at : {1, quiet.asked / 2, quiet.asked}) {
            Test stop;
            stop.answerAt = at;
            stop.answer = 7;
            cb = record(&stop);
            const HvkStatus st = run(r.q, r.road, &cb, &docnum, "one");
            EXPECT_EQ(HVK_RC_SKIP_CALLBACK, st.retcode) << at;
            EXPECT_EQ(7, st.errcode) << at;
            EXPECT_EQ(at, stop.asked);
            ASSERT_EQ(0, run(r.q, r.road, nullptr, &docnum, "one").retcode);
            EXPECT_EQ(plain, docnum);
        }
    }
}

// The copy of the ranked documents' hits asks the test too: every document
// ranked asks more than the ten best, which are found as they are.
TEST_F(Bounded, TheRankedHitsCopyAsks) {
    Test all, best;
    HvkSkipCallback cb = record(&all);
    int32_t docnum = 0;
    ASSERT_EQ(0, run("the + of + cat + dog + a + is", 'A', &cb, &docnum).retcode);
    EXPECT_EQ(301, docnum);
    cb = record(&best);
    ASSERT_EQ(0, run("the + of + cat + dog + a + is", 'R', &cb, &docnum).retcode);
    EXPECT_EQ(10, docnum);
    EXPECT_GE(all.asked, best.asked + 301 / 64);
}

// A limit the search would pass ends it with its own status (the limit in
// KB as its value); the handle then serves a search without one, and any
// limit either lets a search find what it finds without one or ends it so.
TEST_F(Bounded, AMemoryLimitEndsASearchThatWouldHoldMore) {
    const std::string q = wide(20, "*0");
    int32_t plain = 0;
    ASSERT_EQ(0, run(q, 'M', nullptr, &plain).retcode);

    Test quiet;
    HvkSkipCallback cb = record(&quiet);
    int32_t docnum = -1;
    HvkStatus st{};
    {
        SearchMemoryLimit bound(256u << 10);
        st = run(q, 'M', &cb, &docnum);
        EXPECT_EQ(HVK_RC_WORK_HITS, st.retcode);
        EXPECT_EQ(HVK_EC_SEARCH_MEMORY, st.errcode);
        EXPECT_EQ(256, st.errvalue);
        EXPECT_EQ(0, docnum);
    }
    ASSERT_EQ(0, run(q, 'M', nullptr, &docnum).retcode);
    EXPECT_EQ(plain, docnum);

    for (const Road& r : roads()) {
        int32_t want = 0;
        ASSERT_EQ(0, run(r.q, r.road, nullptr, &want).retcode);
        for (uint64_t limit = 16u << 10; limit <= (64u << 20); limit *= 4) {
            SCOPED_TRACE(testing::Message() << r.q << " road " << r.road << " limit " << limit);
            Test t;
            cb = record(&t);
            SearchMemoryLimit bound(limit);
            st = run(r.q, r.road, &cb, &docnum);
            if (st.retcode == 0) {
                EXPECT_EQ(want, docnum);
            } else {
                EXPECT_EQ(HVK_RC_WORK_HITS, st.retcode);
                EXPECT_EQ(HVK_EC_SEARCH_MEMORY, st.errcode);
            }
        }
    }
}

// The long document's hits of an OR of 40 ANDs (480,000) take memory in
// proportion to their number (here within 256 bytes a hit): grown by a
// fixed step, the blocks a growing hit list leaves behind in the search's
// memory would add up to the square of the hits.
TEST_F(Bounded, ADocumentsHitsTakeMemoryInProportion) {
    const std::string q = wide(40, "*");
    Test t;
    HvkSkipCallback cb = record(&t);
    SearchMemoryLimit bound(480000u * 256u);
    int32_t docnum = 0;
    const HvkStatus st = run(q, 'M', &cb, &docnum);
    EXPECT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(151, docnum);  // the long one and each "the cat of the dog"
}

}  // namespace
