/* The engine's calendar clock and random draw, each with a test seam: a
 * test installs its own source and restores the system's with null. */
#ifndef HVKSEAM_H
#define HVKSEAM_H

#include <stdint.h>
#include <time.h>

/* Test seam for the calendar clock (null restores time()). */
void hvk_SetClock(time_t (*now)(void));
/* Calendar seconds from that clock. */
int64_t hvk_Now();
/* Test seam for the random draw of temporary names (null restores it). */
void hvk_SetRandomSource(uint32_t (*src)(void));
/* A draw from that source (the system's entropy by default). */
uint32_t hvk_Random();

#endif
