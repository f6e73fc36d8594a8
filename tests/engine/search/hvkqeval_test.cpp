// Query pruning: void operands out of the compiled condition.
#include <gtest/gtest.h>

#include <vector>

#include "engine/search/hvkqeval.h"

namespace {

struct Cond {
    int32_t wc;
    std::vector<HvkWordInfo> words;
    std::vector<HvkWordResult> recs;
    std::vector<HvkCondNode> nodes;
    std::vector<std::vector<int32_t>> ops;
    std::vector<int32_t> map;
    HvkEvalNodes out{};
    HvkStatus st{};
    int32_t recCount = 0, wordCount = 0;

    Cond(int32_t w, std::vector<int> voids) : wc(w), words(size_t(w)) {
        for (int32_t i = 0; i < w; ++i) {
            words[size_t(i)].wi.type = 'W';
            words[size_t(i)].wi.wordlen = uint16_t(2 * (i + 1));  // i + 1 characters of 2 bytes
            words[size_t(i)].cond_index = int16_t(i);
        }
        recs.resize(size_t(w) + 4);
        for (int v : voids) recs[size_t(v)].void_flag = 1;
    }
    void node(uint8_t op, std::vector<int32_t> o, uint8_t window = 'S') {
        ops.push_back(o);
        HvkCondNode n{};
        n.Operator.op = op;
        n.opnd_count = int32_t(o.size());
        n.own_index = wc + int32_t(nodes.size());
        n.window = window;
        nodes.push_back(n);
    }
    void prune() {
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i].opnd = ops[i].data();
        recCount = wc + int32_t(nodes.size());
        wordCount = wc;
        map.assign(size_t(recCount), -9);
        hvk_QueryPrune(nodes.data(), int32_t(nodes.size()), recs.data(), map.data(), &recCount, words.data(),
                       &wordCount, &out, 2, nullptr, &st);
    }
    ~Cond() { hvk_EvalNodesFree(&out); }
};

TEST(QueryPrune, AndOfAVoidWordIsTheOtherWordAlone) {
    Cond c(2, {0});
    c.node('A', {0, 1});
    c.prune();
    ASSERT_EQ(0, c.st.retcode);
    ASSERT_EQ(1, c.out.count);
    EXPECT_EQ(1, c.out.nodes[0].count);
    EXPECT_EQ(0, c.out.nodes[0].opnd[0]);
    EXPECT_EQ(1, c.out.nodes[0].own);
    EXPECT_EQ(1, c.wordCount);
    EXPECT_EQ(2, c.recCount);
    EXPECT_EQ(1, c.words[0].cond_index);  // the surviving word moved down
    EXPECT_EQ(1, c.map[0]);
    EXPECT_EQ(2, c.map[1]);
}

TEST(QueryPrune, ProximityGapAndSuffixOfOneOperand) {
    Cond c(3, {1});
    c.node('D', {0, 1, 2}, 'P');
    c.prune();
    ASSERT_EQ(1, c.out.count);
    EXPECT_EQ(2, c.out.nodes[0].count);
    EXPECT_EQ('P', c.out.nodes[0].suffix);
    EXPECT_EQ(2, c.recs[0].gap);  // the middle word's two characters

    Cond one(2, {1});
    one.node('A', {0, 1}, 'P');
    one.prune();
    EXPECT_EQ('S', one.out.nodes[0].suffix);
}

TEST(QueryPrune, NotKeepsAVoidPositiveOperandAndAllVoidYieldsNothing) {
    Cond n(2, {0});
    n.node('N', {0, 1});
    n.prune();
    ASSERT_EQ(1, n.out.count);
    EXPECT_EQ(2, n.out.nodes[0].count);

    Cond all(2, {0, 1});
    all.node('A', {0, 1});
    all.node('O', {2, 1});
    all.prune();
    EXPECT_EQ(0, all.st.retcode);
    EXPECT_EQ(0, all.out.count);
    EXPECT_EQ(0, all.wordCount);
    EXPECT_EQ(0, all.recCount);
}

TEST(QueryPrune, VoidSubConditionDropsOutOfItsParent) {
    Cond c(3, {0, 1});
    c.node('A', {0, 1});  // own 3, void
    c.node('O', {3, 2});  // keeps word 2 only
    c.prune();
    ASSERT_EQ(1, c.out.count);
    EXPECT_EQ('O', c.out.nodes[0].op);
    EXPECT_EQ(0, c.out.nodes[0].opnd[0]);
    EXPECT_EQ(1, c.out.nodes[0].own);
    EXPECT_EQ(2, c.map[0]);
    EXPECT_EQ(4, c.map[1]);
}

// A condition of a few records renumbers them on the stack, a long one on
// the heap: both keep every third word out and the rest in their order.
TEST(QueryPrune, ShortAndLongConditionsRenumberAlike) {
    for (int32_t w : {5, 40}) {
        SCOPED_TRACE(w);
        std::vector<int> voids;
        for (int32_t i = 0; i < w; i += 3) voids.push_back(i);
        Cond c(w, voids);
        std::vector<int32_t> all(static_cast<size_t>(w));
        for (int32_t i = 0; i < w; ++i) all[static_cast<size_t>(i)] = i;
        c.node('O', all);
        c.prune();
        ASSERT_EQ(0, c.st.retcode);
        ASSERT_EQ(1, c.out.count);
        const int32_t left = w - static_cast<int32_t>(voids.size());
        EXPECT_EQ(left, c.wordCount);
        EXPECT_EQ(left + 1, c.recCount);
        ASSERT_EQ(left, c.out.nodes[0].count);
        EXPECT_EQ(left, c.out.nodes[0].own);
        EXPECT_EQ(w, c.map[left]);  // the node, after the words
        for (int32_t k = 0, i = 0; i < w; ++i) {
            if (i % 3 == 0) continue;
            EXPECT_EQ(k, c.out.nodes[0].opnd[k]);
            EXPECT_EQ(i, c.map[k]);
            EXPECT_EQ(i, c.words[static_cast<size_t>(k)].cond_index);
            ++k;
        }
    }
}

}  // namespace
