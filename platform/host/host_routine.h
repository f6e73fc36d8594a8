/* The host's conventions for external routines, as the product's routines
 * are written against them. Every argument is a pointer, in this order:
 * the SQL arguments, the results (scalar result or table columns), one
 * 16-bit null indicator per argument and per result (negative: null; the
 * routine sets 0 for a result it delivers), the SQLSTATE, the function name,
 * the specific name, the message, then the scratchpad (SCRATCHPAD), the call
 * type (FINAL CALL; always for table functions) and the database information
 * (DBINFO). A GENERAL procedure gets only its parameters and the database
 * information, and returns 0 or an SQL code.
 *
 * Value forms: SMALLINT, INTEGER, BIGINT, REAL and DOUBLE as int16, int32,
 * int64, float and double; CHAR, VARCHAR and LONG VARCHAR as NUL-terminated
 * text; VARCHAR and LONG VARCHAR FOR BIT DATA as HostBinary; CHAR(n) FOR BIT
 * DATA as n bytes; BLOB, CLOB and DBCLOB as HostLob (a LOB result holds its
 * capacity in `length` on entry); TIMESTAMP, TIME and DATE as the texts
 * "yyyy-mm-dd-hh.mm.ss.nnnnnn", "hh.mm.ss" and "yyyy-mm-dd" with a NUL. */
#ifndef HOST_ROUTINE_H
#define HOST_ROUTINE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* scalar: -1 first, 0 normal, 1 final; table: -2 first, -1 open, 0 fetch,
 * 1 close, 2 final */
typedef int32_t HostCallType;
#define HOST_CALL_SCALAR_FIRST (-1)
#define HOST_CALL_SCALAR_NORMAL 0
#define HOST_CALL_SCALAR_FINAL 1
#define HOST_CALL_TABLE_FIRST (-2)
#define HOST_CALL_TABLE_OPEN (-1)
#define HOST_CALL_TABLE_FETCH 0
#define HOST_CALL_TABLE_CLOSE 1
#define HOST_CALL_TABLE_FINAL 2

#define HOST_SQLSTATE_SIZE 6   /* 5 characters and a NUL */
#define HOST_FUNCNAME_SIZE 257 /* "SCHEMA.NAME" */
#define HOST_SPECNAME_SIZE 129
#define HOST_MESSAGE_SIZE 1001
#define HOST_TIMESTAMP_SIZE 27
#define HOST_TIME_SIZE 9
#define HOST_DATE_SIZE 11

typedef struct HostScratchpad {
    int32_t length;       /* the declared SCRATCHPAD size */
    unsigned char data[]; /* cleared before the first call */
} HostScratchpad;

typedef struct HostDbInfo {
    uint16_t nameLength;
    char name[128];     /* the database alias, upper case */
    uint16_t ccsid;     /* the database code page */
    int32_t partition;  /* the connection's partition (attribute 1290) */
    int16_t numColumns; /* table functions: the result columns the statement uses */
    int16_t* columns;   /* their 1-based numbers */
    uint16_t authidLength;
    char authid[128]; /* the caller's authorization id */
} HostDbInfo;

typedef struct HostBinary {
    uint16_t length;
    char data[];
} HostBinary;

typedef struct HostLob {
    uint32_t length;
    char data[];
} HostLob;

/* The optimizer's cost-function record: the host fills the inputs, keeps
 * the scratch area between the calls of one optimization and reads the
 * outputs after each call. */
typedef struct HostCostRequirement {
    int32_t field;           /* 0 key, 1 match flag, 2 match count, 3 score */
    int32_t relop;           /* the hit-filter comparison codes 0 to 5 */
    const void* value;       /* comparison value */
    int32_t cvlength;        /* its length */
    float opt_sel, opt_tsel; /* the optimizer's selectivity estimates */
} HostCostRequirement;

#define HOST_COST_SCRATCH_SIZE 88
#define HOST_COST_CALL_FIRST 0
#define HOST_COST_CALL_FINAL 1
#define HOST_COST_CALL_PLAN 2
#define HOST_COST_CALL_PLAN_END 3

typedef struct HostCostRecord {
    int32_t scratchLength;
    int32_t reserved;
    unsigned char scratch[HOST_COST_SCRATCH_SIZE]; /* kept by the host between calls */
    int32_t callMode;                              /* 0 first, 2 plan, 3 plan end, 1 final */
    int32_t ccsid;
    const char* indexName;
    int32_t indexNameLength;
    const char* properties; /* the index properties */
    int32_t propertiesLength;
    const char* searchArgument;
    int32_t searchArgumentLength;
    const char* instanceName; /* at most 128 */
    int32_t instanceNameLength;
    const char* databaseName; /* at most 128 */
    int32_t databaseNameLength;
    int32_t partitions;
    int32_t requirementCount;
    const HostCostRequirement* requirements;
    /* outputs, set by the function */
    char* plan;
    int32_t planLength;
    int32_t maxRows;
    int32_t* accepted; /* the accepted-requirement list: count, then indexes */
    float cardinality, tcardinality, costCpu, costIo, costFirstCpu, costFirstIo, costComm, costRecpu,
        costReio;
} HostCostRecord;

#if defined(__cplusplus)
#define HOST_ROUTINE_ASSERT static_assert
#else
#define HOST_ROUTINE_ASSERT _Static_assert
#endif
HOST_ROUTINE_ASSERT(sizeof(HostScratchpad) == 4, "scratchpad header");
HOST_ROUTINE_ASSERT(offsetof(HostBinary, data) == 2, "binary header");
HOST_ROUTINE_ASSERT(offsetof(HostLob, data) == 4, "LOB header");
HOST_ROUTINE_ASSERT(offsetof(HostDbInfo, name) == 2, "dbinfo name");
HOST_ROUTINE_ASSERT(offsetof(HostDbInfo, ccsid) == 130, "dbinfo ccsid");
HOST_ROUTINE_ASSERT(offsetof(HostDbInfo, partition) == 132, "dbinfo partition");
HOST_ROUTINE_ASSERT(offsetof(HostDbInfo, numColumns) == 136, "dbinfo numColumns");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostDbInfo, columns) == 144, "dbinfo columns");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostDbInfo, authidLength) == 152, "dbinfo authidLength");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostDbInfo, authid) == 154, "dbinfo authid");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || sizeof(HostDbInfo) == 288, "dbinfo size");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || sizeof(HostCostRequirement) == 32, "cost requirement size");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRequirement, value) == 8,
                    "cost requirement value");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRequirement, cvlength) == 16,
                    "cost requirement cvlength");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRequirement, opt_sel) == 20,
                    "cost requirement opt_sel");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRequirement, opt_tsel) == 24,
                    "cost requirement opt_tsel");
HOST_ROUTINE_ASSERT(offsetof(HostCostRecord, scratch) == 8, "cost record scratch");
HOST_ROUTINE_ASSERT(offsetof(HostCostRecord, callMode) == 96, "cost record callMode");
HOST_ROUTINE_ASSERT(offsetof(HostCostRecord, ccsid) == 100, "cost record ccsid");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, indexName) == 104,
                    "cost record indexName");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, indexNameLength) == 112, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, properties) == 120,
                    "cost record properties");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, propertiesLength) == 128, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, searchArgument) == 136, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, searchArgumentLength) == 144,
                    "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, instanceName) == 152, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, instanceNameLength) == 160, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, databaseName) == 168, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, databaseNameLength) == 176, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, partitions) == 180,
                    "cost record partitions");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, requirementCount) == 184, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, requirements) == 192, "cost record");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, plan) == 200, "cost record plan");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, planLength) == 208,
                    "cost record planLength");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, maxRows) == 212, "cost record maxRows");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, accepted) == 216, "cost record accepted");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, cardinality) == 224,
                    "cost record cardinality");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || offsetof(HostCostRecord, costReio) == 256, "cost record costReio");
HOST_ROUTINE_ASSERT(sizeof(void*) != 8 || sizeof(HostCostRecord) == 264, "cost record size");
#undef HOST_ROUTINE_ASSERT

#ifdef __cplusplus
}
#endif

#endif
