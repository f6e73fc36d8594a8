// The statement's search cache: one entry per distinct search argument,
// searched once and looked up by every later row.
#include "tvxue_cache.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host/host_mem.h"
#include "host/host_session.h"
#include "tvxerror.h"
#include "tvxudf_authority.h"
#include "tvxudf_cancel.h"
#include "tvxudf_errlog.h"
#include "tvxudf_partition.h"
#include "tvxudf_props.h"
#include "tvxudf_testmode.h"

namespace {

constexpr uint64_t kFnPrepare = 0x1B001210;

uint32_t fail(int32_t code, uint64_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(code, kFnPrepare, reason, error);
    TvxTraceSearchFailure(error);
    return 1;
}

// An argument no search can take: the caller's own, traced and not logged,
// so that no caller fills the diagnostic log (a table function logs what
// fails its statement once).
uint32_t refuseArgument(TvxErrorInfo* error) {
    TvxErrorTrace(error, false);
    return 1;
}

int32_t partitionOfText(const char text[4]) {
    int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool anyFilterActive(const TvxSearchPlan* plan) {
    return plan->matchLower.active != 0 || plan->matchUpper.active != 0 || plan->scoreLower.active != 0 ||
           plan->scoreUpper.active != 0;
}

bool isNull(const int16_t* indicator) { return indicator != nullptr && *indicator < 0; }

// The entry of the argument searched in the part, if the statement has one.
TvxSearchCacheEntry* findEntry(const TvxSearchCache* cache, int32_t part, const char* searchArgument) {
    for (TvxSearchCacheEntry* e = cache->firstEntry; e != nullptr; e = e->next)
        if (e->partition == part && strcmp(e->searchArgument, searchArgument) == 0) return e;
    return nullptr;
}

// Whether the cache holds the properties' bytes as decoded and checked for
// the user.
bool checkedBefore(const TvxSearchCache* cache, const HostBinary* props, uint32_t user) {
    return cache != nullptr && cache->propBytes != nullptr && cache->propUser == user &&
           cache->propLength == props->length && memcmp(cache->propBytes, props->data, props->length) == 0;
}

// The entry a row takes without the partition read or a decode: its
// properties' bytes are those decoded before and the statement searched its
// argument in the row's part already (the parts loaded by that search).
TvxSearchCacheEntry* knownEntry(const TvxSearchCache* cache, const HostBinary* props, uint32_t user,
                                const HostBinary* rowKey, const char* searchArgument) {
    if (!checkedBefore(cache, props, user)) return nullptr;
    int32_t part = kTvxWholeIndex;
    if (TvxSpansPartitions(&cache->props)) {
        if (cache->parts.partitions == nullptr) return nullptr;
        if (rowKey != nullptr) part = TvxPartitionOfRow(rowKey, &cache->parts);
    }
    return findEntry(cache, part, searchArgument);
}

// What the search of one partition's part takes: the statement's cache (the
// properties' bytes), the properties as decoded on the process's partition
// (a switch decodes them again there), the request, where the index
// directory goes and the error object.
struct PartSearch {
    const TvxSearchCache* cache;
    const TvxIndexProps* decoded;
    const TvxSearchRequest* request;
    char* indexDirectory;
    TvxErrorInfo* error;
};

// The search on one partition: on the process's own as the properties were
// decoded, on another with the process switched to it for the search (its
// lock service and its directories), a line in the test file when
// `switchNote` is given.
uint32_t searchOnPartition(const PartSearch& on, int32_t target, TvxSearchResult* result,
                           TvxTestRecord* switchNote) {
    TvxPartitionSwitch partition;
    TvxIndexProps decoded = *on.decoded;
    const int32_t process = TvxProcessPartition();
    if (target != process) {
        char text[8];
        snprintf(text, sizeof text, "%04d", target);
        if (partition.to(text) != 0) return fail(103, 31, on.error);
        memset(&decoded, 0, sizeof decoded);
        if (TvxDecodeProps(on.cache->propBytes, on.cache->propLength, &decoded, on.error) != 0) return 1;
        decoded.indexName = on.decoded->indexName;
        decoded.databaseName = on.decoded->databaseName;
        decoded.ccsid = on.decoded->ccsid;
        if (switchNote != nullptr) {
            char shown[5];
            memcpy(shown, decoded.partitionText, 4);
            shown[4] = '\0';
            TvxUDFWriteTestFile(switchNote, "Nickname search: switched to node %s from %d\n", shown, process);
        }
    }
    if (on.indexDirectory != nullptr) memcpy(on.indexDirectory, decoded.indexDirectory, kTvxDirectorySize);
    TvxSearchRequest search = *on.request;
    search.props = &decoded;
    return TvxDoSearch(&search, result, on.error);
}

// The search in every part, their rows united. The first failing part
// fails it, with nothing left of the others.
uint32_t searchEveryPart(const PartSearch& on, size_t elementSize, TvxSearchResult* united,
                         TvxPartBlocks** blocks) {
    const TvxIndexParts& parts = on.cache->parts;
    PartSearch each = on;
    each.indexDirectory = nullptr;
    TvxSearchResult* results = static_cast<TvxSearchResult*>(
        hostMemAlloc(static_cast<size_t>(parts.count) * sizeof(TvxSearchResult), __FILE__, __LINE__));
    if (results == nullptr) return fail(105, 5, on.error);
    uint32_t rc = 0;
    int32_t searched = 0;
    for (; searched < parts.count && rc == 0; ++searched) {
        results[searched] = TvxSearchResult{};
        rc = searchOnPartition(each, parts.partitions[searched], &results[searched], nullptr);
    }
    const bool byKey = on.request->plan != nullptr && on.request->plan->primaryKey == 'Y';
    if (rc == 0) rc = TvxUniteParts(results, parts.count, elementSize, byKey, united, blocks, on.error);
    for (int32_t i = 0; i < searched; ++i)
        TvxFreeSearchResult(results[i].hits, results[i].keyBuffer, results[i].positionList);
    hostMemFree(results);
    return rc;
}

}  // namespace

bool TvxIsRowRangeFunction(const char* specificName) {
    return specificName != nullptr && strncmp(specificName, "TVXBE", 5) == 0;
}

TvxErrorInfo* TvxNewErrorObject() {
    TvxErrorInfo* error = static_cast<TvxErrorInfo*>(hostMemAlloc(sizeof(TvxErrorInfo), __FILE__, __LINE__));
    if (error != nullptr) TvxErrorInitialise(error);
    return error;
}

void TvxDeleteErrorObject(TvxErrorInfo** error) {
    if (*error == nullptr) return;
    TvxErrorReset(*error);
    hostMemFree(*error);
    *error = nullptr;
}

void TvxDeliverError(const TvxErrorInfo* error, char* sqlstate, char* message) {
    if (sqlstate != nullptr) TvxErrorMapToSQLSTATE(error, sqlstate, HOST_SQLSTATE_SIZE);
    if (sqlstate != nullptr && TvxIsAuthorityRefusal(error))
        memcpy(sqlstate, kTvxAuthoritySqlstate, sizeof kTvxAuthoritySqlstate);
    if (sqlstate != nullptr && TvxIsMemoryLimitRefusal(error))
        memcpy(sqlstate, kTvxMemoryLimitSqlstate, sizeof kTvxMemoryLimitSqlstate);
    if (message != nullptr) {
        memset(message, 0, HOST_MESSAGE_SIZE);
        TvxErrorGenerateMessage("tvxadm.mo", error, HOST_MESSAGE_SIZE - 1, message, false);
    }
}

void TvxFreeSearchCache(TvxScratchpad* pad) {
    TvxSearchCache* cache = pad->cache;
    if (cache != nullptr) {
        for (TvxSearchCacheEntry* e = cache->firstEntry; e != nullptr;) {
            TvxSearchCacheEntry* next = e->next;
            TvxFreeSearchResult(e->hits, e->keyBuffer, e->positionList);
            TvxFreePartBlocks(e->partBlocks, e->partBlockCount);
            hostMemFree(e);
            e = next;
        }
        TvxFreeIndexParts(&cache->parts);
        hostMemFree(cache->plan);
        hostMemFree(cache->propBytes);
        hostMemFree(cache);
    }
    pad->cache = nullptr;
    pad->currentEntry = nullptr;
    pad->cacheValid = 0;
}

uint32_t TvxPrepareSearch(const TvxPrepareRequest* request, TvxScratchpad* pad, TvxSearchCacheEntry** entry,
                          TvxSearchCache** cacheOut, char* indexDirectory) {
    const char* indexName = request->indexName;
    const HostBinary* props = request->props;
    const char* searchArgument = request->searchArgument;
    const HostDbInfo* dbinfo = request->dbinfo;
    int32_t retrieval = request->retrieval;
    TvxErrorInfo* error = pad->error;
    *entry = nullptr;
    *cacheOut = nullptr;
    const bool propsGiven = props != nullptr && !isNull(request->propsNull);
    if (indexName == nullptr || isNull(request->indexNameNull)) {
        TvxErrorSetTvxError(198, kFnPrepare, 6, error);
        if (propsGiven) {
            TvxIndexProps local;
            memset(&local, 0, sizeof local);
            TvxError scratch;
            if (TvxDecodePropsErrInfo(reinterpret_cast<const unsigned char*>(props->data), props->length,
                                      &local, &scratch.ivErrorInfo) == 0) {
                TvxErrorOverWriteTvxReasonSingle(199, &error->entries[error->current]);
                TvxErrorAddMsgString(local.workDirectory, error);
                TvxErrorAddMsgString(local.indexDirectory, error);
            }
        }
        return refuseArgument(error);
    }
    if (isNull(request->notReadNull) || !propsGiven || searchArgument == nullptr ||
        isNull(request->searchArgumentNull)) {
        TvxErrorSetTvxError(129, kFnPrepare, 5, error);
        return refuseArgument(error);
    }
    // The lock table, the cache header and a plan hold no longer name.
    if (strlen(indexName) > kTvxLockIndexNameMax) {
        TvxErrorSetTvxError(262, kFnPrepare, 6, error);
        TvxErrorAddMsgString(indexName, error);
        return refuseArgument(error);
    }
    if (dbinfo == nullptr) return fail(103, 30, error);

    // A row that passes the bytes decoded before and an argument the
    // statement searched already takes that result: no partition read, no
    // decode, no copy of the decoded properties.
    TvxSearchCache* cache = pad->cache;
    const uint32_t user = hostCurrentUser();
    if (TvxSearchCacheEntry* known = knownEntry(cache, props, user, request->rowKey, searchArgument);
        known != nullptr) {
        if (indexDirectory != nullptr) memcpy(indexDirectory, cache->props.indexDirectory, kTvxDirectorySize);
        pad->currentEntry = known;
        *entry = known;
        *cacheOut = cache;
        return 0;
    }

    const unsigned char* propBytes = reinterpret_cast<const unsigned char*>(props->data);
    const int32_t partition = TvxProcessPartition();
    const bool decodedBefore = checkedBefore(cache, props, user) && cache->propPartition == partition;
    // Nothing of the index is opened, locked or read for a caller that may
    // not search it, and its property string is not even decoded.
    HostTextIndexAccess answer;
    if (!decodedBefore) {
        if (TvxAskSearchAuthority(indexName, &answer, error) != 0) return 1;
        TvxIndexProps check;
        memset(&check, 0, sizeof check);
        if (TvxDecodeProps(propBytes, props->length, &check, error) != 0) return 1;
    }
    if (cache == nullptr) {
        cache = static_cast<TvxSearchCache*>(hostMemAlloc(sizeof(TvxSearchCache), __FILE__, __LINE__));
        if (cache == nullptr) return fail(105, 2, error);
        memset(cache, 0, sizeof *cache);
        snprintf(cache->indexName, sizeof cache->indexName, "%s", indexName);
        if (request->plan != nullptr && !isNull(request->planNull) &&
            TvxDecodePlan(request->plan, &cache->plan, error) != 0) {
            hostMemFree(cache);
            return 1;
        }
        pad->cache = cache;
        pad->cacheValid = 1;
    }
    if (!decodedBefore) {
        // Decoded from the cache's copy, which the decoded texts point into.
        unsigned char* copy = static_cast<unsigned char*>(
            hostMemAlloc(props->length > 0 ? props->length : 1, __FILE__, __LINE__));
        if (copy == nullptr) return fail(105, 2, error);
        memcpy(copy, propBytes, props->length);
        hostMemFree(cache->propBytes);
        cache->propBytes = copy;
        cache->propLength = props->length;
        cache->propPartition = partition;
        memset(&cache->props, 0, sizeof cache->props);
        // A string that is not the index's own is not kept as decoded.
        uint32_t rc = TvxDecodeProps(copy, props->length, &cache->props, error);
        if (rc == 0) {
            const TvxNamedIndex named{copy,
                                      props->length,
                                      cache->props.indexDirectory,
                                      cache->props.workDirectory,
                                      cache->props.instancePath,
                                      cache->props.instanceName};
            rc = TvxCheckNamedIndex(indexName, named, &answer, error);
        }
        if (rc != 0) {
            hostMemFree(cache->propBytes);
            cache->propBytes = nullptr;
            return 1;
        }
        cache->propUser = user;
        const size_t nameLength =
            dbinfo->nameLength < sizeof dbinfo->name ? dbinfo->nameLength : sizeof dbinfo->name;
        memcpy(cache->databaseName, dbinfo->name, nameLength);
        cache->databaseName[nameLength] = '\0';
        cache->props.databaseName = cache->databaseName;
        cache->props.ccsid = dbinfo->ccsid;
    }
    if (indexDirectory != nullptr) memcpy(indexDirectory, cache->props.indexDirectory, kTvxDirectorySize);

    pad->currentEntry = nullptr;
    // Filters need each hit's count and score.
    if (cache->plan != nullptr && retrieval == 0 && anyFilterActive(cache->plan)) retrieval = 1;

    const bool spans = TvxSpansPartitions(&cache->props);
    int32_t part = kTvxWholeIndex;
    if (spans) {
        if (TvxLoadIndexParts(&cache->parts, error) != 0) return 1;
        if (request->rowKey != nullptr) part = TvxPartitionOfRow(request->rowKey, &cache->parts);
    }
    if (TvxSearchCacheEntry* known = findEntry(cache, part, searchArgument); known != nullptr) {
        pad->currentEntry = known;
        *entry = known;
        *cacheOut = cache;
        return 0;
    }

    const size_t length = strlen(searchArgument);
    if (length > kTvxSearchArgumentMax) {
        TvxErrorSetTvxError(130, kFnPrepare, 3, error);
        TvxErrorAddMsgLong(static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length), error);
        TvxErrorAddMsgLong(static_cast<int32_t>(kTvxSearchArgumentMax), error);
        TvxErrorTrace(error, false);
        return 1;
    }
    TvxSearchCacheEntry* fresh =
        static_cast<TvxSearchCacheEntry*>(hostMemAlloc(sizeof(TvxSearchCacheEntry), __FILE__, __LINE__));
    if (fresh == nullptr) return fail(105, 4, error);
    memset(fresh, 0, sizeof *fresh);
    memcpy(fresh->searchArgument, searchArgument, length + 1);
    fresh->partition = part;

    const char* argument = searchArgument;
    TvxTestRecord localRecord;
    memset(&localRecord, 0, sizeof localRecord);
    TvxTestRecord* record = pad->testRecord != nullptr ? pad->testRecord : &localRecord;
    pad->testMode = TvxUDFCheckForTestMode(&argument, record);

    int32_t firstRow = 0, numberOfRows = 0, maxPositions = 0;
    TvxRowSettings* rows = static_cast<TvxRowSettings*>(pad->rowSettings);
    if (TvxIsRowRangeFunction(request->specificName) && rows != nullptr) {
        firstRow = rows->firstRow != nullptr ? *rows->firstRow : 0;
        numberOfRows = rows->numberOfRows != nullptr ? *rows->numberOfRows : 0;
        maxPositions = rows->maxPositions != nullptr ? *rows->maxPositions : 0;
    }

    TvxIndexProps decoded = cache->props;
    decoded.indexName = indexName;
    const TvxSearchRequest search{.props = &decoded,
                                  .searchArgument = argument,
                                  .serviceName = "TEXT",
                                  .firstRow = firstRow,
                                  .numberOfRows = numberOfRows,
                                  .resultMask = request->resultMask,
                                  .retrieval = retrieval,
                                  .keepStopSearch = request->keepStopSearch,
                                  .maxPositions = maxPositions,
                                  .tableLayout = request->tableLayout,
                                  .plan = cache->plan};
    const PartSearch on{cache, &decoded, &search, indexDirectory, error};
    if (TvxStopWhenCancelled(kFnPrepare, 40, error)) {
        hostMemFree(fresh);
        return 1;
    }
    TvxSearchResult result{};
    uint32_t rc = 0;
    if (!spans) {
        const int32_t process = TvxProcessPartition();
        const int32_t target = partitionOfText(decoded.partitionText);
        // A nickname's index lives on the partition its properties name.
        const bool nickname = decoded.nicknameFlag == 'N' && process >= 0 && target != process;
        rc = searchOnPartition(on, nickname ? target : process, &result,
                               nickname && pad->testMode ? record : nullptr);
    } else if (part != kTvxWholeIndex) {
        rc = searchOnPartition(on, part, &result, nullptr);
    } else {
        rc = searchEveryPart(on, TvxHitElementSize(request->resultMask, request->tableLayout), &result,
                             &fresh->partBlocks);
        if (rc == 0) fresh->partBlockCount = cache->parts.count;
    }
    if (rc != 0) {
        TvxFreeSearchResult(result.hits, result.keyBuffer, result.positionList);
        hostMemFree(fresh);
        return 1;
    }
    fresh->totalHits = result.totalHits;
    fresh->hitCount = result.count;
    fresh->hits = result.hits;
    fresh->keyBuffer = result.keyBuffer;
    fresh->positionList = result.positionList;
    fresh->elementSize = TvxHitElementSize(request->resultMask, request->tableLayout);
    fresh->next = cache->firstEntry;
    cache->firstEntry = fresh;
    pad->currentEntry = fresh;
    *entry = fresh;
    *cacheOut = cache;
    return 0;
}
