// Gathers segment boundaries and field ranges of a text as offsets in linked lists, then turns
// them into the flat arrays of one record. The order of calls is reset, then addSegment and
// addField as often as needed, then build with the address of the text. Nodes and arrays come from
// the caller's pool and are not freed here, so the record is good no longer than that pool and the
// text.
#define DUV_SOURCE "duv_index/duv_boundary_info"

#include <string.h>

#include <utility>

#include "duv_kernel_interface.h"
#include "zol_mempool.h"
#include "zol_qsort.h"

namespace {

// Compared as integers, because < on pointers into different objects has no specified result.
bool below(const char* a, const char* b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// An array of n elements from the pool; null for none.
template <class T>
T* newArray(ZolClMemoryPool& pool, uint64_t n) {
    // The elements are uninitialized; the caller has to fill every one.
    return n != 0 ? static_cast<T*>(pool.allocate(n * sizeof(T))) : nullptr;
}

template <class Node>
Node* newNode(ZolClMemoryPool& pool) {
    // No constructor runs, so Node must be plain data for which all zero bytes are a valid start.
    Node* pNode = static_cast<Node*>(pool.allocate(sizeof(Node)));
    memset(pNode, 0, sizeof *pNode);
    return pNode;
}

}  // namespace

void DuvClBoundaryInfo::reset() {
    memset(&iv_stRecord, 0, sizeof iv_stRecord);
    iv_pIndicators = nullptr;
    iv_ullSegmentIndicators = 0;
    iv_pPositions = nullptr;
    iv_ullSegmentPositions = 0;
    iv_pFields = nullptr;
    iv_ullFields = 0;
}

void DuvClBoundaryInfo::addSegment(ZolClMemoryPool& pool, DuvTySegmentIndicator usIndicator,
                                   uint32_t ulPosition) {
    // Both nodes are allocated before either is linked, so an exception from the pool leaves the
    // two lists equally long. Nodes at the same depth belong to the same segment, which build
    // relies on.
    SegmentIndicatorNode* pIndicator = newNode<SegmentIndicatorNode>(pool);
    SegmentPositionNode* pPosition = newNode<SegmentPositionNode>(pool);
    pIndicator->usIndicator = usIndicator;
    pIndicator->pNext = iv_pIndicators;
    iv_pIndicators = pIndicator;
    ++iv_ullSegmentIndicators;
    pPosition->ullPosition = ulPosition;
    pPosition->pNext = iv_pPositions;
    iv_pPositions = pPosition;
    ++iv_ullSegmentPositions;
}

void DuvClBoundaryInfo::addField(ZolClMemoryPool& pool, DuvTyFieldNumber usField, uint32_t ulStart,
                                 uint32_t ulEnd) {
    FieldNode* pNode = newNode<FieldNode>(pool);
    pNode->stField.fld_number = static_cast<int16_t>(usField);
    // Offsets until build relocates them.
    pNode->stField.fld_start_ptr = reinterpret_cast<const char*>(static_cast<uintptr_t>(ulStart));
    pNode->stField.fld_end_ptr = reinterpret_cast<const char*>(static_cast<uintptr_t>(ulEnd));
    pNode->pNext = iv_pFields;
    iv_pFields = pNode;
    ++iv_ullFields;
}

void DuvClBoundaryInfo::build(ZolClMemoryPool& pool, const char* pchBase) {
    const uint64_t ullSegments = iv_ullSegmentPositions;
    iv_stRecord.delimiter_num = static_cast<int32_t>(ullSegments);
    int16_t* psIndicators = newArray<int16_t>(pool, ullSegments);
    // The lists run from newest to oldest, so filling from the back restores the order of the
    // calls: offsets added as 0, 40, 90 are met as 90, 40, 0 and land in slots 2, 1, 0.
    uint64_t i = ullSegments;
    for (const SegmentIndicatorNode* p = iv_pIndicators; p != nullptr && i != 0; p = p->pNext)
        psIndicators[--i] = static_cast<int16_t>(p->usIndicator);
    iv_stRecord.delimiter_NO = psIndicators;

    const char** ppchPositions = newArray<const char*>(pool, ullSegments);
    i = ullSegments;
    for (const SegmentPositionNode* p = iv_pPositions; p != nullptr; p = p->pNext)
        ppchPositions[--i] = pchBase + p->ullPosition;
    iv_stRecord.boundary_ptr = ppchPositions;

    iv_stRecord.fld_boundary_num = static_cast<int32_t>(iv_ullFields);
    HvkFieldBoundary* pstFields = newArray<HvkFieldBoundary>(pool, iv_ullFields);
    i = iv_ullFields;
    for (const FieldNode* p = iv_pFields; p != nullptr; p = p->pNext) {
        HvkFieldBoundary& stField = pstFields[--i];
        stField = p->stField;
        // The offset is read from the node and the pointer goes into the array's copy, so the node
        // keeps its offset.
        stField.fld_start_ptr = pchBase + reinterpret_cast<uintptr_t>(p->stField.fld_start_ptr);
        stField.fld_end_ptr = pchBase + reinterpret_cast<uintptr_t>(p->stField.fld_end_ptr);
    }
    iv_stRecord.fld_boundary = pstFields;

    // Sorts in place, so the record set above sees the result. Fields stay in the order they were
    // added.
    if (ullSegments > 0) sortSegments(ppchPositions, psIndicators, static_cast<int32_t>(ullSegments));
}

void DuvClBoundaryInfo::sortSegments(const char** ppchPositions, int16_t* psIndicators, int32_t lCount) {
    // The positions' form of the product's quicksort; each indicator moves
    // with its position.
    constexpr ZolStQuickSortForm kForm{true, false, false, false, 32};
    struct Ops {
        const char** ppchPositions;
        int16_t* psIndicators;
        const char* pchPivot;
        // Keeps the pointer, not the index: swaps may move the pivot's slot while the others are
        // still compared with it.
        void pick(int64_t k) { pchPivot = ppchPositions[k]; }
        bool belowPivot(int64_t i) const { return below(ppchPositions[i], pchPivot); }
        bool abovePivot(int64_t j) const { return below(pchPivot, ppchPositions[j]); }
        void swap(int64_t i, int64_t j) {
            std::swap(ppchPositions[i], ppchPositions[j]);
            std::swap(psIndicators[i], psIndicators[j]);
        }
    } ops{ppchPositions, psIndicators, nullptr};
    zolQuickSortBy<kForm>(lCount, ops);
}
