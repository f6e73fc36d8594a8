// Ranking and proximity: full evaluation of hand-made documents, the
// delimiter-unit evaluation, proximity windows and the exact scores.
#include "engine/results/hvkrank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace {

struct Hit {
    int16_t word;
    int32_t pos;
    uint16_t len = 1;
    uint8_t weight = 100;
};

// One document of hand-made hits over words 0 .. words-1 and nodes after them.
struct Doc {
    int32_t words;
    std::vector<HvkResultEntry> hits;
    std::vector<HvkHitState> hs;
    std::vector<HvkEvalRec> recs;
    std::vector<HvkOpNode> nodes;
    std::vector<std::vector<int32_t>> opnds;
    std::vector<int32_t> units;  // delimiter positions of the document
    HvkRankRequest req{};
    float prox[2] = {0.2f, 0.5f};
    HvkEvalEnv env{};
    HvkStatus st{};

    Doc(int32_t w, std::vector<Hit> in) : words(w) {
        recs.resize(static_cast<size_t>(w) + 4);
        for (auto& r : recs) {
            r.type = 'W';
            r.weight = 1.0f;
            r.avg_factor = 1.0f;
            r.doc = 9;
            r.pos = 0x3fffffff;
        }
        for (const Hit& h : in) {
            hits.push_back(HvkResultEntry{9, h.pos, h.len, h.weight, 0, h.word, 0});
            HvkHitState s{};
            s.unit = -1;
            s.owner = h.word;
            s.active = 1;
            s.surviving = 1;
            hs.push_back(s);
            HvkEvalRec& r = recs[size_t(h.word)];
            r.wfreq += h.weight;
            if (h.pos < r.pos) r.pos = h.pos;
        }
        for (int32_t k = 0; k < w; ++k) {
            if (recs[size_t(k)].wfreq == 0) recs[size_t(k)].doc = 0x7fffffff;
        }
        req.prox = prox;
        req.way = 'S';
        env.req = nullptr;
        env.doc = 9;
        env.unit_ctx = this;
        env.unit_at = [](void* ctx, const HvkOpNode*, int32_t, int32_t pos, HvkDelimUnit* u, HvkStatus*) {
            auto* d = static_cast<Doc*>(ctx);
            u->start = 1;
            u->end = 0x3fffffff;
            u->unit = 1;
            for (int32_t b : d->units) {
                if (b <= pos) {
                    u->start = b;
                    ++u->unit;
                } else {
                    u->end = b;
                    break;
                }
            }
        };
    }
    // A node over operand records; returns its own index.
    int32_t node(uint8_t op, std::vector<int32_t> ops, uint8_t suffix = 'S') {
        int32_t own = words + int32_t(nodes.size());
        opnds.push_back(ops);
        HvkOpNode n{};
        n.op = op;
        n.suffix = suffix;
        n.count = int32_t(ops.size());
        n.own = own;
        n.weight_sum = float(ops.size());
        nodes.push_back(n);
        recs[size_t(own)].type = 0;
        recs[size_t(own)].wfreq = 0;
        return own;
    }
    HvkOpNode* linked() {
        for (size_t i = 0; i < nodes.size(); ++i) nodes[i].opnd = opnds[i].data();
        return nodes.data();
    }
    int eval(int32_t* kept = nullptr) {
        linked();
        int32_t n = int32_t(hits.size());
        int32_t target = -1;
        int r = hvk_EvalDoc(nodes.data(), int32_t(nodes.size()), hits.data(), hs.data(), &n, recs.data(),
                            words, &target, &env, &st);
        if (kept) *kept = n;
        return r;
    }
    float score() {
        hvk_RankScore(linked(), int32_t(nodes.size()), recs.data(), words, &req, 0, 0);
        return recs[size_t(nodes.back().own)].score;
    }
};

TEST(Ranking, AndStrictNeedsEveryWordFuzzyDoesNot) {
    Doc strict(2, {{0, 3}, {0, 7}});
    strict.node('A', {0, 1}, 'S');
    EXPECT_EQ(0, strict.eval());

    Doc fuzzy(2, {{0, 3}, {0, 7}});
    fuzzy.node('A', {0, 1}, 'F');
    fuzzy.req.flags = 0x01;
    fuzzy.env.req = &fuzzy.req;
    int32_t kept = 0;
    EXPECT_EQ(1, fuzzy.eval(&kept));
    EXPECT_EQ(2, kept);
    // word 0 scores 1 (weight 1), the missing word 0: 0.99 x mean + 0.01 x min.
    EXPECT_EQ((1.0f - 0.01f) * (1.0f / 2.0f) + 0.01f * 0.0f, fuzzy.score());
}

TEST(Ranking, NotStrictAndFuzzy) {
    Doc strict(2, {{0, 3}, {1, 5}});
    strict.node('N', {0, 1}, 'S');
    EXPECT_EQ(0, strict.eval());

    Doc fuzzy(2, {{0, 3}, {1, 5}});
    fuzzy.node('N', {0, 1}, 'F');
    fuzzy.req.flags = 0x01;
    fuzzy.env.req = &fuzzy.req;
    int32_t kept = 0;
    EXPECT_EQ(1, fuzzy.eval(&kept));
    EXPECT_EQ(1, kept);  // the negated word's hits do not stay
    EXPECT_EQ(0, fuzzy.hits[0].word);
    // b's hits still count in its frequency: it scores 1 and enters as 1 - 1.
    float s = fuzzy.score();
    EXPECT_EQ((1.0f - 0.01f) * ((1.0f + (1.0f - 1.0f)) / 2.0f) + 0.01f * 0.0f, s);
}

TEST(Ranking, OrKeepsTheHitsOfEveryWordAndTargetsTheLowestDocument) {
    Doc d(2, {{0, 3}, {1, 5}});
    d.node('O', {0, 1});
    int32_t kept = 0;
    EXPECT_EQ(1, d.eval(&kept));
    EXPECT_EQ(2, kept);
    EXPECT_EQ(200.0f, d.recs[0].wfreq + d.recs[1].wfreq);
}

TEST(Ranking, DelimiterUnitsStrict) {
    // Units: [1,10) [10,20) [20,...). a and b apart: no match.
    Doc apart(2, {{0, 3}, {1, 12}});
    apart.units = {10, 20};
    apart.node('D', {0, 1});
    EXPECT_EQ(0, apart.eval());

    // Unit 2 holds both; unit 1 holds only a, whose hit is dropped.
    Doc d(2, {{0, 3}, {0, 11}, {1, 14}});
    d.units = {10, 20};
    d.node('D', {0, 1});
    int32_t kept = 0;
    EXPECT_EQ(1, d.eval(&kept));
    ASSERT_EQ(2, kept);
    EXPECT_EQ(11, d.hits[0].pos);
    EXPECT_EQ(14, d.hits[1].pos);
    EXPECT_EQ(1, d.hs[0].surviving);
    EXPECT_EQ(1, d.hs[1].surviving);
    EXPECT_EQ(100.0f, d.recs[0].wfreq);  // only surviving hits count
    EXPECT_EQ(100.0f, d.recs[1].wfreq);
    EXPECT_EQ(2, d.nodes[0].found);
}

// A 'D' node claims the hits of its own operands only: the hits another
// one put in its units stay where that node's match took them. Here the
// OR holds by its first operand whatever the second's AND, whose 'D' node
// holds in another unit.
TEST(Ranking, DelimiterUnitsOfAnotherNodeAreNotClaimed) {
    // Units [1,10) [10,20): a b | c d; no e.
    Doc d(5, {{0, 3}, {1, 5}, {2, 12}, {3, 14}});
    d.units = {10, 20};
    const int32_t ab = d.node('D', {0, 1});
    const int32_t cd = d.node('D', {2, 3});
    const int32_t cde = d.node('A', {cd, 4});
    d.node('O', {ab, cde});
    int32_t kept = 0;
    EXPECT_EQ(1, d.eval(&kept));
    ASSERT_EQ(2, kept);
    EXPECT_EQ(3, d.hits[0].pos);
    EXPECT_EQ(5, d.hits[1].pos);
}

TEST(Ranking, DelimiterUnitsFuzzyShares) {
    Doc d(2, {{0, 3}, {0, 11}, {1, 14}});
    d.units = {10, 20};
    d.node('D', {0, 1}, 'F');
    int32_t kept = 0;
    EXPECT_EQ(1, d.eval(&kept));
    EXPECT_EQ(0.5f, d.hs[0].carried);  // one of two operands in its unit
    EXPECT_EQ(1.0f, d.hs[1].carried);
    EXPECT_EQ(150.0f, d.recs[0].wfreq);
}

float proximity(std::vector<Hit> hits, std::vector<int32_t> gaps = {}) {
    Doc d(2, hits);
    for (size_t i = 0; i < gaps.size(); ++i) d.recs[i].gap = gaps[i];
    int32_t own = d.node('A', {0, 1}, 'P');
    (void)own;
    d.nodes[0].opnd = d.opnds[0].data();
    return hvk_ProxScore(d.recs.data(), d.hits.data(), d.hs.data(), int32_t(d.hits.size()), &d.nodes[0],
                         &d.req, 0.0f);
}

TEST(Ranking, ProximityWindows) {
    EXPECT_EQ(1.0f, proximity({{0, 10}, {1, 11}}));
    EXPECT_EQ(0.8f, proximity({{1, 10}, {0, 11}}));
    EXPECT_EQ(100.0f / 102.0f * 2.0f / 2.0f, proximity({{0, 10}, {1, 13}}));
    EXPECT_EQ(1.0f, proximity({{0, 10}, {1, 13}}, {2}));  // a dropped word of 2 fills the gap
    EXPECT_EQ(0.0f, proximity({{0, 10}, {1, 1012}}));     // more than 1000 positions apart
    // The nearest hit on each side of the first word's: 1011 (far) and 5
    // (before it, out of condition order).
    EXPECT_EQ(0.8f * (100.0f / 104.0f) * 2.0f / 2.0f, proximity({{1, 5}, {0, 10}, {1, 1011}}));
}

TEST(Ranking, ProximityLeavesOutAnOperandOfThree) {
    Doc d(3, {{0, 10}, {1, 11}, {2, 5000}});
    d.node('A', {0, 1, 2}, 'P');
    d.nodes[0].opnd = d.opnds[0].data();
    float v = hvk_ProxScore(d.recs.data(), d.hits.data(), d.hs.data(), 3, &d.nodes[0], &d.req, 0.0f);
    EXPECT_EQ(1.0f * (100.0f / 100.0f) * 2.0f / 3.0f, v);
}

// The proximity value as the rule states it, written apart from the
// production search: a window is the chosen hit of each operand (or none),
// fit is tested against every chosen hit, and a window's value is computed
// from its hits sorted by position. Candidates are found by scanning every
// hit, where production bisects.
struct RuleProx {
    const HvkEvalRec* recs;
    const HvkResultEntry* hits;
    const HvkHitState* hs;
    int32_t count;
    const HvkOpNode* node;
    float firstWeight;
    float best = 0.0f;
    std::vector<int32_t> chosen;  // per operand: hit index or -1

    int32_t ops() const { return node->count; }
    bool counts(int32_t k, int32_t op) const {
        return hits[k].len != 0 && hs[k].active && hs[k].owner == node->opnd[op];
    }
    int64_t start(int32_t k) const { return hits[k].pos; }
    int64_t end(int32_t k) const { return int64_t(hits[k].pos) + hits[k].len; }
    bool fits(int32_t k) const {
        for (int32_t j : chosen)
            if (j >= 0 && start(k) < end(j) && start(j) < end(k)) return false;
        return true;
    }
    void evaluate() {
        std::vector<std::pair<int32_t, int32_t>> window;  // (hit, operand)
        for (int32_t op = 0; op < ops(); ++op)
            if (chosen[size_t(op)] >= 0) window.push_back({chosen[size_t(op)], op});
        const size_t m = window.size();
        if (m < 2) return;
        // Pair k's gap: the k-th operand with a hit, and the operands without
        // one up to the next operand with a hit.
        std::vector<int64_t> pairGap;
        for (size_t w = 0; w + 1 < m; ++w) {
            int64_t g = 0;
            for (int32_t op = window[w].second; op < window[w + 1].second; ++op)
                g += recs[node->opnd[op]].gap;
            pairGap.push_back(g);
        }
        std::vector<int32_t> byPos;
        for (const auto& h : window) byPos.push_back(h.first);
        std::sort(byPos.begin(), byPos.end(), [&](int32_t a, int32_t b) { return start(a) < start(b); });
        double G = 0;
        float b = 1.0f;
        for (size_t w = 1; w < m; ++w) {
            const int32_t e = byPos[w - 1], l = byPos[w];
            G += double(std::llabs(start(l) - start(e) - hits[e].len - pairGap[w - 1]));
            if (hits[l].word < hits[e].word) b -= firstWeight / float(ops() - 1);
        }
        const float v = b * (100.0f / (float(G) + 100.0f)) * float(m) / float(ops());
        best = std::max(best, v);
    }
    // The nearest earlier operand's hit.
    int32_t anchor(int32_t op) const {
        for (int32_t q = op - 1; q >= 0; --q)
            if (chosen[size_t(q)] >= 0) return chosen[size_t(q)];
        return -1;
    }
    void tryHit(int32_t op, int32_t k, int32_t r) {
        chosen[size_t(op)] = k;
        search(op + 1, r);
        chosen[size_t(op)] = -1;
    }
    void search(int32_t op, int32_t r) {
        if (op == ops()) return evaluate();
        if (recs[node->opnd[op]].wfreq != 0.0f) {
            const int32_t P = anchor(op);
            if (P < 0) {
                for (int32_t k = 0; k < count; ++k)
                    if (counts(k, op)) tryHit(op, k, r);
            } else {
                int32_t after = -1, before = -1;
                for (int32_t k = 0; k < count; ++k) {
                    if (!counts(k, op)) continue;
                    if (after < 0 && start(k) > start(P)) after = k;
                    if (start(k) < start(P)) before = k;  // the last one before P
                }
                const bool sameUnit = node->op == 'D';
                if (after >= 0 && start(after) <= end(P) + 1000 &&
                    (!sameUnit || hs[after].unit == hs[P].unit) && fits(after))
                    tryHit(op, after, r);
                if (before >= 0 && end(before) >= start(P) - 1000 &&
                    (!sameUnit || hs[before].unit == hs[P].unit) && fits(before))
                    tryHit(op, before, r);
            }
        }
        if (r >= 3 && float(r - 1) / float(ops()) > best) search(op + 1, r - 1);
    }
    float run(float startValue) {
        best = startValue;
        const int32_t c = ops();
        if (c < 2) return best;
        chosen.assign(size_t(c), -1);
        if (recs[node->opnd[0]].wfreq != 0.0f)
            for (int32_t k = 0; k < count; ++k)
                if (counts(k, 0)) tryHit(0, k, c);
        if (c > 2 && best < float(c - 1) / float(c)) search(1, c - 1);
        return best;
    }
};

// Random documents: hits mostly in position order (ties included), some
// out of order, inactive, of length 0, owned by a node, in delimiter units;
// operands absent, gaps of dropped words, 2 to 5 operands, 'A' and 'D'.
TEST(Ranking, ProximityCandidatesMatchAFullScan) {
    uint32_t seed = 12345;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int32_t checked = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        const int32_t c = 2 + int32_t(rnd(4));
        const int32_t n = int32_t(rnd(trial % 10 == 0 ? 400 : 40));
        const int32_t spread = trial % 3 == 0 ? 30 : trial % 3 == 1 ? 600 : 4000;
        std::vector<HvkResultEntry> hits;
        std::vector<HvkHitState> hs;
        int32_t pos = 1 + int32_t(rnd(20));
        for (int32_t k = 0; k < n; ++k) {
            pos += int32_t(rnd(uint32_t(spread / 10 + 2))) - (rnd(8) == 0 ? 1 : 0);
            int32_t p = trial % 4 == 3 && rnd(6) == 0 ? 1 + int32_t(rnd(uint32_t(pos + 1))) : pos;
            int16_t w = int16_t(rnd(uint32_t(c + 1)));
            uint16_t len = uint16_t(rnd(10) == 0 ? 0 : 1 + rnd(4));
            hits.push_back(HvkResultEntry{9, p, len, 100, 0, w, 0});
            HvkHitState s{};
            s.owner = w;  // word c stands for a hit some node claimed
            s.active = rnd(7) != 0;
            s.unit = int32_t(p / 500);
            hs.push_back(s);
        }
        std::vector<HvkEvalRec> recs(static_cast<size_t>(c) + 1);
        for (int32_t w = 0; w < c; ++w) {
            recs[size_t(w)].wfreq = rnd(8) == 0 ? 0.0f : 100.0f;
            recs[size_t(w)].gap = rnd(4) == 0 ? int32_t(rnd(3)) : 0;
        }
        std::vector<int32_t> opnd(static_cast<size_t>(c));
        for (int32_t w = 0; w < c; ++w) opnd[size_t(w)] = w;
        HvkOpNode node{};
        node.op = rnd(3) == 0 ? 'D' : 'A';
        node.suffix = 'P';
        node.count = c;
        node.opnd = opnd.data();
        float pr[2] = {0.2f, 0.5f};
        HvkRankRequest req{};
        req.prox = pr;
        const float start = rnd(5) == 0 ? 0.3f : 0.0f;
        RuleProx rule{recs.data(), hits.data(), hs.data(), n, &node, 0.2f, 0.0f, {}};
        const float want = rule.run(start);
        const float got = hvk_ProxScore(recs.data(), hits.data(), hs.data(), n, &node, &req, start);
        ASSERT_EQ(want, got) << "trial " << trial;
        if (want > start) ++checked;
    }
    EXPECT_GT(checked, 1000);  // most documents have a window at all
}

TEST(Ranking, WordScores) {
    Doc d(1, {{0, 3}});
    d.node('O', {0});
    d.req.flags = 0x20;
    d.recs[0].part_docs = 3;
    hvk_WordWeightsSet(d.recs.data(), 1, 3, &d.req);
    EXPECT_EQ(0.5f, d.recs[0].weight);
    hvk_RankScore(d.linked(), 1, d.recs.data(), 1, &d.req, 0, 0);
    EXPECT_EQ(0.35f + (1.0f - 0.35f) * 0.5f, d.recs[0].score);
    EXPECT_NEAR(0.675, d.recs[0].score, 1e-6);
    d.recs[0].weight = 1.0f;
    hvk_RankScore(d.linked(), 1, d.recs.data(), 1, &d.req, 0, 0);
    EXPECT_EQ(1.0f, d.recs[0].score);

    // Length normalisation: tf 100 and p + l = 0 give the length term 0.3.
    d.req.flags = 0x10;
    hvk_RankScore(d.linked(), 1, d.recs.data(), 1, &d.req, 0, 0);
    float L = 1024.0f * 0.3f / 1024.0f;
    EXPECT_EQ(
        0.35f + (1.0f - 0.35f) * (0.3f + ((1.0f - 0.3f) * 100.0f / 100.0f) / (100.0f / 100.0f + L)) * 1.0f,
        d.recs[0].score);
    EXPECT_NEAR(0.35 + 0.65 * (0.3 + 0.7 / 1.3), d.recs[0].score, 1e-6);

    d.recs[0].type = 'D';
    hvk_RankScore(d.linked(), 1, d.recs.data(), 1, &d.req, 0, 0);
    EXPECT_EQ(1.0f, d.recs[0].score);
}

// The score of a plain AND from its words' counts alone is the full
// score's bit for bit: every flag set, one to four words, their document
// weights, counts from one hit to the largest exact sum, and last hits near
// and far (a pruning that trusts the counted score must never rank a
// document otherwise than the full score would).
TEST(Ranking, CountedScoresAreTheFullScoresOfPlainHits) {
    const int32_t counts[] = {1, 2, 3, 7, 40, 1000, (1 << 24) / 100};
    const int32_t lasts[][2] = {{1, 1}, {9, 3}, {250, 7}, {70000, 1}, {0x3ffffffd, 2}};
    int checked = 0;
    for (uint8_t flags : {0x31, 0x30, 0x21, 0x20, 0x11, 0x10, 0x01, 0x00})
        for (int32_t words = 1; words <= 4; ++words)
            for (size_t c = 0; c < std::size(counts); ++c)
                for (const auto& last : lasts) {
                    Doc d(words, {});
                    std::vector<int32_t> ops, hits;
                    for (int32_t w = 0; w < words; ++w) {
                        ops.push_back(w);
                        // Counts and weights differ from word to word.
                        const int32_t k = counts[(c + static_cast<size_t>(w) * 3) % std::size(counts)];
                        hits.push_back(k);
                        d.recs[size_t(w)].part_docs = 1 + 37 * w;
                        d.recs[size_t(w)].wfreq = static_cast<float>(100 * k);
                    }
                    d.node('A', ops);
                    d.req.flags = flags;
                    hvk_WordWeightsSet(d.recs.data(), words, 530, &d.req);
                    HvkOpNode* node = d.linked();
                    const float counted =
                        hvk_RankScoreCounted(node, d.recs.data(), hits.data(), &d.req, last[0], last[1]);
                    hvk_RankScore(node, 1, d.recs.data(), words, &d.req, last[0], last[1]);
                    ASSERT_EQ(d.recs[size_t(node->own)].score, counted)
                        << "flags " << int{flags} << " words " << words << " count " << counts[c] << " last "
                        << last[0];
                    ++checked;
                }
    EXPECT_EQ(8 * 4 * 7 * 5, checked);
}

TEST(Ranking, NodeScoresWithHitFactorsAndProximity) {
    // Flag 0x01: word scores 1.0 weighted by their hit factors 0.2 and 0.8.
    Doc d(2, {{0, 3}, {1, 9}});
    d.node('O', {0, 1});
    d.req.flags = 0x01;
    d.recs[0].avg_factor = 0.2f;
    d.recs[1].avg_factor = 0.8f;
    d.recs[2].avg_factor = 1.0f;
    float mean = (0.2f + 0.8f) / 2.0f;
    EXPECT_EQ((1.0f - 0.99f) * mean + 0.99f * 0.8f, d.score());

    // Suffix 'P': the proximity share is mixed in double precision.
    Doc p(2, {{0, 10}, {1, 11}});
    p.node('A', {0, 1}, 'P');
    p.req.flags = 0x01;
    p.env.req = &p.req;
    ASSERT_EQ(1, p.eval());
    EXPECT_EQ(1.0f, p.recs[2].prox);
    float a = (1.0f - 0.01f) * 1.0f + 0.01f * 1.0f;
    float want = static_cast<float>((1.0 - 0.5) * a + static_cast<double>(0.5f * 1.0f));
    EXPECT_EQ(want, p.score());
}

}  // namespace

// A node whose field table holds more passes than a 16-bit counter reaches
// still ends; the hit lies in the last field only.
TEST(Ranking, FieldPassesBeyondSixteenBitsEnd) {
    Doc d(1, {{0, 3}});
    d.node('A', {0});
    std::vector<HvkFieldWeightEntry> list(40000);
    for (size_t i = 0; i < list.size(); ++i) list[i] = {uint16_t(i + 1), 100, 1.0f};
    HvkFieldWeights fw{};
    fw.list = list.data();
    fw.count = int32_t(list.size());
    d.recs[size_t(d.nodes[0].own)].fields = &fw;
    d.env.field_ctx = nullptr;
    d.env.mark_field = [](void*, const HvkOpNode*, uint16_t u, const HvkResultEntry*, HvkHitState* hs,
                          int32_t count, HvkStatus*) {
        for (int32_t k = 0; k < count; ++k) hs[k].active = u == 40000 ? 1 : 0;
    };
    int32_t kept = 0;
    EXPECT_EQ(1, d.eval(&kept));
    EXPECT_EQ(1, kept);
}
