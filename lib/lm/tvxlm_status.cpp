// Status lists of held locks and the check whether an instance holds any.
// Both read the table without latches: a lock being taken or released at
// the same time may show half done, which the list absorbs (it is built
// from the entries it finds) and reports to the trace.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "host/host_trace.h"
#include "tvxlm_lockops.h"

namespace {

// Copies a table name into a zeroed status record; the table's fields end in a
// NUL, so at most all but their last byte is taken.
void copyName(char* record, const char* field, size_t fieldSize) {
    memcpy(record, field, strnlen(field, fieldSize - 1));
}

constexpr uint64_t kProbeLockingStatus = TVXLM_PROBE_BASE + 0x01;
constexpr uint32_t kPointSCountMismatch = 10;

TVXLM_STATUS_LOCK* newLock(uint32_t mode, const TVXLM_LOCK_ID& id, const TVXLM_LT_LOCKINFO& info) {
    auto* lock = static_cast<TVXLM_STATUS_LOCK*>(calloc(1, sizeof(TVXLM_STATUS_LOCK)));
    if (lock == nullptr) return nullptr;
    lock->mode = mode;
    lock->lockId = id;
    lock->processId = info.processId;
    lock->threadId = info.threadId;
    lock->reserved = info.reserved;
    return lock;
}

void fillLock(TVXLM_STATUS_LOCK& lock, uint32_t mode, const TVXLM_LOCK_ID& id,
              const TVXLM_LT_LOCKINFO& info) {
    lock.mode = mode;
    lock.lockId = id;
    lock.processId = info.processId;
    lock.threadId = info.threadId;
    lock.reserved = info.reserved;
}

// A scratch array of the run-time allocator: nothing here may throw.
template <typename T>
using Scratch = std::unique_ptr<T[], decltype(&free)>;

template <typename T>
Scratch<T> scratch(size_t count) {
    return Scratch<T>(static_cast<T*>(calloc(count == 0 ? 1 : count, sizeof(T))), &free);
}

bool isNamed(const char* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE) != '\0'; }

void traceSCountMismatch(uint32_t found, uint32_t counted) {
    if (hostTraceMask() == 0) return;
    hostTraceData(kProbeLockingStatus, kPointSCountMismatch, 2, sizeof found, &found, sizeof counted,
                  &counted);
}

// The index record of one slot: its name, update status and the locks of
// its entries. False when memory ran out (what was allocated stays in the
// record for the caller's free).
bool fillIndex(TVXLM_LOCK_TABLE* table, const TVXLM_LT_DATABASE* db, const TVXLM_LT_INDEX* index,
               TVXLM_STATUS_INDEX& record) {
    copyName(record.indexName, index->indexName, sizeof index->indexName);
    const int32_t statusLength = index->updateStatusLength;
    if (statusLength >= 0 && statusLength <= 16) {
        memcpy(record.updateStatus, index->updateStatus, sizeof record.updateStatus);
        record.updateStatusLength = static_cast<uint32_t>(statusLength);
    }

    // One look at every entry's mode decides what the record holds.
    const uint32_t locks = table->config.maxLocksPerIndex;
    Scratch<uint32_t> modes = scratch<uint32_t>(locks);
    if (modes == nullptr) return false;
    uint32_t sCount = 0;
    for (uint32_t k = 0; k < locks; ++k) {
        modes[k] = TvxlmLoad(TvxlmLockEntry(table, index, k)->lockInfo.mode);
        if (modes[k] == TVXLM_LOCK_S) ++sCount;
    }
    const uint32_t counted = TvxlmLoad(index->uSLockCnt);
    if (sCount != counted) traceSCountMismatch(sCount, counted);

    if (sCount > 0) {
        record.pSLocks = static_cast<TVXLM_STATUS_LOCK*>(calloc(sCount, sizeof(TVXLM_STATUS_LOCK)));
        if (record.pSLocks == nullptr) return false;
    }
    for (uint32_t k = 0; k < locks; ++k) {
        const uint32_t mode = modes[k];
        if (mode < TVXLM_LOCK_S || mode > TVXLM_LOCK_X) continue;
        const TVXLM_LT_ENTRY* entry = TvxlmLockEntry(table, index, k);
        const TVXLM_LOCK_ID id{mode, db->slotNo, index->slotNo, entry->entryNo};
        if (mode == TVXLM_LOCK_S) {
            fillLock(record.pSLocks[record.SLockCount++], mode, id, entry->lockInfo);
            continue;
        }
        TVXLM_STATUS_LOCK** slot = mode == TVXLM_LOCK_U    ? &record.pULock
                                   : mode == TVXLM_LOCK_IX ? &record.pIXLock
                                                           : &record.pXLock;
        if (*slot != nullptr) continue;
        *slot = newLock(mode, id, entry->lockInfo);
        if (*slot == nullptr) return false;
    }
    return true;
}

TVXLM_RETURN noMemory(TVXLM_LOCK_STATUS* list, TVXLM_LOCK_ERROR* error) {
    TvxlmFreeStatus(list);
    return TvxlmFail(error, 20);
}

}  // namespace

TVXLM_RETURN TvxlmAllocateEmptyStatus(TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error) {
    if (status == nullptr) return TvxlmFail(error, 38);
    *status = static_cast<TVXLM_LOCK_STATUS*>(calloc(1, sizeof(TVXLM_LOCK_STATUS)));
    return *status != nullptr ? TVXLM_RC_OK : TvxlmFail(error, 20);
}

void TvxlmFreeStatus(TVXLM_LOCK_STATUS* status) {
    if (status == nullptr) return;
    if (status->pDatabase != nullptr) {
        free(status->pDatabase->pBLock);
        free(status->pDatabase->pRLock);
        free(status->pDatabase);
    }
    for (uint32_t i = 0; status->pIndexes != nullptr && i < status->uIndexCount; ++i) {
        TVXLM_STATUS_INDEX& index = status->pIndexes[i];
        free(index.pIXLock);
        free(index.pULock);
        free(index.pXLock);
        free(index.pSLocks);
    }
    free(status->pIndexes);
    free(status);
}

TVXLM_RETURN TvxlmLockingStatus(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                                bool allIndexes, TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error) {
    if (status == nullptr) return TvxlmFail(error, 38);
    *status = nullptr;
    if (db == nullptr) return TvxlmFail(error, 38, 11);
    TVXLM_LOCK_STATUS* list = nullptr;
    if (TvxlmAllocateEmptyStatus(&list, error) != TVXLM_RC_OK) return TVXLM_RC_ERROR;

    TVXLM_LT_LOCKINFO dbLock = db->lockInfo;
    dbLock.mode = TvxlmLoad(db->lockInfo.mode);
    if (dbLock.mode == TVXLM_LOCK_R || dbLock.mode == TVXLM_LOCK_B) {
        list->pDatabase = static_cast<TVXLM_STATUS_DATABASE*>(calloc(1, sizeof(TVXLM_STATUS_DATABASE)));
        if (list->pDatabase == nullptr) return noMemory(list, error);
        copyName(list->pDatabase->databaseName, db->databaseName, sizeof db->databaseName);
        TVXLM_STATUS_LOCK* lock = newLock(dbLock.mode, TVXLM_LOCK_ID{dbLock.mode, db->slotNo, 0, 0}, dbLock);
        if (lock == nullptr) return noMemory(list, error);
        (dbLock.mode == TVXLM_LOCK_R ? list->pDatabase->pRLock : list->pDatabase->pBLock) = lock;
    }

    // The slots in scope that are named and hold locks, chosen once.
    Scratch<TVXLM_LT_INDEX*> chosen = scratch<TVXLM_LT_INDEX*>(table->config.maxIndexesPerDatabase);
    if (chosen == nullptr) return noMemory(list, error);
    uint32_t chosenCount = 0;
    if (index != nullptr) {
        if (isNamed(index->indexName) && TvxlmLoad(index->state) != 0) chosen[chosenCount++] = index;
    } else if (allIndexes) {
        list->uIndexSlots = table->config.maxIndexesPerDatabase;
        for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
            TVXLM_LT_INDEX* slot = TvxlmIndexSlot(table, db, i);
            if (!isNamed(slot->indexName)) continue;
            ++list->uIndexesInUse;
            if (TvxlmLoad(slot->state) != 0) chosen[chosenCount++] = slot;
        }
    }
    if (chosenCount == 0) {
        *status = list;
        return TVXLM_RC_OK;
    }
    list->pIndexes = static_cast<TVXLM_STATUS_INDEX*>(calloc(chosenCount, sizeof(TVXLM_STATUS_INDEX)));
    if (list->pIndexes == nullptr) return noMemory(list, error);
    for (uint32_t c = 0; c < chosenCount; ++c) {
        // Counted before it is filled, so that a failure frees this record too.
        TVXLM_STATUS_INDEX& record = list->pIndexes[list->uIndexCount++];
        if (!fillIndex(table, db, chosen[c], record)) return noMemory(list, error);
    }
    *status = list;
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxlmCheckInstanceForLocks(TVXLM_LOCK_TABLE* table, TVXLM_LOCK_ERROR* error) {
    for (uint32_t d = 0; d < table->config.maxDatabases; ++d) {
        TVXLM_LT_DATABASE* db = TvxlmDatabaseSlot(table, d);
        const uint32_t dbMode = TvxlmLoad(db->lockInfo.mode);
        if (dbMode == TVXLM_LOCK_R) return TvxlmFail(error, 1);
        if (dbMode == TVXLM_LOCK_B) return TvxlmFail(error, 2);
        for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
            const uint32_t state = TvxlmLoad(TvxlmIndexSlot(table, db, i)->state);
            if (state & TVXLM_STATE_S) return TvxlmFail(error, 3);
            if (state & TVXLM_STATE_U) return TvxlmFail(error, 4);
            if (state & TVXLM_STATE_X) return TvxlmFail(error, 5);
            if (state & TVXLM_STATE_IX) return TvxlmFail(error, 6);
        }
    }
    return TVXLM_RC_OK;
}
