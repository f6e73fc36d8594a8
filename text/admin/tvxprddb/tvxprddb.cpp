// tvxprddb: removes a database's entries, with those of its indexes, from
// the lock table of the instance's lock service on this partition.
#include "tvxerror.h"
#include "tvxlm.h"
#include "tvxworker.h"

namespace {

const bool handlersInstalled = (installWorkerSignalHandlers(), true);

constexpr uint64_t kCleanUpProbe = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x0393;
const char* const kLockService = "TEXT";

void recordLockError(const TVXLM_LOCK_ERROR& lockError, uint64_t reason, TvxError& error) {
    TvxErrorSetLockMgrError(&lockError, kCleanUpProbe, reason, &error.ivErrorInfo);
    error.trace(false);
}

uint32_t destroyDatabaseEntries(TvxWorkerRun& run, TvxError& error) {
    void* handle = nullptr;
    TVXLM_LOCK_ERROR lockError{};
    if (TvxGetLockingService(run.instance.c_str(), kLockService, &handle, &lockError) != 0) {
        recordLockError(lockError, 5, error);
        error.trace(false);
        return 1;
    }
    uint32_t rc = 0;
    if (TvxDestroyLockEntry(handle, run.database.c_str(), nullptr, &lockError) != 0) {
        recordLockError(lockError, 7, error);
        rc = 1;
    }
    TVXLM_LOCK_ERROR discardError{};
    if (TvxDiscardLockingService(&handle, &discardError) != 0 && rc == 0) {
        recordLockError(discardError, 9, error);
        rc = 1;
    }
    if (rc != 0) error.trace(false);
    return rc;
}

}  // namespace

int main(int argc, char* argv[]) {
    TvxWorkerHooks hooks;
    hooks.probeId = kCleanUpProbe;
    hooks.environmentAndConnection = false;
    hooks.commit = false;
    hooks.work = destroyDatabaseEntries;
    return runWorkerFrame(argc, argv, hooks);
}
