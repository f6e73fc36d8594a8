#include "text/headers/tvxgetopt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One call's result: the letter, the value (null when none) and optind after
// the call. The end of the words leaves the last value in place.
struct Step {
    int letter;
    const char* value;
    int index;
};

struct ScanCase {
    const char* name;
    std::vector<std::string> words;  // after the program name
    const char* letters;
    int report;
    std::vector<Step> steps;  // up to and including the -1
};

// What one call left, the value copied: the words end with the scan.
struct Result {
    int letter;
    bool hasValue;
    std::string value;
    int index;
};

// Runs the scanner over one vector from a fresh process-wide state.
std::vector<Result> scan(const ScanCase& c) {
    std::vector<std::string> words{"prog"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    tvx::optind = 1;
    tvx::optnext = nullptr;
    tvx::optarg = nullptr;
    tvx::opterr = c.report;
    std::vector<Result> steps;
    for (int guard = 0; guard < 20; ++guard) {
        int letter = tvx::getopt(static_cast<int>(words.size()), argv.data(), c.letters);
        steps.push_back({letter, tvx::optarg != nullptr, tvx::optarg ? tvx::optarg : "", tvx::optind});
        if (letter == -1) break;
    }
    return steps;
}

class GetoptTable : public testing::TestWithParam<ScanCase> {};

TEST_P(GetoptTable, ReturnsTheLettersValuesAndIndexes) {
    const ScanCase& c = GetParam();
    std::vector<Result> got = scan(c);
    ASSERT_EQ(got.size(), c.steps.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(got[i].letter, c.steps[i].letter);
        EXPECT_EQ(got[i].hasValue, c.steps[i].value != nullptr);
        if (c.steps[i].value != nullptr) {
            EXPECT_EQ(got[i].value, c.steps[i].value);
        }
        EXPECT_EQ(got[i].index, c.steps[i].index);
    }
}

const char* const kLetters = "c:n:u:d:fq?";

INSTANTIATE_TEST_SUITE_P(
    Scanner, GetoptTable,
    testing::Values(
        ScanCase{
            "GroupedFlags", {"-fq"}, kLetters, 0, {{'f', nullptr, 2}, {'q', nullptr, 2}, {-1, nullptr, 2}}},
        ScanCase{"ValueInNextWord",
                 {"-n", "2", "-f"},
                 kLetters,
                 0,
                 {{'n', "2", 3}, {'f', nullptr, 4}, {-1, nullptr, 4}}},
        ScanCase{"SlashAsSwitch", {"/n", "3"}, kLetters, 0, {{'n', "3", 3}, {-1, "3", 3}}},
        ScanCase{"ValueGluedToItsLetter", {"/i", "-dabc"}, "i:d:", 1, {{'i', "-dabc", 3}, {-1, "-dabc", 3}}},
        ScanCase{
            "FlagThenGluedValue", {"-fn7"}, kLetters, 0, {{'f', nullptr, 2}, {'n', "7", 2}, {-1, "7", 2}}},
        ScanCase{"DashEndsAndIsConsumed", {"-", "-q"}, kLetters, 0, {{-1, nullptr, 2}}},
        ScanCase{"DoubleDashEndsAndIsConsumed",
                 {"-f", "--", "-q"},
                 kLetters,
                 0,
                 {{'f', nullptr, 2}, {-1, nullptr, 3}}},
        ScanCase{"PlainWordEndsAndStays", {"extra", "-q"}, kLetters, 0, {{-1, nullptr, 1}}},
        ScanCase{"MissingValueWithoutReport", {"-d"}, kLetters, 0, {{'d', nullptr, 2}, {-1, nullptr, 2}}},
        ScanCase{"MissingValueWithReport",
                 {"-q", "-d"},
                 kLetters,
                 1,
                 {{'q', nullptr, 2}, {'?', nullptr, 3}, {-1, nullptr, 3}}},
        ScanCase{"UnknownLetterSkipsItsWord",
                 {"-xq", "-f"},
                 kLetters,
                 0,
                 {{'x', nullptr, 2}, {'f', nullptr, 3}, {-1, nullptr, 3}}},
        ScanCase{"UnknownLetterWithReport", {"-xq"}, kLetters, 1, {{'?', nullptr, 2}, {-1, nullptr, 2}}},
        ScanCase{"LoneSlashHasNoLetter",
                 {"/", "-q"},
                 kLetters,
                 0,
                 {{0, nullptr, 2}, {'q', nullptr, 3}, {-1, nullptr, 3}}},
        ScanCase{"ColonAsLetterScanGoesOn",
                 {"-:f"},
                 kLetters,
                 0,
                 {{':', nullptr, 2}, {'f', nullptr, 2}, {-1, nullptr, 2}}},
        ScanCase{"ColonWithReport", {"-:"}, kLetters, 1, {{'?', nullptr, 2}, {-1, nullptr, 2}}},
        ScanCase{"ValueMayBeginWithASwitch", {"-u", "-q"}, kLetters, 0, {{'u', "-q", 3}, {-1, "-q", 3}}},
        ScanCase{"LaterValueOverwrites",
                 {"-n", "1", "-n2"},
                 kLetters,
                 0,
                 {{'n', "1", 3}, {'n', "2", 4}, {-1, "2", 4}}},
        ScanCase{"NoWords", {}, kLetters, 1, {{-1, nullptr, 1}}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
