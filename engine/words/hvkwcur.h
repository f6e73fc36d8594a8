/* Word cursors: every word of a condition as a cursor over its hits in
 * (document, position) order while the list builder runs: preparation,
 * the steps the builder needs, the builder's order of cursors and the
 * release of their shared resources. */
#ifndef HVKWCUR_H
#define HVKWCUR_H

#include <stdint.h>

#include "hvkpcur.h"
#include "hvkweval.h"

#define HVK_SEG_END INT32_C(0x3ffffffe)

enum {
    HVK_STEP_NEXT = 1,      /* the hit after the current one */
    HVK_STEP_DOC_START = 2, /* to the start of the cursor's reported document */
    HVK_STEP_DOC_PAST = 3,  /* past it */
    HVK_STEP_CHECK = 4      /* to the check target */
};

/* The posting cursor's seek for a word's hit (word may be null). In a part
 * with a boundary list, a hit the word carries beyond the end of its own
 * reported document (its overflow pair is set) takes its segment from the
 * word and is not read; a word translating through a boundary reader of its
 * own gives its translated position as the relative position. */
int32_t hvk_PostCursorSeek(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc,
                           int32_t pos, const HvkWordResult* word, HvkPostCursor* cur, HvkStatus* status);

/* Shares a read buffer among the words whose entries spilled into the
 * context's temporary file (11/262; the file opened "rb", 3/263) and
 * resets every word's list view. */
void hvk_WordCursorsPrepare(HvkWordResult* words, int32_t count, HvkResultOut* ctx, HvkOpenPart* part0,
                            HvkStatus* status);
void hvk_WordCursorsClose(HvkWordResult* words, int32_t count, HvkResultOut* ctx);

/* Moves a word and refreshes its list view. cursor: the list builder's
 * document cursor. A word of type 'B' in a part with a
 * boundary list (it got a reader of its own from the preparation, 11/276)
 * is moved in reported documents and its hit translated. */
void hvk_WordStep(HvkWordResult* w, int32_t step, const HvkPostCursor* cursor, HvkOpenPart* part0,
                  HvkOpenPart* part1, HvkStatus* status);

/* Posting coordinates (list view) of a word's translated hit (reported
 * document n, relative position r) through its own boundary reader, which
 * only moves forward. The overflow pair becomes (n + 1, r) when the list
 * has no segment n (the view then stands on the entry that passed it, or,
 * when the list ends first, on document 0x7fffffff, position 1), or (0,
 * the excess + 1) when r reaches past the end of segment n. */
void hvk_WordTranslate(HvkWordResult* w, HvkOpenPart* part0, HvkStatus* status);

/* Order of the live words by (document, position, overflow pair, hit
 * length). */
void hvk_WordCursorsSort(const HvkWordResult* words, int32_t* order, int32_t count);
/* Restores the order after its first `moved` entries stepped forward;
 * ended words go behind the live ones and lower *live. */
void hvk_WordCursorsReorder(int32_t* live, int32_t moved, int32_t* order, const HvkWordResult* words);

#endif
