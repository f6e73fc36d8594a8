/* The optimizer's cost function and the partition of a nickname's index
 * (libTVXCP.so).
 *
 * The host calls TvxTextCost once first (0), then a plan call (2) and a plan
 * end (3) for every plan it considers, and once finally (1), with the same
 * record and its 88-byte scratch area, which holds the function's own
 * blocks between the calls (TvxCostScratch). The plan call compiles the
 * search argument once per optimization, asks the engine for an estimate
 * under a shared index lock it does not wait for, takes over what it can of
 * the statement's predicates on the result columns and writes the access
 * plan that the table functions read. The plan and the accepted list stay
 * the function's until the plan end and the final call.
 *
 * The cost constants start from fixed values for every optimization; a
 * test-mode header changes them for that optimization only. */
#ifndef LIB_UE_TVXCP_COST_H
#define LIB_UE_TVXCP_COST_H

#include <stdint.h>

#include "host/host_routine.h"
#include "tvxcp_export.h"
#include "tvxudf_records.h"

/* 0 done; 1 the scratch length is not 88 (calls after the first); 2 no
 * memory; 5 a requirement on an unknown column or with an unknown
 * comparison; 22 an unknown call mode; 100 the statement's code page is
 * 1363 or 970 (declined in every mode); 101 an index name over 19 bytes;
 * 102 (first call) a test-mode EXPECT_CARDINALITY that no count of
 * documents (32 bits) holds, nothing kept. */
TVXCP_CAPI int32_t TvxTextCost(HostCostRecord* record);

/* -1: the search runs on the calling partition (local flag 1, the same
 * partition, or properties that do not decode); else the partition that
 * holds the index. */
TVXCP_CAPI int32_t TvxCollocateNickname(int32_t propertiesLength, const char* properties, int32_t partition);

/* The cost constants, in the order of the test-mode values. */
struct TvxCostConstants {
    float defaultSelectivity;
    float defaultNbDocs;
    float cpuBase;
    float recpuNoJoinPred;
    float recpuJoinPred;
    float ioBase;
    float ioPerResult;
    float firstcpuBase;
    float firstcpuPerResult;
    float minCost;
    float minCardinality;
};
extern const TvxCostConstants kTvxCostDefaults;

/* What the estimate found, kept for the optimization's later plan calls. */
struct TvxCostStatistics {
    int32_t conditionFlags;
    int32_t resultLimit;
    int32_t expansionLimit;
    int32_t stopSearch;
    int32_t totalDocuments; /* -1: not known */
    float expectedHits;     /* -1: not known */
    uint8_t computed;
    uint8_t testMode;
    uint8_t expectGiven;
};

/* The function's pointers in the host's scratch area. */
struct TvxCostScratch {
    int32_t* accepted;
    char* indexName;      /* NUL-terminated copy */
    char* searchArgument; /* NUL-terminated copy, test-mode header included */
    const char* query;    /* into searchArgument, behind the header */
    char* condition;      /* compiled condition text, or null */
    TvxCostStatistics* statistics;
    TvxTestRecord* testRecord;
    TvxIndexProps* propsFront; /* version, flags, partition text and count */
    char* plan;                /* kTvxCostPlanSize bytes */
    TvxCostConstants* constants;
    void* reserved;
};
static_assert(sizeof(TvxCostScratch) == HOST_COST_SCRATCH_SIZE, "the pointers fill the scratch area");

constexpr size_t kTvxCostPlanSize = 1000;
/* A condition text goes into the plan when it and its NUL are shorter. */
constexpr size_t kTvxCostPlanConditionRoom = 896;

/* The engine's estimate for the argument: decodes the properties (their
 * front into *front), compiles the argument for the cost function,
 * and asks the engine under an S lock with the fast switch. 0 done, 1 no
 * estimate (bad properties or names, compile failure, lock not granted), 8
 * the engine failed. *condition is freed first when set, and comes back
 * null when the plan must not carry it. */
uint32_t TvxTextCostGetSelectivity(const char* query, const TvxTestRecord* testRecord, uint8_t testMode,
                                   const unsigned char* properties, size_t propertiesLength,
                                   const char* indexName, const char* instanceName,
                                   int32_t instanceNameLength, const char* databaseName,
                                   int32_t databaseNameLength, int32_t ccsid, char** condition,
                                   int32_t* resultLimit, int32_t* expansionLimit, float* expectedHits,
                                   int32_t* totalDocuments, int32_t* stopSearch, int32_t* conditionFlags,
                                   TvxIndexProps* front);

#endif
