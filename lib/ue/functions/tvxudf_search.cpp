// One search under the shared index lock: compile, engine search, hits
// read in bulk or document by document, filters, keys from the document
// map, sort, and every handle released on every path.
#include "tvxudf_search.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "duvapi.h"
#include "host/host_mem.h"
#include "hvkapi.h"
#include "tvxlm.h"
#include "tvxsa_compile.h"
#include "tvxudf_lock.h"
#include "tvxudf_px5.h"
#include "zol_qsort.h"

namespace {

constexpr uint64_t kFnDoSearch = 0x1B001201;
constexpr uint64_t kFnQsort = 0x1B001202;

constexpr uint8_t kResultMemory = 2;
constexpr uint8_t kDataformBulk = 2;
constexpr uint8_t kDataformRanked = 1;
constexpr int32_t kEngineNoHits = 20;
constexpr int32_t kEngineMemory = 11;
constexpr int32_t kEngineTooManyHits = 130;
constexpr size_t kOccurrenceCopied = 12; /* what a position entry keeps of the engine's */

inline TvxHitMatch* element(void* hits, size_t size, int64_t i) {
    return reinterpret_cast<TvxHitMatch*>(static_cast<unsigned char*>(hits) + i * static_cast<int64_t>(size));
}

inline int compareElements(const TvxHitMatch* a, const TvxHitMatch* b) {
    return TvxCompareKeys(a->keyRef, *a->lengthRef, b->keyRef, *b->lengthRef);
}

// Everything one call opens, released in reverse order whatever happened.
struct SearchCall {
    TvxErrorInfo* error = nullptr;
    void* service = nullptr;
    TVXLM_LOCK_ID lockId{};
    bool locked = false;
    char* condition = nullptr;
    HvkRankDoc* rankEntries = nullptr;
    DuvTyErrorInfoHandle errorInfo = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyIndexSearchHandle indexSearch = nullptr;
    void* result = nullptr; /* the engine's result handle */
    bool cursorOpen = false;
    void* hits = nullptr;
    unsigned char* keyBuffer = nullptr;
    DuvTyDocumentNumber* numbers = nullptr;
    HvkOccurrence* bulk = nullptr;
    TvxPositionPair* positions = nullptr;

    void releaseEngine() {
        HvkStatus st;
        if (cursorOpen) {
            memset(&st, 0, sizeof st);
            HVKsearchIndex_CloseResult(result, nullptr, &st);
            cursorOpen = false;
        }
        if (result != nullptr) {
            memset(&st, 0, sizeof st);
            HVKsearchIndex_ReleaseResult(result, &st);
            result = nullptr;
        }
    }
    void releaseLock(uint64_t reason) {
        if (locked) TvxReleaseLockWithTrace(kFnDoSearch, reason, service, &lockId);
        locked = false;
        if (service != nullptr) TvxDiscardLockingServiceWithTrace(kFnDoSearch, 32, &service);
    }
    // The common end: every handle of the call; on failure the result too.
    uint32_t finish(uint32_t rc, uint64_t reason) {
        if (rc != 0) {
            TvxErrorTrace(error, true);
            TvxFreeSearchResult(hits, keyBuffer, positions);
            hits = nullptr;
            keyBuffer = nullptr;
            positions = nullptr;
        }
        free(numbers);
        free(bulk);
        numbers = nullptr;
        bulk = nullptr;
        TvxUdfDeletePX5Handles(&errorInfo, &context, &index, &indexSearch);
        releaseEngine();
        hostMemFree(rankEntries);
        rankEntries = nullptr;
        releaseLock(rc != 0 ? reason : 31);
        hostMemFree(condition);
        condition = nullptr;
        return rc;
    }
    uint32_t fail(int32_t code, uint64_t reason) {
        TvxErrorSetTvxError(code, kFnDoSearch, reason, error);
        return finish(1, reason);
    }
    uint32_t failEngine(const HvkStatus& status, uint64_t reason) {
        TvxErrorSetHVKError(&status, kFnDoSearch, reason, error);
        return finish(1, reason);
    }
};

// Copies a document's occurrence entries into a position pair.
bool keepPositions(const HvkOccurrence* occ, int32_t matches, int32_t maxPositions, TvxPositionPair* pair) {
    int32_t n = matches < 0 ? 0 : matches;
    if (maxPositions != 0 && maxPositions < n) n = maxPositions;
    if (n > kTvxMaxPositionsPerHit) n = kTvxMaxPositionsPerHit;
    // Never null, even without entries: a null pointer ends the list.
    unsigned char* block = static_cast<unsigned char*>(
        hostMemAlloc(static_cast<size_t>(n) * kTvxPositionEntrySize + 1, __FILE__, __LINE__));
    if (block == nullptr) return false;
    // The four bytes the engine's entry keeps to itself are not handed on.
    memset(block, 0, static_cast<size_t>(n) * kTvxPositionEntrySize + 1);
    for (int32_t i = 0; i < n; ++i) memcpy(block + i * kTvxPositionEntrySize, &occ[i], kOccurrenceCopied);
    pair->positionCount = n;
    pair->positions = block;
    return true;
}

}  // namespace

size_t TvxHitElementSize(int32_t resultMask, bool tableLayout) {
    if (tableLayout) return sizeof(TvxHitTable);
    if (resultMask == kTvxMaskCount) return sizeof(TvxHitCount);
    if (resultMask == kTvxMaskScore) return sizeof(TvxHitScore);
    return sizeof(TvxHitMatch);
}

int TvxCompareKeys(const unsigned char* a, uint16_t aLength, const unsigned char* b, uint16_t bLength) {
    const uint16_t shorter = aLength < bLength ? aLength : bLength;
    const int c = shorter == 0 ? 0 : memcmp(a, b, shorter);
    if (c != 0) return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

int32_t TvxFilterMatches(const TvxPlanCountFilter* filter, int32_t matches) {
    if (filter == nullptr || filter->active == 0) return 0;
    bool pass = true;
    switch (filter->comparison) {
        case 0:
            pass = matches == filter->bound;
            break;
        case 1:
            pass = matches < filter->bound;
            break;
        case 2:
            pass = matches <= filter->bound;
            break;
        case 3:
            pass = matches > filter->bound;
            break;
        case 4:
            pass = matches >= filter->bound;
            break;
        case 5:
            pass = matches != filter->bound;
            break;
        default:
            break;
    }
    return pass ? 0 : 4000;
}

int32_t TvxFilterScore(const TvxPlanScoreFilter* filter, double score) {
    if (filter == nullptr || filter->active == 0) return 0;
    bool pass = true;
    switch (filter->comparison) {
        case 0:
            pass = score == filter->bound;
            break;
        case 1:
            pass = score < filter->bound;
            break;
        case 2:
            pass = score <= filter->bound;
            break;
        case 3:
            pass = score > filter->bound;
            break;
        case 4:
            pass = score >= filter->bound;
            break;
        case 5:
            pass = !(score == filter->bound);
            break;
        default:
            break;
    }
    return pass ? 0 : 4000;
}

int32_t TvxFilterHit(const TvxSearchPlan* plan, int32_t matches, double score) {
    if (plan == nullptr) return 0;
    int32_t rc = TvxFilterMatches(&plan->matchLower, matches);
    if (rc == 0) rc = TvxFilterMatches(&plan->matchUpper, matches);
    if (rc == 0) rc = TvxFilterScore(&plan->scoreLower, score);
    if (rc == 0) rc = TvxFilterScore(&plan->scoreUpper, score);
    return rc;
}

uint32_t TvxQsort(void* hits, int32_t count, size_t elementSize, TvxErrorInfo* error) {
    // The hit array's form of the product's quicksort.
    constexpr ZolStQuickSortForm kForm{true, true, true, false, 40};
    if (count < 2) return 0;
    void* pivot = hostMemAlloc(elementSize, __FILE__, __LINE__);
    if (pivot == nullptr) {
        TvxErrorSetTvxError(105, kFnQsort, 1, error);
        return 1;
    }
    void* spare = hostMemAlloc(elementSize, __FILE__, __LINE__);
    if (spare == nullptr) {
        hostMemFree(pivot);
        TvxErrorSetTvxError(105, kFnQsort, 2, error);
        return 1;
    }
    struct Ops {
        void* hits;
        size_t size;
        void* pivot;
        void* spare;
        void pick(int64_t k) { memcpy(pivot, element(hits, size, k), size); }
        bool belowPivot(int64_t i) const {
            return compareElements(element(hits, size, i), static_cast<const TvxHitMatch*>(pivot)) < 0;
        }
        bool abovePivot(int64_t j) const {
            return compareElements(static_cast<const TvxHitMatch*>(pivot), element(hits, size, j)) < 0;
        }
        void swap(int64_t i, int64_t j) {
            memcpy(spare, element(hits, size, i), size);
            memcpy(element(hits, size, i), element(hits, size, j), size);
            memcpy(element(hits, size, j), spare, size);
        }
    } ops{hits, elementSize, pivot, spare};
    int depth = 0;
    const ZolEnQuickSortResult sorted = zolQuickSortBy<kForm>(count, ops, &depth);
    hostMemFree(pivot);
    hostMemFree(spare);
    if (sorted == ZOL_QSORT_SORTED) return 0;
    TvxErrorSetTvxError(103, kFnQsort, sorted == ZOL_QSORT_UPPER_OVERFLOW ? 4 : 5, error);
    TvxErrorAddMsgLong(depth, error);
    return 1;
}

void* TvxBsearch(const HostBinary* key, void* hits, int32_t count, size_t elementSize) {
    if (key == nullptr || hits == nullptr || count <= 0) return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key->data);
    int64_t start = 0;
    int64_t window = count;
    while (window > 0) {
        TvxHitMatch* middle = element(hits, elementSize, start + window / 2);
        const int c = TvxCompareKeys(bytes, key->length, middle->keyRef, *middle->lengthRef);
        if (c == 0) return middle;
        if (c > 0) {
            start += window / 2 + 1;
            window = (window - 1) / 2;
        } else {
            window /= 2;
        }
    }
    return nullptr;
}

void TvxFreeSearchResult(void* hits, unsigned char* keyBuffer, TvxPositionPair* positionList) {
    free(hits);
    free(keyBuffer);
    if (positionList != nullptr) {
        for (TvxPositionPair* p = positionList; p->positions != nullptr; ++p) hostMemFree(p->positions);
        hostMemFree(positionList);
    }
}

uint32_t TvxDoSearch(const TvxIndexProps* props, const char* searchArgument, const char* serviceName,
                     int32_t firstRow, int32_t numberOfRows, int32_t resultMask, int32_t retrieval,
                     bool keepStopSearch, int32_t maxPositions, bool tableLayout, const TvxSearchPlan* plan,
                     int32_t* totalHits, int32_t* count, void** hits, unsigned char** keyBuffer,
                     TvxPositionPair** positionList, int32_t* totalHitsToo, TvxErrorInfo* error) {
    *totalHits = 0;
    *count = 0;
    *hits = nullptr;
    *keyBuffer = nullptr;
    *positionList = nullptr;
    *totalHitsToo = 0;

    // Callers check their row arguments; a negative one never indexes.
    if (firstRow < 0) firstRow = 0;
    if (numberOfRows < 0) numberOfRows = 0;

    SearchCall call;
    call.error = error;

    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxGetLockingServiceWithInstPath(props->instancePath, props->instanceName, serviceName, &call.service,
                                         &lockError) != TVXLM_RC_OK) {
        call.service = nullptr;
        TvxErrorSetLockMgrError(&lockError, kFnDoSearch, 1, error);
        return call.finish(1, 1);
    }
    if (TvxGetIndexLockFastSwitch(call.service, props->databaseName, props->indexName, TVXLM_LOCK_S, false,
                                  "", &call.lockId, &lockError) != TVXLM_RC_OK) {
        TvxErrorSetLockMgrError(&lockError, kFnDoSearch, 2, error);
        return call.finish(1, 2);
    }
    call.locked = true;

    if (retrieval != 0 && retrieval != 1) {
        TvxErrorSetTvxError(103, kFnDoSearch, 25, error);
        TvxErrorAddTraceBinary(&retrieval, sizeof retrieval, error);
        return call.finish(1, 25);
    }

    // The condition: the plan's, or compiled in the main and then the
    // alternate syntax.
    int32_t resultLimit = 0, expansionLimit = 0, stopSearch = 0, conditionFlags = 0;
    const char* condition = nullptr;
    if (plan == nullptr || plan->condition[0] == '\0') {
        uint32_t position = 0;
        if (Parse(searchArgument, props->indexName, props->indexDirectory, props->instancePath, props->ccsid,
                  false, &position, &call.condition, &resultLimit, &expansionLimit, &stopSearch,
                  &conditionFlags, false, error) != 0) {
            hostMemFree(call.condition);
            call.condition = nullptr;
            TvxErrorInfo* second =
                static_cast<TvxErrorInfo*>(hostMemAlloc(sizeof(TvxErrorInfo), __FILE__, __LINE__));
            if (second == nullptr) return call.fail(105, 100);
            TvxErrorInitialise(second);
            resultLimit = expansionLimit = stopSearch = conditionFlags = 0;
            const uint32_t rc =
                Parse(searchArgument, props->indexName, props->indexDirectory, props->instancePath,
                      props->ccsid, false, &position, &call.condition, &resultLimit, &expansionLimit,
                      &stopSearch, &conditionFlags, true, second);
            TvxErrorReset(second);
            hostMemFree(second);
            if (rc != 0) {
                hostMemFree(call.condition);
                call.condition = nullptr;
                return call.finish(1, 0);
            }
            TvxErrorReset(error);
        }
        condition = call.condition != nullptr ? call.condition : "";
    } else {
        condition = plan->condition;
        resultLimit = plan->resultLimit;
        expansionLimit = plan->expansionLimit;
        stopSearch = plan->stopSearch;
        conditionFlags = plan->conditionFlags;
    }

    int32_t total = 0;
    bool bulkAscending = false;
    int32_t rankCount = 0;
    HvkResult resultRecord;
    memset(&resultRecord, 0, sizeof resultRecord);
    if (plan == nullptr || plan->emptyResult == 0) {
        const int64_t wanted = numberOfRows != 0 ? static_cast<int64_t>(firstRow) + numberOfRows : 0;
        HvkSearchCond cond;
        memset(&cond, 0, sizeof cond);
        HvkRankInfo rank;
        memset(&rank, 0, sizeof rank);
        rank.weight_option = (conditionFlags & 1) != 0 ? 1 : '0';
        rank.howto_operate = 'S';
        bool withRank = false;
        int32_t stopValue = stopSearch;
        if (retrieval == 0) {
            if (!keepStopSearch) {
                int64_t limit = resultLimit;
                if (wanted != 0 && (limit == 0 || wanted < limit)) limit = wanted;
                const int64_t magnitude = stopSearch < 0 ? -static_cast<int64_t>(stopSearch) : stopSearch;
                if (limit != 0 && (stopSearch == 0 || magnitude >= limit))
                    stopValue = static_cast<int32_t>(-(limit > INT32_MAX ? INT32_MAX : limit));
            }
            withRank = (conditionFlags & 3) != 0;
            resultRecord.res_dataform = kDataformBulk;
        } else {
            int64_t n = resultLimit;
            if (wanted != 0 && (n == 0 || wanted < n)) n = wanted;
            if (n > kTvxMaxHits) n = kTvxMaxHits;
            rankCount = static_cast<int32_t>(n);
            if (rankCount != 0) {
                const size_t bytes = static_cast<size_t>(rankCount) * sizeof(HvkRankDoc);
                call.rankEntries = static_cast<HvkRankDoc*>(hostMemAlloc(bytes, __FILE__, __LINE__));
                if (call.rankEntries == nullptr) return call.fail(105, 7);
                memset(call.rankEntries, 0, bytes);
            }
            rank.rankcount = rankCount;
            rank.rankdoc = call.rankEntries;
            withRank = true;
            resultRecord.res_dataform = kDataformRanked;
        }
        cond.discon_count = stopValue;
        cond.retrieve_limit = expansionLimit;
        cond.codepage = 34;
        cond.kind = HVK_COND_QUERY_ITEMS;
        cond.query = condition;
        resultRecord.res_type = kResultMemory;
        resultRecord.res_handle_memory = kTvxMaxHits;

        const DuvEnReturnCode infoRc = duvHandleNewErrorInfo(&call.errorInfo);
        if (infoRc != DuvEnReturnCode_Success && infoRc != DuvEnReturnCode_Warning) {
            TvxErrorSetTvxError(103, kFnDoSearch, 1, error);
            TvxErrorAddTraceLong(infoRc, error);
            return call.finish(1, 1);
        }
        if (duvHandleNewContext(&call.context, call.errorInfo) != DuvEnReturnCode_Success) {
            TvxErrorSetPX5Error(call.errorInfo, kFnDoSearch, 1, error);
            return call.finish(1, 1);
        }
        const DuvEnReturnCode indexRc =
            duvHandleNewIndex(call.context, props->indexName, props->indexDirectory, &call.index);
        if (indexRc != DuvEnReturnCode_Success && indexRc != DuvEnReturnCode_Warning) {
            TvxErrorSetPX5Error(call.errorInfo, kFnDoSearch, 2, error);
            return call.finish(1, 2);
        }
        if (handlePx5Error(duvHandleNewIndexSearch(call.index, &call.indexSearch), call.errorInfo,
                           kFnDoSearch, 3, error) != 0)
            return call.finish(1, 3);

        HvkStatus status;
        memset(&status, 0, sizeof status);
        HVKsearchIndex(nullptr, props->indexName, props->indexDirectory, props->workDirectory, cond,
                       withRank ? &rank : nullptr, nullptr, nullptr, &resultRecord, &status);
        call.result = resultRecord.res_handle;
        if (status.retcode == kEngineNoHits) {
            resultRecord.result_docnum = 0;
        } else if (status.retcode == kEngineMemory) {
            return call.fail(104, 8);
        } else if (status.retcode == kEngineTooManyHits) {
            TvxErrorSetTvxError(360, kFnDoSearch, 9, error);
            TvxErrorAddMsgString("A search engine operation failed: too many hits.", error);
            return call.finish(1, 9);
        } else if (status.retcode != 0) {
            return call.failEngine(status, 10);
        } else if (status.retrieve_status == 1 && (&status.processed_index)[2] == 1) {
            return call.fail(309, 91);
        }
        total = resultRecord.result_docnum;
        bulkAscending = (resultRecord.res_flags & 0x80) != 0;
    }

    *totalHits = *totalHitsToo = total;
    if (total <= firstRow || total <= 0) {
        call.releaseEngine();
        call.releaseLock(31);
        return call.finish(0, 0);
    }
    if (total > kTvxMaxHits) return call.fail(105, 12);

    HvkStatus status;
    memset(&status, 0, sizeof status);
    HVKsearchIndex_OpenResult(call.result, nullptr, &status);
    if (status.retcode != 0) return call.failEngine(status, 11);
    call.cursorOpen = true;

    uint16_t slotSize = 0;
    if (duvGetMaxDocNameSize(call.indexSearch, &slotSize) != DuvEnReturnCode_Success || slotSize == 0)
        slotSize = static_cast<uint16_t>(props->keyLength);
    const size_t elementSize = TvxHitElementSize(resultMask, tableLayout);
    const uint64_t n = static_cast<uint64_t>(total);
    call.hits = calloc(n, elementSize);
    if (call.hits == nullptr) return call.fail(105, 12);
    call.numbers = static_cast<DuvTyDocumentNumber*>(calloc(n, sizeof(DuvTyDocumentNumber)));
    if (call.numbers == nullptr) return call.fail(105, 13);
    const uint64_t lengthsBytes = (n * sizeof(uint16_t) + 7) & ~static_cast<uint64_t>(7);
    call.keyBuffer = static_cast<unsigned char*>(calloc(1, n * (slotSize + 2u) + 8));
    if (call.keyBuffer == nullptr) return call.fail(105, 14);
    uint16_t* lengths = reinterpret_cast<uint16_t*>(call.keyBuffer);
    unsigned char* keys = call.keyBuffer + lengthsBytes;

    const bool wantPositions = (resultMask & kTvxMaskPositions) != 0;
    const bool filter = tableLayout && plan != nullptr;
    int32_t kept = 0;
    auto fill = [&](int32_t docno, int32_t matches, double score) {
        TvxHitMatch* e = element(call.hits, elementSize, kept);
        e->lengthRef = &lengths[kept];
        e->keyRef = keys + static_cast<uint64_t>(kept) * slotSize;
        if (tableLayout) {
            TvxHitTable* t = reinterpret_cast<TvxHitTable*>(e);
            t->matches = matches;
            t->score = score;
            t->pair = wantPositions ? &call.positions[kept] : nullptr;
        } else if (elementSize == sizeof(TvxHitCount) && resultMask == kTvxMaskCount) {
            reinterpret_cast<TvxHitCount*>(e)->matches = matches;
        } else if (resultMask == kTvxMaskScore) {
            reinterpret_cast<TvxHitScore*>(e)->score = score;
        }
        call.numbers[kept] = static_cast<DuvTyDocumentNumber>(docno);
        ++kept;
    };

    if (retrieval == 1) {
        if (wantPositions) {
            const size_t bytes = (n + 1) * sizeof(TvxPositionPair);
            call.positions = static_cast<TvxPositionPair*>(hostMemAlloc(bytes, __FILE__, __LINE__));
            if (call.positions == nullptr) return call.fail(105, 19);
            memset(call.positions, 0, bytes);
        }
        const int32_t end = call.rankEntries != nullptr && rankCount < total ? rankCount : total;
        for (int32_t offset = firstRow; offset < end; ++offset) {
            int32_t docno = 0, matches = 0;
            double score = 0.0;
            HvkOccurrence* occ = nullptr;
            if (call.rankEntries != nullptr) {
                docno = call.rankEntries[offset].rd_docno;
                matches = call.rankEntries[offset].rd_count;
                score = call.rankEntries[offset].rd_score;
                if (filter && TvxFilterHit(plan, matches, score) != 0) continue;
                if (wantPositions) {
                    int32_t occnum = 0;
                    float ignored = 0;
                    memset(&status, 0, sizeof status);
                    HVKsearchIndex_LookResult_Doc(call.result, offset, &occ, &occnum, &ignored, nullptr,
                                                  &status);
                    if (status.retcode != 0) return call.failEngine(status, 20);
                    if (!keepPositions(occ, occnum < matches ? occnum : matches, maxPositions,
                                       &call.positions[kept]))
                        return call.fail(105, 21);
                }
            } else {
                int32_t occnum = 0;
                float engineScore = 0;
                memset(&status, 0, sizeof status);
                HVKsearchIndex_LookResult_Doc(call.result, offset, &occ, &occnum, &engineScore, nullptr,
                                              &status);
                if (status.retcode != 0) return call.failEngine(status, wantPositions ? 22 : 24);
                if (occ == nullptr) occnum = 0;
                docno = occ != nullptr ? occ[0].docno : 0;
                matches = occnum;
                score = engineScore;
                if (filter && TvxFilterHit(plan, matches, score) != 0) continue;
                if (wantPositions && !keepPositions(occ, occnum, maxPositions, &call.positions[kept]))
                    return call.fail(105, 23);
            }
            fill(docno, matches, score);
        }
    } else {
        call.bulk = static_cast<HvkOccurrence*>(calloc(n, sizeof(HvkOccurrence)));
        if (call.bulk == nullptr) return call.fail(105, 15);
        memset(&status, 0, sizeof status);
        HVKsearchIndex_GetResult(call.result, 0, total, call.bulk, nullptr, nullptr, &status);
        if (status.retcode != 0) return call.failEngine(status, 18);
        int64_t end = total;
        if (keepStopSearch) {
            if (numberOfRows != 0 && static_cast<int64_t>(firstRow) + numberOfRows < end)
                end = static_cast<int64_t>(firstRow) + numberOfRows;
            if (resultLimit != 0 && resultLimit < end) end = resultLimit;
        }
        for (int64_t i = firstRow; i < end; ++i) fill(call.bulk[i].docno, 0, 0.0);
        free(call.bulk);
        call.bulk = nullptr;
    }

    memset(&status, 0, sizeof status);
    HVKsearchIndex_CloseResult(call.result, nullptr, &status);
    call.cursorOpen = false;
    if (status.retcode != 0) return call.failEngine(status, 26);
    memset(&status, 0, sizeof status);
    HVKsearchIndex_ReleaseResult(call.result, &status);
    call.result = nullptr;
    if (status.retcode != 0) return call.failEngine(status, 27);

    if (kept != 0) {
        // Numbers of a bulk read in ascending order need no sort of the map.
        const DuvEnReturnCode rc =
            duvDocMapObtainDocumentIds(call.indexSearch, static_cast<uint64_t>(kept), call.numbers, lengths,
                                       keys, retrieval == 0 && bulkAscending);
        if (rc == DuvEnReturnCode_Warning) {
            // Traced from an object of its own: a compile warning stays.
            TvxErrorInfo* local =
                static_cast<TvxErrorInfo*>(hostMemAlloc(sizeof(TvxErrorInfo), __FILE__, __LINE__));
            if (local != nullptr) {
                TvxErrorInitialise(local);
                TvxErrorSetPX5Error(call.errorInfo, kFnDoSearch, 29, local);
                TvxErrorTrace(local, true);
                TvxErrorReset(local);
                hostMemFree(local);
            }
        } else if (rc != DuvEnReturnCode_Success) {
            TvxErrorSetPX5Error(call.errorInfo, kFnDoSearch, 29, error);
            return call.finish(1, 29);
        }
    }
    free(call.numbers);
    call.numbers = nullptr;

    const bool pushedDown = plan != nullptr && plan->primaryKey == 'Y';
    if (kept > 1 && (!tableLayout || pushedDown) && TvxQsort(call.hits, kept, elementSize, error) != 0)
        return call.finish(1, 0);

    if (kept == 0) {
        TvxFreeSearchResult(call.hits, call.keyBuffer, call.positions);
        call.hits = nullptr;
        call.keyBuffer = nullptr;
        call.positions = nullptr;
    }
    call.releaseLock(31);
    *count = kept;
    *hits = call.hits;
    *keyBuffer = call.keyBuffer;
    *positionList = call.positions;
    call.hits = nullptr;
    call.keyBuffer = nullptr;
    call.positions = nullptr;
    return call.finish(0, 0);
}
