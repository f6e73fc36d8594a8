// Selectivity arithmetic: per-word document counts combined along the
// operator nodes of a compiled condition.
#include "engine/query/hvksel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A condition in evaluation form: words, then nodes whose operands index
// words (below the word count) or earlier nodes (word count + node number).
struct Form {
    std::vector<HvkWordInfo> words;
    std::vector<HvkCondNode> nodes;
    std::vector<std::vector<int32_t>> opnds;

    explicit Form(const char* types) {
        for (const char* t = types; *t; ++t) {
            HvkWordInfo w;
            std::memset(&w, 0, sizeof w);
            w.wi.type = static_cast<uint8_t>(*t);
            words.push_back(w);
        }
    }
    int32_t node(char op, std::vector<int32_t> ops) {
        opnds.push_back(std::move(ops));
        HvkCondNode n;
        std::memset(&n, 0, sizeof n);
        n.Operator.op = static_cast<uint8_t>(op);
        nodes.push_back(n);
        return static_cast<int32_t>(words.size() + nodes.size() - 1);
    }
    int32_t estimate(std::vector<int32_t> counts, int32_t docs, std::vector<int32_t>* perNode = nullptr) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].opnd = opnds[i].data();
            nodes[i].opnd_count = static_cast<int32_t>(opnds[i].size());
            nodes[i].own_index = static_cast<int32_t>(words.size() + i);
        }
        std::vector<int32_t> nc(nodes.size(), -7);
        int32_t r = hvk_SelEstimatePart(counts.data(), static_cast<int32_t>(words.size()), words.data(),
                                        nodes.data(), static_cast<int32_t>(nodes.size()), docs, nc.data());
        if (perNode) *perNode = nc;
        return r;
    }
};

TEST(SelEstimate, TwoWordsOverOneHundredDocuments) {
    struct Case {
        char op;
        int32_t a, b, want;
    } cases[] = {
        {'A', 30, 10, 10},                         // AND: the rarer word
        {'O', 30, 10, 40},                         // OR: the sum
        {'O', 80, 70, 100},                        // OR: held to the part's documents
        {'D', 30, 10, 10},                         // proximity as AND
        {'N', 30, 10, 30},                         // NOT: its positive operand
        {'A', -1, 10, 10},                         // a word that cannot be counted counts as all
        {'O', -1, 10, 100}, {'A', 500, 400, 100},  // counts above the part are lowered to it
    };
    for (const Case& c : cases) {
        Form f("WW");
        f.node(c.op, {0, 1});
        EXPECT_EQ(f.estimate({c.a, c.b}, 100), c.want) << c.op << " " << c.a << " " << c.b;
    }
}

TEST(SelEstimate, NestedNodesUseTheirChildrensCounts) {
    // (w0 OR w1) AND (w2 OR w3), then NOT w4
    Form f("WWWWW");
    int32_t or1 = f.node('O', {0, 1});
    int32_t or2 = f.node('O', {2, 3});
    int32_t andN = f.node('A', {or1, or2});
    f.node('N', {andN, 4});
    std::vector<int32_t> per;
    EXPECT_EQ(f.estimate({5, 7, 20, 30, 9}, 1000, &per), 12);
    EXPECT_EQ(per, (std::vector<int32_t>{12, 50, 12, 12}));
}

TEST(SelEstimate, LeadingNotOnTheWholeDocument) {
    Form lead("DW");
    lead.node('N', {0, 1});
    EXPECT_EQ(lead.estimate({0, 30}, 100), 70);
    EXPECT_EQ(lead.estimate({0, 130}, 100), 0);

    // The same shape without a whole-document word is a plain NOT.
    Form plain("WW");
    plain.node('N', {0, 1});
    EXPECT_EQ(plain.estimate({40, 30}, 100), 40);

    // A NOT further into the condition never takes the leading form.
    Form inner("DWW");
    int32_t n0 = inner.node('A', {1, 2});
    inner.node('N', {0, n0});
    EXPECT_EQ(inner.estimate({100, 30, 20}, 100), 100);  // the leading form would give 80
}

TEST(SelEstimate, OddShapes) {
    Form one("W");
    EXPECT_EQ(one.estimate({-1}, 55), 55);  // no node: the word itself
    Form unknownOp("WW");
    unknownOp.node('X', {0, 1});
    EXPECT_EQ(unknownOp.estimate({3, 4}, 10), 0);
    Form empty("WW");
    empty.node('O', {0, 1});
    EXPECT_EQ(empty.estimate({3, 4}, 0), 0);  // an empty part matches nothing
}

}  // namespace
