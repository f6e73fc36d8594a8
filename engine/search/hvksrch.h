/* Search driver pieces that stand on the request alone: the checks of a
 * search request and of its result record, the empty result, and the
 * estimate-mode combination of word counts along the operator nodes. */
#ifndef HVKSRCH_H
#define HVKSRCH_H

#include "hvkhcomm.h"
#include "hvkopen.h"
#include "hvkrank.h"

/* Result record checks; resets the counts and, for a memory result, the
 * result handle. */
void hvk_ResultRecCheck(HvkResult* resp, HvkStatus* status);

/* All request checks, in order; the first failure is recorded. */
void hvk_SearchArgsCheck(int32_t word_count, const HvkWordInfo* words, int32_t node_count,
                         const HvkCondNode* nodes, const HvkRankRequest* req, HvkResult* resp,
                         const char* freq_file, const HvkResult* scope, const HvkSkipCallback* skip,
                         HvkStatus* status);

/* An empty result of the form resp asks for (an empty result file, with
 * its header for type 4; no result set for a memory result). */
void hvk_ResultMakeEmpty(HvkOpenIndex* oi, HvkResult* resp, HvkStatus* status);

/* Estimate of one part: counts holds one entry per record (words first,
 * then one per node at its own index); word counts of -1 or above
 * part_docs become part_docs. Returns the last node's count. */
int32_t hvk_EstimateNodes(int32_t* counts, int32_t word_count, const HvkWordInfo* words,
                          const HvkCondNode* nodes, int32_t node_count, int32_t part_docs);

#endif
