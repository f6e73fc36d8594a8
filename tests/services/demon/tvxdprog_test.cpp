// The programs started for the scheduler, on a kit instance of their own
// (fixture demon_progkit) whose installation's bin/ holds the recording
// stand-in as xdqtext and sh; a PATH folder holds it as xdqtext too. Each
// started program leaves one record; a test waits for records on file
// events, never on a sleep.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tvxdsvc.h"

namespace {

namespace fs = std::filesystem;

const std::string kRoot = TVX_DEMON_KIT_ROOT;
const std::string kInstalled = kRoot + "/install/bin/xdqtext";

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(records_.made());
        setenv("XDQ_ROOT", kRoot.c_str(), 1);
        setenv("XDQINSTANCE", TVX_DEMON_KIT_INSTANCE, 1);
        setenv("TVX_TEST_RECORD_DIR", records_.path().c_str(), 1);
        const char* path = getenv("PATH");
        setenv("PATH", (kRoot + "/path:" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    // The records once there are `count` of them (or 30 seconds passed),
    // in no particular order.
    std::vector<std::string> records(size_t count) {
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(fd, records_.path().c_str(), IN_MOVED_TO);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> found;
        for (;;) {
            found.clear();
            for (const auto& e : fs::directory_iterator(records_.path()))
                if (e.path().extension() == ".rec") {
                    std::ifstream in(e.path());
                    std::ostringstream text;
                    text << in.rdbuf();
                    found.push_back(text.str());
                }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd, POLLIN, 0};
            if (found.size() >= count || left.count() <= 0 ||
                poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char events[4096];
            while (read(fd, events, sizeof events) > 0) {
            }
        }
        close(fd);
        std::sort(found.begin(), found.end());
        return found;
    }

    tvxtest::ScratchDir records_{"tvxdprog"};
};

// A bare name is the installation's program, never PATH's; its argument
// string is split by the Windows rules.
TEST_F(ProgramStart, BareNameIsTheInstallationsProgram) {
    TvxError error;
    ASSERT_EQ(startProgram("xdqtext", "a \"b c\" \"\"", error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(records(1), std::vector<std::string>{kInstalled + "\n[a]\n[b c]\n[]\n"});
}

TEST_F(ProgramStart, AbsolutePathThatExistsIsStarted) {
    TvxError error;
    ASSERT_EQ(startProgram(kRoot + "/path/xdqtext", "", error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(records(1), std::vector<std::string>{kRoot + "/path/xdqtext\n"});
}

// Names that are not found or not allowed: 189 (reason 1) with the name.
TEST_F(ProgramStart, NamesNotFoundAreRefusedWithTheirName) {
    for (const std::string& name :
         {std::string("/nonexistent/xdqtext"), std::string("bin/xdqtext"), std::string("./xdqtext"),
          std::string("xdqtext.exe"), std::string("prog"), std::string("")}) {
        TvxError error;
        EXPECT_EQ(startProgram(name, "x", error), 1u) << name;
        const TvxErrorEntry& e = error.currentEntry();
        EXPECT_EQ(e.errorCode, 189) << name;
        EXPECT_EQ(e.reason, 1u) << name;
        ASSERT_EQ(e.insertCount, 1) << name;
        // The error object keeps an empty insert as one blank.
        EXPECT_EQ(std::string(e.insertTexts[0]), name.empty() ? " " : name);
    }
    // Not even PATH's program ran.
    TvxError error;
    ASSERT_EQ(startProgram("xdqtext", "marker", error), 0u);
    EXPECT_EQ(records(1), std::vector<std::string>{kInstalled + "\n[marker]\n"});
}

// Only the front end's index update runs; the argument string after the
// program name's blank reaches it as one argument, byte for byte.
TEST_F(ProgramStart, ScheduledCommandsRunOnlyTheIndexUpdate) {
    for (const char* line :
         {static_cast<const char*>(nullptr), "", "    ", "sh -c x", "xdqtext enable database", "xdqtext",
          "xdqtext   ", "xdqtext update index", "xdqtextx update index a", "  sh update index a",
          "/nonexistent/xdqtext update index a"})
        startScheduledCommand(line);
    startScheduledCommand("   xdqtext   update index a");
    startScheduledCommand("xdqtext update index \"S\".\"N\\\" for text");
    EXPECT_EQ(records(2),
              (std::vector<std::string>{kInstalled + "\n[  update index a]\n",
                                        kInstalled + "\n[update index \"S\".\"N\\\" for text]\n"}));
}

}  // namespace
