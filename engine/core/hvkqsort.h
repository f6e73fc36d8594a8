/* The engine's quicksort: the product's one quicksort (zol_qsort.h) in the
 * form the engine's index files and result orders were written with (pivot
 * at low + (high - low) / 2, partition while i <= j, the upper of two equal
 * parts first). */
#ifndef HVKQSORT_H
#define HVKQSORT_H

#include <stdint.h>

#include "zol_qsort.h"

inline constexpr ZolStQuickSortForm kHvkQuickSortForm{false, false, false, false, 64};

template <typename T, typename Less>
void hvk_QuickSort(T* a, int32_t n, Less less) {
    zolQuickSort<kHvkQuickSortForm>(a, n, less);
}

#endif
