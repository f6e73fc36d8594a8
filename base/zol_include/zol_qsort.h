/* The product's one quicksort: Hoare partition around a copy of a middle
 * element, no recursion. The larger part waits on an explicit stack and the
 * smaller goes on at once, so the stack never holds more than log2(n)
 * ranges.
 *
 * Not stable, and the tie order is part of what callers store: index files,
 * document maps and result orders are written from the sorted arrays. The
 * callers' formats were fixed with different forms of the sort, so the form
 * is a parameter, never a choice made here:
 *   upperMiddle    pivot at (low + high + 1) / 2; otherwise low + (high - low) / 2
 *   testAfterPass  do { pass } while (i < j); otherwise while (i <= j) { pass }
 *   boundedScans   the scans stop at the array's ends, so that an order that
 *                  is not a strict weak order cannot run off the array
 *   lowerFirstOnTie  of two parts of one size, the lower is sorted first;
 *                  otherwise the upper
 *   stackBound     ranges the stack holds
 * The smaller part always goes first. With testAfterPass the two parts can
 * share their boundary element, so which goes first on a tie is part of the
 * form as well. */
#ifndef ZOL_QSORT_H
#define ZOL_QSORT_H

#include <stdint.h>

#include <utility>

struct ZolStQuickSortForm {
    bool upperMiddle;
    bool testAfterPass;
    bool boundedScans;
    bool lowerFirstOnTie;
    int stackBound;
};

enum ZolEnQuickSortResult {
    ZOL_QSORT_SORTED = 0,
    ZOL_QSORT_UPPER_OVERFLOW = 1,  // the upper part did not fit on the stack
    ZOL_QSORT_LOWER_OVERFLOW = 2   // the lower part did not fit on the stack
};

/* The sort over element positions 0 .. n-1. Ops holds the elements:
 *   void pick(int64_t k)          copies element k as the pivot
 *   bool belowPivot(int64_t i)    element i < pivot
 *   bool abovePivot(int64_t j)    pivot < element j
 *   void swap(int64_t i, int64_t j)
 * On an overflow the array is left part sorted and *pDepth says how many
 * ranges the stack held. */
template <ZolStQuickSortForm F, class Ops>
ZolEnQuickSortResult zolQuickSortBy(int64_t n, Ops& ops, int* pDepth = nullptr) {
    static_assert(F.stackBound > 0);
    struct Range {
        int64_t lo, hi;
    };
    if (n < 2) return ZOL_QSORT_SORTED;
    Range stack[F.stackBound];
    int top = 0;
    stack[top++] = {0, n - 1};
    while (top > 0) {
        Range r = stack[--top];
        while (r.lo < r.hi) {
            ops.pick(F.upperMiddle ? (r.lo + r.hi + 1) / 2 : r.lo + (r.hi - r.lo) / 2);
            int64_t i = r.lo, j = r.hi;
            const auto pass = [&] {
                if constexpr (F.boundedScans) {
                    while (i < n && ops.belowPivot(i)) ++i;
                    while (j >= 0 && ops.abovePivot(j)) --j;
                } else {
                    while (ops.belowPivot(i)) ++i;
                    while (ops.abovePivot(j)) --j;
                }
                if (i <= j) {
                    if (i != j) ops.swap(i, j);
                    ++i;
                    --j;
                }
            };
            if constexpr (F.testAfterPass) {
                do pass();
                while (i < j);
            } else {
                while (i <= j) pass();
            }
            const int64_t lower = j - r.lo, upper = r.hi - i;
            if (lower < upper || (F.lowerFirstOnTie && lower == upper)) {
                if (i < r.hi) {
                    if (top >= F.stackBound) {
                        if (pDepth != nullptr) *pDepth = top;
                        return ZOL_QSORT_UPPER_OVERFLOW;
                    }
                    stack[top++] = {i, r.hi};
                }
                r.hi = j;
            } else {
                if (r.lo < j) {
                    if (top >= F.stackBound) {
                        if (pDepth != nullptr) *pDepth = top;
                        return ZOL_QSORT_LOWER_OVERFLOW;
                    }
                    stack[top++] = {r.lo, j};
                }
                r.lo = i;
            }
        }
    }
    return ZOL_QSORT_SORTED;
}

/* The sort of an array of T by less(a, b), the pivot a copy of T. */
template <ZolStQuickSortForm F, class T, class Less>
ZolEnQuickSortResult zolQuickSort(T* a, int64_t n, Less less) {
    struct Ops {
        T* a;
        Less& less;
        T pivot;
        void pick(int64_t k) { pivot = a[k]; }
        bool belowPivot(int64_t i) { return less(a[i], pivot); }
        bool abovePivot(int64_t j) { return less(pivot, a[j]); }
        void swap(int64_t i, int64_t j) { std::swap(a[i], a[j]); }
    };
    if (a == nullptr || n < 2) return ZOL_QSORT_SORTED;
    Ops ops{a, less, a[0]};
    return zolQuickSortBy<F>(n, ops);
}

#endif
