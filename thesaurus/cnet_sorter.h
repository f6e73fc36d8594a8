/* The registration term sorter. Every term occurrence of a definition file
 * comes in once, in file order with a running term id; the sorter keeps a
 * log of them in input order (pair 2) and sorts them by term, so that
 * registration can read them once sorted (equal terms together, in term-id
 * order) and once as logged.
 *
 * Work files, in the dictionary's first directory, mode 0600, in pairs of
 * a record file (16-byte occurrence records, host order) and a data file
 * (the term bytes one after another):
 *   ".$00" ".$01" pair 0, the sorted run
 *   ".$10" ".$11" pair 1, the merge target (pairs 0 and 1 swap after a merge)
 *   ".$20" ".$21" pair 2, the input log
 * The memory run holds 4096 records growing to 65536 and 64 KiB of terms
 * growing to 1 MiB; when full it is sorted (quicksort with an explicit
 * stack) and merged with pair 0 into pair 1 in one pass, so the run file
 * stays one sorted sequence. Reading sorted merges the memory run with
 * pair 0. Each record's term offset must match its data file's position
 * (else 501/4301); a data file that would pass 2^31 - 1 bytes is refused
 * with 512/4352.
 *
 * Order: term bytes over the shorter length, then the shorter term, then
 * the term id. */
#ifndef CNET_SORTER_H
#define CNET_SORTER_H

#include <stdint.h>
#include <stdio.h>

#include "cnet_format.h"
#include "cnet_status.h"

struct CnetOccurrence {
    int32_t termId;
    int32_t offset; /* of the term in the data file, or in the data area */
    int32_t length;
    uint8_t strength;
    uint8_t zero;
    HvkCNETRelation rel;
};
static_assert(sizeof(CnetOccurrence) == 16, "CnetOccurrence size");

struct CnetSortFile {
    FILE* fp;
    int64_t pos;
    int64_t written; /* bytes written between opening for writing and closing */
    bool writing;
    char path[CNET_PATH_FIELD];
};

struct CnetSortPair {
    CnetSortFile rec;
    CnetSortFile data;
    bool end;
    CnetOccurrence cur; /* the last record read, its term in term */
    uint8_t term[CNET_TERM_MAX];
};

struct HvkCNETSorter {
    CnetSortPair pair[3];
    CnetOccurrence* run;
    int32_t runCap;
    int32_t runCount;
    uint8_t* data;
    int32_t dataSize;
    int32_t dataUsed;
    bool sorted;
    int32_t readIndex;
    int32_t maxRecords;
    int32_t maxBytes;
    uint32_t flushes; /* merges into the run file, for tests */
};

/* Clears s and names its six work files after name in the first directory
 * of dir; false when a path does not fit. */
bool cnet_SorterInit(HvkCNETSorter* s, const char* name, const char* dir);

/* 'W' start writing, 'S' start reading sorted, 'R' start reading the log. */
void cnet_SorterOpen(HvkCNETSorter* s, char mode, HvkCNETStatus* st);
void cnet_SorterAdd(HvkCNETSorter* s, int32_t termId, const uint8_t* term, int32_t length, uint8_t strength,
                    HvkCNETRelation rel, HvkCNETStatus* st);
/* The next occurrence in sorted order; *length 0 when none is left. term
 * needs CNET_TERM_MAX bytes. */
void cnet_SorterNextSorted(HvkCNETSorter* s, int32_t* termId, uint8_t* term, int32_t* length,
                           uint8_t* strength, HvkCNETRelation* rel, HvkCNETStatus* st);
/* The next logged occurrence; *length 0 at the end. Outputs may be null. */
void cnet_SorterNextLogged(HvkCNETSorter* s, int32_t* termId, uint8_t* term, int32_t* length,
                           uint8_t* strength, HvkCNETRelation* rel, HvkCNETStatus* st);
/* Closes all files (517/4351 into st when given). */
void cnet_SorterClose(HvkCNETSorter* s, HvkCNETStatus* st);
/* Removes the work files (515/4356 into st when given) and frees memory. */
void cnet_SorterRemove(HvkCNETSorter* s, HvkCNETStatus* st);

#endif
