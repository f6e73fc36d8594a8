/* Result list building: the pieces of the list builders that stand on the
 * result output alone — operator flags, the simple evaluation, hit
 * compaction, the ranking key, the ranking heap with its free hit ranges
 * and the heap finish.
 *
 * Ranking heap: out->ranked holds out->ranked_count HvkRankedDoc records as
 * a binary heap whose root is the weakest kept document. Strength: ranking
 * key (unsigned, higher stronger), then score (higher stronger), then
 * document number (lower stronger). out->rank_threshold holds the root's key
 * (as uint32 bits) once the heap has been full.
 *
 * Free hit ranges: the hit ranges of documents that left the heap, kept in
 * the memory list itself; the first entry of a free range holds its
 * previous range, next range and length (three int32), out->free_hits the
 * first range (-1 none). */
#ifndef HVKRLIST_H
#define HVKRLIST_H

#include "hvkrank.h"

#define HVK_HEAP_FIRST 5461
#define HVK_HEAP_STEP 2730
#define HVK_HEAP_MAX 89478484

/* Returns the simple flag; *flags gets the operator flags. */
int hvk_OpFlagsGet(const HvkOpNode* nodes, int32_t node_count, const HvkEvalRec* recs, uint8_t* flags,
                   HvkStatus* status);
/* The evaluation of a condition of at most one node without NOT,
 * proximity lists of fields or both AND and OR; keeps every hit. The
 * interrupt test, when given, is asked by the proximity search. */
int hvk_EvalSimple(HvkOpNode* nodes, int32_t node_count, const HvkResultEntry* hits, const HvkHitState* hs,
                   int32_t count, HvkEvalRec* recs, int32_t* target, const HvkRankRequest* req,
                   HvkStatus* status, HvkInterrupt* intr = nullptr);
void hvk_HitsCompact(HvkResultEntry* hits, int32_t* count);
/* Ranking key of a document; *cbvalue gets the callback's value. */
uint32_t hvk_RankKeyGet(int32_t doc, const HvkRankRequest* req, int32_t* cbvalue);
/* Offers x to the heap (x->first may be changed to a free range). 0 kept,
 * 1 rejected. */
int hvk_RankHeapInsert(HvkRankedDoc* x, int32_t limit, HvkResultOut* out, HvkStatus* status);
/* Whether hvk_RankHeapInsert would keep x, without offering it. */
bool hvk_RankHeapTakes(const HvkRankedDoc* x, int32_t limit, HvkResultOut* out);
/* The document hvk_RankHeapInsert pushes out to keep a stronger one: the
 * root of a full heap; null while the heap has room. */
const HvkRankedDoc* hvk_RankHeapWeakest(HvkResultOut* out, int32_t limit);
/* Document i of the heap (i < out->ranked_count), in the heap's order. */
const HvkRankedDoc* hvk_RankHeapAt(HvkResultOut* out, int32_t i);
void hvk_HitRangeFree(HvkResultOut* out, int32_t first, int32_t count);
int32_t hvk_HitRangeAlloc(HvkResultOut* out, int32_t count);
/* Strongest first. */
void hvk_RankedDocsSort(HvkRankedDoc* docs, int32_t count);
void hvk_RankHeapFinish(const HvkRankRequest* req, HvkResultOut* out, int32_t* docnum, HvkStatus* status);

#endif
