/* The object behind a numeric-attribute-condition handle: a number or date
 * attribute that must lie between two bounds, each given as a text in the
 * condition's code page with the comparison that says whether the bound
 * itself matches (minimum: GreaterThan "X", GreaterEqual "I"; maximum:
 * LessThan "X", LessEqual "I").
 *
 * The bounds stay texts until the condition is added to a query; then
 * obtainItemCondition converts them to UTF-16 and reads them with the
 * context's date or number callback, else the built-in readers (dates
 * coded as year * 10000 + month * 100 + day), and maps the name to the
 * index's attribute number (map "an" for numbers and dates, "as" for
 * strings, 0 for any other type). A condition without CCSID or language
 * takes the first query's and keeps them until a reset. */
#ifndef DUV_QC_NUMATTRIBUTE_H
#define DUV_QC_NUMATTRIBUTE_H

#include <stdint.h>

#include "duvapi.h"
#include "zol_ccsid.h"
#include "zol_lang.h"

class DuvClContext;
class DuvClErrorInfo;
class DuvClIndexSearch;
class ZolClCodePage2UnicodeConverter;

class DuvClQcNumAttribute {
public:
    /* No name, no bounds: setValues makes the condition. */
    DuvClQcNumAttribute(DuvClErrorInfo* pclErrorInfo, DuvClContext* pclContext);
    ~DuvClQcNumAttribute();
    DuvClQcNumAttribute(const DuvClQcNumAttribute&) = delete;
    DuvClQcNumAttribute& operator=(const DuvClQcNumAttribute&) = delete;

    /* Raises 372 or 373 (the refused bound's text as context) and changes
     * nothing when a comparison does not suit its bound; otherwise
     * replaces name, type and both bounds (non-null, checked by the
     * caller) and makes the item condition anew. */
    void setValues(const char* pszName, DuvEnAttributeType enType, const char* pMinValue,
                   uint64_t ullMinLength, DuvEnAttributeComparison enMinComparison, const char* pMaxValue,
                   uint64_t ullMaxLength, DuvEnAttributeComparison enMaxComparison);
    /* Stores both; the caller checks them. */
    void setCCSIDAndLanguage(DuvTyCCSID usCCSID, const char* pszLanguage);
    /* CCSID and language no longer set. */
    void reset();

    /* Raises 11 (no route from the CCSID), 31 or 32 (a bound the reader
     * refuses, its text as context) and the converter's errors; an unknown
     * name gives number 1 with the warning 403 in the index's error
     * information. */
    const HvkItemCond& obtainItemCondition(const ZolClCCSID& clQueryCCSID,
                                           const ZolClLanguage& clQueryLanguage,
                                           ZolClCodePage2UnicodeConverter& rclUtf16,
                                           DuvClIndexSearch& rclIndexSearch);

    const char* getName() const { return iv_pszName; }
    DuvEnAttributeType getType() const { return iv_enType; }
    const char* getMinValue() const { return iv_pchMinValue; }
    uint64_t getMinLength() const { return iv_ullMinLength; }
    const char* getMaxValue() const { return iv_pchMaxValue; }
    uint64_t getMaxLength() const { return iv_ullMaxLength; }
    const ZolClCCSID& getCCSID() const { return iv_clCCSID; }
    const ZolClLanguage& getLanguage() const { return iv_clLanguage; }
    bool isLanguageSet() const;
    const HvkItemCond& getItemCondition() const { return iv_stItem; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    DuvClContext* getContext() const { return iv_pclContext; }

private:
    /* Reads one bound from its UTF-16 text; raises 31 or 32. */
    double readBound(const DuvTyUTF16Unit* pText, uint64_t ullUnits, const char* pchGiven,
                     uint64_t ullGivenLength) const;

    char* iv_pszName;
    DuvEnAttributeType iv_enType;
    char* iv_pchMaxValue;
    uint64_t iv_ullMaxLength;
    char* iv_pchMinValue;
    uint64_t iv_ullMinLength;
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClContext* iv_pclContext;
    ZolClLanguage iv_clLanguage;
    ZolClCCSID iv_clCCSID;
    HvkItemCond iv_stItem;
};

#endif
