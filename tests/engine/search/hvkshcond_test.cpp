// A held handle keeps its last search's compiled condition: the next search
// of the same condition on the unchanged index takes it over, and finds,
// hit for hit and score for score, what a fresh compilation finds; any
// other condition, ranking request, mode or a changed index is compiled
// afresh.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/index/hvkopen.h"
#include "engine/search/hvkhcond.h"
#include "tests/engine/held_road.h"
#include "tests/engine/search_fixture.h"

namespace {

// One search as a test states it: its condition and ranking request are
// made afresh for every call, so that nothing but their content is shared.
struct Ask {
    const char* name;
    std::function<HvkSearchCond()> cond;
    bool ranked = false;
    uint8_t howto = 0;
};

HvkSearchCond queryString(const char* text) {
    HvkSearchCond c{};
    c.codepage = 5;
    c.kind = HVK_COND_QUERY;
    c.query = text;
    return c;
}

HvkSearchCond simple(const char* text, uint8_t op, uint8_t casesens) {
    HvkSearchCond c{};
    c.codepage = 5;
    c.kind = HVK_COND_SIMPLE;
    c.simple_query = text;
    c.simple_option.Operator.op = op;
    c.simple_option.casesens = casesens;
    c.simple_option.precision = 100;
    return c;
}

class HeldCond : public SampleSearch, public testing::WithParamInterface<HeldRoad> {
protected:
    void SetUp() override {
        SampleSearch::SetUp();
        useHeldRoad(GetParam());
    }
    void TearDown() override {
        hvk_HeldWatchSetHooks(nullptr);
        SampleSearch::TearDown();
    }
    Found run(const Ask& a) {
        HvkRankInfo r{};
        r.weight_option = 0x31;
        r.howto_operate = a.howto;
        return search(a.cond(), a.ranked ? &r : nullptr);
    }
    // a searched on a handle of its own.
    Found fresh(const Ask& a) {
        void* mine = nullptr;
        std::swap(mine, handle);
        Found f = run(a);
        std::swap(mine, handle);
        HvkStatus st{};
        HVKsearchIndex_Release(&mine, &st);
        return f;
    }
    // Searches that took the handle's kept condition over; -1 when it keeps
    // none.
    int64_t reuses() const {
        const auto* oi = static_cast<const HvkOpenIndex*>(handle);
        if (oi == nullptr || oi->heldCond == nullptr) return -1;
        return static_cast<const HvkHeldCond*>(oi->heldCond)->reuses;
    }
};
TVX_HELD_ROADS(HeldCond);

const std::vector<Ask>& asks() {
    static const std::vector<Ask> a = {
        {"one word", [] { return queryString("quick"); }},
        {"an OR", [] { return queryString("dog + fox"); }},
        {"an AND", [] { return queryString("the * quick"); }},
        {"a phrase", [] { return queryString("\"brown fox\""); }},
        {"a masked word", [] { return queryString("fox*"); }},
        {"a NOT", [] { return queryString("dog - lazy"); }},
        {"a simple AND", [] { return simple("the brown", 'A', 'N'); }},
        {"a simple OR, case kept", [] { return simple("Quick dog", 'O', 'C'); }},
        {"a stemmed word",
         [] {
             HvkSearchCond c = simple("sleeping", 'O', 'N');
             c.simple_option.stemming = 1;
             return c;
         }},
        {"a ranked AND", [] { return simple("the quick", 'A', 'N'); }, true},
        {"a ranked AND by proximity", [] { return simple("the quick", 'A', 'N'); }, true, 'P'},
    };
    return a;
}

}  // namespace

TEST_P(HeldCond, AKeptConditionFindsWhatAFreshCompilationFinds) {
    for (const Ask& a : asks()) {
        const Found want = fresh(a);
        EXPECT_FALSE(want.docs.empty()) << a.name;
        for (int i = 0; i < 3; ++i) expectSameFound(want, run(a), a.name);
        EXPECT_EQ(2, reuses()) << a.name;
    }
}

// Each pair differs in one thing the compilation reads; the second of each
// is compiled afresh and finds what it finds on a handle of its own.
TEST_P(HeldCond, AnotherConditionRequestOrModeIsCompiledAfresh) {
    struct Pair {
        const char* name;
        Ask first, second;
    };
    auto q = [](const char* t) { return [t] { return queryString(t); }; };
    const std::vector<Pair> pairs = {
        {"the text", {"", q("quick")}, {"", q("dog")}},
        {"a longer text", {"", q("fox")}, {"", q("fox*")}},
        {"the kind", {"", q("quick")}, {"", [] { return simple("quick", 'O', 'N'); }}},
        {"the case option",
         {"", [] { return simple("Quick", 'O', 'C'); }},
         {"", [] { return simple("Quick", 'O', 'N'); }}},
        {"the operator",
         {"", [] { return simple("dog lazy", 'A', 'N'); }},
         {"", [] { return simple("dog lazy", 'O', 'N'); }}},
        {"a ranking request", {"", q("the * quick")}, {"", q("the * quick"), true}},
        {"its window", {"", q("the * quick"), true}, {"", q("the * quick"), true, 'P'}},
    };
    for (const Pair& p : pairs) {
        HvkStatus st{};
        HVKsearchIndex_Release(&handle, &st);
        const Found want = fresh(p.second);
        run(p.first);
        run(p.first);
        ASSERT_EQ(1, reuses()) << p.name;
        expectSameFound(want, run(p.second), p.name);
        EXPECT_EQ(0, reuses()) << p.name;
    }
}

// The caller's text compared by content: the same buffer holding another
// word is another condition.
TEST_P(HeldCond, TheCallersBufferRewrittenIsAnotherCondition) {
    char text[8] = "quick";
    EXPECT_EQ((std::vector<int32_t>{0, 2}), search(query(text)).docs);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), search(query(text)).docs);
    EXPECT_EQ(1, reuses());
    strcpy(text, "lazy");
    EXPECT_EQ((std::vector<int32_t>{1}), search(query(text)).docs);
    EXPECT_EQ(0, reuses());
}

// An estimate on the handle between two searches of the same condition:
// neither takes the other's compilation.
TEST_P(HeldCond, AnEstimateAndASearchKeepTheirOwnCompilations) {
    const char* text = "quick * (dog + fox)";
    EXPECT_EQ((std::vector<int32_t>{0, 2}), docsOf(text));
    HvkSearchCond c = query(text);
    HvkSelectivity sel{};
    HvkStatus st{};
    HVKgetSelectivity(&handle, "ix", idx.c_str(), nullptr, &c, &sel, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(0, reuses());
    const int32_t estimate = sel.sel_hitnum;
    HVKgetSelectivity(&handle, "ix", idx.c_str(), nullptr, &c, &sel, &st);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(1, reuses());
    EXPECT_EQ(estimate, sel.sel_hitnum);
    EXPECT_EQ((std::vector<int32_t>{0, 2}), docsOf(text));
    EXPECT_EQ(0, reuses());
}

// The index made again in another form (case kept in its keys, then other
// documents in the same form): the open is made afresh, and so is the
// condition.
TEST_P(HeldCond, AChangedIndexIsNeverServedAKeptCondition) {
    const Ask a{"case-blind word", [] { return simple("Quick", 'O', 'N'); }};
    run(a);
    run(a);
    ASSERT_EQ(1, reuses());
    HvkCreateParm p = smallIndexParm();
    p.disable = 1;
    HvkStatus st = buildSmallIndex(idx, wrk, "ix", p, {"Quick one", "quick two", "QUICK three"}, {}, 0, 'N');
    ASSERT_EQ(0, st.retcode) << st.errcode;
    expectSameFound(fresh(a), run(a), "case kept in the keys");
    EXPECT_EQ(0, reuses());
    st = buildSmallIndex(idx, wrk, "ix", p, {"no match", "a Quick one"}, {}, 0, 'N');
    ASSERT_EQ(0, st.retcode) << st.errcode;
    const Found after = run(a);
    EXPECT_EQ(0, reuses());
    EXPECT_EQ((std::vector<int32_t>{1}), after.docs);
    expectSameFound(fresh(a), after, "other documents");
}

// A search that fails after it took the kept condition over (here its
// interrupt test ends it) gives it up with its open.
TEST_P(HeldCond, AFailedSearchGivesTheKeptConditionUp) {
    docsOf("quick");
    docsOf("quick");
    ASSERT_EQ(1, reuses());
    HvkSkipCallback cb{};
    cb.cb_func = [](HvkSkipRequest*, void*) -> int32_t { return 7; };
    cb.cb_flags = HVK_SKIP_INTERRUPT;
    HvkSearchCond c = query("quick");
    c.skip_callback = &cb;
    EXPECT_EQ(150, search(c).st.retcode);
    EXPECT_EQ(-1, reuses());
    EXPECT_EQ((std::vector<int32_t>{0, 2}), docsOf("quick"));
    EXPECT_EQ(0, reuses());
}
