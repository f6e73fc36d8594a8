// The frame through the test worker as a child process, without a database.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_diaglog.h"
#include "tests/host/host_test_util.h"
#include "tests/text/admin/worker_test_util.h"
#include "text/headers/tvxerror.h"

namespace {

using workertest::readFile;

// Replaces the whole file, so a test can write the parameter file again between two runs.
void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The zero-terminated strings of a flat form.
std::vector<std::string> strings(const std::string& form) {
    // Two zeros in a row give an empty string: the six bytes "1", 0, "1", 0, 0, 0 become "1", "1",
    // "", "". Bytes after the last zero are dropped, so callers check the size before they index.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < form.size()) {
        const size_t end = form.find('\0', at);
        if (end == std::string::npos) break;
        out.push_back(form.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string exported(const TvxErrorInfo& rec) {
    char form[4096];
    const size_t length = TvxErrorExport(&rec, sizeof form, form);
    // The form holds zeros between its strings; without the length the copy would stop at the
    // first one.
    return std::string(form, length);
}

// Each test that reads the log holds a hosttest::TempInstance to its end, made before the worker
// runs.
std::string diagLog() {
    char path[1024] = {0};
    hostDiagLogPath(path, sizeof path);
    return readFile(path);
}

// Gives each test a directory of its own with a parameter file and an error file. The error file
// starts out with the starter bytes, so a run that leaves it alone can be told from one that
// writes a state.
class FrameTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tvxwframeXXXXXX";
        // mkdtemp fills in the pattern in place, so dir is taken from it only afterwards. If it
        // fails, dir stays empty and TearDown has nothing to remove.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        parameters = dir + "/run.par";
        errorFile = dir + "/run0.err";
        writeFile(errorFile, starter());
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // Writes the options in sections by type. An empty instance leaves "-i " with no value, and
    // "-n" has none here because run() passes the partition, 0, on the command line.
    void parameterFile(const std::string& work, const std::string& instance = "INST") {
        writeFile(parameters, "STRING\r\n-i " + instance + "\r\n-d DB\r\n-work " + work + "\r\n-out " + dir +
                                  "/env\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n");
    }

    // Takes the complete command, program included, for tests that need other words or another
    // number of them than the usual seven.
    int run(std::vector<std::string> words) { return workertest::runProgram(std::move(words), {}); }
    int run() { return runWith({}); }
    int runWith(const std::vector<std::pair<std::string, std::string>>& environment) {
        return workertest::runProgram({TVX_FRAME_WORKER, "-n", "0", "-p", parameters, "-e", errorFile},
                                      environment);
    }

    static std::string starter() { return workertest::starterBytes(); }
    std::string dir, parameters, errorFile;
};

TEST_F(FrameTest, SuccessWritesTheSuccessState) {
    parameterFile("ok");
    EXPECT_EQ(run(), 0);
    TvxErrorInfo success;
    TvxErrorInitialise(&success);
    EXPECT_EQ(readFile(errorFile), exported(success));
}

TEST_F(FrameTest, OptionWordsAreNotExamined) {
    parameterFile("ok");
    // The words at the option places are replaced while the values keep theirs, so success shows
    // that position alone decides.
    EXPECT_EQ(run({TVX_FRAME_WORKER, "x", "0", "y", parameters, "z", errorFile}), 0);
    TvxErrorInfo success;
    TvxErrorInitialise(&success);
    EXPECT_EQ(readFile(errorFile), exported(success));
}

TEST_F(FrameTest, WarningAndFailureOfTheWorkReachTheFile) {
    parameterFile("warning");
    // A warning still exits with 0, so only the error file tells it from success; the failure
    // below exits with the work's own 7.
    EXPECT_EQ(run(), 0);
    std::vector<std::string> warning = strings(readFile(errorFile));
    ASSERT_GE(warning.size(), 2u);
    EXPECT_EQ(warning[1], "157");
    parameterFile("error");
    EXPECT_EQ(run(), 7);
    std::vector<std::string> failure = strings(readFile(errorFile));
    ASSERT_GE(failure.size(), 2u);
    EXPECT_EQ(failure[0], std::to_string(TVX_ERROR_TVX));
    EXPECT_EQ(failure[1], "261");
}

TEST_F(FrameTest, WrongWordCountsWriteNothingButAreLogged) {
    const hosttest::TempInstance instance;
    parameterFile("ok");
    // Six words, one short of the seven, and further down eight. The file is compared after both
    // runs, so neither may have touched it.
    EXPECT_EQ(run({TVX_FRAME_WORKER, "-n", "0", "-p", parameters, "-e"}), 1);
    // The argument list's own function reports the count.
    const std::string log = diagLog();
    EXPECT_NE(log.find("function 0x1B000358, probe 2\nTVX reason : 103"), std::string::npos) << log;
    EXPECT_EQ(run({TVX_FRAME_WORKER, "-n", "0", "-p", parameters, "-e", errorFile, "extra"}), 1);
    EXPECT_EQ(readFile(errorFile), starter());
}

TEST_F(FrameTest, EmptyInstanceIsAnOptionErrorInTheFileAndTheLog) {
    const hosttest::TempInstance instance;
    parameterFile("ok", "");
    EXPECT_EQ(run(), 1);
    std::vector<std::string> form = strings(readFile(errorFile));
    ASSERT_GE(form.size(), 2u);
    EXPECT_EQ(form[1], "103");
    const std::string log = diagLog();
    // The low half of the function number, 09FE, is the probeId the worker puts in its hooks: the
    // frame reports under the worker's identity.
    EXPECT_NE(log.find("function 0x1B0009FE, probe 5\nTVX reason : 103"), std::string::npos) << log;
}

// Another exception: the frame's own answer, or the worker's where it has
// one; either reaches the error file and the log.
TEST_F(FrameTest, AnExceptionThatIsNoErrorObjectTakesTheWorkersAnswer) {
    const hosttest::TempInstance instance;
    parameterFile("throw");
    // The code is 103 in both rounds, so only the probe in the log tells who answered: 7 is the
    // frame, 11 the worker's unexpectedException hook.
    for (const auto& [own, reason] : {std::pair{"0", "7"}, std::pair{"1", "11"}}) {
        SCOPED_TRACE(own);
        EXPECT_EQ(runWith({{"FRAME_WORKER_OWN", own}}), 1);
        std::vector<std::string> form = strings(readFile(errorFile));
        ASSERT_GE(form.size(), 2u);
        EXPECT_EQ(form[1], "103");
        const std::string log = diagLog();
        EXPECT_NE(log.find(std::string("function 0x1B0009FE, probe ") + reason + "\nTVX reason : 103"),
                  std::string::npos)
            << log;
    }
}

TEST_F(FrameTest, NullPointerWritesTheAccessViolation) {
    parameterFile("null");
    EXPECT_EQ(run(), 1);
    TvxErrorInfo expected;
    TvxErrorInitialise(&expected);
    // Every string of this fault is known beforehand, so the whole file can be compared byte for
    // byte.
    TvxErrorSetTvxError(292, 0, 4, &expected);
    TvxErrorAddMsgString("ACCESS VIOLATION", &expected);
    TvxErrorAddMsgString("0", &expected);
    TvxErrorAddMsgString("0", &expected);
    EXPECT_EQ(readFile(errorFile), exported(expected));
    TvxErrorReset(&expected);
}

TEST_F(FrameTest, IntegerDivisionByZeroIsNamed) {
    parameterFile("divide");
    EXPECT_EQ(run(), 1);
    std::vector<std::string> form = strings(readFile(errorFile));
    ASSERT_GE(form.size(), 5u);
    EXPECT_EQ(form[1], "292");
    EXPECT_EQ(form[2], "INT DIVIDE BY ZERO");
    // This string varies from build to build or run to run, so only its form is checked:
    // upper-case hexadecimal digits. The search for other characters also passes on an empty
    // string, hence the separate check.
    EXPECT_FALSE(form[3].empty());
    EXPECT_EQ(form[3].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(form[4], "0");
}

TEST_F(FrameTest, TerminationWithoutDriverEndsAtOnceAndKeepsTheFile) {
    parameterFile("term");
    // The work pauses in an endless loop after the signal, so the run can end only through the
    // signal's handling.
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(readFile(errorFile), starter());
}

TEST_F(FrameTest, TerminationDuringTheCommitEndsAtTheSafePoint) {
    parameterFile("commit");
    EXPECT_EQ(run(), 1);
    // The work writes this only after it has seen the signal, and then calls checkSignal. With
    // exit code 1 it shows that the signal waited for that call; had the call returned, the work
    // would have ended with 0.
    EXPECT_EQ(readFile(dir + "/env"), "completed\n");
    EXPECT_EQ(readFile(errorFile), starter());
}

}  // namespace
