/* Shared types and return codes of the host-database services.
 *
 * Every service returns 0 for success or one of the host codes below. Codes
 * with the top nibble 8 are the host's own service results, 9 its operating-
 * system results. Records that cross into product code are plain C with
 * fixed widths. */
#ifndef PLATFORM_HOST_DEFS_H
#define PLATFORM_HOST_DEFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version that callers put into the first word of request records. */
#define HOST_INTERFACE_VERSION 0x09070000u

/* Instance and installation. */
#define HOST_RC_NO_INSTANCE ((int32_t)0x870F00B4)     /* no instance name known */
#define HOST_RC_NO_INSTANCE_DIR ((int32_t)0x870F00B5) /* instance named, directory missing */
/* Messages. */
#define HOST_RC_MSG_TRUNCATED ((int32_t)0x870F0006) /* text cut to the buffer */
#define HOST_RC_MSG_NOT_FOUND ((int32_t)0x870F0007) /* number not catalogued; stable text given */
#define HOST_RC_MSG_NO_FILE ((int32_t)0x870F0008)   /* catalogue cannot be read */
/* Code pages. */
#define HOST_RC_CP_SUBSTITUTED ((int32_t)0x870F00BD)   /* converted, some characters substituted */
#define HOST_RC_CP_NO_CONVERSION ((int32_t)0x800F005B) /* no conversion between these code pages */
#define HOST_RC_CP_OVERFLOW ((int32_t)0x800F005C)      /* target area too small */
#define HOST_RC_CP_INVALID ((int32_t)0x800F005D)       /* source holds invalid characters */
/* General. */
#define HOST_RC_BAD_ARGUMENT ((int32_t)0x870F0001)
#define HOST_RC_NO_MEMORY ((int32_t)0x90000061)
#define HOST_RC_NO_RESOURCE ((int32_t)0x9000009F)
#define HOST_RC_NOT_FOUND ((int32_t)0x90000002)
#define HOST_RC_ACCESS_DENIED ((int32_t)0x90000005)
#define HOST_RC_IO_ERROR ((int32_t)0x9000001F)
#define HOST_RC_COPY_NO_ATTRIBUTES ((int32_t)0x90000021) /* copied; attributes not kept */
#define HOST_RC_PARTIAL_INFO ((int32_t)0x10000006)       /* record filled in part */
#define HOST_RC_FAILED ((int32_t)0x90000001)

/* Partition number of a process that has none yet. */
#define HOST_PARTITION_UNSET 32767

/* SQL communication area: 136 bytes; SQLCODE at byte 12, SQLSTATE at 131. */
typedef struct HostSqlca {
    char sqlcaid[8];
    int32_t sqlcabc;
    int32_t sqlcode;
    int16_t sqlerrml;
    char sqlerrmc[70]; /* message tokens, separated by 0xFF */
    char sqlerrp[8];
    int32_t sqlerrd[6];
    char sqlwarn[11];
    char sqlstate[5];
} HostSqlca;

/* Clears an SQLCA and sets its eye-catcher. */
void hostSqlcaInit(HostSqlca* pSqlca);
/* Sets SQLCODE, SQLSTATE and up to three tokens (null for none). */
void hostSqlcaSet(HostSqlca* pSqlca, int32_t sqlcode, const char* sqlstate, const char* token1,
                  const char* token2, const char* token3);

#ifdef __cplusplus
}
static_assert(sizeof(HostSqlca) == 136, "SQLCA is 136 bytes");
static_assert(offsetof(HostSqlca, sqlcode) == 12, "SQLCODE at byte 12");
static_assert(offsetof(HostSqlca, sqlstate) == 131, "SQLSTATE at byte 131");
#endif

#endif
