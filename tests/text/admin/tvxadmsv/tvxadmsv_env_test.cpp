// The environment that the real tvxadmsv runs its server command in: a
// recorder preloaded into the program writes XDQINSTANCE, XDQCODEPAGE and
// XDQNODE as they are when it ends. The key opens no procedure memory, so
// the run ends after the environment is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/text/admin/worker_test_util.h"

namespace {

// What the program's own environment held before it set anything.
const std::vector<std::pair<std::string, std::string>> kBefore = {
    {"XDQINSTANCE", "BEFORE"}, {"XDQCODEPAGE", "1"}, {"XDQNODE", "9"}};

struct EnvironmentCase {
    const char* name;
    std::vector<std::string> options;
    std::string recorded;
};

class ServerEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(ServerEnvironment, IsTheOptionTextsUnchanged) {
    const EnvironmentCase& c = GetParam();
    tvxtest::ScratchDir dir("admsvenv");
    ASSERT_TRUE(dir.made());
    const std::string record = dir.file("env");
    std::vector<std::string> words{TVX_ADMSV};
    words.insert(words.end(), c.options.begin(), c.options.end());
    auto environment = kBefore;
    environment.push_back({"LD_PRELOAD", TVX_ADMSV_RECORDER});
    environment.push_back({"ADMSV_ENV_RECORD", record});
    EXPECT_EQ(workertest::runProgram(words, environment), 1);
    EXPECT_EQ(workertest::readFile(record), c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Options, ServerEnvironment,
    testing::Values(
        // Texts that a number would change: they go into the environment as given.
        EnvironmentCase{"SetFromTheOptions",
                        {"-i", "INSTENV", "-d", "DB", "-c", "01252", "-n", "003", "-m", "nosuchkey"},
                        "XDQINSTANCE=INSTENV\nXDQCODEPAGE=01252\nXDQNODE=003\n"},
        EnvironmentCase{"SlashAndGluedValues",
                        {"/iINSTENV", "-dDB", "/c", "819", "-n12", "-m", "nosuchkey"},
                        "XDQINSTANCE=INSTENV\nXDQCODEPAGE=819\nXDQNODE=12\n"},
        // An option error sets nothing.
        EnvironmentCase{"UntouchedAfterAnOptionError",
                        {"-i", "INSTENV", "-d", "DB", "-c", "1208", "-n", "0"},
                        "XDQINSTANCE=BEFORE\nXDQCODEPAGE=1\nXDQNODE=9\n"}),
    [](const testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });

}  // namespace
