/* Numeric item words: a range of item values, inclusive or exclusive at
 * either end. Numeric values are variable keys whose byte order is their
 * numeric order within an item, so the range is a run of keys; the word's
 * hits merge the posting lists of every key in it.
 *
 * Keys found in one document only cost one (document, position) pair;
 * only keys of two or more documents keep a posting-list reader. */
#ifndef HVKNITEM_H
#define HVKNITEM_H

#include <stdint.h>

#include "hvkweval.h"

struct HvkItemRange {
    const uint8_t* low_key; /* numeric item key of the lower bound */
    int32_t low_len;
    uint8_t low_mode; /* 'I' inclusive, 'X' exclusive */
    const uint8_t* high_key;
    int32_t high_len;
    uint8_t high_mode;
};

#define HVK_RANGE_READER_BYTES 0x2400000
#define HVK_RANGE_CHUNKS 13
#define HVK_RANGE_CHUNK_FIRST 1024
#define HVK_RANGE_CHUNK_MAX 0x240000

/* Prepares the word over the item index's main part. On failure the word
 * has no hits. */
void hvk_ItemRangeOpen(const HvkItemRange* range, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                       HvkStatus* status);
/* The next-hit operation: a negative doc asks for the next hit, HVK_DOC_END
 * releases the state. */
void hvk_ItemRangeNext(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc,
                       int32_t pos, HvkStatus* status);

#endif
