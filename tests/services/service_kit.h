// A kit instance of a test program's own for the tests that run the
// instance's services through the service control manager: a scratch root
// made once for the program (xdqkit create with an installation folder,
// the lock service's configuration with short waits) and destroyed after
// it, the environment of its services, and the clean-up that lets no
// service outlive its test. The instance is the test program's own
// (TVX_SERVICE_KIT_INSTANCE, services_add_kit_test).
#ifndef TESTS_SERVICES_SERVICE_KIT_H
#define TESTS_SERVICES_SERVICE_KIT_H

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "tests/platform/service/service_test_util.h"
#include "tests/support/scratch_dir.h"
#include "win/win_service.h"
#include "win/win_svcrecord.h"

namespace servicekit {

using svctest::readFile;

// Waits until the file holds a line end, woken by the changes of its
// folder; its text then.
inline std::string waitForLine(const std::string& folder, const std::string& file) {
    std::string text;
    svctest::waitInFolder(
        folder, [&] { return (text = readFile(folder + "/" + file)).find('\n') != std::string::npos; });
    return text;
}

class KitServiceTest : public testing::Test {
protected:
    // Creates the instance with the installation install(): a folder that
    // `prepare` fills first, or the build when it is null.
    static void makeKit(void (*prepare)() = nullptr) {
        instance_ = TVX_SERVICE_KIT_INSTANCE;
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
