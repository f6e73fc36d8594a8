// The quicksort's forms: each keeps the tie order its callers' stored
// files were written with (the golden orders below), and all of them sort.
#include "zol_qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The id is the starting position, so the ids after a sort show in which order equal keys were
// left.
struct Entry {
    int key;
    int id;
};

bool byKey(const Entry& a, const Entry& b) { return a.key < b.key; }

// The last number is the depth of the stack of pending parts, as the overflow test with a depth of
// 1 shows.
constexpr ZolStQuickSortForm kEngineForm{false, false, false, false, 64};
constexpr ZolStQuickSortForm kDocumentMapForm{true, true, false, true, 64};
constexpr ZolStQuickSortForm kSegmentForm{true, false, false, false, 32};
constexpr ZolStQuickSortForm kHitArrayForm{true, true, true, false, 40};

// Only the keys 0 to 3 occur in these 24 entries, so each one ties many times and a change in
// partitioning becomes visible.
const int kKeys[] = {3, 1, 2, 1, 0, 3, 2, 2, 1, 0, 3, 1, 0, 2, 1, 3, 0, 0, 2, 1, 3, 3, 1, 2};

template <ZolStQuickSortForm F>
std::vector<int> sortedIds() {
    std::vector<Entry> v;
    for (int i = 0; i < static_cast<int>(std::size(kKeys)); ++i) v.push_back({kKeys[i], i});
    EXPECT_EQ(zolQuickSort<F>(v.data(), static_cast<int64_t>(v.size()), byKey), ZOL_QSORT_SORTED);
    std::vector<int> ids;
    for (const Entry& e : v) ids.push_back(e.id);
    return ids;
}

// The orders the four forms gave before they became one template.
TEST(ZolQuickSort, EachFormKeepsItsTieOrder) {
    // Each list reads in groups: five ids with key 0, seven with key 1, then six each with 2 and
    // 3. The forms may differ only inside a group; a moved id there still means sorted data, but
    // another tie order.
    EXPECT_EQ(sortedIds<kEngineForm>(), (std::vector<int>{4, 12, 9,  16, 17, 11, 22, 14, 19, 3, 1,  8,
                                                          2, 18, 23, 13, 6,  7,  21, 0,  15, 5, 10, 20}));
    EXPECT_EQ(sortedIds<kDocumentMapForm>(), (std::vector<int>{12, 9, 17, 16, 4, 14, 11, 19, 1,  22, 8, 3, 7,
                                                               18, 6, 13, 23, 2, 5,  21, 20, 15, 0,  10}));
    EXPECT_EQ(sortedIds<kSegmentForm>(), (std::vector<int>{12, 9, 17, 16, 4,  14, 11, 1,  22, 19, 8,  3,
                                                           6,  7, 18, 2,  13, 23, 5,  21, 20, 10, 15, 0}));
    EXPECT_EQ(sortedIds<kHitArrayForm>(), (std::vector<int>{12, 9, 17, 16, 4, 11, 1, 19, 14, 22, 8,  3,
                                                            18, 6, 7,  23, 2, 13, 5, 21, 20, 0,  10, 15}));
}

template <ZolStQuickSortForm F>
void expectSorts(std::mt19937& random) {
    // Sizes 0 and 1 leave nothing to partition. A range of 1 makes all keys equal, which at 30000
    // entries must still fit the form's stack.
    for (int n : {0, 1, 2, 3, 17, 1000, 30000}) {
        for (int range : {1, 3, 1000, 1 << 30}) {
            std::vector<Entry> v(n);
            for (int i = 0; i < n; ++i) v[i] = {static_cast<int>(random() % range), i};
            std::vector<Entry> expected = v;
            // Only keys are compared with the stable result, since the quicksort places ties
            // differently.
            std::stable_sort(expected.begin(), expected.end(), byKey);
            ASSERT_EQ(zolQuickSort<F>(v.data(), n, byKey), ZOL_QSORT_SORTED);
            for (int i = 0; i < n; ++i) ASSERT_EQ(v[i].key, expected[i].key) << n << " " << range << " " << i;
            // Back in id order the ids must read 0 to n-1, which exposes an entry that was lost or
            // copied twice.
            std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
            for (int i = 0; i < n; ++i) ASSERT_EQ(v[i].id, i);  // a permutation
        }
    }
}

TEST(ZolQuickSort, EveryFormSorts) {
    // The fixed seed makes runs repeatable. The generator is passed on by reference, so reordering
    // the calls gives the forms other data.
    std::mt19937 random(11);
    expectSorts<kEngineForm>(random);
    expectSorts<kDocumentMapForm>(random);
    expectSorts<kSegmentForm>(random);
    expectSorts<kHitArrayForm>(random);
}

// A stack too small for the input reports the part that did not fit and
// how deep the stack was.
TEST(ZolQuickSort, AStackTooSmallReportsTheOverflow) {
    constexpr ZolStQuickSortForm kTiny{true, true, true, false, 1};
    std::vector<int> values(100);
    // 37 and 100 share no factor, so each value from 0 to 99 occurs once: 0, 37, 74, 11 and so on.
    for (int i = 0; i < 100; ++i) values[i] = (i * 37) % 100;
    // The sort reaches the elements through these four calls alone. pick() copies the pivot's
    // value, so later swaps cannot change what the scans compare with.
    struct Ops {
        std::vector<int>& v;
        int pivot = 0;
        void pick(int64_t k) { pivot = v[k]; }
        bool belowPivot(int64_t i) const { return v[i] < pivot; }
        bool abovePivot(int64_t j) const { return pivot < v[j]; }
        void swap(int64_t i, int64_t j) { std::swap(v[i], v[j]); }
    } ops{values};
    int depth = -1;
    const ZolEnQuickSortResult result = zolQuickSortBy<kTiny>(100, ops, &depth);
    EXPECT_NE(result, ZOL_QSORT_SORTED);
    EXPECT_EQ(depth, 1);

    constexpr ZolStQuickSortForm kEnough{true, true, true, false, 8};
    // This starts from what the overflowed run left behind. That run could only swap elements, so
    // the same 100 values are still there.
    EXPECT_EQ(zolQuickSortBy<kEnough>(100, ops), ZOL_QSORT_SORTED);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// An order that is not a strict weak order cannot run the bounded scans
// off the array (the sanitizers would see it).
TEST(ZolQuickSort, BoundedScansStayInTheArray) {
    std::vector<Entry> v(64);
    for (int i = 0; i < 64; ++i) v[i] = {i % 5, i};
    // With a comparison that is true even for equal entries, a scan finds no element to stop at
    // and must end at its bound. The result says that the sort completed, not that the order means
    // anything.
    EXPECT_EQ(zolQuickSort<kHitArrayForm>(v.data(), 64, [](const Entry&, const Entry&) { return true; }),
              ZOL_QSORT_SORTED);
}

}  // namespace
