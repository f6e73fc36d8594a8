// xdqtext as the scheduler and the support tool start it: its arguments
// joined into one command text, the outcome on standard output as
// printResult prints it, the exit code the command's result.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tvxadmin.h"

namespace {

// What printResult prints for the text in this process, and its result.
struct Expected {
    std::string output;
    int result;
};

Expected inProcess(const std::string& command) {
    TvxAdministration administration(0, command);
    Expected expected{};
    expected.result = static_cast<int>(administration.executeCommand());
    testing::internal::CaptureStdout();
    administration.printResult();
    expected.output = testing::internal::GetCapturedStdout();
    return expected;
}

// Runs xdqtext and reads as many lines as the expected output holds.
struct ChildRun {
    std::string output;
    int exitCode;
};

ChildRun run(const std::vector<std::string>& args, const std::string& expected) {
    tvxtest::ChildProcess child(TVX_XDQTEXT, args);
    child.closeInput();
    ChildRun got{};
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) got.output += child.line() + "\n";
    got.output += child.line();  // nothing is left
    got.exitCode = child.wait();
    return got;
}

TEST(Xdqtext, OutputAndExitCodeAsPrintResultGivesThem) {
    const struct {
        std::vector<std::string> args;
        std::string command;
        int exitCode;
    } cases[] = {
        {{"help"}, "help", 0}, {{"help create"}, "help create", 0}, {{"HELP", "CREATE"}, "HELP CREATE", 0},
        {{}, "", 0},           {{"FOO", "BAR"}, "FOO BAR", 1},      {{"help", "", "x"}, "help  x", 0},
    };
    for (const auto& c : cases) {
        const Expected expected = inProcess(c.command);
        ASSERT_FALSE(expected.output.empty()) << c.command;
        ASSERT_EQ(expected.output.back(), '\n') << c.command;
        EXPECT_EQ(expected.result, c.exitCode) << c.command;
        const ChildRun got = run(c.args, expected.output);
        EXPECT_EQ(got.output, expected.output) << c.command;
        EXPECT_EQ(got.exitCode, c.exitCode) << c.command;
    }
}

TEST(Xdqtext, RefusedWordShowsInTheMessage) {
    const ChildRun got = run({"FOO", "BAR"}, "x\n");
    EXPECT_EQ(got.output.rfind("TVX0151E ", 0), 0u) << got.output;
    EXPECT_NE(got.output.find("\"FOO\""), std::string::npos) << got.output;
    EXPECT_EQ(got.exitCode, 1);
}

}  // namespace
