/* The common part of the document-map block accessors: one zeroed block
 * buffer of 32768 bytes from the base library's memory manager, the entry
 * count and the kind. The layouts are in duv_docmaplayout.h; reading,
 * stepping and filling are in DuvClDocMapBlockSeq (variable-length names,
 * duv_seqblockaccess.h) and DuvClDocMapBlockFix (fixed-size names,
 * duv_fixblockaccess.h). An accessor never reads or writes outside its
 * buffer, whatever the bytes it loaded hold. */
#ifndef DUV_DOCMAPBLOCK_H
#define DUV_DOCMAPBLOCK_H

#include <stdint.h>
#include <string.h>

#include "duv_docmaplayout.h"
#include "duvapi.h"

class DuvClDocMapBlock {
public:
    enum : uint32_t { KIND_SEQ = 1, KIND_FIX = 2 };

    virtual ~DuvClDocMapBlock();
    DuvClDocMapBlock(const DuvClDocMapBlock&) = delete;
    DuvClDocMapBlock& operator=(const DuvClDocMapBlock&) = delete;

    const uint8_t* getBuffer() const { return iv_pbBuffer; }
    uint32_t getCount() const { return iv_ulCount; }
    uint32_t getKind() const { return iv_ulKind; }
    /* The number in slot k (k below DUV_MAX_SLOTS). */
    uint64_t getSlotNumber(uint32_t ulSlot) const { return duvLoad64(iv_pbBuffer + duvSlotOffset(ulSlot)); }
    /* Trades the buffer (32768 bytes from the memory manager), count and
     * shape for another's: a block this accessor's kind loaded and checked
     * before. The positions are the caller's to set. */
    void exchangeBuffer(uint8_t*& pbBytes, uint32_t& ulCount, uint32_t& ulShape) {
        uint8_t* const pbMine = iv_pbBuffer;
        const uint32_t ulMine = iv_ulCount;
        const uint32_t ulShapeMine = iv_ulShape;
        iv_pbBuffer = pbBytes;
        iv_ulCount = ulCount;
        iv_ulShape = ulShape;
        pbBytes = pbMine;
        ulCount = ulMine;
        ulShape = ulShapeMine;
    }

protected:
    explicit DuvClDocMapBlock(uint32_t ulKind);

    /* Zeroes the buffer and the count. */
    void clear() {
        memset(iv_pbBuffer, 0, DUV_BLOCK_SIZE);
        iv_ulCount = 0;
        iv_ulShape = 0;
    }
    /* Reads a whole block at the descriptor's position; when fewer bytes
     * arrive (a failed read included) the buffer is cleared and the answer
     * is false. */
    bool readBlock(int32_t lFd);
    /* Writes the whole buffer at the descriptor's position; a failed or
     * short write is 18 with the file name, the content kept. */
    void writeWhole(int32_t lFd, const char* pszFileName, const char* pszOrigin) const;
    /* The number in the slot before ulNextSlot, 0 when there is none. */
    uint64_t getNumberBefore(uint32_t ulNextSlot) const {
        return ulNextSlot > 0 ? getSlotNumber(ulNextSlot - 1) : 0;
    }
    void setSlotNumber(uint32_t ulSlot, uint64_t ullNumber) {
        duvStore64(iv_pbBuffer + duvSlotOffset(ulSlot), ullNumber);
    }

    uint8_t* iv_pbBuffer;
    uint32_t iv_ulCount;
    uint32_t iv_ulKind;
    // What a check of the loaded block learnt of its layout (the kind's
    // own); 0: nothing.
    uint32_t iv_ulShape = 0;
};

/* The accessors' raises: DuvClException with return code 8, action
 * Inform, the given origin. */
/* The context is the text (null: empty). */
[[noreturn]] void duvThrowBlockError(DuvEnReasonCode enReason, const char* pszText, const char* pszOrigin);
/* The context is the name's bytes. */
[[noreturn]] void duvThrowBlockNameError(DuvEnReasonCode enReason, const uint8_t* pbName, uint16_t usLength,
                                         const char* pszOrigin);
/* A block whose bytes break its layout: reason 300, "File name: <name>"
 * as context when a name is given. */
[[noreturn]] void duvThrowBlockCorrupted(const char* pszFileName, const char* pszOrigin);

#endif
