/* Test seams of the thesaurus engine: the sleep of the lock waits and the
 * clock of the console lines. Production code never sets them; tests
 * install their own so that no test sleeps or depends on the time of day. */
#ifndef CNET_SEAMS_H
#define CNET_SEAMS_H

#include <stdint.h>
#include <time.h>

struct CnetSeams {
    void (*sleepMs)(uint32_t ms); /* null: nanosleep */
    time_t (*now)();              /* null: time() */
};

/* Installs seams (null restores the defaults). Not for concurrent use with
 * running engine calls. */
void cnet_SetSeams(const CnetSeams* seams);

void cnet_SleepMs(uint32_t ms);
time_t cnet_Now();

#endif
