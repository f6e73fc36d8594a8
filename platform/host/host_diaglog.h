/* The instance's diagnostic log "xdqdiag.log" (mode 0600).
 *
 * A record group is written when its level is not above the instance's
 * DIAGLEVEL (token 64; 0 writes nothing). Levels: 1 severe, 2 error,
 * 3 warning, 4 information. Each record is one block of text, appended with
 * one write so that processes and threads do not interleave. */
#ifndef PLATFORM_HOST_DIAGLOG_H
#define PLATFORM_HOST_DIAGLOG_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Item types: a label (text that names the next item), a text, a number of
 * 1, 2, 4 or 8 bytes (the length says which), raw bytes shown in hex. */
#define HOST_LOG_LABEL 0x18000004u
#define HOST_LOG_TEXT 0x08000004u
#define HOST_LOG_NUMBER 0x00000004u
#define HOST_LOG_HEX 0x00000000u

/* Writes one record: component (1 for the product), function id, reserved
 * (0), probe (the reason within the function), level, item count, then for
 * each item its type (uint32_t), length (size_t: cast literal lengths) and
 * address (const void*).
 * Returns 0 (also when DIAGLEVEL filters the record) or a host code. */
int32_t hostLogError(uint32_t component, uint32_t functionId, uint32_t reserved, uint32_t probe,
                     uint32_t level, uint32_t itemCount, ...);

/* Path of the log; empty without an instance. */
int32_t hostDiagLogPath(char* pBuffer, uint32_t cbBuffer);

#ifdef __cplusplus
}
#endif

#endif
