// Turns a range condition on a number or date attribute into the item condition a query takes.
// setValues stores the two bounds as text, unconverted; obtainItemCondition later converts each to
// UTF-16, has a date or number parser read it as a double, and looks up the attribute's number in
// the index. CCSID and language may be left unset and then come from the query. setValues has to
// come first, since the name, type and bounds are read from what it stored.
#define DUV_SOURCE "duv_search/duv_qc_numattribute"

#include "duv_qc_numattribute.h"

#include <string.h>

#include "duv_attribute_parse.h"
#include "duv_context.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_search.h"
#include "duv_memory.h"
#include "duv_namemap.h"
#include "duv_qc_convert.h"
#include "duv_trace.h"

namespace {

// A copy of the bytes followed by one zero byte.
char* terminatedCopy(const char* pch, uint64_t ullLength) {
    char* pszCopy = static_cast<char*>(duvAllocate(ullLength + 1));
    memcpy(pszCopy, pch, ullLength);
    pszCopy[ullLength] = 0;
    return pszCopy;
}

}  // namespace

DuvClQcNumAttribute::DuvClQcNumAttribute(DuvClErrorInfo* pclErrorInfo, DuvClContext* pclContext)
    : iv_pszName(nullptr),
      iv_enType(DuvEnAttributeType_Number),
      iv_pchMaxValue(nullptr),
      iv_ullMaxLength(0),
      iv_pchMinValue(nullptr),
      iv_ullMinLength(0),
      iv_pclErrorInfo(pclErrorInfo),
      iv_pclContext(pclContext),
      iv_clLanguage(duvQcUnsetLanguage()),
      iv_clCCSID(ZolClCCSID::CCSID_UNKNOWN),
      iv_stItem() {}

DuvClQcNumAttribute::~DuvClQcNumAttribute() {
    ZolClMemoryManager::free(iv_pszName);
    ZolClMemoryManager::free(iv_pchMaxValue);
    ZolClMemoryManager::free(iv_pchMinValue);
}

void DuvClQcNumAttribute::setValues(const char* pszName, DuvEnAttributeType enType, const char* pMinValue,
                                    uint64_t ullMinLength, DuvEnAttributeComparison enMinComparison,
                                    const char* pMaxValue, uint64_t ullMaxLength,
                                    DuvEnAttributeComparison enMaxComparison) {
    // Both comparisons are checked before anything is allocated or replaced, so a refused one
    // leaves the old settings. 'X' leaves the bound itself out and 'I' takes it in: GreaterThan
    // gives 'X', GreaterEqual gives 'I'.
    uint8_t bMinEqual, bMaxEqual;
    switch (enMinComparison) {
        case DuvEnAttributeComparison_GreaterThan:
            bMinEqual = 'X';
            break;
        case DuvEnAttributeComparison_GreaterEqual:
            bMinEqual = 'I';
            break;
        default:
            duvQcThrowWithText(DuvEnReasonCode_Invalid_min_comparison, pMinValue, ullMinLength, DUV_HERE);
    }
    switch (enMaxComparison) {
        case DuvEnAttributeComparison_LessThan:
            bMaxEqual = 'X';
            break;
        case DuvEnAttributeComparison_LessEqual:
            bMaxEqual = 'I';
            break;
        default:
            duvQcThrowWithText(DuvEnReasonCode_Invalid_max_comparison, pMaxValue, ullMaxLength, DUV_HERE);
    }
    // All copies first, so that running out of memory leaves the old settings.
    char* pszNewName = terminatedCopy(pszName, strlen(pszName));
    // Null at first, because the handler also frees a maximum that was not copied yet. The minimum
    // needs no freeing there, being the last copy that can fail.
    char* pchNewMax = nullptr;
    char* pchNewMin = nullptr;
    try {
        pchNewMax = terminatedCopy(pMaxValue, ullMaxLength);
        pchNewMin = terminatedCopy(pMinValue, ullMinLength);
    } catch (...) {
        ZolClMemoryManager::free(pszNewName);
        ZolClMemoryManager::free(pchNewMax);
        throw;
    }
    ZolClMemoryManager::free(iv_pszName);
    ZolClMemoryManager::free(iv_pchMaxValue);
    ZolClMemoryManager::free(iv_pchMinValue);
    iv_pszName = pszNewName;
    iv_pchMaxValue = pchNewMax;
    iv_pchMinValue = pchNewMin;
    iv_enType = enType;
    iv_ullMinLength = ullMinLength;
    iv_ullMaxLength = ullMaxLength;
    // Drops the bounds and number of an earlier lookup; obtainItemCondition fills them in again.
    memset(&iv_stItem, 0, sizeof iv_stItem);
    iv_stItem.item_type = 'N';
    iv_stItem.num_min_equal = bMinEqual;
    iv_stItem.num_max_equal = bMaxEqual;
}

void DuvClQcNumAttribute::setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage) {
    iv_clCCSID = ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID));
    iv_clLanguage = ZolClLanguage(pszLanguage);
}

void DuvClQcNumAttribute::reset() {
    iv_clLanguage = duvQcUnsetLanguage();
    iv_clCCSID = ZolClCCSID(ZolClCCSID::CCSID_UNKNOWN);
}

bool DuvClQcNumAttribute::isLanguageSet() const { return duvQcLanguageIsSet(iv_clLanguage); }

const HvkItemCond& DuvClQcNumAttribute::obtainItemCondition(const ZolClCCSID& clQueryCCSID,
                                                            const ZolClLanguage& clQueryLanguage,
                                                            ZolClCodePage2UnicodeConverter& rclUtf16,
                                                            DuvClIndexSearch& rclIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_QUERY);
    // A value set by setCCSIDAndLanguage wins over the query's. One taken from the query is stored
    // here, so a later call with another query keeps it until reset().
    if (!iv_clCCSID.isValid()) iv_clCCSID = clQueryCCSID;
    if (!isLanguageSet()) iv_clLanguage = clQueryLanguage;
    duvQcPrepareConverter(rclUtf16, iv_clCCSID);

    // One buffer serves both bounds, so it is sized for the longer text. Conversion gets one byte
    // less than its size, which leaves a zero byte behind the text.
    const uint64_t ullLonger = iv_ullMinLength > iv_ullMaxLength ? iv_ullMinLength : iv_ullMaxLength;
    DuvClQcBuffer clBuffer(rclUtf16.getMaximumSizeForLength(ullLonger) + 1);
    const auto* pText = reinterpret_cast<const DuvTyUTF16Unit*>(clBuffer.get());
    uint64_t ullBytes =
        duvQcConvert(rclUtf16, clBuffer.get(), clBuffer.size() - 1, iv_pchMinValue, iv_ullMinLength);
    // The length goes over in 2-byte units: 8 converted bytes are 4 units. An empty bound reaches
    // the parser with 0 units.
    iv_stItem.num_min_value = readBound(pText, ullBytes / 2, iv_pchMinValue, iv_ullMinLength);
    // A shorter maximum would otherwise leave the tail of the minimum behind it.
    memset(clBuffer.get(), 0, clBuffer.size());
    ullBytes = duvQcConvert(rclUtf16, clBuffer.get(), clBuffer.size() - 1, iv_pchMaxValue, iv_ullMaxLength);
    iv_stItem.num_max_value = readBound(pText, ullBytes / 2, iv_pchMaxValue, iv_ullMaxLength);

    uint16_t usNumber = 0;
    rclIndexSearch.getIndex()->getAttributeNameMaps()->lookUpNumber(iv_pszName, iv_enType, usNumber);
    iv_stItem.item_number = static_cast<int16_t>(usNumber);
    // The reference is to this object's own item, which the next call or setValues overwrites.
    return iv_stItem;
}

double DuvClQcNumAttribute::readBound(const DuvTyUTF16Unit* pText, uint64_t ullUnits, const char* pchGiven,
                                      uint64_t ullGivenLength) const {
    const int32_t lLanguage = iv_clLanguage.getLanguage();
    const int32_t lTerritory = iv_clLanguage.getTerritory();
    DuvTyFlag fValid = 0;
    uint64_t ullParsed = 0;
    if (iv_enType == DuvEnAttributeType_Date) {
        // A date callback of the context replaces the built-in parser. The user data belongs to
        // that callback, so the built-in one gets null.
        DuvPfuDateCallback pfuRead = iv_pclContext->getDateCallback();
        void* pvUserData = iv_pclContext->getDateUserData();
        if (pfuRead == nullptr) {
            pfuRead = duvParseDateAttribute;
            pvUserData = nullptr;
        }
        uint16_t usDay = 0, usMonth = 0, usYear = 0;
        // A date counts only when the parser returns non-zero and also sets fValid; otherwise the
        // error quotes the bound as given, not its UTF-16 form.
        if (pfuRead(pText, ullUnits, lLanguage, lTerritory, pvUserData, &usDay, &usMonth, &usYear, &fValid,
                    &ullParsed) != 0 &&
            fValid != 0)
            return duvCodeDate(usDay, usMonth, usYear);
        duvQcThrowWithText(DuvEnReasonCode_Invalid_date_attribute, pchGiven, ullGivenLength, DUV_HERE);
    }
    // Types other than date are read as numbers, under the same two tests.
    DuvPfuNumberCallback pfuRead = iv_pclContext->getNumberCallback();
    void* pvUserData = iv_pclContext->getNumberUserData();
    if (pfuRead == nullptr) {
        pfuRead = duvParseNumberAttribute;
        pvUserData = nullptr;
    }
    double dValue = 0;
    if (pfuRead(pText, ullUnits, lLanguage, lTerritory, pvUserData, &dValue, &fValid, &ullParsed) != 0 &&
        fValid != 0)
        return dValue;
    duvQcThrowWithText(DuvEnReasonCode_Invalid_number_attribute, pchGiven, ullGivenLength, DUV_HERE);
}
