/* Segment cursors of character item words, one kind per segment:
 *
 * - word-class (0): the vocabulary words that hold the segment, found in
 *   the X-index, each a reader of its variable key whose position offset
 *   brings the word's position onto the segment's first character;
 * - exact pieces (1): the segment cut into key-length pieces, one reader
 *   per piece, every reader carrying the offset that brings its piece's
 *   positions onto one common value; the cursor stands where all agree;
 * - prefix range (2): readers of every fixed key that begins with the
 *   segment.
 *
 * Kinds 0 and 2 are key-set cursors. Whatever the kind, a cursor's
 * position is that of the segment's first character. */
#ifndef HVKCSEG_H
#define HVKCSEG_H

#include <stdint.h>

#include "hvkcitem.h"
#include "hvkcp.h"
#include "hvkkeyf.h"
#include "hvkpcur.h"
#include "hvkrout.h"

/* All readers on their first common document not below target; any
 * reader at its end sets the document-end flag. */
void hvk_PiecesNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);
/* All readers on their first common position not below target in the
 * current document (the cursor's position is the first piece's); any
 * reader at its position end sets the position-end flag. */
void hvk_PiecesNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);

/* What the segment cursors of one word read: the item part, its X-index
 * part (or null), the word-evaluation context, the marker writer of the
 * word's code page and the character width. */
struct HvkItemSegEnv {
    HvkOpenPart* main;
    HvkOpenPart* xpart;
    HvkResultOut* ctx;
    HvkCellSetMarkFn set_mark;
    int32_t width;
};

typedef void (*HvkItemSegStepFn)(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status);

/* The operations of one segment kind. open stands the cursor on its first
 * document, or at its document end when the segment cannot match; release
 * closes every reader and frees what open gave the cursor (also after a
 * failed open). */
struct HvkItemSegOps {
    void (*open)(const HvkItemSegment* seg, HvkKeySetCursor* c, const HvkItemSegEnv* env, HvkStatus* status);
    HvkItemSegStepFn nextDoc;
    HvkItemSegStepFn firstPos;
    HvkItemSegStepFn nextPos;
    void (*release)(HvkKeySetCursor* c, HvkStatus* status);
};

/* By segment kind (HVK_ISEG_...). */
extern const HvkItemSegOps hvk_ItemSegOps[3];

#endif
