/* Events and mutexes between processes, on POSIX: named in the instance
 * namespace, or unnamed (this process only). Waiting is WaitForSingleObject
 * (win_wait.h). */
#ifndef PLATFORM_WIN_SYNC_H
#define PLATFORM_WIN_SYNC_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

/* Creates an event (manual reset or not, set or not). When a live event of
 * that name exists, returns a handle to it with the last error
 * ERROR_ALREADY_EXISTS and leaves its state alone; another kind of object of
 * that name gives null and ERROR_INVALID_HANDLE. */
HANDLE CreateEvent(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState, const char* name);
/* Null with ERROR_FILE_NOT_FOUND when no live event of that name exists. */
HANDLE OpenEvent(uint32_t desiredAccess, BOOL inheritHandle, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/* Creates a mutex, owned by the calling thread when initialOwner is set and
 * the mutex is new. An existing one: as CreateEvent; it is not taken. */
HANDLE CreateMutex(SECURITY_ATTRIBUTES* security, BOOL initialOwner, const char* name);
HANDLE OpenMutex(uint32_t desiredAccess, BOOL inheritHandle, const char* name);
/* Gives up one level of the calling thread's ownership; ERROR_NOT_OWNER
 * when the thread does not own it. A mutex whose owning thread or process
 * ends is abandoned: the next wait gets it with WAIT_ABANDONED. */
BOOL ReleaseMutex(HANDLE mutex);

#ifdef __cplusplus
}
#endif

#endif
