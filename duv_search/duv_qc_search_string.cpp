// Holds one search string as raw bytes in its own code page, with the settings that travel with
// it: language, CCSID, case wish and the two masks. The value stays unconverted here; the search
// term and the string attribute ask for the effective CCSID, convert the bytes themselves, and
// then call convertMask and settleCase to complete the engine's condition. The value buffer
// belongs to the object, and its capacity is tracked apart from the length so that a shorter value
// can reuse it.
#define DUV_SOURCE "duv_search/duv_qc_search_string"

#include "duv_qc_search_string.h"

#include <string.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_qc_convert.h"

namespace {

// Gives the caller a buffer to own, or null for length zero, so a newly copied empty value is a
// null pointer with length 0. No terminating zero is added; the length has to travel with the
// pointer.
char* copyOf(const char* pValue, uint64_t ullLength) {
    if (ullLength == 0) return nullptr;
    char* pch = static_cast<char*>(duvAllocate(ullLength));
    memcpy(pch, pValue, ullLength);
    return pch;
}

}  // namespace

DuvClQcSearchString::DuvClQcSearchString(const char* pValue, uint64_t ullLength, DuvClErrorInfo* pclErrorInfo)
    : iv_clLanguage(duvQcUnsetLanguage()),
      iv_pchValue(copyOf(pValue, ullLength)),
      iv_ullLength(ullLength),
      iv_ullCapacity(ullLength),
      iv_clCCSID(ZolClCCSID::CCSID_UNKNOWN),
      iv_lRespectCase(CASE_NOT_SET),
      iv_fMasksGiven(0),
      iv_ullSingleMaskLength(0),
      iv_achSingleMask(),
      iv_ullMultipleMaskLength(0),
      iv_achMultipleMask(),
      iv_pclErrorInfo(pclErrorInfo) {}

// The value is copied into a buffer sized to the other's length, so spare capacity is not
// inherited. The error info pointer is shared by both objects.
DuvClQcSearchString::DuvClQcSearchString(const DuvClQcSearchString& other)
    : iv_clLanguage(other.iv_clLanguage),
      iv_pchValue(copyOf(other.iv_pchValue, other.iv_ullLength)),
      iv_ullLength(other.iv_ullLength),
      iv_ullCapacity(other.iv_ullLength),
      iv_clCCSID(other.iv_clCCSID),
      iv_lRespectCase(other.iv_lRespectCase),
      iv_fMasksGiven(other.iv_fMasksGiven),
      iv_ullSingleMaskLength(other.iv_ullSingleMaskLength),
      iv_achSingleMask(),
      iv_ullMultipleMaskLength(other.iv_ullMultipleMaskLength),
      iv_achMultipleMask(),
      iv_pclErrorInfo(other.iv_pclErrorInfo) {
    copyMasks(other);
}

DuvClQcSearchString& DuvClQcSearchString::operator=(const DuvClQcSearchString& other) {
    if (this == &other) return *this;
    // Unlike the copy constructor, assignment keeps the target's own error info object and takes
    // over the contents of the other's.
    if (iv_pclErrorInfo != other.iv_pclErrorInfo) *iv_pclErrorInfo = *other.iv_pclErrorInfo;
    iv_clLanguage = other.iv_clLanguage;
    iv_clCCSID = other.iv_clCCSID;
    setValue(other.iv_pchValue, other.iv_ullLength);
    iv_lRespectCase = other.iv_lRespectCase;
    iv_fMasksGiven = other.iv_fMasksGiven;
    iv_ullSingleMaskLength = other.iv_ullSingleMaskLength;
    iv_ullMultipleMaskLength = other.iv_ullMultipleMaskLength;
    copyMasks(other);
    return *this;
}

DuvClQcSearchString::~DuvClQcSearchString() { ZolClMemoryManager::free(iv_pchValue); }

void DuvClQcSearchString::copyMasks(const DuvClQcSearchString& other) {
    if (!other.hasMasks()) return;
    // The arrays are copied at full size; the lengths, which the callers have already copied, tell
    // how many bytes count.
    memcpy(iv_achSingleMask, other.iv_achSingleMask, MAX_MASK_LENGTH);
    memcpy(iv_achMultipleMask, other.iv_achMultipleMask, MAX_MASK_LENGTH);
}

void DuvClQcSearchString::setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage) {
    iv_clCCSID = ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usCCSID));
    iv_clLanguage = ZolClLanguage(pszLanguage);
}

// With capacity 10, a value of 4 bytes reuses the buffer and only the length drops to 4; a value
// of 12 bytes gets a new buffer of exactly 12.
void DuvClQcSearchString::setValue(const char* pValue, uint64_t ullLength) {
    if (iv_ullCapacity < ullLength || iv_pchValue == nullptr) {
        // The copy is made before the old buffer is freed and before any member changes.
        char* pchNew = copyOf(pValue, ullLength);
        ZolClMemoryManager::free(iv_pchValue);
        iv_pchValue = pchNew;
        iv_ullCapacity = ullLength;
    } else if (ullLength != 0) {
        // memmove allows pValue to point into the current value, for example when the string is
        // cut down to a part of itself.
        memmove(iv_pchValue, pValue, ullLength);
    }
    iv_ullLength = ullLength;
}

// A null mask counts as length 0. If either mask is empty, both stored lengths are cleared, and
// convertMask then yields 0 for both. Both lengths are checked before the first memcpy, so a valid
// single mask paired with an overlong multiple mask replaces no mask bytes.
DuvEnReasonCode DuvClQcSearchString::setMasks(const char* pSingle, uint64_t ullSingleLength,
                                              const char* pMultiple, uint64_t ullMultipleLength) {
    if (pSingle == nullptr) ullSingleLength = 0;
    if (pMultiple == nullptr) ullMultipleLength = 0;
    if (ullSingleLength == 0 || ullMultipleLength == 0) {
        iv_ullSingleMaskLength = 0;
        iv_ullMultipleMaskLength = 0;
    }
    iv_fMasksGiven = 1;
    if (ullSingleLength == 0 || ullSingleLength > MAX_MASK_LENGTH)
        return DuvEnReasonCode_Invalid_single_character_mask;
    if (ullMultipleLength == 0 || ullMultipleLength > MAX_MASK_LENGTH)
        return DuvEnReasonCode_Invalid_multiple_character_mask;
    memcpy(iv_achSingleMask, pSingle, ullSingleLength);
    iv_ullSingleMaskLength = ullSingleLength;
    memcpy(iv_achMultipleMask, pMultiple, ullMultipleLength);
    iv_ullMultipleMaskLength = ullMultipleLength;
    return DuvEnReasonCode_Success;
}

void DuvClQcSearchString::reset() {
    ZolClMemoryManager::free(iv_pchValue);
    iv_pchValue = nullptr;
    iv_ullLength = 0;
    // Capacity has to return to 0 together with the pointer, so that the two keep describing the
    // same buffer.
    iv_ullCapacity = 0;
    iv_clLanguage = duvQcUnsetLanguage();
    iv_clCCSID = ZolClCCSID(ZolClCCSID::CCSID_UNKNOWN);
    iv_fMasksGiven = 0;
    iv_ullSingleMaskLength = 0;
    iv_ullMultipleMaskLength = 0;
}

bool DuvClQcSearchString::isLanguageSet() const { return duvQcLanguageIsSet(iv_clLanguage); }

// Returns a reference to either this object's member or the argument, so the result must not
// outlive either of them.
const ZolClCCSID& DuvClQcSearchString::effectiveCCSID(const ZolClCCSID& clQueryCCSID) const {
    return iv_clCCSID.isValid() ? iv_clCCSID : clQueryCCSID;
}

const ZolClLanguage& DuvClQcSearchString::effectiveLanguage(const ZolClLanguage& clQueryLanguage) const {
    return isLanguageSet() ? iv_clLanguage : clQueryLanguage;
}

// The index decides unless the string asks to ignore case. An unset wish silently follows the
// index; a wish to respect case on an index that does not gives 'N' and a warning, not an error.
uint8_t DuvClQcSearchString::settleCase(bool fIndexRespectsCase) const {
    if (iv_lRespectCase == CASE_IGNORED) return 'N';
    if (fIndexRespectsCase) return 'C';
    if (iv_lRespectCase == CASE_RESPECTED)
        iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Index_compliance_rule_restored,
                                  DuvEnReturnCode_Warning, DuvEnErrorAction_Inform);
    return 'N';
}

// The converter must already be prepared for this string's code page. The engine takes one byte
// per mask, so '%' passes as 0x25, while a character that needs two UTF-8 bytes, such as 'é' (C3
// A9), is rejected with the original mask in the error.
uint8_t DuvClQcSearchString::convertMask(const ZolClCodePage2UTF8Converter& clConverter, bool fSingle) const {
    const char* pchMask = fSingle ? iv_achSingleMask : iv_achMultipleMask;
    const uint64_t ullLength = fSingle ? iv_ullSingleMaskLength : iv_ullMultipleMaskLength;
    if (ullLength == 0) return 0;
    DuvClQcBuffer clUtf8(clConverter.getMaximumSizeForSize(ullLength));
    const uint64_t ullBytes = duvQcConvert(clConverter, clUtf8.get(), clUtf8.size(), pchMask, ullLength);
    if (ullBytes <= 1) return static_cast<uint8_t>(clUtf8.get()[0]);
    duvQcThrowWithText(fSingle ? DuvEnReasonCode_Invalid_single_character_mask
                               : DuvEnReasonCode_Invalid_multiple_character_mask,
                       pchMask, ullLength, DUV_HERE);
}
