/* The lock-service calls of the search functions: the process's kept
 * attachment to the lock service, and the calls that trace their own
 * failures (a release or a discard that fails must not end the search that
 * made it, but its reason must reach the trace and the diagnostic log).
 *
 * Attaching to the lock service and detaching again costs a search of a
 * rare word more than its lock does, so a process keeps its attachments from
 * one search to the next: one for each instance, service and partition it
 * searches on (the lock manager names a service's table after the
 * partition), at most 16. Rules:
 * - Every search still takes and releases its own index lock on it.
 * - It serves only while its service runs: a lock request on it after the
 *   service was stopped is refused by the lock manager (return 1), and the
 *   search then discards it and attaches anew, once; with no service
 *   running that attach fails as any attach without a service does, and
 *   after a restart it reaches the new service's table. (A service that
 *   ended without a stop leaves its table unmarked: a start then fails
 *   while attachments keep it, until a forced stop marks it.)
 * - It serves one search at a time (another concurrent search attaches an
 *   attachment of its own), only for the instance, service and partition it
 *   was made for, and only in the process that made it (a forked process
 *   abandons its parent's). A full keep gives up one that no search uses. */
#ifndef LIB_UE_TVXUDF_LOCK_H
#define LIB_UE_TVXUDF_LOCK_H

#include <stddef.h>
#include <stdint.h>

#include "tvxlm.h"

/* The lock of mode on an index, on the kept attachment (made or made again
 * as the rules say). On success *service holds the attachment the lock is
 * in, for the release and then TvxReturnLockingService. On failure *service
 * is null, the lock error is filled and *stage names the call that failed:
 * 1 the attach, 2 the lock. */
TVXLM_RETURN TvxLockOnKeptService(const char* instancePath, const char* instanceName, const char* serviceName,
                                  const char* databaseName, const char* indexName, TVXLM_LOCK_TYPE mode,
                                  bool fastSwitch, void** service, TVXLM_LOCK_ID* lockId,
                                  TVXLM_LOCK_ERROR* error, uint64_t* stage);

/* Ends a search's use of its attachment: kept for the next search, or
 * discarded when another is kept. *service is null afterwards. */
void TvxReturnLockingService(void** service);

/* Discards the kept attachments that no search uses; returns how many. */
size_t TvxReleaseKeptLockingService();

/* TvxReleaseLock; a failure is recorded as a lock manager error with the
 * function id and reason in a local error object and traced. Returns what
 * the lock call returned. */
TVXLM_RETURN TvxReleaseLockWithTrace(uint64_t functionId, uint64_t reason, void* lockService,
                                     const TVXLM_LOCK_ID* lockId);
/* TvxDiscardLockingService on the caller's handle variable, likewise. */
TVXLM_RETURN TvxDiscardLockingServiceWithTrace(uint64_t functionId, uint64_t reason, void** lockService);

#endif
