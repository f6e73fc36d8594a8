/* Document deletion runs: one work area per index kind whose descriptors
 * hold the kind's deletion lists; new lists are written into the '#'
 * generation beside the current ones and switched into place by the
 * finish. */
#ifndef HVKDDOC_H
#define HVKDDOC_H

#include <stdint.h>

#include "hvkapi.h"

struct HvkWorkArea;

/* A deletion run's work area (untagged) for one kind; handed back even when
 * the removal of leftovers failed (the status tells). 11/1810. */
void hvk_DelDocOpen(HvkWorkArea** cwpp, const char* idxname, const char* idxdir, const char* letters,
                    const char* partName, HvkStatus* gsp);
/* Adds the numbers to the main and the supplementary deletion list of the
 * work area (loaded from the current lists on first use). */
void hvk_DelDocMark(HvkWorkArea* wa, int32_t n, const int32_t* docs, HvkStatus* gsp);
/* Writes the changed lists into the '#' generation where the part exists. */
void hvk_DelDocSaveLists(HvkWorkArea* wa, HvkStatus* gsp);
/* 'C' drops the new lists of both work areas; 'G' switches them in, both
 * kinds together, so that a failed move leaves every current list as it was.
 * Either area may be null. */
void hvk_DelDocFinishFiles(HvkWorkArea* full, HvkWorkArea* item, char letter, HvkStatus* gsp);
/* Frees a deletion run's work area and its lists; null does nothing. */
void hvk_DelDocFree(HvkWorkArea* wa);

#endif
