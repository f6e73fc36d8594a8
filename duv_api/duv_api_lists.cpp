// The list and iterator exports. An iterator may outlive its list: then
// its queries answer false without calling into the list, and deleting it
// frees it and gives 16 (there is no error information left to report into).
#define DUV_SOURCE "duv_api/duv_api_lists"

#include "duv_frame.h"
#include "duv_list.h"

namespace {

// A null list gives a null error information. The list exports pass that to duvFrame and then use
// the handle in their body with no check of their own, so they rely on the frame not to run the
// body in that case.
DuvClErrorInfo* errorInfoOf(DuvTyListHandle hList) {
    return hList != nullptr ? hList->getErrorInfo() : nullptr;
}

// Tests the handle first and then the list behind it, so the queries and moves below can join it
// with && and never reach an iterator whose list is gone.
bool usable(DuvTyIteratorHandle hIterator) { return hIterator != nullptr && hIterator->hasList(); }

DuvTyFlag flagOf(bool f) { return f ? 1 : 0; }

}  // namespace

// The error information is fetched while the list still exists, since the handle can't be asked
// once duvDelete has run. The caller's variable is set to null afterwards, so a second delete
// through the same variable finds a null handle.
DuvEnReturnCode duvHandleDeleteList(DuvTyListHandle* phList) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phList != nullptr ? errorInfoOf(*phList) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phList);
        *phList = nullptr;
    });
}

DuvEnReturnCode duvListObtainNumberOfElements(DuvTyListHandle hList, uint64_t* pullCount) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hList), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pullCount == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *pullCount = hList->obtainNumberOfElements();
    });
}

DuvEnReturnCode duvHandleNewIterator(DuvTyListHandle hList, DuvTyIteratorHandle* phIterator) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hList), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        // The variable is set to null before the iterator is made. If createIterator throws, the
        // caller is left with null and not with an old pointer.
        if (phIterator == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phIterator = nullptr;
        *phIterator = hList->createIterator();
    });
}

DuvEnReturnCode duvHandleDeleteIterator(DuvTyIteratorHandle* phIterator) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (phIterator == nullptr || *phIterator == nullptr) return DuvEnReturnCode_Error_Handle;
    // hasList() has to be asked before getList() is followed below. Without a list there is no
    // error information to open a frame on, so this branch frees the iterator by itself.
    if (!(*phIterator)->hasList()) {
        duvDelete(*phIterator);
        *phIterator = nullptr;
        // This code comes back although the iterator was freed. A caller can tell the two cases
        // apart by its variable, which is null now.
        return DuvEnReturnCode_Error_Handle;
    }
    return duvFrame((*phIterator)->getList()->getErrorInfo(), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) {
                        duvDelete(*phIterator);
                        *phIterator = nullptr;
                    });
}

DuvTyFlag duvListIteratorIsValid(DuvTyIteratorHandle hIterator) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return flagOf(usable(hIterator) && hIterator->isValid());
}

DuvTyFlag duvListIteratorIsAtFirst(DuvTyIteratorHandle hIterator) {
    return flagOf(usable(hIterator) && hIterator->isAtFirst());
}

DuvTyFlag duvListIteratorIsAtLast(DuvTyIteratorHandle hIterator) {
    return flagOf(usable(hIterator) && hIterator->isAtLast());
}

DuvTyFlag duvListIteratorSetToFirst(DuvTyIteratorHandle hIterator) {
    return flagOf(usable(hIterator) && hIterator->setToFirst());
}

DuvTyFlag duvListIteratorSetToLast(DuvTyIteratorHandle hIterator) {
    return flagOf(usable(hIterator) && hIterator->setToLast());
}

// The flag is 1 only if the iterator has its list and the move itself reports true. The count is
// passed on unchecked, so its limits are those of setToNext.
DuvTyFlag duvListIteratorSetToNext(DuvTyIteratorHandle hIterator, uint64_t ullCount) {
    return flagOf(usable(hIterator) && hIterator->setToNext(ullCount));
}

DuvTyFlag duvListIteratorSetToPrevious(DuvTyIteratorHandle hIterator, uint64_t ullCount) {
    return flagOf(usable(hIterator) && hIterator->setToPrevious(ullCount));
}
