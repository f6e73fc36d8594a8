// The options of the administration server, in the test's process.
#include "text/headers/tvxadmsv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/headers/tvxerror.h"
#include "text/headers/tvxgetopt.h"

namespace {

// One row of the table below. The words are what follows the program name, and the values are the
// five output strings expected afterwards. They are compared even when rc is 1, so a failing row
// also fixes what had been stored by then.
struct OptionCase {
    const char* name;
    std::vector<std::string> words;
    uint32_t rc;
    int32_t error;                    // 0: none
    // Compared only when error is not 0, so the 0 in a successful row is a filler.
    uint32_t reason;                  // of 103
    std::vector<std::string> values;  // instance, database, code page, partition, key
};

class ServerArguments : public testing::TestWithParam<OptionCase> {};

TEST_P(ServerArguments, StoresTheValuesAndReportsOptionErrors) {
    const OptionCase& c = GetParam();
    // Element 0 stands for the program name, which is why the scan below starts at index 1.
    std::vector<std::string> words{"tvxadmsv"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so words must not grow or change after this
    // loop: a reallocation would leave argv dangling.
    for (auto& word : words) argv.push_back(word.data());
    // Ends the array as main's argv ends. The count passed below is words.size(), which leaves
    // this null out.
    argv.push_back(nullptr);
    // The scan position is kept in variables that outlive a call. Without resetting both, a case
    // would start where the previous one in the process stopped.
    tvx::optind = 1;
    tvx::optnext = nullptr;
    tvx::opterr = 1;
    // All five start empty, so an option that is never stored shows up as "", as the key does in
    // KeyMissing.
    std::vector<std::string> values(5);
    TvxError error;
    EXPECT_EQ(readServerArguments(static_cast<int>(words.size()), argv.data(), values[0], values[1],
                                  values[2], values[3], values[4], error),
              c.rc);
    EXPECT_EQ(values, c.values);
    if (c.error == 0) {
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    } else {
        EXPECT_EQ(error.currentEntry().errorCode, c.error);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
    }
}

// Three rows differ only in how the key fails: "-m" as the last word and "-m" with an empty value
// both give reason 3, while no "-m" at all gives reason 5. The "-x" row returns 1 although the
// options after it are still stored. The row names become parts of test names, so they must be
// unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Options, ServerArguments,
    testing::Values(OptionCase{"AllFive",
                               {"-i", "INST", "-d", "DB", "-c", "1208", "-n", "0", "-m", "17"},
                               0,
                               0,
                               0,
                               {"INST", "DB", "1208", "0", "17"}},
                    OptionCase{"SlashAndGluedValues",
                               {"/iINST", "-dDB", "/c", "819", "-n3", "-m", "5"},
                               0,
                               0,
                               0,
                               {"INST", "DB", "819", "3", "5"}},
                    OptionCase{"RepeatedOptionOverwrites",
                               {"-i", "A", "-i", "B", "-d", "DB", "-c", "1", "-n", "0", "-m", "9"},
                               0,
                               0,
                               0,
                               {"B", "DB", "1", "0", "9"}},
                    OptionCase{"UnknownLetterRestStillStored",
                               {"-i", "INST", "-x", "-d", "DB", "-c", "1208", "-n", "0", "-m", "17"},
                               1,
                               103,
                               3,
                               {"INST", "DB", "1208", "0", "17"}},
                    OptionCase{"MissingValue",
                               {"-i", "INST", "-d", "DB", "-c", "1208", "-n", "0", "-m"},
                               1,
                               103,
                               3,
                               {"INST", "DB", "1208", "0", ""}},
                    OptionCase{"KeyMissing",
                               {"-i", "INST", "-d", "DB", "-c", "1208", "-n", "0"},
                               1,
                               103,
                               5,
                               {"INST", "DB", "1208", "0", ""}},
                    OptionCase{"KeyEmpty",
                               {"-i", "INST", "-d", "DB", "-c", "1208", "-n", "0", "-m", ""},
                               1,
                               103,
                               3,
                               {"INST", "DB", "1208", "0", ""}}),
    [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

}  // namespace
