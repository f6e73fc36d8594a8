// Lock operations on a mapped lock table (tvxlm_table.h). Internal to the
// library.
//
// Compatibility, requested mode against a mode held by someone else
// (granted, or the reason of the refusal):
//
//   requested \ held   S        U        IX   X    R    B
//   S                  granted  granted  6    5    1    granted
//   U                  granted  4        6    5    1    2
//   R                  3        4        6    5    1    2
//   B                  granted  4        6    5    1    2
//
// A request tests the index state together with the database bits (0x10 R,
// 0x20 B) against its mask (S 0x1C, U 0x3E, R 0xF, B 0xE; R and B also
// conflict with any database lock); of several conflicts the reason follows
// the bits in the order 1, 2, 0x10, 0x20, 8, 4. Every request tests first
// without a latch, then again under the latches; index locks are decided
// under the index latch and then the database latch, database locks under
// the database latch alone. No latch is held while sleeping between
// attempts.
//
// A lock whose holder has ended (tvxlm_table.h) is given back by the next
// request that it keeps out, which then tries again at once; a running
// holder still refuses.
//
// X is reached only by upgrading U: the upgrade adds an IX entry, which
// keeps new S and U requests out, and turns it into X once the index holds
// only that U lock and the IX entry. The U lock stays held either way.
#ifndef LIB_LM_TVXLM_LOCKOPS_H
#define LIB_LM_TVXLM_LOCKOPS_H

#include <stdint.h>

#include "tvxlm.h"
#include "tvxlm_table.h"

// Takes an S or U lock on an index of a database (reason 9 for other modes).
// The fast switch makes one attempt with the latch time-out 30.
TVXLM_RETURN TvxlmLockIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                            uint32_t mode, bool fastSwitch, TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error);

// Takes an R or B lock on a database (reason 9 for other modes).
TVXLM_RETURN TvxlmLockDatabase(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, uint32_t mode,
                               TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error);

// Upgrades the U lock named by lockId to X (reason 7 for another id, 8 for
// another mode); newLockId names the X lock. Running out of the X attempts
// gives 17 and frees the IX entry again.
TVXLM_RETURN TvxlmUpgradeLock(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, uint32_t mode,
                              TVXLM_LOCK_ID* newLockId, TVXLM_LOCK_ERROR* error);

// Releases an index or database lock; an id that names no held lock gives
// 39, also when another thread released it first.
TVXLM_RETURN TvxlmReleaseLock(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error);

// Stores length bytes (0 to 16, else reason 40 with the length as detail
// and nothing written) as the update status of the index whose U lock
// lockId names.
TVXLM_RETURN TvxlmWriteUpdateStatus(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, const void* bytes,
                                    int32_t length, TVXLM_LOCK_ERROR* error);

// What a lock id names: its mode and the database entry, and for index
// locks the index and lock entries (null otherwise). Reason 38 (detail 21)
// for a null id, 39 for an id that names nothing held. No latch.
TVXLM_RETURN TvxlmResolveLockId(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, uint32_t* mode,
                                TVXLM_LT_DATABASE** db, TVXLM_LT_INDEX** index, TVXLM_LT_ENTRY** entry,
                                TVXLM_LOCK_ERROR* error);

// ---- Holders that have ended ------------------------------------------------

// Whether the process that a held lock info names has ended; false for a
// free entry and for a holder that cannot be told.
bool TvxlmHolderEnded(const TVXLM_LT_LOCKINFO& info);

// Gives back the locks of ended holders among those a request meets: the
// entries of `index` (of every named index of `db` when null) whose modes
// are among the state bits `bits`, and the database lock when `bits` holds
// 0x10 (R) or 0x20 (B) and the database holds that mode. Each is tested
// again under the latch of what it changes, one latch at a time, so no
// latch may be held by the caller. The number of locks given back.
uint32_t TvxlmReleaseEnded(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                           uint32_t bits);

// ---- Status lists and the instance check (no latches) --------------------

// The locks of a database: its database lock, and the index records of one
// index (index given), of every index slot (allIndexes) or of none. Freed
// with TvxlmFreeStatus. No memory: reason 20, nothing handed out.
TVXLM_RETURN TvxlmLockingStatus(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                                bool allIndexes, TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error);

// A list with every field 0.
TVXLM_RETURN TvxlmAllocateEmptyStatus(TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error);

// Frees a list of TvxlmLockingStatus or TvxlmAllocateEmptyStatus; null is
// allowed.
void TvxlmFreeStatus(TVXLM_LOCK_STATUS* status);

// 0 when no lock is held anywhere; else 2 with the reason of the first lock
// found (database slots in order: R 1, B 2, then the first index with state
// bits by the reason order).
TVXLM_RETURN TvxlmCheckInstanceForLocks(TVXLM_LOCK_TABLE* table, TVXLM_LOCK_ERROR* error);

// The operating system's ids of the calling process and thread.
void TvxlmGetProcessAndThreadId(uint32_t* processId, uint32_t* threadId);

// ---- Waiting ----------------------------------------------------------------

// The sleep between two attempts; null restores the base library's
// zolSleepMilliSeconds, in pieces of 50 ms. Returns the function replaced.
// Process-wide. In a server's session (host_session.h) a statement that is
// to stop ends the sleep and the request's attempts: the request fails as
// its last attempt would, with the conflict's reason (35 for a latch whose
// wait the cancel ended).
typedef void (*TvxlmSleepFunction)(int32_t milliSeconds);
TvxlmSleepFunction TvxlmSetSleepFunction(TvxlmSleepFunction sleep);

#endif
