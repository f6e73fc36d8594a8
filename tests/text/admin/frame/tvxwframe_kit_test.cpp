// The frame with its environment and connection, through the test worker as
// a child process on the kit's database.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/hostdb_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/text/admin/worker_test_util.h"

namespace {

using workertest::readFile;

class FrameKitTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_TRUE(dir_.made());
        errorFile_ = dir_.file("run0.err");
        std::ofstream(errorFile_, std::ios::binary) << workertest::starterBytes();
    }

    int run(const std::string& work, const std::string& instance = hosttest::kInstance,
            const std::string& own = "0") {
        const std::string parameters = dir_.file("run.par");
        std::ofstream(parameters, std::ios::binary)
            << "STRING\r\n-i " << instance << "\r\n-d " << hosttest::kAlias << "\r\n-work " << work
            << "\r\n-out " << dir_.file("env") << "\r\nWORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
        return workertest::runProgram({TVX_FRAME_WORKER, "-n", "0", "-p", parameters, "-e", errorFile_},
                                      {{"FRAME_WORKER_CONNECT", "1"}, {"FRAME_WORKER_OWN", own}});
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

// How the frame ends the work's transaction, seen by a dependent connection
// of the work: commit or rollback, or neither for a work that ends its own.
TEST_F(FrameKitTest, TheFrameEndsTheTransactionUnlessTheWorkEndsItsOwn) {
    struct Case {
        const char* work;
        const char* own;
        int exitCode;
        const char* ended;
    };
    for (const Case& c :
         {Case{"dependent", "0", 0, "commit\n"}, Case{"dependent-error", "0", 7, "rollback\n"},
          Case{"dependent", "1", 0, ""}, Case{"dependent-error", "1", 7, ""}}) {
        SCOPED_TRACE(std::string(c.work) + " own " + c.own);
        std::remove(dir_.file("env").c_str());
        EXPECT_EQ(run(c.work, hosttest::kInstance, c.own), c.exitCode);
        EXPECT_EQ(readFile(dir_.file("env")), c.ended);
    }
}

// The signal during the index commit with a driver registered: the work
// completes, and its safe point deletes the driver before the run ends.
TEST_F(FrameKitTest, TerminationDuringTheCommitDeletesTheRegisteredDriverAtTheSafePoint) {
    EXPECT_EQ(run("driver"), 1);
    EXPECT_EQ(readFile(dir_.file("env")), "completed\ndriver deleted\n");
    EXPECT_EQ(readFile(errorFile_), workertest::starterBytes());
}

}  // namespace
