/*
 * Lets a list handle and its iterators share one counted body: the last release deletes it, and a
 * dying handle invalidates it first for iterators still attached.
 */
#include "duv_list.h"

#include "duv_memory.h"

DuvClListBody::~DuvClListBody() = default;

void DuvClListBody::release(DuvClListBody* pclBody) noexcept {
    if (pclBody == nullptr || --pclBody->iv_ulCount != 0) return;
    duvDelete(pclBody);
}

DuvClListHandle::~DuvClListHandle() {
    if (iv_pclBody != nullptr) iv_pclBody->invalidate();
    releaseBody();
}

void DuvClListHandle::attachNewBody() {
    // Allocated before the old body is released, so a throwing allocation leaves the handle
    // unchanged.
    DuvClListBody* pclBody = DuvClListBody::acquire(duvNew<DuvClListBody>());
    releaseBody();
    iv_pclBody = pclBody;
}

void DuvClListHandle::releaseBody() {
    DuvClListBody::release(iv_pclBody);
    iv_pclBody = nullptr;
}

DuvClListIterator::~DuvClListIterator() { DuvClListBody::release(iv_pclBody); }
