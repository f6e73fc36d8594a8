/* Windows kernel services the product calls, on POSIX: clocks and ids.
 * Tests can replace the tick count and the process id, and, in a build with
 * the test clock (TVX_TEST_CLOCK), move the wall clock of other processes. */
#ifndef PLATFORM_WIN_KERNEL_H
#define PLATFORM_WIN_KERNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds since an arbitrary start; wraps at 2^32 like its original. */
uint32_t GetTickCount(void);
/* High-resolution counter and its ticks per second. Both always succeed. */
int QueryPerformanceCounter(int64_t* pCount);
int QueryPerformanceFrequency(int64_t* pFrequency);
/* The wall clock: seconds since the epoch, which callers turn into local
 * time with localtime_r. In a build with the test clock, plus the seconds
 * that XDQ_TEST_CLOCK_OFFSET gives (a decimal number, optionally signed;
 * any other text counts as none), so that a test can run a program of its
 * own in another week; without it the variable is ignored. Waits are never
 * moved. */
int64_t winWallClock(void);
uint32_t GetCurrentThreadId(void);
uint32_t GetCurrentProcessId(void);

/* Test seams: a non-null function replaces the real source; null restores it. */
void winSetTickCountSource(uint32_t (*pfu)(void));
void winSetProcessIdSource(uint32_t (*pfu)(void));

#ifdef __cplusplus
}
#endif

#endif
