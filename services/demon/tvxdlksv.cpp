// The lock service "TEXT" of an instance and the index caches of one
// partition, for the instance service and its control program.
#include "tvxdlksv.h"

#include "host/host_paths.h"
#include "tvxcache.h"
#include "tvxdfail.h"
#include "tvxlm.h"

using namespace tvxdemon;

namespace {

constexpr uint32_t kPathBuffer = 1024;
// The lock manager's reason: the table's memory exists.
constexpr int32_t kTableExists = 21;

// The lock table's conflicts: a lock of that kind is still held.
bool locksHeld(TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& lockError) {
    return rc == TVXLM_RC_ERROR && lockError.reasonCode >= 1 && lockError.reasonCode <= 6;
}

unsigned lockManagerFailed(TvxError& error, const TVXLM_LOCK_ERROR& lockError, uint64_t probe,
                           uint64_t reason, bool logged) {
    TvxErrorSetLockMgrError(&lockError, probe, reason, &error.ivErrorInfo);
    error.trace(logged);
    return 1;
}

}  // namespace

unsigned checkLockingService(const std::string& instanceName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kCheckLockingService, rc);
    TVXLM_LOCK_ERROR lockError{0, 0};
    const TVXLM_RETURN exists = TvxCheckForLockingService(instanceName.c_str(), kLockServiceName, &lockError);
    if (exists == TVXLM_RC_OK) return rc;
    if (exists == TVXLM_RC_NOT_AVAILABLE)
        return rc = failed(error, 184, kCheckLockingService, 3, Written::Traced);
    return rc = lockManagerFailed(error, lockError, kCheckLockingService, 5, false);
}

unsigned startLockingService(const std::string& instanceName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStartLockingService, rc);
    TVXLM_LOCK_ERROR lockError{0, 0};
    const TVXLM_RETURN exists = TvxCheckForLockingService(instanceName.c_str(), kLockServiceName, &lockError);
    if (exists != TVXLM_RC_OK && exists != TVXLM_RC_NOT_AVAILABLE)
        return rc = lockManagerFailed(error, lockError, kStartLockingService, 2, true);

    char directory[kPathBuffer];
    std::string configFile;
    const bool located = hostInstancePath(-1, directory, sizeof directory) == 0 && directory[0] != '\0';
    if (located) configFile = std::string(directory) + "/xdqext/xdqextlm.cfg";

    void* handle = nullptr;
    lockError = {0, 0};
    // A table that is there already is taken over when the service that made
    // it has ended; one of a service that runs refuses the start (21).
    if (TvxStartLockingService(instanceName.c_str(), kLockServiceName, located ? configFile.c_str() : nullptr,
                               &handle, &lockError) != TVXLM_RC_OK) {
        if (exists == TVXLM_RC_OK && lockError.reasonCode == kTableExists)
            rc = failed(error, 185, kStartLockingService, 1, Written::Traced);
        else
            rc = lockManagerFailed(error, lockError, kStartLockingService, 3, true);
    }
    // The table stays: the shared-memory holder keeps it.
    TVXLM_LOCK_ERROR discardError{0, 0};
    TvxDiscardLockingService(&handle, &discardError);
    return rc;
}

unsigned stopLockingService(const std::string& instanceName, uint8_t force, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kStopLockingService, rc);
    TVXLM_LOCK_ERROR lockError{0, 0};
    const TVXLM_RETURN exists = TvxCheckForLockingService(instanceName.c_str(), kLockServiceName, &lockError);
    if (exists == TVXLM_RC_NOT_AVAILABLE)
        return rc = failed(error, 184, kStopLockingService, 1, Written::Traced);
    if (exists != TVXLM_RC_OK) return rc = lockManagerFailed(error, lockError, kStopLockingService, 2, true);

    void* handle = nullptr;
    lockError = {0, 0};
    if (TvxGetLockingService(instanceName.c_str(), kLockServiceName, &handle, &lockError) != TVXLM_RC_OK) {
        rc = failed(error, 187, kStopLockingService, 6, Written::Traced);
    } else {
        lockError = {0, 0};
        const TVXLM_RETURN stopped = TvxStopLockingService(
            TVXLM_STOP_FORCE{force != 0 ? uint8_t{1} : uint8_t{0}}, &handle, &lockError);
        if (stopped != TVXLM_RC_OK) {
            if (locksHeld(stopped, lockError) && force == 0)
                rc = failed(error, 187, kStopLockingService, 3, Written::Traced);
            else
                rc = lockManagerFailed(error, lockError, kStopLockingService,
                                       locksHeld(stopped, lockError) ? 4 : 5, true);
        }
    }
    TVXLM_LOCK_ERROR discardError{0, 0};
    TvxDiscardLockingService(&handle, &discardError);
    return rc;
}

unsigned destroyIndexMemories(TvxGlobalSharedMemory& directory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kDestroyIndexMemories, rc);
    // The id points into the directory: it is copied before the cache goes.
    for (const char* id = directory.getNextIndexMemoryId(); id != nullptr;
         id = directory.getNextIndexMemoryId()) {
        const std::string memoryId = id;
        TvxError step;
        TvxIndexSharedMemory index(memoryId.c_str(), step);
        if (step.status() == TVX_ERROR_NONE) index.destroyAll(directory.getPartition(), step);
        // The first failure is the one reported; the others go on.
        if (step.status() != TVX_ERROR_NONE && rc++ == 0) error = step;
    }
    if (rc != 0) rc = 1;
    return rc;
}
