/* Dictionary locks: three lock files beside the dictionary, in its first
 * directory, named "<dir>/<name>.lk1" and so on:
 *   ".lk1" access lock: shared by every reader, exclusive for replacing
 *          the files and for clearing;
 *   ".lk2" update lock: exclusive for a whole compilation and for clearing;
 *   ".lk3" completion marker: present while the dictionary is complete;
 *          never opened, only created and removed.
 * Holding a lock is holding an open file description with flock() on it
 * (shared or exclusive, never waiting in the kernel), so two opens in one
 * process conflict like two processes do. A lock counts only while the
 * path still names the locked file: lock files get deleted and re-made.
 * Lock files are created once (O_EXCL, 0644, four bytes "CL0n") and never
 * rewritten.
 *
 * Modes: 1 update (compilation), 2 replace (compilation, before switching
 * files: waits up to 15 s for readers), 3 clear (waits up to 3 s), 4 read.
 * A failed replace or clear lock puts ".lk3" back when it took it away:
 * the dictionary is unchanged. */
#ifndef CNET_LOCK_H
#define CNET_LOCK_H

#include "hvkcnetapi.h"

enum { CNET_LOCK_UPDATE = 1, CNET_LOCK_REPLACE = 2, CNET_LOCK_CLEAR = 3, CNET_LOCK_READ = 4 };

/* Descriptors of ".lk1", ".lk2" (".lk3" is never held), -1 when not held. */
struct CnetLockState {
    int fd[3];
};

void cnet_LockStateInit(CnetLockState* s);

/* Takes lock mode for the dictionary; options (mode 2 only) switch the
 * wait's console lines. st must hold no error: every attempt to open a
 * lock file starts it clean. */
void cnet_Lock(const HvkCNETOptions* opt, int mode, const char* name, const char* dir, CnetLockState* s,
               HvkCNETStatus* st);

/* The replace lock (mode 2) if it can be had at once: one attempt, no wait,
 * nothing written. */
void cnet_LockReplaceNow(const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st);

/* Releases lock mode; without a status only closes the descriptors. */
void cnet_Release(int mode, const char* name, const char* dir, CnetLockState* s, HvkCNETStatus* st);

/* Re-creates ".lk3" when it is missing (a process killed within a switch
 * that never committed); the caller holds the update lock and has made
 * sure the dictionary is complete. 513/835 when it cannot. */
void cnet_RestoreCompletionMarker(const char* name, const char* dir, HvkCNETStatus* st);

/* "<first dir>/<name><ext>" into out (CNET_PATH_FIELD bytes); false when it
 * does not fit. */
bool cnet_LockPath(const char* name, const char* dir, const char* ext, char* out);

#endif
