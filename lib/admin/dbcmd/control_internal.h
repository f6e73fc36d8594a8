// What the control operations share: the lock service attached for one
// call and the recording of the lock manager's failures.
#pragma once

#include <cstdint>

#include "command_fail.h"
#include "tvxcontrol.h"
#include "tvxerror.h"
#include "tvxlm.h"

namespace tvxctl {

using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::probeId;
using tvxcmd::Record;

// The lock manager's codes under the function; always 1.
inline uint32_t lockFailed(TvxError& error, const TVXLM_LOCK_ERROR& lockError, uint16_t function,
                           uint64_t reason, Record record) {
    TvxErrorSetLockMgrError(&lockError, probeId(function), reason, &error.ivErrorInfo);
    error.trace(record == Record::TraceAndLog);
    return 1;
}

// The instance's lock service for the life of one operation. attach
// records its failure; detach records one only when nothing failed before.
class LockService {
public:
    LockService() = default;
    LockService(const LockService&) = delete;
    LockService& operator=(const LockService&) = delete;
    ~LockService() {
        TVXLM_LOCK_ERROR ignored{0, 0};
        if (ivHandle != nullptr) TvxDiscardLockingService(&ivHandle, &ignored);
    }

    uint32_t attach(const std::string& instance, TvxError& error, uint16_t function, uint64_t reason) {
        TVXLM_LOCK_ERROR lockError{0, 0};
        if (TvxGetLockingService(instance.c_str(), extenderIdentifier, &ivHandle, &lockError) == TVXLM_RC_OK)
            return 0;
        // A refused attach leaves a closed handle, which the destructor frees.
        return lockFailed(error, lockError, function, reason, Record::TraceAndLog);
    }
    uint32_t detach(uint32_t result, TvxError& error, uint16_t function, uint64_t reason, Record record) {
        TVXLM_LOCK_ERROR lockError{0, 0};
        const bool discarded = TvxDiscardLockingService(&ivHandle, &lockError) == TVXLM_RC_OK;
        ivHandle = nullptr;
        if (discarded || result != 0) return result;
        return lockFailed(error, lockError, function, reason, record);
    }
    void* handle() const { return ivHandle; }

private:
    void* ivHandle = nullptr;
};

// The four 32-bit numbers the holder of the update lock publishes:
// inserted, updated, deleted and the kind of run (2 a cache activation).
struct UpdateStatus {
    int32_t inserted = 0;
    int32_t updated = 0;
    int32_t deleted = 0;
    int32_t kind = 0;
};

UpdateStatus updateStatusOf(const TVXLM_STATUS_INDEX& entry);

constexpr int32_t kCacheActivation = 2;

}  // namespace tvxctl
