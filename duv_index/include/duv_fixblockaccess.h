/* Block access for maps with fixed-size names of L bytes.
 *
 * Name k is the L bytes at k * L, its number in slot k; the block holds at
 * most C = 32768 / (L + 8) entries, and its count is found from the slots
 * alone (the first non-zero one from slot C - 1 towards slot 0). No slot
 * beyond C - 1 is ever read: when 32768 - C(L + 8) < 8, "slot C" overlaps
 * the end of name C - 1. The current slot is the entry being read, and
 * while filling the next free one. The search key (length and name) is
 * the name a map's in-block search looks for.
 *
 * Raises: 17 (checking read, short block, empty context), 18 (failed or
 * short write, the file name; the content is kept), 302 (a name length
 * other than L: empty from the room test, the name from the append; nothing
 * stored), 6 (an append to a full block). */
#ifndef DUV_FIXBLOCKACCESS_H
#define DUV_FIXBLOCKACCESS_H

#include <stdint.h>
#include <string.h>

#include "duv_docmapblock.h"
#include "duv_origin.h"

#define DUV_FIXBLOCK_HERE DUV_ORIGIN("duv_index/include/duv_fixblockaccess", __LINE__)

class DuvClDocMapBlockFix : public DuvClDocMapBlock {
public:
    explicit DuvClDocMapBlockFix(uint16_t usNameSize)
        : DuvClDocMapBlock(KIND_FIX),
          iv_usNameSize(usNameSize),
          iv_ulNameSize(usNameSize),
          iv_ulCapacity(duvFixBlockCapacity(usNameSize)),
          iv_ulSlot(0),
          iv_pbSearchName(nullptr),
          iv_usSearchLength(0) {}
    ~DuvClDocMapBlockFix() override = default;

    uint16_t getNameSize() const { return iv_usNameSize; }
    uint32_t getCapacity() const { return iv_ulCapacity; }

    /* Empty block, current slot 0. */
    void reset() {
        clear();
        iv_ulSlot = 0;
    }

    /* Reads 32768 bytes at the descriptor's position. A short read gives
     * count 0 (no block); otherwise the count is found and the current slot
     * is slot 0. */
    uint32_t loadBlock(int32_t lFd) {
        iv_ulSlot = 0;
        if (!readBlock(lFd)) return 0;
        countEntries();
        return iv_ulCount;
    }
    /* As loadBlock, for a block that must exist: a short read is 17. */
    uint32_t loadBlockChecked(int32_t lFd) {
        iv_ulSlot = 0;
        if (!readBlock(lFd)) duvThrowBlockError(DuvEnReasonCode_Io_read_error, nullptr, DUV_FIXBLOCK_HERE);
        countEntries();
        return iv_ulCount;
    }

    /* Reading: the current entry, while hasEntry(); any entry below the
     * count by its index. */
    bool hasEntry() const { return iv_ulSlot < iv_ulCount; }
    uint32_t getIndex() const { return iv_ulSlot; }
    uint64_t getNumber() const { return getSlotNumber(iv_ulSlot); }
    const uint8_t* getName() const { return getNameAt(iv_ulSlot); }
    uint64_t getNumberAt(uint32_t ulIndex) const { return getSlotNumber(ulIndex); }
    const uint8_t* getNameAt(uint32_t ulIndex) const { return iv_pbBuffer + ulIndex * iv_ulNameSize; }
    void next() { ++iv_ulSlot; }
    /* Makes entry ulIndex current; an index beyond the count stops at it. */
    void setIndex(uint32_t ulIndex) { iv_ulSlot = ulIndex < iv_ulCount ? ulIndex : iv_ulCount; }
    void rewind() { iv_ulSlot = 0; }
    /* Behind the last entry, where appends continue. */
    void moveToEnd() { iv_ulSlot = iv_ulCount; }

    void setSearchKey(const uint8_t* pbName, uint16_t usLength) {
        iv_pbSearchName = pbName;
        iv_usSearchLength = usLength;
    }
    const uint8_t* getSearchName() const { return iv_pbSearchName; }
    uint16_t getSearchLength() const { return iv_usSearchLength; }

    /* Whether another entry fits; a length other than L is 302. */
    bool hasRoom(uint16_t usLength) const {
        if (usLength != iv_usNameSize)
            duvThrowBlockError(DuvEnReasonCode_Docmap_invalid_docid, nullptr, DUV_FIXBLOCK_HERE);
        return iv_ulSlot < iv_ulCapacity;
    }

    /* Stores the entry in the current slot and moves on; answers where its
     * name bytes lie. */
    const uint8_t* appendEntry(uint64_t ullNumber, const uint8_t* pbName, uint16_t usLength) {
        if (usLength != iv_usNameSize)
            duvThrowBlockNameError(DuvEnReasonCode_Docmap_invalid_docid, pbName, usLength, DUV_FIXBLOCK_HERE);
        if (iv_ulSlot >= iv_ulCapacity)
            duvThrowBlockError(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_FIXBLOCK_HERE);
        uint8_t* pbStored = iv_pbBuffer + iv_ulSlot * iv_ulNameSize;
        memcpy(pbStored, pbName, iv_ulNameSize);
        setSlotNumber(iv_ulSlot, ullNumber);
        ++iv_ulSlot;
        ++iv_ulCount;
        return pbStored;
    }

    /* Writes the block; after a whole write the block is reset. */
    void writeBlock(int32_t lFd, const char* pszFileName) {
        writeWhole(lFd, pszFileName, DUV_FIXBLOCK_HERE);
        reset();
    }
    /* The same, giving first the number of the last entry appended. */
    void writeBlock(int32_t lFd, const char* pszFileName, uint64_t& ullHighestNumber) {
        writeWhole(lFd, pszFileName, DUV_FIXBLOCK_HERE);
        ullHighestNumber = getNumberBefore(iv_ulSlot);
        reset();
    }

private:
    void countEntries() {
        uint32_t ulSlot = iv_ulCapacity;
        while (ulSlot > 0 && getSlotNumber(ulSlot - 1) == 0) --ulSlot;
        iv_ulCount = ulSlot;
    }

    uint16_t iv_usNameSize;
    uint32_t iv_ulNameSize; /* L again, for the offset arithmetic */
    uint32_t iv_ulCapacity;
    uint32_t iv_ulSlot;
    const uint8_t* iv_pbSearchName;
    uint16_t iv_usSearchLength;
};

#endif
