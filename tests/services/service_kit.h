// A kit instance of a test program's own for the tests that run the
// instance's services through the service control manager: a scratch root
// made once for the program (xdqkit create with an installation folder,
// the lock service's configuration with short waits) and destroyed after
// it, the environment of its services, and the clean-up that lets no
// service outlive its test. The instance is named after the build's kit
// instance with a letter of the test program's own.
#ifndef TESTS_SERVICES_SERVICE_KIT_H
#define TESTS_SERVICES_SERVICE_KIT_H

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace servicekit {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits until the file holds a line end, 30 seconds at most, woken by the
// changes of its folder; its text then.
inline std::string waitForLine(const std::string& folder, const std::string& file) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string text;
    while ((text = readFile(folder + "/" + file)).find('\n') == std::string::npos) {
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

class KitServiceTest : public testing::Test {
protected:
    // Creates the instance `letter` with the installation install(): a
    // folder that `prepare` fills first, or the build when it is null.
    static void makeKit(char letter, void (*prepare)() = nullptr) {
        instance_ = std::string(TVX_TEST_KIT_INSTANCE).substr(0, 7) + letter;
        root_ = new tvxtest::ScratchDir("tvxkit");
        ASSERT_TRUE(root_->made());
        install_ = prepare != nullptr ? root_->file("install") : std::string(TVX_TEST_INSTALL);
        if (prepare != nullptr) prepare();
        ASSERT_EQ(std::system((kit("create") + " --install " + install_ + " >/dev/null").c_str()), 0);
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
        ASSERT_NE(root_, nullptr);
        setenv("XDQ_ROOT", root_->path().c_str(), 1);
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        setenv("XDQ_INSTALL", install_.c_str(), 1);
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        winSetServiceList(nullptr, 0);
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
               instance_;
    }
    static std::string instanceDir() { return root_->file(instance_); }

    SC_HANDLE open(const std::string& name) {
        return OpenServiceA(manager_, name.c_str(), SERVICE_ALL_ACCESS);
    }
    SERVICE_STATUS status(const std::string& name) {
        SERVICE_STATUS st{};
        if (SC_HANDLE s = open(name)) {
            QueryServiceStatus(s, &st);
            CloseServiceHandle(s);
        }
        return st;
    }
    bool exists(const std::string& name) {
        SC_HANDLE s = open(name);
        if (s != nullptr) CloseServiceHandle(s);
        return s != nullptr;
    }

    static inline tvxtest::ScratchDir* root_ = nullptr;
    static inline std::string instance_;
    static inline std::string install_;
    SC_HANDLE manager_ = nullptr;
};

}  // namespace servicekit

#endif
