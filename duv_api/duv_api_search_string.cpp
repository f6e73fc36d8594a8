// The search-string exports: a caller's text with its CCSID, language,
// case rule and masks, reporting into the error information given at its
// creation.
#define DUV_SOURCE "duv_api/duv_api_search_string"

#include "duv_frame.h"
#include "duv_qc_search_string.h"

namespace {

DuvClErrorInfo* errorInfoOf(const DuvClQcSearchString* pclString) {
    return pclString != nullptr ? pclString->getErrorInfo() : nullptr;
}

bool acceptsValue(const char* pValue, uint64_t ullLength) {
    return pValue != nullptr && ullLength != 0 && ullLength <= DuvClQcSearchString::MAX_VALUE_LENGTH;
}

// Bytes with a length as passed, never more than a value can hold.
void traceBytes(DuvClFunctionTrace& clTrace, const char* pszLabel, const char* p, uint64_t ullLength) {
    if (p == nullptr) ullLength = 0;
    if (ullLength > DuvClQcSearchString::MAX_VALUE_LENGTH) ullLength = DuvClQcSearchString::MAX_VALUE_LENGTH;
    clTrace.bytes(pszLabel, p, ullLength);
}

}  // namespace

DuvEnReturnCode duvHandleNewSearchString(const char* pValue, uint64_t ullLength,
                                         DuvTySearchStringHandle* phSearchString,
                                         DuvTyErrorInfoHandle* phErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    traceBytes(clTrace, "string", pValue, ullLength);
    DuvClErrorInfo* pclInfo = phErrorInfo != nullptr ? *phErrorInfo : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phSearchString == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phSearchString = nullptr;
        if (!acceptsValue(pValue, ullLength))
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phSearchString = duvNew<DuvClQcSearchString>(pValue, ullLength, &info);
    });
}

DuvEnReturnCode duvHandleDeleteSearchString(DuvTySearchStringHandle* phSearchString) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phSearchString != nullptr ? errorInfoOf(*phSearchString) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phSearchString);
        *phSearchString = nullptr;
    });
}

DuvEnReturnCode duvSearchStringSetCCSIDAndLanguage(DuvTySearchStringHandle hSearchString, DuvTyCCSID usCCSID,
                                                   const char* pszLanguage) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w16("DuvTyCCSID", usCCSID);
    clTrace.string("language", pszLanguage);
    return duvFrame(errorInfoOf(hSearchString), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchString->setCCSIDAndLanguage(usCCSID, pszLanguage);
        if (!hSearchString->isLanguageSet())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_language);
        if (!hSearchString->getCCSID().isValid())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_ccsid);
    });
}

DuvEnReturnCode duvSearchStringSetNewValue(DuvTySearchStringHandle hSearchString, const char* pValue,
                                           uint64_t ullLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    traceBytes(clTrace, "string", pValue, ullLength);
    return duvFrame(errorInfoOf(hSearchString), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (!acceptsValue(pValue, ullLength))
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchString->setValue(pValue, ullLength);
    });
}

DuvEnReturnCode duvSearchStringRespectCase(DuvTySearchStringHandle hSearchString, DuvTyFlag fRespect) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("respect case", fRespect);
    return duvFrame(errorInfoOf(hSearchString), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (fRespect != 0 && fRespect != 1)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchString->setRespectCase(fRespect);
    });
}

DuvEnReturnCode duvSearchStringSetMasks(DuvTySearchStringHandle hSearchString, const char* pSingleCharMask,
                                        uint64_t ullSingleCharMaskLength, const char* pMultiCharMask,
                                        uint64_t ullMultiCharMaskLength) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    traceBytes(clTrace, "single char mask", pSingleCharMask, ullSingleCharMaskLength);
    traceBytes(clTrace, "multi char mask", pMultiCharMask, ullMultiCharMaskLength);
    // A refused mask is recorded as a warning, yet the call fails.
    bool fRefused = false;
    const DuvEnReturnCode enResult =
        duvFrame(errorInfoOf(hSearchString), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
            const DuvEnReasonCode enReason = hSearchString->setMasks(pSingleCharMask, ullSingleCharMaskLength,
                                                                     pMultiCharMask, ullMultiCharMaskLength);
            if (enReason == DuvEnReasonCode_Success) return;
            fRefused = true;
            info.setError(DUV_HERE, enReason, DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
        });
    return fRefused ? DuvEnReturnCode_Error : enResult;
}

DuvEnReturnCode duvSearchStringResetToDefault(DuvTySearchStringHandle hSearchString) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hSearchString), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hSearchString->reset(); });
}
