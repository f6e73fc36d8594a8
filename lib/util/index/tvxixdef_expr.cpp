// The four expression lists of a text index definition, their setters and
// the one form in which TTEXTINDEXES stores them.
//
// EXPRESSIONLISTS (a CLOB of at most 32768 bytes) concatenates up to four
// parts, always in the order attributes, initial sort order, result table
// expressions, view key columns; a part is written only for a non-empty
// text, as
//
//   start delimiter (4 bytes) | the text as held | end delimiter (4 bytes)
//
// with nothing before, between or after the parts: all four empty is the
// empty string. Each list is read back as the text between the first start
// and the first end delimiter of its letter in the whole value, so a text
// may never hold a delimiter itself (the setters refuse one).
//
// EXPRESSIONNUMBERS is exactly 8 bytes: the four counts in the same order,
// each unsigned 16 bits, most significant byte first. A count must stay
// below 65535. Counts are written whether or not their text is empty.
#include <climits>
#include <cstring>
#include <string_view>

#include "tvxixdef.h"
#include "tvxixdef_steps.h"
#include "zol_assert.h"

using tvxixdef::failInconsistent;
using tvxixdef::kModule;

const char* const TvxTextIndexDefinition::cvAttributesDelimiterStart = "A0'0";
const char* const TvxTextIndexDefinition::cvAttributesDelimiterEnd = "A0'1";
const char* const TvxTextIndexDefinition::cvInitialSortOrderDelimiterStart = "S0'0";
const char* const TvxTextIndexDefinition::cvInitialSortOrderDelimiterEnd = "S0'1";
const char* const TvxTextIndexDefinition::cvResultTableExpressionsDelimiterStart = "R0'0";
const char* const TvxTextIndexDefinition::cvResultTableExpressionsDelimiterEnd = "R0'1";
const char* const TvxTextIndexDefinition::cvViewKeyColumnsDelimiterStart = "V0'0";
const char* const TvxTextIndexDefinition::cvViewKeyColumnsDelimiterEnd = "V0'1";
const int TvxTextIndexDefinition::cvNumberExpressionlists = 4;

namespace {

constexpr uint64_t kProbeSetAttributes = 0x1B000208;
constexpr uint64_t kProbeSetCacheColumns = 0x1B000209;
constexpr uint64_t kProbeSetSortOrder = 0x1B00020A;
constexpr uint64_t kProbeSetViewKeys = 0x1B00020B;
constexpr uint64_t kProbeEncode = 0x1B00020C;
constexpr uint64_t kProbeDecode = 0x1B00020D;
constexpr uint64_t kProbePart = 0x1B00020E;

constexpr size_t kNumbersLength = 8;

// 103 with the delimiter as trace datum when the text holds one of the
// eight: stored, it would cut its own or another list when read back.
unsigned refuseDelimiters(const std::string& text, uint64_t probe, TvxError& error) {
    for (const char* delimiter : {TvxTextIndexDefinition::cvAttributesDelimiterStart,
                                  TvxTextIndexDefinition::cvAttributesDelimiterEnd,
                                  TvxTextIndexDefinition::cvInitialSortOrderDelimiterStart,
                                  TvxTextIndexDefinition::cvInitialSortOrderDelimiterEnd,
                                  TvxTextIndexDefinition::cvResultTableExpressionsDelimiterStart,
                                  TvxTextIndexDefinition::cvResultTableExpressionsDelimiterEnd,
                                  TvxTextIndexDefinition::cvViewKeyColumnsDelimiterStart,
                                  TvxTextIndexDefinition::cvViewKeyColumnsDelimiterEnd})
        if (text.find(delimiter) != std::string::npos)
            return tvxutil::failInternal(error, probe, 1, std::string(delimiter));
    return 0;
}

void appendPart(std::string& value, const char* start, const std::string& text, const char* end) {
    if (text.empty()) return;
    value += start;
    value += text;
    value += end;
}

void appendCount(unsigned char*& at, int32_t count) {
    *at++ = static_cast<unsigned char>((count >> 8) & 0xFF);
    *at++ = static_cast<unsigned char>(count & 0xFF);
}

int32_t readCount(const unsigned char* at) { return at[0] * 256 + at[1]; }

}  // namespace

unsigned TvxTextIndexDefinition::setAttributes(const std::string& text, int count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetAttributes, rc);
    rc = tvxixdef::refuseUnless(ivNewDefinition, kProbeSetAttributes, error);
    if (rc == 0) rc = refuseDelimiters(text, kProbeSetAttributes, error);
    if (rc != 0) return rc;
    ivAttributeExpressions = text;
    ivAttributeExpressionsCount = count;
    return rc;
}

unsigned TvxTextIndexDefinition::setCacheColumns(const std::string& text, int count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetCacheColumns, rc);
    rc = tvxixdef::refuseUnless(ivNewDefinition, kProbeSetCacheColumns, error);
    if (rc == 0) rc = refuseDelimiters(text, kProbeSetCacheColumns, error);
    if (rc != 0) return rc;
    ivResultTableExpressions = text;
    ivResultTableExpressionsCount = count;
    ivCacheable = true;
    ivCacheTemporary = true;
    rc = CACHEOPTION.setValue(1, error);
    CACHEMAXIMUM.setToNull();
    CACHEFREE.setToNull();
    CACHEDIRECTORY.setToNull();
    return rc;
}

unsigned TvxTextIndexDefinition::setInitialSortOrder(const std::string& text, int count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetSortOrder, rc);
    if (!ivNewDefinition || !ivCacheable) {
        error.setTvxError(103, kProbeSetSortOrder, 1);
        error.addTrace(static_cast<int32_t>(ivNewDefinition));
        error.addTrace(static_cast<int32_t>(ivCacheable));
        error.trace(true);
        return rc = 1;
    }
    if ((rc = refuseDelimiters(text, kProbeSetSortOrder, error)) != 0) return rc;
    ivInitialSortOrder = text;
    ivInitialSortOrderCount = count;
    return rc;
}

unsigned TvxTextIndexDefinition::setViewKeyColumns(const std::string& text, int count, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSetViewKeys, rc);
    if (!ivNewDefinition || !ivCacheable || firstCharacter(TABLETYPE) != 'V') {
        error.setTvxError(103, kProbeSetViewKeys, 1);
        error.addTrace(static_cast<int32_t>(ivNewDefinition));
        error.addTrace(static_cast<int32_t>(ivCacheable));
        error.addTrace(this->text(TABLETYPE));
        error.trace(true);
        return rc = 1;
    }
    if ((rc = refuseDelimiters(text, kProbeSetViewKeys, error)) != 0) return rc;
    ivViewKeyColumns = text;
    ivViewKeyColumnsCount = count;
    return rc;
}

unsigned TvxTextIndexDefinition::encodeExpressions(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeEncode, rc);
    if (!(ivAttributeExpressionsCount < USHRT_MAX))
        zol__assert("ivAttributeExpressionsCount < USHRT_MAX", kModule, __LINE__);
    if (!(ivInitialSortOrderCount < USHRT_MAX))
        zol__assert("ivInitialSortOrderCount < USHRT_MAX", kModule, __LINE__);
    if (!(ivResultTableExpressionsCount < USHRT_MAX))
        zol__assert("ivResultTableExpressionsCount < USHRT_MAX", kModule, __LINE__);
    if (!(ivViewKeyColumnsCount < USHRT_MAX))
        zol__assert("ivViewKeyColumnsCount < USHRT_MAX", kModule, __LINE__);

    std::string lists;
    appendPart(lists, cvAttributesDelimiterStart, ivAttributeExpressions, cvAttributesDelimiterEnd);
    appendPart(lists, cvInitialSortOrderDelimiterStart, ivInitialSortOrder, cvInitialSortOrderDelimiterEnd);
    appendPart(lists, cvResultTableExpressionsDelimiterStart, ivResultTableExpressions,
               cvResultTableExpressionsDelimiterEnd);
    appendPart(lists, cvViewKeyColumnsDelimiterStart, ivViewKeyColumns, cvViewKeyColumnsDelimiterEnd);
    rc = EXPRESSIONLISTS.setValue(lists.data(), static_cast<int>(lists.size()), error);
    if (rc != 0) return rc;

    unsigned char numbers[kNumbersLength];
    unsigned char* at = numbers;
    for (int32_t count : {ivAttributeExpressionsCount, ivInitialSortOrderCount, ivResultTableExpressionsCount,
                          ivViewKeyColumnsCount})
        appendCount(at, count);
    return rc = EXPRESSIONNUMBERS.setRawValue(numbers, kNumbersLength, error);
}

unsigned TvxTextIndexDefinition::decodeExpressions(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeDecode, rc);
    void* data = nullptr;
    int length = 0;
    if (!EXPRESSIONNUMBERS.getRawValue(&data, &length) || length != static_cast<int>(kNumbersLength))
        return rc = failInconsistent(error, kProbeDecode, 1, "EXPRESSIONNUMBERS");
    const unsigned char* numbers = static_cast<const unsigned char*>(data);
    ivAttributeExpressionsCount = readCount(numbers);
    ivInitialSortOrderCount = readCount(numbers + 2);
    ivResultTableExpressionsCount = readCount(numbers + 4);
    ivViewKeyColumnsCount = readCount(numbers + 6);

    rc = setExpressionPart(ivAttributeExpressions, cvAttributesDelimiterStart, cvAttributesDelimiterEnd,
                           EXPRESSIONLISTS, error);
    if (rc == 0)
        rc = setExpressionPart(ivInitialSortOrder, cvInitialSortOrderDelimiterStart,
                               cvInitialSortOrderDelimiterEnd, EXPRESSIONLISTS, error);
    if (rc == 0)
        rc = setExpressionPart(ivResultTableExpressions, cvResultTableExpressionsDelimiterStart,
                               cvResultTableExpressionsDelimiterEnd, EXPRESSIONLISTS, error);
    if (rc == 0)
        rc = setExpressionPart(ivViewKeyColumns, cvViewKeyColumnsDelimiterStart, cvViewKeyColumnsDelimiterEnd,
                               EXPRESSIONLISTS, error);
    return rc;
}

unsigned TvxTextIndexDefinition::setExpressionPart(std::string& target, const char* pDelimiterStart,
                                                   const char* pDelimiterEnd, const TvxCLIDataType& value,
                                                   TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePart, rc);
    if (pDelimiterStart == nullptr) zol__assert("pDelimiterStart", kModule, __LINE__);
    if (pDelimiterEnd == nullptr) zol__assert("pDelimiterEnd", kModule, __LINE__);
    void* data = nullptr;
    int length = 0;
    if (!value.getRawValue(&data, &length)) {
        target.clear();
        return rc;
    }
    // The value as a zero-terminated text, never read past its length.
    const char* bytes = static_cast<const char*>(data);
    const std::string_view whole(bytes, strnlen(bytes, static_cast<size_t>(length)));
    const size_t start = whole.find(pDelimiterStart);
    const size_t end = whole.find(pDelimiterEnd);
    if (start == std::string_view::npos || end == std::string_view::npos) {
        target.clear();
        return rc;
    }
    const size_t begin = start + std::strlen(pDelimiterStart);
    if (end < begin) return rc = failInconsistent(error, kProbePart, 2, "EXPRESSIONLISTS");
    target.assign(whole.substr(begin, end - begin));
    return rc;
}
