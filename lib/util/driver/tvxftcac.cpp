// The driver's side of the index cache: activating (create and fill),
// removing, recreating and attaching the cache segment, the per-document
// upkeep, the persistent files and which cache errors are severe.
#include <memory>

#include "tvxcache.h"
#include "tvxcli_fail.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxkeys.h"
#include "tvxtxdoc.h"
#include "tvxtxfac.h"

using tvxcli::holdsError;

namespace {

// Each operation traces under its own probe, except that kProbeGetShm serves both cacheGetIndexSHM
// and cacheFindIndexSHM. The small number passed beside a probe tells apart the places in one
// method that raise an error.
constexpr uint64_t kProbeActivate = 0x1B000C00;
constexpr uint64_t kProbeRemove = 0x1B000C01;
constexpr uint64_t kProbeRecreate = 0x1B000C02;
constexpr uint64_t kProbeGetShm = 0x1B000C03;
constexpr uint64_t kProbeInsert = 0x1B000C04;
constexpr uint64_t kProbeUpdate = 0x1B000C05;
constexpr uint64_t kProbeDelete = 0x1B000C06;
constexpr uint64_t kProbeFiles = 0x1B000C07;
constexpr uint64_t kProbeDeactivate = 0x1B000C08;

// Values of ivUpdateStatus.activity that cacheInsert tells apart: 1 lets it overwrite a row that
// exists, 2 makes it look the key up in the index first. The constructor's 0 takes neither path.
constexpr int32_t kActivityUpdate = 1;
constexpr int32_t kActivityCache = 2;

// Fills the error in place and writes nothing. The text becomes an event when createEventAndReset
// gets the object, which also clears it, so cacheActivate can use one note for its start and its
// end.
void informational(TvxError& error, int code, uint64_t probe, uint64_t reason) {
    TvxErrorSetTvxInformational(code, probe, reason, &error.ivErrorInfo);
}

void warning(TvxError& error, int code, uint64_t probe, uint64_t reason) {
    TvxErrorSetTvxWarning(code, probe, reason, &error.ivErrorInfo);
}

// Whether the creator made the segment rather than taking up one of the
// same layout from its files.
struct CreatedFlag : TvxIndexSharedMemoryEx {
    // A pointer to member named through the derived struct has the base class as its class, so it
    // applies to a segment that is no CreatedFlag. This works for a protected member too and needs
    // no cast.
    static bool of(const TvxIndexSharedMemoryEx& segment) { return segment.*(&CreatedFlag::ivCreated); }
};

// Whether document d has a row: within the slots and the documents
// stored, and its entry names a data segment.
struct CacheLayout : TvxIndexSharedMemory {
    static bool rowExists(const TvxIndexSharedMemory& segment, uint32_t d) {
        // Numbers start at 1, so 0 never has a row. With 100 slots and 40 documents stored, 41
        // passes this test but fails the one on numberOfDocs, and its entry is not read.
        if (d == 0 || d > segment.getMaxNumberDocs()) return false;
        const TvxShmIndexPropsHeader* header = segment.*(&CacheLayout::ivIndexPropsHeader);
        if (header == nullptr || d > header->numberOfDocs) return false;
        const TvxShmDocEntry* entries = segment.*(&CacheLayout::ivDocDir);
        // The directory is indexed by the document number itself, with no shift by one. An offset
        // of 0 marks an entry without data, for instance a number below the highest one that never
        // got a row.
        return entries != nullptr && entries[d].dataShmIdOffset != 0;
    }
};

}  // namespace

// Gathers what the segment functions need to find or build the cache. The calls that destroy files
// or clean up pass null and leave resultTable unset; the calls that create a segment pass the
// information.
TvxIndexCacheDefinition TvxFullTextIndex::cacheDefinition(
    const TvxTextIndexExtendedInformation* information) const {
    TvxIndexCacheDefinition cache;
    cache.indexIdentifier = ivIndexIdentifier;
    cache.indexDirectory = ivIndexDefinition.getIndexDirectory();
    cache.workDirectory = ivIndexDefinition.getWorkDirectory();
    cache.cacheDirectory = ivIndexDefinition.getCacheDirectory();
    // An empty cache directory is what makes a cache temporary; cacheIsTemporary applies the same
    // test, and the two must agree.
    cache.cacheTemporary = cache.cacheDirectory.empty();
    cache.ccsid = ivIndexDefinition.getCCSID();
    cache.cacheMaximum = ivIndexDefinition.getMaximumCacheSize();
    cache.cachePctFree = ivIndexDefinition.getCachePctFree();
    cache.maxKeyLength = ivIndexDefinition.getMaximumKeyLength();
    // Stores an address inside the caller's object, so the information must outlive the definition
    // built here.
    if (information != nullptr) cache.resultTable = &information->getResultTableDescription();
    cache.indexSchema = ivIndexDefinition.getIndexSchema();
    cache.indexName = ivIndexDefinition.getIndexName();
    return cache;
}

bool TvxFullTextIndex::cacheIsTemporary() const { return ivIndexDefinition.getCacheDirectory().empty(); }

// For callers that have no directory object open: it opens one for the length of the call and
// leaves the search to cacheFindIndexSHM. A segment already attached is kept and costs no lookup.
unsigned TvxFullTextIndex::cacheGetIndexSHM(TvxError& error) {
    if (ivIndexSHMPtr != nullptr) return 0;
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetShm, rc);
    TvxGlobalSharedMemory directory(ivConnection.getInstanceName().c_str(), ivConnection.getCoordinatorNode(),
                                    error);
    if (holdsError(error)) return rc = 1;
    return rc = cacheFindIndexSHM(directory, error);
}

// Looks up the memory id under database alias, schema and index name, then attaches to that
// segment. Methods that already hold a directory, such as cacheRemove, call this directly. On
// failure ivIndexSHMPtr stays null.
unsigned TvxFullTextIndex::cacheFindIndexSHM(TvxGlobalSharedMemory& directory, TvxError& error) {
    if (ivIndexSHMPtr != nullptr) return 0;
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetShm, rc);
    const char* memoryId = directory.getIndexMemoryId(ivConnection.getDatabaseAlias().c_str(),
                                                      ivIndexDefinition.getIndexSchema().c_str(),
                                                      ivIndexDefinition.getIndexName().c_str(), error);
    // No id is a failure as well, even when the error object holds nothing, so callers have to
    // test the return code.
    if (memoryId == nullptr || holdsError(error)) return rc = 1;
    auto* segment = new (std::nothrow) TvxIndexSharedMemory(memoryId, error);
    if (segment == nullptr) return rc = tvxcli::failInternal(error, 105, kProbeGetShm, 1);
    // A segment that could not be opened is dropped, so that the next
    // document tries again instead of working on a dead object.
    if (holdsError(error)) {
        delete segment;
        return rc = 1;
    }
    // Set only after the segment has opened without error. The per-document methods rely on this:
    // for them a pointer that is not null means a usable segment.
    ivIndexSHMPtr = segment;
    return rc;
}

// Stores the result columns of one document under the number the index gives it. The segment must
// be attached before; a null segment or document is error 103, which severeCacheError ranks as
// severe.
unsigned TvxFullTextIndex::cacheInsert(TvxTextDocument* document, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInsert, rc);
    if (ivIndexSHMPtr == nullptr || document == nullptr)
        return rc = tvxcli::failInternal(error, 103, kProbeInsert, 1);
    if ((rc = initDuvDocumentIDHandle(error)) != 0) return rc;
    // cacheFill reads rows straight from the table, so a row may have no counterpart in the index.
    // Such a row is skipped with return code 0 and is no error.
    if (ivUpdateStatus.activity == kActivityCache) {
        // A row of the table, not of an update: the index may not hold it.
        const char* key = nullptr;
        int32_t length = 0;
        if ((rc = document->getRawKey(key, length, error)) != 0) return rc;
        // A name the index does not hold leaves the handle empty, and a
        // number obtained from it would be a new one.
        if (duvDocumentIDRetrieveByName(ivDuvDocumentIDHandle, reinterpret_cast<const uint8_t*>(key),
                                        static_cast<uint64_t>(length)) != DuvEnReturnCode_Success) {
            error.reset();
            return rc = 0;
        }
    }
    // The number comes from the document handle, so in the cache activity the lookup by name above
    // has to succeed first.
    DuvTyDocumentNumber number = 0;
    if ((rc = handlePx5Error(duvDocumentIDObtainNumber(ivDuvDocumentIDHandle, &number), kProbeInsert, 2,
                             error)) != 0)
        return rc;
    // The columns still belong to the document; the cast is there because the segment functions
    // take a pointer that is not const.
    auto* columns = const_cast<TvxResultColumns*>(&document->getResultColumns());
    const auto docNumber = static_cast<uint32_t>(number);
    // During an update an insert can meet a number whose row is already in the cache. That row is
    // overwritten; otherwise a new one is made.
    if (ivUpdateStatus.activity == kActivityUpdate && cacheRowExists(docNumber))
        return rc = ivIndexSHMPtr->updateResult(columns, docNumber, error);
    return rc = ivIndexSHMPtr->insertResult(columns, docNumber, error);
}

// Dereferences the segment without a test. cacheInsert and cacheUpdate have both refused a null
// pointer before they call it.
bool TvxFullTextIndex::cacheRowExists(uint32_t docNumber) const {
    return CacheLayout::rowExists(*ivIndexSHMPtr, docNumber);
}

// The counterpart of cacheInsert for a changed document. It takes the number from the handle
// without looking the key up by name and does not consult the activity; whether a row exists
// decides between insert and update.
unsigned TvxFullTextIndex::cacheUpdate(TvxTextDocument* document, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUpdate, rc);
    if (ivIndexSHMPtr == nullptr || document == nullptr)
        return rc = tvxcli::failInternal(error, 103, kProbeUpdate, 1);
    if ((rc = initDuvDocumentIDHandle(error)) != 0) return rc;
    DuvTyDocumentNumber number = 0;
    if ((rc = handlePx5Error(duvDocumentIDObtainNumber(ivDuvDocumentIDHandle, &number), kProbeUpdate, 2,
                             error)) != 0)
        return rc;
    auto* columns = const_cast<TvxResultColumns*>(&document->getResultColumns());
    const auto docNumber = static_cast<uint32_t>(number);
    // A document whose row is missing (the cache came after it) gets one.
    if (!cacheRowExists(docNumber)) return rc = ivIndexSHMPtr->insertResult(columns, docNumber, error);
    return rc = ivIndexSHMPtr->updateResult(columns, docNumber, error);
}

// Needs no document handle because the caller already knows the number. Like the other
// per-document methods it reports 103 when no segment is attached.
unsigned TvxFullTextIndex::cacheDelete(const uint64_t& documentNumber, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDelete, rc);
    if (ivIndexSHMPtr == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeDelete, 1);
    return rc = ivIndexSHMPtr->deleteResult(static_cast<uint32_t>(documentNumber), error);
}

// Separates errors that make the whole cache unusable from those that concern one document.
// cacheFill gives up and destroys the cache on a listed code and goes on with the next row on
// another. It reads the current entry, so it must run before createEventAndReset clears the error.
bool TvxFullTextIndex::severeCacheError(const TvxError& error) const {
    if (!holdsError(error)) return false;
    switch (error.currentEntry().errorCode) {
        case 103:
        case 105:
        case 227:
        case 245:
        case 271:
        case 272:
        case 277:
        case 278:
        case 279:
        case 280:
        case 281:
        case 282:
        case 283:
            return true;
        default:
            return false;
    }
}

// An index that is not cacheable has no cache files, and the call then succeeds without doing
// anything.
unsigned TvxFullTextIndex::cacheDestroyFiles(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFiles, rc);
    if (!ivIndexDefinition.isCacheable()) return rc;
    return rc = TvxIndexSharedMemory::destroyFiles(
               ivConnection.getInstanceName(), ivConnection.getDatabaseAlias(),
               ivConnection.getCoordinatorNode(), cacheDefinition(nullptr), error);
}

// Clean-up that goes as far as it can: a failure becomes an event, not a return code, and the next
// step still runs. Afterwards no segment is attached and the cache counts as inactive.
void TvxFullTextIndex::cacheDestroy(TvxGlobalSharedMemory& directory) {
    TvxError local;
    if (ivIndexSHMPtr != nullptr) {
        // destroyIndexSharedMemory gets the directory as well as the names, so the caller's
        // directory object must still be open here.
        if (ivIndexSHMPtr->destroyIndexSharedMemory(
                ivConnection.getDatabaseAlias(), ivIndexDefinition.getIndexSchema(),
                ivIndexDefinition.getIndexName(), directory, local) != 0 &&
            holdsError(local))
            createEventAndReset(local);
        local.reset();
        delete ivIndexSHMPtr;
        ivIndexSHMPtr = nullptr;
    }
    ivCacheIsActive = false;
    // The files go after the segment. A temporary cache has no directory of its own and skips this
    // step.
    if (!cacheIsTemporary() && cacheDestroyFiles(local) != 0 && holdsError(local)) createEventAndReset(local);
    local.reset();
}

// Takes the cache out of use and leaves an event that says so. The return code is 1 only when the
// directory could not be opened; ivCacheIsActive then keeps its value.
unsigned TvxFullTextIndex::cacheDeactivateAfterSevereError(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeactivate, rc);
    TvxError local;
    {
        TvxGlobalSharedMemory directory(ivConnection.getInstanceName().c_str(),
                                        ivConnection.getCoordinatorNode(), local);
        if (holdsError(local)) {
            // The caller's object gets the reason the cache could not go.
            error = local;
            rc = 1;
        } else {
            // A failed attach is no error here: the reset drops it, and the null pointer then
            // selects the clean-up that works without a segment.
            if (ivIndexSHMPtr == nullptr) cacheFindIndexSHM(directory, local);
            local.reset();
            if (ivIndexSHMPtr == nullptr) {
                // Nothing to unmap: the entry and the files go all the same.
                TvxIndexSharedMemory::emergencyCleanup(
                    ivConnection.getInstanceName(), ivConnection.getDatabaseAlias(),
                    ivIndexDefinition.getIndexSchema(), ivIndexDefinition.getIndexName(),
                    cacheDefinition(nullptr), directory, local);
                if (holdsError(local)) createEventAndReset(local);
                ivCacheIsActive = false;
            } else {
                cacheDestroy(directory);
            }
        }
    }
    TvxError deactivated;
    deactivated.setTvxError(264, kProbeDeactivate, 1);
    deactivated.addMsgParameter(ivIndexDefinition.getEventViewSchema());
    deactivated.addMsgParameter(ivIndexDefinition.getEventViewName());
    // The count is read before createEventAndReset runs, so it does not include this event.
    deactivated.addTrace(static_cast<int32_t>(ivNumberOfErrors));
    createEventAndReset(deactivated);
    return rc;
}

// Replaces the cache by an empty one and leaves the filling to the caller. With an inactive cache
// nothing is created, but persistent files are still removed.
unsigned TvxFullTextIndex::cacheRecreate(const TvxTextIndexExtendedInformation& information,
                                         TvxGlobalSharedMemory& directory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRecreate, rc);
    // The old object goes before the new one is made; readers that still
    // map the old segment see its directory entry replaced.
    if (ivCacheIsActive) {
        rc = cacheFindIndexSHM(directory, error);
        if (rc == 0)
            rc = ivIndexSHMPtr->destroyIndexSharedMemory(ivConnection.getDatabaseAlias(),
                                                         ivIndexDefinition.getIndexSchema(),
                                                         ivIndexDefinition.getIndexName(), directory, error);
        // The pointer must become null even when the destroy failed: cacheFindIndexSHM takes any
        // other value for an attached segment and returns at once.
        delete ivIndexSHMPtr;
        ivIndexSHMPtr = nullptr;
    }
    if (!cacheIsTemporary()) {
        if (rc != 0) return rc;
        TvxError note;
        informational(note, 13, kProbeRecreate, 1);
        createEventAndReset(note);
        // Files of the old cache have to go before the new segment is made, since creation can
        // take up a segment of the same layout from its files and bring the old rows back.
        rc = cacheDestroyFiles(error);
    }
    if (rc == 0 && ivCacheIsActive) {
        int documents = 0;
        int highest = 0;
        // A failure to count or to create shows in the error object and not in rc, which stays 0.
        // cacheActivate therefore also tests the error and the pointer after this call.
        if (engineGetRecordsCounts(documents, highest, error) == 0) {
            // ivCacheSlotsBeforeClear is the lower limit for the size. If the highest number is
            // now 40 and the limit is 1000, the segment is made for 1000 documents; with 1200 it
            // is made for 1200.
            if (highest < ivCacheSlotsBeforeClear) highest = ivCacheSlotsBeforeClear;
            ivIndexSHMPtr = TvxIndexSharedMemory::createIndexSharedMemory(
                cacheDefinition(&information), ivConnection, static_cast<uint32_t>(highest), directory,
                error);
        }
    }
    return rc;
}

// Runs under the update lock: count the records, create the segment, fill it from the table,
// release the lock. Details of failures go to the event table, and the caller gets error 264,
// which names the event view. A warning that the cache exists already also ends with return code
// 1.
unsigned TvxFullTextIndex::cacheActivate(TvxTextIndexExtendedInformation& information, long commitCount,
                                         bool recreate, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeActivate, rc);
    TvxError note;
    informational(note, 11, kProbeActivate, 1);
    createEventAndReset(note);

    rc = requestUpdateLock(error);
    // Sets the counters to zero and the activity to cache, which cacheInsert needs to skip rows
    // that the index does not hold.
    ivUpdateStatus = UpdateStatus{0, 0, 0, kActivityCache};

    // A count of 0 gives the flag true and the driver's own interval, -1 gives false and the same
    // interval, and 500 gives false and an interval of 0.
    const bool callerFlag = commitCount == 0;
    const int32_t interval = commitCount < 1 ? ivFactoryCommitInterval : 0;
    bool fill = false;
    {
        // The block makes the factory and the directory object end before the update lock is
        // released below.
        std::unique_ptr<TvxXDQFactoryTextDocumentByIterator> factory;
        if (rc == 0) {
            factory = std::make_unique<TvxXDQFactoryTextDocumentByIterator>(
                ivConnection, information, ivFormatTable, callerFlag, interval, error);
            int documents = 0;
            int highest = 0;
            if (!holdsError(error)) {
                // Two different numbers: the highest document number sizes the segment, since rows
                // are addressed by number, while the number of documents only decides whether
                // there is anything to fill. With 3 documents and a highest number of 90, room for
                // 90 is needed.
                rc = engineGetRecordsCounts(documents, highest, error);
                fill = documents > 0;
            }
            if (holdsError(error)) rc = 1;

            TvxGlobalSharedMemory directory(ivConnection.getInstanceName().c_str(),
                                            ivConnection.getCoordinatorNode(), error);
            if (holdsError(error)) rc = 1;
            if (rc == 0) {
                // An entry means the cache exists. It is left as it is, and clearing fill keeps
                // the rows from being inserted again.
                if (directory.existsEntry(ivConnection.getDatabaseAlias().c_str(),
                                          ivIndexDefinition.getIndexSchema().c_str(),
                                          ivIndexDefinition.getIndexName().c_str())) {
                    warning(error, 273, kProbeActivate, 2);
                    error.addMsgParameter(ivIndexDefinition.getIndexSchema());
                    error.addMsgParameter(ivIndexDefinition.getIndexName());
                    error.trace(false);
                    rc = 1;
                    fill = false;
                } else {
                    // An object left from an earlier attach would be lost when the pointer is
                    // overwritten; deleting null does nothing.
                    delete ivIndexSHMPtr;
                    TvxIndexSharedMemoryEx* segment = TvxIndexSharedMemory::createIndexSharedMemory(
                        cacheDefinition(&information), ivConnection, static_cast<uint32_t>(highest),
                        directory, error);
                    ivIndexSHMPtr = segment;
                    if (holdsError(error) || segment == nullptr) {
                        rc = 1;
                        fill = false;
                    } else if (!cacheIsTemporary()) {
                        if (recreate) {
                            // cacheRecreate destroys and creates only for an active cache, so the
                            // flag has to be set before the call.
                            ivCacheIsActive = true;
                            rc = cacheRecreate(information, directory, error);
                            // cacheRecreate has deleted the object that segment points to, so from
                            // here on only ivIndexSHMPtr may be used.
                            fill = fill && rc == 0 && !holdsError(error) && ivIndexSHMPtr != nullptr;
                            if (holdsError(error)) rc = 1;
                        } else {
                            // A segment taken up from its files already has its rows. Only one
                            // that was newly created is filled, and only if the index has
                            // documents.
                            fill = fill && CreatedFlag::of(*segment);
                        }
                    }
                    // Set before the filling, and also for an index without documents. If
                    // cacheFill fails, cacheDestroy sets it back to false.
                    if (rc == 0) ivCacheIsActive = true;
                }
            }
            if (rc == 0 && fill) rc = cacheFill(*factory, directory, error);
        }
    }

    // Not valid when the lock request itself failed. The release uses its own error object and is
    // reported only if nothing failed before, so the first cause is kept.
    if (ivUpdateLockValid) {
        TvxError release;
        if (releaseUpdateLock(release) != 0 && rc == 0) {
            rc = 1;
            error = release;
        }
    }
    if (holdsError(error)) createEventAndReset(error);
    informational(note, 12, kProbeActivate, 3);
    createEventAndReset(note);
    // One refused row is enough: it raises the count, so the caller gets 1 and error 264 although
    // the cache may be active with the other rows.
    if (ivNumberOfErrors != 0) {
        rc = 1;
        error.setTvxError(264, kProbeActivate, 4);
        error.addMsgParameter(ivIndexDefinition.getEventViewSchema());
        error.addMsgParameter(ivIndexDefinition.getEventViewName());
        error.addTrace(static_cast<int32_t>(ivNumberOfErrors));
    }
    return rc;
}

// Takes documents from the factory until the data ends. An error limited to one row becomes an
// event and the loop goes on; any other error ends the loop, and the cache is destroyed.
unsigned TvxFullTextIndex::cacheFill(TvxXDQFactoryTextDocument& factory, TvxGlobalSharedMemory& directory,
                                     TvxError& error) {
    uint32_t rc = 0;
    for (;;) {
        TvxTextDocument* document = nullptr;
        TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
        const unsigned fetched = factory.fetch(document, &state, error);
        if (fetched != 0) {
            const bool onlyThisRow = state.sqlWarning;
            // If even the event cannot be written the filling stops, since rows would then be
            // missing without a record of it.
            if (createEventAndReset(error) != 0 || !onlyThisRow) {
                rc = 1;
                break;
            }
            continue;
        }
        if (state.endOfData) break;
        if (cacheInsert(document, error) != 0) {
            // Must be evaluated first, because createEventAndReset empties the error it depends
            // on.
            const bool severe = severeCacheError(error);
            if (createEventAndReset(document->getKeyColumns(), TvxLogOperationId::TvxLogInsert, error) != 0 ||
                severe) {
                rc = 1;
                break;
            }
            continue;
        }
        // Counts rows that cacheInsert handled without error, including those it skipped because
        // the index does not hold them.
        ++ivUpdateStatus.documentsInserted;
        writeUpdateStatus();
    }
    if (rc != 0) {
        // A half-filled cache would answer searches with missing rows.
        if (holdsError(error)) createEventAndReset(error);
        cacheDestroy(directory);
    }
    return rc;
}

// Takes the cache away under the update lock. If the instance has no global segment at all, there
// is nothing to remove and the call succeeds without a warning.
unsigned TvxFullTextIndex::cacheRemove(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRemove, rc);
    // Segments that an update may be writing are never touched.
    if ((rc = requestUpdateLock(error)) != 0) return rc;
    const char* instance = ivConnection.getInstanceName().c_str();
    const int partition = ivConnection.getCoordinatorNode();
    const bool exists = TvxGlobalSharedMemory::existsGlobalShm(instance, partition, error);
    if (holdsError(error)) {
        rc = 1;
    } else if (exists) {
        TvxGlobalSharedMemory directory(instance, partition, error);
        if (holdsError(error)) {
            rc = 1;
        } else if (directory.existsEntry(ivConnection.getDatabaseAlias().c_str(),
                                         ivIndexDefinition.getIndexSchema().c_str(),
                                         ivIndexDefinition.getIndexName().c_str())) {
            // The directory, not the flag read at construction, says whether
            // there is a cache.
            TvxError attach;
            // The attach error stays in its own object and is not passed on: a segment that cannot
            // be opened is removed by the emergency clean-up, and only the outcome of that counts.
            if (cacheFindIndexSHM(directory, attach) == 0) {
                rc = ivIndexSHMPtr->destroyIndexSharedMemory(
                    ivConnection.getDatabaseAlias(), ivIndexDefinition.getIndexSchema(),
                    ivIndexDefinition.getIndexName(), directory, error);
            } else {
                rc = TvxIndexSharedMemory::emergencyCleanup(
                    ivConnection.getInstanceName(), ivConnection.getDatabaseAlias(),
                    ivIndexDefinition.getIndexSchema(), ivIndexDefinition.getIndexName(),
                    cacheDefinition(nullptr), directory, error);
            }
            ivCacheIsActive = false;
            if (holdsError(error)) rc = 1;
        } else {
            // A missing cache is a warning with return code 0, unlike cacheActivate, where a cache
            // that exists already gives 1.
            warning(error, 243, kProbeRemove, 1);
            error.addMsgParameter(ivIndexDefinition.getIndexSchema());
            error.addMsgParameter(ivIndexDefinition.getIndexName());
            error.trace(false);
        }
    }
    TvxError note;
    informational(note, 14, kProbeRemove, 2);
    createEventAndReset(note);
    if (ivUpdateLockValid) {
        // As in cacheActivate, a failed release is reported only when the removal itself
        // succeeded.
        TvxError release;
        if (releaseUpdateLock(release) != 0 && rc == 0) {
            rc = 1;
            error = release;
        }
    }
    return rc;
}
