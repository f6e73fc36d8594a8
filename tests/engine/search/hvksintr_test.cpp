// The search's interrupt test (a skip callback record with
// HVK_SKIP_INTERRUPT): asked with a null request between words and every
// few documents on every road of the list builders, it leaves a search
// that it lets run as it was, and its first answer other than 0 ends the
// search with 150 and that answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/search_fixture.h"

namespace {

// Enough documents for the builders' loops to ask the test several times.
class Interrupted : public SearchIndex {
protected:
    void SetUp() override {
        SearchIndex::SetUp();
        texts.reserve(600);
        for (int i = 0; i < 600; ++i)
            texts.push_back(i % 3 == 0 ? "the cat and the dog" : i % 3 == 1 ? "the cat" : "a dog");
        std::vector<const char*> docs;
        for (const std::string& t : texts) docs.push_back(t.c_str());
        build(docs);
    }

    using Test = InterruptTest;
    HvkSkipCallback record(Test* t) { return t->record(); }

    // One search by road: a memory result, counts only, or ranked.
    HvkStatus run(const char* q, char road, HvkSkipCallback* cb, int32_t* docnum) {
        HvkSearchCond c = query(q);
        c.skip_callback = cb;
        HvkResult r = resultRecord(road == 'C' ? HVK_RES_NONE : HVK_RES_MEMORY);
        HvkRankInfo rank{};
        rank.rankcount = 10;
        std::vector<HvkRankDoc> docs(10);
        rank.rankdoc = docs.data();
        const HvkStatus st = searchInto(&r, c, road == 'R' ? &rank : nullptr);
        *docnum = r.result_docnum;
        HvkStatus released{};
        if (r.res_handle != nullptr) HVKsearchIndex_ReleaseResult(r.res_handle, &released);
        return st;
    }

    std::vector<std::string> texts;
};

TEST_F(Interrupted, EveryRoadAsksAndStopsAtTheFirstAnswer) {
    const struct {
        const char* q;
        int32_t words;
        char road;
        int32_t docs;
    } cases[] = {
        {"the", 1, 'M', 400}, {"the * dog", 2, 'M', 200}, {"the + dog", 2, 'M', 600},
        {"the", 1, 'C', 400}, {"the * dog", 2, 'C', 200}, {"cat + dog", 2, 'C', 600},
        {"the", 1, 'R', 10},  {"the * dog", 2, 'R', 10},  // the ten best
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q << " road " << c.road);
        int32_t plain = 0;
        ASSERT_EQ(0, run(c.q, c.road, nullptr, &plain).retcode);
        EXPECT_EQ(c.docs, plain);

        // Let run: the same result; asked per word and again in the loop.
        Test quiet;
        HvkSkipCallback cb = record(&quiet);
        int32_t docnum = 0;
        EXPECT_EQ(0, run(c.q, c.road, &cb, &docnum).retcode);
        EXPECT_EQ(plain, docnum);
        EXPECT_GT(quiet.asked, c.words);

        // Its first answer in the list builder's loop (after the words).
        Test stop;
        stop.answerAt = quiet.asked;
        stop.answer = 9;
        cb = record(&stop);
        const HvkStatus st = run(c.q, c.road, &cb, &docnum);
        EXPECT_EQ(HVK_RC_SKIP_CALLBACK, st.retcode);
        EXPECT_EQ(9, st.errcode);
        EXPECT_EQ(stop.asked, stop.answerAt);
    }
}

TEST_F(Interrupted, TheWordsAreAskedOneByOne) {
    Test t;
    t.answerAt = 1;
    t.answer = 4;
    HvkSkipCallback cb = record(&t);
    int32_t docnum = -1;
    const HvkStatus st = run("the + cat + dog", 'M', &cb, &docnum);
    EXPECT_EQ(HVK_RC_SKIP_CALLBACK, st.retcode);
    EXPECT_EQ(4, st.errcode);
    EXPECT_EQ(1, t.asked);
    EXPECT_EQ(0, docnum);

    // A record without the interrupt flag is never asked.
    t = Test{};
    cb.cb_flags = 0;
    EXPECT_EQ(0, run("the + cat + dog", 'M', &cb, &docnum).retcode);
    EXPECT_EQ(0, t.asked);
    EXPECT_EQ(600, docnum);
}

// The next search on the same handle after an interrupted one finds what
// it finds without one.
TEST_F(Interrupted, TheHandleServesTheNextSearch) {
    Test t;
    t.answerAt = 2;
    t.answer = 1;
    HvkSkipCallback cb = record(&t);
    int32_t docnum = 0;
    EXPECT_EQ(HVK_RC_SKIP_CALLBACK, run("the * dog", 'M', &cb, &docnum).retcode);
    EXPECT_EQ(0, run("the * dog", 'M', nullptr, &docnum).retcode);
    EXPECT_EQ(200, docnum);
}

}  // namespace
