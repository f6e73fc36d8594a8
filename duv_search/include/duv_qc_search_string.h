/* The object behind a search-string handle: a text as the caller holds it
 * (1 to 128 bytes in the caller's code page, no terminating zero) with the
 * properties of the text: CCSID, language, case rule and the two mask
 * characters (1 to 6 bytes each, in the text's code page).
 *
 * Search terms and string attribute conditions hold copies; a copy reports
 * into the same error information as its source, which must outlive both.
 * Properties that were not set (CCSID 0, unrecognised language or
 * territory, case rule -1) are stored as they are: the operand that is
 * converted falls back on the query's CCSID and language and on the
 * index's case rule. Whether a mask is usable is decided only then: it must
 * become one byte of UTF-8. Only a reset leaves the value empty. */
#ifndef DUV_QC_SEARCH_STRING_H
#define DUV_QC_SEARCH_STRING_H

#include <stdint.h>

#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

class DuvClErrorInfo;
class ZolClCodePage2UTF8Converter;

class DuvClQcSearchString {
public:
    enum : uint64_t { MAX_VALUE_LENGTH = 128, MAX_MASK_LENGTH = 6 };
    enum : int32_t { CASE_NOT_SET = -1, CASE_IGNORED = 0, CASE_RESPECTED = 1 };

    /* The value (its length checked by the caller) copied into a buffer of
     * exactly its length; nothing else set. */
    DuvClQcSearchString(const char* pValue, uint64_t ullLength, DuvClErrorInfo* pclErrorInfo);
    /* A copy that reports into the source's error information. */
    DuvClQcSearchString(const DuvClQcSearchString& other);
    /* Takes the source's settings; when the two report into different
     * error information, the source's whole error state is copied into the
     * target's, which the target keeps reporting into. */
    DuvClQcSearchString& operator=(const DuvClQcSearchString& other);
    ~DuvClQcSearchString();

    /* Stores both; the caller checks them (isLanguageSet, CCSID validity). */
    void setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage);
    /* Reuses the buffer when it holds the new length. */
    void setValue(const char* pValue, uint64_t ullLength);
    void setRespectCase(int32_t lRespectCase) { iv_lRespectCase = lRespectCase; }
    /* Marks the masks as given and stores both when both hold 1 to 6 bytes
     * (a null mask is empty; an empty one clears both first). Answers 0, or
     * the reason of the refused mask (360 single, 361 multiple), the stored
     * masks then unchanged. */
    DuvEnReasonCode setMasks(const char* pSingle, uint64_t ullSingleLength, const char* pMultiple,
                             uint64_t ullMultipleLength);
    /* Empty value, language and CCSID not set, no masks; the case rule stays. */
    void reset();

    /* The CCSID, language and case letter a conversion uses: the own
     * CCSID when valid, else the query's; the own language when set, else
     * the query's; 'C' when the case rule and the index's RespectCase both
     * ask for it, 'N' otherwise, with the warning 369 in this string's
     * error information when the rule asks for case but the index ignores
     * it. */
    const ZolClCCSID& effectiveCCSID(const ZolClCCSID& clQueryCCSID) const;
    const ZolClLanguage& effectiveLanguage(const ZolClLanguage& clQueryLanguage) const;
    uint8_t settleCase(bool fIndexRespectsCase) const;
    /* The mask converted to UTF-8 by a converter set to this string's code
     * page: its byte, 0 for an empty mask; 360 (single) or 361 (multiple),
     * the mask's bytes as context, when it is more than one byte. */
    uint8_t convertMask(const ZolClCodePage2UTF8Converter& clConverter, bool fSingle) const;

    const char* getValue() const { return iv_pchValue; }
    uint64_t getLength() const { return iv_ullLength; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    const ZolClCCSID& getCCSID() const { return iv_clCCSID; }
    const ZolClLanguage& getLanguage() const { return iv_clLanguage; }
    bool isLanguageSet() const;
    int32_t getRespectCase() const { return iv_lRespectCase; }
    bool hasMasks() const { return iv_fMasksGiven != 0; }
    const char* getSingleMask() const { return iv_achSingleMask; }
    uint64_t getSingleMaskLength() const { return iv_ullSingleMaskLength; }
    const char* getMultipleMask() const { return iv_achMultipleMask; }
    uint64_t getMultipleMaskLength() const { return iv_ullMultipleMaskLength; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }

private:
    void copyMasks(const DuvClQcSearchString& other);

    ZolClLanguage iv_clLanguage;
    char* iv_pchValue;
    uint64_t iv_ullLength;
    uint64_t iv_ullCapacity;
    ZolClCCSID iv_clCCSID;
    int32_t iv_lRespectCase;
    uint8_t iv_fMasksGiven;
    uint64_t iv_ullSingleMaskLength;
    char iv_achSingleMask[MAX_MASK_LENGTH];
    uint64_t iv_ullMultipleMaskLength;
    char iv_achMultipleMask[MAX_MASK_LENGTH];
    DuvClErrorInfo* iv_pclErrorInfo;
};

#endif
