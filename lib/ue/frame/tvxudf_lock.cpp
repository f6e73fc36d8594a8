// Lock-service calls that trace their own failures.
#include "tvxudf_lock.h"

#include "tvxerror.h"

namespace {

TVXLM_RETURN traced(TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& lockError, uint64_t functionId,
                    uint64_t reason) {
    if (rc == TVXLM_RC_OK) return rc;
    TvxError local;
    TvxErrorSetLockMgrError(&lockError, functionId, reason, &local.ivErrorInfo);
    local.trace(true);
    return rc;
}

}  // namespace

TVXLM_RETURN TvxReleaseLockWithTrace(uint64_t functionId, uint64_t reason, void* lockService,
                                     const TVXLM_LOCK_ID* lockId) {
    TVXLM_LOCK_ERROR lockError = {0, 0};
    return traced(TvxReleaseLock(lockService, lockId, &lockError), lockError, functionId, reason);
}

TVXLM_RETURN TvxDiscardLockingServiceWithTrace(uint64_t functionId, uint64_t reason, void** lockService) {
    TVXLM_LOCK_ERROR lockError = {0, 0};
    return traced(TvxDiscardLockingService(lockService, &lockError), lockError, functionId, reason);
}
