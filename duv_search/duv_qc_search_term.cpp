// Turns one search term into the engine's word condition. A conversion drops the results of the
// previous one, takes the string through UTF-16 and the normalizer to UTF-8, and then adds masks,
// field numbers, field weights and the case flag. The condition points into memory the term owns,
// so it holds only until the next conversion, reset or destruction. Field names are kept as text
// and looked up in the index's name map on each conversion. The converters are lent by the caller
// and are prepared again along the way, which makes the order of the steps matter.
#define DUV_SOURCE "duv_search/duv_qc_search_term"

#include "duv_qc_search_term.h"

#include <string.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_index_config.h"
#include "duv_index_search.h"
#include "duv_namemap.h"
#include "duv_normalizer.h"
#include "duv_qc_convert.h"
#include "duv_trace.h"

namespace {

// The engine counts field ranges in 16 bits and field weights in the
// signed 16-bit weight.
const uint64_t s_ullMaxFieldRanges = 0xFFFF;
// 0x7FFF is 32767, the highest value of an int16_t; the weight member carries the number of
// entries once field weights are present.
const uint64_t s_ullMaxFieldWeights = 0x7FFF;

bool isThai(const ZolClLanguage& clLanguage) {
    static const ZolClLanguage s_clThai("th");
    return clLanguage.getLanguage() == s_clThai.getLanguage();
}

// The entries are zeroed raw memory, so Entry must be a plain struct, and members the caller does
// not set read as 0. Callers check the count against the limits above first, which also keeps the
// size product small.
template <class Entry>
Entry* allocateEntries(uint64_t ullCount) {
    Entry* pEntries = static_cast<Entry*>(duvAllocate(ullCount * sizeof(Entry)));
    memset(static_cast<void*>(pEntries), 0, ullCount * sizeof(Entry));
    return pEntries;
}

[[noreturn]] void throwTooManyFields() {
    DuvClException clException(DuvEnReasonCode_Invalid_argument, "Too many field names for one search term");
    DUV_THROW(clException);
}

// Overwrites the pointers without freeing them, so the condition must be new or already emptied by
// releaseConversion.
void clearWord(HvkWordCond& rstWord) {
    memset(&rstWord, 0, sizeof rstWord);
    rstWord.type = 'W';
    rstWord.precision = DuvClQcSearchTerm::PRECISION_EXACT;
}

}  // namespace

DuvClQcSearchTerm::DuvClQcSearchTerm(const DuvClQcSearchString& clSearchString, DuvClErrorInfo* pclErrorInfo)
    : iv_pclFields(nullptr),
      iv_pclFieldWeights(nullptr),
      iv_clSearchString(clSearchString),
      iv_stWord(),
      iv_sWeight(0),
      iv_pclErrorInfo(pclErrorInfo),
      iv_pchWord(nullptr),
      iv_ullWordCapacity(0) {
    clearWord(iv_stWord);
}

DuvClQcSearchTerm::~DuvClQcSearchTerm() {
    releaseConversion();
    ZolClMemoryManager::free(iv_pchWord);
    duvDelete(iv_pclFields);
    duvDelete(iv_pclFieldWeights);
}

// Replaces the whole list by one name; addField then appends further ones. The list object is kept
// and emptied, not rebuilt, on later calls.
void DuvClQcSearchTerm::setField(const char* pszName) {
    if (iv_pclFields == nullptr)
        iv_pclFields = duvNew<FieldList>(FIELDS_INITIAL);
    else
        iv_pclFields->empty();
    iv_pclFields->add(pszName);
}

void DuvClQcSearchTerm::setFieldWeight(const char* pszName, int16_t sWeight) {
    if (iv_pclFieldWeights == nullptr)
        iv_pclFieldWeights = duvNew<FieldWeightList>(FIELD_WEIGHTS_INITIAL);
    else
        iv_pclFieldWeights->empty();
    iv_pclFieldWeights->add(pszName).setWeight(sWeight);
}

// Adds nothing and returns false until setField has created the list. Once created, the list
// survives resetToDefault empty, so adding works again without setField.
bool DuvClQcSearchTerm::addField(const char* pszName) {
    if (iv_pclFields == nullptr) return false;
    iv_pclFields->add(pszName);
    return true;
}

bool DuvClQcSearchTerm::addFieldWeight(const char* pszName, int16_t sWeight) {
    if (iv_pclFieldWeights == nullptr) return false;
    iv_pclFieldWeights->add(pszName).setWeight(sWeight);
    return true;
}

void DuvClQcSearchTerm::resetToDefault() {
    if (iv_pclFields != nullptr) iv_pclFields->empty();
    if (iv_pclFieldWeights != nullptr) iv_pclFieldWeights->empty();
    // Must come before clearWord, which would wipe the only pointers to the range and weight
    // arrays and leak them.
    releaseConversion();
    ZolClMemoryManager::free(iv_pchWord);
    iv_pchWord = nullptr;
    iv_ullWordCapacity = 0;
    clearWord(iv_stWord);
    iv_sWeight = 0;
}

// Frees the two arrays built for one conversion but leaves the word buffer for reuse; wordp merely
// points into that buffer and is therefore cleared, not freed. Type and precision do not depend on
// a conversion and stay as clearWord set them.
void DuvClQcSearchTerm::releaseConversion() {
    ZolClMemoryManager::free(iv_stWord.pFieldRange);
    ZolClMemoryManager::free(iv_stWord.pFieldWeight);
    iv_stWord.pFieldRange = nullptr;
    iv_stWord.pFieldWeight = nullptr;
    iv_stWord.wordp = nullptr;
    iv_stWord.wordlen = 0;
    iv_stWord.casesens = 0;
    iv_stWord.fld_number = 0;
    iv_stWord.mask[0] = iv_stWord.mask[1] = 0;
    iv_stWord.weight = 0;
}

const HvkWordCond& DuvClQcSearchTerm::convert(const ZolClCCSID& clQueryCCSID,
                                              const ZolClLanguage& clQueryLanguage,
                                              ZolClCodePage2UTF8Converter& rclUtf8,
                                              ZolClCodePage2UnicodeConverter& rclUtf16,
                                              DuvClNormalizer& rclNormalizer,
                                              DuvClIndexSearch& rclIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_QUERY);
    // Convert may run repeatedly on the same term, and the steps below fill several members only
    // under a condition, so leftovers must go first.
    releaseConversion();
    const DuvClQcSearchString& s = iv_clSearchString;
    const ZolClCCSID clCCSID = s.effectiveCCSID(clQueryCCSID);
    const ZolClLanguage clLanguage = s.effectiveLanguage(clQueryLanguage);

    duvQcPrepareConverter(rclUtf16, clCCSID);
    DuvClQcBuffer clUtf16(rclUtf16.getMaximumSizeForLength(s.getLength()));
    // The converter reports bytes and a UTF-16 unit has two, so 10 bytes make 5 units.
    const uint64_t ullUnits =
        duvQcConvert(rclUtf16, clUtf16.get(), clUtf16.size(), s.getValue(), s.getLength()) / 2;
    // Tests the effective language, so a string without a language of its own is refused too when
    // the query's language is Thai.
    if (isThai(clLanguage) && s.hasMasks()) {
        DuvClException clException(DuvEnReasonCode_Masking_not_supported, nullptr);
        DUV_THROW(clException);
    }

    // Room for the worst case: with an expansion of 3, 5 units need 15 units of room, or 30 bytes.
    const uint64_t ullRoom = uint64_t(rclNormalizer.getMaximumExpansion()) * ullUnits;
    DuvClQcBuffer clNormalized(ullRoom * sizeof(DuvTyUTF16Unit));
    auto* pNormalized = reinterpret_cast<DuvTyUTF16Unit*>(clNormalized.get());
    const auto* pSource = reinterpret_cast<const DuvTyUTF16Unit*>(clUtf16.get());
    size_t ulRemaining = ullUnits, ulWritten = 0;
    // The normalizer may take the text in portions and lowers ulRemaining to what is still unread.
    // With 8 units and 3 remaining, the next call reads from unit 5 and writes behind what is
    // already there.
    while (ulRemaining > 0) {
        const size_t ulBefore = ulRemaining;
        ulWritten += rclNormalizer.normalize(pNormalized + ulWritten, ullRoom - ulWritten,
                                             pSource + (ullUnits - ulRemaining), ulRemaining);
        // A call that consumes nothing would repeat forever, so it ends the loop.
        if (ulRemaining == ulBefore) break;
    }
    convertWord(rclUtf8, rclUtf16.getTargetCCSID(), pNormalized, ulWritten);

    if (s.hasMasks()) {
        // convertWord left this converter prepared for UTF-16 input, but the masks are still in
        // the string's own code page.
        duvQcPrepareConverter(rclUtf8, clCCSID);
        // The engine expects the multiple-character mask in slot 0 and the single-character mask
        // in slot 1.
        iv_stWord.mask[1] = s.convertMask(rclUtf8, true);
        iv_stWord.mask[0] = s.convertMask(rclUtf8, false);
    }
    convertFields(rclIndexSearch);
    convertFieldWeights(rclIndexSearch);
    iv_stWord.casesens = s.settleCase(rclIndexSearch.getIndex()->getConfig()->getRespectCase());
    return iv_stWord;
}

void DuvClQcSearchTerm::convertWord(ZolClCodePage2UTF8Converter& rclUtf8, const ZolClCCSID& clUtf16CCSID,
                                    const DuvTyUTF16Unit* pText, uint64_t ullUnits) {
    duvQcPrepareConverter(rclUtf8, clUtf16CCSID);
    const uint64_t ullBytes = ullUnits * sizeof(DuvTyUTF16Unit);
    const uint64_t ullNeeded = rclUtf8.getMaximumSizeForSize(ullBytes);
    // The null test matters for empty text: needed size and capacity are then both 0, and the size
    // test alone would leave wordp null. At least one byte is allocated for the same reason.
    if (iv_pchWord == nullptr || iv_ullWordCapacity < ullNeeded) {
        char* pchNew = static_cast<char*>(duvAllocate(ullNeeded != 0 ? ullNeeded : 1));
        memset(pchNew, 0, ullNeeded != 0 ? ullNeeded : 1);
        ZolClMemoryManager::free(iv_pchWord);
        iv_pchWord = pchNew;
        iv_ullWordCapacity = ullNeeded;
    }
    const uint64_t ullLength = duvQcConvert(rclUtf8, iv_pchWord, iv_ullWordCapacity, pText, ullBytes);
    iv_stWord.wordp = iv_pchWord;
    iv_stWord.wordlen = static_cast<uint16_t>(ullLength);
}

// fld_number has two meanings. With one name it is the field's number; with several it is the
// number of entries in pFieldRange. Names mapped to 3 and 7 give the ranges 3-3 and 7-7 and
// fld_number 2. Without names it stays 0.
void DuvClQcSearchTerm::convertFields(DuvClIndexSearch& rclIndexSearch) {
    const uint64_t ullCount = iv_pclFields != nullptr ? iv_pclFields->getCount() : 0;
    if (ullCount == 0) return;
    DuvClFieldNameMap& clMap = *rclIndexSearch.getIndex()->getFieldNameMap();
    if (ullCount == 1) {
        DuvTyFieldNumber usNumber = 0;
        clMap.lookUpNumber((*iv_pclFields)[0].getName(), usNumber);
        iv_stWord.fld_number = usNumber;
        return;
    }
    // Checked before the count is narrowed to 16 bits below.
    if (ullCount > s_ullMaxFieldRanges) throwTooManyFields();
    iv_stWord.pFieldRange = allocateEntries<HvkFieldRange>(ullCount);
    iv_stWord.fld_number = static_cast<uint16_t>(ullCount);
    for (uint64_t i = 0; i < ullCount; ++i) {
        DuvTyFieldNumber usNumber = 0;
        clMap.lookUpNumber((*iv_pclFields)[i].getName(), usNumber);
        iv_stWord.pFieldRange[i].fld_start_num = usNumber;
        iv_stWord.pFieldRange[i].fld_end_num = usNumber;
    }
}

// Without weighted names, weight is the term's own weight; with them it is the number of entries
// in pFieldWeight. A positive term weight adds an entry in front: weight 5 and two names give
// three entries, the first with weight 5 and field range 0-0.
void DuvClQcSearchTerm::convertFieldWeights(DuvClIndexSearch& rclIndexSearch) {
    const uint64_t ullNames = iv_pclFieldWeights != nullptr ? iv_pclFieldWeights->getCount() : 0;
    if (ullNames == 0) {
        iv_stWord.weight = iv_sWeight;
        return;
    }
    const uint64_t ullFirst = iv_sWeight > 0 ? 1 : 0;
    const uint64_t ullCount = ullNames + ullFirst;
    if (ullCount > s_ullMaxFieldWeights) throwTooManyFields();
    DuvClFieldNameMap& clMap = *rclIndexSearch.getIndex()->getFieldNameMap();
    iv_stWord.pFieldWeight = allocateEntries<HvkFieldWeight>(ullCount);
    iv_stWord.weight = static_cast<int16_t>(ullCount);
    if (ullFirst != 0) iv_stWord.pFieldWeight[0].weight = iv_sWeight;
    for (uint64_t i = 0; i < ullNames; ++i) {
        const DuvClQcWeightedNameBuffer& entry = (*iv_pclFieldWeights)[i];
        DuvTyFieldNumber usNumber = 0;
        clMap.lookUpNumber(entry.getName(), usNumber);
        HvkFieldWeight& w = iv_stWord.pFieldWeight[ullFirst + i];
        w.fld_start_num = usNumber;
        w.fld_end_num = usNumber;
        w.weight = entry.getWeight();
    }
}
