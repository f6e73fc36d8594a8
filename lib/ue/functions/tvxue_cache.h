/* The per-statement search cache of the search functions and the
 * preparation of a search that fills it; the table functions' row settings
 * and occurrence-position context. All of it lives in host-allocator blocks
 * reached from the scratchpad and is freed at the statement's final call. */
#ifndef LIB_UE_TVXUE_CACHE_H
#define LIB_UE_TVXUE_CACHE_H

#include <stddef.h>
#include <stdint.h>

#include "tvxudf_records.h"
#include "tvxudf_search.h"
#include "tvxue_rowpart.h"
#include "tvxue_union.h"

constexpr size_t kTvxSearchArgumentMax = 4096;
constexpr size_t kTvxLockIndexNameMax = 18; /* the lock table's limit */
constexpr size_t kTvxPositionBlockSize = 392;
constexpr size_t kTvxPositionNameSize = 129;
constexpr size_t kTvxPositionDirectorySize = 257;

/* One distinct search argument of the statement and its result: of the
 * index's part on one partition, or of the whole index (kTvxWholeIndex). */
struct TvxSearchCacheEntry {
    char searchArgument[kTvxSearchArgumentMax + 1]; /* as passed, test-mode header included */
    int32_t partition;
    int32_t hitCount;
    uint32_t fetchPosition;
    int32_t finger; /* the key look-ups' finger (TvxFindHit) */
    void* hits;
    unsigned char* keyBuffer;
    size_t elementSize;
    int32_t totalHits;
    TvxPositionPair* positionList;
    TvxPartBlocks* partBlocks; /* the parts' blocks of a united result, or null */
    int32_t partBlockCount;
    TvxSearchCacheEntry* next;
};

struct TvxSearchCache {
    char indexName[24];
    TvxSearchCacheEntry* firstEntry; /* newest first */
    TvxSearchPlan* plan;
    /* The properties as the last row passed them, decoded from this copy with
     * the process's partition and checked for the host's current user: rows
     * that pass the same bytes while that user stays are not decoded or
     * checked again. */
    unsigned char* propBytes;
    uint16_t propLength;
    int32_t propPartition;
    uint32_t propUser;
    TvxIndexProps props;
    char databaseName[129];
    TvxIndexParts parts; /* loaded for an index with a part on each partition */
};

/* The row-range function's arguments and columns, refreshed at every call. */
struct TvxRowSettings {
    const int32_t* firstRow;
    const int32_t* numberOfRows;
    int32_t* totalOut;
    uint8_t wantTotal;
    char* wordCountOut;
    uint8_t wantWordCount;
    const int32_t* maxPositions; /* null when NumberOfHits is null */
    HostBinary* defaultPlan;     /* the statement's own plan when none is given */
};

struct TvxPositionContext {
    unsigned char* block; /* 392 bytes: index name, index directory */
    TvxPositionPair* current;
    int32_t totalHits;
    TvxPositionPair* positionList; /* the current entry's */
};

/* The error object in a host-allocator block, initialised; null when short. */
TvxErrorInfo* TvxNewErrorObject();
void TvxDeleteErrorObject(TvxErrorInfo** error);
/* SQLSTATE (6 bytes) and message text (1001 bytes) of the current entry. */
void TvxDeliverError(const TvxErrorInfo* error, char* sqlstate, char* message);
/* Frees the cache and every entry's result; clears the scratchpad's fields. */
void TvxFreeSearchCache(TvxScratchpad* pad);

/* A search function's row as the preparation of its search sees it: the
 * SQL arguments and their null indicators (the plan and its indicator only
 * for the table functions), what the search is to give (Search execution's
 * result mask, retrieval, keepStopSearch and tableLayout), the specific
 * name and the database information. */
struct TvxPrepareRequest {
    const char* indexName;
    const HostBinary* props;
    const char* searchArgument;
    const HostBinary* plan;
    const int16_t* indexNameNull;
    const int16_t* notReadNull;
    const int16_t* propsNull;
    const int16_t* searchArgumentNull;
    const int16_t* planNull;
    int32_t resultMask;
    int32_t retrieval;
    bool keepStopSearch;
    bool tableLayout;
    const char* specificName;
    const HostDbInfo* dbinfo;
    const HostBinary* rowKey; /* the row's key when only its part is searched, or null */
};

/* Prepares the search of a row: the cached entry of the search argument or
 * a new search. 0 with *entry and *cache set, or 1 with the error in the
 * scratchpad's error object. An index with a part on each partition is
 * searched in the part that holds the row of rowKey, or without it in
 * every part, their rows united. indexDirectory, when given, gets the
 * decoded properties' index directory (kTvxDirectorySize bytes), of the
 * row's part when only that is searched. */
uint32_t TvxPrepareSearch(const TvxPrepareRequest* request, TvxScratchpad* pad, TvxSearchCacheEntry** entry,
                          TvxSearchCache** cache, char* indexDirectory = nullptr);

/* The specific names of the row-range function begin with it. */
bool TvxIsRowRangeFunction(const char* specificName);

#endif
