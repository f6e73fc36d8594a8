// The program tvxlock as the service of a kit instance whose installation's
// bin/ holds it and a recording stand-in for the front end xdqtext: a
// single partition that runs a schedule entry at its minute (the service's
// wall clock set a few seconds before it), and a partition that waits for
// the holder of its host's first partition and then uses it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/lib/lm/lm_process_util.h"
#include "tests/services/service_kit.h"
#include "tvxcache.h"
#include "tvxdimpl.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxshmhl.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace {

namespace fs = std::filesystem;
using servicekit::readFile;

class KitInstanceService : public servicekit::KitServiceTest {
protected:
    // The installation: the program and the stand-in in bin/, the build's
    // libraries and messages beside them.
    static void SetUpTestSuite() {
        makeKit([] {
            fs::create_directories(install_ + "/bin");
            fs::copy_file(TVX_LOCK_PROGRAM, install_ + "/bin/tvxlock");
            fs::copy_file(TVX_XDQTEXT_RECORD, install_ + "/bin/xdqtext");
            fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/lib", install_ + "/lib");
            fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/msg", install_ + "/msg");
        });
    }
    void TearDown() override {
        unsetenv("XDQ_TEST_CLOCK_OFFSET");
        std::remove((instanceDir() + "/xdqnodes.cfg").c_str());
        KitServiceTest::TearDown();
    }

    void createService(const std::string& name) {
        const std::string program = install_ + "/bin/tvxlock";
        SC_HANDLE s = CreateServiceA(manager_, name.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr) << GetLastError();
        CloseServiceHandle(s);
    }
    pid_t processOf(const std::string& name) {
        std::unique_ptr<tvxwin::svc::Database> db;
        tvxwin::svc::Record r;
        if (tvxwin::svc::Database::open(false, &db) != 0 || db->read(name, &r) != 0) return 0;
        return r.pid;
    }
};

TEST_F(KitInstanceService, SinglePartitionRunsTheScheduleAtItsMinute) {
    const std::string name = "XDQEXT - " + instance_;
    createService(name);
    // The service's local time stands three seconds before a minute of the
    // test's choosing; the service and the test read the system's zone.
    unsetenv("TZ");
    tzset();
    const time_t now = time(nullptr);
    const time_t due = (now / 60 + 2) * 60;
    setenv("XDQ_TEST_CLOCK_OFFSET", std::to_string(due - 3 - now).c_str(), 1);
    tm local{};
    localtime_r(&due, &local);
    const std::string frequency = "D(" + std::to_string(local.tm_wday) + ") H(" +
                                  std::to_string(local.tm_hour) + ") M(" + std::to_string(local.tm_min) + ")";

    TvxError error;
    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(status(name).dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(shmHolderIsUp(instance_.c_str()));
    TvxError probe;
    EXPECT_EQ(checkLockingService(instance_, probe), 0u) << probe.currentEntry().errorCode;
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(instance_.c_str(), 0, probe));

    const std::string line = "xdqtext update index SCH.IX1";
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(instance_, "change", "DB1", "IX1", frequency, line, error), 0u)
        << error.currentEntry().errorCode;
    EXPECT_EQ(servicekit::waitForLine(install_ + "/bin", "xdqtext.record"), "update index SCH.IX1\n");
    // The same change again within the minute does not start it again: the
    // answer comes after the loop has positioned the table.
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(instance_, "change", "DB1", "IX1", frequency, line, error), 0u)
        << error.currentEntry().errorCode;

    const pid_t pid = processOf(name);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(stopInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    const SERVICE_STATUS st = status(name);
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(st.dwWin32ExitCode, 0u);
    TvxError gone;
    EXPECT_EQ(checkLockingService(instance_, gone), 1u);
    EXPECT_EQ(gone.currentEntry().errorCode, 184);
    EXPECT_TRUE(lmproc::eventually([&] { return !shmHolderIsUp(instance_.c_str()); }));
    // The manager started the service as a child of this process.
    int exit = -1;
    EXPECT_TRUE(lmproc::eventually([&] { return waitpid(pid, &exit, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
    EXPECT_EQ(readFile(install_ + "/bin/xdqtext.record"), "update index SCH.IX1\n");
    // The build's bin/ holds no record: the service ran the installation's.
    EXPECT_FALSE(fs::exists(std::string(TVX_TEST_INSTALL) + "/bin/xdqtext.record"));
}

// Partitions 0 and 1 share a host: 1, started first, waits for the holder
// that 0 runs, then uses it; 1 stops first, so that the holder stays while
// it runs.
TEST_F(KitInstanceService, SecondPartitionOfAHostWaitsForTheFirstOnesHolder) {
    std::ofstream(instanceDir() + "/xdqnodes.cfg") << "0 hosta 0\n1 hosta 1\n2 hostb 0\n3 hostb 1\n";
    const std::string names[] = {"XDQEXT - " + instance_ + "-0", "XDQEXT - " + instance_ + "-1"};
    createService(names[0]);
    createService(names[1]);
    const std::string hostNames[] = {instance_ + "-0", instance_ + "-1"};
    const WinServiceEntry hostServices[] = {{hostNames[0].c_str(), nullptr, 0},
                                            {hostNames[1].c_str(), nullptr, 0}};
    winSetServiceList(hostServices, 2);

    TvxError error;
    ASSERT_EQ(startInstanceService("", instance_, 1, error), 0u) << error.currentEntry().errorCode;
    // Check point 2: the wait for the holder, which partition 1 does not run.
    EXPECT_TRUE(lmproc::eventually([&] { return status(names[1]).dwCheckPoint == 2; }));
    EXPECT_EQ(status(names[1]).dwCurrentState, SERVICE_START_PENDING);
    EXPECT_FALSE(shmHolderIsUp(instance_.c_str()));
    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_TRUE(shmHolderIsUp(instance_.c_str()));
    EXPECT_TRUE(lmproc::eventually([&] { return status(names[1]).dwCurrentState == SERVICE_RUNNING; }));
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_RUNNING);
    TvxError probe;
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(instance_.c_str(), 1, probe));

    ASSERT_EQ(stopInstanceService("", instance_, 1, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status(names[1]).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status(names[1]).dwWin32ExitCode, 0u);
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(shmHolderIsUp(instance_.c_str()));
    ASSERT_EQ(stopInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status(names[0]).dwWin32ExitCode, 0u);
    EXPECT_TRUE(lmproc::eventually([&] { return !shmHolderIsUp(instance_.c_str()); }));
}

}  // namespace
