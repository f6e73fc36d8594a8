// The index driver object: construction (directories, handles, lock
// service, cache state, IGNOREEMPTYDOCS), destruction, the instance list
// with its lock, the update status and the event rows.
#include "tvxftidx.h"

#include <cstdio>
#include <exception>

#include <unistd.h>

#include "tvxcache.h"
#include "tvxcli_fail.h"
#include "tvxevtbl.h"
#include "tvxixcfg.h"
#include "tvxixdef.h"
#include "tvxlgtbl.h"
#include "tvxutil.h"

using tvxcli::holdsError;

namespace {

// Probes of this file. Both forms of createEventAndReset share kProbeEvent, and the number passed
// with kProbeConstruct tells which step of the constructor failed.
constexpr uint64_t kProbeConstruct = 0x1B000A00;
constexpr uint64_t kProbeDestruct = 0x1B000A01;
constexpr uint64_t kProbeDeleteAll = 0x1B000A02;
constexpr uint64_t kProbeCacheActive = 0x1B000A03;
constexpr uint64_t kProbeEvent = 0x1B000A04;
constexpr uint64_t kProbeCleanUp = 0x1B000A05;

constexpr const char* kLockService = "TEXT";

// Null means that the index library's own function makes the error information handle. It is read
// without a lock, so it has to be set before other threads construct drivers.
TvxFullTextIndex::NewErrorInfoFunction g_newErrorInfo = nullptr;

// Partition 3 gives "/NODE0003"; numbers above 9999 just get longer. The 16 bytes suffice for any
// 32-bit int: 4 letters, at most 11 characters for the number and the final zero.
std::string partitionDirectory(int partition) {
    char name[16];
    std::snprintf(name, sizeof name, "NODE%04d", partition);
    return std::string("/") + name;
}

}  // namespace

// Holds the constructed drivers until they are destroyed or taken out by takeHeapInstances. Access
// goes through cvInstancesLock, which is not recursive, so no driver may be deleted while it is
// held.
std::list<TvxFullTextIndex*> TvxFullTextIndex::cvInstances;
std::mutex TvxFullTextIndex::cvInstancesLock;

void TvxFullTextIndex::setNewErrorInfoFunction(NewErrorInfoFunction function) { g_newErrorInfo = function; }

// Failures are reported through the error object and not by an exception, so the caller holds a
// complete object even then and has to destroy it. The null pointers and false flags set first
// tell the destructor what was really obtained.
TvxFullTextIndex::TvxFullTextIndex(TvxCLIConnection& connection, const TvxTextIndexDefinition& definition,
                                   TvxFormatTable& formatTable, bool deleteOnCleanUp, TvxError& error)
    : ivConnection(connection),
      ivFormatTable(formatTable),
      ivLogTable(nullptr),
      ivIndexDefinition(definition),
      ivDuvContextHandle(nullptr),
      ivDuvDocumentIDHandle(nullptr),
      ivDocumentIDHandleValid(false),
      ivDuvErrorInfoHandle(nullptr),
      ivDuvIndexHandle(nullptr),
      ivDuvIndexUpdateHandle(nullptr),
      ivUpdateLockId{},
      ivExclusiveLockId{},
      ivLockingService(nullptr),
      ivIndexSHMPtr(nullptr),
      ivUpdatedSinceCommit(0),
      ivInsertedSinceCommit(0),
      ivDeletedSinceCommit(0),
      ivUpdateStatus{0, 0, 0, 0},
      ivNumberOfErrors(0),
      ivEngineCommitDone(false),
      ivUpdateLockValid(false),
      ivExclusiveLockValid(false),
      ivCacheIsActive(false),
      ivIgnoreEmptyDocuments(false),
      ivFactoryCommitInterval(0),
      ivDeleteOnCleanUp(deleteOnCleanUp) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    try {
        ivIndexIdentifier = definition.getIndexIdentifier();
        const std::string node = partitionDirectory(connection.getCoordinatorNode());
        // The engine works in the partition's own subdirectory: "/ix" on partition 0 becomes
        // "/ix/NODE0000". ivIndexDefinition keeps the paths without it, and cacheDefinition hands
        // on those.
        ivIndexDirectory = definition.getIndexDirectory() + node;
        ivWorkDirectory = definition.getWorkDirectory() + node;
        {
            // Registered before the first handle is made, so clean-up reaches a driver whose
            // construction fails later. The lock is given up at once and not held during the
            // engine calls.
            std::lock_guard<std::mutex> guard(cvInstancesLock);
            cvInstances.push_back(this);
        }

        // This handle comes first because the context is created with it. Its own failure is
        // therefore set directly as error 104 and does not go through handlePx5Error.
        const DuvEnReturnCode created = g_newErrorInfo != nullptr
                                            ? g_newErrorInfo(&ivDuvErrorInfoHandle)
                                            : duvHandleNewErrorInfo(&ivDuvErrorInfoHandle);
        if (created != DuvEnReturnCode_Success || ivDuvErrorInfoHandle == nullptr) {
            error.setTvxError(104, kProbeConstruct, 1);
            error.addTrace(static_cast<int32_t>(created));
            error.trace(false);
            rc = 1;
        }
        // Each step needs the one before it: the context takes the error handle, the index takes
        // the context, and the working directory is set on the index. After a failure the rest is
        // skipped and the handles stay null.
        if (rc == 0)
            rc = handlePx5Error(duvHandleNewContext(&ivDuvContextHandle, ivDuvErrorInfoHandle),
                                kProbeConstruct, 2, error);
        if (rc == 0)
            rc = handlePx5Error(duvHandleNewIndex(ivDuvContextHandle, ivIndexIdentifier.c_str(),
                                                  ivIndexDirectory.c_str(), &ivDuvIndexHandle),
                                kProbeConstruct, 3, error);
        if (rc == 0)
            rc = handlePx5Error(duvIndexSetWorkingDirectory(ivDuvIndexHandle, ivWorkDirectory.c_str()),
                                kProbeConstruct, 5, error);

        // The lock service whatever came before: the destructor releases
        // through it and the caller's clean-up may need it.
        TVXLM_LOCK_ERROR lockError{0, 0};
        if (TvxGetLockingService(connection.getInstanceName().c_str(), kLockService, &ivLockingService,
                                 &lockError) != TVXLM_RC_OK) {
            // A refused service object is the caller's to discard all the
            // same.
            TVXLM_LOCK_ERROR discardError{0, 0};
            if (ivLockingService != nullptr) TvxDiscardLockingService(&ivLockingService, &discardError);
            ivLockingService = nullptr;
            TvxErrorSetLockMgrError(&lockError, kProbeConstruct, 6, &error.ivErrorInfo);
            error.trace(false);
            rc = 1;
        }
        // Waits until here so that the lock service is requested even after an engine failure.
        if (rc != 0) return;
        // Without the cache state the driver works as if the index had no
        // cache and leaves IGNOREEMPTYDOCS unread.
        if (retrieveCacheActive() != 0) return;

        // Reached also for an index without a cache; only a failed lookup of the cache state skips
        // it.
        TvxIndexConfiguration configuration(definition, connection, error);
        if (holdsError(error)) {
            rc = 1;
            return;
        }
        std::string value;
        // An entry that cannot be read, or any value but "1", leaves the option off, and the reset
        // keeps this from looking like a failed construction.
        if (configuration.getValue(TvxIndexConfiguration::cvIGNOREEMPTYDOCS, value, error) == 0 &&
            value == "1") {
            ivIgnoreEmptyDocuments = true;
            // cacheActivate passes this interval to its document factory when the caller gives no
            // commit count of its own; without the option it is 0.
            ivFactoryCommitInterval = 10000;
        } else {
            error.reset();
        }
    } catch (...) {
        rc = 1;
        error.setTvxError(103, kProbeConstruct, 0);
        error.trace(false);
    }
}

// Without an error handle there is nothing to ask and the answer is false. The destructor then
// goes on to its null tests, which skip what was never made.
bool TvxFullTextIndex::actionIsAbort() const {
    return ivDuvErrorInfoHandle != nullptr &&
           duvErrorInfoGetAction(ivDuvErrorInfoHandle) == DuvEnErrorAction_Abort;
}

// Takes things down against the order in which they were obtained: locks before the service that
// releases them, index before context, context before error handle. Errors are traced or dropped,
// because a destructor has no caller to tell.
TvxFullTextIndex::~TvxFullTextIndex() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
    TvxError local;
    try {
        {
            std::lock_guard<std::mutex> guard(cvInstancesLock);
            // Does nothing for a driver that takeHeapInstances has already moved out of the list.
            cvInstances.remove(this);
        }
        // The exclusive lock was obtained by upgrading the update lock, so it is released first. A
        // failure is dropped and the next step still runs.
        if (ivExclusiveLockValid && releaseExclusiveLock(local) != 0) local.reset();
        if (ivUpdateLockValid && releaseUpdateLock(local) != 0) local.reset();
        if (ivLockingService != nullptr) {
            TVXLM_LOCK_ERROR lockError{0, 0};
            if (TvxDiscardLockingService(&ivLockingService, &lockError) != TVXLM_RC_OK) {
                TvxErrorSetLockMgrError(&lockError, kProbeDestruct, 1, &local.ivErrorInfo);
                local.trace(false);
                local.reset();
            }
        }
        delete ivLogTable;
        ivLogTable = nullptr;
        // After Abort the index library's objects are no longer ours to free.
        if (!actionIsAbort()) {
            // An update still open goes before the index it belongs to.
            if (ivDuvIndexUpdateHandle != nullptr) duvHandleDeleteIndexUpdate(&ivDuvIndexUpdateHandle);
            if (ivDocumentIDHandleValid && ivDuvDocumentIDHandle != nullptr)
                duvHandleDeleteDocumentID(&ivDuvDocumentIDHandle);
            if (ivDuvIndexHandle != nullptr) duvHandleDeleteIndex(&ivDuvIndexHandle);
            if (ivDuvContextHandle != nullptr) duvHandleDeleteContext(&ivDuvContextHandle);
            if (ivDuvErrorInfoHandle != nullptr) duvHandleDeleteErrorInfo(&ivDuvErrorInfoHandle);
        }
        // Stands outside the test for Abort: the segment object does not belong to the index
        // library and is deleted in either case.
        delete ivIndexSHMPtr;
        ivIndexSHMPtr = nullptr;
    } catch (...) {
        rc = 1;
        local.setTvxError(103, kProbeDestruct, 0);
        local.trace(false);
    }
}

// Moves the drivers marked for deletion into a list of the caller's own and leaves the others
// registered. Deleting them happens later without the lock, since each destructor takes that lock
// itself and would otherwise block forever.
std::list<TvxFullTextIndex*> TvxFullTextIndex::takeHeapInstances() {
    std::list<TvxFullTextIndex*> drivers;
    std::lock_guard<std::mutex> guard(cvInstancesLock);
    for (auto at = cvInstances.begin(); at != cvInstances.end();) {
        // The successor is fetched first: after the splice the iterator belongs to the other list
        // and would lead the loop there.
        auto next = std::next(at);
        if ((*at)->ivDeleteOnCleanUp) drivers.splice(drivers.end(), cvInstances, at);
        at = next;
    }
    return drivers;
}

// Deletes from the front until the list is empty or one deletion fails. What is left in the list
// on false are the drivers not yet tried.
bool TvxFullTextIndex::deleteInstances(std::list<TvxFullTextIndex*>& drivers, uint64_t probe,
                                       TvxError& error) {
    while (!drivers.empty()) {
        TvxFullTextIndex* driver = drivers.front();
        // Removed before the deletion, so a driver whose deletion failed cannot return to the
        // instance list as a dangling pointer.
        drivers.pop_front();
        try {
            delete driver;
        } catch (...) {
            error.setTvxError(103, probe, 0);
            error.trace(true);
            return false;
        }
    }
    return true;
}

// Covers the drivers constructed with deleteOnCleanUp; others stay registered, so hasInstances can
// still be true after a success.
unsigned TvxFullTextIndex::deleteAllInstances() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteAll, rc);
    TvxError local;
    std::list<TvxFullTextIndex*> drivers = takeHeapInstances();
    if (!deleteInstances(drivers, kProbeDeleteAll, local)) {
        // The drivers not reached go back into the list.
        std::lock_guard<std::mutex> guard(cvInstancesLock);
        cvInstances.splice(cvInstances.end(), drivers);
        rc = 1;
    }
    return rc;
}

bool TvxFullTextIndex::hasInstances() {
    std::lock_guard<std::mutex> guard(cvInstancesLock);
    return !cvInstances.empty();
}

// Does not return. The inner block ends the trace and the error object first, because _exit runs
// no destructors.
void TvxFullTextIndex::cleanUpAndExit() {
    {
        uint32_t rc = 0;
        TvxFunctionTrace trace(kProbeCleanUp, rc);
        TvxError local;
        std::list<TvxFullTextIndex*> drivers = takeHeapInstances();
        if (!deleteInstances(drivers, kProbeCleanUp, local)) rc = 1;
        local.reset();
    }
    // _exit does not flush the stdio buffers, so this is done by hand; null means all open output
    // streams.
    std::fflush(nullptr);
    _exit(1);
}

// Has to be called at points where the driver may be torn down. It tests a flag, so the clean-up
// runs in normal program flow and not inside a signal handler.
void TvxFullTextIndex::checkSignal() {
    if (TvxUtilities::cvSignalReceived.load()) cleanUpAndExit();
}

// Publishes the counters through the lock service under the id of the update lock, so that lock
// should be held. A failure is ignored: the status is information and must not stop the work.
void TvxFullTextIndex::writeUpdateStatus() {
    TVXLM_LOCK_ERROR lockError{0, 0};
    TvxWriteUpdateStatus(ivLockingService, &ivUpdateLockId, &ivUpdateStatus, sizeof ivUpdateStatus,
                         &lockError);
}

// Asks for the global segment before opening it; without one no index of the instance has a cache.
// On an error the flag keeps its value, false during construction, and the reason is dropped.
unsigned TvxFullTextIndex::retrieveCacheActive() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCacheActive, rc);
    TvxError local;
    const char* instance = ivConnection.getInstanceName().c_str();
    const int partition = ivConnection.getCoordinatorNode();
    const bool exists = TvxGlobalSharedMemory::existsGlobalShm(instance, partition, local);
    if (holdsError(local)) {
        rc = 1;
    } else if (!exists) {
        ivCacheIsActive = false;
    } else {
        TvxGlobalSharedMemory directory(instance, partition, local);
        if (holdsError(local))
            rc = 1;
        else
            ivCacheIsActive = directory.existsEntry(ivConnection.getDatabaseAlias().c_str(),
                                                    ivIndexDefinition.getIndexSchema().c_str(),
                                                    ivIndexDefinition.getIndexName().c_str());
    }
    local.reset();
    return rc;
}

// Writes the error to the index's event table and leaves the object empty for further use. The
// return code tells whether the event was written, not whether there was an error.
unsigned TvxFullTextIndex::createEventAndReset(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeEvent, rc);
    rc = TvxEventTable::createEvent(ivIndexDefinition.getEventTableSchema(),
                                    ivIndexDefinition.getEventTableName(), ivConnection, error);
    // Must come before the reset, which clears the entry it reads. Entries with the 0x80 bit do
    // not count as errors; the others count even when the event could not be written.
    if ((error.currentEntry().kind & 0x80) == 0) ++ivNumberOfErrors;
    error.reset();
    return rc;
}

// The same for an error that belongs to one document: the event also gets its key columns and the
// operation, so the row can be found again.
unsigned TvxFullTextIndex::createEventAndReset(const TvxKeyColumns& keyColumns,
                                               const TvxLogOperationId::TvxLogOperation& operation,
                                               TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeEvent, rc);
    rc = TvxEventTable::createEvent(ivIndexDefinition.getEventTableSchema(),
                                    ivIndexDefinition.getEventTableName(), keyColumns, operation,
                                    ivConnection, error);
    if ((error.currentEntry().kind & 0x80) == 0) ++ivNumberOfErrors;
    error.reset();
    return rc;
}
