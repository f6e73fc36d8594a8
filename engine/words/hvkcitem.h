/* Character item matching: the text of a character item word, marked for a
 * whole-value match and cut into segments at its mask characters and at the
 * code page's segment boundaries; the distances the masks allow between
 * segments; and the item slot of a position.
 *
 * Item values lie in fixed slots of positions: slot s covers the relative
 * positions 130 s + 1 .. 130 s + 130, and the slots of item n are n - 1,
 * n - 1 + 254, ... */
#ifndef HVKCITEM_H
#define HVKCITEM_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkcp.h"

#define HVK_ITEM_SLOT 130
#define HVK_ITEM_ROW 254
#define HVK_ANY_DISTANCE 0x3fffffff
#define HVK_MARKED_TEXT_MAX 768

enum { HVK_ISEG_WORD = 0, HVK_ISEG_PIECES = 1, HVK_ISEG_PREFIX = 2 };

struct HvkItemSegment {
    const uint8_t* start; /* in the prepared text */
    int32_t len;          /* bytes */
    int32_t min_dist;     /* positions from the previous segment's (first: from 0) */
    int32_t max_dist;     /* HVK_ANY_DISTANCE when an any-string mask lies between */
    char fixed;           /* 'Y' when every segment before it, from the second on, is fixed */
    int32_t lead;         /* word-class: characters allowed before the match */
    int32_t trail;        /* word-class: characters allowed after it */
    int32_t kind;         /* HVK_ISEG_... */
};

/* The item text with the item's markers: a start marker unless the text
 * begins with the any-string mask; an end marker unless it ends with that
 * mask and is longer than one character. out needs len + 2 w bytes. */
void hvk_ItemTextPrepare(const uint8_t* text, int32_t len, int32_t w, const uint8_t* any_mask,
                         const uint8_t* one_mask, const uint8_t* start_marker, const uint8_t* end_marker,
                         uint8_t* out, int32_t* out_len, int16_t* start_flag, int16_t* end_flag);

/* Cuts the prepared text into segments (at most cap; the text has at most
 * len / w + 2); key_bytes is the item part's fixed-key length, slot the
 * slot size (the longest gap an any-string mask opens after the first
 * segment). Returns the count; 0 means the word has no hits. Distances and
 * allowances are set. */
int32_t hvk_ItemTextSegments(uint8_t* text, int32_t len, int32_t w, const uint8_t* any_mask,
                             const uint8_t* one_mask, int32_t key_bytes, HvkWordCellScanner segmenter,
                             HvkItemSegment* segs, int32_t cap, int32_t slot);

/* The slot of item `item` around position p, whose position relative to
 * its reported document is r, in a document ending at e: [*start, *end),
 * empty at the next slot of the item when p lies in another item's slot.
 * slot: positions per slot (> 0); row: slots per row of items (> 0). */
void hvk_ItemSlotRange(int32_t p, int32_t r, int32_t e, int32_t item, int32_t slot, int32_t row,
                       int32_t* start, int32_t* end);

/* The marked text of a word-class segment: the X-index start marker when
 * lead is 0, the segment, the end marker when trail is 0. Returns the
 * length, or -1 when it would not fit in cap bytes (no vocabulary key is
 * that long, so the segment matches nothing). */
int32_t hvk_ItemMarkedText(uint8_t* out, int32_t cap, const uint8_t* seg, int32_t seg_len, int32_t w,
                           const uint8_t* start_marker, const uint8_t* end_marker, int32_t lead,
                           int32_t trail);

#endif
