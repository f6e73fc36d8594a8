// The selectivity estimate: the arithmetic that turns the document counts
// of a condition's words into the expected number of matching documents of
// one index part, without evaluating a hit list.
#pragma once

#include <cstdint>

#include "hvkhcomm.h"

// Estimate of one part over the evaluation form of hvk_BuildCondNodes.
//
// counts[w] is the document count of word entry w, -1 when the word's path
// could not count it; counts are first brought into 0..docCount (-1 and
// anything above become docCount, a negative document count is taken as 0).
// Nodes are taken in their order, children before parents, and each node's
// count goes into nodeCounts[n] when nodeCounts is given:
//   'A', 'D'  the smallest operand count;
//   'O'       the sum of the operand counts, held to docCount after each
//             addition;
//   'N'       the count of the first operand, except for a NOT that opens the
//             condition on a whole-document word (node 0 and word 0 of type
//             'D'): docCount less the count of its second operand;
//   other     0.
// The result is the count of the last node (with no node, that of word 0;
// with no word, 0). counts is modified in place.
int32_t hvk_SelEstimatePart(int32_t* counts, int32_t wordCount, const HvkWordInfo* words,
                            const HvkCondNode* nodes, int32_t nodeCount, int32_t docCount,
                            int32_t* nodeCounts);
