// Number clauses: weights and match levels (pending options of the next
// term), result and expansion limits, and the bounds of an attribute range
// with the item condition they make.
//
// Weights and match levels are kept as the decimal text of their checked
// value, so "$" and at most four digits always fit `weightOption`, and "%"
// and at most three `precisionOption`, whatever leading zeros were written.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tvxsa_build.h"

namespace {

// Turns the number texts of a search argument into checked values in the shared compile state,
// returning 0 when accepted and 1 when refused. Weights, match levels and both limits are integers
// checked from 1 up to their own maximum. Attribute bounds take two steps: each bound is stored in
// the state's attribute range by its own call, and a later write call compares the two and appends
// the finished condition to the main text or to the section parts. That range must therefore exist
// before the first bound arrives.
constexpr uint64_t kFnMatchlevel = 0x1B000000 | 424;
constexpr uint64_t kFnLimit = 0x1B000000 | 452;
constexpr uint64_t kFnWeight = 0x1B000000 | 455;
constexpr uint64_t kFnAttributeValue = 0x1B000000 | 456;
constexpr uint64_t kFnWriteAttribute = 0x1B000000 | 457;
constexpr uint64_t kFnBuildAttribute = 0x1B000000 | 458;

constexpr int32_t kLimitMax = 2147483646;
constexpr double kHighest = std::numeric_limits<double>::max();

// An option text: the marker and the value's decimal digits.
void setOption(char16_t* option, size_t room, char16_t marker, int32_t value) {
    // Twelve characters hold any int32_t in decimal, sign included. to_chars writes no NUL, so the
    // copy runs to r.ptr.
    char digits[12];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    size_t n = 0;
    option[n++] = marker;
    // The bound room - 1 keeps one unit free for the NUL; room counts char16_t units, not bytes.
    for (const char* p = digits; p != r.ptr && n < room - 1; ++p) option[n++] = static_cast<char16_t>(*p);
    option[n] = u'\0';
}

uint32_t checkOption(const char16_t* number, int32_t high, uint64_t functionId, const char* what,
                     char16_t marker, char16_t* option, size_t room, _TVXTLSData* state) {
    int failed = 0;
    const int32_t value = utoi(number, &failed, functionId, state);
    if (failed) return 1;
    // Both ends are accepted: with high 1000, "1000" passes and becomes "$1000", while "0" and
    // "1001" are refused and leave the option as it was.
    if (value < 1 || value > high) {
        TvxErrorSetTvxError(154, functionId, 1, state->error);
        TvxErrorAddMsgLong(value, state->error);
        addRangeInserts(what, high, state);
        return 1;
    }
    setOption(option, room, marker, value);
    return 0;
}

// The target is written only after the check, so a refused number leaves the earlier limit in
// force. Both limits share one function id, and the name in what tells them apart in the message.
uint32_t setLimit(const char16_t* number, const char* what, int32_t* target, _TVXTLSData* state) {
    int failed = 0;
    const int32_t value = utoi(number, &failed, kFnLimit, state);
    if (failed || value < 1 || value > kLimitMax) {
        TvxErrorSetTvxError(154, kFnLimit, 1, state->error);
        // The number goes into the message as written, because a failed conversion leaves no
        // usable value to report.
        addUString2MsgString(number, state);
        addRangeInserts(what, kLimitMax, state);
        return 1;
    }
    *target = value;
    return 0;
}

// The limit check without an error: the text read through the compile's
// converter, its failures kept to a local error object.
uint32_t checkLimit(const char16_t* number, _TVXTLSData* state) {
    if (state->toUtf8 == nullptr) return 1;
    TvxError local;
    if (state->toUtf8->convertData(utf16_strlen(number) * sizeof(char16_t),
                                   reinterpret_cast<const char*>(number), local) != 0)
        return 1;
    // The copy with an explicit size gives strtoll the terminating NUL it needs.
    const std::string text(reinterpret_cast<const char*>(state->toUtf8->getTargetData()),
                           state->toUtf8->getTargetSize());
    // A text without leading digits yields 0, and one too large for long long saturates at its
    // limits, so both fall outside the range below.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value < 1 || value > kLimitMax ? 1 : 0;
}

}  // namespace

// Adds the name, the lower bound 1 and the upper bound, in that order. The caller must already
// have set the error and added the refused value, since inserts are positional.
void addRangeInserts(const char* what, int32_t high, _TVXTLSData* state) {
    TvxErrorAddMsgString(what, state->error);
    TvxErrorAddMsgLong(1, state->error);
    TvxErrorAddMsgLong(high, state->error);
}

uint32_t HVKDS_checkAndSetWeight(const char16_t* number, _TVXTLSData* state) {
    constexpr size_t room = sizeof state->weightOption / sizeof state->weightOption[0];
    if (checkOption(number, 1000, kFnWeight, "WEIGHT LIMIT", u'$', state->weightOption, room, state) != 0)
        return 1;
    // The flag is raised only once the weight is accepted; a match level raises none.
    state->conditionFlags |= 1;
    return 0;
}

uint32_t HVKDS_checkAndSetMatchlevel(const char16_t* number, _TVXTLSData* state) {
    constexpr size_t room = sizeof state->precisionOption / sizeof state->precisionOption[0];
    return checkOption(number, 100, kFnMatchlevel, "MATCHLEVEL", u'%', state->precisionOption, room, state);
}

uint32_t HVKDS_setResultLimit(const char16_t* number, _TVXTLSData* state) {
    return setLimit(number, "RESULT LIMIT", &state->resultLimit, state);
}

uint32_t HVKDS_setExpansionLimit(const char16_t* number, _TVXTLSData* state) {
    return setLimit(number, "EXPANSION LIMIT", &state->expansionLimit, state);
}

// Accepts the same range as the setter but stores nothing and leaves the compile's error object
// alone.
uint32_t checkResultLimit(const char16_t* number, _TVXTLSData* state) { return checkLimit(number, state); }

uint32_t checkExpansionLimit(const char16_t* number, _TVXTLSData* state) { return checkLimit(number, state); }

uint32_t HVKDS_checkAndSetAttributeValue(const char16_t* number, int which, _TVXTLSData* state) {
    if (state->attributeRange == nullptr) {
        TvxErrorSetTvxError(103, kFnAttributeValue, 1, state->error);
        return 1;
    }
    int failed = 0;
    const double value = utof(number, &failed, kFnAttributeValue, state);
    if (failed) return 1;
    // Written as a negated conjunction so that NaN, for which every comparison is false, is
    // refused along with the infinities and the two extreme values themselves.
    if (!(value > -kHighest && value < kHighest)) {
        char low[kTvxsaBoundChars];
        char high[kTvxsaBoundChars];
        tvxsaFormatBound(-kHighest, low);
        tvxsaFormatBound(kHighest, high);
        TvxErrorSetTvxError(154, kFnAttributeValue, 1, state->error);
        addUString2MsgString(number, state);
        TvxErrorAddMsgString("ATTRIBUTE VALUE", state->error);
        TvxErrorAddMsgString(low, state->error);
        TvxErrorAddMsgString(high, state->error);
        return 1;
    }
    // Minimum and maximum are not compared here, because the other bound may still be missing.
    if (which == 0)
        state->attributeRange->minimum = value;
    else
        state->attributeRange->maximum = value;
    return 0;
}

uint32_t HVKDS_buildAttributeString(const TvxsaStream& stream, _TVXTLSData* state) {
    // The range is dereferenced unchecked; HVKDS_writeAttribute tests it for null before calling.
    const TvxAttributeRange& range = *state->attributeRange;
    char low[kTvxsaBoundChars];
    char high[kTvxsaBoundChars];
    const size_t lowLength = tvxsaFormatBound(range.minimum, low);
    const size_t highLength = tvxsaFormatBound(range.maximum, high);
    // Equal bounds pass and select a single value. The bounds are formatted beforehand because
    // this message needs their text too.
    if (range.minimum > range.maximum) {
        TvxErrorSetTvxError(266, kFnBuildAttribute, 1, state->error);
        TvxErrorAddMsgString(low, state->error);
        TvxErrorAddMsgString(high, state->error);
        return 1;
    }
    // "`N", the number, "=(", two bounds, ",", ")`": at most 2 + 11 + 2 +
    // 2 * 31 + 1 + 2 bytes.
    char text[96] = {'`', 'N'};
    size_t n = 2;
    // For number 3 the text so far is `N3, and the finished condition reads `N3=(low,high)` with
    // the formatted bounds in place.
    n = static_cast<size_t>(std::to_chars(text + n, text + 16, range.number).ptr - text);
    text[n++] = '=';
    text[n++] = '(';
    std::memcpy(text + n, low, lowLength);
    n += lowLength;
    text[n++] = ',';
    std::memcpy(text + n, high, highLength);
    n += highLength;
    text[n++] = ')';
    text[n++] = '`';
    // No NUL is written; the length n delimits the text.
    return tvxsaAppend(stream, text, n, state);
}

uint32_t HVKDS_writeAttribute(int inSections, _TVXTLSData* state) {
    uint32_t rc = 0;
    if (state->attributeRange == nullptr) {
        TvxErrorSetTvxError(103, kFnWriteAttribute, 1, state->error);
        rc = 1;
    } else if (inSections != 1) {
        rc = HVKDS_buildAttributeString(tvxsaMainStream(state), state);
    } else {
        _VARIABLE_LIST* section = state->sectionList;
        // Each section part receives its own copy of the condition, followed by the field numbers
        // of the section at the same place in the other list. If the sections run out first, the
        // remaining parts get the condition alone. The first failure ends the loop.
        for (sectionQuery* part = state->sectionQuery; part != nullptr && rc == 0; part = part->next) {
            const TvxsaStream stream = tvxsaPartStream(part);
            rc = HVKDS_buildAttributeString(stream, state);
            if (rc == 0 && section != nullptr) rc = writeFieldNumbers(section, stream, state);
            if (section != nullptr) section = section->next;
        }
    }
    // Reached on failure as well, since no path above returns early, so the mode is reset whatever
    // the outcome.
    state->attributeMode = 'N';
    return rc;
}
