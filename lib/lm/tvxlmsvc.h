// The lock service object: names, creates, attaches and removes the lock
// table of one instance and service. Internal to the library; callers hold
// it as the opaque handle of the lock functions.
//
// For instance I, service S and partition P the table is the shared memory
// "I.S.PPPP" and its mutex "I.S.PPPP.LATCH", both in upper case. The
// creator lays the table out under the mutex and hands memory and mutex to
// the instance's shared-memory holder, which keeps them after the creator
// lets go; the table disappears once the holder has let go and the last
// attached process has detached. A stop marks the table stopped first: an
// attach refuses a marked table, lock requests on a handle that is still
// attached to it are refused, and a start that finds the marked table
// still mapped by some process lays it out anew in place. The table names
// its creator (tvxlm_table.h): a start that finds a table whose creator has
// ended, as a killed service leaves it, takes it over as it stands.
#ifndef LIB_LM_TVXLMSVC_H
#define LIB_LM_TVXLMSVC_H

#include <stdint.h>

#include <string>

#include "tvxlm.h"
#include "tvxlm_table.h"
#include "tvxsync.h"

class TvxLockingService {
public:
    // Refused names (reason 36, 37 or 38; detail 4 instance, 3 service)
    // leave the generated names of the memory and mutex, which name no table.
    TvxLockingService(const char* instanceName, const char* serviceName);
    virtual ~TvxLockingService();
    TvxLockingService(const TvxLockingService&) = delete;
    TvxLockingService& operator=(const TvxLockingService&) = delete;

    TVXLM_RETURN create(const TVXLM_TABLE_CONFIG* tableConfig, const TVXLM_DATABASE_CONFIG* databaseConfig);
    TVXLM_RETURN open();
    TVXLM_RETURN close();
    TVXLM_RETURN destroy();
    void destroy_force();
    TVXLM_LOCK_TABLE* getLockTable();
    void validateLatches();
    void getErrorState(TVXLM_LOCK_ERROR* error) const;

    std::string ivInstanceName;
    std::string ivServiceName;
    uint32_t ivReason;
    uint32_t ivSystemCode;
    std::string ivMemoryName;
    std::string ivMutexName;
    TVXLM_LOCK_TABLE* ivLockTable;
    bool ivOpen;
    TvxSharedMemory ivMemory;
    TvxSemaphoreMutex ivMutex;

    // Seconds a release asked of the holder by destroy_force waits for the
    // answer.
    static constexpr uint32_t kForcedAnswerWait = 5;

private:
    TVXLM_RETURN fail(TVXLM_RETURN rc, uint32_t reason, uint32_t detail);
    TVXLM_RETURN requestHold();
    TVXLM_RETURN requestRelease(uint32_t answerWait);
    enum class TakeOver { none, stopped, orphaned };
    TakeOver takeOver(int32_t size);
    bool layOutAgain(void* memory, int32_t size, const TVXLM_TABLE_CONFIG* tableConfig,
                     const TVXLM_DATABASE_CONFIG* databaseConfig);
};

#endif
