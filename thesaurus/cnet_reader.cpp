/*
 * Sets the reader's fields before any step can fail and stops opening at the first failure, so
 * that cnet_CloseReader can follow a partial open as well as a full one.
 */
#include "cnet_reader.h"

#include <stdlib.h>

#include "cnet_dictrec.h"
#include "cnet_switch.h"

void cnet_OpenReader(CnetReader* r, const char* name, const char* dir, int32_t missingCode,
                     HvkCNETStatus* st) {
    r->name = name;
    r->dir = dir;
    r->dict = nullptr;
    cnet_LockStateInit(&r->lock);
    r->header = HvkCNETHeader{};
    r->dict = static_cast<HvkCNETDictionary*>(calloc(1, sizeof(HvkCNETDictionary)));
    if (r->dict == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, CNET_EC_NO_MEMORY);
    if (!cnet_SetupDictionary(r->dict, name, dir, CNET_SET_LIVE))
        return cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    const int exists = cnet_DictionaryExists(name, dir, nullptr, st);
    if (cnet_HasError(st)) return;
    if (exists != 1) return cnet_Fail(st, HVK_CNET_RC_NO_DICTIONARY, missingCode);
    cnet_ReadLock(name, dir, &r->lock, st);
    if (cnet_HasError(st)) return;
    cnet_OpenDictionary(r->dict, "rb", st);
    if (!cnet_HasError(st)) cnet_ReadHeader(r->dict, &r->header, st);
}

void cnet_CloseReader(CnetReader* r, bool reportClose, HvkCNETStatus* st) {
    HvkCNETStatus scratch;
    cnet_ClearStatus(&scratch);
    HvkCNETStatus* target = cnet_HasError(st) ? &scratch : st;
    if (r->dict != nullptr) {
        // The files are closed while the read lock is still held.
        cnet_CloseDictionary(r->dict, reportClose ? target : &scratch);
        free(r->dict);
        r->dict = nullptr;
    }
    // reportClose governs only the closing of the files: a failed release still reaches st when st
    // holds no error.
    cnet_Release(CNET_LOCK_READ, r->name, r->dir, &r->lock, cnet_HasError(st) ? &scratch : st);
}
