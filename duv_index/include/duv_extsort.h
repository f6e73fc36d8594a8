/* The external sort of the document maps: a file of fixed-length records
 * of L bytes sorted by the K key bytes that start at byte 10 of each record
 * (unsigned, bytewise), into a second file.
 *
 * Runs of at most 83886079 bytes (0x4FFFFFF) are sorted in memory and
 * written back over themselves, then merged, at most 512 of them, each with
 * a slice of at least 30 records of the merge buffer; equal keys leave the
 * merge in run order. Results: 0; 2 (more than 512 runs, or slices too
 * small); 17 (a file cannot be opened or measured, a read fails); 18 (a
 * write fails); 19 (a seek fails). Only exhausted memory raises.
 *
 * The caller's work area keeps, from one sort to the next, the buffer that
 * holds the first records of the sorted output (the whole output when
 * there was one run), its size in bytes and its size in records. */
#ifndef DUV_EXTSORT_H
#define DUV_EXTSORT_H

#include <stdint.h>

struct DuvStSortWorkArea {
    uint8_t* pbBuffer;
    uint32_t ulSize;
    uint32_t ulRecords;
};

/* Frees the buffer (null allowed) and zeroes the record. */
void duvFreeSortWorkArea(DuvStSortWorkArea& stArea);

/* The run plan for an input of ullSize bytes: run size, records a run,
 * run slots; lResult 2 when the input cannot be sorted in at most 512 runs
 * of large enough slices. */
struct DuvStRunPlan {
    int32_t lResult;
    uint32_t ulRunSize;
    uint32_t ulRecordsPerRun;
    uint32_t ulRunSlots;
};
DuvStRunPlan duvPlanRuns(uint64_t ullSize, uint16_t usRecordSize);

/* The largest run in bytes; tests lower it to merge small files (0 gives
 * back 83886079). */
void duvSetSortRunLimit(uint32_t ulLimit);

/* Sorts the input's whole records into the output (created, or emptied);
 * the input is left as sorted runs, a trailing partial record dropped.
 * The work area's previous buffer is freed first. */
int32_t duvSortFixedLengthRecords(DuvStSortWorkArea& stArea, const char* pszInput, const char* pszOutput,
                                  uint16_t usRecordSize, uint16_t usKeySize);

/* The merge of ulRuns sorted runs of the input into the output, through a
 * read buffer of ulBufferSize bytes split into one slice per run and an
 * output buffer of the same size, which afterwards holds the first records
 * of the output. */
int32_t duvMergeSortedRuns(int32_t lOutput, int32_t lInput, uint32_t ulRuns, uint16_t usRecordSize,
                           uint16_t usKeySize, const uint64_t* pullOffsets, const uint32_t* pulLengths,
                           uint32_t ulBufferSize, uint8_t* pbReadBuffer, uint8_t* pbOutputBuffer);

#endif
