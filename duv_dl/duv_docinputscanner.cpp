// The document input scanner.
#define DUV_SOURCE "duv_dl/duv_docinputscanner"

#include "duv_docinputscanner.h"

#include "duv_exception.h"
#include "duv_memory.h"

namespace {

const uint64_t s_ullHeadroom = 0x4000;
const uint32_t s_ulMsgDocumentCcsid = 7;

// The bytes a U+FEFF takes in the source encoding.
size_t markWidth(const ZolClCCSID& ccsid) {
    if (ccsid.isUCS2() || ccsid.isUCS2BigEndian() || ccsid.isUCS2LittleEndian()) return 2;
    if (ccsid.getNumber() == ZolClCCSID::CCSID_GB18030) return 4;
    return 3;
}

}  // namespace

DuvClDocInputScanner::DuvClDocInputScanner()
    : iv_clConverter(ZolClCCSID(ZolClCCSID::CCSID_UTF8)),
      iv_pInputStart(nullptr),
      iv_pInputEnd(nullptr),
      iv_pInputPosition(nullptr),
      iv_pTextBuffer(nullptr),
      iv_ullBufferCapacity(0),
      iv_ullTextLength(0),
      iv_pTextEnd(nullptr),
      iv_pTextStart(nullptr),
      iv_bComplete(true),
      iv_ulSkippedBytes(0) {}

DuvClDocInputScanner::~DuvClDocInputScanner() { ZolClMemoryManager::free(iv_pTextBuffer); }

// The text buffer and its capacity stay allocated, and the converter keeps its code page, so the
// next document can reuse them. The count of skipped bytes goes back to zero only here;
// convertToUtf16 adds to it.
void DuvClDocInputScanner::reset() {
    iv_bComplete = true;
    iv_pInputStart = iv_pInputEnd = iv_pInputPosition = nullptr;
    iv_pTextStart = iv_pTextEnd = nullptr;
    iv_ullTextLength = 0;
    iv_ulSkippedBytes = 0;
}

void DuvClDocInputScanner::setInputRange(const char* pData, size_t ulLength) {
    iv_pInputStart = pData;
    iv_pInputEnd = pData + ulLength;
}

// After a conversion the range begins behind a UCS-2 byte order mark that convertToUtf16 stepped
// over.
const char* DuvClDocInputScanner::obtainInput(size_t& rulLength) const {
    rulLength = static_cast<size_t>(iv_pInputEnd - iv_pInputStart);
    return iv_pInputStart;
}

void DuvClDocInputScanner::convertToUtf16(const char* pData, size_t ulLength, const ZolClCCSID& ccsid) {
    iv_bComplete = false;
    iv_pInputStart = pData;
    ZolClCCSID clWorking = ccsid;
    size_t ulRemaining = ulLength;
    // A host-endian CCSID leaves the real byte order to the mark. The mark picks the explicit
    // CCSID and is taken off the input before the converter is chosen.
    if (clWorking.isUCS2HostEndian()) {
        if (ulRemaining >= 2 && ZolClConverterABase::isUCS2BigEndianId(iv_pInputStart)) {
            clWorking = ZolClCCSID(ZolClCCSID::CCSID_UCS2_BIG_ENDIAN);
            iv_pInputStart += 2;
            ulRemaining -= 2;
            iv_ulSkippedBytes += 2;
        }
        if (ulRemaining >= 2 && ZolClConverterABase::isUCS2LittleEndianId(iv_pInputStart)) {
            clWorking = ZolClCCSID(ZolClCCSID::CCSID_UCS2_LITTLE_ENDIAN);
            iv_pInputStart += 2;
            ulRemaining -= 2;
            iv_ulSkippedBytes += 2;
        }
    }
    if (clWorking.getNumber() != iv_clConverter.getSourceCCSID().getNumber())
        iv_clConverter.initNewCodePage2Unicode(clWorking);
    // The test follows the switch of code page, so it judges the encoding of this document.
    if (!iv_clConverter.isSupported()) {
        DuvClException clException(DuvEnReasonCode_Ccsid_not_supported, nullptr);
        clException.addMessage(s_ulMsgDocumentCcsid) << ": " << static_cast<int32_t>(clWorking.getNumber());
        DUV_THROW(clException);
    }
    iv_pInputPosition = iv_pInputStart;
    iv_pInputEnd = iv_pInputStart + ulRemaining;

    // Capacity is counted in bytes. The headroom of 0x4000 bytes lets a slightly longer document
    // pass without another reallocation: a need of 1000 allocates 17384.
    const uint64_t ullNeeded = iv_clConverter.getMaximumSizeForLength(ulLength);
    if (ullNeeded > iv_ullBufferCapacity) {
        const uint64_t ullCapacity = ullNeeded + s_ullHeadroom;
        iv_pTextBuffer = static_cast<DuvTyUTF16Unit*>(
            iv_pTextBuffer == nullptr ? duvAllocate(ullCapacity)
                                      : ZolClMemoryManager::realloc(iv_pTextBuffer, ullCapacity));
        iv_ullBufferCapacity = ullCapacity;
    }
    const uint64_t ullWritten = iv_clConverter.convertBytes(
        reinterpret_cast<char*>(iv_pTextBuffer), iv_ullBufferCapacity, iv_pInputPosition, ulRemaining);
    duvThrowOnZolError(DUV_HERE, iv_clConverter.getError());
    // The converter reports bytes, the scanner keeps units of two bytes: 10 bytes written are 5
    // units.
    iv_ullTextLength = ullWritten / 2;
    iv_pTextStart = iv_pTextBuffer;
    // A mark that went through the converter appears as one unit, in either byte order. It is
    // dropped from the text, and the skipped bytes grow by its width in the source, for UTF-8 by
    // 3.
    if (iv_ullTextLength >= 1 && (iv_pTextStart[0] == 0xFEFF || iv_pTextStart[0] == 0xFFFE)) {
        ++iv_pTextStart;
        --iv_ullTextLength;
        iv_ulSkippedBytes += markWidth(clWorking);
    }
    iv_pTextEnd = iv_pTextStart + iv_ullTextLength;
    iv_pInputPosition = iv_pInputEnd;
    iv_bComplete = iv_pInputPosition >= iv_pInputEnd;
}

// Hands out the text once: the start moves to the end, so a second call returns null and length 0.
// An empty document gives null at the first call. The pointer leads into the scanner's own buffer,
// which a later conversion may overwrite or move.
const DuvTyUTF16Unit* DuvClDocInputScanner::obtainText(size_t& rulLength) {
    rulLength = 0;
    if (iv_pTextStart == iv_pTextEnd && iv_bComplete) return nullptr;
    rulLength = static_cast<size_t>(iv_ullTextLength);
    const DuvTyUTF16Unit* pText = iv_pTextStart;
    iv_pTextStart = iv_pTextEnd;
    return pText;
}
