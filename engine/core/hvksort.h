/* Ascending sorts of integer arrays, by the engine's one quicksort
 * (hvkqsort.h). */
#ifndef HVKSORT_H
#define HVKSORT_H

#include <stdint.h>

void hvk_SortInts(int32_t* values, int32_t count);
void hvk_SortUInts(uint32_t* values, int32_t count, int32_t unused);

#endif
