#include "duv_quicksort.h"

#include <string.h>

#include "zol_qsort.h"

namespace {

// The document maps' form of the product's quicksort.
constexpr ZolStQuickSortForm kForm{true, true, false, true, 64};

}  // namespace

void duvSortRecordPointers(uint8_t** ppbRecords, uint32_t ulCount, uint16_t usRecordSize,
                           uint16_t usKeySize) {
    // The records do not move, so the pivot's pointer stays valid.
    const size_t ulKeyOffset = 10;
    zolQuickSort<kForm>(ppbRecords, ulCount, [usKeySize](const uint8_t* pbA, const uint8_t* pbB) {
        return memcmp(pbA + ulKeyOffset, pbB + ulKeyOffset, usKeySize) < 0;
    });
}

void duvSortDocumentNumbers(uint64_t* pullNumbers, int32_t lCount) {
    zolQuickSort<kForm>(pullNumbers, lCount, [](uint64_t a, uint64_t b) { return a < b; });
}

void duvSortNumberPointers(const uint64_t** ppullNumbers, uint32_t ulCount) {
    zolQuickSort<kForm>(ppullNumbers, ulCount, [](const uint64_t* a, const uint64_t* b) { return *a < *b; });
}
