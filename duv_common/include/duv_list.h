/* The list framework: lists handed out in bulk (result lists, highlight
 * lists, the thesaurus library's term lists) and their iterators.
 *
 * A list and its iterators share a counted body. The list holds one
 * reference and marks the body not valid when it is destroyed; every
 * iterator holds one more, so an iterator that outlives its list still
 * finds the body and knows not to touch the list. The count is plain
 * (one thread per list) and 32-bit. */
#ifndef DUV_LIST_H
#define DUV_LIST_H

#include <stdint.h>

#include "duvapi.h"

class DuvClErrorInfo;

class DUV_EXPORT DuvClListBody {
public:
    DuvClListBody() : iv_ulCount(0), iv_fValid(1) {}
    virtual ~DuvClListBody();

    /* Counted references; release deletes the body at 0. */
    static DuvClListBody* acquire(DuvClListBody* pclBody) {
        if (pclBody != nullptr) ++pclBody->iv_ulCount;
        return pclBody;
    }
    static void release(DuvClListBody* pclBody) noexcept;

    bool isValid() const { return iv_fValid != 0; }
    void invalidate() { iv_fValid = 0; }
    uint32_t getCount() const { return iv_ulCount; }

private:
    uint32_t iv_ulCount;
    uint8_t iv_fValid;
};

class DuvClListIterator;

class DUV_EXPORT DuvClListHandle {
public:
    DuvClListHandle(int32_t lListType, DuvClErrorInfo* pclErrorInfo)
        : iv_pclBody(nullptr), iv_lListType(lListType), iv_pclErrorInfo(pclErrorInfo) {}
    /* Marks the body not valid and drops the list's reference. */
    virtual ~DuvClListHandle();
    DuvClListHandle(const DuvClListHandle&) = delete;
    DuvClListHandle& operator=(const DuvClListHandle&) = delete;

    /* A new valid body held by the list; the previous one is dropped. */
    virtual void attachNewBody();
    virtual uint64_t obtainNumberOfElements() const = 0;
    virtual bool isEmpty() const { return obtainNumberOfElements() == 0; }
    /* True for the list's own type code and those of the lists it derives from. */
    virtual bool isOfListType(int32_t lListType) const = 0;
    /* A new iterator, allocated through the memory manager. */
    virtual DuvClListIterator* createIterator() = 0;

    DuvClListBody* getBody() const { return iv_pclBody; }
    int32_t getListType() const { return iv_lListType; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }

protected:
    void releaseBody();

private:
    DuvClListBody* iv_pclBody;
    int32_t iv_lListType;
    DuvClErrorInfo* iv_pclErrorInfo;
};

class DUV_EXPORT DuvClListIterator {
public:
    /* Takes a reference to the list's body. */
    explicit DuvClListIterator(DuvClListHandle* pclList)
        : iv_pclList(pclList), iv_pclBody(DuvClListBody::acquire(pclList->getBody())) {}
    /* Drops the body reference; never touches the list. */
    virtual ~DuvClListIterator();
    DuvClListIterator(const DuvClListIterator&) = delete;
    DuvClListIterator& operator=(const DuvClListIterator&) = delete;

    virtual bool isAtFirst() const = 0;
    virtual bool isAtLast() const = 0;
    virtual bool isValid() const = 0;
    virtual bool setToFirst() = 0;
    virtual bool setToLast() = 0;
    virtual bool setToNext(uint64_t ullCount) = 0;
    virtual bool setToPrevious(uint64_t ullCount) = 0;

    /* The list still exists (its body is valid). */
    bool hasList() const { return iv_pclBody != nullptr && iv_pclBody->isValid(); }
    DuvClListHandle* getList() const { return iv_pclList; }

private:
    DuvClListHandle* iv_pclList;
    DuvClListBody* iv_pclBody;
};

#endif
