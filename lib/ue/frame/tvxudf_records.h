/* The records the SQL search functions share: the scratchpad that carries a
 * statement's state from call to call, the decoded index properties, the
 * access plan and the test-mode record.
 *
 * The access plan crosses from the cost function to the table functions
 * through the host as bytes, little-endian, the bytes between fields zero:
 *
 *   0 version 'A' | 1 index name [19] | 20 primary-key flag 'Y'/'N'
 *   24 match-count lower filter | 36 upper   (active, 3 zero, comparison, int32 bound)
 *   48 score lower filter       | 64 upper   (active, 3 zero, comparison, float64 bound)
 *   80 empty-result flag | 84 result limit | 88 mask expansion limit
 *   92 stop-search value | 96 condition flags | 100 condition text, NUL-terminated
 *
 * A plan is 104 bytes plus the length of its condition text. */
#ifndef LIB_UE_TVXUDF_RECORDS_H
#define LIB_UE_TVXUDF_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "host/host_routine.h"
#include "tvxerror.h"
#include "tvxudfdefs.h"

struct TvxSearchCache;

/* Laid into the host's scratchpad, which hands it cleared to the first call
 * (null pointers, zero counts). */
struct TvxScratchpad {
    uint8_t cacheValid; /* 1 while the statement's search cache exists */
    TvxSearchCache* cache;
    void* currentEntry; /* the cache entry of the row being served */
    uint32_t columnFlags;
    uint32_t needScores;
    void* rowSettings;
    TvxErrorInfo* error; /* the statement's error object (host allocator) */
    void* positionContext;
    uint8_t testMode;
    struct TvxTestRecord* testRecord; /* host allocator */
    uint32_t openCount;
    uint32_t rowCount;
};

/* The host lays the scratchpad bytes right after its 32-bit length word; the
 * record starts at the first address there that suits its alignment. */
constexpr size_t kTvxScratchpadSlack = alignof(TvxScratchpad) - 1;
static_assert(sizeof(TvxScratchpad) + kTvxScratchpadSlack <= TVX_UDF_SCRATCHPAD_SIZE,
              "the scratchpad record fits the declared SCRATCHPAD");

inline TvxScratchpad* tvxScratchpadRecord(HostScratchpad* pad) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(pad->data);
    const uintptr_t aligned = (at + kTvxScratchpadSlack) & ~static_cast<uintptr_t>(kTvxScratchpadSlack);
    return reinterpret_cast<TvxScratchpad*>(aligned);
}

constexpr size_t kTvxDirectorySize = 256;

/* One per search. The decoders fill what comes from the property string;
 * the caller sets ccsid, indexName and databaseName. */
struct TvxIndexProps {
    uint16_t ccsid;
    int32_t keyLength;
    uint8_t version;
    uint8_t localFlag; /* 1: searched where the statement runs */
    uint8_t nicknameFlag;
    char partitionText[4]; /* four decimal characters, no NUL */
    uint16_t partitionCount;
    char indexDirectory[kTvxDirectorySize]; /* with the partition suffix */
    char workDirectory[kTvxDirectorySize];
    const char* indexName;
    const char* instancePath; /* into the property string */
    const char* instanceName;
    char* databaseName;
};

/* A hit filter on the match count or the score. */
struct TvxPlanCountFilter {
    uint8_t active;
    uint8_t reserved[3];
    int32_t comparison;
    int32_t bound;
};
struct TvxPlanScoreFilter {
    uint8_t active;
    uint8_t reserved[3];
    int32_t comparison;
    double bound;
};

/* The fixed part of an access plan; the condition text runs on past it. */
struct TvxSearchPlan {
    char version;
    char indexName[19];
    char primaryKey;
    uint8_t reserved1[3];
    TvxPlanCountFilter matchLower;
    TvxPlanCountFilter matchUpper;
    TvxPlanScoreFilter scoreLower;
    TvxPlanScoreFilter scoreUpper;
    uint8_t emptyResult;
    uint8_t reserved2[3];
    int32_t resultLimit;
    int32_t expansionLimit;
    int32_t stopSearch;
    int32_t conditionFlags;
    char condition[4];
};
constexpr size_t kTvxPlanFixedSize = 104;
static_assert(sizeof(TvxSearchPlan) == kTvxPlanFixedSize, "plan layout");
static_assert(offsetof(TvxSearchPlan, primaryKey) == 20, "plan layout");
static_assert(offsetof(TvxSearchPlan, matchLower) == 24, "plan layout");
static_assert(offsetof(TvxSearchPlan, matchUpper) == 36, "plan layout");
static_assert(offsetof(TvxSearchPlan, scoreLower) == 48, "plan layout");
static_assert(offsetof(TvxSearchPlan, scoreUpper) == 64, "plan layout");
static_assert(offsetof(TvxSearchPlan, emptyResult) == 80, "plan layout");
static_assert(offsetof(TvxSearchPlan, resultLimit) == 84, "plan layout");
static_assert(offsetof(TvxSearchPlan, expansionLimit) == 88, "plan layout");
static_assert(offsetof(TvxSearchPlan, stopSearch) == 92, "plan layout");
static_assert(offsetof(TvxSearchPlan, conditionFlags) == 96, "plan layout");
static_assert(offsetof(TvxSearchPlan, condition) == 100, "plan layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the plan's numbers are read in place");

/* The values a test-mode header can set, in the record's order. */
enum TvxTestValue {
    TVX_TEST_DEFAULT_SELECTIVITY,
    TVX_TEST_DEFAULT_NB_DOCS,
    TVX_TEST_CPU_BASE,
    TVX_TEST_RECPU_NO_JOIN_PRED,
    TVX_TEST_RECPU_JOIN_PRED,
    TVX_TEST_IO_BASE,
    TVX_TEST_IO_PER_RESULT,
    TVX_TEST_FIRSTCPU_BASE,
    TVX_TEST_FIRSTCPU_PER_RESULT,
    TVX_TEST_MINCOST,
    TVX_TEST_MINCARDINALITY,
    TVX_TEST_EXPECT_CARDINALITY,
    TVX_TEST_RETURN_CARDINALITY,
    TVX_TEST_RETURN_CPU,
    TVX_TEST_RETURN_IO,
    TVX_TEST_RETURN_FIRSTCPU,
    TVX_TEST_RETURN_FIRSTIO,
    TVX_TEST_RETURN_COMM,
    TVX_TEST_RETURN_RECPU,
    TVX_TEST_RETURN_REIO,
    TVX_TEST_VALUE_COUNT
};

constexpr size_t kTvxTestFileNameSize = 258; /* name, ".", 4 digits, NUL */

struct TvxTestRecord {
    uint8_t fileActive;
    uint8_t primaryKeyPushdownDisabled;
    uint8_t set[TVX_TEST_VALUE_COUNT];
    char fileName[kTvxTestFileNameSize];
    float values[TVX_TEST_VALUE_COUNT];
};
static_assert(offsetof(TvxTestRecord, fileName) == 22, "test record layout");
static_assert(offsetof(TvxTestRecord, values) == 280, "test record layout");
static_assert(sizeof(TvxTestRecord) == 360, "test record layout");

#endif
