// The management of the instance service: its name, the start with its
// handshake on the start channel, the stop by control 255. The services run
// the stand-in demon_instsvc through the service control manager; the start
// waits of this process run on a fake clock where the case needs time to
// pass.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <string>

#include "tests/platform/service/service_test_util.h"
#include "tvxdsvc.h"
#include "win/win_wait.h"

namespace {

// The fake clock of the finite waits; onSleep runs after each advance.
struct FakeClock {
    uint64_t now = 0;
    std::function<void(uint64_t)> onSleep;
};
FakeClock g_clock;
uint64_t fakeNow(void*) { return g_clock.now; }
void fakeSleep(void*, uint32_t ms) {
    g_clock.now += ms;
    if (g_clock.onSleep) g_clock.onSleep(g_clock.now);
}
const WinWaitClock kFakeClock{fakeNow, fakeSleep, nullptr};

struct Entry {
    int code;
    uint64_t reason;
};
Entry current(const TvxError& e) { return {e.currentEntry().errorCode, e.currentEntry().reason}; }

class InstanceServiceTest : public svctest::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        useInstance("");
        ASSERT_EQ(mkdir(root_.file(upper_).c_str(), 0700), 0);
        g_clock = FakeClock{};
    }
    // An instance of the process's own, so that the objects of its channels
    // meet no other test's; lower case, as callers may pass it. A table's
    // cases take one each (an upper-case suffix), and a service of their own.
    // The process works for it, as the service's callers do.
    void useInstance(const std::string& suffix) {
        upper_ = "V" + std::to_string(getpid()) + suffix;
        instance_ = upper_;
        for (char& c : instance_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        name_ = "XDQEXT - " + upper_;
        setenv("XDQINSTANCE", upper_.c_str(), 1);
    }
    void TearDown() override {
        winSetWaitClock(nullptr);
        winSetServiceList(nullptr, 0);
        ServiceTest::TearDown();
    }
    // The stand-in as the instance's service, doing what the mode says.
    void createService(const std::string& mode) {
        std::ofstream(root_.file("out/" + name_ + ".mode")) << mode;
        svctest::Handle s(create(name_, nullptr, TVX_DEMON_INSTSVC));
        ASSERT_TRUE(s) << GetLastError();
    }
    std::string description() {
        svctest::Handle s(open(name_));
        union {
            SERVICE_DESCRIPTIONA record;
            char bytes[1024];
        } buffer{};
        uint32_t needed = 0;
        if (!QueryServiceConfig2A(s.get(), SERVICE_CONFIG_DESCRIPTION, buffer.bytes, sizeof buffer.bytes,
                                  &needed))
            return "query failed";
        return buffer.record.lpDescription != nullptr ? buffer.record.lpDescription : "none";
    }
    uint32_t serviceState() {
        svctest::Handle s(open(name_));
        return state(s.get());
    }

    std::string instance_, upper_, name_;
};

// The host's own service of the partition decides the suffix; the
// installation name never enters the name.
TEST_F(InstanceServiceTest, NameCarriesThePartitionOnlyWhenTheHostsServiceExists) {
    struct Case {
        const char* hostService;  // null: none
        const char* installation;
        const char* name;
    } cases[] = {
        {nullptr, "", "XDQEXT - INST1"},     {nullptr, "inst9", "XDQEXT - INST1"},
        {"INST1-3", "", "XDQEXT - INST1-3"}, {"INST1-3", "copy7", "XDQEXT - INST1-3"},
        {"INST1-2", "", "XDQEXT - INST1"},
    };
    for (const Case& c : cases) {
        const WinServiceEntry entry{c.hostService, nullptr, 0};
        winSetServiceList(&entry, c.hostService != nullptr ? 1 : 0);
        TvxError error;
        std::string name = "unchanged";
        EXPECT_EQ(getInstanceServiceName(c.installation, "inst1", 3, name, error), 0u);
        EXPECT_EQ(name, c.name) << (c.hostService ? c.hostService : "no host service");
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    }
    // A failing existence test is the name's failure, the name left.
    {
        winSetServiceList(nullptr, 0);
        unsetenv("XDQ_ROOT");
        TvxError error;
        std::string name = "unchanged";
        EXPECT_EQ(getInstanceServiceName("", "inst1", 3, name, error), 1u);
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(current(error).code, 218);
        EXPECT_EQ(current(error).reason, 33u);
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
    }
    bool exists = true;
    TvxError error;
    EXPECT_EQ(existsInstanceService("", exists, error), 0u);
    EXPECT_FALSE(exists);
    std::string description;
    EXPECT_EQ(getInstanceServiceDescription(description, error), 0u);
    EXPECT_EQ(description, "XDQ Velmora");
}

// The scheduler partition takes the service's answer: empty, or its error.
// The first start gives the service the default description; a running
// service is not started again.
TEST_F(InstanceServiceTest, SchedulerPartitionTakesTheServicesAnswer) {
    createService("answer");
    TvxError error;
    ASSERT_EQ(startInstanceService("inst", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(serviceState(), SERVICE_RUNNING);
    EXPECT_EQ(description(), "XDQ Velmora");
    EXPECT_NE(log(name_).find("argc=1 name=" + name_ + " instance=" + upper_ + "\n"), std::string::npos)
        << log(name_);

    EXPECT_EQ(startInstanceService("inst", instance_, 0, error), 1u);
    EXPECT_EQ(current(error).code, 185);
    EXPECT_EQ(current(error).reason, 3u);
}

TEST_F(InstanceServiceTest, SchedulerPartitionImportsTheServicesStartError) {
    createService("error");
    {
        svctest::Handle s(open(name_));
        SERVICE_DESCRIPTIONA mine{const_cast<char*>("mine")};
        ASSERT_TRUE(ChangeServiceConfig2A(s.get(), SERVICE_CONFIG_DESCRIPTION, &mine));
    }
    TvxError error;
    EXPECT_EQ(startInstanceService("", instance_, 0, error), 1u);
    EXPECT_EQ(current(error).code, 103);
    EXPECT_EQ(description(), "mine");
}

// The service may take longer than a few seconds before it answers (it
// waits for the holder); the start waits as long as it starts.
TEST_F(InstanceServiceTest, AnswerAfterTwelveSecondsIsTaken) {
    createService("late");
    winSetWaitClock(&kFakeClock);
    bool told = false;
    g_clock.onSleep = [&](uint64_t now) {
        if (told || now < 12000) return;
        told = true;
        svctest::Handle s(open(name_));
        SERVICE_STATUS status{};
        ASSERT_TRUE(ControlService(s.get(), 128, &status)) << GetLastError();
        waitForLine(name_, "answered");
    };
    TvxError error;
    EXPECT_EQ(startInstanceService("", instance_, 0, error), 0u) << error.currentEntry().errorCode;
    EXPECT_TRUE(told);
    EXPECT_GE(g_clock.now, 12000u);
    EXPECT_LE(g_clock.now, 13000u);
}

// No answer: 188 (reason 6) at the limit, or once the service has stopped.
TEST_F(InstanceServiceTest, NoAnswerIs188AtTheLimitOrWhenTheServiceStopped) {
    struct Case {
        const char* mode;
        uint64_t lowest, highest;
    } cases[] = {{"never", 60000, 60000}, {"die", 1000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        useInstance(c.mode[0] == 'n' ? "N" : "D");
        createService(c.mode);
        winSetWaitClock(&kFakeClock);
        g_clock = FakeClock{};
        bool ended = false;
        g_clock.onSleep = [&](uint64_t) {
            if (ended || std::string(c.mode) != "die") return;
            ended = true;
            const pid_t pid = pidOf(name_, "died");
            const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            pollfd pfd{fd, POLLIN, 0};
            if (fd >= 0) poll(&pfd, 1, svctest::kWaitMs);
            if (fd >= 0) close(fd);
        };
        TvxError error;
        EXPECT_EQ(startInstanceService("", instance_, 0, error), 1u);
        EXPECT_EQ(current(error).code, 188);
        EXPECT_EQ(current(error).reason, 6u);
        EXPECT_EQ(error.ivErrorInfo.current, 0);
        EXPECT_GE(g_clock.now, c.lowest);
        EXPECT_LE(g_clock.now, c.highest);
        winSetWaitClock(nullptr);
    }
}

// Another partition does not wait for the service's answer.
TEST_F(InstanceServiceTest, OtherPartitionReturnsRightAfterTheStart) {
    createService("never");
    winSetWaitClock(&kFakeClock);
    TvxError error;
    EXPECT_EQ(startInstanceService("", instance_, 1, error), 0u);
    EXPECT_EQ(g_clock.now, 0u);
    EXPECT_EQ(serviceState(), SERVICE_START_PENDING);
}

TEST_F(InstanceServiceTest, StopOfAServiceThatDoesNotRunIsOnly184) {
    createService("answer stop");
    TvxError error;
    error.setTvxError(103, 1, 1);
    error.setTvxError(105, 1, 1);
    EXPECT_EQ(stopInstanceService("", instance_, 0, error), 1u);
    EXPECT_EQ(current(error).code, 184);
    EXPECT_EQ(current(error).reason, 2u);
    EXPECT_EQ(error.ivErrorInfo.current, 0);

    ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u);
    EXPECT_EQ(stopInstanceService("", instance_, 0, error), 0u);
    EXPECT_NE(waitForLine(name_, "control=255").find("control=255\n"), std::string::npos);
}

// A refused stop is a failure on every partition; on the scheduler
// partition the service's own error is taken where it left one.
TEST_F(InstanceServiceTest, RefusedStopFailsOnEveryPartition) {
    struct Case {
        const char* mode;
        uint32_t partition;
        int code;
    } cases[] = {
        {"answer channel refuse-error", 0, 104},
        {"answer channel refuse", 0, 187},
        {"answer refuse", 0, 187},
        {"answer channel refuse-error", 1, 187},
    };
    char suffix = 'A';
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " on " + std::to_string(c.partition));
        useInstance(std::string(1, suffix++));
        createService(c.mode);
        TvxError error;
        ASSERT_EQ(startInstanceService("", instance_, 0, error), 0u);
        EXPECT_EQ(stopInstanceService("", instance_, c.partition, error), 1u);
        EXPECT_EQ(current(error).code, c.code);
        if (c.code == 187) {
            EXPECT_EQ(current(error).reason, 4u);
        }
        EXPECT_EQ(serviceState(), SERVICE_RUNNING);
    }
}

}  // namespace
