// Keeps highlight elements in an array of pointers whose size is fixed at construction, and walks
// them with an iterator that is no more than a zero-based position. The list owns its elements:
// append creates them and the destructor frees them. The iterator asks its list for the count
// whenever it needs one, and a step that cannot be made leaves the position unchanged.
#define DUV_SOURCE "duv_dl/duv_highlight_list"
#include "duv_highlight_list.h"

#include "duv_exception.h"
#include "duv_memory.h"

DuvClHighlightList::DuvClHighlightList(DuvClErrorInfo* pclErrorInfo, uint64_t ullCapacity)
    : DuvClListHandle(LIST_TYPE, pclErrorInfo),
      iv_ppclSlots(nullptr),
      iv_ullCount(0),
      iv_ullCapacity(ullCapacity) {
    // A capacity of 0 still gets one slot allocated, but iv_ullCapacity stays 0, so append refuses
    // the first element.
    const uint64_t ullSlots = ullCapacity > 0 ? ullCapacity : 1;
    iv_ppclSlots =
        static_cast<DuvClHighlightElement**>(duvAllocate(static_cast<size_t>(ullSlots) * sizeof(void*)));
    for (uint64_t i = 0; i < ullSlots; ++i) iv_ppclSlots[i] = nullptr;
}

DuvClHighlightList::~DuvClHighlightList() {
    for (uint64_t i = 0; i < iv_ullCount; ++i) duvDelete(iv_ppclSlots[i]);
    ZolClMemoryManager::free(iv_ppclSlots);
}

DuvClListIterator* DuvClHighlightList::createIterator() { return duvNew<DuvClHighlightListIterator>(this); }

// The element is created before the count grows, so a failed allocation leaves the list unchanged.
// The array never moves and elements are allocated singly, so the returned reference holds until
// the list is destroyed.
DuvClHighlightElement& DuvClHighlightList::append() {
    if (iv_ullCount >= iv_ullCapacity) {
        DuvClException clException(DuvEnReasonCode_Unexpected_error, "highlight element beyond the capacity");
        DUV_THROW(clException);
    }
    DuvClHighlightElement* pclElement = duvNew<DuvClHighlightElement>();
    iv_ppclSlots[iv_ullCount++] = pclElement;
    return *pclElement;
}

const DuvClHighlightList& DuvClHighlightListIterator::list() const {
    if (!hasList()) {
        DuvClException clException(DuvEnReasonCode_Iterator_invalid, nullptr);
        duvThrow(clException, DUV_AT(360));
    }
    return *static_cast<const DuvClHighlightList*>(getList());
}

bool DuvClHighlightListIterator::isAtLast() const {
    const uint64_t ullCount = list().obtainNumberOfElements();
    // Without the test for an empty list, 0 - 1 would wrap to the largest position.
    return ullCount > 0 && iv_ullPosition == ullCount - 1;
}

bool DuvClHighlightListIterator::isValid() const { return iv_ullPosition < list().obtainNumberOfElements(); }

bool DuvClHighlightListIterator::setToFirst() {
    iv_ullPosition = 0;
    return isValid();
}

bool DuvClHighlightListIterator::setToLast() {
    const uint64_t ullCount = list().obtainNumberOfElements();
    if (ullCount == 0) {
        iv_ullPosition = 0;
        return false;
    }
    iv_ullPosition = ullCount - 1;
    return true;
}

/* n < count - position: a step that would pass the end, however large,
 * never wraps round to a small position. */
bool DuvClHighlightListIterator::setToNext(uint64_t ullCount) {
    const uint64_t ullElements = list().obtainNumberOfElements();
    // With 5 elements and position 3, a step of 1 reaches 4; a step of 2 is refused and the
    // position stays 3.
    if (iv_ullPosition >= ullElements || ullCount >= ullElements - iv_ullPosition) return false;
    iv_ullPosition += ullCount;
    return true;
}

bool DuvClHighlightListIterator::setToPrevious(uint64_t ullCount) {
    if (iv_ullPosition < ullCount) return false;
    iv_ullPosition -= ullCount;
    return true;
}

// Needs a valid position; in an empty list even position 0 names no element.
DuvClHighlightElement& DuvClHighlightListIterator::element() const { return list().at(iv_ullPosition); }
