// The condition compiler: order-string tokens and precedence, operator
// merges, arity, the evaluation form and its field-range push-down.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/hvkcond.h"
#include "tests/engine/recording_sink.h"

using hvkcond::Parsed;
using hvkcond::Query;

namespace {

struct Case {
    const char* text;
    const char* want;  // postfix, or "rc/sub"
};

TEST(OrderString, ParsesByPrecedenceTable) {
    const Case cases[] = {
        {"1 + 2 * 3", "1 2 3 AND OR"},
        {"1 * 2 - 3", "1 2 AND 3 NOT"},
        {"1 * 2 *P 3", "1 2 3 ANDP/P AND"},
        {"1 *P 2 # 3", "1 2 3 SNOT ANDP/P"},
        {"1 - 2 + 3 * 4", "1 2 NOT 3 4 AND OR"},
        {"(1 + 2) * 3", "1 2 OR 3 AND"},
        {"1", "1 OR(1)"},
        {"1 *5 2", "1 2 PROX5"},
        {"1 *5P 2", "1 2 PROX5/P"},
        {"1 *S 2 +F 3", "1 2 AND/S 3 OR/F"},
        {"1 *65535 2", "1 2 PROX65535"},
        {"!3", "! 3 SNOT"},
        {"!S3", "! 3 SNOT/S"},
        {"", ""},
        {"   ", ""},
        {"1 +P 2", "102/1167"},
        {"1 -P 2", "102/1167"},
        {"1*2", "104/1130"},
        {"1 x", "102/1165"},
        {"1 2", "104/1130"},
        {"(1", "103/1133"},
        {"1)", "103/1129"},
        {"* 1", "104/1130"},
        {"1 *", "104/1130"},
        // Distances beyond the 16-bit field are refused, never wrapped.
        {"1 *65536 2", "102/1165"},
        {"1 *65538 2", "102/1165"},
        {"1 *99999999999999999999 2", "102/1165"},
    };
    for (const Case& c : cases) {
        Parsed p;
        hvkcond::parseOrder(p, c.text);
        EXPECT_EQ(p.str(), c.want) << c.text;
    }
}

TEST(OrderString, DefaultWindowFromRankingRequest) {
    HvkRankInfo rank{};
    rank.howto_operate = 'P';
    Parsed p;
    hvkcond::parseOrder(p, "1 * 2 + 3 *4 4 - 5", &rank);
    EXPECT_EQ(p.str(), "1 2 ANDP/P 3 4 PROX4/P 5 NOT/F OR/F");

    HvkRankInfo s{};
    s.howto_operate = 'S';
    Parsed q;
    hvkcond::parseOrder(q, "1 * 2 *F 3", &s);
    EXPECT_EQ(q.str(), "1 2 AND/S 3 AND/F");
    // "(" and ")" take no window.
    Parsed r;
    hvkcond::parseOrder(r, "(1)S", &s);
    EXPECT_EQ(r.str(), "1 OR(1)");
}

TEST(OrderString, OperandsCarryTheirNumber) {
    Parsed p;
    hvkcond::parseOrder(p, "12 + !7");
    ASSERT_EQ(p.st.retcode, 0);
    ASSERT_EQ(p.n, 5);
    EXPECT_EQ(p.pf[0].itemNo, 11);
    EXPECT_EQ(p.pf[1].whole_doc, 'Y');
    EXPECT_EQ(p.pf[2].itemNo, 6);
    EXPECT_EQ(p.pf[3].type, HVK_TK_SNOT);
    EXPECT_EQ(p.pf[4].itemNo, -1);
    // The whole-document mark was overwritten in the text it was read from.
    EXPECT_EQ(std::string(p.text.data()), "12 + #7");
}

std::string optimised(const char* order, int32_t* maxOpnd = nullptr, HvkStatus* out = nullptr) {
    Parsed p;
    hvkcond::parseOrder(p, order);
    if (p.st.retcode) return p.str();
    hvk_OptimizePostfix(p.pf, p.n, maxOpnd, &p.st);
    if (out) *out = p.st;
    return p.str();
}

TEST(Optimise, MergesChainsOfOneOperator) {
    const Case cases[] = {
        {"1 * 2 * 3", "1 2 3 AND(3)"},
        {"1 * (2 * 3)", "1 2 3 AND(3)"},
        {"(1 * 2) * (3 * 4)", "1 2 3 4 AND(4)"},
        {"1 *5 2 *5 3", "1 2 3 PROX5(3)"},
        {"1 *5 2 *6 3", "1 2 PROX5 3 PROX6"},
        {"1 * 2 *S 3", "1 2 AND 3 AND/S"},
        {"1 + 2 + 3 * 4 * 5", "1 2 3 4 5 AND(3) OR(3)"},
        {"1 - 2 - 3", "1 2 NOT 3 NOT"},
        {"1 # 2 # 3", "1 2 SNOT 3 SNOT"},
    };
    for (const Case& c : cases) EXPECT_EQ(optimised(c.text), c.want) << c.text;
    int32_t maxOpnd = 0;
    optimised("1 + 2 + 3 * 4 * 5 * 6", &maxOpnd);
    EXPECT_EQ(maxOpnd, 4);
    optimised("1 - 2", &maxOpnd);
    EXPECT_EQ(maxOpnd, 2);
}

TEST(Optimise, ArityErrorsAndTrace) {
    // "()" passes the grammar; the AND then lacks an operand.
    Query q;
    hvkcond::prepQuery(q, "a * ()");
    ASSERT_EQ(q.st.retcode, 0) << hvkcond::rcText(q.st);
    RecordingSink sink;
    HvkStatus st{};
    hvk_OptimizePostfix(q.pf, q.n, nullptr, &st);
    EXPECT_EQ(hvkcond::rcText(st), "102/1126");
    // Traced even after the failure.
    ASSERT_FALSE(sink.recs.empty());
    EXPECT_EQ(sink.recs.front().data, std::string("<< Optimized query >>", 22));
    EXPECT_TRUE(sink.recs.back().flush);

    // Two operands left over: no single result.
    HvkPostfixElem two[2]{};
    two[0].type = two[1].type = HVK_TK_OPERAND;
    HvkStatus st2{};
    hvk_OptimizePostfix(two, 2, nullptr, &st2);
    EXPECT_EQ(hvkcond::rcText(st2), "102/1127");
}

TEST(Optimise, TraceNamesOperatorsAndOperands) {
    Query q;
    hvkcond::prepQuery(q, "ab + c *3 d + ! e");
    ASSERT_EQ(q.st.retcode, 0) << hvkcond::rcText(q.st);
    RecordingSink sink;
    HvkStatus st{};
    hvk_OptimizePostfix(q.pf, q.n, nullptr, &st);
    ASSERT_EQ(st.retcode, 0);
    std::vector<std::string> got;
    for (const TraceRec& r : sink.recs) {
        if (r.flush) continue;
        EXPECT_EQ(r.level, HVK_TRC_HIGH);
        if (r.label == "Operator")
            got.push_back(std::string(r.data.c_str()));
        else if (r.label == "postfix[px].winfoX.wi.wordp")
            got.push_back(hvkcond::cellsText(r.data.data(), static_cast<int>(r.data.size()), 2));
        else if (r.label == "postfix[px].whole_doc")
            got.push_back("doc");
        else if (r.label == "postfix[px].itemNo")
            got.push_back("item");
    }
    EXPECT_EQ(got,
              (std::vector<std::string>{"ab", "c", "d", "*3 (2)", "item", "e", "Special_Not (2)", "+ (3)"}));
}

// The evaluation form of a parsed and optimised condition.
struct Form {
    HvkCondNode* nodes = nullptr;
    HvkWordInfo* words = nullptr;
    int32_t nw = 0, nn = 0;
    HvkStatus st{};
    ~Form() { hvk_FreeCondNodes(nodes); }
    std::string ops(int k) const {
        std::string s;
        for (int32_t j = 0; j < nodes[k].opnd_count; ++j)
            s += (j ? "," : "") + std::to_string(nodes[k].opnd[j]);
        return s;
    }
};

void build(HvkPostfixElem* pf, int32_t n, Form& f, int32_t discon = 0) {
    hvk_OptimizePostfix(pf, n, nullptr, &f.st);
    if (f.st.retcode) return;
    hvk_BuildCondNodes(pf, n, discon, &f.nw, &f.words, &f.nn, &f.nodes, nullptr, &f.st);
}

TEST(EvaluationForm, NodesFollowWordEntries) {
    Query q;
    hvkcond::prepQuery(q, "a + b * c");
    Form f;
    build(q.pf, q.n, f, -7);
    ASSERT_EQ(f.st.retcode, 0) << hvkcond::rcText(f.st);
    ASSERT_EQ(f.nw, 3);
    ASSERT_EQ(f.nn, 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(f.words),
              reinterpret_cast<uint8_t*>(f.nodes) + 2 * sizeof(HvkCondNode));
    // Word entries in the order the nodes take them; the word number keeps
    // the operand's place in the condition.
    EXPECT_EQ(hvkcond::cellsText(f.words[0].wi.wordp, f.words[0].wi.wordlen, 2), "b");
    EXPECT_EQ(hvkcond::cellsText(f.words[2].wi.wordp, f.words[2].wi.wordlen, 2), "a");
    EXPECT_EQ(f.words[0].word_number, 1);
    EXPECT_EQ(f.words[2].word_number, 0);
    EXPECT_EQ(f.nodes[0].Operator.op, 'A');
    EXPECT_EQ(f.ops(0), "0,1");
    EXPECT_EQ(f.nodes[0].own_index, 3);
    EXPECT_EQ(f.nodes[1].Operator.op, 'O');
    EXPECT_EQ(f.ops(1), "2,3");
    EXPECT_EQ(f.nodes[1].own_index, 4);
    EXPECT_EQ(f.nodes[1].Operator.op_discon, -7);
}

TEST(EvaluationForm, OperandOrderAndWholeDocument) {
    // NOT keeps its first operand first; the rest is sorted.
    Query q;
    hvkcond::prepQuery(q, "(a + b) - c");
    Form f;
    build(q.pf, q.n, f);
    ASSERT_EQ(f.st.retcode, 0);
    EXPECT_EQ(f.ops(0), "0,1");
    EXPECT_EQ(f.nodes[1].Operator.op, 'N');
    EXPECT_EQ(f.ops(1), "3,2");

    // Others sort ascending: the node index after the word.
    Query q2;
    hvkcond::prepQuery(q2, "(a * b) + c");
    Form f2;
    build(q2.pf, q2.n, f2);
    ASSERT_EQ(f2.st.retcode, 0);
    EXPECT_EQ(f2.ops(1), "2,3");

    // The whole document is a word entry without a word number.
    Query q3;
    hvkcond::prepQuery(q3, "! a");
    Form f3;
    build(q3.pf, q3.n, f3);
    ASSERT_EQ(f3.st.retcode, 0);
    ASSERT_EQ(f3.nw, 2);
    EXPECT_EQ(f3.words[0].wi.type, 'D');
    EXPECT_EQ(f3.words[0].word_number, -1);
    EXPECT_EQ(f3.words[1].word_number, 0);
}

TEST(EvaluationForm, FieldRangesPushDown) {
    // A group around one word: the range moves onto it.
    Query one;
    hvkcond::prepQuery(one, "(a)@F2");
    ASSERT_EQ(one.st.retcode, 0) << hvkcond::rcText(one.st);
    EXPECT_EQ(one.str(), "a GROUP(1)");
    Form f1;
    build(one.pf, one.n, f1);
    ASSERT_EQ(f1.st.retcode, 0);
    EXPECT_EQ(one.str(), "a OR(1)");
    ASSERT_EQ(f1.nw, 1);
    ASSERT_NE(f1.words[0].wi.pFieldRange, nullptr);
    EXPECT_EQ(f1.words[0].wi.fld_number, 1);
    EXPECT_EQ(f1.words[0].wi.pFieldRange[0].fld_start_num, 2);

    // A group around an operator: onto the node, then its words.
    Query grp;
    hvkcond::prepQuery(grp, "(a * b)@F2 + c@F7");
    Form f2;
    build(grp.pf, grp.n, f2);
    ASSERT_EQ(f2.st.retcode, 0) << hvkcond::rcText(f2.st);
    ASSERT_EQ(f2.nn, 2);  // AND, OR: the group gave no node of its own
    EXPECT_EQ(f2.nodes[0].fld_range_count, 1);
    ASSERT_NE(f2.nodes[0].fld_range, nullptr);
    EXPECT_EQ(f2.nodes[0].fld_range[0].fld_start_num, 2);
    EXPECT_EQ(f2.words[0].wi.pFieldRange, f2.nodes[0].fld_range);
    EXPECT_EQ(f2.words[1].wi.pFieldRange, f2.nodes[0].fld_range);
    EXPECT_EQ(f2.words[2].wi.pFieldRange[0].fld_start_num, 7);
    EXPECT_EQ(f2.nodes[1].fld_range, nullptr);

    // An outer range reaches an inner node that has none, and only that.
    Query nest;
    hvkcond::prepQuery(nest, "((a * b) + c@F1)@F3");
    Form f3;
    build(nest.pf, nest.n, f3);
    ASSERT_EQ(f3.st.retcode, 0) << hvkcond::rcText(f3.st);
    EXPECT_EQ(f3.nodes[0].fld_range[0].fld_start_num, 3);
    EXPECT_EQ(f3.words[0].wi.pFieldRange[0].fld_start_num, 3);
    EXPECT_EQ(f3.words[2].wi.pFieldRange[0].fld_start_num, 1);
}

TEST(EvaluationForm, EmptyArrayFails) {
    Form f;
    hvk_BuildCondNodes(nullptr, 0, 0, &f.nw, &f.words, &f.nn, &f.nodes, nullptr, &f.st);
    EXPECT_EQ(hvkcond::rcText(f.st), "17/1070");
    Form g;
    hvk_BuildCondNodes(nullptr, 0, 0, nullptr, &g.words, &g.nn, &g.nodes, nullptr, &g.st);
    EXPECT_EQ(hvkcond::rcText(g.st), "2/1070");
}

TEST(Registry, ReleasesEveryBuffer) {
    HvkCondBuffers reg{};
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(hvk_RegisterFieldRange(&reg, std::malloc(8)));
        ASSERT_TRUE(hvk_RegisterFieldWeight(&reg, std::malloc(8)));
    }
    EXPECT_EQ(reg.range.count, 20);
    EXPECT_EQ(reg.range.capacity, 24);
    hvk_ReleaseCondBuffers(&reg);
    EXPECT_EQ(reg.range.count, 0);
    EXPECT_EQ(reg.weight.ptrs, nullptr);
}

}  // namespace
