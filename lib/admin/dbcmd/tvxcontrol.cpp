// TvxControl: clearing the lock service's locks, the service check, the
// activation check and the cache status of one index.
#include <cstring>
#include <vector>

#include "control_internal.h"
#include "tvxcache.h"
#include "tvxcontrol.h"

using namespace tvxctl;

// A const object at namespace scope would be local to this file; the extern declaration in
// tvxcontrol.h gives it external linkage. LockService::attach and checkService both pass it, so
// they address the same service.
const char extenderIdentifier[] = "TEXT";

namespace {

constexpr int32_t kNoLockTable = 22;

// Common body of the two clearLocks forms. A null indexIdentifier means the whole database, any
// other pointer one index.
uint32_t clear(const std::string& instance, const std::string& database, const char* indexIdentifier,
               TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_CLEAR_LOCKS), result);
    LockService service;
    if ((result = service.attach(instance, error, TVX_FN_CONTROL_CLEAR_LOCKS, 1)) != 0) return result;
    TVXLM_LOCK_ERROR lockError{0, 0};
    // A failure here does not return, because the service must still be detached. detach hands a
    // nonzero result back as it is, so reason 2 survives even if the detach fails too.
    if (TvxClearLocks(service.handle(), database.c_str(), indexIdentifier, &lockError) != TVXLM_RC_OK)
        result = lockFailed(error, lockError, TVX_FN_CONTROL_CLEAR_LOCKS, 2, Record::TraceAndLog);
    return result = service.detach(result, error, TVX_FN_CONTROL_CLEAR_LOCKS, 3, Record::TraceAndLog);
}

// The cache report as the error object's entries, the first in place of
// its clean initial entry: the four activated entries, or 401.
void setCacheReport(bool activated, const std::string& indexSchema, const std::string& indexName,
                    uint32_t maximumMiB, uint32_t freeEntries, uint32_t freeKiB, TvxError& report) {
    const uint64_t function = probeId(TVX_FN_CONTROL_SHOW_CACHE_STATUS);
    report.reset();
    if (!activated) {
        TvxErrorSetTvxInformational(401, function, 88, &report.ivErrorInfo);
        report.addMsgParameter(indexSchema);
        report.addMsgParameter(indexName);
        return;
    }
    // The inserts go to the entry set just before them, so the parameters of 402 must be added
    // before 403 is set, and likewise for 404 and 405.
    report.setTvxError(402, function, 88);
    report.addMsgParameter(indexSchema);
    report.addMsgParameter(indexName);
    report.setTvxError(403, function, 88);
    report.addMsgParameter(static_cast<int>(maximumMiB));
    report.setTvxError(404, function, 88);
    report.addMsgParameter(static_cast<int>(freeEntries));
    report.setTvxError(405, function, 88);
    report.addMsgParameter(static_cast<int>(freeKiB));
}

}  // namespace

// Turns the raw status bytes of an entry into four numbers. It is shared by checkActivation and
// the lock listing.
UpdateStatus tvxctl::updateStatusOf(const TVXLM_STATUS_INDEX& entry) {
    int32_t numbers[4] = {0, 0, 0, 0};
    // The copy is cut to 16 bytes, so a longer status cannot overrun numbers, and a shorter one
    // leaves zeros. With a length of 8, inserted and updated are filled while deleted and kind
    // stay 0, which does not count as a cache activation.
    const size_t length =
        entry.updateStatusLength < sizeof numbers ? entry.updateStatusLength : sizeof numbers;
    std::memcpy(numbers, entry.updateStatus, length);
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

uint32_t TvxControl::clearLocks(const std::string& instance, const std::string& database, TvxError& error) {
    return clear(instance, database, nullptr, error);
}

// An empty identifier is still a non-null pointer, so it does not turn into the request for the
// whole database.
uint32_t TvxControl::clearLocks(const std::string& instance, const std::string& database,
                                const std::string& indexIdentifier, TvxError& error) {
    return clear(instance, database, indexIdentifier.c_str(), error);
}

// Traces under the same function number as clear, so its reasons 6 to 8 are what tells its
// failures from the reasons 1 to 3 there.
uint32_t TvxControl::freeEntriesOfDroppedIndexes(const std::string& instance, const std::string& database,
                                                 const std::list<std::string>& identifiers, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_CLEAR_LOCKS), result);
    LockService service;
    if ((result = service.attach(instance, error, TVX_FN_CONTROL_CLEAR_LOCKS, 6)) != 0) return result;
    // The array borrows the character pointers of the caller's strings, so identifiers must stay
    // unchanged until the call below returns. An empty list is passed with the count 0 and thus
    // names no index to keep.
    std::vector<const char*> names;
    for (const std::string& identifier : identifiers) names.push_back(identifier.c_str());
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxDestroyOtherLockEntries(service.handle(), database.c_str(), names.data(),
                                   static_cast<uint32_t>(names.size()), &lockError) != TVXLM_RC_OK)
        result = lockFailed(error, lockError, TVX_FN_CONTROL_CLEAR_LOCKS, 7, Record::TraceAndLog);
    return result = service.detach(result, error, TVX_FN_CONTROL_CLEAR_LOCKS, 8, Record::TraceAndLog);
}

// Asks about the service without attaching to it, so there is no handle to release on any path.
// Both kinds of failure are traced but not logged.
uint32_t TvxControl::checkService(const std::string& instance, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_CHECK_SERVICE), result);
    TVXLM_LOCK_ERROR lockError{0, 0};
    const TVXLM_RETURN rc = TvxCheckForLockingService(instance.c_str(), extenderIdentifier, &lockError);
    if (rc == TVXLM_RC_OK) return result;
    // No lock table: this lock manager says so by its result 1 (with its
    // code 24) where the code 22 stands for the same.
    if (rc == TVXLM_RC_NOT_AVAILABLE || lockError.reasonCode == kNoLockTable)
        return result = fail(error, 184, TVX_FN_CONTROL_CHECK_SERVICE, 9, Record::Trace);
    return result = lockFailed(error, lockError, TVX_FN_CONTROL_CHECK_SERVICE, 11, Record::Trace);
}

uint32_t TvxControl::checkActivation(const std::string& instance, const std::string& database,
                                     const std::string& indexIdentifier, bool& activating, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_CHECK_ACTIVATION), result);
    // Set before the first possible return, so the caller reads a defined answer even when the
    // attach fails.
    activating = false;
    LockService service;
    if ((result = service.attach(instance, error, TVX_FN_CONTROL_CHECK_ACTIVATION, 11)) != 0) return result;
    TVXLM_LOCK_STATUS* status = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    // A successful call that yields no status is handled as a failure here, whereas the lock
    // listing accepts it and prints nothing.
    if (TvxGetLockingStatus(service.handle(), database.c_str(), indexIdentifier.c_str(), &status,
                            &lockError) != TVXLM_RC_OK ||
        status == nullptr) {
        result = lockFailed(error, lockError, TVX_FN_CONTROL_CHECK_ACTIVATION, 33, Record::Trace);
    } else {
        for (uint32_t i = 0; i < status->uIndexCount; ++i) {
            const TVXLM_STATUS_INDEX& entry = status->pIndexes[i];
            // The kind counts only while the entry has an update lock; a status of kind 2 without
            // that lock is ignored. One matching entry is enough, and later entries cannot clear
            // the flag.
            if (entry.pULock != nullptr && updateStatusOf(entry).kind == kCacheActivation) activating = true;
        }
    }
    // Outside the branches, so a status handed out together with a failure code is freed as well.
    if (status != nullptr) TvxFreeStatusMemory(status);
    // If only the detach fails, the result is 1 while activating keeps the answer already found.
    return result = service.detach(result, error, TVX_FN_CONTROL_CHECK_ACTIVATION, 55, Record::TraceAndLog);
}

uint32_t TvxControl::showCacheStatus(const std::string& instance, const std::string& database,
                                     int32_t partition, const std::string& indexIdentifier,
                                     const std::string& indexSchema, const std::string& indexName,
                                     TvxError& error, std::list<std::string>&) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CONTROL_SHOW_CACHE_STATUS), result);
    bool activated = false;
    bool temporary = false;
    uint32_t maximumMiB = 0;
    uint32_t freeEntries = 0;
    uint32_t freeKiB = 0;
    result = TvxIndexSharedMemory::getIndexCacheInformation(instance, database, partition, indexSchema,
                                                            indexName, activated, temporary, maximumMiB,
                                                            freeEntries, freeKiB, error);
    // The lock service is consulted only for a cache reported as activated, since the answer could
    // not change the report otherwise. An activation in progress turns a result of 0 with
    // activated true into the 401 report, still with result 0.
    if (result == 0 && activated) {
        // A cache still being loaded is not activated yet.
        bool activating = false;
        // On failure checkActivation has put its error into the same object, so the holdsError
        // test below keeps the report from replacing it.
        if (checkActivation(instance, database, indexIdentifier, activating, error) != 0) result = 1;
        if (activating) activated = false;
    }
    // A failure stays as it is; otherwise the report replaces what the
    // error object held. Either is presented oldest first.
    if (!holdsError(error))
        setCacheReport(activated, indexSchema, indexName, maximumMiB, freeEntries, freeKiB, error);
    error.ivOldestFirst = true;
    return result;
}
