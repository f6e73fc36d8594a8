// The element table and the hash index of a name map.
#define DUV_SOURCE "duv_common/duv_map_htab"

#include <string.h>

#include <algorithm>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_namemap.h"

// Holds the element's number, not its address, because the table may move its elements when it
// grows.
struct DuvClMapHashIndex::Node {
    uint32_t ulNumber;
    Node* pstNext;
};

DuvClMapElementTable::DuvClMapElementTable(uint64_t ullGrowthStep, uint64_t ullMaximum)
    : iv_pstElements(nullptr),
      iv_ullGrowthStep(ullGrowthStep),
      iv_ullCapacity(0),
      iv_ullMaximum(ullMaximum),
      iv_ulNextNumber(1) {}

DuvClMapElementTable::~DuvClMapElementTable() {
    reset();
    ZolClMemoryManager::free(iv_pstElements);
}

DuvStMapElement& DuvClMapElementTable::addElement(const unsigned char* pbName, uint64_t ullLength) {
    if (iv_ulNextNumber > iv_ullMaximum) {
        DuvClException clException(DuvEnReasonCode_Map_out_of_range, nullptr);
        DUV_THROW(clException);
    }
    // The array grows by one step at a time, capped at the maximum: step 100 and maximum 250 give
    // 100, 200, then 250, and element 251 throws above. Growth may move the array, so earlier
    // element references become invalid.
    if (iv_ulNextNumber > iv_ullCapacity) {
        const uint64_t ullCapacity = iv_pstElements == nullptr
                                         ? iv_ullGrowthStep
                                         : std::min(iv_ullMaximum, iv_ullCapacity + iv_ullGrowthStep);
        iv_pstElements = static_cast<DuvStMapElement*>(
            ZolClMemoryManager::realloc(iv_pstElements, ullCapacity * sizeof(DuvStMapElement)));
        iv_ullCapacity = ullCapacity;
    }
    unsigned char* pbCopy = nullptr;
    if (ullLength != 0) {
        // The name is copied before the element is filled and counted, so a throwing allocation
        // leaves the count as it was.
        pbCopy = static_cast<unsigned char*>(duvAllocate(ullLength));
        memcpy(pbCopy, pbName, ullLength);
    }
    // Numbers start at 1 and slots at 0, so element n lies in slot n - 1.
    DuvStMapElement& element = iv_pstElements[iv_ulNextNumber - 1];
    element.pbName = pbCopy;
    element.ullLength = ullLength;
    element.ulNumber = iv_ulNextNumber;
    element.ulHash = 0;
    ++iv_ulNextNumber;
    return element;
}

// Undoes the latest addElement, and its number is given out again. The element must not be in the
// hash index, where its node would then point at the wrong name.
void DuvClMapElementTable::dropLast() {
    if (iv_ulNextNumber == 1) return;
    --iv_ulNextNumber;
    ZolClMemoryManager::free(iv_pstElements[iv_ulNextNumber - 1].pbName);
}

// Frees the names but keeps the array and its capacity for refilling.
void DuvClMapElementTable::reset() {
    for (uint32_t i = 0; i + 1 < iv_ulNextNumber; ++i) ZolClMemoryManager::free(iv_pstElements[i].pbName);
    iv_ulNextNumber = 1;
}

DuvClMapHashIndex::~DuvClMapHashIndex() {
    reset();
    ZolClMemoryManager::free(iv_ppstBuckets);
}

// Adds each byte shifted by its position, the shift going from 0 to 22 and round again: "ab" gives
// 97 + 98 * 2 = 293, "ba" gives 292. Map files store these values, so a changed formula would no
// longer find names loaded from existing files.
uint32_t DuvClMapHashIndex::hashName(const unsigned char* pbName, uint64_t ullLength) {
    uint32_t ulHash = 0;
    uint32_t ulShift = 0;
    for (uint64_t i = 0; i < ullLength; ++i) {
        ulHash += static_cast<uint32_t>(pbName[i]) << ulShift;
        ulShift = (ulShift + 1) % 23;
    }
    return ulHash;
}

void DuvClMapHashIndex::allocate() {
    if (iv_ppstBuckets != nullptr) return;
    iv_ppstBuckets = static_cast<Node**>(duvAllocate(iv_ullBuckets * sizeof(Node*)));
    memset(iv_ppstBuckets, 0, iv_ullBuckets * sizeof(Node*));
}

// Returns 0 if there is no match. The cheap hash and length tests come before memcmp, and an empty
// name matches nothing.
uint32_t DuvClMapHashIndex::findNumber(const DuvClMapElementTable& table, const unsigned char* pbName,
                                       uint64_t ullLength) const {
    const uint32_t ulHash = hashName(pbName, ullLength);
    for (const Node* p = iv_ppstBuckets[ulHash % iv_ullBuckets]; p != nullptr; p = p->pstNext) {
        const DuvStMapElement& element = table.getElement(p->ulNumber);
        if (element.ulHash == ulHash && element.ullLength != 0 && element.ullLength == ullLength &&
            memcmp(element.pbName, pbName, ullLength) == 0)
            return p->ulNumber;
    }
    return 0;
}

// Does not look for duplicates; obtainOrAddNumber searches first.
void DuvClMapHashIndex::insertElement(DuvStMapElement& element, bool fComputeHash) {
    if (fComputeHash) element.ulHash = hashName(element.pbName, element.ullLength);
    // Allocated before the chain is touched, so a throw leaves the bucket intact.
    Node* pstNode = static_cast<Node*>(duvAllocate(sizeof(Node)));
    Node*& rpstHead = iv_ppstBuckets[element.ulHash % iv_ullBuckets];
    pstNode->ulNumber = element.ulNumber;
    pstNode->pstNext = rpstHead;
    rpstHead = pstNode;
}

void DuvClMapHashIndex::reset() {
    if (iv_ppstBuckets == nullptr) return;
    for (uint64_t i = 0; i < iv_ullBuckets; ++i) {
        for (Node* p = iv_ppstBuckets[i]; p != nullptr;) {
            // Saved first, because the node is gone after the free.
            Node* pstNext = p->pstNext;
            ZolClMemoryManager::free(p);
            p = pstNext;
        }
        iv_ppstBuckets[i] = nullptr;
    }
}
