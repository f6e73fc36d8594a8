/* Windows kernel services the product calls, on POSIX: clocks and ids.
 * Tests can replace the tick count and the process id. */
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
uint32_t GetCurrentThreadId(void);
uint32_t GetCurrentProcessId(void);

/* Test seams: a non-null function replaces the real source; null restores it. */
void winSetTickCountSource(uint32_t (*pfu)(void));
void winSetProcessIdSource(uint32_t (*pfu)(void));

#ifdef __cplusplus
}
#endif

#endif
