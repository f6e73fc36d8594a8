// The scalar search functions: per row, the key looked up in the cached
// result of the row's search argument.
#include <string.h>

#include "host/host_mem.h"
#include "host/host_trace.h"
#include "tvxue_cache.h"
#include "tvxue_search.h"

namespace {

// Answers, one row at a time, whether the row's key is among the hits of a search argument, with
// how many matches or with what score. Three thin entry points choose the result mask and pass
// everything to TvxTextSearchSF_CNR, which has TvxPrepareSearch provide the cached hits and looks
// the key up in them. The scratchpad carries the error object, the test record and the cache from
// call to call. An error is delivered with the row that raised it; error object and test record
// are then freed, and a later row makes a new error object. The final call releases the cache as
// well.
constexpr uint64_t kFnScalar = 0x1B001220;

// A missing indicator counts as not null; a negative one marks SQL NULL.
bool isNull(const int16_t* indicator) { return indicator != nullptr && *indicator < 0; }

// The row fails with 105 from an error object on the stack.
void deliverNoErrorObject(char* sqlstate, char* message) {
    // Used when the heap gave no error object, so this one lives on the stack just long enough to
    // fill sqlstate and message.
    TvxError local;
    local.setTvxError(105, kFnScalar, 3);
    TvxDeliverError(&local.ivErrorInfo, sqlstate, message);
}

// Runs after a failed row and again on the final call, so testRecord is cleared to keep the second
// run from freeing it twice. The search cache is left alone here.
void freeStatementState(TvxScratchpad* pad) {
    TvxDeleteErrorObject(&pad->error);
    hostMemFree(pad->testRecord);
    pad->testRecord = nullptr;
}

}  // namespace

// The body of the three scalar functions.
void TvxTextSearchSF_CNR(const HostBinary* key, const char* indexName, const char* notRead,
                         const HostBinary* props, const char* searchArgument, int32_t* intResult,
                         double* floatResult, const int16_t* keyNull, const int16_t* indexNameNull,
                         const int16_t* notReadNull, const int16_t* propsNull,
                         const int16_t* searchArgumentNull, int16_t* intResultNull, int16_t* floatResultNull,
                         int32_t resultMask, int32_t retrieval, char* sqlstate, const char* /*functionName*/,
                         const char* specificName, char* message, HostScratchpad* scratchpad,
                         const HostCallType* callType, const HostDbInfo* dbinfo) {
    TvxScratchpad* pad = tvxScratchpadRecord(scratchpad);
    const HostCallType type = callType != nullptr ? *callType : HOST_CALL_SCALAR_NORMAL;

    // Comes before the indicators are written: this call has no row to answer, only state to
    // release.
    if (type == HOST_CALL_SCALAR_FINAL) {
        TvxFreeSearchCache(pad);
        freeStatementState(pad);
        return;
    }
    *intResultNull = -1;
    *floatResultNull = -1;

    // False takes a failed first call straight to the delivery at the end, with both results still
    // NULL.
    bool rowRuns = true;
    if (type == HOST_CALL_SCALAR_FIRST) {
        pad->error = TvxNewErrorObject();
        if (pad->error == nullptr) {
            deliverNoErrorObject(sqlstate, message);
            return;
        }
        // These four describe the search and are checked here on the first call only. The key is
        // not among them, because a NULL key is a valid row without a hit and no error.
        if (indexName != nullptr && !isNull(indexNameNull) && notRead != nullptr && !isNull(notReadNull) &&
            props != nullptr && !isNull(propsNull) && searchArgument != nullptr &&
            !isNull(searchArgumentNull)) {
            pad->testRecord =
                static_cast<TvxTestRecord*>(hostMemAlloc(sizeof(TvxTestRecord), __FILE__, __LINE__));
            if (pad->testRecord == nullptr) {
                TvxErrorSetTvxError(105, kFnScalar, 2, pad->error);
                rowRuns = false;
            } else {
                memset(pad->testRecord, 0, sizeof(TvxTestRecord));
                pad->testMode = 0;
                pad->rowCount = 0;
            }
        } else {
            TvxErrorSetTvxError(129, kFnScalar, 5, pad->error);
            rowRuns = false;
        }
    }
    // The delivery at the end reads pad->error without a test, so from here on it must not be
    // null.
    if (pad->error == nullptr) {
        // A statement whose error object went with an earlier failure.
        pad->error = TvxNewErrorObject();
        if (pad->error == nullptr) {
            deliverNoErrorObject(sqlstate, message);
            return;
        }
    }

    if (rowRuns) {
        // The answer is 0, not NULL. No search is prepared for such a row, so a faulty search
        // argument is not reported by it.
        if (key == nullptr || isNull(keyNull)) {
            *intResult = 0;
            *floatResult = 0.0;
            *intResultNull = 0;
            *floatResultNull = 0;
            static const char kNoKey[] = "Primkey is NULL, do as if no result";
            hostTraceData(kFnScalar, 1, 1, sizeof kNoKey - 1, kNoKey, 0, nullptr);
        } else {
            TvxSearchCacheEntry* entry = nullptr;
            TvxSearchCache* cache = nullptr;
            // tableLayout has to agree with the false given to TvxHitElementSize below: both
            // concern the layout of a hit, and with a wrong element size the lookup would step
            // through the array at wrong offsets.
            const TvxPrepareRequest request{.indexName = indexName,
                                            .props = props,
                                            .searchArgument = searchArgument,
                                            .plan = nullptr,
                                            .indexNameNull = indexNameNull,
                                            .notReadNull = notReadNull,
                                            .propsNull = propsNull,
                                            .searchArgumentNull = searchArgumentNull,
                                            .planNull = nullptr,
                                            .resultMask = resultMask,
                                            .retrieval = retrieval,
                                            .keepStopSearch = false,
                                            .tableLayout = false,
                                            .specificName = specificName,
                                            .dbinfo = dbinfo,
                                            .rowKey = key};
            // On failure the indicators still hold -1, so the row ends as NULL and the block at
            // the end delivers what pad->error holds.
            if (TvxPrepareSearch(&request, pad, &entry, &cache) == 0) {
                // An argument without hits skips the lookup. finger lies in the entry and not on
                // the stack, so what one lookup leaves there is at hand for a later row using the
                // same entry.
                const void* hit = entry->hitCount < 1
                                      ? nullptr
                                      : TvxFindHit(key, entry->hits, entry->hitCount,
                                                   TvxHitElementSize(resultMask, false), &entry->finger);
                *intResult = 0;
                *floatResult = 0.0;
                // A key that is not found keeps the 0 set above, with the indicators at 0: no
                // match is a value.
                if (hit != nullptr) {
                    // Finding the key is the match itself, so the hit's content is not read. The
                    // other two masks also tell the type of the hit, so each cast is valid under
                    // its own mask only.
                    if (resultMask == kTvxMaskMatch) *intResult = 1;
                    if (resultMask == kTvxMaskCount)
                        *intResult = static_cast<const TvxHitCount*>(hit)->matches;
                    if (resultMask == kTvxMaskScore)
                        *floatResult = static_cast<const TvxHitScore*>(hit)->score;
                }
                *intResultNull = 0;
                *floatResultNull = 0;
                if (pad->testMode) ++pad->rowCount;
            }
        }
    }

    const TvxErrorEntry& current = pad->error->entries[pad->error->current];
    if (current.kind != TVX_ERROR_NONE) {
        TvxDeliverError(pad->error, sqlstate, message);
        // current refers into pad->error and must not be read after this call. A warning is
        // delivered too, but leaves the state in place for the next row.
        if (current.kind != TVX_ERROR_WARNING) freeStatementState(pad);
    }
}

// Gives 1 for a key among the hits and 0 for one that is not, or for a NULL key. It passes 0 for
// retrieval where the other two pass 1.
TVXUE_CAPI void TvxTextSearchSF_C1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, int32_t* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo) {
    // The shared body writes both results and both indicators whatever the mask, so the pair
    // nobody asked for needs a place to go.
    double unused = 0;
    int16_t unusedNull = 0;
    TvxTextSearchSF_CNR(key, indexName, notRead, props, searchArgument, result, &unused, keyNull,
                        indexNameNull, notReadNull, propsNull, searchArgumentNull, resultNull, &unusedNull,
                        kTvxMaskMatch, 0, sqlstate, functionName, specificName, message, scratchpad, callType,
                        dbinfo);
}

// Gives the matches stored with the hit: 3 for a key with three, 0 for a key that is not found.
TVXUE_CAPI void TvxTextSearchSF_N1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, int32_t* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo) {
    double unused = 0;
    int16_t unusedNull = 0;
    TvxTextSearchSF_CNR(key, indexName, notRead, props, searchArgument, result, &unused, keyNull,
                        indexNameNull, notReadNull, propsNull, searchArgumentNull, resultNull, &unusedNull,
                        kTvxMaskCount, 1, sqlstate, functionName, specificName, message, scratchpad, callType,
                        dbinfo);
}

// The score is the floating-point result, so here result and resultNull take the second position
// of each pair and the dummies the first.
TVXUE_CAPI void TvxTextSearchSF_S1(const HostBinary* key, const char* indexName, const char* notRead,
                                   const HostBinary* props, const char* searchArgument, double* result,
                                   const int16_t* keyNull, const int16_t* indexNameNull,
                                   const int16_t* notReadNull, const int16_t* propsNull,
                                   const int16_t* searchArgumentNull, int16_t* resultNull, char* sqlstate,
                                   const char* functionName, const char* specificName, char* message,
                                   HostScratchpad* scratchpad, const HostCallType* callType,
                                   const HostDbInfo* dbinfo) {
    int32_t unused = 0;
    int16_t unusedNull = 0;
    TvxTextSearchSF_CNR(key, indexName, notRead, props, searchArgument, &unused, result, keyNull,
                        indexNameNull, notReadNull, propsNull, searchArgumentNull, &unusedNull, resultNull,
                        kTvxMaskScore, 1, sqlstate, functionName, specificName, message, scratchpad, callType,
                        dbinfo);
}
