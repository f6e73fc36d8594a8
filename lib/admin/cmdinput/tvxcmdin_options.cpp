// TvxCommandInput: numbers, the update schedule and the configuration pairs.
//
// A number token is converted from its own copy of exactly length bytes.
// Ranges are checked on the unsigned 32-bit value, so 2147483648 and above
// fail every option. The update frequency is "NONE" or
// D(days)H(hours)M(minutes): each part the masking symbol or the given
// values ascending, comma-separated, in plain decimal.
#include <string>

#include "tvxcmdin.h"
#include "tvxcmdin_internal.h"

using tvxcmdin::fail;

namespace {

// A null pointer must not reach the string constructor; the explicit length is needed because a
// token need not be terminated.
std::string tokenText(uint64_t length, const char* text) {
    return text == nullptr ? std::string() : std::string(text, length);
}

}  // namespace

// A null text succeeds and leaves the target as it was. The length limit counts characters, not
// value, so eleven digits fail even if they are leading zeros.
uint32_t TvxCommandInput::setWord32(uint64_t length, const char* text, uint32_t& target) {
    if (text == nullptr) return 0;
    const std::string digits(text, length);
    if (length > 10) return fail(ivError, 152, tvxcmdin::kSetWord32, 33, {digits});
    uint64_t value = 0;
    for (const char c : digits) {
        // Conversion ends at the first character that is not a digit: "12x" gives 12, and a text
        // without leading digits gives 0.
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Ten digits fit easily in 64 bits, so the value is exact up to here. 9999999999 is then
    // capped at 4294967295, which the range checks of the callers still refuse.
    target = value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
    return 0;
}

// The reason is the caller's base plus 1 for range, 2 for too many values and 3 for a duplicate:
// day 7 fails with error 154, reason 11.
uint32_t TvxCommandInput::setScheduleValue(uint64_t length, const char* text, uint32_t highest,
                                           const char* word, uint32_t function, uint64_t reasonBase,
                                           uint32_t& count, uint32_t* counters) {
    if (text == nullptr) return 0;
    uint32_t value = 0;
    if (const uint32_t rc = setWord32(length, text, value)) return rc;
    // This check must come first, since the value is used below as an index into counters, which
    // has room only up to highest.
    if (value > highest) {
        return fail(ivError, 154, function, reasonBase + 1,
                    {tokenText(length, text), word, "0", std::to_string(highest)});
    }
    // One value more than there are distinct values is refused as such,
    // even though it must repeat one; both counts include the refused value.
    if (count++ > highest) return fail(ivError, 149, function, reasonBase + 2, {std::to_string(value)});
    // A second 3 finds its counter at 1 and is refused. The counter is raised all the same, which
    // does no harm to setList, as that only tests for zero.
    if (counters[value]++ != 0) return fail(ivError, 153, function, reasonBase + 3, {std::to_string(value)});
    return 0;
}

uint32_t TvxCommandInput::setDay(uint64_t length, const char* text) {
    return setScheduleValue(length, text, 6, "DAY", tvxcmdin::kSetDay, 10, ivDayCount, ivDays);
}
uint32_t TvxCommandInput::setHour(uint64_t length, const char* text) {
    return setScheduleValue(length, text, 23, "HOUR", tvxcmdin::kSetHour, 20, ivHourCount, ivHours);
}
uint32_t TvxCommandInput::setMinute(uint64_t length, const char* text) {
    return setScheduleValue(length, text, 59, "MINUTE", tvxcmdin::kSetMinute, 30, ivMinuteCount, ivMinutes);
}

// Text given here takes precedence: setUpdateFrequency uses a list that is not empty as it stands
// and ignores the day counters.
void TvxCommandInput::setDayList(uint64_t length, const char* text) {
    if (text != nullptr) ivDayList.append(text, length);
}
void TvxCommandInput::setHourList(uint64_t length, const char* text) {
    if (text != nullptr) ivHourList.append(text, length);
}

// Walking the counters by value gives ascending order without sorting: minutes entered as 30 and 0
// become "0,30". The list is changed only when the built text fits.
uint32_t TvxCommandInput::setList(uint32_t lowest, uint32_t highest, uint32_t** counters, uint32_t maxLength,
                                  std::string& list) {
    std::string built;
    for (uint32_t v = lowest; v <= highest; ++v) {
        if ((*counters)[v] == 0) continue;
        if (!built.empty()) built += ',';
        built += std::to_string(v);
    }
    if (built.size() > maxLength) return fail(ivError, 152, tvxcmdin::kSetList, 55, {built});
    list += built;
    return 0;
}

uint32_t TvxCommandInput::setUpdateFrequency(const std::string& frequency) {
    ivUpdateFrequency = frequency;
    return 0;
}

// Day 1, hour 8 and minutes 0 and 30 give "D(1)H(8)M(0,30)". Lists built here stay filled, so a
// later call reuses them until reset() empties them.
uint32_t TvxCommandInput::setUpdateFrequency() {
    uint32_t* days = ivDays;
    uint32_t* hours = ivHours;
    uint32_t* minutes = ivMinutes;
    // The bounds leave room for a full schedule: all seven days take 13 characters, all 24 hours
    // 61 and all 60 minutes 169, commas included.
    if (ivDayList.empty() && setList(0, 6, &days, 15, ivDayList) != 0) return 1;
    if (ivHourList.empty() && setList(0, 23, &hours, 75, ivHourList) != 0) return 1;
    if (ivMinuteList.empty() && setList(0, 59, &minutes, 175, ivMinuteList) != 0) return 1;
    ivUpdateFrequency = "D(" + ivDayList + ")H(" + ivHourList + ")M(" + ivMinuteList + ")";
    return 0;
}

uint32_t TvxCommandInput::setBoundedOption(uint64_t length, const char* text, int32_t& member,
                                           uint32_t lowest, uint32_t highest, const char* word,
                                           uint32_t function, uint64_t reason) {
    if (text == nullptr) return 0;
    uint32_t value = static_cast<uint32_t>(member);
    if (const uint32_t rc = setWord32(length, text, value)) return rc;
    // The member is set before the range check and so holds even a refused value; callers must go
    // by the return code.
    member = static_cast<int32_t>(value);
    if (value < lowest || value > highest) {
        return fail(ivError, 154, function, reason,
                    {tokenText(length, text), word, std::to_string(lowest), std::to_string(highest)});
    }
    return 0;
}

// PCTFREE 100 fails with error 154, reason 77, and the inserts 100, PCTFREE, 0 and 99.
uint32_t TvxCommandInput::setCachePercentageFree(uint64_t length, const char* text) {
    return setBoundedOption(length, text, ivCachePercentageFree, 0, 99, "PCTFREE",
                            tvxcmdin::kSetCachePercentageFree, 77);
}
uint32_t TvxCommandInput::setCacheMaximumSize(uint64_t length, const char* text) {
    return setBoundedOption(length, text, ivCacheMaximumSize, 1, 2147483647, "MAXIMUM CACHE SIZE",
                            tvxcmdin::kSetCacheMaximumSize, 66);
}
uint32_t TvxCommandInput::setUpdateMinimum(uint64_t length, const char* text) {
    return setBoundedOption(length, text, ivUpdateMinimum, 0, 2147483647, "UPDATE MINIMUM",
                            tvxcmdin::kSetUpdateMinimum, 55);
}
uint32_t TvxCommandInput::setCommitCount(uint64_t length, const char* text) {
    return setBoundedOption(length, text, ivCommitCount, 0, 2147483647, "COMMITCOUNT",
                            tvxcmdin::kSetCommitCount, 44);
}

// Five characters allow at most 99999, so the value fits the signed member and the length check in
// setWord32 cannot fail here. No range is checked.
uint32_t TvxCommandInput::setReasonCode(uint64_t length, const char* text) {
    if (text == nullptr) return 0;
    if (length > 5) return fail(ivError, 152, tvxcmdin::kSetReasonCode, 333, {tokenText(length, text)});
    uint32_t value = static_cast<uint32_t>(ivReasonCode);
    const uint32_t rc = setWord32(length, text, value);
    ivReasonCode = static_cast<int32_t>(value);
    return rc;
}

uint32_t TvxCommandInput::setConfiguration() {
    try {
        // A name given twice keeps its last value. The collected pair is copied, not consumed, so
        // it remains until the next name and value replace it.
        ivConfiguration[ivConfigurationName] = ivConfigurationValue;
        return 0;
    } catch (const std::exception&) {
        ivError.setTvxError(103, tvxcmdin::probe(tvxcmdin::kSetConfiguration), 11);
        ivError.addTrace(ivConfigurationName);
        ivError.addTrace(ivConfigurationValue);
        ivError.trace(true);
        return 1;
    }
}
