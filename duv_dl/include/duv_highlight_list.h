/* The highlight list: the result of highlighting one document, one element
 * per occurrence mapped back into it, in the order of the mapped
 * occurrences (neither sorted, merged nor de-duplicated). List type 100004.
 *
 * Every offset counts bytes from the first byte of the caller's document
 * buffer, a byte-order mark included: the occurrence [start, end) and the
 * context window [window start, window end) around it. The slot array has
 * the capacity the list was made with; appending never reallocates and is
 * refused (reason 7) beyond it.
 *
 * The iterator answers isAtFirst and setToPrevious from its position
 * alone; every other operation reads the list and first checks that the
 * list still exists (its body is valid), else raises reason 46. */
#ifndef DUV_HIGHLIGHT_LIST_H
#define DUV_HIGHLIGHT_LIST_H

#include <stdint.h>

#include "duv_list.h"

class DuvClHighlightElement {
public:
    DuvClHighlightElement()
        : iv_lKind(0), iv_ullStartOffset(0), iv_ullEndOffset(0), iv_ullWindowStart(0), iv_ullWindowEnd(0) {}
    virtual ~DuvClHighlightElement() = default;

    int32_t iv_lKind;
    uint64_t iv_ullStartOffset;
    uint64_t iv_ullEndOffset;
    uint64_t iv_ullWindowStart;
    uint64_t iv_ullWindowEnd;
};

class DuvClHighlightList : public DuvClListHandle {
public:
    enum : int32_t { LIST_TYPE = 100004 };

    /* No body yet: the maker calls attachNewBody before anything else. */
    DuvClHighlightList(DuvClErrorInfo* pclErrorInfo, uint64_t ullCapacity);
    ~DuvClHighlightList() override;

    uint64_t obtainNumberOfElements() const override { return iv_ullCount; }
    bool isOfListType(int32_t lListType) const override { return lListType == LIST_TYPE; }
    DuvClListIterator* createIterator() override;

    /* A new element (kind 0, offsets 0) behind the last. */
    DuvClHighlightElement& append();

    uint64_t getCapacity() const { return iv_ullCapacity; }
    DuvClHighlightElement& at(uint64_t ullIndex) const { return *iv_ppclSlots[ullIndex]; }

private:
    DuvClHighlightElement** iv_ppclSlots;
    uint64_t iv_ullCount;
    uint64_t iv_ullCapacity;
};

class DuvClHighlightListIterator : public DuvClListIterator {
public:
    explicit DuvClHighlightListIterator(DuvClHighlightList* pclList)
        : DuvClListIterator(pclList), iv_ullPosition(0) {}

    bool isAtFirst() const override { return iv_ullPosition == 0; }
    bool isAtLast() const override;
    bool isValid() const override;
    bool setToFirst() override;
    bool setToLast() override;
    bool setToNext(uint64_t ullCount) override;
    bool setToPrevious(uint64_t ullCount) override;

    uint64_t getPosition() const { return iv_ullPosition; }
    /* The element at the position (the iterator must be valid). */
    DuvClHighlightElement& element() const;

private:
    /* Reason 46 once the list is deleted. */
    const DuvClHighlightList& list() const;

    uint64_t iv_ullPosition;
};

#endif
