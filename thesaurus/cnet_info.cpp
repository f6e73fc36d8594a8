/* hvkCNETgetInfo: the header of a dictionary, read under the read lock. */
#include <string.h>

#include "cnet_reader.h"
#include "hvkcnetapi.h"

// Returns the number of words not counted as skipped: a header with 1000 words, 40 of them
// skipped, gives 960. A failure and a null status also give 0, so only the status tells an empty
// dictionary from an error. info is optional and holds zeros after a failure.
HVK_CNET_CAPI int32_t hvkCNETgetInfo(const char* name, const char* dir, int32_t rsv, HvkCNETInfo* info,
                                     void* rsvp, HvkCNETStatus* status) {
    if (info != nullptr) memset(info, 0, sizeof *info);
    if (status == nullptr) return 0;
    cnet_ClearStatus(status);
    int32_t words = 0;
    try {
        if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(status, HVK_CNET_RC_NAME, 4273), 0;
        if (rsv != 0 || rsvp != nullptr) return cnet_Fail(status, HVK_CNET_RC_RESERVED, 4274), 0;
        CnetReader r;
        cnet_OpenReader(&r, name, dir, 4275, status);
        if (!cnet_HasError(status)) {
            const HvkCNETHeader& h = r.header;
            words = h.wordCount - h.skippedWords;
            if (info != nullptr) {
                memcpy(info->magic, h.magic, sizeof info->magic);
                info->version = static_cast<int32_t>(h.version);
                info->groupCount = h.groupCount - h.skippedGroups;
                info->wordCount = words;
                info->codePage = h.codePage;
            }
        }
        // Closing gets the status too, so the error test stands after it and wipes an info that
        // was already filled.
        cnet_CloseReader(&r, false, status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, CNET_EC_NO_MEMORY);
    }
    if (cnet_HasError(status)) {
        if (info != nullptr) memset(info, 0, sizeof *info);
        return 0;
    }
    return words;
}
