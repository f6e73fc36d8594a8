/* Stop-word lists of a creation run and the stop file "hvk.STP".
 *
 * A list is filled word by word, then turned into its lookup form: words of
 * 1 to 10 characters packed per length into sorted fixed-size arrays, the
 * longer ones in a sorted pointer array. List 0 also keeps the table of stop
 * words met in the run. The stop file holds the lookup form with big-endian
 * integers. */
#ifndef HVKSTOP_H
#define HVKSTOP_H

#include <stdint.h>

#include "hvkcrun.h"

#define HVK_STOP_FILE "hvk.STP"
#define HVK_STOP_BUCKETS 10

struct HvkStopMet {
    uint8_t* word;
    uint64_t len; /* bytes */
};

struct HvkStopList {
    int32_t longest;                  /* characters */
    int32_t counts[HVK_STOP_BUCKETS]; /* while filling: counts[0] = words added */
    int32_t long_count;               /* while filling: capacity of long_words */
    int16_t unit;
    uint8_t* buckets[HVK_STOP_BUCKETS];
    uint8_t** long_words; /* NUL-terminated */
    uint8_t* scratch;
    /* list 0: words met in the run */
    HvkStopMet* met;
    int32_t* met_order;
    int32_t met_count;
    int32_t met_cap;
};

/* Normalizer handed to the lookup: rewrites the buffer in place. */
typedef void (*HvkStopNormFn)(uint8_t* buf, uint16_t bytes, int16_t unit);

void hvk_StopListsAlloc(HvkWorkArea* wa, uint8_t count, HvkStatus* status);
void hvk_StopWordAdd(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t bytes, HvkStatus* status);
void hvk_StopListsSort(HvkWorkArea* wa, int16_t unit, HvkStatus* status);
int32_t hvk_StopWordFind(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t chars,
                         HvkStopNormFn norm);
/* 1 no stop word, 2 first met (recorded), 4 met before, 0 failure. */
int32_t hvk_StopWordCheck(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t chars,
                          HvkStopNormFn norm, HvkStatus* status);
/* The stop file at path (the index's "hvk.STP"). */
void hvk_StopFileWrite(HvkWorkArea* wa, const char* path, HvkStatus* status);
void hvk_StopFileRead(HvkWorkArea* wa, const char* path, HvkStatus* status);
void hvk_StopListsFree(HvkWorkArea* wa);

/* Ascending by byte length, then by bytes; quicksort with an explicit stack
 * and the middle element as pivot. */
void hvk_SortStrings(uint8_t** words, int32_t count);

#endif
