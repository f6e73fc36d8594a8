// The table search functions: the hits of a search as rows, one by one or
// the single row of a key that the access plan pushes down.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "host/host_mem.h"
#include "tvxudf_authority.h"
#include "tvxudf_errlog.h"
#include "tvxudf_partition.h"
#include "tvxudf_props.h"
#include "tvxudf_testmode.h"
#include "tvxue_cache.h"
#include "tvxue_search.h"

namespace {

// These numbers go into each error record beside the error code and a small number that differs
// from place to place. The three together name one spot in the code: 105 with kFnTable and 7 is
// the failed position context, 105 with kFnTable and 8 its block. Give a new error site a
// combination that is not taken.
constexpr uint64_t kFnTable = 0x1B001230;
constexpr uint64_t kFnRowRange = 0x1B001231;
constexpr char kWordCountText[] = "WORD COUNT IMPLEMENTATION GOES HERE";
// The count is a four-byte integer that fills the end of the block: 388 + 4 = 392.
constexpr size_t kPositionCountOffset = 388; /* within the 392-byte block */

// A missing indicator counts as "not null", so callers that care about the value pointer test that
// as well.
bool isNull(const int16_t* indicator) { return indicator != nullptr && *indicator < 0; }

void setEndOfTable(char* sqlstate) {
    // 02000 is the SQLSTATE for "no data"; the host stops fetching on it. It is no error, so
    // nothing is recorded in the error object.
    if (sqlstate != nullptr) memcpy(sqlstate, "02000", HOST_SQLSTATE_SIZE);
}

void freeDefaultPlan(TvxRowSettings* rows) {
    if (rows != nullptr) {
        hostMemFree(rows->defaultPlan);
        rows->defaultPlan = nullptr;
    }
}

// The default plan hangs off the settings and has to go first. Clearing the pointer matters
// because a failed call frees the settings in TvxTextSearchTF and the final call of
// TvxTextSearch_BE1 comes here again.
void freeRowSettings(TvxScratchpad* pad) {
    TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    freeDefaultPlan(rows);
    hostMemFree(rows);
    pad->rowSettings = nullptr;
}

void freePositionContext(TvxScratchpad* pad) {
    TvxPositionContext* context = static_cast<TvxPositionContext*>(pad->positionContext);
    if (context != nullptr) hostMemFree(context->block);
    hostMemFree(context);
    pad->positionContext = nullptr;
}

// The column flags of the result columns the statement uses. 0, or 1 with
// the error recorded.
uint32_t setColumnFlags(TvxScratchpad* pad, const HostDbInfo* dbinfo) {
    // Runs once, at the first call; the open and fetch calls then rely on the flags it leaves in
    // the scratchpad record.
    if (dbinfo == nullptr) {
        TvxErrorSetTvxError(103, kFnTable, 6, pad->error);
        return 1;
    }
    TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    pad->columnFlags = 0;
    // Columns are numbered from 1 in the order of the result parameters: key, match, count, score,
    // total, word count, positions. A statement that names none leaves the flags at 0, which the
    // fetch treats as a request for the match flag.
    for (int16_t i = 0; i < dbinfo->numColumns && dbinfo->columns != nullptr; ++i) {
        switch (dbinfo->columns[i]) {
            case 1:
                pad->columnFlags |= kTvxMaskKey;
                break;
            case 2:
                pad->columnFlags |= kTvxMaskMatch;
                break;
            case 3:
                pad->columnFlags |= kTvxMaskCount;
                pad->needScores = 1;
                break;
            case 4:
                pad->columnFlags |= kTvxMaskScore;
                pad->needScores = 1;
                break;
            case 5:
                // The total and the word count have no mask bit. They are noted in the row
                // settings, which exist only when the call came through TvxTextSearch_BE1; for the
                // plain table function these columns leave no mark.
                if (rows != nullptr) rows->wantTotal = 1;
                break;
            case 6:
                if (rows != nullptr) rows->wantWordCount = 1;
                break;
            case 7:
                // Positions bring the count with them, so the fetch also fills the count column
                // when only positions were asked for. Columns 3, 4 and 7 all switch on needScores,
                // which the open passes on as the retrieval setting.
                pad->columnFlags |= kTvxMaskPositions | kTvxMaskCount;
                pad->needScores = 1;
                break;
            default:
                TvxErrorSetTvxError(103, kFnTable, 5, pad->error);
                TvxErrorAddTraceBinary(dbinfo->columns,
                                       sizeof(int16_t) * static_cast<size_t>(dbinfo->numColumns), pad->error);
                return 1;
        }
    }
    return 0;
}

// The partition checks of the row-range function's first call.
uint32_t checkPartition(const char* indexName, const HostBinary* props, const int16_t* propsNull,
                        TvxErrorInfo* error) {
    // Compares the partition written in the index properties with the one this process works for.
    // Without properties there is nothing to compare and the check passes.
    const bool propsGiven = props != nullptr && !isNull(propsNull);
    const unsigned char* bytes = propsGiven ? reinterpret_cast<const unsigned char*>(props->data) : nullptr;
    if (indexName != nullptr && propsGiven) {
        const int32_t process = TvxProcessPartition();
        // A negative number means the process has no partition to hold the index against, so the
        // properties are not even decoded.
        if (process < 0) return 0;
        TvxIndexProps ext;
        memset(&ext, 0, sizeof ext);
        if (TvxDecodePropsExtInfo(bytes, props->length, &ext, error) != 0) return 1;
        if (ext.partitionCount != 1) {
            TvxErrorSetTvxError(285, kFnTable, 2, error);
            return 1;
        }
        // The partition text is four characters without a terminator, so it is copied out and
        // closed here, both for the conversion and for the message.
        char text[5];
        memcpy(text, ext.partitionText, 4);
        text[4] = '\0';
        int32_t value = 0;
        bool digits = true;
        // All four characters must be digits. "0012" gives 0, 0, 1, 12 and passes only in process
        // partition 12. With a blank or a letter the value is meaningless, which is why digits is
        // tested before it below.
        for (int i = 0; i < 4; ++i) {
            if (text[i] < '0' || text[i] > '9') digits = false;
            value = value * 10 + (text[i] - '0');
        }
        if (!digits || value != process) {
            TvxErrorSetTvxError(284, kFnTable, 3, error);
            TvxErrorAddMsgString(text, error);
            TvxErrorAddMsgLong(process, error);
            return 1;
        }
    } else if (indexName == nullptr && propsGiven) {
        TvxErrorSetTvxError(132, kFnTable, 1, error);
        // The properties' data is split at the first dot to fill the message: eleven bytes
        // "SHOP.TITLES" give "SHOP" (before = 4) and "TITLES" (11 - 4 - 1 = 6 bytes). The data has
        // a length and no terminator, hence the explicit precision in both prints. Without a dot
        // the message gets no parameters.
        const char* dot = static_cast<const char*>(memchr(props->data, '.', props->length));
        if (dot != nullptr) {
            const size_t before = static_cast<size_t>(dot - props->data);
            char part[HOST_MESSAGE_SIZE];
            snprintf(part, sizeof part, "%.*s", static_cast<int>(before), props->data);
            TvxErrorAddMsgString(part, error);
            snprintf(part, sizeof part, "%.*s", static_cast<int>(props->length - before - 1), dot + 1);
            TvxErrorAddMsgString(part, error);
        }
        return 1;
    }
    return 0;
}

// The row-range function's columns after a search: total, word count and
// the occurrence positions' context. 0, or 1 with the error recorded.
uint32_t rowRangeAfterSearch(TvxScratchpad* pad, const TvxSearchCacheEntry* entry, const char* indexName,
                             const char* indexDirectory) {
    TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    if (rows != nullptr) {
        // The values go straight into the host's buffers, but the null indicators are not touched
        // here. The columns therefore stay null until TvxTextSearch_BE1 reports them along with a
        // row.
        if (rows->totalOut != nullptr) *rows->totalOut = entry->totalHits;
        if (rows->wordCountOut != nullptr) memcpy(rows->wordCountOut, kWordCountText, sizeof kWordCountText);
    }
    if ((pad->columnFlags & kTvxMaskPositions) == 0) return 0;
    TvxPositionContext* context = static_cast<TvxPositionContext*>(pad->positionContext);
    // One context serves the whole statement. A later open finds it in the scratchpad and only
    // refills it.
    if (context == nullptr) {
        context =
            static_cast<TvxPositionContext*>(hostMemAlloc(sizeof(TvxPositionContext), __FILE__, __LINE__));
        if (context == nullptr) {
            TvxErrorSetTvxError(105, kFnTable, 7, pad->error);
            return 1;
        }
        memset(context, 0, sizeof *context);
        // The context is attached before its block is allocated, so that it can still be reached
        // and freed at the final call if the second allocation fails.
        pad->positionContext = context;
        context->block = static_cast<unsigned char*>(hostMemAlloc(kTvxPositionBlockSize, __FILE__, __LINE__));
        if (context->block == nullptr) {
            TvxErrorSetTvxError(105, kFnTable, 8, pad->error);
            return 1;
        }
    }
    // Zeroing first wipes the names of an earlier open and supplies the terminators: each copy
    // below stops one byte short of its field, so a name that is too long is cut but still ends in
    // a zero.
    memset(context->block, 0, kTvxPositionBlockSize);
    strncpy(reinterpret_cast<char*>(context->block), indexName, kTvxPositionNameSize - 1);
    strncpy(reinterpret_cast<char*>(context->block) + kTvxPositionNameSize, indexDirectory,
            kTvxPositionDirectorySize - 1);
    context->totalHits = entry->totalHits;
    context->positionList = entry->positionList;
    // No row has been fetched yet. The fetch sets this for each hit, and TvxTextSearch_BE1 writes
    // no positions while it is null.
    context->current = nullptr;
    return 0;
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void testLine(const TvxScratchpad* pad, const char* format, ...) __attribute__((format(printf, 2, 3)));
void testLine(const TvxScratchpad* pad, const char* format, ...) {
    // Does nothing outside test mode, or once a failed call has freed the record, so callers need
    // no check of their own.
    if (!pad->testMode || pad->testRecord == nullptr) return;
    char line[8192];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line is passed as data and not as a format, since a search argument in it may
    // contain percent signs. Lines beyond 8191 characters are cut.
    TvxUDFWriteTestFile(pad->testRecord, "%s", line);
}

}  // namespace

// One function serves every stage of the scan, told apart by the call type: first sets up the
// record, open runs the search, each fetch returns one row, close reports warnings and final
// frees. All result columns start out as null and are switched on one by one. Errors are only
// recorded inside the switch; the block after it delivers them and clears up.
TVXUE_CAPI void TvxTextSearchTF(const char* indexName, const char* notRead, const HostBinary* props,
                                const char* searchArgument, const HostBinary* plan, const HostBinary* key,
                                HostBinary* keyOut, int32_t* matchOut, int32_t* countOut, double* scoreOut,
                                const int16_t* indexNameNull, const int16_t* notReadNull,
                                const int16_t* propsNull, const int16_t* searchArgumentNull,
                                const int16_t* planNull, const int16_t* keyNull, int16_t* keyOutNull,
                                int16_t* matchOutNull, int16_t* countOutNull, int16_t* scoreOutNull,
                                char* sqlstate, const char* /*functionName*/, const char* specificName,
                                char* message, HostScratchpad* scratchpad, const HostCallType* callType,
                                const HostDbInfo* dbinfo) {
    TvxScratchpad* pad = tvxScratchpadRecord(scratchpad);
    const HostCallType type = *callType;
    *keyOutNull = *matchOutNull = *countOutNull = *scoreOutNull = -1;
    const bool keyGiven = key != nullptr && !isNull(keyNull);

    // Handled before the error object is looked at, so that the last call does not create one just
    // to delete it.
    if (type == HOST_CALL_TABLE_FINAL) {
        TvxFreeSearchCache(pad);
        TvxDeleteErrorObject(&pad->error);
        hostMemFree(pad->testRecord);
        pad->testRecord = nullptr;
        return;
    }
    // Made on the first call that needs it and kept for the statement. When even this allocation
    // fails, the error is reported from an object on the stack, which needs no object in the
    // scratchpad.
    if (pad->error == nullptr) {
        pad->error = TvxNewErrorObject();
        if (pad->error == nullptr) {
            TvxError local;
            local.setTvxError(105, kFnTable, 3);
            TvxDeliverError(&local.ivErrorInfo, sqlstate, message);
            return;
        }
    }
    TvxErrorInfo* error = pad->error;

    switch (type) {
        case HOST_CALL_TABLE_FIRST: {
            // A caller who may not search the index learns nothing of its
            // partitions either; the search asks again with what it reads.
            HostTextIndexAccess answer;
            // The order of the two checks matters: the authority is asked first, and a refusal
            // ends the condition before checkPartition can put partition numbers into a message.
            // The plain table function skips both here.
            if (TvxIsRowRangeFunction(specificName) &&
                ((indexName != nullptr && !isNull(indexNameNull) &&
                  TvxAskSearchAuthority(indexName, &answer, error) != 0) ||
                 checkPartition(indexName, props, propsNull, error) != 0))
                break;
            pad->testRecord =
                static_cast<TvxTestRecord*>(hostMemAlloc(sizeof(TvxTestRecord), __FILE__, __LINE__));
            if (pad->testRecord == nullptr) {
                TvxErrorSetTvxError(105, kFnTable, 4, error);
                break;
            }
            memset(pad->testRecord, 0, sizeof(TvxTestRecord));
            pad->testMode = 0;
            pad->openCount = 0;
            pad->needScores = 0;
            // The return value can be ignored, because a failure is recorded in the error object
            // and the block after the switch picks it up.
            setColumnFlags(pad, dbinfo);
            break;
        }
        case HOST_CALL_TABLE_OPEN: {
            TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
            TvxSearchCacheEntry* entry = nullptr;
            TvxSearchCache* cache = nullptr;
            char indexDirectory[kTvxDirectorySize] = {0};
            // The column flags and needScores tell the search what the fetches will read. A key
            // whose indicator says null is passed as no key at all. The table layout has to stay
            // on, since the fetch steps through the hits as TvxHitTable records.
            const TvxPrepareRequest request{.indexName = indexName,
                                            .props = props,
                                            .searchArgument = searchArgument,
                                            .plan = plan,
                                            .indexNameNull = indexNameNull,
                                            .notReadNull = notReadNull,
                                            .propsNull = propsNull,
                                            .searchArgumentNull = searchArgumentNull,
                                            .planNull = planNull,
                                            .resultMask = static_cast<int32_t>(pad->columnFlags),
                                            .retrieval = static_cast<int32_t>(pad->needScores),
                                            .keepStopSearch = rows != nullptr && rows->wantTotal != 0,
                                            .tableLayout = true,
                                            .specificName = specificName,
                                            .dbinfo = dbinfo,
                                            .rowKey = keyGiven ? key : nullptr};
            if (TvxPrepareSearch(&request, pad, &entry, &cache, indexDirectory) != 0) break;
            // A key can only be used with a plan that allows it. Without a plan, or with a plan
            // marked 'N', a given key is an error and not silently ignored; otherwise the
            // statement would get rows for other keys.
            const TvxSearchPlan* decoded = cache->plan;
            if (decoded != nullptr) {
                if (strncmp(decoded->indexName, indexName, strlen(indexName)) != 0) {
                    TvxErrorSetTvxError(103, kFnTable, 8, error);
                    TvxErrorAddTraceString(indexName, error);
                    break;
                }
                if (keyGiven && decoded->primaryKey == 'N') {
                    TvxErrorSetTvxError(103, kFnTable, 9, error);
                    break;
                }
            } else if (keyGiven) {
                TvxErrorSetTvxError(103, kFnTable, 7, error);
                break;
            }
            if (TvxIsRowRangeFunction(specificName) &&
                rowRangeAfterSearch(pad, entry, indexName, indexDirectory) != 0)
                break;
            // The entry comes from a cache and may have been read to its end by an earlier open,
            // so reading starts again at the first hit.
            entry->fetchPosition = 0;
            if (pad->testMode) {
                pad->rowCount = 0;
                ++pad->openCount;
                if (decoded != nullptr)
                    testLine(pad, "TVF open: %d, %c\n", pad->openCount, decoded->primaryKey);
                else
                    testLine(pad, "TVF open: %d, no plan\t%s\n", pad->openCount, searchArgument);
            }
            break;
        }
        case HOST_CALL_TABLE_FETCH: {
            TvxSearchCacheEntry* entry = static_cast<TvxSearchCacheEntry*>(pad->currentEntry);
            // A negative hit count is taken as 0 before the unsigned comparison; -1 would
            // otherwise turn into 4294967295 and the fetch would read past the hits. With 3 hits,
            // positions 0 to 2 deliver rows and position 3 ends the table.
            if (entry == nullptr ||
                entry->fetchPosition >= static_cast<uint32_t>(entry->hitCount < 0 ? 0 : entry->hitCount)) {
                setEndOfTable(sqlstate);
                return;
            }
            const TvxSearchPlan* decoded = pad->cache != nullptr ? pad->cache->plan : nullptr;
            const TvxHitTable* hit = nullptr;
            // Unless the plan is marked 'Y', each fetch hands out the next hit in stored order.
            // With 'Y' the hit is looked up by the key of the call instead.
            if (decoded == nullptr || decoded->primaryKey != 'Y') {
                hit = reinterpret_cast<const TvxHitTable*>(static_cast<const unsigned char*>(entry->hits) +
                                                           entry->fetchPosition * sizeof(TvxHitTable));
                ++entry->fetchPosition;
            } else {
                // A lookup plan without a key value matches no row, so the table is empty and this
                // is no error.
                if (!keyGiven) {
                    setEndOfTable(sqlstate);
                    return;
                }
                hit = static_cast<const TvxHitTable*>(
                    TvxFindHit(key, entry->hits, entry->hitCount, sizeof(TvxHitTable), &entry->finger));
                // A key has at most one row per open. Moving the position to the end makes the
                // next fetch stop at the test above: with 5 hits the position becomes 5, and 5 >=
                // 5 ends the table.
                entry->fetchPosition = static_cast<uint32_t>(entry->hitCount);
                if (hit == nullptr) {
                    setEndOfTable(sqlstate);
                    return;
                }
            }
            const uint32_t flags = pad->columnFlags;
            // Left for TvxTextSearch_BE1, which copies the positions out after this function has
            // returned from the same call.
            if ((flags & kTvxMaskPositions) != 0 && pad->positionContext != nullptr)
                static_cast<TvxPositionContext*>(pad->positionContext)->current = hit->pair;
            // With no flag set the match column is filled all the same, so each delivered row has
            // at least one column that is not null. TvxTextSearch_BE1 depends on this to recognize
            // a row.
            if ((flags & kTvxMaskMatch) != 0 || flags == 0) {
                *matchOut = 1;
                *matchOutNull = 0;
            }
            if ((flags & kTvxMaskKey) != 0) {
                keyOut->length = *hit->lengthRef;
                memcpy(keyOut->data, hit->keyRef, *hit->lengthRef);
                *keyOutNull = 0;
            }
            if ((flags & kTvxMaskCount) != 0) {
                *countOut = hit->matches;
                *countOutNull = 0;
            }
            if ((flags & kTvxMaskScore) != 0) {
                *scoreOut = hit->score;
                *scoreOutNull = 0;
            }
            if (pad->testMode) ++pad->rowCount;
            break;
        }
        case HOST_CALL_TABLE_CLOSE: {
            // A warning does not stop the scan: the block after the switch passes over it, and it
            // reaches the host only here.
            if (error->entries[error->current].kind == TVX_ERROR_WARNING)
                TvxDeliverError(error, sqlstate, message);
            testLine(pad, "TVF fetch-counts: %d\t%s\n", pad->rowCount,
                     searchArgument != nullptr ? searchArgument : "");
            break;
        }
        default:
            break;
    }

    // Common exit for whatever the switch recorded. Tracing has to come before the error object is
    // deleted. The row settings go as well, so a caller must not use a pointer to them that it
    // read before the call.
    const int32_t kind = error->entries[error->current].kind;
    if (kind != TVX_ERROR_NONE && kind != TVX_ERROR_WARNING) {
        // A refused caller leaves nothing in the diagnostic log.
        if (TvxIsAuthorityRefusal(error))
            TvxErrorTrace(error, false);
        else
            TvxTraceSearchFailure(error);
        TvxDeliverError(error, sqlstate, message);
        TvxDeleteErrorObject(&pad->error);
        freeRowSettings(pad);
        hostMemFree(pad->testRecord);
        pad->testRecord = nullptr;
    }
}

// Wraps TvxTextSearchTF: it checks and stores the row-range arguments, supplies a plan for a key
// that comes without one, lets the inner function do the search and the first four columns, and
// then adds total, word count and positions to a delivered row.
TVXUE_CAPI void TvxTextSearch_BE1(
    const char* indexName, const char* notRead, const HostBinary* props, const char* searchArgument,
    const HostBinary* plan, const HostBinary* key, const int32_t* firstRow, const int32_t* numberOfRows,
    const int32_t* numberOfHits, HostBinary* keyOut, int32_t* matchOut, int32_t* countOut, double* scoreOut,
    int32_t* totalOut, char* wordCountOut, HostLob* positionsOut, const int16_t* indexNameNull,
    const int16_t* notReadNull, const int16_t* propsNull, const int16_t* searchArgumentNull,
    const int16_t* planNull, const int16_t* keyNull, const int16_t* firstRowNull,
    const int16_t* numberOfRowsNull, const int16_t* numberOfHitsNull, int16_t* keyOutNull,
    int16_t* matchOutNull, int16_t* countOutNull, int16_t* scoreOutNull, int16_t* totalOutNull,
    int16_t* wordCountOutNull, int16_t* positionsOutNull, char* sqlstate, const char* functionName,
    const char* specificName, char* message, HostScratchpad* scratchpad, const HostCallType* callType,
    const HostDbInfo* dbinfo) {
    TvxScratchpad* pad = tvxScratchpadRecord(scratchpad);
    const HostCallType type = *callType;
    *totalOutNull = *wordCountOutNull = *positionsOutNull = -1;
    // From here on a null pointer stands for SQL null, so the later code does not need the
    // indicators.
    const int32_t* first = isNull(firstRowNull) ? nullptr : firstRow;
    const int32_t* rowsWanted = isNull(numberOfRowsNull) ? nullptr : numberOfRows;
    const int32_t* maxPositions = isNull(numberOfHitsNull) ? nullptr : numberOfHits;

    if (type == HOST_CALL_TABLE_FIRST) {
        TvxError local;
        struct Check {
            const int32_t* value;
            uint64_t reason;
            const char* name;
        } checks[] = {{first, 1, "ResultFirstRow"},
                      {rowsWanted, 2, "ResultNumberRows"},
                      {maxPositions, 3, "NumberOfHits"}};
        // Null and 0 are accepted, only negative values are refused. ResultNumberRows = -5 gives
        // error 242 with the parameters -5 and "ResultNumberRows". The first bad value ends the
        // call, before anything is stored in the scratchpad.
        for (const Check& c : checks) {
            if (c.value != nullptr && *c.value < 0) {
                local.setTvxError(242, kFnRowRange, c.reason);
                local.addMsgParameter(*c.value);
                local.addMsgParameter(c.name);
                TvxDeliverError(&local.ivErrorInfo, sqlstate, message);
                return;
            }
        }
        // The settings must exist before the inner function runs its first call, because
        // setColumnFlags notes there whether the total and the word count are wanted.
        TvxRowSettings* rows =
            static_cast<TvxRowSettings*>(hostMemAlloc(sizeof(TvxRowSettings), __FILE__, __LINE__));
        if (rows == nullptr) {
            local.setTvxError(105, kFnRowRange, 4);
            TvxDeliverError(&local.ivErrorInfo, sqlstate, message);
            return;
        }
        memset(rows, 0, sizeof *rows);
        pad->rowSettings = rows;
    }
    // The host may hand other buffers at every call.
    TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    if (rows != nullptr) {
        rows->firstRow = first;
        rows->numberOfRows = rowsWanted;
        rows->totalOut = totalOut;
        rows->wordCountOut = wordCountOut;
        rows->maxPositions = maxPositions;
    }

    // Without a plan a key is fetched through a plan of the statement's own.
    const bool keyGiven = key != nullptr && !isNull(keyNull);
    const bool planGiven = plan != nullptr && !isNull(planNull);
    const HostBinary* usedPlan = plan;
    // The indicator is copied because it has to change together with the plan: a null from the
    // host would hide the default plan put in its place.
    int16_t usedPlanNull = planNull != nullptr ? *planNull : 0;
    if (keyGiven && !planGiven && rows != nullptr) {
        // Built once and reused by the later calls of the statement; freeRowSettings releases it.
        if (rows->defaultPlan == nullptr) {
            // The block is a HostBinary header followed directly by the plan bytes, the same form
            // in which the host passes a plan.
            HostBinary* block = static_cast<HostBinary*>(
                hostMemAlloc(sizeof(HostBinary) + kTvxPlanFixedSize, __FILE__, __LINE__));
            if (block != nullptr) {
                memset(block, 0, sizeof(HostBinary) + kTvxPlanFixedSize);
                block->length = kTvxPlanFixedSize;
                TvxSearchPlan p;
                memset(&p, 0, sizeof p);
                p.version = 'A';
                // A name that does not fit is left out, and the field stays zero.
                if (indexName != nullptr && strlen(indexName) < sizeof p.indexName)
                    memcpy(p.indexName, indexName, strlen(indexName));
                // This mark makes the fetch look up the one row of the key instead of walking
                // through the hits.
                p.primaryKey = 'Y';
                p.matchLower.comparison = 4;
                p.matchLower.bound = 0;
                p.matchUpper.comparison = 2;
                // The match bounds run from 0 to the largest int32_t, the score bounds from 0.0 to
                // 1.0.
                p.matchUpper.bound = 2147483647;
                p.scoreLower.comparison = 4;
                p.scoreLower.bound = 0.0;
                p.scoreUpper.comparison = 2;
                p.scoreUpper.bound = 1.0;
                memcpy(block->data, &p, kTvxPlanFixedSize);
                rows->defaultPlan = block;
            }
        }
        if (rows->defaultPlan != nullptr) {
            usedPlan = rows->defaultPlan;
            usedPlanNull = 0;
        }
    }

    TvxTextSearchTF(indexName, notRead, props, searchArgument, usedPlan, key, keyOut, matchOut, countOut,
                    scoreOut, indexNameNull, notReadNull, propsNull, searchArgumentNull, &usedPlanNull,
                    keyNull, keyOutNull, matchOutNull, countOutNull, scoreOutNull, sqlstate, functionName,
                    specificName, message, scratchpad, callType, dbinfo);

    // The inner function returns nothing, so a row is recognized by its indicators: they all start
    // at -1, and each delivered row sets at least one to 0. At the end of the table or after an
    // error all four stay at -1 and no further column is filled.
    const bool delivered = type == HOST_CALL_TABLE_FETCH && (*keyOutNull == 0 || *matchOutNull == 0 ||
                                                             *countOutNull == 0 || *scoreOutNull == 0);
    // Read again because the inner function frees the settings when a call fails.
    rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    if (delivered && rows != nullptr) {
        const TvxSearchCacheEntry* entry = static_cast<const TvxSearchCacheEntry*>(pad->currentEntry);
        if (rows->wantTotal != 0 && entry != nullptr) {
            *totalOut = entry->totalHits;
            *totalOutNull = 0;
        }
        if (rows->wantWordCount != 0) {
            memcpy(wordCountOut, kWordCountText, sizeof kWordCountText);
            *wordCountOutNull = 0;
        }
    }
    const TvxPositionContext* context = static_cast<const TvxPositionContext*>(pad->positionContext);
    if (delivered && (pad->columnFlags & kTvxMaskPositions) != 0 && context != nullptr &&
        context->current != nullptr && positionsOut != nullptr) {
        // The value never runs past the capacity the host gives.
        const uint32_t capacity = positionsOut->length;
        // If not even the fixed block fits, the column stays null and nothing is written.
        if (capacity >= kTvxPositionBlockSize) {
            int32_t n = context->current->positionCount;
            // Number of entries that fit behind the block. A capacity of exactly 392 gives room
            // for 0, so the host gets the block alone with a count of 0.
            const uint32_t room =
                static_cast<uint32_t>((capacity - kTvxPositionBlockSize) / kTvxPositionEntrySize);
            if (n < 0) n = 0;
            if (static_cast<uint32_t>(n) > room) n = static_cast<int32_t>(room);
            unsigned char* out = reinterpret_cast<unsigned char*>(positionsOut->data);
            // The block is copied only up to the count field, which then gets the number of
            // entries really written. The reader can thus rely on the count even when the list was
            // cut to fit.
            memcpy(out, context->block, kPositionCountOffset);
            memcpy(out + kPositionCountOffset, &n, sizeof n);
            memcpy(out + kTvxPositionBlockSize, context->current->positions,
                   static_cast<size_t>(n) * kTvxPositionEntrySize);
            // On return the length holds the bytes used and no longer the capacity, which is why
            // the capacity was read beforehand.
            positionsOut->length = static_cast<uint32_t>(kTvxPositionBlockSize + n * kTvxPositionEntrySize);
            *positionsOutNull = 0;
        }
    }

    // Comes after the inner function's own final call, which knows nothing of these two and frees
    // only the search cache, the error object and the test record.
    if (type == HOST_CALL_TABLE_FINAL) {
        freeRowSettings(pad);
        freePositionContext(pad);
    }
}
