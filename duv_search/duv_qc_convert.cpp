// Helpers the query code shares: a zero-filled byte buffer, conversion out of a code page,
// exceptions that quote caller text, and the unset value of a language. duvQcPrepareConverter sets
// a converter up for a CCSID, after which duvQcConvert may use it; an unsupported CCSID or a
// failed conversion leaves as an exception, so callers test no error state.
#define DUV_SOURCE "duv_search/duv_qc_convert"

#include "duv_qc_convert.h"

#include <string.h>

#include <string>

#include "duv_exception.h"
#include "duv_memory.h"

DuvClQcBuffer::DuvClQcBuffer(uint64_t ullSize)
    : iv_pchData(static_cast<char*>(duvAllocate(ullSize != 0 ? ullSize : 1))), iv_ullSize(ullSize) {
    // A size of 0 still gets one zeroed byte, while iv_ullSize stays 0.
    memset(iv_pchData, 0, ullSize != 0 ? ullSize : 1);
}

DuvClQcBuffer::~DuvClQcBuffer() { ZolClMemoryManager::free(iv_pchData); }

void duvQcPrepareConverter(ZolClCodePage2UnicodeConverter& rclConverter, const ZolClCCSID& clCCSID) {
    // Set up again only when the CCSID differs from the one the converter already has.
    if (!(rclConverter.getSourceCCSID() == clCCSID)) rclConverter.initNewCodePage2Unicode(clCCSID);
    if (rclConverter.isSupported()) return;
    // The table's name; a number the table lacks has none.
    const char* pszName = clCCSID.isValid() ? clCCSID.getName() : nullptr;
    const std::string number = std::to_string(static_cast<int32_t>(clCCSID.getNumber()));
    DuvClException clException(DuvEnReasonCode_Ccsid_not_supported,
                               pszName != nullptr ? pszName : number.c_str());
    DUV_THROW(clException);
}

uint64_t duvQcConvert(const ZolClConverterABase& clConverter, char* pTarget, uint64_t ullRoom,
                      const void* pSource, uint64_t ullLength) {
    if (ullLength == 0) return 0;
    const uint64_t ullWritten = clConverter.convertBytes(pTarget, ullRoom, pSource, ullLength);
    duvThrowOnZolError(DUV_HERE, clConverter.getError());
    return ullWritten;
}

void duvQcThrowWithText(DuvEnReasonCode enReason, const char* pchText, uint64_t ullLength,
                        const char* pszOrigin) {
    const uint64_t ullRoom = DuvClErrorData::CONTEXT_SIZE - 1;
    // Text is cut to CONTEXT_SIZE - 1 bytes and the zero-filled array terminates it; null or empty
    // text gives the exception no context.
    const uint64_t ullCopied = ullLength < ullRoom ? ullLength : ullRoom;
    char szText[DuvClErrorData::CONTEXT_SIZE + 1] = {};
    if (pchText != nullptr) memcpy(szText, pchText, ullCopied);
    DuvClException clException(enReason, szText[0] != 0 ? szText : nullptr);
    duvThrow(clException, pszOrigin);
}

ZolClLanguage duvQcUnsetLanguage() {
    return ZolClLanguage(static_cast<uint32_t>(ZolClLanguage::LANGUAGE_UNKNOWN) << 16 |
                         static_cast<uint32_t>(ZolClLanguage::TERRITORY_UNKNOWN));
}

bool duvQcLanguageIsSet(const ZolClLanguage& clLanguage) {
    // One unknown half is enough to count as unset.
    return clLanguage.getLanguage() != ZolClLanguage::LANGUAGE_UNKNOWN &&
           clLanguage.getTerritory() != ZolClLanguage::TERRITORY_UNKNOWN;
}
