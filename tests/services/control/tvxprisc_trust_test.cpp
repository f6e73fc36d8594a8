// tvxprisc, which START, STOP and CONTROL run on each partition, while the
// instance's namespace folder is one that another local account made first
// (a folder, a symbolic link to one of its own): every function ends at once
// with error 360, which names the folder and its owner, and no service
// starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "control_fixture.h"
#include "tests/platform/service/service_test_util.h"
#include "tests/support/other_account.h"
#include "tvxprisc.h"
#include "win/win_namespace.h"

namespace {

using controltest::insert;
using controltest::Parameters;
using controltest::ProgramRun;

class ForeignNamespace : public svctest::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        instance_ = "F" + std::to_string(getpid() % 100000);
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        ASSERT_EQ(mkdir(root_.file(instance_).c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.file(instance_ + "/xdqext").c_str(), 0700), 0);
        std::ofstream(root_.file(instance_ + "/xdqext/xdqextlm.cfg"))
            << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
               "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
        svctest::Handle s(create("XDQEXT - " + instance_, nullptr, TVX_LOCK_PROGRAM));
        ASSERT_TRUE(s) << GetLastError();
        folder_ = tvxwin::namespaceDirectory();
    }
    void TearDown() override {
        std::system(("rm -rf " + folder_ + " " + folder_ + ".other").c_str());
        ServiceTest::TearDown();
    }
    bool running() {
        svctest::Handle s(open("XDQEXT - " + instance_));
        SERVICE_STATUS st{};
        QueryServiceStatus(s.get(), &st);
        return st.dwCurrentState == SERVICE_RUNNING;
    }

    std::string instance_;
    std::string folder_;
    ProgramRun run_{root_.path()};
};

TEST_F(ForeignNamespace, StartStopAndCheckEndAtOnceWithTheFolderAndItsOwner) {
    const std::optional<tvxtest::Account> other = tvxtest::otherAccount();
    if (!other) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string as = "runuser -u " + other->name + " -- ";
    const std::string target = folder_ + ".other";
    for (const std::string& make :
         {as + "mkdir -m 0755 " + folder_,
          as + "mkdir -m 0755 " + target + " && " + as + "ln -s " + target + " " + folder_}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(make.c_str()), 0);
        for (const char* function : {"start", "check", "stop"}) {
            SCOPED_TRACE(function);
            EXPECT_EQ(run_.run(tvxpriscMain, Parameters{{"-i", instance_}, {"-f", function}}), 1);
            const TvxError reported = run_.reported();
            EXPECT_EQ(reported.currentEntry().errorCode, 360);
            const std::string why = insert(reported, 0);
            EXPECT_NE(why.find(folder_), std::string::npos) << why;
            EXPECT_NE(why.find("\"" + other->name + "\""), std::string::npos) << why;
        }
        EXPECT_FALSE(running());
        ASSERT_EQ(std::system(("rm -rf " + folder_ + " " + target).c_str()), 0);
    }
}

}  // namespace
