/* Index-level maintenance of one index name in one index directory: delete,
 * rename or move, copy, the directory of a copy, and the basic information
 * of an index kind. Built from the descriptor, existence and file-set
 * operations; every path comes from hvk_MakeIndexPath. */
#ifndef HVKIMNT_H
#define HVKIMNT_H

#include <stdint.h>

#include "hvkapi.h"

/* Deletes one index kind (main part, then supplementary part, both
 * sub-parts). func 0 as the exports pass it; non-zero keeps the main part
 * and answers 20 for a missing supplementary part. Returns the return code.
 * A missing main part gives 20 and whatever parts exist are still removed. */
int32_t hvk_DoDeleteIndex(uint8_t func, const char* idxname, const char* idxdir, const char* letters,
                          const char* partName, HvkStatus* gsp);

/* which: 1 full text only, 2 item only (new name in idxdir; newdir unused),
 * 3 the whole index directory moved to newdir/newname. letters and parts
 * hold both kinds, full text first. */
void HVK_renameIndex(const char* idxname, const char* idxdir, const char* const letters[2],
                     const char* const parts[2], const char* newname, const char* newdir, uint8_t which,
                     HvkStatus* gsp);

/* Copies one index kind to newname in newdir; what was copied before a
 * failure stays. */
void HVK_copyIndex(const char* idxname, const char* idxdir, const char* letters, const char* partName,
                   const char* newname, const char* newdir, HvkStatus* gsp);

/* Creates idxdir/idxname with its missing parents; 0 when it did. An index
 * directory that exists already, or cannot be created, is 140/2319. */
int32_t hvk_IndexDirMake(const char* idxname, const char* idxdir, HvkStatus* gsp);

/* The highest document number of the kind over main and supplementary part,
 * -1 on failure; cparmp (may be null) receives the main part's recorded
 * create parameters, docnum (two int32, may be null) the document counts of
 * main and supplementary part. */
int32_t HVK_getIndexBasicInfo(const char* idxname, const char* idxdir, const char* letters,
                              const char* partName, HvkIndexInfo* cparmp, int32_t* docnum, HvkStatus* gsp);

#endif
