/* The lock service's error record, filled by every lock function that is
 * given one. Plain C: the lock manager, the error library and every caller of
 * the lock functions share it. */
#ifndef TVXLMERR_H
#define TVXLMERR_H

#include <stdint.h>

typedef struct TVXLM_LOCK_ERROR {
    int32_t reasonCode; /* 0 when the operation succeeded */
    int32_t systemCode; /* the detail of the reason */
} TVXLM_LOCK_ERROR;

#ifdef __cplusplus
static_assert(sizeof(TVXLM_LOCK_ERROR) == 8, "TVXLM_LOCK_ERROR is two 32-bit codes");
#else
_Static_assert(sizeof(TVXLM_LOCK_ERROR) == 8, "TVXLM_LOCK_ERROR is two 32-bit codes");
#endif

#endif
