// Runs that end before the database is reached: the argument count, the
// report file's name and a database name of another form than an alias.
// Every one deletes its temporary files and leaves no directory behind.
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

}  // namespace
