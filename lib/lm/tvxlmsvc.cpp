// The lock service object.
#include "tvxlmsvc.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "host/host_format.h"
#include "host/host_kobj.h"
#include "host/host_paths.h"
#include "tvxshmhl.h"
#include "win/win_kernel.h"
#include "win/win_process.h"

namespace {

// Reasons of the service object (tvxlm.h lists them all).
constexpr uint32_t kTableNotCreated = 21;
constexpr uint32_t kTableAddress = 22;
constexpr uint32_t kMemoryAfterMutex = 23;
constexpr uint32_t kNoService = 24;
constexpr uint32_t kNotClosed = 25;
constexpr uint32_t kNotAttached = 28;
constexpr uint32_t kMutexNotCreated = 29;
// The holder did not answer for the table's memory or mutex: the table
// stands, but lasts only while its creator holds it.
constexpr uint32_t kNotHeld = 30;
constexpr uint32_t kMutexNotObtained = 31;
constexpr uint32_t kMutexNotReleased = 32;
constexpr uint32_t kMutexNotClosed = 33;
constexpr uint32_t kEmptyName = 36;
constexpr uint32_t kLongName = 37;
constexpr uint32_t kMissing = 38;
constexpr uint32_t kRefused = 50;
constexpr uint32_t kArgService = 3;
constexpr uint32_t kArgInstance = 4;

constexpr const char kEyeCatcher[] = "aaaaaa";
constexpr uint32_t kAnswerWait = 10000;  // seconds, as every holder request

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The process's partition as four digits; 0000 below 1.
std::string partitionField() {
    int32_t partition = hostPartitionNumber();
    if (partition == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        partition = hostPartitionNumber();
    }
    if (partition < 1) partition = 0;
    char field[5];
    hostSnprintf(field, sizeof field, "%04d", partition);
    return field;
}

// The reason of a failed create or open of the table's memory or mutex:
// the refusal of the instance's named objects when that caused it.
uint32_t unlessRefused(uint32_t reason) {
    return hostNamedObjectsRefused(nullptr, 0) != 0 ? kRefused : reason;
}

constexpr unsigned kCreatorStartBits = 16;

// The calling process as the table's creator.
void stampCreator(TVXLM_LOCK_TABLE* table) {
    const uint64_t start = winStartStamp(winCurrentProcessStartTime(), kCreatorStartBits);
    table->creatorProcessId = GetCurrentProcessId();
    table->creatorStart[0] = static_cast<uint8_t>(start);
    table->creatorStart[1] = static_cast<uint8_t>(start >> 8);
}

bool creatorEnded(const TVXLM_LOCK_TABLE* table) {
    const uint32_t start = uint32_t{table->creatorStart[0]} | uint32_t{table->creatorStart[1]} << 8;
    return winProcessFate(table->creatorProcessId, start, kCreatorStartBits) == WIN_PROCESS_ENDED;
}

}  // namespace

TvxLockingService::TvxLockingService(const char* instanceName, const char* serviceName)
    : ivInstanceName(instanceName != nullptr ? instanceName : ""),
      ivServiceName(serviceName != nullptr ? serviceName : ""),
      ivReason(0),
      ivSystemCode(0),
      ivLockTable(nullptr),
      ivOpen(false),
      ivMemory(TVX_SHM_PLAIN) {
    if (instanceName == nullptr) {
        fail(TVXLM_RC_ERROR, kMissing, kArgInstance);
    } else if (serviceName == nullptr) {
        fail(TVXLM_RC_ERROR, kMissing, kArgService);
    } else if (ivInstanceName.empty()) {
        fail(TVXLM_RC_ERROR, kEmptyName, kArgInstance);
    } else if (ivServiceName.empty()) {
        fail(TVXLM_RC_ERROR, kEmptyName, kArgService);
    } else if (ivInstanceName.size() >= TVXLM_INSTANCE_NAME_LIMIT) {
        fail(TVXLM_RC_ERROR, kLongName, kArgInstance);
    } else if (ivServiceName.size() >= TVXLM_SERVICE_NAME_LIMIT) {
        fail(TVXLM_RC_ERROR, kLongName, kArgService);
    }
    if (ivReason != 0) return;
    ivMemoryName = upper(ivInstanceName + "." + ivServiceName + "." + partitionField());
    ivMutexName = upper(ivMemoryName + ".LATCH");
    ivMemory.setName(ivMemoryName.c_str());
    ivMutex.setName(ivMutexName.c_str());
}

TvxLockingService::~TvxLockingService() {
    ivMemory.destroy();
    ivMutex.destroy();
}

TVXLM_RETURN TvxLockingService::fail(TVXLM_RETURN rc, uint32_t reason, uint32_t detail) {
    ivReason = reason;
    ivSystemCode = detail;
    return rc;
}

void TvxLockingService::getErrorState(TVXLM_LOCK_ERROR* error) const {
    if (error == nullptr) return;
    error->reasonCode = static_cast<int32_t>(ivReason);
    error->systemCode = static_cast<int32_t>(ivSystemCode);
}

TVXLM_RETURN TvxLockingService::create(const TVXLM_TABLE_CONFIG* tableConfig,
                                       const TVXLM_DATABASE_CONFIG* databaseConfig) {
    ivReason = 0;
    ivSystemCode = 0;
    TVXLM_LOCK_ERROR sizeError{0, 0};
    int32_t size = 0;
    if (TvxlmComputeTableSize(tableConfig, &size, &sizeError) != TVXLM_RC_OK)
        return fail(TVXLM_RC_ERROR, static_cast<uint32_t>(sizeError.reasonCode),
                    static_cast<uint32_t>(sizeError.systemCode));
    ivMemory.create(size);
    TakeOver found = TakeOver::none;
    if (ivMemory.ivErrorState != 0) {
        const uint32_t state = ivMemory.ivErrorState;
        found = takeOver(size);
        if (found == TakeOver::none) return fail(TVXLM_RC_ERROR, unlessRefused(kTableNotCreated), state);
    }
    const bool adopted = found == TakeOver::stopped;

    auto cleanUp = [&]() {
        ivMutex.release();
        if (ivMutex.ivHandle != 0) ivMutex.close();
        ivMutex.destroy();
        ivMemory.close();
        ivMemory.destroy();
        return TVXLM_RC_ERROR;
    };
    ivMutex.create();
    if (ivMutex.ivErrorState != 0) {
        fail(TVXLM_RC_ERROR, unlessRefused(kMutexNotCreated), ivMutex.ivErrorState);
        return cleanUp();
    }
    if (ivMemory.ivErrorState != 0 || ivMemory.ivStartAddress == nullptr) {
        fail(TVXLM_RC_ERROR, kMemoryAfterMutex, ivMemory.ivErrorState);
        return cleanUp();
    }
    void* memory = ivMemory.ivStartAddress;
    ivMutex.request(0);
    if (ivMutex.ivErrorState != 0) {
        fail(TVXLM_RC_ERROR, kMutexNotObtained, ivMutex.ivErrorState);
        // A process that opened the memory meanwhile sees a marked, empty
        // table; a taken-over one stays as it was.
        if (found != TakeOver::none) return cleanUp();
        auto* table = static_cast<TVXLM_LOCK_TABLE*>(memory);
        memset(memory, 0, static_cast<size_t>(size));
        strncpy(table->mutexName, ivMutexName.c_str(), sizeof table->mutexName - 1);
        memcpy(table->eyeCatcher, kEyeCatcher, sizeof kEyeCatcher);
        return cleanUp();
    }
    if (adopted) {
        if (!layOutAgain(memory, size, tableConfig, databaseConfig)) {
            fail(TVXLM_RC_ERROR, kTableNotCreated, 0);
            return cleanUp();
        }
    } else if (found == TakeOver::none) {
        TvxlmLayoutTable(memory, ivInstanceName.c_str(), ivServiceName.c_str(), ivMutexName.c_str(),
                         tableConfig, databaseConfig);
    }
    stampCreator(static_cast<TVXLM_LOCK_TABLE*>(memory));
    ivLockTable = static_cast<TVXLM_LOCK_TABLE*>(memory);
    ivOpen = true;
    ivMutex.release();
    if (ivMutex.ivErrorState != 0) fail(TVXLM_RC_ERROR, kMutexNotReleased, ivMutex.ivErrorState);
    // The holder may still keep an orphan (its own process runs on): what it
    // keeps is let go first, so that it keeps the table once.
    if (found == TakeOver::orphaned) requestRelease(kAnswerWait);
    return requestHold();
}

TVXLM_RETURN TvxLockingService::open() {
    // An attached object maps no second view: nothing would unmap it, and
    // the table would outlive its stop in this process.
    if (ivOpen && ivMemory.ivStartAddress != nullptr) return TVXLM_RC_OK;
    ivMemory.open();
    if (ivMemory.ivErrorState != 0) {
        if (unlessRefused(kNoService) == kRefused)
            return fail(TVXLM_RC_ERROR, kRefused, ivMemory.ivErrorState);
        return fail(TVXLM_RC_NOT_AVAILABLE, kNoService, ivMemory.ivErrorState);
    }
    if (ivMemory.ivStartAddress == nullptr) return fail(TVXLM_RC_ERROR, kTableAddress, ivMemory.ivErrorState);
    // A stopped table lasts while some process still maps it; to an attach
    // it is no service.
    if (TvxlmStopped(static_cast<TVXLM_LOCK_TABLE*>(ivMemory.ivStartAddress))) {
        ivMemory.close();
        return fail(TVXLM_RC_NOT_AVAILABLE, kNoService, 0);
    }
    ivLockTable = static_cast<TVXLM_LOCK_TABLE*>(ivMemory.ivStartAddress);
    ivOpen = true;
    return TVXLM_RC_OK;
}

// A table that processes still map keeps its name until the last of them
// lets go, so a start may find one there. A stopped one is taken over when
// it is large enough and laid out anew in place. One whose creator has
// ended (a killed service) is taken over as it stands: processes that run
// on may hold locks in it, and locks of ended ones go when requests meet
// them. A table of a creator that runs is no table to take.
TvxLockingService::TakeOver TvxLockingService::takeOver(int32_t size) {
    ivMemory.open();
    if (ivMemory.ivErrorState != 0 || ivMemory.ivStartAddress == nullptr) return TakeOver::none;
    const auto* table = static_cast<const TVXLM_LOCK_TABLE*>(ivMemory.ivStartAddress);
    if (memcmp(table->eyeCatcher, kEyeCatcher, sizeof kEyeCatcher) == 0) {
        if (TvxlmStopped(table)) {
            if (ivMemory.mappedSize() >= static_cast<uint64_t>(size)) return TakeOver::stopped;
        } else if (creatorEnded(table)) {
            uint64_t laidOut = 0;
            TVXLM_LOCK_ERROR sizeError{0, 0};
            int32_t tableSize = 0;
            if (TvxlmComputeTableSize(&table->config, &tableSize, &sizeError) == TVXLM_RC_OK)
                laidOut = static_cast<uint64_t>(tableSize);
            if (laidOut != 0 && ivMemory.mappedSize() >= laidOut) return TakeOver::orphaned;
        }
    }
    ivMemory.close();
    ivMemory.destroy();
    return TakeOver::none;
}

// The layout of a taken-over table, made aside and copied around the stop
// mark, which the processes that still map the table read without a latch:
// it is cleared only once the whole table is new.
bool TvxLockingService::layOutAgain(void* memory, int32_t size, const TVXLM_TABLE_CONFIG* tableConfig,
                                    const TVXLM_DATABASE_CONFIG* databaseConfig) {
    void* fresh = malloc(static_cast<size_t>(size));
    if (fresh == nullptr) return false;
    TvxlmLayoutTable(fresh, ivInstanceName.c_str(), ivServiceName.c_str(), ivMutexName.c_str(), tableConfig,
                     databaseConfig);
    constexpr size_t kMark = offsetof(TVXLM_LOCK_TABLE, stopped);
    memcpy(memory, fresh, kMark);
    memcpy(static_cast<char*>(memory) + kMark + 1, static_cast<char*>(fresh) + kMark + 1,
           static_cast<size_t>(size) - kMark - 1);
    free(fresh);
    TvxlmMarkStopped(static_cast<TVXLM_LOCK_TABLE*>(memory), false);
    return true;
}

TVXLM_RETURN TvxLockingService::close() {
    if (!ivOpen) return fail(TVXLM_RC_NOT_AVAILABLE, kNotClosed, 0);
    ivMemory.close();
    if (ivMemory.ivErrorState != 0) return fail(TVXLM_RC_ERROR, kNotClosed, ivMemory.ivErrorState);
    // The view is gone: lock calls on this object find no table until it
    // is opened again.
    ivLockTable = nullptr;
    if (ivMutex.ivHandle != 0) ivMutex.close();
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxLockingService::destroy() {
    if (!ivOpen) return fail(TVXLM_RC_NOT_AVAILABLE, kTableAddress, kTableAddress);
    bool owned = false;
    ivMutex.open();
    if (ivMutex.ivErrorState == 0) {
        ivMutex.request(0);
        owned = ivMutex.ivErrorState == 0;
    }
    if (!owned) fail(TVXLM_RC_ERROR, kMutexNotObtained, ivMutex.ivErrorState);
    requestRelease(kAnswerWait);
    ivMemory.destroy();
    ivLockTable = nullptr;
    ivOpen = false;
    if (owned) {
        ivMutex.release();
        if (ivMutex.ivErrorState != 0) fail(TVXLM_RC_ERROR, kMutexNotReleased, ivMutex.ivErrorState);
    }
    if (ivMutex.ivHandle != 0) {
        ivMutex.close();
        if (ivMutex.ivErrorState != 0) fail(TVXLM_RC_ERROR, kMutexNotClosed, ivMutex.ivErrorState);
    }
    ivMutex.destroy();
    return TVXLM_RC_OK;
}

void TvxLockingService::destroy_force() {
    ivMutex.open();
    bool owned = false;
    if (ivMutex.ivErrorState == 0) {
        ivMutex.request(1);
        owned = ivMutex.ivErrorState == 0;
    }
    requestRelease(kForcedAnswerWait);
    ivMemory.destroy();
    ivLockTable = nullptr;
    ivOpen = false;
    if (owned) ivMutex.release();
    if (ivMutex.ivHandle != 0) ivMutex.close();
    ivMutex.destroy();
}

TVXLM_LOCK_TABLE* TvxLockingService::getLockTable() {
    if (!ivOpen || ivLockTable == nullptr) {
        fail(TVXLM_RC_ERROR, kNotAttached, ivMemory.ivErrorState);
        return nullptr;
    }
    return ivLockTable;
}

void TvxLockingService::validateLatches() {
    if (ivLockTable == nullptr) return;
    volatile void* word = &ivLockTable->latch.latchWord;
    if (hostLatchExchange(word) == 0 || hostLatchConflict(word) == 0) hostLatchRelease(word);
}

TVXLM_RETURN TvxLockingService::requestHold() {
    TvxShmHoldRequester holder(ivInstanceName.c_str());
    const uint32_t memory = holder.requestMemHold(ivMemoryName.c_str(), false);
    const uint32_t mutex = holder.requestSemHold(ivMutexName.c_str());
    if (memory == 0 && mutex == 0) return TVXLM_RC_OK;
    return fail(TVXLM_RC_ERROR, kNotHeld, memory != 0 ? 1 : 2);
}

TVXLM_RETURN TvxLockingService::requestRelease(uint32_t answerWait) {
    TvxShmHoldRequester holder(ivInstanceName.c_str());
    holder.ivAnswerWait = answerWait;
    const uint32_t memory = holder.requestMemRelease(ivMemoryName.c_str());
    const uint32_t mutex = holder.requestSemRelease(ivMutexName.c_str());
    return memory == 0 && mutex == 0 ? TVXLM_RC_OK : TVXLM_RC_ERROR;
}
