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
#include "tests/support/scratch_dir.h"
#include "tvxcache.h"
#include "tvxdimpl.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxshmhl.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace {

namespace fs = std::filesystem;

// The kit instance of these tests: the build's kit instance name and "S".
const std::string kInstance = std::string(TVX_TEST_KIT_INSTANCE).substr(0, 7) + "S";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class KitInstanceService : public testing::Test {
protected:
    // The installation: the program and the stand-in in bin/, the build's
    // libraries and messages beside them.
    static void SetUpTestSuite() {
        root_ = new tvxtest::ScratchDir("tvxlockkit");
        ASSERT_TRUE(root_->made());
        const std::string install = installDir();
        fs::create_directories(install + "/bin");
        fs::copy_file(TVX_LOCK_PROGRAM, install + "/bin/tvxlock");
        fs::copy_file(TVX_XDQTEXT_RECORD, install + "/bin/xdqtext");
        fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/lib", install + "/lib");
        fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/msg", install + "/msg");
        ASSERT_EQ(std::system((kit("create") + " --install " + install + " >/dev/null").c_str()), 0);
        std::ofstream(instanceDir() + "/xdqext/xdqextlm.cfg")
            << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
               "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
    }
    static void TearDownTestSuite() {
        std::system((kit("destroy") + " >/dev/null").c_str());
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override {
        setenv("XDQ_ROOT", root_->path().c_str(), 1);
        setenv("XDQINSTANCE", kInstance.c_str(), 1);
        setenv("XDQ_INSTALL", installDir().c_str(), 1);
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
    }
    // No service outlives its test.
    void TearDown() override {
        unsetenv("XDQ_TEST_CLOCK_OFFSET");
        winSetServiceList(nullptr, 0);
        std::remove((instanceDir() + "/xdqnodes.cfg").c_str());
        std::unique_ptr<tvxwin::svc::Database> db;
        if (tvxwin::svc::Database::open(false, &db) == 0)
            for (const tvxwin::svc::Record& r : db->readAll()) {
                if (tvxwin::svc::processRuns(r)) kill(r.pid, SIGKILL);
                db->remove(r.name);
            }
        CloseServiceHandle(manager_);
    }

    static std::string kit(const std::string& command) {
        return std::string("bash ") + TVX_TEST_KIT + " " + command + " " + root_->path() + " --instance " +
               kInstance;
    }
    static std::string installDir() { return root_->file("install"); }
    static std::string instanceDir() { return root_->file(kInstance); }
    static std::string recordFile() { return installDir() + "/bin/xdqtext.record"; }

    void createService(const std::string& name) {
        const std::string program = installDir() + "/bin/tvxlock";
        SC_HANDLE s = CreateServiceA(manager_, name.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr) << GetLastError();
        CloseServiceHandle(s);
    }
    SERVICE_STATUS status(const std::string& name) {
        SERVICE_STATUS st{};
        SC_HANDLE s = OpenServiceA(manager_, name.c_str(), SERVICE_ALL_ACCESS);
        if (s != nullptr) {
            QueryServiceStatus(s, &st);
            CloseServiceHandle(s);
        }
        return st;
    }
    pid_t processOf(const std::string& name) {
        std::unique_ptr<tvxwin::svc::Database> db;
        tvxwin::svc::Record r;
        if (tvxwin::svc::Database::open(false, &db) != 0 || db->read(name, &r) != 0) return 0;
        return r.pid;
    }
    // Waits until the stand-in's record holds a line, 30 seconds at most.
    static std::string waitForRecord() {
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(fd, (installDir() + "/bin").c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string text;
        while ((text = readFile(recordFile())).find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            char events[4096];
            while (read(fd, events, sizeof events) > 0) {
            }
        }
        close(fd);
        return text;
    }

    static tvxtest::ScratchDir* root_;
    SC_HANDLE manager_ = nullptr;
};

tvxtest::ScratchDir* KitInstanceService::root_ = nullptr;

TEST_F(KitInstanceService, SinglePartitionRunsTheScheduleAtItsMinute) {
    const std::string name = "XDQEXT - " + kInstance;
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
    ASSERT_EQ(startInstanceService("", kInstance, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(status(name).dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(shmHolderIsUp(kInstance.c_str()));
    TvxError probe;
    EXPECT_EQ(checkLockingService(kInstance, probe), 0u) << probe.currentEntry().errorCode;
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(kInstance.c_str(), 0, probe));

    const std::string line = "xdqtext update index SCH.IX1";
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(kInstance, "change", "DB1", "IX1", frequency, line, error), 0u)
        << error.currentEntry().errorCode;
    EXPECT_EQ(waitForRecord(), "update index SCH.IX1\n");
    // The same change again within the minute does not start it again: the
    // answer comes after the loop has positioned the table.
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(kInstance, "change", "DB1", "IX1", frequency, line, error), 0u)
        << error.currentEntry().errorCode;

    const pid_t pid = processOf(name);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(stopInstanceService("", kInstance, 0, error), 0u) << error.currentEntry().errorCode;
    const SERVICE_STATUS st = status(name);
    EXPECT_EQ(st.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(st.dwWin32ExitCode, 0u);
    TvxError gone;
    EXPECT_EQ(checkLockingService(kInstance, gone), 1u);
    EXPECT_EQ(gone.currentEntry().errorCode, 184);
    EXPECT_TRUE(lmproc::eventually([&] { return !shmHolderIsUp(kInstance.c_str()); }));
    // The manager started the service as a child of this process.
    int exit = -1;
    EXPECT_TRUE(lmproc::eventually([&] { return waitpid(pid, &exit, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
    EXPECT_EQ(readFile(recordFile()), "update index SCH.IX1\n");
    // The build's bin/ holds no record: the service ran the installation's.
    EXPECT_FALSE(fs::exists(std::string(TVX_TEST_INSTALL) + "/bin/xdqtext.record"));
}

// Partitions 0 and 1 share a host: 1, started first, waits for the holder
// that 0 runs, then uses it; 1 stops first, so that the holder stays while
// it runs.
TEST_F(KitInstanceService, SecondPartitionOfAHostWaitsForTheFirstOnesHolder) {
    std::ofstream(instanceDir() + "/xdqnodes.cfg") << "0 hosta 0\n1 hosta 1\n2 hostb 0\n3 hostb 1\n";
    const std::string names[] = {"XDQEXT - " + kInstance + "-0", "XDQEXT - " + kInstance + "-1"};
    createService(names[0]);
    createService(names[1]);
    const std::string hostNames[] = {kInstance + "-0", kInstance + "-1"};
    const WinServiceEntry hostServices[] = {{hostNames[0].c_str(), nullptr, 0},
                                            {hostNames[1].c_str(), nullptr, 0}};
    winSetServiceList(hostServices, 2);

    TvxError error;
    ASSERT_EQ(startInstanceService("", kInstance, 1, error), 0u) << error.currentEntry().errorCode;
    // Check point 2: the wait for the holder, which partition 1 does not run.
    EXPECT_TRUE(lmproc::eventually([&] { return status(names[1]).dwCheckPoint == 2; }));
    EXPECT_EQ(status(names[1]).dwCurrentState, SERVICE_START_PENDING);
    EXPECT_FALSE(shmHolderIsUp(kInstance.c_str()));
    ASSERT_EQ(startInstanceService("", kInstance, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_TRUE(shmHolderIsUp(kInstance.c_str()));
    EXPECT_TRUE(lmproc::eventually([&] { return status(names[1]).dwCurrentState == SERVICE_RUNNING; }));
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_RUNNING);
    TvxError probe;
    EXPECT_TRUE(TvxGlobalSharedMemory::existsGlobalShm(kInstance.c_str(), 1, probe));

    ASSERT_EQ(stopInstanceService("", kInstance, 1, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status(names[1]).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status(names[1]).dwWin32ExitCode, 0u);
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_RUNNING);
    EXPECT_TRUE(shmHolderIsUp(kInstance.c_str()));
    ASSERT_EQ(stopInstanceService("", kInstance, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(status(names[0]).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status(names[0]).dwWin32ExitCode, 0u);
    EXPECT_TRUE(lmproc::eventually([&] { return !shmHolderIsUp(kInstance.c_str()); }));
}

}  // namespace
