// Condition conversion: word records and order strings written back from
// parsed conditions.
#include <gtest/gtest.h>

#include <string>

#include "engine/hvkapi.h"

namespace {

struct Converted {
    HvkStatus st{};
    HvkSearchCond out{};
    void* h = nullptr;
    ~Converted() { HVKconvertSearchCond_Release(&h); }
    std::string order() const {
        return out.struct_order ? out.struct_order : (out.mix_order ? out.mix_order : "");
    }
    std::string word(int i) const {
        const HvkWordCond& w = out.struct_word[i];
        return std::string(w.wordp, w.wordlen);
    }
};

HvkSearchCond query(const char* q, uint8_t kind = HVK_COND_QUERY) {
    HvkSearchCond c{};
    c.kind = kind;
    c.codepage = 7;
    c.query = q;
    c.discon_count = 5;
    c.retrieve_limit = 9;
    return c;
}

TEST(Conversion, QueryToWordsAndOrderString) {
    struct Case {
        const char* q;
        int words;
        const char* order;
    } cases[] = {
        {"alpha + beta * gamma", 3, "1 + ( 2 * 3 ) "},
        {"alpha * beta * gamma", 3, "1 * 2 * 3 "},
        {"alpha *5 beta", 2, "1 *5 2 "},
        {"alpha - beta", 2, "1 - 2 "},
        {"alpha # beta", 2, "1 # 2 "},
        {"(alpha + beta) - gamma", 3, "( 1 + 2 ) - 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        Converted r;
        HVKconvertSearchCond(&r.h, query(c.q), &r.out, &r.st);
        ASSERT_EQ(0, r.st.retcode) << r.st.errcode;
        EXPECT_EQ(HVK_COND_STRUCT, r.out.kind);
        EXPECT_EQ(c.words, r.out.struct_num);
        EXPECT_EQ(c.order, r.order());
        EXPECT_EQ(5, r.out.discon_count);
        EXPECT_EQ(9, r.out.retrieve_limit);
        EXPECT_EQ(7, r.out.codepage);
        // The order string reads back through the struct-word preparation.
        Converted back;
        HVKconvertSearchCond(&back.h, r.out, &back.out, &back.st);
        EXPECT_EQ(0, back.st.retcode) << back.st.errcode;
    }
    Converted r;
    HVKconvertSearchCond(&r.h, query("alpha + Beta"), &r.out, &r.st);
    ASSERT_EQ(0, r.st.retcode);
    EXPECT_EQ("ALPHA", r.word(0));  // the normalised word, back as text
    EXPECT_EQ('W', r.out.struct_word[1].type);
}

TEST(Conversion, WholeDocumentNot) {
    Converted r;
    HVKconvertSearchCond(&r.h, query("! beta"), &r.out, &r.st);
    ASSERT_EQ(0, r.st.retcode) << r.st.errcode;
    EXPECT_EQ(1, r.out.struct_num);
    EXPECT_EQ('W', r.out.struct_word[0].type);
    EXPECT_EQ("! 1 ", r.order());
}

TEST(Conversion, SimpleQueryAndStructWords) {
    HvkSearchCond c{};
    c.kind = HVK_COND_SIMPLE;
    c.codepage = 7;
    c.simple_query = "alpha";
    c.simple_option.Operator.op = 'A';
    c.simple_option.precision = 100;
    c.simple_option.casesens = 'N';
    Converted one;
    HVKconvertSearchCond(&one.h, c, &one.out, &one.st);
    ASSERT_EQ(0, one.st.retcode) << one.st.errcode;
    EXPECT_EQ(1, one.out.struct_num);
    EXPECT_EQ("1 ", one.order());

    c.simple_query = "alpha beta gamma";
    Converted three;
    HVKconvertSearchCond(&three.h, c, &three.out, &three.st);
    ASSERT_EQ(0, three.st.retcode) << three.st.errcode;
    EXPECT_EQ(3, three.out.struct_num);
    EXPECT_EQ("1  * 2  * 3 ", three.order());

    // A struct-word condition comes back as itself, pointing to the caller's words.
    HvkWordCond w{};
    w.type = 'W';
    w.wordp = "alpha";
    w.wordlen = 5;
    w.precision = 100;
    HvkSearchCond s{};
    s.kind = HVK_COND_STRUCT;
    s.codepage = 7;
    s.struct_num = 1;
    s.struct_word = &w;
    s.struct_order = "1";
    Converted same;
    HVKconvertSearchCond(&same.h, s, &same.out, &same.st);
    ASSERT_EQ(0, same.st.retcode) << same.st.errcode;
    EXPECT_EQ(&w, same.out.struct_word);
    EXPECT_EQ(0, memcmp(&s, &same.out, sizeof s));
}

TEST(Conversion, RefusalsAndHandleLife) {
    Converted r;
    HvkSearchCond items = query("x", HVK_COND_ITEMS);
    HVKconvertSearchCond(&r.h, items, &r.out, &r.st);
    EXPECT_EQ(2, r.st.retcode);
    EXPECT_EQ(2623, r.st.errcode);
    EXPECT_NE(nullptr, r.h);  // the handle stays with the caller
    HVKconvertSearchCond_Mix(&r.h, query("x", HVK_COND_SIMPLE), &r.out, &r.st);
    EXPECT_EQ(2637, r.st.errcode);
    HvkSearchCond badCp = query("x");
    badCp.codepage = 38;
    HVKconvertSearchCond(&r.h, badCp, &r.out, &r.st);
    EXPECT_EQ(108, r.st.retcode);
    EXPECT_EQ(2622, r.st.errcode);
    HVKconvertSearchCond(nullptr, query("x"), &r.out, &r.st);
    EXPECT_EQ(1, r.st.retcode);
    EXPECT_EQ(2619, r.st.errcode);
    HVKconvertSearchCond(&r.h, query("x"), nullptr, &r.st);
    EXPECT_EQ(2620, r.st.errcode);

    // A second conversion through the handle replaces the first one's buffer.
    HVKconvertSearchCond(&r.h, query("alpha + beta"), &r.out, &r.st);
    ASSERT_EQ(0, r.st.retcode);
    HvkSearchCond second{};
    HVKconvertSearchCond(&r.h, query("gamma"), &second, &r.st);
    ASSERT_EQ(0, r.st.retcode);
    EXPECT_EQ(1, second.struct_num);
    HVKconvertSearchCond_Release(&r.h);
    EXPECT_EQ(nullptr, r.h);
    HVKconvertSearchCond_Release(&r.h);
    HVKconvertSearchCond_Release(nullptr);
}

TEST(Conversion, MixedConditionFromAQueryWithItems) {
    Converted r;
    HVKconvertSearchCond_Mix(&r.h, query("alpha * beta", HVK_COND_QUERY_ITEMS), &r.out, &r.st);
    ASSERT_EQ(0, r.st.retcode) << r.st.errcode;
    EXPECT_EQ(HVK_COND_MIXED, r.out.kind);
    EXPECT_EQ(2, r.out.mix_num);
    EXPECT_EQ(1, r.out.mix[0].mix_type);
    EXPECT_EQ("BETA", std::string(r.out.mix[1].elem.word.wordp, r.out.mix[1].elem.word.wordlen));
    EXPECT_EQ("1 * 2 ", r.order());
}

}  // namespace

namespace {

// The converted words point into field lists the handle keeps until it is
// released, also when the handle serves a second conversion.
TEST(Conversion, FieldListsLiveWithTheHandle) {
    Converted r;
    HVKconvertSearchCond(&r.h, query("alpha@F2 + beta@F7"), &r.out, &r.st);
    ASSERT_EQ(0, r.st.retcode) << r.st.errcode;
    ASSERT_EQ(2, r.out.struct_num);
    for (int i = 0; i < 2; ++i) {
        const HvkWordCond& w = r.out.struct_word[i];
        ASSERT_EQ(1, w.fld_number);
        ASSERT_NE(nullptr, w.pFieldRange);
        EXPECT_EQ(i == 0 ? 2 : 7, w.pFieldRange[0].fld_start_num);
        EXPECT_EQ(i == 0 ? 2 : 7, w.pFieldRange[0].fld_end_num);
    }
    HvkSearchCond again{};
    HVKconvertSearchCond(&r.h, query("gamma@F3"), &again, &r.st);
    ASSERT_EQ(0, r.st.retcode) << r.st.errcode;
    ASSERT_EQ(1, again.struct_num);
    ASSERT_NE(nullptr, again.struct_word[0].pFieldRange);
    EXPECT_EQ(3, again.struct_word[0].pFieldRange[0].fld_start_num);
    EXPECT_EQ("GAMMA", std::string(again.struct_word[0].wordp, again.struct_word[0].wordlen));
}

}  // namespace
