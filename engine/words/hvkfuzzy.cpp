/*
 * Computes the scores for a chain of word pieces using arithmetic on its arguments alone, with no
 * state kept between calls. The caller starts cost and coverage, lets hvk_FuzzyLinkAdd add to them
 * link by link, and passes the totals to hvk_FuzzyChainSimilarity. The other two functions are
 * bounds that need no chain.
 */
#include "hvkfuzzy.h"

#include <stddef.h>

#include <vector>

namespace {

int32_t weightsFrom(const HvkFuzzyLink* l, int32_t from) {
    if (l->weights == nullptr) {
        // Without per-character weights every character weighs 100.
        int32_t n = l->key_len - (from > 0 ? from : 0);
        return n > 0 ? 100 * n : 0;
    }
    int32_t s = 0;
    for (int32_t i = from > 0 ? from : 0; i < l->key_len; ++i) s += l->weights[i];
    return s;
}

}  // namespace

int hvk_FuzzyLinkAdd(const HvkFuzzyLink* prev, const HvkFuzzyLink* next, int32_t g, int32_t* cost,
                     int32_t* coverage, int* bound) {
    const int32_t d = next->pos - prev->pos;
    const int32_t k1 = prev->key_len;
    int32_t addCost = 0;
    int32_t addCov = 0;
    if (next->word_class) {
        int32_t x = k1 - prev->after - next->before - d;
        int32_t gap = (x < 0 ? x : 0) + g;
        int32_t limit = prev->word_class ? HVK_FZ_GAP_WORDCLASS : HVK_FZ_GAP_GROUP;
        int32_t per = prev->word_class ? HVK_FZ_COST_WORDCLASS : HVK_FZ_COST_GROUP;
        if (-gap > limit) return 1;
        // Stop-word characters may leave the gap positive: no negative cost.
        if (gap < 0) addCost += 100 * per * -gap;
        addCov += next->mark;
        *bound = gap < 0;
    } else {
        // Positive for an overlap in the document, negative for a gap: key length 3 and a distance
        // of 4 give -1.
        int32_t gap = k1 - prev->after - d + g;
        if (-gap > HVK_FZ_GAP_GROUP) return 1;
        // The overlap expected from the word. If the document shows none, those characters are
        // charged and left out of the coverage.
        int32_t o = k1 - (next->start - prev->start) + g;
        if (gap < 1) {
            addCost += 100 * HVK_FZ_COST_GROUP * -gap;
            if (o < 1) {
                addCov += next->mark;
            } else {
                addCost += 100 * HVK_FZ_COST_OVERLAP * o;
                addCov += weightsFrom(next, o);
            }
        } else {
            addCov += weightsFrom(next, gap);
        }
        *bound = gap < 1;
    }
    *cost += addCost;
    *coverage += addCov + 100 * g;
    return 0;
}

int32_t hvk_FuzzyChainSimilarity(int32_t cost, int32_t coverage, int32_t l) {
    if (l <= 0) return 0;
    // For l = 5, coverage 500 and cost 1800 this is (2700000 - 180000) / 27000 = 93. The 64-bit
    // type keeps the products from overflowing.
    int64_t num = -100LL * cost + static_cast<int64_t>(HVK_FZ_COVERAGE_WEIGHT) * 100 * coverage;
    return static_cast<int32_t>(num / (static_cast<int64_t>(l) * 5400));
}

int hvk_FuzzyCoverageEnough(const int32_t* span_start, const int32_t* span_end, int32_t count, int32_t l,
                            int32_t p, int32_t stop_coverage, int32_t* coverage) {
    // Flags make overlapping spans count each character once.
    std::vector<uint8_t> covered(l > 0 ? static_cast<size_t>(l) : 0, 0);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = span_start[i] < 0 ? 0 : span_start[i]; c < span_end[i] && c < l; ++c) covered[c] = 1;
    int32_t sum = stop_coverage;
    for (uint8_t v : covered) sum += v ? 100 : 0;
    *coverage = sum;
    return sum >= l * p;
}

// Adding 99 rounds the need up: l = 7 and p = 80 require 6, leaving 1.
int32_t hvk_FuzzyAllowedMisses(int32_t l, int32_t p) { return l - (l * p + 99) / 100; }
