// The in-memory quicksorts against a reference sort, on random inputs with
// many equal elements.
#include "duv_quicksort.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// 0 and 1 leave nothing to sort, 2 and 3 are the smallest real cases, and 50000 gives deep
// partitioning.
const uint32_t s_aulCounts[] = {0, 1, 2, 3, 17, 1000, 50000};

std::vector<uint64_t> randomNumbers(uint32_t ulCount, uint64_t ullRange, std::mt19937_64& random) {
    std::vector<uint64_t> numbers(ulCount);
    // A range of 0 means the full 64 bits and avoids a division by zero; 3 yields only 0, 1 and 2,
    // so nearly all elements are equal.
    for (uint64_t& n : numbers) n = ullRange != 0 ? random() % ullRange : random();
    return numbers;
}

TEST(DuvQuickSort, DocumentNumbersAscendUnsigned) {
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    for (uint32_t ulCount : s_aulCounts) {
        // The full range brings numbers with the top bit set, which a signed comparison would put
        // first.
        for (uint64_t ullRange : {uint64_t{3}, uint64_t{1000}, uint64_t{0}}) {
            std::vector<uint64_t> numbers = randomNumbers(ulCount, ullRange, random);
            std::vector<uint64_t> expected = numbers;
            std::sort(expected.begin(), expected.end());
            duvSortDocumentNumbers(numbers.data(), static_cast<int32_t>(numbers.size()));
            EXPECT_EQ(numbers, expected) << ulCount << " " << ullRange;
        }
    }
}

TEST(DuvQuickSort, NumberPointersLeaveTheNumbersInPlace) {
    std::mt19937_64 random(8);
    for (uint32_t ulCount : s_aulCounts) {
        const std::vector<uint64_t> numbers = randomNumbers(ulCount, 50, random);
        std::vector<const uint64_t*> pointers;
        for (const uint64_t& n : numbers) pointers.push_back(&n);
        duvSortNumberPointers(pointers.data(), ulCount);
        std::vector<uint64_t> pointed;
        for (const uint64_t* p : pointers) pointed.push_back(*p);
        std::vector<uint64_t> expected = numbers;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pointed, expected);
        // Sorted by address, the pointers must match the elements one by one; a lost or doubled
        // pointer would shift the rest.
        std::sort(pointers.begin(), pointers.end());
        for (uint32_t i = 0; i < ulCount; ++i) ASSERT_EQ(pointers[i], &numbers[i]);  // each exactly once
    }
}

// Records of 24 bytes, key of 8 bytes from byte 10: the first 10 bytes and
// the last 6 do not count; key bytes above 0x7f sort after the others.
TEST(DuvQuickSort, RecordPointersByTheKeyBytes) {
    const uint16_t usL = 24;
    const uint16_t usK = 8;
    std::mt19937 random(9);
    for (uint32_t ulCount : s_aulCounts) {
        std::vector<uint8_t> records(size_t{ulCount} * usL);
        for (size_t i = 0; i < records.size(); ++i) {
            const size_t ulByte = i % usL;
            const bool fKey = ulByte >= 10 && ulByte < 18;
            // Key bytes are 0, 0x7f or 0xfe. As a signed char 0xfe would be -2 and sort first. The
            // 6561 possible keys repeat among 50000 records, while random bytes around the key
            // expose a comparison that reads too far.
            records[i] = static_cast<uint8_t>(fKey ? (random() % 3) * 0x7f : random());
        }
        std::vector<uint8_t*> pointers;
        for (uint32_t i = 0; i < ulCount; ++i) pointers.push_back(&records[size_t{i} * usL]);
        std::vector<uint8_t*> expected = pointers;
        const auto keyLess = [&](const uint8_t* a, const uint8_t* b) {
            return memcmp(a + 10, b + 10, usK) < 0;
        };
        std::stable_sort(expected.begin(), expected.end(), keyLess);
        duvSortRecordPointers(pointers.data(), ulCount, usL, usK);
        // Only keys are compared, because the order of records with equal keys is left open.
        for (uint32_t i = 0; i < ulCount; ++i)
            ASSERT_EQ(memcmp(pointers[i] + 10, expected[i] + 10, usK), 0) << ulCount << " at " << i;
        std::sort(pointers.begin(), pointers.end());
        for (uint32_t i = 0; i < ulCount; ++i) ASSERT_EQ(pointers[i], &records[size_t{i} * usL]);
    }
}

}  // namespace
