/* hvkCNETclear: under the clear lock (both lock files exclusive, ".lk3"
 * taken away) the journal of an interrupted switch goes first, so nothing
 * can bring a new set back; then the dictionary files, the item index and
 * the work sets; releasing the lock deletes ".lk1" and ".lk2". A clear
 * that stops halfway leaves a dictionary that readers see as missing and
 * that the next clear finishes. */
#include <stdlib.h>

#include "cnet_lock.h"
#include "cnet_switch.h"
#include "hvkcnetapi.h"

namespace {

void removeSet(const char* name, const char* dir, int set, HvkCNETStatus* st) {
    auto* d = static_cast<HvkCNETDictionary*>(calloc(1, sizeof(HvkCNETDictionary)));
    if (d == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, CNET_EC_NO_MEMORY);
    if (cnet_SetupDictionary(d, name, dir, set))
        cnet_RemoveDictionaryFiles(d, st);
    else
        cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    free(d);
}

}  // namespace

HVK_CNET_CAPI void hvkCNETclear(const char* name, const char* dir, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(status, HVK_CNET_RC_NAME, 4118);
    CnetLockState lock;
    cnet_LockStateInit(&lock);
    cnet_Lock(nullptr, CNET_LOCK_CLEAR, name, dir, &lock, status);
    if (cnet_HasError(status)) return cnet_Release(CNET_LOCK_CLEAR, name, dir, &lock, nullptr);
    char journal[CNET_PATH_FIELD];
    if (cnet_JournalPath(name, dir, journal) && cnet_JournalExists(name, dir)) cnet_RemoveJournal(journal);
    removeSet(name, dir, CNET_SET_LIVE, status);
    HvkStatus es{};
    HVK_deleteIndex(3, name, dir, &es);
    cnet_CopyEngineStatus(&es, status);
    removeSet(name, dir, CNET_SET_NEW, status);
    removeSet(name, dir, CNET_SET_WORK, status);
    HvkCNETStatus release;
    cnet_ClearStatus(&release);
    cnet_Release(CNET_LOCK_CLEAR, name, dir, &lock, &release);
    if (cnet_HasError(&release)) *status = release;
}
