/* The engine's one quicksort: middle pivot, Hoare partition, no recursion
 * (the smaller part first keeps the stack within log2(n)). Index files and
 * result orders depend on its tie order, so every sort the engine names as
 * a quicksort goes through here. */
#ifndef HVKQSORT_H
#define HVKQSORT_H

#include <stdint.h>

template <typename T, typename Less>
void hvk_QuickSort(T* a, int32_t n, Less less) {
    struct Range {
        int32_t lo, hi;
    };
    if (a == nullptr || n < 2) return;
    Range stack[64];
    int top = 0;
    stack[top++] = {0, n - 1};
    while (top > 0) {
        Range r = stack[--top];
        while (r.lo < r.hi) {
            T pivot = a[r.lo + (r.hi - r.lo) / 2];
            int32_t i = r.lo, j = r.hi;
            while (i <= j) {
                while (less(a[i], pivot)) ++i;
                while (less(pivot, a[j])) --j;
                if (i <= j) {
                    T t = a[i];
                    a[i] = a[j];
                    a[j] = t;
                    ++i;
                    --j;
                }
            }
            if (j - r.lo < r.hi - i) {
                if (i < r.hi) stack[top++] = {i, r.hi};
                r.hi = j;
            } else {
                if (r.lo < j) stack[top++] = {r.lo, j};
                r.lo = i;
            }
        }
    }
}

#endif
