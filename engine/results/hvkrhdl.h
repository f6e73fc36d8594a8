/* Result handle: reading a memory result (HvkResultSet, made by the result
 * output) by entry offset and by document offset, and releasing it.
 *
 * Layout of the read buffer, allocated by the open: first the document
 * area (room for the largest document), then the block area (room for the
 * largest block of 16 documents; none when every document has one entry).
 * A looked-up document's entries are copied to the document area; the
 * block area caches the entries of one block, [win_first_hit, win_end_hit)
 * for documents [win_first_doc, win_end_doc). The document area is never
 * smaller than the largest block, so a document appended in several pieces
 * (a ranked rewrite appends page runs) always fits. */
#ifndef HVKRHDL_H
#define HVKRHDL_H

#include "hvkrout.h"

void hvk_ResultOpen(HvkResultSet* set, HvkStatus* status);
void hvk_ResultClose(HvkResultSet* set, HvkStatus* status);
void hvk_ResultRelease(HvkResultSet* set, HvkStatus* status);
/* Returns the entry cursor after the call, or -1. */
int32_t hvk_ResultGet(HvkResultSet* set, int32_t occ_offset, int32_t occnum, HvkResultEntry* dst,
                      HvkStatus* status);
/* Returns the document cursor after the call, or -1; *entries points into
 * the read buffer until the next call. */
int32_t hvk_ResultLookDoc(HvkResultSet* set, int32_t doc_offset, HvkResultEntry** entries, int32_t* occnum,
                          float* score, HvkStatus* status);

#endif
