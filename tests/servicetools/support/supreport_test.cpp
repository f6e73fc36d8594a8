// The report file: its creation and header, frames, the filtered copy of
// command output and the whole copy of a file, and failed writes.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support_test.h"
#include "supreport.h"

namespace {

using namespace std::string_literals;
using suptest::frame;
using suptest::kHeaderFrame;
using suptest::readFile;

class Report : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.path() + "/" + name; }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

    tvxtest::ScratchDir dir_{"suprep"};
    const std::string report_ = file("out");
};

TEST_F(Report, StartsWithTheHeaderFrameOwnerOnly) {
    SupportReportFile report(report_);
    EXPECT_EQ(report.creation(), SupportReportFile::CREATED);
    const std::string bytes = readFile(report_);
    EXPECT_EQ(bytes, kHeaderFrame);
    // Two empty lines, the rule, the first header line, the second ending
    // in a blank behind the date.
    EXPECT_EQ(bytes.substr(0, 2 + 82), "\n\n" + std::string(81, '-') + "\n");
    EXPECT_NE(bytes.find("(02/24/2005) \n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(report_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(report.complete());
}

TEST_F(Report, SectionsFollowOneAnotherWithoutTerminators) {
    SupportReportFile report(report_);
    report.writeSectionHeader("Submitted parameters:");
    report.writeText("database name:\t sample");
    report.writeSectionHeader("next");
    EXPECT_EQ(readFile(report_),
              kHeaderFrame + frame("Submitted parameters:") + "database name:\t sample" + frame("next"));
}

TEST_F(Report, AnExistingFileStaysUntouched) {
    write("out", "earlier report\n");
    ::chmod(report_.c_str(), 0644);
    SupportReportFile report(report_);
    EXPECT_EQ(report.creation(), SupportReportFile::EXISTED);
    EXPECT_EQ(readFile(report_), "earlier report\n");
    struct stat st;
    ASSERT_EQ(::stat(report_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(Report, ANameInAMissingFolderIsNotCreated) {
    const std::string missing = file("missing/out");
    SupportReportFile report(missing);
    EXPECT_EQ(report.creation(), SupportReportFile::NOT_CREATED);
    EXPECT_FALSE(std::filesystem::exists(file("missing")));
}

// Command output is copied in pieces of a 100-character buffer; a piece
// with "percent" in it is left out, the others stay.
TEST_F(Report, AppendFileDropsEveryPieceThatSaysPercent) {
    const std::string longLine =
        std::string(40, 'a') + "percent" + std::string(52, 'b') + std::string(51, 'c');
    ASSERT_EQ(longLine.size(), 150u);
    // "percent" split by the boundary after 99 characters is not seen.
    const std::string splitLine = std::string(95, 'x') + "percent" + "\n";
    struct Case {
        const char* name;
        std::string input, kept;
    } cases[] = {
        {"lower case", "Use% 12 percent\nfree 80%\n", "free 80%\n"},
        {"capital P", "Percent used 12\n", "Percent used 12\n"},
        {"word inside", "xpercenty\nok\n", "ok\n"},
        {"long line keeps its last 51", longLine + "\n", std::string(51, 'c') + "\n"},
        {"split by the piece boundary", splitLine, splitLine},
        {"last line without its end", "a\nb percent", "a\n"},
        {"line ends kept as they are", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        std::remove(report_.c_str());
        write("in", c.input);
        SupportReportFile report(report_);
        report.appendFile(file("in"));
        EXPECT_EQ(readFile(report_), kHeaderFrame + c.kept) << c.name;
        EXPECT_TRUE(report.complete()) << c.name;
    }
}

TEST_F(Report, CopyFileTakesTheFileWhole) {
    const std::string bytes = "percent\n" + std::string(300, 'p') + "ercent\0tail"s;
    write("in", bytes);
    SupportReportFile report(report_);
    report.copyFile(file("in"));
    EXPECT_EQ(readFile(report_), kHeaderFrame + bytes);
}

TEST_F(Report, AMissingFileAddsNothing) {
    SupportReportFile report(report_);
    report.appendFile(file("none"));
    report.copyFile(file("none"));
    EXPECT_EQ(readFile(report_), kHeaderFrame);
    EXPECT_TRUE(report.complete());
}

// A write that fails is remembered, whether the report cannot be opened
// again or the device refuses the bytes.
TEST_F(Report, AFailedWriteIsRemembered) {
    const std::vector<std::pair<const char*, std::function<void()>>> breaks = {
        {"replaced by a folder", [&] { ASSERT_EQ(::mkdir(report_.c_str(), 0700), 0); }},
        {"removed", [] {}},
        {"a full device", [&] { ASSERT_EQ(::symlink("/dev/full", report_.c_str()), 0); }},
    };
    for (const auto& [name, breakIt] : breaks) {
        SupportReportFile report(report_);
        ASSERT_EQ(report.creation(), SupportReportFile::CREATED) << name;
        ASSERT_EQ(::unlink(report_.c_str()), 0);
        breakIt();
        report.writeText("text");
        EXPECT_FALSE(report.complete()) << name;
        if (name == "removed"s) {
            EXPECT_FALSE(std::filesystem::exists(report_)) << "made again";
        }
        // Once is enough: a later write that works does not clear it.
        std::filesystem::remove(report_);
        write("out", "");
        report.writeText("more");
        EXPECT_FALSE(report.complete()) << name;
        std::filesystem::remove(report_);
    }
}

}  // namespace
