/* The host's kernel-object services: named shared memory, events and
 * mutexes with the host's security attributes, one-byte latches and atomic
 * words in shared memory. Objects are used through the Windows calls
 * (win/win_filemap.h, win/win_sync.h, win/win_wait.h, win/win_handle.h). */
#ifndef PLATFORM_HOST_KOBJ_H
#define PLATFORM_HOST_KOBJ_H

#include <stdint.h>

#include "win/win_filemap.h"
#include "win/win_handle.h"
#include "win/win_sync.h"
#include "win/win_wait.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rights (bits of 15: 1 read, 2 write, 4 execute, 8 delete; at least one)
 * and scope of created objects: scope 1 the instance owner only (mode 0600),
 * 2 the owner and the instance group, the group of the instance's namespace
 * directory (0660). Objects are never accessible to others. */
#define HOST_RIGHTS_READ 1
#define HOST_RIGHTS_WRITE 2
#define HOST_RIGHTS_EXECUTE 4
#define HOST_RIGHTS_DELETE 8
#define HOST_SCOPE_OWNER 1
#define HOST_SCOPE_GROUP 2

/* Fills sa for objects created with these rights and scope; 0 on success,
 * ERROR_INVALID_PARAMETER for a null record, no rights or an unknown scope.
 * The descriptor it points to is static and stays valid. */
int32_t hostInitSecurityAttributes(int32_t rights, int32_t scope, SECURITY_ATTRIBUTES* sa);

/* As CreateFileMapping, OpenFileMapping, CreateEvent, OpenEvent,
 * CreateMutex and OpenMutex: names carry the "Global\" prefix; an existing
 * object is reported by GetLastError() == ERROR_ALREADY_EXISTS, a missing
 * one on open by ERROR_FILE_NOT_FOUND. */
HANDLE hostCreateFileMapping(HANDLE file, SECURITY_ATTRIBUTES* sa, uint32_t protect, uint32_t sizeHigh,
                             uint32_t sizeLow, const char* name);
HANDLE hostOpenFileMapping(uint32_t access, BOOL inherit, const char* name);
HANDLE hostCreateEvent(SECURITY_ATTRIBUTES* sa, BOOL manualReset, BOOL initialState, const char* name);
HANDLE hostOpenEvent(uint32_t access, BOOL inherit, const char* name);
HANDLE hostCreateMutex(SECURITY_ATTRIBUTES* sa, BOOL initialOwner, const char* name);
HANDLE hostOpenMutex(uint32_t access, BOOL inherit, const char* name);

/* One-byte latch on the 32-bit latch word (4-byte aligned, zero when free)
 * in shared memory. Byte 0 is the latch; while it is taken, the next 22
 * bits hold the holder's process id (Linux gives none of 2^22 or more) and
 * the top two its start as a stamp of that width (win/win_process.h), so
 * that an id given out again is told from the holder with those odds. All
 * steps are full barriers; waiting has no time-out.
 *   hostLatchExchange: takes the latch if free; 0 when the caller holds it
 *     now, else the latch byte found (nonzero: taken).
 *   hostLatchConflict: 0 once the caller holds the latch (spins, yields,
 *     then backs off in short sleeps); after the spin and then at intervals
 *     it recovers the latch of a holder that has ended (hostLatchRecover)
 *     and takes it. A live holder is waited for without limit, except in a
 *     server's session: a wait that has lasted 200 ms ends when the
 *     session's statement is to stop (hostCancelRequested), with 1 and the
 *     latch not held.
 *   hostLatchRelease: frees it.
 *   hostLatchRecover: the instance's clean-up: frees a latch whose holding
 *     process has ended (winProcessFate: none of that id and start runs,
 *     or it is a zombie); 1 when it did, 0 when the latch is free, its
 *     holder runs or cannot be told. */
uint32_t hostLatchExchange(volatile void* latch);
int32_t hostLatchConflict(volatile void* latch);
void hostLatchRelease(volatile void* latch);
int32_t hostLatchRecover(volatile void* latch);

/* Whether the instance's named objects are refused: the folder of its
 * namespace, or a file in it, is a symbolic link, belongs to an account
 * other than root, this process's and the instance owner's, or may be
 * written by every account. Creates and opens of named objects then fail
 * (ERROR_ACCESS_DENIED); this gives 1 and the reason, a sentence naming
 * the file and its owner, in text (cut to size, with its NUL; text may be
 * null), else 0 and an empty text. */
int32_t hostNamedObjectsRefused(char* text, uint32_t size);

/* 32-bit compare-and-exchange with a full barrier: stores exchange when
 * *target equals comparand; returns the value *target had. */
int32_t hostCompareAndExchange(volatile int32_t* target, int32_t exchange, int32_t comparand);

/* Gives the processor to another ready thread (a sleep of 0 ms). */
void hostYield(void);

#ifdef __cplusplus
}
#endif

#endif
