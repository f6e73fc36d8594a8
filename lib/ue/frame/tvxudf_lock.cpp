// Lock-service calls of the search functions: the kept attachment and the
// calls that trace their own failures.
#include "tvxudf_lock.h"

#include <unistd.h>

#include <mutex>
#include <string>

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

namespace {

constexpr uint64_t kFnKeptService = 0x1B001203;

// The kept attachment; it lives as long as the process.
struct KeptService {
    std::mutex mutex;
    void* service = nullptr;
    bool inUse = false;
    pid_t process = 0;
    std::string key;
};

KeptService& kept() {
    static KeptService* k = new KeptService;
    return *k;
}

std::string keyOf(const char* instanceName, const char* serviceName) {
    std::string key = instanceName != nullptr ? instanceName : "";
    key += '\0';
    key += serviceName != nullptr ? serviceName : "";
    return key;
}

void discard(void** service) {
    if (*service != nullptr) TvxDiscardLockingServiceWithTrace(kFnKeptService, 1, service);
    *service = nullptr;
}

// The kept attachment for key, marked in use; null when there is none free.
void* takeKept(const std::string& key) {
    KeptService& k = kept();
    std::lock_guard<std::mutex> hold(k.mutex);
    if (k.service != nullptr && k.process != getpid()) {
        // The parent's object: its discard would let go of what the parent
        // still maps.
        k.service = nullptr;
        k.inUse = false;
    }
    if (k.service == nullptr || k.inUse || k.key != key) return nullptr;
    k.inUse = true;
    return k.service;
}

// A new attachment, in use by the caller, kept in place of one that no
// search uses: the last search's instance is the likeliest next one.
void keep(void* service, std::string key) {
    void* dropped = nullptr;
    {
        KeptService& k = kept();
        std::lock_guard<std::mutex> hold(k.mutex);
        if (k.service != nullptr && k.inUse && k.process == getpid()) return;
        if (k.process == getpid()) dropped = k.service;
        k.service = service;
        k.inUse = true;
        k.process = getpid();
        k.key = std::move(key);
    }
    discard(&dropped);
}

// Drops the kept attachment when it is service (in use by the caller).
void forget(void* service) {
    KeptService& k = kept();
    std::lock_guard<std::mutex> hold(k.mutex);
    if (k.service == service) {
        k.service = nullptr;
        k.inUse = false;
    }
}

TVXLM_RETURN attach(const char* instancePath, const char* instanceName, const char* serviceName,
                    void** service, TVXLM_LOCK_ERROR* error) {
    *service = nullptr;
    const TVXLM_RETURN rc =
        TvxGetLockingServiceWithInstPath(instancePath, instanceName, serviceName, service, error);
    if (rc != TVXLM_RC_OK) {
        // A failed attach leaves its object in the handle; only the discard
        // frees it.
        TVXLM_LOCK_ERROR ignored{0, 0};
        if (*service != nullptr) TvxDiscardLockingService(service, &ignored);
        *service = nullptr;
    }
    return rc;
}

}  // namespace

TVXLM_RETURN TvxLockOnKeptService(const char* instancePath, const char* instanceName, const char* serviceName,
                                  const char* databaseName, const char* indexName, TVXLM_LOCK_TYPE mode,
                                  bool fastSwitch, void** service, TVXLM_LOCK_ID* lockId,
                                  TVXLM_LOCK_ERROR* error, uint64_t* stage) {
    std::string key;
    try {
        key = keyOf(instanceName, serviceName);
        *service = takeKept(key);
    } catch (...) {
        *service = nullptr;
    }
    const bool wasKept = *service != nullptr;
    TVXLM_RETURN rc = TVXLM_RC_OK;
    if (wasKept) {
        rc =
            TvxGetIndexLockFastSwitch(*service, databaseName, indexName, mode, fastSwitch, "", lockId, error);
        if (rc == TVXLM_RC_OK) return rc;
        if (rc != TVXLM_RC_NOT_AVAILABLE) {
            TvxReturnLockingService(service);
            *stage = 2;
            return rc;
        }
        // Its service was stopped since the last search.
        forget(*service);
        discard(service);
        *error = TVXLM_LOCK_ERROR{0, 0};
    }
    rc = attach(instancePath, instanceName, serviceName, service, error);
    if (rc != TVXLM_RC_OK) {
        *stage = 1;
        return rc;
    }
    try {
        keep(*service, std::move(key));
    } catch (...) {
        // Unkept, it is discarded at its return.
    }
    rc = TvxGetIndexLockFastSwitch(*service, databaseName, indexName, mode, fastSwitch, "", lockId, error);
    if (rc != TVXLM_RC_OK) {
        TvxReturnLockingService(service);
        *stage = 2;
    }
    return rc;
}

void TvxReturnLockingService(void** service) {
    if (*service == nullptr) return;
    {
        KeptService& k = kept();
        std::lock_guard<std::mutex> hold(k.mutex);
        if (k.service == *service) {
            k.inUse = false;
            *service = nullptr;
            return;
        }
    }
    discard(service);
}

size_t TvxReleaseKeptLockingService() {
    void* service = nullptr;
    {
        KeptService& k = kept();
        std::lock_guard<std::mutex> hold(k.mutex);
        if (k.inUse || k.process != getpid()) return 0;
        service = k.service;
        k.service = nullptr;
    }
    if (service == nullptr) return 0;
    discard(&service);
    return 1;
}
