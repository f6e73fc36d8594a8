#include "duv_quicksort.h"

#include <string.h>

#include <utility>

#include "duv_memory.h"

namespace {

// Room for more pairs than log2 of any 32-bit count.
const int STACK = 64;

// The quicksort of the family over T, with Less(a, b) the order and Pivot
// a copy of the pivot element that swaps cannot change.
template <class T, class Pivot, class Less>
void quickSort(T* pElements, int64_t llCount, Pivot makePivot, Less less) {
    if (llCount < 2) return;
    int64_t allLow[STACK];
    int64_t allHigh[STACK];
    allLow[0] = 0;
    allHigh[0] = llCount - 1;
    int iTop = 1;
    while (iTop > 0) {
        --iTop;
        int64_t llLow = allLow[iTop];
        int64_t llHigh = allHigh[iTop];
        while (llLow < llHigh) {
            const auto pivot = makePivot(pElements[(llLow + llHigh + 1) / 2]);
            int64_t i = llLow;
            int64_t j = llHigh;
            do {
                while (less(pElements[i], pivot)) ++i;
                while (less(pivot, pElements[j])) --j;
                if (i <= j) {
                    std::swap(pElements[i], pElements[j]);
                    ++i;
                    --j;
                }
            } while (i < j);
            // The larger part waits on the stack; the smaller goes on here.
            if (j - llLow > llHigh - i) {
                if (j > llLow) {
                    allLow[iTop] = llLow;
                    allHigh[iTop] = j;
                    ++iTop;
                }
                llLow = i;
            } else {
                if (llHigh > i) {
                    allLow[iTop] = i;
                    allHigh[iTop] = llHigh;
                    ++iTop;
                }
                llHigh = j;
            }
        }
    }
}

uint64_t valueOf(const uint64_t* pull) { return *pull; }
uint64_t valueOf(uint64_t ull) { return ull; }

}  // namespace

void duvSortRecordPointers(uint8_t** ppbRecords, uint32_t ulCount, uint16_t usRecordSize,
                           uint16_t usKeySize) {
    if (ulCount < 2) return;
    const size_t ulKeyOffset = 10;
    uint8_t* pbPivot = static_cast<uint8_t*>(duvAllocate(usRecordSize));
    const auto makePivot = [&](const uint8_t* pbRecord) {
        memcpy(pbPivot, pbRecord, usRecordSize);
        return static_cast<const uint8_t*>(pbPivot);
    };
    const auto less = [&](const uint8_t* pbA, const uint8_t* pbB) {
        return memcmp(pbA + ulKeyOffset, pbB + ulKeyOffset, usKeySize) < 0;
    };
    quickSort<uint8_t*>(ppbRecords, ulCount, makePivot, less);
    ZolClMemoryManager::free(pbPivot);
}

void duvSortDocumentNumbers(uint64_t* pullNumbers, int32_t lCount) {
    quickSort<uint64_t>(
        pullNumbers, lCount, [](uint64_t ull) { return ull; }, [](uint64_t a, uint64_t b) { return a < b; });
}

void duvSortNumberPointers(const uint64_t** ppullNumbers, uint32_t ulCount) {
    quickSort<const uint64_t*>(
        ppullNumbers, ulCount, [](const uint64_t* p) { return *p; },
        [](auto a, auto b) { return valueOf(a) < valueOf(b); });
}
