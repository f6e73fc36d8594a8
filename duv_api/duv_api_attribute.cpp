// The attribute value exports on an index-search handle: date and number
// texts read by the context's callback or the built-in reader, and the
// coding of a date.
#define DUV_SOURCE "duv_api/duv_api_attribute"

#include "duv_attribute_parse.h"
#include "duv_context.h"
#include "duv_frame.h"
#include "duv_index_search.h"
#include "zol_lang.h"

namespace {

const uint32_t s_ulMsgDocumentLanguage = 8;

// True for a language and territory of the base library's tables; else
// records reason 8 with the string as the caller gave it.
bool isKnownLanguage(DuvClErrorInfo& info, const ZolClLanguage& language, const char* pszLanguage,
                     const char* pszOrigin) {
    if (language.getLanguage() != ZolClLanguage::LANGUAGE_UNKNOWN &&
        language.getTerritory() != ZolClLanguage::TERRITORY_UNKNOWN)
        return true;
    info.setContextMessage(s_ulMsgDocumentLanguage, pszLanguage);
    duvRefuse(info, pszOrigin, DuvEnReasonCode_Invalid_language);
    return false;
}

}  // namespace

DuvEnReturnCode duvAttributeMapDate(DuvTyIndexSearchHandle hIndexSearch, const DuvTyUTF16Unit* pText,
                                    uint64_t ullLength, const char* pszLanguage, uint16_t* pusDay,
                                    uint16_t* pusMonth, uint16_t* pusYear) {
    DuvClFunctionTrace clTrace(DUV_AT(68));
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.address("DuvTyUTF16Unit", pText);
    clTrace.w64("attribute length", ullLength);
    clTrace.string("language", pszLanguage);
    clTrace.address("day", pusDay);
    clTrace.address("month", pusMonth);
    clTrace.address("year", pusYear);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pText == nullptr) return duvRefuse(info, DUV_AT(89), DuvEnReasonCode_Invalid_argument);
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_AT(94), DuvEnReasonCode_Invalid_argument);
        if (pusDay == nullptr) return duvRefuse(info, DUV_AT(99), DuvEnReasonCode_Invalid_argument);
        if (pusMonth == nullptr) return duvRefuse(info, DUV_AT(104), DuvEnReasonCode_Invalid_argument);
        if (pusYear == nullptr) return duvRefuse(info, DUV_AT(109), DuvEnReasonCode_Invalid_argument);
        const DuvClContext& context = *hIndexSearch->getContext();
        DuvPfuDateCallback pfuRead = context.getDateCallback();
        void* pvUserData = context.getDateUserData();
        if (pfuRead == nullptr) {
            pfuRead = duvParseDateAttribute;
            pvUserData = nullptr;
        }
        const ZolClLanguage clLanguage(pszLanguage);
        if (!isKnownLanguage(info, clLanguage, pszLanguage, DUV_AT(130))) return;
        DuvTyFlag fValid = 0;
        uint64_t ullParsed = 0;
        const DuvTyFlag fRead = pfuRead(pText, ullLength, clLanguage.getLanguage(), clLanguage.getTerritory(),
                                        pvUserData, pusDay, pusMonth, pusYear, &fValid, &ullParsed);
        if (fRead == 0 || fValid == 0) duvRefuse(info, DUV_AT(147), DuvEnReasonCode_Invalid_date_attribute);
    });
}

DuvEnReturnCode duvAttributeCodeDate(DuvTyIndexSearchHandle hIndexSearch, uint16_t usDay, uint16_t usMonth,
                                     uint16_t usYear, double* pdCodedDate) {
    DuvClFunctionTrace clTrace(DUV_AT(160));
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.w16("day", usDay);
    clTrace.w16("month", usMonth);
    clTrace.w16("year", usYear);
    clTrace.address("code date", pdCodedDate);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pdCodedDate == nullptr) return duvRefuse(info, DUV_AT(179), DuvEnReasonCode_Invalid_argument);
        *pdCodedDate = duvCodeDate(usDay, usMonth, usYear);
    });
}

DuvEnReturnCode duvAttributeMapNumber(DuvTyIndexSearchHandle hIndexSearch, const DuvTyUTF16Unit* pText,
                                      uint64_t ullLength, const char* pszLanguage, double* pdValue) {
    DuvClFunctionTrace clTrace(DUV_AT(196));
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    if (pText != nullptr) clTrace.bytes("attribute number", pText, 2 * ullLength);
    clTrace.w64("attribute length", ullLength);
    clTrace.string("language", pszLanguage);
    clTrace.address("value", pdValue);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pText == nullptr) return duvRefuse(info, DUV_AT(215), DuvEnReasonCode_Invalid_argument);
        if (pszLanguage == nullptr) return duvRefuse(info, DUV_AT(220), DuvEnReasonCode_Invalid_argument);
        if (pdValue == nullptr) return duvRefuse(info, DUV_AT(225), DuvEnReasonCode_Invalid_argument);
        const DuvClContext& context = *hIndexSearch->getContext();
        DuvPfuNumberCallback pfuRead = context.getNumberCallback();
        void* pvUserData = context.getNumberUserData();
        if (pfuRead == nullptr) {
            pfuRead = duvParseNumberAttribute;
            pvUserData = nullptr;
        }
        const ZolClLanguage clLanguage(pszLanguage);
        if (!isKnownLanguage(info, clLanguage, pszLanguage, DUV_AT(247))) return;
        DuvTyFlag fValid = 0;
        uint64_t ullParsed = 0;
        const DuvTyFlag fRead = pfuRead(pText, ullLength, clLanguage.getLanguage(), clLanguage.getTerritory(),
                                        pvUserData, pdValue, &fValid, &ullParsed);
        if (fRead == 0 || fValid == 0) duvRefuse(info, DUV_AT(262), DuvEnReasonCode_Invalid_number_attribute);
    });
}
