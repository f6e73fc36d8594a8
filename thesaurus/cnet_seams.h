/* Test seams of the thesaurus engine: the sleep of the lock waits, the
 * clock of the console lines, the term sorter's memory limits and the
 * steps of a registration's switch (where tests fail or kill it).
 * Production code never sets them; tests install their own so that no test
 * sleeps, depends on the time of day or needs millions of terms. */
#ifndef CNET_SEAMS_H
#define CNET_SEAMS_H

#include <stdint.h>
#include <time.h>

/* Memory run of the term sorter: records and term bytes, first and most. */
struct CnetSorterLimits {
    int32_t records;
    int32_t maxRecords;
    int32_t bytes;
    int32_t maxBytes;
};

struct CnetSeams {
    void (*sleepMs)(uint32_t ms);   /* null: nanosleep */
    time_t (*now)();                /* null: time() */
    const CnetSorterLimits* sorter; /* null: 4096 / 65536 records, 64 KiB / 1 MiB */
    /* Called at each step of a registration; nonzero makes the step fail. */
    int (*step)(int step);
};

/* Steps of a registration where tests stop it (cnet_Step). */
enum {
    CNET_STEP_COMPILED = 1,  /* the new set is written */
    CNET_STEP_INDEXED = 2,   /* the item index is built up to its last step */
    CNET_STEP_JOURNAL = 3,   /* the journal is written */
    CNET_STEP_LOCKED = 4,    /* the replace lock is held */
    CNET_STEP_COMPLETED = 5, /* the item index is in place */
    CNET_STEP_RENAMED = 6,   /* 6 + slot: a file of the new set is renamed */
    CNET_STEP_READABLE = 10, /* ".lk3" is back */
    CNET_STEP_DONE = 11,     /* the journal is gone */
    /* Between 2 and 3: the journal is created, nothing of it written. */
    CNET_STEP_JOURNAL_CREATED = 12
};

/* An error a test injected at a step. */
enum { CNET_EC_STEP = 4119 };

/* Installs seams (null restores the defaults). Not for concurrent use with
 * running engine calls. */
void cnet_SetSeams(const CnetSeams* seams);

void cnet_SleepMs(uint32_t ms);
time_t cnet_Now();
CnetSorterLimits cnet_SorterLimits();
/* 0, or nonzero when a test makes this step fail. */
int cnet_Step(int step);

#endif
