/* Internal to the converters. */
#ifndef ZOL_ICU_INTERNAL_H
#define ZOL_ICU_INTERNAL_H

#include <stdint.h>

/* Source bytes of the characters that make up the first ulUnits units an ICU
 * to-Unicode converter produces; pScratch holds ulUnits + 2 units. */
uint64_t zolIcuSourceBytesForUnits(const void* pHandle, const char* pSource, uint64_t ulSourceSize,
                                   uint64_t ulUnits, char16_t* pScratch);
/* Bytes an ICU from-Unicode converter writes at most for ulUnits units. */
uint64_t zolIcuMaxBytesForUnits(const void* pHandle, uint64_t ulUnits);

#endif
