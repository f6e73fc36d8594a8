/* The integer sorts; see hvksort.h. */
#include "hvksort.h"

#include "hvkqsort.h"

void hvk_SortInts(int32_t* values, int32_t count) {
    hvk_QuickSort(values, count, [](int32_t x, int32_t y) { return x < y; });
}

void hvk_SortUInts(uint32_t* values, int32_t count, int32_t) {
    // Compared as unsigned, 0xFFFFFFFF sorts last; hvk_SortInts reads the same bits as -1 and puts
    // it first.
    hvk_QuickSort(values, count, [](uint32_t x, uint32_t y) { return x < y; });
}
