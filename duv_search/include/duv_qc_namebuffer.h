/* The field lists of a search term: arrays of name entries with their
 * capacity and the count in use. A list grows by 10 entries when an entry
 * is added to a full list, moving its entries across unchanged; emptying
 * it keeps the array and every entry's buffer for the names to come. An
 * entry keeps its buffer for a new name that fits with its terminating
 * zero, else it takes a buffer of the name's length + 1. */
#ifndef DUV_QC_NAMEBUFFER_H
#define DUV_QC_NAMEBUFFER_H

#include <stdint.h>

#include <new>

#include "duv_memory.h"

/* A zero-terminated name in a buffer of the library's memory. */
class DuvClQcNameBuffer {
public:
    DuvClQcNameBuffer() : iv_pszName(nullptr), iv_ullSize(0) {}
    virtual ~DuvClQcNameBuffer();
    DuvClQcNameBuffer(const DuvClQcNameBuffer&) = delete;
    DuvClQcNameBuffer& operator=(const DuvClQcNameBuffer&) = delete;

    /* Fills the buffer with zero bytes. */
    virtual void clear();
    void setName(const char* pszName);
    /* Takes the other entry's buffer over; the other is left without one. */
    void takeOver(DuvClQcNameBuffer& other);

    const char* getName() const { return iv_pszName != nullptr ? iv_pszName : ""; }
    uint64_t getSize() const { return iv_ullSize; }

private:
    char* iv_pszName;
    uint64_t iv_ullSize;
};

/* A field name with its ranking weight. */
class DuvClQcWeightedNameBuffer : public DuvClQcNameBuffer {
public:
    DuvClQcWeightedNameBuffer() : iv_sWeight(0) {}
    ~DuvClQcWeightedNameBuffer() override;

    void setWeight(int16_t sWeight) { iv_sWeight = sWeight; }
    int16_t getWeight() const { return iv_sWeight; }
    void takeOver(DuvClQcWeightedNameBuffer& other) {
        DuvClQcNameBuffer::takeOver(other);
        iv_sWeight = other.iv_sWeight;
    }

private:
    int16_t iv_sWeight;
};

template <class Entry>
class DuvClQcNameList {
public:
    enum : uint64_t { GROWTH = 10 };

    explicit DuvClQcNameList(uint64_t ullCapacity)
        : iv_pEntries(makeEntries(ullCapacity)), iv_ullCapacity(ullCapacity), iv_ullCount(0) {}
    ~DuvClQcNameList() { releaseEntries(iv_pEntries, iv_ullCapacity); }
    DuvClQcNameList(const DuvClQcNameList&) = delete;
    DuvClQcNameList& operator=(const DuvClQcNameList&) = delete;

    /* The new last entry, holding the name. */
    Entry& add(const char* pszName) {
        if (iv_ullCount == iv_ullCapacity) grow();
        Entry& entry = iv_pEntries[iv_ullCount];
        entry.setName(pszName);
        ++iv_ullCount;
        return entry;
    }
    void empty() {
        for (uint64_t i = 0; i < iv_ullCount; ++i) iv_pEntries[i].clear();
        iv_ullCount = 0;
    }

    uint64_t getCount() const { return iv_ullCount; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    const Entry& operator[](uint64_t i) const { return iv_pEntries[i]; }

private:
    static Entry* makeEntries(uint64_t ullCount) {
        Entry* pEntries = static_cast<Entry*>(duvAllocate(ullCount * sizeof(Entry)));
        for (uint64_t i = 0; i < ullCount; ++i) new (&pEntries[i]) Entry();
        return pEntries;
    }
    static void releaseEntries(Entry* pEntries, uint64_t ullCount) noexcept {
        for (uint64_t i = 0; i < ullCount; ++i) pEntries[i].~Entry();
        ZolClMemoryManager::free(pEntries);
    }
    void grow() {
        const uint64_t ullCapacity = iv_ullCapacity + GROWTH;
        Entry* pEntries = makeEntries(ullCapacity);
        for (uint64_t i = 0; i < iv_ullCapacity; ++i) pEntries[i].takeOver(iv_pEntries[i]);
        releaseEntries(iv_pEntries, iv_ullCapacity);
        iv_pEntries = pEntries;
        iv_ullCapacity = ullCapacity;
    }

    Entry* iv_pEntries;
    uint64_t iv_ullCapacity;
    uint64_t iv_ullCount;
};

#endif
