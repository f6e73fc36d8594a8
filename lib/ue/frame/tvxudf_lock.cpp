// Lock-service calls of the search functions: the kept attachment and the
// calls that trace their own failures.
#include "tvxudf_lock.h"

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "tvxerror.h"
#include "tvxudf_errlog.h"
#include "tvxudf_partition.h"

namespace {

TVXLM_RETURN traced(TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& lockError, uint64_t functionId,
                    uint64_t reason) {
    if (rc == TVXLM_RC_OK) return rc;
    TvxError local;
    TvxErrorSetLockMgrError(&lockError, functionId, reason, &local.ivErrorInfo);
    TvxTraceSearchFailure(&local.ivErrorInfo);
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
// One attachment a partition a process searches on, with room to spare.
constexpr size_t kKeptMax = 16;

struct Kept {
    void* service;
    bool inUse;
    std::string key;
};

// The kept attachments; they live as long as the process.
struct KeptServices {
    std::mutex mutex;
    pid_t process = 0;
    std::vector<Kept> kept;
};

KeptServices& keptServices() {
    static KeptServices* k = new KeptServices;
    return *k;
}

// The service of an instance on the process's partition: the lock manager
// names the service's table after the partition it attaches on.
std::string keyOf(const char* instanceName, const char* serviceName) {
    std::string key = instanceName != nullptr ? instanceName : "";
    key += '\0';
    key += serviceName != nullptr ? serviceName : "";
    key += '\0';
    key += std::to_string(TvxProcessPartition());
    return key;
}

void discard(void** service) {
    if (*service != nullptr) TvxDiscardLockingServiceWithTrace(kFnKeptService, 1, service);
    *service = nullptr;
}

// A forked process abandons its parent's objects: their discard would let
// go of what the parent still maps. Called under the mutex.
void adopt(KeptServices& k) {
    if (k.process == getpid()) return;
    k.kept.clear();
    k.process = getpid();
}

// The kept attachment for key, marked in use; null when there is none free.
void* takeKept(const std::string& key) {
    KeptServices& k = keptServices();
    std::lock_guard<std::mutex> hold(k.mutex);
    adopt(k);
    for (Kept& e : k.kept)
        if (e.key == key && !e.inUse) {
            e.inUse = true;
            return e.service;
        }
    return nullptr;
}

// A new attachment, in use by the caller, kept in place of the one of its
// key or, when the keep is full, of one that no search uses: the last
// search's services are the likeliest next ones. Unkept while another search
// uses the key's.
void keep(void* service, std::string key) {
    void* dropped = nullptr;
    {
        KeptServices& k = keptServices();
        std::lock_guard<std::mutex> hold(k.mutex);
        adopt(k);
        Kept* slot = nullptr;
        for (Kept& e : k.kept)
            if (e.key == key) slot = &e;
        if (slot != nullptr && slot->inUse) return;
        if (slot == nullptr && k.kept.size() < kKeptMax)
            slot = &k.kept.emplace_back(Kept{nullptr, false, key});
        for (Kept& e : k.kept)
            if (slot == nullptr && !e.inUse) slot = &e;
        if (slot == nullptr) return;
        dropped = slot->service;
        *slot = Kept{service, true, std::move(key)};
    }
    discard(&dropped);
}

// Drops the kept attachment when it is service (in use by the caller).
void forget(void* service) {
    KeptServices& k = keptServices();
    std::lock_guard<std::mutex> hold(k.mutex);
    for (auto e = k.kept.begin(); e != k.kept.end(); ++e)
        if (e->service == service) {
            k.kept.erase(e);
            return;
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
        KeptServices& k = keptServices();
        std::lock_guard<std::mutex> hold(k.mutex);
        for (Kept& e : k.kept)
            if (e.service == *service && k.process == getpid()) {
                e.inUse = false;
                *service = nullptr;
                return;
            }
    }
    discard(service);
}

size_t TvxReleaseKeptLockingService() {
    std::vector<void*> services;
    {
        KeptServices& k = keptServices();
        std::lock_guard<std::mutex> hold(k.mutex);
        if (k.process != getpid()) return 0;
        for (auto e = k.kept.begin(); e != k.kept.end();) {
            if (e->inUse) {
                ++e;
                continue;
            }
            services.push_back(e->service);
            e = k.kept.erase(e);
        }
    }
    for (void*& service : services) discard(&service);
    return services.size();
}
