/* The document maps' in-memory sorts: one iterative quicksort in three
 * forms. The pivot is the element at (low + high + 1) / 2; i runs up over
 * smaller elements, j down over larger ones, and the pair is swapped while
 * i <= j; the larger part goes on an explicit stack and the smaller one is
 * sorted in place, so the stack never holds more than log2(count) pairs.
 * Not stable; equal elements end up as this partition leaves them, and the
 * map files written from the result depend on that order. */
#ifndef DUV_QUICKSORT_H
#define DUV_QUICKSORT_H

#include <stdint.h>

/* Pointers to records of usRecordSize bytes, by the usKeySize key bytes
 * from byte 10 (unsigned, bytewise); the records do not move. */
void duvSortRecordPointers(uint8_t** ppbRecords, uint32_t ulCount, uint16_t usRecordSize, uint16_t usKeySize);
/* Document numbers in place, ascending. */
void duvSortDocumentNumbers(uint64_t* pullNumbers, int32_t lCount);
/* Pointers to document numbers, ascending by the numbers; the numbers do
 * not move (the document-name mapping's lookup order). */
void duvSortNumberPointers(const uint64_t** ppullNumbers, uint32_t ulCount);

#endif
