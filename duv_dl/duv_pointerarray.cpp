#define DUV_SOURCE "duv_dl/duv_pointerarray"
#include "duv_pointerarray.h"

#include <string.h>

#include "duv_exception.h"
#include "duv_memory.h"

namespace {

/* Room for n items of a size; never a zero-byte request, which the
 * allocator may answer with null. */
void* allocateItems(uint64_t ullItems, size_t ulSize) {
    return duvAllocate(static_cast<size_t>(ullItems == 0 ? 1 : ullItems) * ulSize);
}

}  // namespace

DuvClPointerArray::DuvClPointerArray(uint64_t ullCapacity)
    : iv_ppclSlots(
          static_cast<DuvClMappedElement**>(allocateItems(ullCapacity, sizeof(DuvClMappedElement*)))),
      iv_ullCount(0),
      iv_ullCapacity(ullCapacity) {
    for (uint64_t i = 0; i < ullCapacity; ++i) iv_ppclSlots[i] = nullptr;
}

DuvClPointerArray::~DuvClPointerArray() {
    for (uint64_t i = 0; i < iv_ullCount; ++i) duvDelete(iv_ppclSlots[i]);
    ZolClMemoryManager::free(iv_ppclSlots);
}

void DuvClPointerArray::addElement(int32_t lKind, uint64_t ullPosition, uint64_t ullLength) {
    if (iv_ullCount >= iv_ullCapacity) {
        DuvClException clException(DuvEnReasonCode_Unexpected_error, "mapped element beyond the capacity");
        DUV_THROW(clException);
    }
    iv_ppclSlots[iv_ullCount] = duvNew<DuvClMappedElement>(lKind, ullPosition, ullLength);
    ++iv_ullCount;
}

DuvClFieldNumberArray::DuvClFieldNumberArray(uint64_t ullCapacity)
    : iv_pusNumbers(static_cast<DuvTyFieldNumber*>(allocateItems(ullCapacity, sizeof(DuvTyFieldNumber)))),
      iv_ullCount(0),
      iv_ullCapacity(ullCapacity) {}

DuvClFieldNumberArray::~DuvClFieldNumberArray() { ZolClMemoryManager::free(iv_pusNumbers); }

bool DuvClFieldNumberArray::contains(DuvTyFieldNumber usNumber) const {
    for (uint64_t i = 0; i < iv_ullCount; ++i)
        if (iv_pusNumbers[i] == usNumber) return true;
    return false;
}

void DuvClFieldNumberArray::addUnique(DuvTyFieldNumber usNumber) {
    if (contains(usNumber)) return;
    if (iv_ullCount >= iv_ullCapacity) {
        const auto ullCapacity = static_cast<uint64_t>(static_cast<float>(iv_ullCapacity) * 1.5f + 2.0f);
        iv_pusNumbers = static_cast<DuvTyFieldNumber*>(ZolClMemoryManager::realloc(
            iv_pusNumbers, static_cast<size_t>(ullCapacity) * sizeof(DuvTyFieldNumber)));
        iv_ullCapacity = ullCapacity;
    }
    iv_pusNumbers[iv_ullCount++] = usNumber;
}
