/* The small containers of highlighting.
 *
 * DuvClMappedElement: one range of text in text positions (one position
 * per character as the index's normalizer measures it): an occurrence
 * located in the collected text (kind 0), or a range an offset mapper
 * recorded in the document text (100000 character data, 100001 comment,
 * 100002 start tag, 100003 processing instruction).
 *
 * DuvClPointerArray: owned mapped elements in the order of adding, with a
 * capacity fixed at construction. Its users add at most one element per
 * occurrence; adding beyond the capacity is refused (reason 7) rather than
 * written past the slots. DuvClPointerArrayIterator is a read position
 * that its readers compare with the count themselves.
 *
 * DuvClFieldNumberArray: field numbers without duplicates in the order of
 * adding; a full array grows to capacity * 1.5 + 2 (single precision, cut:
 * 10, 17, 27, 42). It holds the few fields a caller names, so it is
 * searched linearly. */
#ifndef DUV_POINTERARRAY_H
#define DUV_POINTERARRAY_H

#include <stdint.h>

#include "duvapi.h"

enum DuvEnMappedKind : int32_t {
    DuvEnMappedKind_Occurrence = 0,
    DuvEnMappedKind_CharacterData = 100000,
    DuvEnMappedKind_Comment = 100001,
    DuvEnMappedKind_StartTag = 100002,
    DuvEnMappedKind_ProcessingInstruction = 100003
};

class DuvClMappedElement {
public:
    DuvClMappedElement(int32_t lKind, uint64_t ullPosition, uint64_t ullLength)
        : iv_lKind(lKind), iv_ullPosition(ullPosition), iv_ullLength(ullLength) {}
    virtual ~DuvClMappedElement() = default;

    int32_t iv_lKind;
    uint64_t iv_ullPosition;
    uint64_t iv_ullLength;
};

class DuvClPointerArray {
public:
    explicit DuvClPointerArray(uint64_t ullCapacity);
    virtual ~DuvClPointerArray();
    DuvClPointerArray(const DuvClPointerArray&) = delete;
    DuvClPointerArray& operator=(const DuvClPointerArray&) = delete;

    void addElement(int32_t lKind, uint64_t ullPosition, uint64_t ullLength);

    uint64_t getCount() const { return iv_ullCount; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    const DuvClMappedElement& at(uint64_t ullIndex) const { return *iv_ppclSlots[ullIndex]; }

private:
    DuvClMappedElement** iv_ppclSlots;
    uint64_t iv_ullCount;
    uint64_t iv_ullCapacity;
};

class DuvClPointerArrayIterator {
public:
    explicit DuvClPointerArrayIterator(const DuvClPointerArray& array)
        : iv_pclArray(&array), iv_ullPosition(0) {}
    virtual ~DuvClPointerArrayIterator() = default;

    bool isAtEnd() const { return iv_ullPosition >= iv_pclArray->getCount(); }
    const DuvClMappedElement& current() const { return iv_pclArray->at(iv_ullPosition); }
    void next() { ++iv_ullPosition; }

    const DuvClPointerArray* iv_pclArray;
    uint64_t iv_ullPosition;
};

class DuvClFieldNumberArray {
public:
    explicit DuvClFieldNumberArray(uint64_t ullCapacity);
    virtual ~DuvClFieldNumberArray();
    DuvClFieldNumberArray(const DuvClFieldNumberArray&) = delete;
    DuvClFieldNumberArray& operator=(const DuvClFieldNumberArray&) = delete;

    bool contains(DuvTyFieldNumber usNumber) const;
    void addUnique(DuvTyFieldNumber usNumber);

    bool isEmpty() const { return iv_ullCount == 0; }
    uint64_t getCount() const { return iv_ullCount; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    DuvTyFieldNumber at(uint64_t ullIndex) const { return iv_pusNumbers[ullIndex]; }

private:
    DuvTyFieldNumber* iv_pusNumbers;
    uint64_t iv_ullCount;
    uint64_t iv_ullCapacity;
};

#endif
