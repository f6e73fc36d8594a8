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
#include "tvxlm.h"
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

// The stop of the instance-service control program sets the command-line
// flag and stops the lock service itself: the service's stop leaves it.
TEST_F(InstanceServiceProgram, StopAfterTheCommandLineFlagLeavesTheLockService) {
    TvxError error;
    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    // An attached user keeps the lock service's table beyond the holder.
    void* handle = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    ASSERT_EQ(TvxGetLockingService(instance_.c_str(), "TEXT", &handle, &lockError), TVXLM_RC_OK);
    {
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        directory.setCmdLineOpFlag();
        directory.close();
        directory.destroyAndRelease();
    }
    ASSERT_EQ(stopInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status().dwCurrentState, SERVICE_STOPPED);
    TvxError probe;
    EXPECT_EQ(checkLockingService(instance_, probe), 0u) << probe.currentEntry().errorCode;
    // The last user's detach ends it (its holder has gone).
    TvxDiscardLockingService(&handle, &lockError);
}

// Without its cache directory the stop still ends the service, with 103
// in the instance's channel (the exported form carries no reason).
TEST_F(InstanceServiceProgram, StopWithoutTheCacheDirectoryEndsTheService) {
    TvxError error;
    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    {
        // The test's own hold and the service's: both released, the
        // segment goes.
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        directory.close();
        ASSERT_EQ(directory.destroyAndRelease(), 0u);
        char* name = TvxGlobalSharedMemory::constructGlobalShmName(instance_.c_str(), 0, error);
        ASSERT_NE(name, nullptr);
        TvxShmHoldRequester requester(instance_.c_str());
        EXPECT_EQ(requester.requestMemRelease(name), 0u);
        delete[] name;
    }
    TvxError probe;
    ASSERT_FALSE(TvxGlobalSharedMemory::existsGlobalShm(instance_.c_str(), 0, probe));

    // The test holds the instance's block to read what the stop left.
    TvxDemonResource channel(instance_);
    uint32_t code = 0;
    DemonCommandBlock* block = nullptr;
    ASSERT_EQ(channel.openMemory(code), 0u);
    ASSERT_EQ(channel.getBuffer(block), 0u);
    ASSERT_EQ(stopInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status().dwCurrentState, SERVICE_STOPPED);
    TvxError left;
    ASSERT_EQ(TvxErrorImportBuffer(block->errorArea, sizeof block->errorArea, &left.ivErrorInfo), 0u);
    EXPECT_EQ(left.currentEntry().errorCode, 103);
    channel.closeMemory(probe);
}

}  // namespace
