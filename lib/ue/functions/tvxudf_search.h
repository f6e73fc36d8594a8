/* One full-text search of the SQL search functions under the shared index
 * lock, and what its callers need of the result: the hit array and its
 * layouts, the key order, the sort and the binary search, the hit filters.
 *
 * The result of a search is three blocks: the hit array and the key buffer
 * (C run-time allocator, freed with free) and, when occurrence positions
 * were asked for, the position list (host allocator). Every hit points to
 * its own length and key slot in the key buffer, so sorting moves only the
 * fixed-size elements. */
#ifndef LIB_UE_TVXUDF_SEARCH_H
#define LIB_UE_TVXUDF_SEARCH_H

#include <stddef.h>
#include <stdint.h>

#include "tvxudf_records.h"

/* Result-mask bits: the scalar functions' layouts and the table functions'
 * requested columns. */
constexpr int32_t kTvxMaskKey = 0x1;
constexpr int32_t kTvxMaskMatch = 0x2;
constexpr int32_t kTvxMaskCount = 0x4;
constexpr int32_t kTvxMaskScore = 0x8;
constexpr int32_t kTvxMaskPositions = 0x40;

constexpr int32_t kTvxMaxHits = 35000000;        /* the engine's result limit */
constexpr int32_t kTvxMaxPositionsPerHit = 1255; /* occurrence entries kept per hit */
constexpr size_t kTvxPositionEntrySize = 16;

/* One hit's occurrence entries; a list of them ends with a null pointer. */
struct TvxPositionPair {
    int32_t positionCount;
    unsigned char* positions; /* positionCount entries of 16 bytes (host allocator) */
};

/* The four element layouts of a hit array. */
struct TvxHitMatch {
    uint16_t* lengthRef;
    unsigned char* keyRef;
};
struct TvxHitCount {
    uint16_t* lengthRef;
    unsigned char* keyRef;
    int32_t matches;
};
struct TvxHitScore {
    uint16_t* lengthRef;
    unsigned char* keyRef;
    double score;
};
/* The table functions' element keeps its own occurrence pair, so a sort by
 * key leaves every hit with its own positions. */
struct TvxHitTable {
    uint16_t* lengthRef;
    unsigned char* keyRef;
    int32_t matches;
    double score;
    TvxPositionPair* pair; /* null without occurrence positions */
};

/* The element size of the layout a result mask (or the table layout)
 * selects. */
size_t TvxHitElementSize(int32_t resultMask, bool tableLayout);

/* Unsigned bytes over the shorter length, then the shorter key first. */
int TvxCompareKeys(const unsigned char* a, uint16_t aLength, const unsigned char* b, uint16_t bLength);

/* 4000 when the hit fails the filter, 0 when it passes or the filter is
 * off. */
int32_t TvxFilterMatches(const TvxPlanCountFilter* filter, int32_t matches);
int32_t TvxFilterScore(const TvxPlanScoreFilter* filter, double score);
/* 0 for a null plan; else the first 4000 of the four filters. */
int32_t TvxFilterHit(const TvxSearchPlan* plan, int32_t matches, double score);

/* Sorts the hit array by key in place (a stack of at most 40 pending
 * ranges). 0, or 1 with the error recorded. */
uint32_t TvxQsort(void* hits, int32_t count, size_t elementSize, TvxErrorInfo* error);
/* The element whose key equals the key (16-bit length and bytes), or null. */
void* TvxBsearch(const HostBinary* key, void* hits, int32_t count, size_t elementSize);
/* The same, from a finger: the position of the first hit above the key of
 * the last look-up (0 before the first), which it moves to this key's. A
 * key above the last one is found from the finger on in a few comparisons
 * (rows that come in key order cost about two each), any other by a search
 * of the whole array. */
void* TvxFindHit(const HostBinary* key, void* hits, int32_t count, size_t elementSize, int32_t* finger);

/* What one search is asked for. */
struct TvxSearchRequest {
    const TvxIndexProps* props;
    const char* searchArgument; /* database code page, test-mode header removed */
    const char* serviceName;    /* the lock service: "TEXT" */
    int32_t firstRow;           /* leading hits skipped */
    int32_t numberOfRows;       /* hits wanted after them, 0: all */
    int32_t resultMask;
    int32_t retrieval; /* 0 bulk (document numbers only), 1 ranked (with counts and scores) */
    /* The total is asked for. In bulk retrieval the compiled stop value
     * stays unbounded by the rows asked for, and the kept range is cut to
     * them instead; in ranked retrieval a rank count that cut the hits is
     * followed by a count of them all. */
    bool keepStopSearch;
    int32_t maxPositions;      /* occurrence entries kept per hit, 0: no limit of its own */
    bool tableLayout;          /* the table layout, with the plan's filters */
    const TvxSearchPlan* plan; /* or null */
};

/* What it gives back: all zero and null on entry and after a failure. */
struct TvxSearchResult {
    int32_t totalHits; /* what the engine found: every hit, where the total was asked for */
    int32_t count;     /* elements of the hit array */
    void* hits;
    unsigned char* keyBuffer;
    TvxPositionPair* positionList; /* null without occurrence positions */
    int32_t totalHitsToo;          /* totalHits again */
};

/* The search: 0, or 1 with the error in the caller's error object and no
 * result block left. */
uint32_t TvxDoSearch(const TvxSearchRequest* request, TvxSearchResult* result, TvxErrorInfo* error);

/* The working memory one search may hold (the engine's limit, in bytes):
 * the server's setting xdqhost.search_work_mem at the call (the session
 * services of host_session.h; 256 MB without a server), 0 for no limit.
 * A search past it fails with TVX0360E and SQLSTATE 54000. */
constexpr char kTvxMemoryLimitSqlstate[] = "54000";
uint64_t TvxSearchMemoryLimit();
/* Whether the error is a search's refusal at its memory limit. */
bool TvxIsMemoryLimitRefusal(const TvxErrorInfo* error);

/* Frees the blocks of a search result (each block may be null). */
void TvxFreeSearchResult(void* hits, unsigned char* keyBuffer, TvxPositionPair* positionList);

#endif
