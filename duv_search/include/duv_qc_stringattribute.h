/* The object behind a string-attribute handle: a string attribute, named
 * by a zero-terminated name shorter than 65535 bytes, that must match the
 * value of a search string (the attribute's own copy, with its code page,
 * masks and case rule).
 *
 * obtainItemCondition makes the engine's item condition of type "C" for a
 * query: the value in UTF-8 (at most 128 bytes, followed by a zero byte),
 * the masks as single UTF-8 bytes (multiple-character mask first), the
 * precision 100, the case rule settled against the index's RespectCase and
 * the number of the name in the index's map "as". The converted value
 * belongs to the attribute until its next conversion, reset or deletion;
 * a query copies it. */
#ifndef DUV_QC_STRINGATTRIBUTE_H
#define DUV_QC_STRINGATTRIBUTE_H

#include <stdint.h>

#include "duv_qc_search_string.h"
#include "duvapi.h"

class DuvClContext;
class DuvClErrorInfo;
class DuvClIndexSearch;
class ZolClCodePage2UTF8Converter;

class DuvClQcStringAttribute {
public:
    enum : uint64_t { MAX_VALUE_BYTES = 128, MAX_NAME_LENGTH = 65534 };

    /* The name (at most MAX_NAME_LENGTH bytes, checked by the caller). */
    DuvClQcStringAttribute(const DuvClQcSearchString& clSearchString, const char* pszName,
                           DuvClErrorInfo* pclErrorInfo, DuvClContext* pclContext);
    ~DuvClQcStringAttribute();
    DuvClQcStringAttribute(const DuvClQcStringAttribute&) = delete;
    DuvClQcStringAttribute& operator=(const DuvClQcStringAttribute&) = delete;

    /* Empties the name (its buffer stays), releases the converted value and
     * clears the item condition; the search string stays. */
    void reset();
    /* Reuses the name buffer when the name and its zero fit. */
    void setName(const char* pszName);
    void setSearchString(const DuvClQcSearchString& clSearchString) { iv_clSearchString = clSearchString; }

    /* Raises 11 (no route from the CCSID), 33 (more than 128 bytes of
     * UTF-8; the value and message 65 as context), 360 and 361 (a mask that
     * is not one UTF-8 byte) and the converter's errors. The warnings 369
     * (in the search string's error information) and 403 (an unknown name,
     * number 1, in the index's) do not stop it. */
    const HvkItemCond& obtainItemCondition(const ZolClCCSID& clQueryCCSID,
                                           ZolClCodePage2UTF8Converter& rclUtf8,
                                           DuvClIndexSearch& rclIndexSearch);

    const DuvClQcSearchString& getSearchString() const { return iv_clSearchString; }
    const HvkItemCond& getItemCondition() const { return iv_stItem; }
    const char* getName() const { return iv_pszName; }
    uint16_t getNameCapacity() const { return iv_usNameCapacity; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    DuvClContext* getContext() const { return iv_pclContext; }

private:
    void releaseValue();

    DuvClQcSearchString iv_clSearchString;
    HvkItemCond iv_stItem;
    char* iv_pszName;
    uint16_t iv_usNameCapacity;
    DuvClErrorInfo* iv_pclErrorInfo;
    DuvClContext* iv_pclContext;
    char* iv_pchValue;
};

#endif
