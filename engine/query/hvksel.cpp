// Selectivity arithmetic over the evaluation form.
#include "hvksel.h"

#include <cstdlib>
#include <vector>

namespace {

// Takes the value in 64 bits so that the sum or difference of two counts is formed without
// overflow before it is held to the range. With docCount 100, 70 + 60 arrives as 130 and leaves as
// 100.
int32_t capped(int64_t v, int32_t docCount) {
    if (v < 0) return 0;
    return v > docCount ? docCount : static_cast<int32_t>(v);
}

}  // namespace

int32_t hvk_SelEstimatePart(int32_t* counts, int32_t wordCount, const HvkWordInfo* words,
                            const HvkCondNode* nodes, int32_t nodeCount, int32_t docCount,
                            int32_t* nodeCounts) {
    if (docCount < 0) docCount = 0;
    for (int32_t w = 0; w < wordCount; ++w)
        counts[w] = counts[w] < 0 ? docCount : capped(counts[w], docCount);
    if (nodeCount <= 0 || nodes == nullptr) return wordCount > 0 ? counts[0] : 0;

    std::vector<int32_t> local;
    // Later nodes read the counts of earlier ones, so a buffer is needed even when the caller
    // wants none back.
    if (nodeCounts == nullptr) {
        local.assign(static_cast<size_t>(nodeCount), 0);
        nodeCounts = local.data();
    }
    // An operand below the word count is a word entry, from there on a node
    // that came earlier; anything else counts as nothing found.
    auto operand = [&](int32_t n, int32_t x) -> int32_t {
        if (x >= 0 && x < wordCount) return counts[x];
        int32_t k = x - wordCount;
        // Only nodes before n have their count by now. With 3 words, operand 4 is node 1 and can
        // be read from node 2 on.
        if (k >= 0 && k < n) return nodeCounts[k];
        return 0;
    };
    const bool leadingNot = wordCount > 0 && words != nullptr && words[0].wi.type == 'D';
    for (int32_t n = 0; n < nodeCount; ++n) {
        const HvkCondNode& node = nodes[n];
        int32_t c = 0;
        switch (node.Operator.op) {
            case 'A':
            case 'D':
                for (int32_t j = 0; j < node.opnd_count; ++j) {
                    int32_t v = operand(n, node.opnd[j]);
                    // The first operand is taken unconditionally; otherwise the starting 0 would
                    // win every minimum.
                    if (j == 0 || v < c) c = v;
                }
                break;
            case 'O':
                for (int32_t j = 0; j < node.opnd_count; ++j)
                    c = capped(int64_t{c} + operand(n, node.opnd[j]), docCount);
                break;
            case 'N':
                if (node.opnd_count < 1) break;
                // With docCount 100 and a second operand of 30 the result is 70.
                if (n == 0 && leadingNot && node.opnd_count > 1)
                    c = capped(int64_t{docCount} - operand(n, node.opnd[1]), docCount);
                else
                    c = operand(n, node.opnd[0]);
                break;
            default:
                break;
        }
        nodeCounts[n] = c;
    }
    return nodeCounts[nodeCount - 1];
}
