// The frame with its environment and connection, through the test worker as
// a child process on the kit's database.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class FrameKitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_TRUE(dir_.made());
        errorFile_ = dir_.file("run0.err");
        std::ofstream(errorFile_, std::ios::binary) << std::string(
            "4\0"
            "249\0\0\0",
            8);
    }

    int run(const std::string& work, const std::string& instance = hosttest::kInstance) {
        const std::string parameters = dir_.file("run.par");
        std::ofstream(parameters, std::ios::binary)
            << "STRING\r\n-i " << instance << "\r\n-d " << hosttest::kAlias << "\r\n-work " << work
            << "\r\n-out " << dir_.file("env") << "\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
        const pid_t child = fork();
        if (child == 0) {
            setenv("FRAME_WORKER_CONNECT", "1", 1);
            execl(TVX_FRAME_WORKER, TVX_FRAME_WORKER, "-n", "0", "-p", parameters.c_str(), "-e",
                  errorFile_.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    tvxtest::ScratchDir dir_;
    std::string errorFile_;
};

TEST_F(FrameKitTest, TheWorkSeesTheEnvironmentOfTheOptions) {
    EXPECT_EQ(run("env"), 0);
    EXPECT_EQ(readFile(dir_.file("env")),
              std::string("XDQINSTANCE=") + hosttest::kInstance + "\nXDQCODEPAGE=1208\nXDQNODE=0\n");
    EXPECT_EQ(readFile(errorFile_), std::string("1\0"
                                                "1\0\0\0",
                                                6));
}

TEST_F(FrameKitTest, AFailedWorkIsRolledBackAndItsErrorStaysInTheFile) {
    EXPECT_EQ(run("error"), 7);
    const std::string form = readFile(errorFile_);
    EXPECT_EQ(form.substr(0, 6), std::string("4\0"
                                             "261\0",
                                             6));
}

}  // namespace
