// tvxprisc's runs in the test process against the instance service tvxlock,
// which the service control manager of a scratch root runs: an instance of
// the test's own with its service registered, the runs of a function, the
// service's state.
#ifndef TESTS_SERVICES_CONTROL_PRISC_FIXTURE_H
#define TESTS_SERVICES_CONTROL_PRISC_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "control_fixture.h"
#include "tests/platform/service/service_test_util.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxprisc.h"

namespace controltest {

class InstanceServiceControl : public svctest::ServiceTest {
protected:
    void SetUp() override {
        // The base set-up comes first, because the steps below use the scratch root and the
        // service functions.
        ServiceTest::SetUp();
        static int tests = 0;
        // The process id keeps parallel test processes apart and the counter the tests within one:
        // process 123456 names its second instance "C234561".
        instance_ = "C" + std::to_string(getpid() % 100000) + std::to_string(tests++);
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        ASSERT_EQ(mkdir(root_.file(instance_).c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.file(instance_ + "/xdqext").c_str(), 0700), 0);
        std::ofstream(root_.file(instance_ + "/xdqext/xdqextlm.cfg"))
            << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
               "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
        svctest::Handle s(create("XDQEXT - " + instance_, nullptr, TVX_LOCK_PROGRAM));
        ASSERT_TRUE(s) << GetLastError();
    }
    void TearDown() override {
        // A test may have stopped either service already, so the results of both stops are ignored
        // and their errors land in a throwaway object.
        TvxError scratch;
        stopInstanceService("", instance_, 0, scratch);
        stopLockingService(instance_, 1, scratch);
        ServiceTest::TearDown();
    }

    // Returns the exit code of the run; reportedCode then reads the error file that this latest
    // run left, so it must be asked before the next run.
    int control(const std::string& function, bool force = false) {
        Parameters parameters = {{"-i", instance_}, {"-f", function}};
        if (force) parameters.push_back({"-fo", ""});
        return run_.run(tvxpriscMain, parameters);
    }
    int32_t reportedCode() { return run_.reported().currentEntry().errorCode; }
    bool running() {
        svctest::Handle s(open("XDQEXT - " + instance_));
        // Zeroed, so a failed query leaves a state that is not SERVICE_RUNNING and the answer is
        // false.
        SERVICE_STATUS st{};
        QueryServiceStatus(s.get(), &st);
        return st.dwCurrentState == SERVICE_RUNNING;
    }
    void start() {
        ASSERT_EQ(control("start"), 0) << reportedCode();
        ASSERT_TRUE(running());
    }

    std::string instance_;
    // The base class is constructed first, so root_ exists when its path is read here.
    ProgramRun run_{root_.path()};
};

}  // namespace controltest

#endif
