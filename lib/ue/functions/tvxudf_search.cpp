// One search under the shared index lock, in named steps over one record of
// the call: lock, condition (compiled on the index-library handles the
// search then uses), engine search, hits read in bulk or document by
// document through the filters, keys from the document map, sort; and every
// handle released on every path. Beside it what the callers need of the
// result: element sizes, the key order, the sort, the lookup, the filters.
#include "tvxudf_search.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <string>

#include "duvapi.h"
#include "host/host_mem.h"
#include "host/host_session.h"
#include "hvkapi.h"
#include "tvxdropmk.h"
#include "tvxlm.h"
#include "tvxsa_compile.h"
#include "tvxudf_authority.h"
#include "tvxudf_cancel.h"
#include "tvxudf_errlog.h"
#include "tvxudf_held.h"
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
// How often the hit readers ask the cancel test, and how many document
// numbers the document map is given at once.
constexpr int32_t kCancelEvery = 1024;
constexpr int64_t kMapChunk = 65536;

// Reasons of the search's errors: its working memory would pass its limit
// (360), its index's drop began (313).
constexpr uint64_t kReasonMemoryLimit = 47;
constexpr uint64_t kReasonDropBegun = 47;

// The engine's bound on the working memory of the searches the thread runs
// while it stands (0: none); the thread's earlier bound comes back after.
class MemoryBound {
public:
    explicit MemoryBound(uint64_t bytes) : before_(HVKsetSearchMemoryLimit(bytes)) {}
    ~MemoryBound() { HVKsetSearchMemoryLimit(before_); }
    MemoryBound(const MemoryBound&) = delete;
    MemoryBound& operator=(const MemoryBound&) = delete;

private:
    uint64_t before_;
};

// A limit as SHOW gives the setting: in the largest of kB, MB, GB and TB
// that holds it whole.
std::string shownSize(uint64_t bytes) {
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    uint64_t value = bytes >> 10;
    size_t unit = 0;
    while (unit + 1 < sizeof units / sizeof units[0] && value != 0 && value % 1024 == 0) {
        value /= 1024;
        ++unit;
    }
    return std::to_string(value) + units[unit];
}

inline TvxHitMatch* element(void* hits, size_t size, int64_t i) {
    return reinterpret_cast<TvxHitMatch*>(static_cast<unsigned char*>(hits) + i * static_cast<int64_t>(size));
}

inline int compareElements(const TvxHitMatch* a, const TvxHitMatch* b) {
    return TvxCompareKeys(a->keyRef, *a->lengthRef, b->keyRef, *b->lengthRef);
}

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

// Whether a drop of the index began on this partition (its marker): the
// index's files may be half gone, and a search of them would answer as if
// documents were missing.
bool dropBegun(const TvxIndexProps& props) {
    char marker[PATH_MAX];
    const int n = snprintf(marker, sizeof marker, "%s/%s%s", props.indexDirectory, props.indexName,
                           TVX_DROP_MARKER_SUFFIX);
    struct stat st;
    return n > 0 && static_cast<size_t>(n) < sizeof marker && ::lstat(marker, &st) == 0;
}

}  // namespace

size_t TvxHitElementSize(int32_t resultMask, bool tableLayout) {
    if (tableLayout) return sizeof(TvxHitTable);
    if (resultMask == kTvxMaskCount) return sizeof(TvxHitCount);
    if (resultMask == kTvxMaskScore) return sizeof(TvxHitScore);
    return sizeof(TvxHitMatch);
}

// Eight bytes at a time in line: a key is a few dozen bytes at most, and a
// scalar function's row compares a dozen of them, where the call of memcmp
// costs more than the bytes.
int TvxCompareKeys(const unsigned char* a, uint16_t aLength, const unsigned char* b, uint16_t bLength) {
    const size_t shorter = aLength < bLength ? aLength : bLength;
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= shorter; i += 8) {
            uint64_t x, y;
            memcpy(&x, a + i, 8);
            memcpy(&y, b + i, 8);
            if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
        }
    }
    for (; i < shorter; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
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

namespace {

int compareToHit(const HostBinary* key, void* hits, size_t elementSize, int64_t i) {
    const TvxHitMatch* hit = element(hits, elementSize, i);
    return TvxCompareKeys(reinterpret_cast<const unsigned char*>(key->data), key->length, hit->keyRef,
                          *hit->lengthRef);
}

// The first position in [from, to) whose key is not below the key (to when
// there is none).
int64_t lowerBound(const HostBinary* key, void* hits, size_t elementSize, int64_t from, int64_t to) {
    while (from < to) {
        const int64_t middle = from + (to - from) / 2;
        if (compareToHit(key, hits, elementSize, middle) > 0)
            from = middle + 1;
        else
            to = middle;
    }
    return from;
}

}  // namespace

void* TvxBsearch(const HostBinary* key, void* hits, int32_t count, size_t elementSize) {
    return TvxFindHit(key, hits, count, elementSize, nullptr);
}

void* TvxFindHit(const HostBinary* key, void* hits, int32_t count, size_t elementSize, int32_t* finger) {
    if (key == nullptr || hits == nullptr || count <= 0) return nullptr;
    // Every hit below from is below the key; the lower bound lies in
    // [from, to].
    int64_t from = 0, to = count;
    if (finger != nullptr && *finger > 0 && *finger <= count &&
        compareToHit(key, hits, elementSize, *finger - 1) > 0) {
        // Above the hit before the finger: gallop on from the finger.
        from = *finger;
        for (int64_t step = 1;; step *= 2) {
            const int64_t probe = from + step - 1;
            if (probe >= count) break;
            if (compareToHit(key, hits, elementSize, probe) <= 0) {
                to = probe;
                break;
            }
            from = probe + 1;
        }
    }
    const int64_t at = lowerBound(key, hits, elementSize, from, to);
    const bool found = at < count && compareToHit(key, hits, elementSize, at) == 0;
    if (finger != nullptr) *finger = static_cast<int32_t>(found ? at + 1 : at);
    return found ? element(hits, elementSize, at) : nullptr;
}

void TvxFreeSearchResult(void* hits, unsigned char* keyBuffer, TvxPositionPair* positionList) {
    free(hits);
    free(keyBuffer);
    if (positionList != nullptr) {
        for (TvxPositionPair* p = positionList; p->positions != nullptr; ++p) hostMemFree(p->positions);
        hostMemFree(positionList);
    }
}

namespace {

// One search, step by step over one record: what it was asked, everything
// it opened (released in reverse order whatever happened) and the result
// it builds. Each step returns true to go on; a step that ends the call has
// set its return code.
class SearchCall {
public:
    SearchCall(const TvxSearchRequest& request, TvxSearchResult* result, TvxErrorInfo* error)
        : rq(request),
          props(*request.props),
          out(result),
          error(error),
          // Callers check their row arguments; a negative one never indexes.
          firstRow(request.firstRow < 0 ? 0 : request.firstRow),
          numberOfRows(request.numberOfRows < 0 ? 0 : request.numberOfRows),
          wantPositions((request.resultMask & kTvxMaskPositions) != 0) {}
    SearchCall(const SearchCall&) = delete;
    SearchCall& operator=(const SearchCall&) = delete;

    uint32_t run() {
        if (going(40) && lock() && retrievalKnown() && condition() && going(41) && engineSearch() &&
            readHits() && mapKeys() && going(45) && sort())
            handOut();
        return rc;
    }

private:
    bool lock();
    bool retrievalKnown();
    bool condition();
    bool engineSearch();
    bool countEveryHit(const HvkSearchCond& cond);
    bool openHandles();
    bool readHits();
    bool allocateHits();
    bool readRanked();
    bool readBulk();
    bool passesFilter(int32_t matches, double score) const;
    void keep(int32_t docno, int32_t matches, double score);
    bool mapKeys();
    bool sort();
    void handOut();
    // The cancel test between steps: false, with the call ended, when the
    // statement is to stop.
    bool going(uint64_t reason) {
        if (!TvxStopWhenCancelled(kFnDoSearch, reason, error)) return true;
        return end(1, reason);
    }
    // The search's working memory would pass its limit.
    bool memoryLimit() {
        TvxErrorSetTvxError(360, kFnDoSearch, kReasonMemoryLimit, error);
        const std::string text = "The search needs more working memory than its limit of " +
                                 shownSize(memoryBound) + " (" HOST_SEARCH_MEMORY_SETTING ") allows.";
        TvxErrorAddMsgString(text.c_str(), error);
        return end(1, kReasonMemoryLimit);
    }
    // The engine's interrupt test of the search.
    static int32_t interruptAnswer(HvkSkipRequest* request, void* data) {
        if (request != nullptr || !TvxSearchCancelled()) return 0;
        static_cast<SearchCall*>(data)->cancelled = true;
        return 1;
    }

    void releaseEngine() {
        HvkStatus st;
        if (cursorOpen) {
            memset(&st, 0, sizeof st);
            HVKsearchIndex_CloseResult(engineResult, nullptr, &st);
            cursorOpen = false;
        }
        if (engineResult != nullptr) {
            memset(&st, 0, sizeof st);
            HVKsearchIndex_ReleaseResult(engineResult, &st);
            engineResult = nullptr;
        }
    }
    // The index's set back to the process's keep, or, when the keep had no
    // memory for one, released.
    void releaseHandles(bool succeeded) {
        if (held == &local) {
            TvxUdfDeletePX5Handles(&local.handles);
            if (local.engineSearch != nullptr) {
                HvkStatus st;
                memset(&st, 0, sizeof st);
                HVKsearchIndex_Release(&local.engineSearch, &st);
            }
        } else if (held != nullptr) {
            TvxReturnHeldIndex(held, succeeded);
        }
        held = nullptr;
    }
    void releaseLock(uint64_t reason) {
        if (locked) TvxReleaseLockWithTrace(kFnDoSearch, reason, service, &lockId);
        locked = false;
        TvxReturnLockingService(&service);
    }
    // The common end: every handle of the call; on failure the result too.
    bool end(uint32_t code, uint64_t reason) {
        if (code != 0) {
            TvxTraceSearchFailure(error);
            TvxFreeSearchResult(hits, keyBuffer, positions);
            hits = nullptr;
            keyBuffer = nullptr;
            positions = nullptr;
        }
        free(numbers);
        free(bulk);
        numbers = nullptr;
        bulk = nullptr;
        releaseEngine();
        releaseHandles(code == 0);
        hostMemFree(rankEntries);
        rankEntries = nullptr;
        releaseLock(code != 0 ? reason : 31);
        hostMemFree(compiled.condition);
        compiled.condition = nullptr;
        rc = code;
        return false;
    }
    bool fail(int32_t code, uint64_t reason) {
        TvxErrorSetTvxError(code, kFnDoSearch, reason, error);
        return end(1, reason);
    }
    bool failEngine(const HvkStatus& status, uint64_t reason) {
        TvxErrorSetHVKError(&status, kFnDoSearch, reason, error);
        return end(1, reason);
    }

    const TvxSearchRequest& rq;
    const TvxIndexProps& props;
    TvxSearchResult* out;
    TvxErrorInfo* error;
    const int32_t firstRow;
    const int32_t numberOfRows;
    const bool wantPositions;
    uint32_t rc = 0;

    // lock
    void* service = nullptr;
    TVXLM_LOCK_ID lockId{};
    bool locked = false;
    // condition: the plan's or the compiled one (the compile's text is the call's)
    TvxCompileResult compiled{};
    const char* conditionText = nullptr;
    TvxConditionSettings settings{};
    // engine search, on the index's set that the compile shares: the keep's,
    // else one of the call's own
    TvxHeldIndex local{};
    TvxHeldIndex* held = nullptr;
    HvkRankDoc* rankEntries = nullptr;
    int32_t rankCount = 0;
    void* engineResult = nullptr;
    bool cursorOpen = false;
    HvkSkipCallback interrupt{};
    uint64_t memoryBound = 0; /* bytes the engine's search may hold; 0: no bound */
    bool cancelled = false;   /* the engine's interrupt test answered */
    int32_t total = 0;        /* the hits the engine's result holds */
    int32_t reported = 0;     /* the total handed out: every hit, where it was asked for */
    bool bulkAscending = false;
    // the hits, their document numbers and keys
    size_t elementSize = 0;
    uint16_t slotSize = 0;
    void* hits = nullptr;
    unsigned char* keyBuffer = nullptr;
    uint16_t* lengths = nullptr;
    unsigned char* keys = nullptr;
    DuvTyDocumentNumber* numbers = nullptr;
    HvkOccurrence* bulk = nullptr;
    TvxPositionPair* positions = nullptr;
    int32_t kept = 0;
};

// The shared index lock (S, fast switch off) on the process's attachment to
// the instance's lock service.
bool SearchCall::lock() {
    TVXLM_LOCK_ERROR lockError{0, 0};
    uint64_t stage = 0;
    const auto asked = std::chrono::steady_clock::now();
    if (TvxLockOnKeptService(props.instancePath, props.instanceName, rq.serviceName, props.databaseName,
                             props.indexName, TVXLM_LOCK_S, false, &service, &lockId, &lockError,
                             &stage) != TVXLM_RC_OK) {
        // A lock refused after the lock service's waits: which lock the search
        // gave up on, and after how long, beside the lock service's error,
        // which stays the current one (its SQLSTATE, its reason).
        if (stage == 2) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked)
                                    .count();
            TvxErrorSetTvxError(315, kFnDoSearch, stage, error);
            TvxErrorAddMsgString("S", error);
            TvxErrorAddMsgString(props.indexName, error);
            TvxErrorAddMsgLong(static_cast<int32_t>(std::min<int64_t>(waited, INT32_MAX)), error);
        }
        TvxErrorSetLockMgrError(&lockError, kFnDoSearch, stage, error);
        return end(1, stage);
    }
    locked = true;
    // Under the lock no update commits: the keep's set is checked and used
    // against the files the search reads.
    held = TvxTakeHeldIndex(props.indexName, props.indexDirectory, props.workDirectory);
    if (held == nullptr) held = &local;
    // A set opened afresh: a kept one's stamp would have seen a marker come.
    if (held->handles.index == nullptr && dropBegun(props)) {
        TvxSetUnfinishedDrop(props.indexName, kFnDoSearch, kReasonDropBegun, error);
        return end(1, kReasonDropBegun);
    }
    return true;
}

bool SearchCall::retrievalKnown() {
    if (rq.retrieval == 0 || rq.retrieval == 1) return true;
    TvxErrorSetTvxError(103, kFnDoSearch, 25, error);
    TvxErrorAddTraceBinary(&rq.retrieval, sizeof rq.retrieval, error);
    return end(1, 25);
}

// The plan's condition, or the argument compiled in the main syntax and,
// when that fails, in the alternate one into an error object of its own:
// both on the handles the search then uses.
bool SearchCall::condition() {
    if (rq.plan != nullptr && rq.plan->condition[0] != '\0') {
        conditionText = rq.plan->condition;
        settings = TvxConditionSettings{rq.plan->resultLimit, rq.plan->expansionLimit, rq.plan->stopSearch,
                                        rq.plan->conditionFlags};
        return true;
    }
    TvxCompileRequest compile{.argument = rq.searchArgument,
                              .indexName = props.indexName,
                              .indexDirectory = props.indexDirectory,
                              .instancePath = props.instancePath,
                              .ccsid = props.ccsid,
                              .costFunctionCall = false,
                              .alternate = false,
                              .handles = &held->handles};
    if (Parse(&compile, &compiled, error) != 0) {
        hostMemFree(compiled.condition);
        compiled = TvxCompileResult{};
        TvxErrorInfo* second =
            static_cast<TvxErrorInfo*>(hostMemAlloc(sizeof(TvxErrorInfo), __FILE__, __LINE__));
        if (second == nullptr) return fail(105, 100);
        TvxErrorInitialise(second);
        compile.alternate = true;
        const uint32_t secondRc = Parse(&compile, &compiled, second);
        TvxErrorReset(second);
        hostMemFree(second);
        if (secondRc != 0) {
            hostMemFree(compiled.condition);
            compiled.condition = nullptr;
            return end(1, 0);
        }
        TvxErrorReset(error);
    }
    conditionText = compiled.condition != nullptr ? compiled.condition : "";
    settings = compiled.settings;
    return true;
}

// The engine's search of the condition: the request, the handles, the
// search and its outcome. A plan that says the result is empty searches
// nothing.
bool SearchCall::engineSearch() {
    if (rq.plan != nullptr && rq.plan->emptyResult != 0) return true;
    HvkResult resultRecord;
    memset(&resultRecord, 0, sizeof resultRecord);
    const int64_t wanted = numberOfRows != 0 ? static_cast<int64_t>(firstRow) + numberOfRows : 0;
    HvkSearchCond cond;
    memset(&cond, 0, sizeof cond);
    HvkRankInfo rank;
    memset(&rank, 0, sizeof rank);
    rank.weight_option = (settings.conditionFlags & 1) != 0 ? 1 : '0';
    rank.howto_operate = 'S';
    bool withRank = false;
    int32_t stopValue = settings.stopSearch;
    if (rq.retrieval == 0) {
        if (!rq.keepStopSearch) {
            int64_t limit = settings.resultLimit;
            if (wanted != 0 && (limit == 0 || wanted < limit)) limit = wanted;
            const int64_t magnitude =
                settings.stopSearch < 0 ? -static_cast<int64_t>(settings.stopSearch) : settings.stopSearch;
            if (limit != 0 && (settings.stopSearch == 0 || magnitude >= limit))
                stopValue = static_cast<int32_t>(-(limit > INT32_MAX ? INT32_MAX : limit));
        }
        withRank = (settings.conditionFlags & 3) != 0;
        resultRecord.res_dataform = kDataformBulk;
    } else {
        int64_t n = settings.resultLimit;
        if (wanted != 0 && (n == 0 || wanted < n)) n = wanted;
        if (n > kTvxMaxHits) n = kTvxMaxHits;
        rankCount = static_cast<int32_t>(n);
        if (rankCount != 0) {
            const size_t bytes = static_cast<size_t>(rankCount) * sizeof(HvkRankDoc);
            rankEntries = static_cast<HvkRankDoc*>(hostMemAlloc(bytes, __FILE__, __LINE__));
            if (rankEntries == nullptr) return fail(105, 7);
            memset(rankEntries, 0, bytes);
        }
        rank.rankcount = rankCount;
        rank.rankdoc = rankEntries;
        withRank = true;
        resultRecord.res_dataform = kDataformRanked;
    }
    cond.discon_count = stopValue;
    // The engine stops a masked term when its words reach the candidate
    // limit and reports the stop; the expansion limit is the largest number
    // of words a term may expand to, so the engine is given one more.
    cond.retrieve_limit = settings.expansionLimit > 0 && settings.expansionLimit < INT32_MAX
                              ? settings.expansionLimit + 1
                              : settings.expansionLimit;
    cond.codepage = 34;
    cond.kind = HVK_COND_QUERY_ITEMS;
    cond.query = conditionText;
    interrupt.cb_func = &SearchCall::interruptAnswer;
    interrupt.cb_flags = HVK_SKIP_INTERRUPT;
    interrupt.cb_data = this;
    memoryBound = TvxSearchMemoryLimit();
    cond.skip_callback = &interrupt;
    resultRecord.res_type = kResultMemory;
    resultRecord.res_handle_memory = kTvxMaxHits;

    if (!openHandles()) return false;

    HvkStatus status;
    memset(&status, 0, sizeof status);
    const MemoryBound bound(memoryBound);
    HVKsearchIndex(&held->engineSearch, props.indexName, props.indexDirectory, props.workDirectory, cond,
                   withRank ? &rank : nullptr, nullptr, nullptr, &resultRecord, &status);
    engineResult = resultRecord.res_handle;
    if (cancelled && status.retcode == HVK_RC_SKIP_CALLBACK) {
        TvxSetCancelledError(kFnDoSearch, 42, error);
        return end(1, 42);
    }
    if (status.retcode == kEngineNoHits) {
        resultRecord.result_docnum = 0;
    } else if (status.retcode == kEngineMemory) {
        return fail(104, 8);
    } else if (status.retcode == kEngineTooManyHits && status.errcode == HVK_EC_SEARCH_MEMORY) {
        return memoryLimit();
    } else if (status.retcode == kEngineTooManyHits) {
        TvxErrorSetTvxError(360, kFnDoSearch, 9, error);
        TvxErrorAddMsgString("A search engine operation failed: too many hits.", error);
        return end(1, 9);
    } else if (status.retcode != 0) {
        return failEngine(status, 10);
    } else if (status.retrieve_status == 1 && (&status.processed_index)[2] == 1) {
        return fail(309, 91);
    }
    total = reported = resultRecord.result_docnum;
    bulkAscending = (resultRecord.res_flags & 0x80) != 0;
    // The ranking keeps the rank count and counts only those: the total
    // asked for is every hit, as in bulk retrieval.
    if (rq.retrieval == 1 && rq.keepStopSearch && rankEntries != nullptr && total >= rankCount)
        return countEveryHit(cond);
    return true;
}

// Every hit of the condition counted, none kept.
bool SearchCall::countEveryHit(const HvkSearchCond& cond) {
    HvkResult counts;
    memset(&counts, 0, sizeof counts);
    counts.res_type = HVK_RES_NONE;
    counts.res_dataform = kDataformBulk;
    HvkRankInfo rank;
    memset(&rank, 0, sizeof rank);
    rank.weight_option = (settings.conditionFlags & 1) != 0 ? 1 : '0';
    rank.howto_operate = 'S';
    HvkStatus status;
    memset(&status, 0, sizeof status);
    const MemoryBound bound(memoryBound);
    HVKsearchIndex(&held->engineSearch, props.indexName, props.indexDirectory, props.workDirectory, cond,
                   (settings.conditionFlags & 3) != 0 ? &rank : nullptr, nullptr, nullptr, &counts, &status);
    if (counts.res_handle != nullptr) {
        HvkStatus released;
        memset(&released, 0, sizeof released);
        HVKsearchIndex_ReleaseResult(counts.res_handle, &released);
    }
    if (cancelled && status.retcode == HVK_RC_SKIP_CALLBACK) {
        TvxSetCancelledError(kFnDoSearch, 46, error);
        return end(1, 46);
    }
    if (status.retcode == kEngineTooManyHits && status.errcode == HVK_EC_SEARCH_MEMORY) return memoryLimit();
    if (status.retcode != 0 && status.retcode != kEngineNoHits) return failEngine(status, 30);
    if (counts.result_docnum > reported) reported = counts.result_docnum;
    return true;
}

// The compile's handles, or, under a plan's condition, the search's own
// (the set's, when it was kept open).
bool SearchCall::openHandles() {
    TvxIndexHandles& handles = held->handles;
    if (handles.indexSearch != nullptr) return true;
    const DuvEnReturnCode infoRc = duvHandleNewErrorInfo(&handles.errorInfo);
    if (infoRc != DuvEnReturnCode_Success && infoRc != DuvEnReturnCode_Warning) {
        TvxErrorSetTvxError(103, kFnDoSearch, 1, error);
        TvxErrorAddTraceLong(infoRc, error);
        return end(1, 1);
    }
    if (duvHandleNewContext(&handles.context, handles.errorInfo) != DuvEnReturnCode_Success) {
        TvxErrorSetPX5Error(handles.errorInfo, kFnDoSearch, 1, error);
        return end(1, 1);
    }
    const DuvEnReturnCode indexRc =
        duvHandleNewIndex(handles.context, props.indexName, props.indexDirectory, &handles.index);
    if (indexRc != DuvEnReturnCode_Success && indexRc != DuvEnReturnCode_Warning) {
        TvxErrorSetPX5Error(handles.errorInfo, kFnDoSearch, 2, error);
        return end(1, 2);
    }
    if (handlePx5Error(duvHandleNewIndexSearch(handles.index, &handles.indexSearch), handles.errorInfo,
                       kFnDoSearch, 3, error) != 0)
        return end(1, 3);
    return true;
}

// The hits through the engine's result cursor, ranked or in bulk, into the
// hit array, the document numbers and the key slots; the cursor closed and
// released. No hit past the first rows ends the call with success.
bool SearchCall::readHits() {
    out->totalHits = out->totalHitsToo = reported;
    if (total <= firstRow || total <= 0) {
        releaseEngine();
        releaseLock(31);
        return end(0, 0);
    }
    if (total > kTvxMaxHits) return fail(105, 12);

    HvkStatus status;
    memset(&status, 0, sizeof status);
    HVKsearchIndex_OpenResult(engineResult, nullptr, &status);
    if (status.retcode != 0) return failEngine(status, 11);
    cursorOpen = true;

    if (!allocateHits() || !(rq.retrieval == 1 ? readRanked() : readBulk())) return false;

    memset(&status, 0, sizeof status);
    HVKsearchIndex_CloseResult(engineResult, nullptr, &status);
    cursorOpen = false;
    if (status.retcode != 0) return failEngine(status, 26);
    memset(&status, 0, sizeof status);
    HVKsearchIndex_ReleaseResult(engineResult, &status);
    engineResult = nullptr;
    if (status.retcode != 0) return failEngine(status, 27);
    return true;
}

// The hit array, the document numbers and the key buffer, sized once from
// the total. Key slots are as long as the index's longest document name,
// the stride the document map writes with.
bool SearchCall::allocateHits() {
    if (duvGetMaxDocNameSize(held->handles.indexSearch, &slotSize) != DuvEnReturnCode_Success ||
        slotSize == 0)
        slotSize = static_cast<uint16_t>(props.keyLength);
    elementSize = TvxHitElementSize(rq.resultMask, rq.tableLayout);
    const uint64_t n = static_cast<uint64_t>(total);
    hits = calloc(n, elementSize);
    if (hits == nullptr) return fail(105, 12);
    numbers = static_cast<DuvTyDocumentNumber*>(calloc(n, sizeof(DuvTyDocumentNumber)));
    if (numbers == nullptr) return fail(105, 13);
    const uint64_t lengthsBytes = (n * sizeof(uint16_t) + 7) & ~static_cast<uint64_t>(7);
    keyBuffer = static_cast<unsigned char*>(calloc(1, n * (slotSize + 2u) + 8));
    if (keyBuffer == nullptr) return fail(105, 14);
    lengths = reinterpret_cast<uint16_t*>(keyBuffer);
    keys = keyBuffer + lengthsBytes;
    return true;
}

// Document by document from the first row: from the rank entries when the
// engine filled them, else one look-up per offset; with occurrence
// positions, each kept hit's own.
bool SearchCall::readRanked() {
    if (wantPositions) {
        const size_t bytes = (static_cast<uint64_t>(total) + 1) * sizeof(TvxPositionPair);
        positions = static_cast<TvxPositionPair*>(hostMemAlloc(bytes, __FILE__, __LINE__));
        if (positions == nullptr) return fail(105, 19);
        memset(positions, 0, bytes);
    }
    HvkStatus status;
    const int32_t last = rankEntries != nullptr && rankCount < total ? rankCount : total;
    for (int32_t offset = firstRow; offset < last; ++offset) {
        if ((offset - firstRow) % kCancelEvery == kCancelEvery - 1 && !going(43)) return false;
        int32_t docno = 0, matches = 0;
        double score = 0.0;
        HvkOccurrence* occ = nullptr;
        if (rankEntries != nullptr) {
            docno = rankEntries[offset].rd_docno;
            matches = rankEntries[offset].rd_count;
            score = rankEntries[offset].rd_score;
            if (!passesFilter(matches, score)) continue;
            if (wantPositions) {
                int32_t occnum = 0;
                float ignored = 0;
                memset(&status, 0, sizeof status);
                HVKsearchIndex_LookResult_Doc(engineResult, offset, &occ, &occnum, &ignored, nullptr,
                                              &status);
                if (status.retcode != 0) return failEngine(status, 20);
                if (!keepPositions(occ, occnum < matches ? occnum : matches, rq.maxPositions,
                                   &positions[kept]))
                    return fail(105, 21);
            }
        } else {
            int32_t occnum = 0;
            float engineScore = 0;
            memset(&status, 0, sizeof status);
            HVKsearchIndex_LookResult_Doc(engineResult, offset, &occ, &occnum, &engineScore, nullptr,
                                          &status);
            if (status.retcode != 0) return failEngine(status, wantPositions ? 22 : 24);
            if (occ == nullptr) occnum = 0;
            docno = occ != nullptr ? occ[0].docno : 0;
            matches = occnum;
            score = engineScore;
            if (!passesFilter(matches, score)) continue;
            if (wantPositions && !keepPositions(occ, occnum, rq.maxPositions, &positions[kept]))
                return fail(105, 23);
        }
        keep(docno, matches, score);
    }
    return true;
}

// Every document number in one read; the kept range from the first row,
// cut to the rows asked for and the result limit when the stop value was
// kept.
bool SearchCall::readBulk() {
    const uint64_t n = static_cast<uint64_t>(total);
    bulk = static_cast<HvkOccurrence*>(calloc(n, sizeof(HvkOccurrence)));
    if (bulk == nullptr) return fail(105, 15);
    HvkStatus status;
    memset(&status, 0, sizeof status);
    HVKsearchIndex_GetResult(engineResult, 0, total, bulk, nullptr, nullptr, &status);
    if (status.retcode != 0) return failEngine(status, 18);
    int64_t last = total;
    if (rq.keepStopSearch) {
        if (numberOfRows != 0 && static_cast<int64_t>(firstRow) + numberOfRows < last)
            last = static_cast<int64_t>(firstRow) + numberOfRows;
        if (settings.resultLimit != 0 && settings.resultLimit < last) last = settings.resultLimit;
    }
    for (int64_t i = firstRow; i < last; ++i) keep(bulk[i].docno, 0, 0.0);
    free(bulk);
    bulk = nullptr;
    return true;
}

// The plan's filters apply to the table layout's ranked hits.
bool SearchCall::passesFilter(int32_t matches, double score) const {
    return !(rq.tableLayout && rq.plan != nullptr) || TvxFilterHit(rq.plan, matches, score) == 0;
}

// The next element, pointing to the next length and key slots, and the
// next document number.
void SearchCall::keep(int32_t docno, int32_t matches, double score) {
    TvxHitMatch* e = element(hits, elementSize, kept);
    e->lengthRef = &lengths[kept];
    e->keyRef = keys + static_cast<uint64_t>(kept) * slotSize;
    if (rq.tableLayout) {
        TvxHitTable* t = reinterpret_cast<TvxHitTable*>(e);
        t->matches = matches;
        t->score = score;
        // Bulk retrieval keeps no occurrence positions: no list to point into.
        t->pair = positions != nullptr ? &positions[kept] : nullptr;
    } else if (elementSize == sizeof(TvxHitCount) && rq.resultMask == kTvxMaskCount) {
        reinterpret_cast<TvxHitCount*>(e)->matches = matches;
    } else if (rq.resultMask == kTvxMaskScore) {
        reinterpret_cast<TvxHitScore*>(e)->score = score;
    }
    numbers[kept] = static_cast<DuvTyDocumentNumber>(docno);
    ++kept;
}

// Document numbers to keys through the document map. A warning is traced
// from an object of its own, so that a compile warning stays.
bool SearchCall::mapKeys() {
    // In chunks, with the cancel test between them. Numbers of a bulk read
    // in ascending order need no sort of the map.
    for (int64_t from = 0; from < kept; from += kMapChunk) {
        if (from != 0 && !going(44)) return false;
        const int64_t n = kept - from < kMapChunk ? kept - from : kMapChunk;
        const DuvEnReturnCode mapRc = duvDocMapObtainDocumentIds(
            held->handles.indexSearch, static_cast<uint64_t>(n), numbers + from, lengths + from,
            keys + static_cast<uint64_t>(from) * slotSize, rq.retrieval == 0 && bulkAscending);
        if (mapRc == DuvEnReturnCode_Warning) {
            TvxErrorInfo* local =
                static_cast<TvxErrorInfo*>(hostMemAlloc(sizeof(TvxErrorInfo), __FILE__, __LINE__));
            if (local != nullptr) {
                TvxErrorInitialise(local);
                TvxErrorSetPX5Error(held->handles.errorInfo, kFnDoSearch, 29, local);
                TvxTraceSearchFailure(local);
                TvxErrorReset(local);
                hostMemFree(local);
            }
        } else if (mapRc != DuvEnReturnCode_Success) {
            TvxErrorSetPX5Error(held->handles.errorInfo, kFnDoSearch, 29, error);
            return end(1, 29);
        }
    }
    free(numbers);
    numbers = nullptr;
    return true;
}

// By key, unless the table layout keeps the engine's order (keys not
// pushed down). A table hit points to its own occurrence pair, so the sort
// keeps each hit's positions.
bool SearchCall::sort() {
    const bool pushedDown = rq.plan != nullptr && rq.plan->primaryKey == 'Y';
    if (kept > 1 && (!rq.tableLayout || pushedDown) && TvxQsort(hits, kept, elementSize, error) != 0)
        return end(1, 0);
    return true;
}

// The lock goes before the result is handed out; the handles after.
void SearchCall::handOut() {
    if (kept == 0) {
        TvxFreeSearchResult(hits, keyBuffer, positions);
        hits = nullptr;
        keyBuffer = nullptr;
        positions = nullptr;
    }
    releaseLock(31);
    out->count = kept;
    out->hits = hits;
    out->keyBuffer = keyBuffer;
    out->positionList = positions;
    hits = nullptr;
    keyBuffer = nullptr;
    positions = nullptr;
    end(0, 0);
}

}  // namespace

uint32_t TvxDoSearch(const TvxSearchRequest* request, TvxSearchResult* result, TvxErrorInfo* error) {
    *result = TvxSearchResult{};
    SearchCall call(*request, result, error);
    return call.run();
}

uint64_t TvxSearchMemoryLimit() { return hostSearchMemoryLimit(); }

bool TvxIsMemoryLimitRefusal(const TvxErrorInfo* error) {
    if (error == nullptr) return false;
    const TvxErrorEntry& e = error->entries[error->current];
    return e.kind == TVX_ERROR_TVX && e.errorCode == 360 && e.functionId == kFnDoSearch &&
           e.reason == kReasonMemoryLimit;
}
