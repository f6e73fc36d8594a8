/* The lock-service calls of the search functions that trace their own
 * failures: a release or a discard that fails must not end the search that
 * made it, but its reason must reach the trace and the diagnostic log. */
#ifndef LIB_UE_TVXUDF_LOCK_H
#define LIB_UE_TVXUDF_LOCK_H

#include <stdint.h>

#include "tvxlm.h"

/* TvxReleaseLock; a failure is recorded as a lock manager error with the
 * function id and reason in a local error object and traced. Returns what
 * the lock call returned. */
TVXLM_RETURN TvxReleaseLockWithTrace(uint64_t functionId, uint64_t reason, void* lockService,
                                     const TVXLM_LOCK_ID* lockId);
/* TvxDiscardLockingService on the caller's handle variable, likewise. */
TVXLM_RETURN TvxDiscardLockingServiceWithTrace(uint64_t functionId, uint64_t reason, void** lockService);

#endif
