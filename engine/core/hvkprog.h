/* The console progress and timing report of creation and merge runs: the
 * run's phases are timed in calendar seconds from the clock seam
 * (hvkseam.h), and nothing is shown or counted unless display is 'D'. */
#ifndef HVKPROG_H
#define HVKPROG_H

#include <stdint.h>

/* Timing block of a run; times in calendar seconds. */
struct HvkTiming {
    int64_t start;
    int64_t phase[5]; /* phases 1..5: other, first sort, second sort, writing, merging */
    int64_t last_change;
    int16_t current;
};

/* Shows message (on a new line after the local time when stamp is 'T'),
 * ends the current phase and starts new_phase; returns the run's start
 * time. */
int64_t hvk_ShowProgress(HvkTiming* t, const char* message, int16_t new_phase, char stamp, char display);
/* Shows message on a new line after the local time. */
void hvk_ShowTimed(const char* message, char display);
/* The phases' times and the total. */
void hvk_PrintTiming(const HvkTiming* t, char display);

#endif
