/* Segment cursors of character item words. A segment cut into key-length
 * pieces is matched by one reader per piece, every reader carrying the
 * offset that brings its piece's positions onto one common value; the
 * cursor stands where all readers agree. */
#ifndef HVKCSEG_H
#define HVKCSEG_H

#include <stdint.h>

#include "hvkkeyf.h"
#include "hvkpcur.h"

/* All readers on their first common document not below target; any
 * reader at its end sets the document-end flag. */
void hvk_PiecesNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
/* All readers on their first common position not below target in the
 * current document (the cursor's position is the first piece's); any
 * reader at its position end sets the position-end flag. */
void hvk_PiecesNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);

#endif
