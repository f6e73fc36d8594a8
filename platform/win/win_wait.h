/* Waiting on kernel objects (events, mutexes), on POSIX. */
#ifndef PLATFORM_WIN_WAIT_H
#define PLATFORM_WIN_WAIT_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

/* Waits until the object is signalled, at most `milliseconds` (0 polls,
 * INFINITE waits without limit). WAIT_OBJECT_0; WAIT_ABANDONED for a mutex
 * whose owner ended without releasing it (the caller owns it now);
 * WAIT_TIMEOUT (last error ERROR_TIMEOUT); WAIT_FAILED with the last error,
 * ERROR_CANCELLED when the process's cancel test answered during the wait. */
uint32_t WaitForSingleObject(HANDLE h, uint32_t milliseconds);

/* The process's cancel test: a process whose waits must end on a request
 * of its own (a database server's, for its statement's cancel and
 * time-out) registers it, and every wait of this layer that can last (a
 * wait above with a time-out other than 0, the named objects' namespace
 * lock) then asks it at least every 50 ms and ends with ERROR_CANCELLED
 * when it answers nonzero. Without a test (null removes it) nothing is
 * cancelled and waits block in the kernel. */
typedef int32_t (*WinCancelTest)(void);
void winSetCancelTest(WinCancelTest test);
/* The registered test, or null. */
WinCancelTest winGetCancelTest(void);

/* Test seam for the clock of finite waits. With a clock set, a finite wait
 * polls the object, asks sleepMs for the rest of its time and polls again,
 * until the object is signalled or nowMs has advanced by the time-out; a
 * fake clock thus runs time-outs without real sleeping. Null restores the
 * real clock. Zero and infinite waits never use it. */
typedef struct WinWaitClock {
    uint64_t (*nowMs)(void* context);
    void (*sleepMs)(void* context, uint32_t milliseconds);
    void* context;
} WinWaitClock;
void winSetWaitClock(const WinWaitClock* clock);

#ifdef __cplusplus
}
#endif

#endif
