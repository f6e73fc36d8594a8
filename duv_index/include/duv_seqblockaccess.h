/* Block access for maps with variable-length names.
 *
 * Entry k: a 2-byte length m and m name bytes, packed from offset 0; its
 * number in slot k. The reader's position is the current entry (name
 * position and number slot); while filling, the same position is the next
 * free name byte and the next free slot. A loaded block is checked entry
 * by entry: a length above the map's name size L, or a name that would
 * reach the next number slot, is reason 300, so no later step leaves the
 * buffer. Appends keep the fill rule f >= 2m + 20 (duv_docmaplayout.h).
 *
 * Raises: 17 (checking read, short block, empty context), 18 (failed or
 * short write, the file name; the content is kept), 300 (damaged entry),
 * 302 (a name longer than L, the name), 6 (an append without room). */
#ifndef DUV_SEQBLOCKACCESS_H
#define DUV_SEQBLOCKACCESS_H

#include <stdint.h>
#include <string.h>

#include "duv_docmapblock.h"
#include "duv_origin.h"

#define DUV_SEQBLOCK_HERE DUV_ORIGIN("duv_index/include/duv_seqblockaccess", __LINE__)

class DuvClDocMapBlockSeq : public DuvClDocMapBlock {
public:
    explicit DuvClDocMapBlockSeq(uint16_t usNameSize)
        : DuvClDocMapBlock(KIND_SEQ), iv_usNameSize(usNameSize), iv_ulNamePos(0), iv_ulSlot(0) {}
    ~DuvClDocMapBlockSeq() override = default;

    uint16_t getNameSize() const { return iv_usNameSize; }

    /* Empty block, positions on entry 0. */
    void reset() {
        clear();
        rewind();
    }

    /* Reads 32768 bytes at the descriptor's position. A short read gives
     * count 0 (no block); otherwise the entries are counted and checked
     * and the positions put on entry 0. pszFileName names the file in a
     * damage report. */
    uint32_t loadBlock(int32_t lFd, const char* pszFileName = nullptr) {
        rewind();
        if (!readBlock(lFd)) return 0;
        countEntries(pszFileName);
        return iv_ulCount;
    }
    /* As loadBlock, for a block that must exist: a short read is 17. */
    uint32_t loadBlockChecked(int32_t lFd, const char* pszFileName = nullptr) {
        rewind();
        if (!readBlock(lFd)) duvThrowBlockError(DuvEnReasonCode_Io_read_error, nullptr, DUV_SEQBLOCK_HERE);
        countEntries(pszFileName);
        return iv_ulCount;
    }

    /* Reading: the current entry, while hasEntry(). */
    bool hasEntry() const { return iv_ulSlot < iv_ulCount; }
    uint32_t getIndex() const { return iv_ulSlot; }
    uint64_t getNumber() const { return getSlotNumber(iv_ulSlot); }
    uint16_t getNameLength() const { return duvLoad16(iv_pbBuffer + iv_ulNamePos); }
    const uint8_t* getName() const { return iv_pbBuffer + iv_ulNamePos + 2; }
    void next() {
        iv_ulNamePos += 2u + getNameLength();
        ++iv_ulSlot;
    }
    /* Where every name of a checked block has one length (the block was
     * written in name order): decided true when the name is in it, the
     * positions on its entry, or false when it is not. Undecided for a
     * block of several lengths, the positions untouched. */
    bool findByLength(const uint8_t* pbName, uint16_t usLength, bool& fDecided) {
        fDecided = iv_ulShape != 0;
        if (!fDecided) return false;
        const uint32_t ulLength = iv_ulShape - 1;
        if (usLength != ulLength) return false;
        const uint32_t ulStride = 2u + ulLength;
        uint32_t ulLow = 0;
        uint32_t ulHigh = iv_ulCount;
        while (ulLow < ulHigh) {
            const uint32_t ulMid = ulLow + (ulHigh - ulLow) / 2;
            const int iCmp = memcmp(iv_pbBuffer + ulMid * ulStride + 2, pbName, ulLength);
            if (iCmp == 0) {
                iv_ulSlot = ulMid;
                iv_ulNamePos = ulMid * ulStride;
                return true;
            }
            if (iCmp < 0)
                ulLow = ulMid + 1;
            else
                ulHigh = ulMid;
        }
        return false;
    }
    /* Where every name of a checked block has one length, the entries'
     * places follow from their slots: true when a slot holds the number,
     * found by halving as the numbers rise, the positions on its entry.
     * False otherwise, the positions untouched, for the walk to decide.
     * From an entry not above the number the search gallops forward, so
     * that ascending look-ups of nearby numbers stay near. */
    bool seekNumber(uint64_t ullNumber) {
        if (iv_ulShape == 0) return false;
        uint32_t ulLow = 0;
        uint32_t ulHigh = iv_ulCount;
        if (hasEntry() && getSlotNumber(iv_ulSlot) <= ullNumber) {
            ulLow = iv_ulSlot;
            for (uint32_t ulStep = 1; ulLow + ulStep < iv_ulCount; ulStep *= 2) {
                if (getSlotNumber(ulLow + ulStep) > ullNumber) {
                    ulHigh = ulLow + ulStep;
                    break;
                }
                ulLow += ulStep;
            }
        }
        while (ulLow < ulHigh) {
            const uint32_t ulMid = ulLow + (ulHigh - ulLow) / 2;
            const uint64_t ullHere = getSlotNumber(ulMid);
            if (ullHere == ullNumber) {
                iv_ulSlot = ulMid;
                iv_ulNamePos = ulMid * (iv_ulShape + 1u);
                return true;
            }
            if (ullHere < ullNumber)
                ulLow = ulMid + 1;
            else
                ulHigh = ulMid;
        }
        return false;
    }
    /* Back to entry 0. */
    void rewind() {
        iv_ulNamePos = 0;
        iv_ulSlot = 0;
    }
    /* Behind the last entry, where appends continue. */
    void moveToEnd() {
        while (hasEntry()) next();
    }

    /* Filling: f of the fill rule, and whether a name of usLength bytes
     * may still be appended. */
    uint32_t getRoom() const { return duvSlotOffset(iv_ulSlot) + DUV_SLOT_SIZE - iv_ulNamePos; }
    bool hasRoom(uint16_t usLength) const { return getRoom() >= 2u * usLength + 20u; }

    /* Stores the entry at the position and moves on; answers where its
     * name bytes lie. */
    const uint8_t* appendEntry(uint64_t ullNumber, const uint8_t* pbName, uint16_t usLength) {
        if (usLength > iv_usNameSize)
            duvThrowBlockNameError(DuvEnReasonCode_Docmap_invalid_docid, pbName, usLength, DUV_SEQBLOCK_HERE);
        if (!hasRoom(usLength))
            duvThrowBlockError(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_SEQBLOCK_HERE);
        setSlotNumber(iv_ulSlot, ullNumber);
        iv_ulShape = 0;
        uint8_t* pbEntry = iv_pbBuffer + iv_ulNamePos;
        duvStore16(pbEntry, usLength);
        memcpy(pbEntry + 2, pbName, usLength);
        iv_ulNamePos += 2u + usLength;
        ++iv_ulSlot;
        ++iv_ulCount;
        return pbEntry + 2;
    }

    /* Writes the block; after a whole write the block is reset. */
    void writeBlock(int32_t lFd, const char* pszFileName) {
        writeWhole(lFd, pszFileName, DUV_SEQBLOCK_HERE);
        reset();
    }
    /* The same, giving first the number of the last entry appended. */
    void writeBlock(int32_t lFd, const char* pszFileName, uint64_t& ullHighestNumber) {
        writeWhole(lFd, pszFileName, DUV_SEQBLOCK_HERE);
        ullHighestNumber = getNumberBefore(iv_ulSlot);
        reset();
    }

private:
    /* The slots from slot 0 to the first zero one, each entry checked to
     * lie below the slot that follows it; the shape is the names' one
     * length + 1 where they all have one. */
    void countEntries(const char* pszFileName) {
        iv_ulCount = 0;
        iv_ulShape = 0;
        uint32_t ulPos = 0;
        uint32_t ulSlot = 0;
        uint32_t ulShape = 0;
        for (; ulSlot < DUV_MAX_SLOTS && getSlotNumber(ulSlot) != 0; ++ulSlot) {
            const int64_t llLimit = static_cast<int64_t>(duvSlotOffset(ulSlot)) - DUV_SLOT_SIZE;
            if (ulPos + 2 > llLimit) damaged(pszFileName, DUV_SEQBLOCK_HERE);
            const uint16_t usLength = duvLoad16(iv_pbBuffer + ulPos);
            if (usLength > iv_usNameSize || ulPos + 2 + usLength > llLimit)
                damaged(pszFileName, DUV_SEQBLOCK_HERE);
            if (ulSlot == 0)
                ulShape = usLength + 1u;
            else if (ulShape != usLength + 1u)
                ulShape = UINT32_MAX;
            ulPos += 2u + usLength;
        }
        iv_ulCount = ulSlot;
        iv_ulShape = ulShape == UINT32_MAX ? 0 : ulShape;
    }

    /* A damaged block is not kept. */
    [[noreturn]] void damaged(const char* pszFileName, const char* pszOrigin) {
        reset();
        duvThrowBlockCorrupted(pszFileName, pszOrigin);
    }

    uint16_t iv_usNameSize;
    uint32_t iv_ulNamePos;
    uint32_t iv_ulSlot;
};

#endif
