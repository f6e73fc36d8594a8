/* Character item words: documents whose character item n (1 to 254)
 * holds the word's text, with an any-string and a one-character mask.
 *
 * The text is marked with the item's start and end markers (a side that
 * carries an any-string mask stays open) and cut into segments, each
 * matched by a segment cursor (hvkcseg.h). A hit is a place where all
 * segments follow each other at the distances the masks allow, inside one
 * slot of item n: slot s covers the relative positions slot s + 1 ..
 * slot (s + 1), and item n owns the slots n - 1, n - 1 + row, ... A word
 * of one marked segment needs no slot test and yields every occurrence;
 * any other word yields one hit per document. */
#ifndef HVKITEXT_H
#define HVKITEXT_H

#include <stdint.h>

#include "hvkexact.h"
#include "hvkweval.h"

/* What a character item word carries beyond its text, masks and code-page
 * routines: the item's marker cells (the first character-width bytes
 * count), the item-form flag (1), the slot layout and the item number. */
struct HvkItemTextWord {
    uint8_t start_marker[6];
    uint8_t end_marker[6];
    int32_t item_form;
    int32_t slot_size;     /* 130 */
    int32_t slots_per_row; /* 254 */
    int32_t item_no;
};

/* Prepares the word over the item index's main part and its X-index part
 * (null when it has none). The segment cursors open at the first hit
 * asked for. On failure, or when the text has no segment, the word has no
 * hits. 17/301 when the slot layout is 0. */
void hvk_ItemTextOpen(const HvkExactWord* word, const HvkItemTextWord* item, HvkWordResult* w,
                      HvkOpenPart* main, HvkOpenPart* xpart, HvkResultOut* ctx, HvkStatus* status);

/* The next-hit operation: a negative document resumes after the last hit,
 * a document above 0x7ffffffe releases the state. */
void hvk_ItemTextNext(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc,
                      int32_t pos, HvkStatus* status);

#endif
