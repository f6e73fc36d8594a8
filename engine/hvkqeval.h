/* Query evaluation: pruning of void operands from the compiled condition
 * into the evaluation nodes the list builders walk.
 *
 * Records (HvkWordResult) are indexed as the compiled condition indexes
 * them: words 0 .. word count - 1, then one per compiled node at its own
 * index. Pruning removes the records no surviving node uses and renumbers
 * the rest; map[new index] gives each record's index before the pruning. */
#ifndef HVKQEVAL_H
#define HVKQEVAL_H

#include "hvkhcomm.h"
#include "hvkrank.h"
#include "hvkweval.h"

/* Evaluation nodes and their operand slots, in one block. */
struct HvkEvalNodes {
    HvkOpNode* nodes;
    int32_t count;
};

/* Steps of the pruning: drops void operands (a void operand of a NOT stays
 * when an operand that is not void follows it), adds the length in
 * characters of a dropped word to the gap of the operand kept before it,
 * marks nodes that keep nothing void, removes unused records (releasing
 * their word paths through ctx) and renumbers. cell_width: the character
 * width of sub-part 0. */
void hvk_QueryPrune(const HvkCondNode* cnodes, int32_t node_count, HvkWordResult* recs, int32_t* map,
                    int32_t* rec_count, HvkWordInfo* words, int32_t* word_count, HvkEvalNodes* out,
                    int32_t cell_width, HvkResultOut* ctx, HvkStatus* status);
void hvk_EvalNodesFree(HvkEvalNodes* nodes);

#endif
