/* Formatting of the host's date, time and timestamp values, number
 * conversion and bounded printf.
 *
 * Internal forms are packed decimal, two digits a byte, high nibble first:
 * date YYYYMMDD (4 bytes), time HHMMSS (3 bytes), timestamp
 * YYYYMMDDHHMMSSffffff (10 bytes). The formatters write the characters only,
 * no terminating zero. */
#ifndef PLATFORM_HOST_FORMAT_H
#define PLATFORM_HOST_FORMAT_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Format codes. */
#define HOST_FMT_USA 1       /* date MM/DD/YYYY (10), time HH:MM AM (8) */
#define HOST_FMT_EUR 2       /* date DD.MM.YYYY (10), time HH.MM.SS (8) */
#define HOST_FMT_ISO 3       /* date YYYY-MM-DD (10), time HH.MM.SS (8) */
#define HOST_FMT_JIS 4       /* date YYYY-MM-DD (10), time HH:MM:SS (8) */
#define HOST_FMT_TIMESTAMP 6 /* YYYY-MM-DD-HH.MM.SS.ffffff (26) */

typedef struct HostFormatOptions {
    int32_t flags; /* 1: the value is in the host's internal form */
    int32_t reserved[7];
} HostFormatOptions;

/* 0, or HOST_RC_BAD_ARGUMENT for an unknown format or an invalid value. */
int32_t hostFormatTimestamp(const unsigned char* pValue, int32_t format, char* pResult);
int32_t hostFormatTime(const HostFormatOptions* pOptions, int32_t format, const unsigned char* pValue,
                       char* pResult);
int32_t hostFormatDate(const HostFormatOptions* pOptions, int32_t format, const unsigned char* pValue,
                       char* pResult);

/* Number types of hostConvertNumber. */
#define HOST_NUM_INT16 0
#define HOST_NUM_INT32 1
#define HOST_NUM_DOUBLE 3
#define HOST_NUM_FLOAT 4
#define HOST_NUM_INT64 5
typedef struct HostNumber {
    uint16_t type;
    uint16_t length;
    uint32_t reserved;
    void* pData;
} HostNumber;
/* Converts a number between types; the two further values are accepted and
 * not needed. Non-zero when the value does not fit the target or a
 * descriptor is wrong (the target is then unchanged). */
int32_t hostConvertNumber(const HostNumber* pSource, HostNumber* pTarget, int32_t arg1, int32_t arg2);

/* vsnprintf that always terminates; returns the characters written. */
int32_t hostSnprintf(char* pBuffer, size_t cbBuffer, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif
