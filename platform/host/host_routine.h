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
#undef HOST_ROUTINE_ASSERT

#ifdef __cplusplus
}
#endif

#endif
