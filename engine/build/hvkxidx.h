/* The vocabulary index (X-index) of a part: every variable key of sub-part
 * 0 is a document, numbered by its record number within the variable-key
 * region, whose text (the key between a start and an end marker unit) is
 * indexed by groups of key units. Built with the run's pattern buffer and
 * merge tree, whose state it saves and puts back. */
#ifndef HVKXIDX_H
#define HVKXIDX_H

#include "hvkcrun.h"

#define HVK_XTEXT 774

/* How the variable keys of one input of a two-part merge were renumbered:
 * key record number k becomes k + the shift of the first pair whose key
 * record number is at least k; the last pair serves beyond the end. */
struct HvkKeyMap {
    int32_t (*pairs)[2]; /* (last key record number, shift) */
    int32_t count;
    int32_t cap;
};
/* 11/609 when the pairs cannot grow (by 1024). */
void hvk_KeyMapAdd(HvkKeyMap* map, int32_t keyrec, int32_t shift, HvkStatus* status);
void hvk_KeyMapFree(HvkKeyMap* map);

/* Merges the vocabulary indexes a and b (either may be null) into out,
 * renumbering their documents with the key maps. The test callback is the
 * run's class test (unused by the merge itself, kept for its callers). */
void hvk_XIndexMerge(HvkIndexDesc* a, HvkIndexDesc* b, HvkKeyMap* maps, HvkIndexDesc* out, char display,
                     HvkCellTestMarkFn classTest, HvkStatus* status);

void hvk_BasicInfoShapeCopy(const HvkBasicInfo* src, HvkBasicInfo* dst);
/* The character normalizer of a part's vocabulary as its creation chose it
 * from the code page and disable flags the part records; null when the
 * disable flags turn folding off. */
HvkCellMarkFn hvk_XIndexFolderFor(const HvkBasicInfo* info);
void hvk_XIndexCreate(HvkIndexDesc* source, HvkWorkArea* wa, HvkIndexDesc* xdesc, HvkStatus* status);

#endif
