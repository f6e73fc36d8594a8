// The re-installer's argument and create-script reader in the test's
// process (statements recorded instead of run), and the program as a child
// process where it stops before any connection.
#include "text/admin/xdqexthl/xdqexthl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/text/admin/worker_test_util.h"
#include "text/headers/tvxerror.h"

namespace {

using Statements = std::vector<std::string>;

// In a row, rc, error and reason are left out when the script succeeds, so 0 for error also
// selects the branch of the test that checks for an empty error.
struct ScriptCase {
    const char* name;
    std::string script;
    Statements statements;  // as handed to the runner
    uint32_t rc = 0;
    int32_t error = 0;  // 0: none; else product error 112 with the path
    uint32_t reason = 0;
};

class ScriptReader : public testing::TestWithParam<ScriptCase> {
protected:
    tvxtest::ScratchDir dir_{"xdqexthl"};
};

// The reader gets "50K" as the size and "100K" as the double size, so in the scripts 100K is to
// become 50K and 200K is to become 100K.
TEST_P(ScriptReader, HandsOnTheStatementsWithTheSizes) {
    const ScriptCase& c = GetParam();
    ASSERT_TRUE(dir_.made());
    const std::string path = dir_.file("tvxcudf.ddl");
    // The stream is a temporary: it is closed at the end of this statement, so the whole script is
    // on disk before the reader opens it.
    std::ofstream(path, std::ios::binary) << c.script;
    Statements seen;
    TvxError error;
    EXPECT_EQ(readFunctionScript(
                  path, "50K", "100K",
                  [&seen](const std::string& text, TvxError&) -> uint32_t {
                      seen.push_back(text);
                      return 0;
                  },
                  error),
              c.rc);
    // Compared for failing scripts too: statements handed on before the error stay handed on.
    EXPECT_EQ(seen, c.statements);
    if (c.error == 0) {
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    } else {
        EXPECT_EQ(error.currentEntry().errorCode, c.error);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
        char text[512] = {};
        TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, sizeof text, text, false);
        EXPECT_NE(std::string(text).find(path), std::string::npos) << text;
    }
}

// With its ";" this makes a line of 99 characters, the longest the table shows being accepted. One
// more "x" makes 100, which ends the script with reason 5.
const std::string k98(98, 'x');

// A line's end becomes one blank and a ";" directly before it ends the statement, so "A\r\nB;"
// gives "A B ". In "VALUES ';' ;X" the semicolons are text, and the lone ";" after it adds a
// second blank. Runs of blanks shrink to one, but a tab gives a blank of its own, hence three
// between C and D. Both sizes are replaced in one pass: C(200K) becomes C(100K) and is not then
// halved to 50K. The next statement starts afresh, so E(100K) becomes E(50K).
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptReader,
    testing::Values(
        // A statement may repeat a line: every line counts.
        ScriptCase{"EqualLinesInARowAreBothKept", "SELECT ((1\n)\n) FROM T;\n", {"SELECT ((1 ) ) FROM T "}},
        ScriptCase{"SemicolonBeforeABlankGoesOn", "VALUES 1; \n+ 2;\n", {"VALUES 1;  + 2 "}},
        ScriptCase{"SemicolonInsideALineIsText", "VALUES ';' ;X\n;\n", {"VALUES ';' ;X  "}},
        ScriptCase{"CommentsAfterBlanksAndASingleMinus",
                   "-- head\n    -- indented\nVALUES\n-1;\n  - 2;\n",
                   {"VALUES -1 ", "- 2 "}},
        ScriptCase{"BlanksCollapseATabIsOneBlank", "   A    B\tC  \t D;\n\n   \nE;\n", {"A B C   D ", "E "}},
        ScriptCase{"CarriageReturnsAreLineEnds", "A\r\nB;\r\n", {"A B "}},
        ScriptCase{"DoubleSizeFirstThenOwnSize",
                   "F (CLOB(200K)) RETURNS CLOB(100K);\n",
                   {"F (CLOB(100K)) RETURNS CLOB(50K) "}},
        ScriptCase{"OwnSizeBeforeDoubleSize",
                   "F (CLOB(100K)) RETURNS CLOB(200K);\n",
                   {"F (CLOB(50K)) RETURNS CLOB(100K) "}},
        ScriptCase{"OnlyTheFirstOfEachIsReplaced",
                   "A(100K) B(100K) C(200K) D(200K);\nE(100K);\n",
                   {"A(50K) B(100K) C(100K) D(200K) ", "E(50K) "}},
        ScriptCase{"ATailWithoutSemicolonIsNotRun", "A;\nB\n-- C;\n", {"A "}},
        ScriptCase{"NinetyNineCharactersAreALine", k98 + ";\n", {k98 + " "}},
        ScriptCase{"AHundredCharactersEndTheScript", "A;\n" + k98 + "x;\nB;\n", {"A "}, 1, 112, 5},
        ScriptCase{"AnEmptyScriptRunsNothing", "", {}}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// The runner's own code 7 is not passed on: the reader answers 1, and C is never handed over.
TEST(ScriptReaderRuns, TheRunnersFailureEndsTheScript) {
    tvxtest::ScratchDir dir("xdqexthl");
    ASSERT_TRUE(dir.made());
    const std::string path = dir.file("tvxcudf.ddl");
    std::ofstream(path, std::ios::binary) << "A;\nB;\nC;\n";
    Statements seen;
    TvxError error;
    EXPECT_EQ(readFunctionScript(
                  path, "1K", "2K",
                  [&seen](const std::string& text, TvxError&) -> uint32_t {
                      seen.push_back(text);
                      // The statement is already in the list here, so size 2 means that B is the
                      // one that fails.
                      return seen.size() == 2 ? 7 : 0;
                  },
                  error),
              1u);
    EXPECT_EQ(seen, (Statements{"A ", "B "}));
}

// The runner must not be called at all when the script can't be opened, and reason 1 tells this
// case from the overlong line's reason 5.
TEST(ScriptReaderRuns, AMissingScriptIs112WithThePath) {
    TvxError error;
    bool ran = false;
    EXPECT_EQ(readFunctionScript(
                  "/nonexistent/tvxcudf.ddl", "1K", "2K",
                  [&ran](const std::string&, TvxError&) -> uint32_t {
                      ran = true;
                      return 0;
                  },
                  error),
              1u);
    EXPECT_FALSE(ran);
    EXPECT_EQ(error.currentEntry().errorCode, 112);
    EXPECT_EQ(error.currentEntry().reason, 1u);
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> words;  // after the program's name
    uint32_t rc;
    // 1 for a wrong number of arguments, 2 for a single argument that is no usable size.
    uint32_t reason;  // of 458
    // Left empty in the failing rows, where the test doesn't compare them.
    std::string size, doubleSize;
};

class SizeArgument : public testing::TestWithParam<ArgumentCase> {};

TEST_P(SizeArgument, GivesTheSizeTextsOr458) {
    const ArgumentCase& c = GetParam();
    std::vector<std::string> words{"xdqexthl"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so words must not grow or change once this loop
    // has run.
    for (auto& word : words) argv.push_back(word.data());
    // The closing null isn't counted: the argument count passed below is words.size(), the
    // program's name included.
    argv.push_back(nullptr);
    // A text that no row expects, so a success that leaves either output untouched fails the
    // comparison.
    std::string size = "unset", doubleSize = "unset";
    TvxError error;
    EXPECT_EQ(readSizeArgument(static_cast<int>(words.size()), argv.data(), size, doubleSize, error), c.rc);
    if (c.rc == 0) {
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(doubleSize, c.doubleSize);
    } else {
        EXPECT_EQ(error.currentEntry().errorCode, 458);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
    }
}

// Sizes from 1 to 1048576 are taken, and the second text is twice the first: 1048576 gives
// "1048576K" and "2097152K". The texts are built from the number, not copied, as "+5" gives "5K".
// 4294967346 is 2^32 + 50; cut to 32 bits it would pass as 50, so the range has to be checked on
// the full value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SizeArgument,
    testing::Values(ArgumentCase{"None", {}, 1, 1, "", ""}, ArgumentCase{"Two", {"5", "6"}, 1, 1, "", ""},
                    ArgumentCase{"Zero", {"0"}, 1, 2, "", ""}, ArgumentCase{"Negative", {"-5"}, 1, 2, "", ""},
                    ArgumentCase{"AboveTheLargest", {"1048577"}, 1, 2, "", ""},
                    ArgumentCase{"NotANumber", {"12x"}, 1, 2, "", ""},
                    ArgumentCase{"Empty", {""}, 1, 2, "", ""},
                    ArgumentCase{"OverflowingNumber", {"4294967346"}, 1, 2, "", ""},
                    ArgumentCase{"SignedIsTheNumber", {"+5"}, 0, 0, "5K", "10K"},
                    ArgumentCase{"One", {"1"}, 0, 0, "1K", "2K"},
                    ArgumentCase{"TheLargest", {"1048576"}, 0, 0, "1048576K", "2097152K"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// The program's exit code and what it printed, without XDQDBDFT.
struct Outcome {
    // -1 when the program didn't exit by itself, for example when a signal ended it.
    int exitCode;
    std::string printed;
};

// The arguments are appended directly to the program's path, so they must start with a blank
// unless empty. Only standard output goes to the file; a message on standard error would not show
// up in printed.
Outcome runProgram(const std::string& arguments) {
    tvxtest::ScratchDir dir("xdqexthl");
    const std::string out = dir.file("out");
    const int status =
        std::system(("env -u XDQDBDFT " + std::string(TVX_XDQEXTHL) + arguments + " >" + out).c_str());
    // The file is read while the return value is built, before the scratch directory is destroyed.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, workertest::readFile(out)};
}

TEST(Program, AnArgumentErrorIsPrintedBeforeAnythingIsLookedUp) {
    // No argument, two arguments, a size below the range and a text that is no number; XDQDBDFT is
    // unset here as well, yet the argument error comes first.
    for (const char* arguments : {"", " 1 2", " 0", " 12x"}) {
        const Outcome outcome = runProgram(arguments);
        EXPECT_EQ(outcome.exitCode, 1) << arguments;
        EXPECT_EQ(outcome.printed, "TVX0458E The argument is not valid.\n") << arguments;
    }
}

TEST(Program, WithoutTheDefaultDatabaseIts139IsTheExitCode) {
    // The largest valid size passes the argument check, so the run gets as far as the missing
    // variable.
    const Outcome outcome = runProgram(" 1048576");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.printed, "TVX0139E The environment variable \"XDQDBDFT\" is not set.\n");
    ::unsetenv("XDQDBDFT");
    // Writable arrays, because argv holds char* and string literals are const.
    char program[] = "xdqexthl";
    char size[] = "50";
    char* argv[] = {program, size, nullptr};
    TvxError error;
    // The same failure in this process, where the error entry can be read; the child above shows
    // just the message and the exit code 1.
    EXPECT_EQ(reinstallFunctions(2, argv, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 139);
    EXPECT_EQ(error.currentEntry().reason, 1u);
}

}  // namespace
