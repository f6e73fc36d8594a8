// Runs that end before the database is reached: the argument count, the
// report file's name and a database name of another form than an alias.
// Every one deletes its temporary files and leaves no directory behind.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support_test.h"

namespace {

using suptest::Command;
using suptest::kHeaderFrame;
using suptest::kUsage;
using suptest::readFile;
using suptest::RecordingRunner;
using suptest::runTool;

const std::string kCollecting = "\nCollecting information ...\n";

class EarlyEnd : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(tmp_.left(), std::vector<std::string>{}) << "a temporary directory is left";
    }

    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const Command& c : runner_.commands) names.push_back(c.output);
        return names;
    }

    suptest::OwnTmpdir tmp_;
    tvxtest::ScratchDir dir_{"suprun"};
    const std::string report_ = dir_.path() + "/out";
    RecordingRunner runner_;
};

TEST_F(EarlyEnd, AWrongArgumentCountPrintsTheUsageAfterTheStartUpCommands) {
    const std::vector<std::vector<std::string>> calls = {
        {},
        {report_},
        {"-l", report_},
        {report_, "TVXDB", "t", "c", "fifth"},
        {"-l", report_, "TVXDB", "t", "c", "fifth"},
    };
    for (const auto& arguments : calls) {
        runner_.commands.clear();
        const suptest::Outcome outcome = runTool(arguments, runner_);
        const std::string call = ::testing::PrintToString(arguments);
        EXPECT_EQ(outcome.exitCode, 1) << call;
        EXPECT_EQ(outcome.console, kCollecting + kUsage) << call;
        EXPECT_EQ(outputs(), (std::vector<std::string>{"ver", "chkdsk", "dblevel", "textversion"})) << call;
        EXPECT_FALSE(std::filesystem::exists(report_)) << call;
    }
}

// The temporary files keep their names in a folder of the run's own under
// TMPDIR, which only the owner may enter, while the commands run.
TEST_F(EarlyEnd, TheTemporaryFilesLieInAPrivateFolderUnderTmpdir) {
    std::vector<std::string> folders;
    runner_.answer = [&](const Command&) {
        const std::filesystem::path folder = std::filesystem::path(runner_.outputPaths.back()).parent_path();
        struct stat st;
        EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
        EXPECT_EQ(folder.parent_path(), tmp_.path());
        EXPECT_EQ(folder.filename().string().rfind("xdqextsupport.", 0), 0u) << folder;
        folders.push_back(folder);
        return std::string();
    };
    EXPECT_EQ(runTool({report_}, runner_).exitCode, 1);
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(std::count(folders.begin(), folders.end(), folders[0]), 4);
}

TEST_F(EarlyEnd, AnExistingReportStaysByteForByte) {
    std::ofstream(report_, std::ios::binary) << "an earlier report\r\n";
    const suptest::Outcome outcome = runTool({report_, "TVXDB"}, runner_);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.console, kCollecting + "Error: Output file already exists.\n");
    EXPECT_EQ(readFile(report_), "an earlier report\r\n");
}

TEST_F(EarlyEnd, AReportThatCannotBeCreatedEndsTheRun) {
    const suptest::Outcome outcome = runTool({dir_.path() + "/missing/out", "TVXDB"}, runner_);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.console, kCollecting + "Error: Output file cannot be created.\n");
}

// A name that is no alias never reaches a command, and no connection is
// tried with it.
TEST_F(EarlyEnd, ADatabaseNameOfAnotherFormGetsNoLockListing) {
    for (const char* database : {"x;y", "a b", "TOOLONGDB"}) {
        runner_.commands.clear();
        std::filesystem::remove(report_);
        const suptest::Outcome outcome = runTool({report_, database}, runner_);
        EXPECT_EQ(outcome.exitCode, 1) << database;
        EXPECT_EQ(outcome.console, kCollecting +
                                       "\rTry to connect to the database...\nCould not connect to database " +
                                       database + ".\n")
            << database;
        EXPECT_EQ(outputs(), (std::vector<std::string>{"ver", "chkdsk", "dblevel", "textversion"}))
            << database;
        EXPECT_EQ(readFile(report_), kHeaderFrame) << database;
    }
}

// The program itself: its console and exit code, and its temporary
// directory gone after an early end.
TEST_F(EarlyEnd, TheProgramEndsWithExitCodeOne) {
    const std::string console = dir_.path() + "/console";
    const int status =
        std::system((std::string(TVX_XDQEXTSUPPORT) + " -l " + report_ + " >" + console).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(console), kCollecting + kUsage);
    EXPECT_FALSE(std::filesystem::exists(report_));
}

}  // namespace
