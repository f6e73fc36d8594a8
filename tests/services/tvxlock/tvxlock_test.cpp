// The program tvxlock as the instance's service of a single partition, run
// by the service control manager on a scratch root: the start with the
// holder, the lock service "TEXT" and the cache directory, a schedule
// change through the channel, the stop by control 255, and a start that
// meets a lock service already running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/lib/lm/lm_process_util.h"
#include "tests/platform/service/service_test_util.h"
#include "tvxcache.h"
#include "tvxdimpl.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxshmhl.h"

namespace {

class InstanceServiceProgram : public svctest::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        static int tests = 0;
        instance_ = "K" + std::to_string(getpid() % 100000) + std::to_string(tests++);
        name_ = "XDQEXT - " + instance_;
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        ASSERT_EQ(mkdir(root_.file(instance_).c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.file(instance_ + "/xdqext").c_str(), 0700), 0);
        std::ofstream(root_.file(instance_ + "/xdqext/xdqextlm.cfg"))
            << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
               "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
        svctest::Handle s(create(name_, nullptr, TVX_LOCK_PROGRAM));
        ASSERT_TRUE(s) << GetLastError();
    }
    SERVICE_STATUS status() {
        svctest::Handle s(open(name_));
        SERVICE_STATUS st{};
        QueryServiceStatus(s.get(), &st);
        return st;
    }

    std::string instance_;
    std::string name_;
};

TEST_F(InstanceServiceProgram, StartsBothRolesServesChangeAndStops) {
    TvxError error;
    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(status().dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(shmHolderIsUp(instance_.c_str()));
    TvxError probe;
    EXPECT_EQ(checkLockingService(instance_, probe), 0u) << probe.currentEntry().errorCode;
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(instance_.c_str(), 0, probe));

    const std::string line = "xdqtext update index SCH.IX1";
    ASSERT_EQ(TvxDemonResource::sendSchedulerCommand(instance_, "change", "DB1", "IX1", "D(1) H(2) M(3)",
                                                     line, error),
              0u)
        << error.currentEntry().errorCode;
    EXPECT_NE(svctest::readFile(root_.file(instance_ + "/xdqext/tvxdem.dat")).find("3 2 * * 1 " + line),
              std::string::npos);

    ASSERT_EQ(stopInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    const SERVICE_STATUS st = status();
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(st.dwWin32ExitCode, 0u);
    TvxError gone;
    EXPECT_EQ(checkLockingService(instance_, gone), 1u);
    EXPECT_EQ(gone.currentEntry().errorCode, 184);
    // The holder ends on its thread as the process ends.
    EXPECT_TRUE(lmproc::eventually([&] { return !shmHolderIsUp(instance_.c_str()); }));
}

TEST_F(InstanceServiceProgram, LockServiceAlreadyRunningFailsTheStartWith185) {
    lmproc::HolderThread holder(instance_);
    ASSERT_TRUE(holder.up());
    TvxError error;
    ASSERT_EQ(startLockingService(instance_, error), 0u) << error.currentEntry().errorCode;

    EXPECT_EQ(startInstanceService("", instance_, 0, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 185);
    // The answer goes out before the stopped report.
    EXPECT_TRUE(lmproc::eventually([&] { return status().dwCurrentState == SERVICE_STOPPED; }));
    const SERVICE_STATUS st = status();
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(st.dwWin32ExitCode, 1066u);
    EXPECT_EQ(st.dwServiceSpecificExitCode, 1u);
    TvxError stop;
    EXPECT_EQ(stopLockingService(instance_, 1, stop), 0u);
}

}  // namespace
