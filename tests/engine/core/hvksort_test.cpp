/*
 * Compares the engine's integer sorts with std::sort on seeded, repeatable input of several sizes
 * and shapes.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/hvksort.h"

namespace {

TEST(HvkSort, MatchesStdSort) {
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 1000, 5000}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<int32_t> v(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                int32_t x = static_cast<int32_t>(rng());
                // The shapes are random, ascending, descending and few distinct values; x % 3 lies
                // between -2 and 2.
                v[static_cast<size_t>(i)] = shape == 0 ? x : shape == 1 ? i : shape == 2 ? n - i : x % 3;
            }
            std::vector<int32_t> s = v;
            hvk_SortInts(s.data(), n);
            std::vector<int32_t> want = v;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(want, s) << n << "/" << shape;

            // Negative values become large unsigned ones here, so the expected order differs from
            // the signed sort.
            std::vector<uint32_t> u(v.begin(), v.end());
            std::vector<uint32_t> uw = u;
            std::sort(uw.begin(), uw.end());
            hvk_SortUInts(u.data(), n, 0);
            EXPECT_EQ(uw, u) << n << "/" << shape;
        }
    }
    // A null array must be left alone even with a nonzero count.
    hvk_SortInts(nullptr, 5);
}

}  // namespace
