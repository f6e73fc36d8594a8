/* The normalizing buffer of an update's text analysis: UTF-16 text run
 * through the document's character normalizer into one chunk of the
 * update pool, handed on to the owner's processText in large pieces that
 * end at word boundaries.
 *
 * Layout of the chunk, taken anew at every document start:
 *
 *     [' '][text start ... write position)[free: remaining units]
 *
 * The leading blank is a sentinel: the backward search for a blank ends
 * there at the latest. Buffered units = capacity - remaining. A word
 * boundary mark, set by appendSeparator, says how much may go when room
 * must be made; otherwise a piece ends just before the last blank or
 * control unit, or is all buffered units when there is none.
 *
 * Every append makes progress: a word the normalizer cannot place even
 * into the empty buffer goes through cut at capacity / expansion units. */
#ifndef DUV_TA_UPDATE_BUFFER_H
#define DUV_TA_UPDATE_BUFFER_H

#include <stdint.h>

#include "duvapi.h"

class DuvClIndexConfig;
class DuvClNormalizer;
class DuvClTaUpdateABase;
class ZolClCCSID;
class ZolClLanguage;
class ZolClMemoryPool;

class DuvClTaUpdateBuffer {
public:
    DuvClTaUpdateBuffer(DuvClTaUpdateABase* pclOwner, const DuvClIndexConfig* pclConfig);
    ~DuvClTaUpdateBuffer();
    DuvClTaUpdateBuffer(const DuvClTaUpdateBuffer&) = delete;
    DuvClTaUpdateBuffer& operator=(const DuvClTaUpdateBuffer&) = delete;

    /* A copying normalizer until the first document. */
    void initialize();
    /* Takes the pool's largest chunk and the normalizer of the document. */
    void begin(ZolClMemoryPool& pool, const ZolClCCSID& ccsid, const ZolClLanguage& language);
    /* Destroys the normalizer; the chunk belongs to the pool. */
    void release();

    /* Both answer the units written into the buffer. */
    uint64_t append(const DuvTyUTF16Unit* pText, uint64_t ullCount);
    uint64_t appendSeparator();
    /* Hands every buffered unit on; nothing is called for an empty buffer. */
    void flush();
    /* The units that may go because they end at a word boundary; clears
     * the mark. */
    uint64_t boundaryLength();

    uint64_t getCapacity() const { return iv_ullCapacity; }
    uint64_t getRemaining() const { return iv_ullRemaining; }
    uint64_t getBuffered() const { return iv_ullCapacity - iv_ullRemaining; }
    uint64_t getExpansionFactor() const { return iv_ullExpansionFactor; }
    const DuvTyUTF16Unit* getTextStart() const { return iv_pTextStart; }

private:
    void makeRoom();
    /* The normalizer's loop; fRoomFirst lets a short room be made before
     * the first piece. */
    uint64_t normalizeIn(const DuvTyUTF16Unit* pText, uint64_t ullCount, bool fRoomFirst);
    void handOn(uint64_t ullUnits);
    void empty();

    DuvClTaUpdateABase* iv_pclOwner;
    const DuvClIndexConfig* iv_pclConfig;
    DuvClNormalizer* iv_pclNormalizer;
    uint64_t iv_ullExpansionFactor;
    DuvTyUTF16Unit* iv_pBufferStart;
    DuvTyUTF16Unit* iv_pTextStart;
    DuvTyUTF16Unit* iv_pWritePosition;
    DuvTyUTF16Unit* iv_pBoundaryMark;
    uint64_t iv_ullCapacity;
    uint64_t iv_ullRemaining;
};

#endif
