// Search-condition expansion: operands and groups in the order string,
// weights, reuse of one handle, the checks, EBCDIC order strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cnet_expand.h"
#include "hvkcnetapi.h"
#include "tests/thesaurus/cnet_dictcheck.h"

namespace {

// Expands search conditions through a small dictionary and checks the operands, weights and order
// string that come out. A test defines and registers its dictionary, then calls expand(), which
// passes the fixture's parameters and options and leaves its results in the members out, info and
// st. The handle is a member too, so a second expand() in one test reuses it, and TearDown
// releases it. The last test needs no dictionary: it calls the order-string rewriter directly with
// hand-made spans.
HvkSearchCond query(const char* q, uint8_t cp = 5) {
    HvkSearchCond c{};
    c.kind = HVK_COND_QUERY;
    c.codepage = cp;
    c.query = q;
    return c;
}

class Expand : public RegistFixture {
protected:
    // Refusals calls this again before each case to restore the limits and the mode. It does not
    // touch the reserved bytes.
    void SetUp() override {
        RegistFixture::SetUp();
        p.relations = 0x80 | 0x40;
        p.maxDepth = 1;
        p.maxTerms = 10;
        opt.mode = 1;
    }
    void TearDown() override {
        HvkCNETStatus s;
        hvkCNETexpandSearchCond_Release(&handle, &s);
        EXPECT_EQ(nullptr, handle);
        RegistFixture::TearDown();
    }
    void expand(const HvkSearchCond& c) {
        hvkCNETexpandSearchCond(&handle, "thes", dir.c_str(), &c, &p, &opt, 0, &out, &info, &st);
    }
    // A null order string reads as "(none)", which keeps it apart from an empty one and avoids
    // building a std::string from a null pointer.
    std::string order() const { return out.struct_order != nullptr ? out.struct_order : "(none)"; }
    // Takes each word by pointer and length, so it does not depend on a terminating zero.
    std::vector<std::string> words() const {
        std::vector<std::string> w;
        for (int32_t i = 0; i < out.struct_num; ++i)
            w.emplace_back(out.struct_word[i].wordp, out.struct_word[i].wordlen);
        return w;
    }
    HvkCNETReferParm p{};
    HvkCNETExpandOptions opt{};
    HvkCNETExpandHandle* handle = nullptr;
    HvkSearchCond out{};
    HvkCNETExpandInfo* info = nullptr;
};

TEST_F(Expand, OperandsGroupsAndWeights) {
    // "car" is in two groups, with "auto" at strength 50 and with "wagon" at no stated strength;
    // "boat" leads to "ship" through a relation line.
    define(":WORDS:SYNONYM\ncar\nauto :50\n:WORDS:RELATED\ncar\nwagon\n:WORDS\nboat\n.RELATED_TO ship\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    expand(query("car"));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(HVK_COND_STRUCT, out.kind);
    EXPECT_EQ((std::vector<std::string>{"CAR", "AUTO", "WAGON"}), words());
    EXPECT_EQ("( 1 + 2 + 3 ) ", order());
    EXPECT_EQ(100, out.struct_word[0].weight) << "0 counts as 100";
    EXPECT_EQ(50, out.struct_word[1].weight);
    EXPECT_EQ(100, out.struct_word[2].weight);
    EXPECT_EQ('N', out.struct_word[1].casesens);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(3, info->count);
    // The operand that was asked for has parent -1; a term found from it carries the index of that
    // operand in the list, here 0 for CAR.
    EXPECT_EQ(-1, info->items[0].parent);
    EXPECT_EQ(0, info->items[1].parent) << "rebased onto its operand";
    EXPECT_EQ(0, st.omitted);

    // A word without relations keeps its number; the text around is copied.
    expand(query("zebra * ( boat - car )"));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ((std::vector<std::string>{"ZEBRA", "BOAT", "CAR", "SHIP", "AUTO", "WAGON"}), words());
    // Given words come first, as 1 to 3, and added ones follow in operand order: SHIP is 4 for
    // BOAT, AUTO and WAGON are 5 and 6 for CAR. So 2 becomes "( 2 + 4 )", 3 becomes "( 3 + 5 + 6
    // )", and ZEBRA, with nothing added, gets no parentheses.
    EXPECT_EQ("1 * ( ( 2 + 4 ) - ( 3 + 5 + 6 ) ) ", order());
}

TEST_F(Expand, WeightsScaleFromTheGivenWeight) {
    define(":WORDS:SYNONYM\nx\ny :50\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // An added word's weight is the given weight times its strength in percent: 100 gives 50, 0 is
    // taken as 100 and gives 50 too, and 60 gives 30.
    for (int16_t given : {int16_t{100}, int16_t{0}, int16_t{60}}) {
        HvkWordCond w{};
        w.type = 'W';
        w.wordp = "X";
        w.wordlen = 1;
        w.precision = 100;
        w.weight = given;
        HvkSearchCond c{};
        c.kind = HVK_COND_STRUCT;
        c.codepage = 5;
        c.struct_num = 1;
        c.struct_word = &w;
        c.struct_order = "1";
        expand(c);
        ASSERT_EQ(0, st.retcode) << st.errcode;
        ASSERT_EQ(2, out.struct_num);
        EXPECT_EQ(given == 60 ? 30 : 50, out.struct_word[1].weight) << given;
        // The given order "1" has no trailing blank, so neither has the result, unlike the order
        // made from a query.
        EXPECT_EQ("( 1 + 2 )", order());
        EXPECT_EQ(given, w.weight) << "the caller's operand stays as it was";
        EXPECT_STREQ("X", w.wordp);
    }
}

TEST_F(Expand, MixedConditionsKeepTheirItemElements) {
    define(":WORDS:SYNONYM\ncar\nauto :50\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // Element 1 is a word and can be expanded; element 2 is an item condition and passes through.
    // The added word goes to the end as element 3, so the item keeps number 2 in "1 * 2".
    HvkMixCond mix[2]{};
    mix[0].mix_type = 1;
    mix[0].elem.word.type = 'W';
    mix[0].elem.word.wordp = "CAR";
    mix[0].elem.word.wordlen = 3;
    mix[0].elem.word.precision = 100;
    mix[1].mix_type = 2;
    mix[1].elem.item.item_number = 1;
    mix[1].elem.item.item_type = 'C';
    mix[1].elem.item.char_ptr = "red";
    mix[1].elem.item.char_len = 3;
    mix[1].elem.item.char_precision = 100;
    mix[1].elem.item.char_casesens = 'N';
    HvkSearchCond c{};
    c.kind = HVK_COND_MIXED;
    c.codepage = 5;
    c.mix_num = 2;
    c.mix = mix;
    c.mix_order = "1 * 2";
    expand(c);
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(HVK_COND_MIXED, out.kind);
    ASSERT_EQ(3, out.mix_num);
    EXPECT_EQ(2, out.mix[1].mix_type);
    EXPECT_EQ("red", std::string(out.mix[1].elem.item.char_ptr, out.mix[1].elem.item.char_len));
    EXPECT_NE(mix[1].elem.item.char_ptr, out.mix[1].elem.item.char_ptr) << "held by the handle";
    EXPECT_EQ("AUTO", std::string(out.mix[2].elem.word.wordp, out.mix[2].elem.word.wordlen));
    // The given word's weight was left at 0, which counts as 100, so strength 50 yields 50.
    EXPECT_EQ(50, out.mix[2].elem.word.weight);
    ASSERT_NE(nullptr, out.mix_order);
    EXPECT_NE(std::string::npos, std::string(out.mix_order).find("( 1 + 3 )")) << out.mix_order;
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(-1, info->items[0].parent);
    // -2 marks an element that is not a word, while -1 marks a word operand of the caller.
    EXPECT_EQ(-2, info->items[1].parent);
}

TEST_F(Expand, TermLimitAndReuseThroughOneHandle) {
    define(":WORDS:RELATED\nhub\na\nb\nc\n:WORDS:SYNONYM\nx\ny\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    // The limit counts added terms, not the operand itself: of a, b and c two are taken, giving 3
    // operands, and the third is counted in st.omitted.
    p.maxTerms = 2;
    expand(query("hub"));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(3, out.struct_num);
    EXPECT_EQ(1, st.omitted);
    HvkCNETCursor* cursor = handle->cursor;
    ASSERT_NE(nullptr, cursor);
    HvkCNETExpandHandle* first = handle;
    expand(query("x"));
    ASSERT_EQ(0, st.retcode) << st.errcode;
    EXPECT_EQ(first, handle);
    EXPECT_EQ(cursor, handle->cursor) << "the cursor stays across expansions";
    EXPECT_EQ((std::vector<std::string>{"X", "Y"}), words());
    // The count of omitted terms belongs to one expansion; the 1 from "hub" must not carry over.
    EXPECT_EQ(0, st.omitted);
}

TEST_F(Expand, Refusals) {
    define(":WORDS:SYNONYM\nx\ny\n");
    ASSERT_EQ(0, regist(1).retcode) << st.errcode;
    const HvkSearchCond c = query("x");
    // The two cases that set reserved bytes come last, since SetUp leaves those bytes set and a
    // later case would then be refused for them instead of for its own change.
    struct Case {
        const char* what;
        std::function<void()> change;
        int32_t retcode, errcode;
    } cases[] = {
        {"maxTerms 65", [&] { p.maxTerms = 65; }, 503, 4605},
        {"maxTerms 0", [&] { p.maxTerms = 0; }, 503, 4605},
        {"mode 0", [&] { opt.mode = 0; }, 503, 4606},
        {"options reserved", [&] { opt.rsv[30] = 1; }, 504, 4604},
        {"parameters reserved", [&] { p.rsv1[0] = 1; }, 504, 4604},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        k.change();
        expand(c);
        EXPECT_EQ(k.retcode, st.retcode);
        EXPECT_EQ(k.errcode, st.errcode);
        EXPECT_EQ(nullptr, out.struct_order);
    }
    // Puts back valid parameters, reserved bytes included, so that the calls below are refused for
    // their own argument alone.
    p.maxTerms = 4;
    opt.mode = 1;
    p.rsv1[0] = 0;
    opt.rsv[30] = 0;
    hvkCNETexpandSearchCond(nullptr, "thes", dir.c_str(), &c, &p, &opt, 0, &out, &info, &st);
    EXPECT_EQ(503, st.retcode);
    EXPECT_EQ(4608, st.errcode) << "a handle nobody could release";
    hvkCNETexpandSearchCond(&handle, "thes", dir.c_str(), nullptr, &p, &opt, 0, &out, &info, &st);
    EXPECT_EQ(4603, st.errcode);
    hvkCNETexpandSearchCond(&handle, "thes", dir.c_str(), &c, &p, &opt, 1, &out, &info, &st);
    EXPECT_EQ(4604, st.errcode);
    hvkCNETexpandSearchCond(&handle, "none", dir.c_str(), &c, &p, &opt, 0, &out, &info, &st);
    EXPECT_EQ(543, st.retcode);
    EXPECT_EQ(4601, st.errcode);
    EXPECT_EQ(nullptr, info);
}

TEST(OrderRewrite, AsciiAndEbcdic) {
    // Zero-based, half-open ranges of added operands, one per given operand. Operand 1 owns [3,5),
    // numbers 4 and 5 in the string; operand 2 owns the empty [5,5) and stays as it is; operand 3
    // owns [5,6), number 6.
    const CnetSpan spans[] = {{3, 5}, {5, 5}, {5, 6}};
    // With three given operands, 0 and 4 lie outside the valid numbers 1 to 3. The literal after
    // "\x0e" is split because a hex escape would otherwise take in the following "2" as another
    // digit.
    struct Case {
        uint8_t cp;
        std::string order, expected;
        int32_t errcode;
    } cases[] = {
        {5, "1 + 2 * 3 ", "( 1 + 4 + 5 ) + 2 * ( 3 + 6 ) ", 0},
        {5, "+ - ", "+ - ", 0},  // no operand number: copied unchanged
        {5, "1 + 4 ", "", 4619},
        {5, "0 ", "", 4619},
        {5,
         "1\x0e"
         "2 ",
         "( 1 + 4 + 5 )\x0e"
         "2 ",
         0},  // 14 and 15 do not separate
        {11, "\xf1\x40\x4e\x40\xf2", "\x4d\x40\xf1\x40\x4e\x40\xf4\x40\x4e\x40\xf5\x40\x5d\x40\x4e\x40\xf2",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        HvkCNETStatus st;
        cnet_ClearStatus(&st);
        char* out = nullptr;
        cnet_RewriteOrder(cnet_OrderSyntaxOf(c.cp), c.order.c_str(), 3, spans, 0, &out, &st);
        EXPECT_EQ(c.errcode, st.errcode);
        // A refused order leaves no text, and a null result compares as the empty string.
        EXPECT_EQ(c.expected, out != nullptr ? out : "");
        // The rewritten string belongs to the caller and is released with free, which accepts
        // null.
        free(out);
    }
}

}  // namespace
