/* Index merge: the supplementary part and the main part's deletions folded
 * into a new main part in the '#' main generation, committed by renames
 * that a failure rolls back, or cancelled. One work area ("MERGEWRK") per
 * index kind. A main part of either format is read; the new one is always
 * sequential, so a commit over a block-format main part also removes the
 * block files beside it. */
#ifndef HVKMERGE_H
#define HVKMERGE_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkidesc.h"

struct HvkWorkArea;

/* Merge handle of the exports. */
struct HvkMergeHandle {
    HvkWorkArea* full;
    HvkWorkArea* item;
    int32_t fullStarted;
    int32_t itemStarted;
    /* The index and the linked copy the merge works on, committed whole. */
    char dir[HVK_IDX_TEXT];
    char name[HVK_IDX_TEXT];
    char temp[HVK_IDX_TEXT];
};

/* Commits ('G') or cancels ('C') the flagged merges and releases the
 * flagged work areas in every case. A merge whose live block files were
 * written directly (line-6 switch 'Y') cannot be cancelled: a cancel
 * commits it and answers 2/2023 ("Cancel denied"), so that the live index
 * is never left half merged. */
void hvk_DoMergeIndexFinish(HvkWorkArea* cwp1, HvkWorkArea* cwp2, int32_t started1, int32_t started2,
                            char proc, HvkStatus* gsp);

#endif

/* Starts and performs the merge of one index kind up to the new '#' main
 * generation. *cwpp receives the work area (null after a failure and for a
 * kind without a main part, which answers 20). A kind with nothing to merge
 * keeps its area with no inputs. */
void hvk_DoMergeIndex(HvkWorkArea** cwpp, const char* idxname, const char* outdir, const char* letters,
                      const char* partName, const char* wrkdir, const HvkSysParm* sysp,
                      HvkCellSetMarkFn setMark, HvkCellTestMarkFn testMark, int32_t cStatus,
                      HvkWorkArea* reuse, HvkStatus* gsp);
