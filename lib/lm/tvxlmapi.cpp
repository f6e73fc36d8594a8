// The lock functions: C entry points over the service object and the lock
// table's operations. No exception leaves them; a failed allocation is
// reason 20.
#include <string.h>

#include <new>

#include "tvxlm.h"
#include "tvxlm_config.h"
#include "tvxlm_lockops.h"
#include "tvxlm_table.h"
#include "tvxlmsvc.h"

namespace {

// Turns a handle and names from the caller into a table and its slots, hands the work to the lock
// operations and puts a failure's reason into the caller's error record. A handle comes from
// TvxStartLockingService or TvxGetLockingService and ends in TvxDiscardLockingService. Requests
// for new locks are refused on a table marked as stopped, while releasing, status and clearing do
// not ask for the mark. That mark, kept in the shared table, is how TvxStopLockingService and lock
// requests in other processes meet: each side writes its own word before it reads the other's.
constexpr int32_t kNoMemory = 20;
constexpr int32_t kNoService = 24;
constexpr int32_t kMissing = 38;
// The two argument numbers go into systemCode beside a reason, so this 20 does not clash with
// reason 20: a null handle gives reason 38 with detail 20.
constexpr int32_t kArgHandle = 20;
constexpr int32_t kArgLockId = 21;

void clear(TVXLM_LOCK_ERROR* error) {
    error->reasonCode = 0;
    error->systemCode = 0;
}

TvxLockingService* service(void* handle) { return static_cast<TvxLockingService*>(handle); }

// The table behind a handle; null with the error record filled.
TVXLM_LOCK_TABLE* tableOf(void* handle, TVXLM_LOCK_ERROR* error) {
    if (handle == nullptr) {
        TvxlmFail(error, kMissing, kArgHandle);
        return nullptr;
    }
    TVXLM_LOCK_TABLE* table = service(handle)->getLockTable();
    if (table == nullptr) service(handle)->getErrorState(error);
    return table;
}

// The table behind a handle for a new lock: null with reason 24 (return 1)
// when its service was stopped since the handle was attached.
TVXLM_LOCK_TABLE* liveTableOf(void* handle, TVXLM_LOCK_ERROR* error) {
    TVXLM_LOCK_TABLE* table = tableOf(handle, error);
    // For a new lock, a mark set after this test is caught by keptUnlessStopped once the lock is
    // taken.
    if (table != nullptr && TvxlmStopped(table)) {
        TvxlmFail(error, kNoService);
        return nullptr;
    }
    return table;
}

// What a refused table answers: 1 when the handle's table was stopped, 2
// when the handle has none.
TVXLM_RETURN refused(void* handle) {
    if (handle == nullptr) return TVXLM_RC_ERROR;
    // The error record is already filled by liveTableOf; this only picks the matching return code.
    // A stopped table gives 1 with reason 24, a null handle 2 with reason 38.
    TVXLM_LOCK_TABLE* table = service(handle)->ivLockTable;
    return table != nullptr && TvxlmStopped(table) ? TVXLM_RC_NOT_AVAILABLE : TVXLM_RC_ERROR;
}

// A lock just taken in a table that a stop marked meanwhile is given back:
// the stop either saw the lock (and was refused) or the lock sees the mark.
TVXLM_RETURN keptUnlessStopped(TVXLM_RETURN rc, TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId,
                               TVXLM_LOCK_ERROR* error) {
    if (rc != TVXLM_RC_OK) return rc;
    // The lock's mode was stored before this fence and the mark is read after it, the mirror image
    // of TvxlmMarkStopped. Without the fence the read could overtake the store, and the lock and
    // the stop could miss each other.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (!TvxlmStopped(table)) return rc;
    // The release reports into its own record, so that the caller gets reason 24 whatever the
    // release says.
    TVXLM_LOCK_ERROR ignored{0, 0};
    TvxlmReleaseLock(table, lockId, &ignored);
    TvxlmFail(error, kNoService);
    return TVXLM_RC_NOT_AVAILABLE;
}

// Runs body with a cleared error record; a null record gives 2 at once.
template <typename Body>
TVXLM_RETURN guarded(TVXLM_LOCK_ERROR* error, Body body) {
    // body is not run at all then, so nothing is claimed or changed without a place to report to.
    if (error == nullptr) return TVXLM_RC_ERROR;
    clear(error);
    try {
        return body();
    } catch (...) {
        return TvxlmFail(error, kNoMemory);
    }
}

// The service object behind the address of a handle variable; null with
// reason 38 when there is none.
TvxLockingService* serviceAt(void** handle, TVXLM_LOCK_ERROR* error) {
    if (handle == nullptr || *handle == nullptr) {
        TvxlmFail(error, kMissing, kArgHandle);
        return nullptr;
    }
    return service(*handle);
}

// The slot of a database and, with an index name, of one of its indexes;
// null for names without a slot.
TVXLM_RETURN findSlots(TVXLM_LOCK_TABLE* table, const char* databaseName, const char* indexName,
                       TVXLM_LT_DATABASE** db, TVXLM_LT_INDEX** index, TVXLM_LOCK_ERROR* error) {
    *db = nullptr;
    *index = nullptr;
    const TVXLM_RETURN rc = TvxlmFindDatabase(table, databaseName, db, error);
    // An unknown database is a success with both slots null, and the index name is then not even
    // checked. A null index name means the whole database. So callers test the return code first
    // and the database slot next.
    if (rc != TVXLM_RC_OK || *db == nullptr || indexName == nullptr) return rc;
    return TvxlmFindIndex(table, *db, indexName, index, error);
}

// A new service object stored into *handle; null with reason 20 or 38.
TvxLockingService* newService(const char* instanceName, const char* serviceName, void** handle,
                              TVXLM_LOCK_ERROR* error) {
    if (handle == nullptr) {
        TvxlmFail(error, kMissing, kArgHandle);
        return nullptr;
    }
    // The object is stored for the caller before it is opened or created, so a start or attach
    // that fails later still leaves it in *handle, and TvxDiscardLockingService frees it.
    auto* object = new (std::nothrow) TvxLockingService(instanceName, serviceName);
    if (object == nullptr) TvxlmFail(error, kNoMemory);
    *handle = object;
    return object;
}

}  // namespace

TVXLM_CAPI TVXLM_RETURN TvxCheckForLockingService(const char* instanceName, const char* serviceName,
                                                  TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TvxLockingService object(instanceName, serviceName);
        TVXLM_RETURN rc = object.open();
        // The object lives only for this call. A service counts as present when it can be both
        // opened and closed again; a failed close is reported like a failed open.
        if (rc == TVXLM_RC_OK) rc = object.close();
        if (rc != TVXLM_RC_OK) object.getErrorState(error);
        return rc;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxStartLockingService(const char* instanceName, const char* serviceName,
                                               const char* configPath, void** handle,
                                               TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TVXLM_TABLE_CONFIG tableConfig;
        TVXLM_DATABASE_CONFIG databaseConfig;
        TvxlmDefaultConfig(&tableConfig, &databaseConfig);
        TvxLockingService* object = newService(instanceName, serviceName, handle, error);
        if (object == nullptr) return TVXLM_RC_ERROR;
        // Names the object refused would make a table under generated names.
        if (object->ivReason != 0) {
            object->getErrorState(error);
            return TVXLM_RC_ERROR;
        }
        if (configPath == nullptr) return TvxlmFail(error, 18);
        TVXLM_RETURN rc = TvxlmReadConfigFile(configPath, &tableConfig, &databaseConfig, error);
        if (rc != TVXLM_RC_OK) return rc;
        rc = object->create(&tableConfig, &databaseConfig);
        if (rc != TVXLM_RC_OK) object->getErrorState(error);
        return rc;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxGetLockingService(const char* instanceName, const char* serviceName, void** handle,
                                             TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TvxLockingService* object = newService(instanceName, serviceName, handle, error);
        if (object == nullptr) return TVXLM_RC_ERROR;
        const TVXLM_RETURN rc = object->open();
        if (rc != TVXLM_RC_OK) {
            // Copied before the close, so the record tells why the open failed, whatever close
            // does to the object's state.
            object->getErrorState(error);
            object->close();
        }
        return rc;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxGetLockingServiceWithInstPath(const char* /*instancePath*/,
                                                         const char* instanceName, const char* serviceName,
                                                         void** handle, TVXLM_LOCK_ERROR* error) {
    // The instance path plays no part: the names alone select the service.
    return TvxGetLockingService(instanceName, serviceName, handle, error);
}

TVXLM_CAPI TVXLM_RETURN TvxDiscardLockingService(void** handle, TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TvxLockingService* object = serviceAt(handle, error);
        if (object == nullptr) return TVXLM_RC_ERROR;
        const TVXLM_RETURN rc = object->close();
        // The reason comes from the object, so it is copied before the delete. The object is freed
        // even when close failed; the return code still tells of it.
        if (rc != TVXLM_RC_OK) object->getErrorState(error);
        delete object;
        // A second discard of the variable is refused rather than freeing
        // the object again.
        *handle = nullptr;
        return rc;
    });
}

// Opens the table, marks it stopped and, unless forced, gives back the locks of ended processes
// and checks for remaining ones. A held lock takes the mark back and refuses the stop; otherwise
// the table is closed and destroyed. The service object stays with the caller, whose handle still
// needs TvxDiscardLockingService.
TVXLM_CAPI TVXLM_RETURN TvxStopLockingService(TVXLM_STOP_FORCE force, void** handle,
                                              TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TvxLockingService* object = serviceAt(handle, error);
        if (object == nullptr) return TVXLM_RC_ERROR;
        bool forced = force.force == 1;
        TVXLM_RETURN rc = object->open();
        if (rc == TVXLM_RC_OK) {
            TVXLM_LOCK_TABLE* table = object->getLockTable();
            if (table == nullptr) {
                rc = TVXLM_RC_ERROR;
            } else if (table->forceStop == 1) {
                // TvxFlagForceLockingService left this flag in the shared table, so a plain stop
                // from another process becomes a forced one.
                forced = true;
            }
        }
        // Marked before the locks are counted: a lock taken meanwhile is
        // either counted or given back by its taker.
        if (rc == TVXLM_RC_OK) TvxlmMarkStopped(object->getLockTable(), true);
        if (rc == TVXLM_RC_OK && !forced) {
            constexpr uint32_t kEveryMode = TVXLM_STATE_S | TVXLM_STATE_U | TVXLM_STATE_IX | TVXLM_STATE_X |
                                            TVXLM_STATE_DB_R | TVXLM_STATE_DB_B;
            TVXLM_LOCK_TABLE* table = object->getLockTable();
            // Locks of ended processes do not hold a stop up.
            for (uint32_t d = 0; d < table->config.maxDatabases; ++d) {
                TVXLM_LT_DATABASE* db = TvxlmDatabaseSlot(table, d);
                if (__atomic_load_n(&db->databaseName[0], __ATOMIC_ACQUIRE) != '\0')
                    TvxlmReleaseEnded(table, db, nullptr, kEveryMode);
            }
            TVXLM_LOCK_ERROR held{0, 0};
            if (TvxlmCheckInstanceForLocks(table, &held) != TVXLM_RC_OK) {
                // Taken back while the table is still open, since the mark lies in it; other
                // handles can lock again from here on. held is copied to the caller last, so it is
                // the reason of the lock check that arrives.
                TvxlmMarkStopped(object->getLockTable(), false);
                object->close();
                *error = held;
                return TVXLM_RC_ERROR;
            }
        }
        if (rc == TVXLM_RC_OK) {
            rc = object->close();
            if (rc == TVXLM_RC_OK && !forced) rc = object->destroy();
        }
        if (rc != TVXLM_RC_OK) object->getErrorState(error);
        // Runs even when the open or the close failed, and after the reason was copied. The return
        // code stays that of the earlier steps.
        if (forced) object->destroy_force();
        return rc;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxFlagForceLockingService(TVXLM_STOP_FORCE force, void** handle,
                                                   TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TvxLockingService* object = serviceAt(handle, error);
        if (object == nullptr) return TVXLM_RC_ERROR;
        TVXLM_RETURN rc = object->open();
        if (rc == TVXLM_RC_OK) {
            // Nothing is stopped here: the value waits in the shared table for the next
            // TvxStopLockingService, which acts on 1 only. Storing 0 takes the wish back.
            object->getLockTable()->forceStop = force.force;
            rc = object->close();
        }
        if (rc != TVXLM_RC_OK) object->getErrorState(error);
        return rc;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxGetDatabaseLock(void* handle, const char* databaseName, TVXLM_LOCK_TYPE mode,
                                           const char* /*text*/, TVXLM_LOCK_ID* lockId,
                                           TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        // Tested before anything else, so a call without a place for the id claims no slot.
        if (lockId == nullptr) return TvxlmFail(error, kMissing, kArgLockId);
        TVXLM_LOCK_TABLE* table = liveTableOf(handle, error);
        if (table == nullptr) return refused(handle);
        TVXLM_LT_DATABASE* db = nullptr;
        // The first request for a name claims its slot, and nothing here gives the slot back when
        // the lock is then refused.
        const TVXLM_RETURN rc = TvxlmFindOrAddDatabase(table, databaseName, &db, error);
        if (rc != TVXLM_RC_OK) return rc;
        return keptUnlessStopped(TvxlmLockDatabase(table, db, static_cast<uint32_t>(mode), lockId, error),
                                 table, lockId, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxGetIndexLockFastSwitch(void* handle, const char* databaseName,
                                                  const char* indexName, TVXLM_LOCK_TYPE mode,
                                                  bool fastSwitch, const char* /*text*/,
                                                  TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        if (lockId == nullptr) return TvxlmFail(error, kMissing, kArgLockId);
        TVXLM_LOCK_TABLE* table = liveTableOf(handle, error);
        if (table == nullptr) return refused(handle);
        TVXLM_LT_DATABASE* db = nullptr;
        TVXLM_RETURN rc = TvxlmFindOrAddDatabase(table, databaseName, &db, error);
        if (rc != TVXLM_RC_OK) return rc;
        TVXLM_LT_INDEX* index = nullptr;
        // The index slots lie in the database's block, so the database comes first. The detail
        // tells which name was refused: an index name of 19 characters gives reason 37 with detail
        // 2, and the database slot is claimed by then.
        rc = TvxlmFindOrAddIndex(table, db, indexName, &index, error);
        if (rc != TVXLM_RC_OK) return rc;
        return keptUnlessStopped(
            TvxlmLockIndex(table, db, index, static_cast<uint32_t>(mode), fastSwitch, lockId, error), table,
            lockId, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxUpgradeIndexLock(void* handle, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_TYPE mode,
                                            const char* /*text*/, TVXLM_LOCK_ID* newLockId,
                                            TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        if (newLockId == nullptr) return TvxlmFail(error, kMissing, kArgLockId);
        TVXLM_LOCK_TABLE* table = liveTableOf(handle, error);
        if (table == nullptr) return refused(handle);
        return TvxlmUpgradeLock(table, lockId, static_cast<uint32_t>(mode), newLockId, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxReleaseLock(void* handle, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        // tableOf and not liveTableOf: a lock taken before a stop can still be given back once the
        // table is marked.
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        return TvxlmReleaseLock(table, lockId, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxWriteUpdateStatus(void* handle, const TVXLM_LOCK_ID* lockId, const void* bytes,
                                             int32_t length, TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        return TvxlmWriteUpdateStatus(table, lockId, bytes, length, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxGetLockingStatus(void* handle, const char* databaseName, const char* indexName,
                                            TVXLM_LOCK_STATUS** status, TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        if (status == nullptr) return TvxlmFail(error, kMissing, 0);
        *status = nullptr;
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        TVXLM_LT_DATABASE* db = nullptr;
        TVXLM_LT_INDEX* index = nullptr;
        // index stays null both when no index was asked for and when the named one has no slot;
        // the indexName test handed to TvxlmLockingStatus keeps the two apart.
        const TVXLM_RETURN rc = findSlots(table, databaseName, indexName, &db, &index, error);
        if (rc != TVXLM_RC_OK) return rc;
        if (db == nullptr) return TvxlmAllocateEmptyStatus(status, error);
        // An index without a slot lists the database part only.
        return TvxlmLockingStatus(table, db, index, indexName == nullptr, status, error);
    });
}

TVXLM_CAPI void TvxFreeStatusMemory(TVXLM_LOCK_STATUS* status) { TvxlmFreeStatus(status); }

TVXLM_CAPI TVXLM_RETURN TvxClearLocks(void* handle, const char* databaseName, const char* indexName,
                                      TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        TVXLM_LT_DATABASE* db = nullptr;
        TVXLM_LT_INDEX* index = nullptr;
        const TVXLM_RETURN rc = findSlots(table, databaseName, indexName, &db, &index, error);
        if (rc != TVXLM_RC_OK || db == nullptr) return rc;
        // The choice goes by the name, not by the slot: an index name without a slot passes null
        // on and clears nothing, rather than the whole database.
        if (indexName == nullptr)
            TvxlmClearAllLocksForDatabase(table, db);
        else
            TvxlmClearAllLocksForIndex(table, index);
        return TVXLM_RC_OK;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxDestroyLockEntry(void* handle, const char* databaseName, const char* indexName,
                                            TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        TVXLM_LT_DATABASE* db = nullptr;
        TVXLM_LT_INDEX* index = nullptr;
        const TVXLM_RETURN rc = findSlots(table, databaseName, indexName, &db, &index, error);
        if (rc != TVXLM_RC_OK || db == nullptr) return rc;
        // Here too an unknown index name ends as a null slot and result 0; only a null name
        // destroys the database entry.
        if (indexName == nullptr) return TvxlmDestroyDatabaseEntry(table, db, error);
        return TvxlmDestroyIndexEntry(table, index, error);
    });
}

TVXLM_CAPI TVXLM_RETURN TvxDestroyOtherLockEntries(void* handle, const char* databaseName,
                                                   const char* const* indexNames, uint32_t count,
                                                   TVXLM_LOCK_ERROR* error) {
    return guarded(error, [&] {
        // A null list is allowed with count 0, and then each named index of the database is
        // destroyed.
        if (indexNames == nullptr && count != 0) return TvxlmFail(error, kMissing, 2);
        TVXLM_LOCK_TABLE* table = tableOf(handle, error);
        if (table == nullptr) return TVXLM_RC_ERROR;
        TVXLM_LT_DATABASE* db = nullptr;
        const TVXLM_RETURN rc = TvxlmFindDatabase(table, databaseName, &db, error);
        if (rc != TVXLM_RC_OK || db == nullptr) return rc;
        for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
            TVXLM_LT_INDEX* slot = TvxlmIndexSlot(table, db, i);
            if (__atomic_load_n(&slot->indexName[0], __ATOMIC_ACQUIRE) == '\0') continue;
            bool named = false;
            // With slots IX1, IX2 and IX3 and a list of IX2 alone, IX1 and IX3 go. Null names in
            // the list are skipped. The compare covers the closing zero byte, so a listed IX does
            // not keep IX1.
            for (uint32_t k = 0; k < count && !named; ++k)
                named = indexNames[k] != nullptr &&
                        strncmp(slot->indexName, indexNames[k], sizeof slot->indexName) == 0;
            // The database slot and its own lock stay; the index's locks are cleared before its
            // name is freed.
            if (!named) TvxlmDestroyIndexEntry(table, slot, error);
        }
        return TVXLM_RC_OK;
    });
}

TVXLM_CAPI TVXLM_RETURN TvxlmGetXdqInstallPath(char* path, TVXLM_LOCK_ERROR* error) {
    if (error != nullptr) clear(error);
    if (path == nullptr) return TvxlmFail(error, kMissing, 0);
    // The answer is an empty path, so one byte of room is enough.
    path[0] = '\0';
    return TVXLM_RC_OK;
}
