/* The growable work buffer of the build and search code, with the engine's
 * hard limit on its size. */
#ifndef HVKWBUF_H
#define HVKWBUF_H

#include <stdint.h>

#include "hvkapi.h"

#define HVK_WORKBUF_LIMIT 0x2400000

/* Grows a work buffer to newsize bytes (content kept, cursor keeps its
 * offset). Returns 0; 11 (11/222) when memory runs out; for a size of
 * HVK_WORKBUF_LIMIT or more nothing is touched and kind 0 gives 129/296,
 * kind 1 130/299 (the return code is the result), any other kind sets
 * nothing and is returned. */
int32_t hvk_WorkBufGrow(int32_t newsize, uint8_t** base, uint8_t** end, uint8_t** cursor, int32_t kind,
                        HvkStatus* status);

#endif
