// The service tests' fixture: a fresh $XDQ_ROOT with an "out" folder for the
// test program's logs, a manager handle, and waits that end on an event (a
// log line, a process's end) or a generous limit, never on a sleep.
#ifndef TESTS_PLATFORM_SERVICE_TEST_UTIL_H
#define TESTS_PLATFORM_SERVICE_TEST_UTIL_H

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/scratch_dir.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace svctest {

constexpr int kWaitMs = 30000;

using tvxtest::readFile;

// Closes a manager or service handle.
class Handle {
public:
    explicit Handle(SC_HANDLE h = nullptr) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void reset(SC_HANDLE h = nullptr) {
        if (h_ != nullptr) CloseServiceHandle(h_);
        h_ = h;
    }
    SC_HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    SC_HANDLE h_;
};

// Waits until done() holds, tested again at each change in the folder;
// kWaitMs at most. Whether it held.
template <typename Condition>
bool waitInFolder(const std::string& folder, Condition done) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    bool held;
    while (!(held = done())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
        char events[4096];
        while (read(fd, events, sizeof events) > 0) {
        }
    }
    close(fd);
    return held;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
        ASSERT_EQ(mkdir(root_.file("out").c_str(), 0700), 0);
        manager_.reset(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(manager_);
    }
    // No service process outlives its test, nor holds what it opened past
    // it.
    void TearDown() override {
        std::unique_ptr<tvxwin::svc::Database> db;
        if (tvxwin::svc::Database::open(false, &db) == 0)
            for (const tvxwin::svc::Record& r : db->readAll())
                if (tvxwin::svc::processRuns(r)) killAndWait(r.pid);
        manager_.reset();
        unsetenv("XDQ_ROOT");
    }

    // A service of the test program (or another binary), demand start.
    SC_HANDLE create(const std::string& name, const char* display = nullptr,
                     const char* binary = TVX_SVC_PROGRAM, const char* account = nullptr,
                     const char* password = nullptr) {
        return CreateServiceA(manager_.get(), name.c_str(), display, SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary,
                              nullptr, nullptr, nullptr, account, password);
    }
    SC_HANDLE open(const std::string& name, uint32_t access = SERVICE_ALL_ACCESS) {
        return OpenServiceA(manager_.get(), name.c_str(), access);
    }
    // Starts with the service name and the given mode as the arguments.
    BOOL start(SC_HANDLE service, const std::string& name, const char* mode = nullptr) {
        const char* args[] = {name.c_str(), mode};
        return StartServiceA(service, mode != nullptr ? 2 : 1, args);
    }
    uint32_t state(SC_HANDLE service) {
        SERVICE_STATUS s{};
        return QueryServiceStatus(service, &s) ? s.dwCurrentState : 0;
    }
    std::string log(const std::string& name) { return readFile(root_.file("out/" + name + ".log")); }

    // Waits until the service's log holds the line; its text then.
    std::string waitForLine(const std::string& name, const std::string& line) {
        std::string text;
        waitInFolder(root_.file("out"),
                     [&] { return (text = log(name)).find(line + "\n") != std::string::npos; });
        return text;
    }
    // The process id the service logged, once it logged `after`.
    pid_t pidOf(const std::string& name, const std::string& after = "running") {
        const std::string text = waitForLine(name, after);
        const size_t at = text.find("pid=");
        return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(text.c_str() + at + 4));
    }
    // Kills a process and waits for its end.
    static bool killAndWait(pid_t pid) {
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0 || kill(pid, SIGKILL) != 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        const bool ended = poll(&pfd, 1, kWaitMs) == 1;
        close(fd);
        return ended;
    }

    tvxtest::ScratchDir root_{"tvxsvc"};
    Handle manager_;
};

}  // namespace svctest

#endif
