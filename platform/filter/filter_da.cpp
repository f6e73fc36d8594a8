// libSCCDA.so: the kit's data access. Open documents live in one table of
// the process, keyed by handle and guarded by a lock, so several threads
// may open, use and close documents at once.
#include <mutex>
#include <unordered_map>

#include "filter_internal.h"

namespace {

// Keeps, for each open document, the pointer to the caller's input record and the fallback format.
// Opening only checks and registers the record; the content library fetches both values later
// through filterKitDocument and does the reading. The record is not copied, so it must stay valid
// until DACloseDocument has returned. Options take effect for content opened after they are set.
struct Document {
    DuvStInsoIo* pstIo;
    int32_t lFallbackFormat;
};

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, Document> documents;
    uint32_t ulLastHandle = 0;
    uint32_t ulInitCount = 0;
};

Table& table() {
    static Table s_table;
    return s_table;
}

}  // namespace

FILTER_EXPORT int32_t DAInit(void) {
    return filterGuarded([]() -> int32_t {
        std::lock_guard<std::mutex> guard(table().lock);
        // Counts the calls that DADeInit has to balance; opening a document does not consult it.
        ++table().ulInitCount;
        return DAERR_OK;
    });
}

FILTER_EXPORT int32_t DADeInit(void) {
    return filterGuarded([]() -> int32_t {
        std::lock_guard<std::mutex> guard(table().lock);
        // Without this test the unsigned count would wrap from 0 to 4294967295.
        if (table().ulInitCount == 0) return DAERR_UNKNOWN;
        --table().ulInitCount;
        return DAERR_OK;
    });
}

FILTER_EXPORT int32_t DAOpenDocument(uint32_t* pulDocument, uint32_t ulOpenType, void* pvSpec, uint32_t) {
    return filterGuarded([&]() -> int32_t {
        if (pulDocument == nullptr || pvSpec == nullptr || ulOpenType != FILTER_OPEN_BY_CALLBACKS)
            return DAERR_BADPARAM;
        auto* pstIo = static_cast<DuvStInsoIo*>(pvSpec);
        // Reading content needs just these two callbacks; a null close is allowed and tested for
        // in DACloseDocument.
        if (pstIo->pfuRead == nullptr || pstIo->pfuSeek == nullptr) return DAERR_BADPARAM;
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        // Choosing the handle and storing the document happen under one lock, so two threads
        // cannot be given the same handle.
        const uint32_t ulHandle = filterNewHandle(t.documents, t.ulLastHandle);
        t.documents[ulHandle] = {pstIo, FILTER_FALLBACK_TEXT};
        *pulDocument = ulHandle;
        return DAERR_OK;
    });
}

// Content already opened from the document stays readable, because it holds its own text and no
// longer needs the input.
FILTER_EXPORT int32_t DACloseDocument(uint32_t ulDocument) {
    return filterGuarded([&]() -> int32_t {
        DuvStInsoIo* pstIo = nullptr;
        {
            // The block ends the lock before the close callback runs. A callback that called back
            // into these entry points would otherwise block on the same mutex.
            Table& t = table();
            std::lock_guard<std::mutex> guard(t.lock);
            const auto it = t.documents.find(ulDocument);
            if (it == t.documents.end()) return DAERR_BADPARAM;
            pstIo = it->second.pstIo;
            // Removed before the callback, so of two closes of one handle only the first reaches
            // pfuClose and the other gets DAERR_BADPARAM.
            t.documents.erase(it);
        }
        if (pstIo->pfuClose != nullptr) pstIo->pfuClose(pstIo);
        return DAERR_OK;
    });
}

FILTER_EXPORT int32_t DASetOption(uint32_t ulDocument, uint32_t ulOption, const void* pvValue,
                                  uint32_t ulSize) {
    return filterGuarded([&]() -> int32_t {
        // The value is read below as an int32_t, hence exactly four bytes.
        if (pvValue == nullptr || ulSize != 4) return DAERR_BADPARAM;
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        const auto it = t.documents.find(ulDocument);
        if (it == t.documents.end()) return DAERR_BADPARAM;
        // Accepted for an open document, but the value is not kept.
        if (ulOption == FILTER_OPTION_FLAGS) return DAERR_OK;
        if (ulOption != FILTER_OPTION_FALLBACK_FORMAT) return DAERR_BADPARAM;
        const int32_t lFallback = *static_cast<const int32_t*>(pvValue);
        // Both limits are allowed: 1000 and 5015 pass, 999 and 5016 do not. A refused value leaves
        // the earlier format in place.
        if (lFallback < FILTER_FALLBACK_MIN || lFallback > FILTER_FALLBACK_MAX) return DAERR_BADPARAM;
        it->second.lFallbackFormat = lFallback;
        return DAERR_OK;
    });
}

FILTER_EXPORT int32_t filterKitDocument(uint32_t ulDocument, DuvStInsoIo** ppstIo,
                                        int32_t* plFallbackFormat) {
    return filterGuarded([&]() -> int32_t {
        Table& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        const auto it = t.documents.find(ulDocument);
        // The outputs are written only on success. The record is used after the lock is released,
        // so the document must stay open until CAOpenContent has finished reading.
        if (it == t.documents.end() || ppstIo == nullptr || plFallbackFormat == nullptr)
            return DAERR_BADPARAM;
        *ppstIo = it->second.pstIo;
        *plFallbackFormat = it->second.lFallbackFormat;
        return DAERR_OK;
    });
}
