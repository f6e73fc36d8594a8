// Numbers, the update schedule and configuration pairs: what is stored and
// which error a bad value gives, with its inserts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib/admin/cmdinput/cmdin_test_util.h"

namespace {

using cmdintest::Input;
using cmdintest::inserts;
using cmdintest::outcome;
using Inserts = std::vector<std::string>;
using Setter = uint32_t (TvxCommandInput::*)(uint64_t, const char*);

uint32_t call(Input& in, Setter setter, const std::string& token) {
    return (in.*setter)(token.size(), token.data());
}

// The limit of ten counts characters, not the value: 0000000001 is accepted as 1, while
// 00000000001 is refused although it means 1 as well. Ten digits can still exceed 32 bits;
// 9999999999 is then stored as 4294967295 without an error.
TEST(Numbers, ConversionOfATokenOfItsOwnLength) {
    struct Case {
        std::string token;
        uint32_t rc;
        uint32_t value;  // the target after the call (starts at 7)
        std::string outcome;
    };
    const Case cases[] = {
        {"0", 0, 0, ""},
        {"819", 0, 819, ""},
        {"0000000001", 0, 1, ""},
        {"4294967295", 0, 4294967295u, ""},
        {"9999999999", 0, 4294967295u, ""},  // beyond 32 bits: the largest value
        {"00000000001", 1, 7, "152/33"},     // eleven characters, even as a small value
        {"99999999999", 1, 7, "152/33"},
    };
    for (const Case& c : cases) {
        Input in;
        // No row stores 7, so a target still at 7 shows that a failed conversion wrote nothing.
        uint32_t target = 7;
        EXPECT_EQ(in.word(c.token, target), c.rc) << c.token;
        EXPECT_EQ(target, c.value) << c.token;
        EXPECT_EQ(outcome(in.ivError), c.outcome) << c.token;
        EXPECT_EQ(inserts(in.ivError), c.rc ? Inserts{c.token} : Inserts{}) << c.token;
    }
    // Only length bytes are read, though digits follow them.
    Input in;
    // The first call stores 12 from two bytes. The null token then also returns 0 but leaves the
    // 12 in place, so a return value of 0 does not prove that something was stored.
    uint32_t target = 0;
    EXPECT_EQ(in.setWord32(2, "12345", target), 0u);
    EXPECT_EQ(target, 12u);
    EXPECT_EQ(in.setWord32(2, nullptr, target), 0u);
    EXPECT_EQ(target, 12u);
}

// An option is stored even when its range check fails: 100 for PCTFREE ends up in
// ivCachePercentageFree although the call returns 1. Whether a value was accepted shows in the
// return value and the error, not in the member.
TEST(Numbers, OptionsWithTheirRanges) {
    struct Case {
        Setter setter;
        int32_t TvxCommandInput::*member;
        std::string token;
        int32_t stored;
        Inserts error;  // token, clause word, lowest, highest; empty when accepted
    };
    // The members are signed, while the conversion gives 32 unsigned bits. 2147483648 therefore
    // lands as INT32_MIN, and 9999999999 is first capped at 4294967295 and lands as -1, which is
    // also the value of an option not given. The first insert is still the token as typed.
    const Case cases[] = {
        {&TvxCommandInput::setCachePercentageFree, &TvxCommandInput::ivCachePercentageFree, "0", 0, {}},
        {&TvxCommandInput::setCachePercentageFree, &TvxCommandInput::ivCachePercentageFree, "99", 99, {}},
        {&TvxCommandInput::setCachePercentageFree,
         &TvxCommandInput::ivCachePercentageFree,
         "100",
         100,
         {"100", "PCTFREE", "0", "99"}},
        {&TvxCommandInput::setCacheMaximumSize,
         &TvxCommandInput::ivCacheMaximumSize,
         "0",
         0,
         {"0", "MAXIMUM CACHE SIZE", "1", "2147483647"}},
        {&TvxCommandInput::setCacheMaximumSize,
         &TvxCommandInput::ivCacheMaximumSize,
         "2147483647",
         2147483647,
         {}},
        {&TvxCommandInput::setUpdateMinimum, &TvxCommandInput::ivUpdateMinimum, "0", 0, {}},
        {&TvxCommandInput::setUpdateMinimum,
         &TvxCommandInput::ivUpdateMinimum,
         "2147483648",
         INT32_MIN,
         {"2147483648", "UPDATE MINIMUM", "0", "2147483647"}},
        {&TvxCommandInput::setCommitCount, &TvxCommandInput::ivCommitCount, "0", 0, {}},
        {&TvxCommandInput::setCommitCount,
         &TvxCommandInput::ivCommitCount,
         "2147483648",
         INT32_MIN,
         {"2147483648", "COMMITCOUNT", "0", "2147483647"}},
        {&TvxCommandInput::setCommitCount,
         &TvxCommandInput::ivCommitCount,
         "9999999999",
         -1,
         {"9999999999", "COMMITCOUNT", "0", "2147483647"}},
    };
    // One reason per row of cases, matched by position. A new row needs an entry at the same index
    // even when its value is accepted, because the loop is bounded by cases alone.
    const std::string reasons[] = {"77", "77", "77", "66", "66", "55", "55", "44", "44", "44"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        Input in;
        EXPECT_EQ(call(in, c.setter, c.token), c.error.empty() ? 0u : 1u) << i;
        EXPECT_EQ(in.*c.member, c.stored) << i;
        EXPECT_EQ(outcome(in.ivError), c.error.empty() ? "" : "154/" + reasons[i]) << i;
        EXPECT_EQ(inserts(in.ivError), c.error) << i;
    }
    // Eleven digits fail the conversion before any range check.
    Input in;
    EXPECT_EQ(call(in, &TvxCommandInput::setCommitCount, "00000000001"), 1u);
    EXPECT_EQ(outcome(in.ivError), "152/33");
    EXPECT_EQ(in.ivCommitCount, -1);
}

// The six characters of 000123 are refused although the value 123 would fit. The error has the
// reason 333, not the 33 of the general conversion, and unlike a range error it leaves the earlier
// 99999 in the member.
TEST(Numbers, ReasonCodeHasAtMostFiveCharacters) {
    Input in;
    EXPECT_EQ(call(in, &TvxCommandInput::setReasonCode, "99999"), 0u);
    EXPECT_EQ(in.ivReasonCode, 99999);
    EXPECT_EQ(call(in, &TvxCommandInput::setReasonCode, "000123"), 1u);
    EXPECT_EQ(outcome(in.ivError), "152/333");
    EXPECT_EQ(inserts(in.ivError), Inserts{"000123"});
    EXPECT_EQ(in.ivReasonCode, 99999);
    EXPECT_EQ(in.setReasonCode(3, nullptr), 0u);
}

struct Step {
    char part;  // 'D', 'H', 'M'; '*' puts the masking symbol into the day (d) or hour (h) list
    std::string token;
};

// The two masking steps ignore the token and return 0 without looking at a result. Any letter
// other than D, H, M and d ends in the default branch and masks the hours.
uint32_t give(Input& in, const Step& s) {
    switch (s.part) {
        case 'D':
            return call(in, &TvxCommandInput::setDay, s.token);
        case 'H':
            return call(in, &TvxCommandInput::setHour, s.token);
        case 'M':
            return call(in, &TvxCommandInput::setMinute, s.token);
        case 'd':
            in.setDayList(1, "*");
            return 0;
        default:
            in.setHourList(1, "*");
            return 0;
    }
}

// Values come out in ascending numeric order, whatever order they were given in: hours 23, 9, 10
// give 9,10,23, where sorting as text would put 9 last. Leading zeros are gone too, 06 becomes 6.
TEST(Schedule, TheFrequencyText) {
    struct Case {
        std::vector<Step> steps;
        std::string frequency;
    };
    const Case cases[] = {
        {{{'D', "3"}, {'D', "1"}, {'h', ""}, {'M', "30"}, {'M', "0"}}, "D(1,3)H(*)M(0,30)"},
        {{{'d', ""}, {'h', ""}, {'M', "0"}}, "D(*)H(*)M(0)"},
        {{{'D', "06"}, {'D', "0"}, {'H', "23"}, {'H', "9"}, {'H', "10"}, {'M', "59"}},
         "D(0,6)H(9,10,23)M(59)"},
    };
    for (const Case& c : cases) {
        Input in;
        for (const Step& s : c.steps) ASSERT_EQ(give(in, s), 0u) << c.frequency;
        EXPECT_EQ(in.setUpdateFrequency(), 0u);
        EXPECT_EQ(in.ivUpdateFrequency, c.frequency);
    }
    Input none;
    EXPECT_EQ(none.setUpdateFrequency("NONE"), 0u);
    EXPECT_EQ(none.ivUpdateFrequency, "NONE");
    EXPECT_EQ(none.ivDayList + none.ivHourList + none.ivMinuteList, "");

    // Every minute once: the longest list there can be.
    Input all;
    // The 60 minutes take 10 * 1 + 50 * 2 = 110 digits and 59 commas, which makes the 169
    // characters expected below.
    for (int m = 59; m >= 0; --m) ASSERT_EQ(give(all, {'M', std::to_string(m)}), 0u);
    all.setDayList(1, "*");
    all.setHourList(1, "*");
    EXPECT_EQ(all.setUpdateFrequency(), 0u);
    EXPECT_EQ(all.ivMinuteList.size(), 169u);
}

TEST(Schedule, BadValues) {
    struct Case {
        const char* name;
        std::vector<Step> steps;  // the last one fails
        std::string outcome;
        Inserts inserts;
    };
    // Days 0 to 6 fill the list, so an eighth value in range must repeat one of them. The expected
    // 149/12 instead of 153/13 means that the number of values is checked before the repetition.
    std::vector<Step> eightDays;
    for (const char* d : {"0", "1", "2", "3", "4", "5", "6", "3"}) eightDays.push_back({'D', d});
    // Range and conversion errors insert the token as typed, such as 060 for minute 60. A
    // repetition inserts the number instead: 01 after 1 gives 1, and 00 after 0 gives 0.
    const Case cases[] = {
        {"day 7", {{'D', "7"}}, "154/11", {"7", "DAY", "0", "6"}},
        {"hour 24", {{'H', "24"}}, "154/21", {"24", "HOUR", "0", "23"}},
        {"minute 60", {{'M', "060"}}, "154/31", {"060", "MINUTE", "0", "59"}},
        {"1 then 01", {{'D', "1"}, {'D', "01"}}, "153/13", {"1"}},
        {"hour twice", {{'H', "5"}, {'H', "5"}}, "153/23", {"5"}},
        {"minute twice", {{'M', "0"}, {'M', "00"}}, "153/33", {"0"}},
        {"an eighth day", eightDays, "149/12", {"3"}},
        {"eleven digits", {{'M', "00000000001"}}, "152/33", {"00000000001"}},
    };
    for (const Case& c : cases) {
        Input in;
        for (size_t i = 0; i + 1 < c.steps.size(); ++i) ASSERT_EQ(give(in, c.steps[i]), 0u) << c.name;
        EXPECT_EQ(give(in, c.steps.back()), 1u) << c.name;
        EXPECT_EQ(outcome(in.ivError), c.outcome) << c.name;
        EXPECT_EQ(inserts(in.ivError), c.inserts) << c.name;
    }
    // A value out of range is not counted; a refused repetition is.
    Input in;
    give(in, {'D', "9"});
    EXPECT_EQ(in.ivDayCount, 0u);
    give(in, {'D', "2"});
    give(in, {'D', "2"});
    // The refused second 2 still raised both the number of days and the counter of day 2.
    EXPECT_EQ(in.ivDayCount, 2u);
    EXPECT_EQ(in.ivDays[2], 2u);
}

TEST(Schedule, AListLongerThanItsLimitIsRefused) {
    Input in;
    uint32_t counters[24] = {};
    for (uint32_t h : {10, 11, 12}) counters[h] = 1;
    uint32_t* p = counters;
    std::string list = "kept";
    // The text 10,11,12 has 8 characters, so a limit of 7 refuses it and a limit of 8 lets it in.
    // The limit applies to the new text alone: setList appends to what the target holds, and the
    // result has 12 characters.
    EXPECT_EQ(in.setList(0, 23, &p, 7, list), 1u);
    EXPECT_EQ(outcome(in.ivError), "152/55");
    EXPECT_EQ(inserts(in.ivError), Inserts{"10,11,12"});
    EXPECT_EQ(list, "kept");
    EXPECT_EQ(in.setList(0, 23, &p, 8, list), 0u);
    EXPECT_EQ(list, "kept10,11,12");
}

// Names and values are stored in upper case, so a name written in another
// case is the same name.
TEST(Configuration, TheLaterValueOfANameWins) {
    Input in;
    // The first three names fold to UPDATEDELAY, so 10 and 20 give way to ON and five pairs leave
    // three entries. An empty value is stored like any other.
    const std::pair<const char*, const char*> pairs[] = {
        {"UpdateDelay", "10"}, {"updatedelay", "20"}, {"UPDATEDELAY", "on"}, {"b#1", "x_y"}, {"A", ""}};
    for (const auto& [name, value] : pairs) {
        in.setConfigurationName(name);
        in.setConfigurationValue(value);
        EXPECT_EQ(in.setConfiguration(), 0u);
    }
    const std::map<std::string, std::string> expected = {{"A", ""}, {"B#1", "X_Y"}, {"UPDATEDELAY", "ON"}};
    EXPECT_EQ(in.ivConfiguration, expected);
    EXPECT_EQ(in.ivConfigurationName, "A");  // the pending pair stays
}

}  // namespace
