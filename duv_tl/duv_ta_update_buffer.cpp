#define DUV_SOURCE "duv_tl/duv_ta_update_buffer"

#include "duv_ta_update_buffer.h"

#include <string.h>

#include <algorithm>

#include "duv_exception.h"
#include "duv_index_config.h"
#include "duv_normalizer.h"
#include "duv_origin.h"
#include "duv_ta_update_abase.h"
#include "duv_trace.h"
#include "zol_ccsid.h"
#include "zol_lang.h"
#include "zol_mempool.h"

namespace {

DuvStNormalizationOptions optionsOf(const DuvClIndexConfig* pclConfig) {
    if (pclConfig == nullptr) return {0, false, false};
    return pclConfig->getNormalizationOptions();
}

}  // namespace

DuvClTaUpdateBuffer::DuvClTaUpdateBuffer(DuvClTaUpdateABase* pclOwner, const DuvClIndexConfig* pclConfig)
    : iv_pclOwner(pclOwner),
      iv_pclConfig(pclConfig),
      iv_pclNormalizer(nullptr),
      iv_ullExpansionFactor(1),
      iv_pBufferStart(nullptr),
      iv_pTextStart(nullptr),
      iv_pWritePosition(nullptr),
      iv_pBoundaryMark(nullptr),
      iv_ullCapacity(0),
      iv_ullRemaining(0) {}

DuvClTaUpdateBuffer::~DuvClTaUpdateBuffer() { release(); }

void DuvClTaUpdateBuffer::initialize() {
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_FUNCTION_ENTRY, DUV_AT(94), nullptr,
                 nullptr, 0);
    DuvClNormalizer* pclCopying = DuvClNormalizer::createCopying();
    DuvClNormalizer::destroy(iv_pclNormalizer);
    iv_pclNormalizer = pclCopying;
    iv_ullExpansionFactor = pclCopying->getMaximumExpansion();
}

void DuvClTaUpdateBuffer::release() {
    DuvClNormalizer::destroy(iv_pclNormalizer);
    iv_pclNormalizer = nullptr;
}

void DuvClTaUpdateBuffer::begin(ZolClMemoryPool& pool, const ZolClCCSID& ccsid,
                                const ZolClLanguage& language) {
    const uint64_t ullUnits = pool.getLargestPossibleChunk() / sizeof(DuvTyUTF16Unit);
    if (ullUnits < 2) {
        DuvClException clException(DuvEnReasonCode_Out_of_memory, nullptr);
        DUV_THROW(clException);
    }
    void* pv = pool.allocate(ullUnits * sizeof(DuvTyUTF16Unit));
    iv_pBufferStart = static_cast<DuvTyUTF16Unit*>(pv);
    iv_pBufferStart[0] = u' ';
    iv_pTextStart = iv_pBufferStart + 1;
    iv_ullCapacity = ullUnits - 1;
    iv_pclNormalizer = DuvClNormalizer::renew(optionsOf(iv_pclConfig), ccsid, language, iv_pclNormalizer);
    iv_ullExpansionFactor = iv_pclNormalizer->getMaximumExpansion();
    empty();

    const char* pszOrigin = DUV_AT(108);
    const int32_t lCcsid = static_cast<int32_t>(ccsid.getNumber());
    const uint64_t ullSize = iv_ullCapacity + 1;
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_I32, pszOrigin, "original CCSID", &lCcsid,
                 4);
    duvTraceData(ZOL_TRACE_DETAIL_MED, DUV_COMP_UPDATE, ZOL_TRACE_W64, pszOrigin, "TA buffer size", &ullSize,
                 8);
}

void DuvClTaUpdateBuffer::empty() {
    iv_pWritePosition = iv_pTextStart;
    iv_ullRemaining = iv_ullCapacity;
    iv_pBoundaryMark = nullptr;
}

void DuvClTaUpdateBuffer::handOn(uint64_t ullUnits) { iv_pclOwner->passOn(iv_pTextStart, ullUnits); }

uint64_t DuvClTaUpdateBuffer::boundaryLength() {
    const uint64_t ullBuffered = getBuffered();
    if (iv_pBoundaryMark != nullptr) {
        const uint64_t ullBefore = static_cast<uint64_t>(iv_pBoundaryMark - iv_pTextStart);
        iv_pBoundaryMark = nullptr;
        return ullBefore;
    }
    // The sentinel blank before the text start ends the search.
    const DuvTyUTF16Unit* p = iv_pWritePosition - 1;
    while (*p > u' ') --p;
    return p > iv_pTextStart ? static_cast<uint64_t>(p - iv_pTextStart) : ullBuffered;
}

void DuvClTaUpdateBuffer::makeRoom() {
    const uint64_t ullBuffered = getBuffered();
    const uint64_t ullPiece = boundaryLength();
    if (ullPiece != 0) handOn(ullPiece);
    if (ullPiece == ullBuffered) {
        empty();
        return;
    }
    const uint64_t ullKept = ullBuffered - ullPiece;
    memmove(iv_pTextStart, iv_pTextStart + ullPiece, ullKept * sizeof(DuvTyUTF16Unit));
    iv_pWritePosition = iv_pTextStart + ullKept;
    iv_ullRemaining = iv_ullCapacity - ullKept;
}

uint64_t DuvClTaUpdateBuffer::normalizeIn(const DuvTyUTF16Unit* pText, uint64_t ullCount, bool fRoomFirst) {
    uint64_t ullWritten = 0;
    bool fMakeRoom = fRoomFirst && iv_ullRemaining < ullCount * iv_ullExpansionFactor;
    while (ullCount > 0) {
        if (fMakeRoom && getBuffered() != 0) makeRoom();
        fMakeRoom = false;
        uint64_t ullPiece = ullCount;
        const bool fEmpty = getBuffered() == 0;
        size_t ulLeft = static_cast<size_t>(ullPiece);
        size_t ulOut = iv_pclNormalizer->normalize(iv_pWritePosition, static_cast<size_t>(iv_ullRemaining),
                                                   pText, ulLeft);
        if (ulOut == 0 && ulLeft == ullPiece && fEmpty) {
            // A word longer than the whole buffer: cut where it fits.
            ullPiece = std::max<uint64_t>(1, std::min(ullCount, iv_ullCapacity / iv_ullExpansionFactor));
            ulLeft = static_cast<size_t>(ullPiece);
            ulOut = iv_pclNormalizer->normalize(iv_pWritePosition, static_cast<size_t>(iv_ullRemaining),
                                                pText, ulLeft);
            if (ulOut == 0 && ulLeft == ullPiece) {
                ulOut = static_cast<size_t>(std::min(ullPiece, iv_ullRemaining));
                memcpy(iv_pWritePosition, pText, ulOut * sizeof(DuvTyUTF16Unit));
                ulLeft = static_cast<size_t>(ullPiece - ulOut);
            }
        }
        const uint64_t ullConsumed = ullPiece - ulLeft;
        iv_pWritePosition += ulOut;
        iv_ullRemaining -= ulOut;
        ullWritten += ulOut;
        pText += ullConsumed;
        ullCount -= ullConsumed;
        // A leftover is appended again; when nothing was placed, text is
        // handed on first whatever the room.
        fMakeRoom = ullConsumed == 0 || iv_ullRemaining < ullCount * iv_ullExpansionFactor;
    }
    return ullWritten;
}

uint64_t DuvClTaUpdateBuffer::append(const DuvTyUTF16Unit* pText, uint64_t ullCount) {
    return normalizeIn(pText, ullCount, true);
}

uint64_t DuvClTaUpdateBuffer::appendSeparator() {
    iv_pBoundaryMark = iv_pWritePosition;
    if (iv_ullRemaining < iv_ullExpansionFactor && getBuffered() != 0) makeRoom();
    static const DuvTyUTF16Unit s_blank = u' ';
    return normalizeIn(&s_blank, 1, false);
}

void DuvClTaUpdateBuffer::flush() {
    const uint64_t ullBuffered = getBuffered();
    if (ullBuffered != 0) handOn(ullBuffered);
    empty();
}
