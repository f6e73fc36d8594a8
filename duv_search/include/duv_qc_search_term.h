/* The object behind a search-term handle: one word or phrase of a query
 * with the way it is matched (precision, weight, fields, field weights,
 * stems, Korean word boundaries, the preference for masks), and its own
 * copy of a search string for the text and the text's settings.
 *
 * convert turns it into the engine's word condition for one query: the
 * text goes to UTF-16 with the query's converter, through the query's
 * normalizer and back to UTF-8; masks become single UTF-8 bytes, field
 * names the index's field numbers, and the case rule is settled against
 * the index's RespectCase. Every conversion starts from the term's own
 * settings and releases what an earlier one made, so the same settings
 * always give the same condition. The condition and the buffers it points
 * to stay the term's; a query copies them. */
#ifndef DUV_QC_SEARCH_TERM_H
#define DUV_QC_SEARCH_TERM_H

#include <stdint.h>

#include "duv_qc_namebuffer.h"
#include "duv_qc_search_string.h"
#include "duvapi.h"

class DuvClErrorInfo;
class DuvClIndexSearch;
class DuvClNormalizer;
class ZolClCodePage2UnicodeConverter;
class ZolClCodePage2UTF8Converter;

class DuvClQcSearchTerm {
public:
    enum : uint64_t { FIELDS_INITIAL = 10, FIELD_WEIGHTS_INITIAL = 11 };
    enum : uint16_t { PRECISION_EXACT = 100 };

    typedef DuvClQcNameList<DuvClQcNameBuffer> FieldList;
    typedef DuvClQcNameList<DuvClQcWeightedNameBuffer> FieldWeightList;

    DuvClQcSearchTerm(const DuvClQcSearchString& clSearchString, DuvClErrorInfo* pclErrorInfo);
    ~DuvClQcSearchTerm();
    DuvClQcSearchTerm(const DuvClQcSearchTerm&) = delete;
    DuvClQcSearchTerm& operator=(const DuvClQcSearchTerm&) = delete;

    void setSearchString(const DuvClQcSearchString& clSearchString) { iv_clSearchString = clSearchString; }
    void respectKoreanWordBoundary(bool fRespect) { iv_stWord.start_option = fRespect ? 'S' : 0; }
    void compareStemForms(bool fCompare) { iv_stWord.stemming = fCompare ? 1 : 0; }
    void preferMasks(bool fPrefer) { iv_stWord.search_flag = fPrefer ? 1 : 0; }
    /* 1 to 100 and 0 to 32767, checked by the caller. */
    void setPrecision(uint16_t usPrecision) { iv_stWord.precision = usPrecision; }
    void setWeight(int16_t sWeight) { iv_sWeight = sWeight; }
    /* The list made or emptied, then the one name. */
    void setField(const char* pszName);
    void setFieldWeight(const char* pszName, int16_t sWeight);
    /* False when no set made the list yet. */
    bool addField(const char* pszName);
    bool addFieldWeight(const char* pszName, int16_t sWeight);
    /* Options and lists back to their state after creation (the lists stay,
     * empty); the search string stays. */
    void resetToDefault();

    /* The word condition for a query of that CCSID, language, converters
     * and normalizer on that index. Raises 11 (no route from the CCSID),
     * 370 (masks in Thai text), 360 and 361 (a mask that is not one UTF-8
     * byte) and the converters' errors; the warnings 369 (in the search
     * string's error information) and 403 (in the index's) do not stop it. */
    const HvkWordCond& convert(const ZolClCCSID& clQueryCCSID, const ZolClLanguage& clQueryLanguage,
                               ZolClCodePage2UTF8Converter& rclUtf8, ZolClCodePage2UnicodeConverter& rclUtf16,
                               DuvClNormalizer& rclNormalizer, DuvClIndexSearch& rclIndexSearch);

    const HvkWordCond& getWordCondition() const { return iv_stWord; }
    const DuvClQcSearchString& getSearchString() const { return iv_clSearchString; }
    const FieldList* getFieldList() const { return iv_pclFields; }
    const FieldWeightList* getFieldWeightList() const { return iv_pclFieldWeights; }
    int16_t getWeight() const { return iv_sWeight; }
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }

private:
    /* Frees what a conversion made and clears the fields it sets. */
    void releaseConversion();
    void convertWord(ZolClCodePage2UTF8Converter& rclUtf8, const ZolClCCSID& clUtf16CCSID,
                     const DuvTyUTF16Unit* pText, uint64_t ullUnits);
    void convertFields(DuvClIndexSearch& rclIndexSearch);
    void convertFieldWeights(DuvClIndexSearch& rclIndexSearch);

    FieldList* iv_pclFields;
    FieldWeightList* iv_pclFieldWeights;
    DuvClQcSearchString iv_clSearchString;
    HvkWordCond iv_stWord;
    int16_t iv_sWeight;
    DuvClErrorInfo* iv_pclErrorInfo;
    char* iv_pchWord;
    uint64_t iv_ullWordCapacity;
};

#endif
