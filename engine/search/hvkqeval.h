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
#include "hvkrbld.h"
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

/* Evaluates the condition over one part after its words were evaluated:
 * prunes void operands, fills the word and node records from the compiled
 * condition, prepares the word cursors and field weights and runs the list
 * builder that fits. Works on copies; without failure every surviving
 * record is copied back to its place in recs (words then nodes). ctx is the
 * word-evaluation context, out the search's result output; docnum and
 * occnum run on across parts. Every word path is released on return. */
void hvk_EvalQuery(const HvkBuildPart* part, const HvkRankRequest* req, int32_t word_count,
                   HvkWordResult* recs, const HvkWordInfo* words, int32_t node_count,
                   const HvkCondNode* nodes, HvkResultOut* ctx, HvkResultOut* out, int32_t* docnum,
                   int32_t* occnum, const HvkSkipCallback* skip, HvkStatus* status);

#endif
