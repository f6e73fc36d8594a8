/* The rows of a table search function over every part of an index, as the
 * host unites the rows of the function run on each partition: the parts'
 * hits one after another in the order of their partitions, each with the
 * count and score its own part gave; sorted by key when the search looks
 * keys up. The total is the sum of the parts' totals.
 *
 * The united hit array is new (C run-time allocator, as every hit array);
 * the hits still point into their parts' key buffers and position lists,
 * which the united result keeps as its blocks, one pair a part. */
#ifndef LIB_UE_TVXUE_UNION_H
#define LIB_UE_TVXUE_UNION_H

#include <stddef.h>
#include <stdint.h>

#include "tvxudf_search.h"

struct TvxPartBlocks {
    unsigned char* keyBuffer;
    TvxPositionPair* positionList;
};

/* Unites the results of partCount parts (hits of elementSize bytes) into
 * `united`, with no key buffer or position list of its own, and their
 * blocks into *blocks (host allocator, partCount pairs). On success the
 * parts' results are left empty; on failure (the error recorded: 105,
 * reason 10 to 12, or the sort's) they stay the parts'. */
uint32_t TvxUniteParts(TvxSearchResult* parts, int32_t partCount, size_t elementSize, bool byKey,
                       TvxSearchResult* united, TvxPartBlocks** blocks, TvxErrorInfo* error);

/* Frees the blocks of a united result (null is none). */
void TvxFreePartBlocks(TvxPartBlocks* blocks, int32_t count);

#endif
