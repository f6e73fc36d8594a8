// tvxcsdem's main routine in the test process on an instance namespace of
// its own: the latch name, "check" and "change" without a scheduler,
// "change" against the fake service, the latch held by another process, the
// release after "stop", and the argument list's failures. Finite waits run
// on a fake clock, the stop's pause on a fake sleep.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control_fixture.h"
#include "tests/services/demon/demon_fixture.h"
#include "tests/support/child_process.h"
#include "tvxcsdem.h"
#include "win/win_file.h"
#include "win/win_wait.h"

namespace {

using controltest::Entry;
using controltest::entryOf;
using controltest::ProgramRun;

// A wait clock on which every sleep passes at once.
class FakeClock {
public:
    FakeClock() {
        const WinWaitClock clock{[](void* c) { return static_cast<FakeClock*>(c)->now_; },
                                 [](void* c, uint32_t ms) { static_cast<FakeClock*>(c)->now_ += ms; }, this};
        winSetWaitClock(&clock);
    }
    ~FakeClock() { winSetWaitClock(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    uint64_t elapsed() const { return now_; }

private:
    uint64_t now_ = 0;
};

// Another process that takes the free latch of that name and holds it
// until the object goes.
class LatchHolder {
public:
    explicit LatchHolder(const std::string& latchName) : child_(TVX_LATCH_CHILD, {"hold", latchName}) {
        answer_ = child_.line();
    }
    bool holds() const { return answer_ == "held"; }

private:
    tvxtest::ChildProcess child_;
    std::string answer_;
};

// Whether some process holds the latch, as another process finds without
// waiting.
bool heldElsewhere(const std::string& latchName) {
    tvxtest::ChildProcess probe(TVX_LATCH_CHILD, {"probe", latchName});
    return probe.line() == "locked";
}

class SchedulerControl : public ::testing::Test {
protected:
    int control(const controltest::Parameters& parameters) {
        return run_.run(tvxcsdemMain, parameters, false);
    }
    int32_t reportedCode() { return run_.reported().currentEntry().errorCode; }

    demontest::Instance instance_;
    tvxtest::ScratchDir folder_{"tvxcsdem"};
    ProgramRun run_{folder_.path()};
    FakeClock clock_;
};

TEST(SchedulerLatchName, InstanceUpperCasedOrTheDefault) {
    EXPECT_EQ(schedulerLatchName("inst1"), "INST1.SCHEDULER.LATCH");
    EXPECT_EQ(schedulerLatchName("Ab_9"), "AB_9.SCHEDULER.LATCH");
    EXPECT_EQ(schedulerLatchName(""), "KQV.SCHEDULER.LATCH");
}

TEST_F(SchedulerControl, CheckAndChangeWithoutASchedulerAre184) {
    TvxError error;
    EXPECT_EQ(checkSchedulerRunning("NOSCHED", error), 1u);
    EXPECT_EQ(entryOf(error), (Entry{184, 1}));
    EXPECT_EQ(control({{"-i", "NOSCHED"}, {"-f", "check"}}), 1);
    EXPECT_EQ(reportedCode(), 184);
    EXPECT_EQ(control({{"-i", "NOSCHED"}, {"-f", "change"}, {"-d", "DB"}, {"-x", "IX1"}, {"-uf", "NONE"}}),
              1);
    EXPECT_EQ(reportedCode(), 184);
}

// With the frequency "NONE" no "-cmd" is read and the command line sent is
// empty; the service's empty answer is a success.
TEST_F(SchedulerControl, ChangeWithNoScheduleSendsAnEmptyCommandLine) {
    const std::string channel = "CHG" + std::to_string(getpid());
    demontest::Service service("serve", channel, "ok");
    ASSERT_TRUE(service.readUntil("ready"));
    demontest::ServiceClock replies(service, "replied");
    EXPECT_EQ(
        control({{"-i", channel}, {"-f", "change"}, {"-d", "DB1"}, {"-x", "IX000001"}, {"-uf", "NONE"}}), 0)
        << reportedCode();
    EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE);
    ASSERT_TRUE(service.saw("replied"));
    EXPECT_EQ(service.field("request 1"), "change");
    EXPECT_EQ(service.field("database"), "DB1");
    EXPECT_EQ(service.field("index"), "IX000001");
    EXPECT_EQ(service.field("frequency"), "NONE");
    EXPECT_EQ(service.field("commandline"), "");

    // Another frequency needs "-cmd": missing, it is 252 naming it.
    EXPECT_EQ(control({{"-i", channel}, {"-f", "change"}, {"-d", "DB1"}, {"-x", "IX1"}, {"-uf", "D(1)"}}), 1);
    EXPECT_EQ(reportedCode(), 252);
    EXPECT_EQ(controltest::insert(run_.reported(), 0), "-cmd");
}

// A run waits 60 seconds for a latch another process holds, then fails
// with 183; an empty instance meets the default latch.
TEST_F(SchedulerControl, ALatchHeldElsewhereFailsAfterSixtySeconds) {
    for (const std::string instance : {"BUSY", ""}) {
        LatchHolder other(schedulerLatchName(instance));
        ASSERT_TRUE(other.holds());
        const uint64_t before = clock_.elapsed();
        EXPECT_EQ(control({{"-i", instance}, {"-f", "start"}}), 1) << instance;
        EXPECT_EQ(reportedCode(), 183) << instance;
        EXPECT_EQ(clock_.elapsed() - before, 60000u) << instance;
    }
}

// The process that runs "stop" sleeps, which here lets another process
// take the latch first.
std::unique_ptr<LatchHolder> gTaker;
std::string gTakerLatch;
uint32_t gSlept = 0;
void takeWhileAsleep(uint32_t ms) {
    gSlept += ms;
    if (!gTakerLatch.empty()) gTaker = std::make_unique<LatchHolder>(gTakerLatch);
}

// "stop" releases the latch, sleeps a second, takes it once more and lets
// it go for good; when another run took it meanwhile, that run keeps it.
TEST_F(SchedulerControl, StopReleasesTheLatch) {
    winSetSleepFunction(takeWhileAsleep);
    gSlept = 0;
    EXPECT_EQ(control({{"-i", "STOPPER"}, {"-f", "stop"}, {"-fo", ""}}), 0) << reportedCode();
    EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE);
    EXPECT_EQ(gSlept, 1000u);
    EXPECT_FALSE(heldElsewhere(schedulerLatchName("STOPPER")));

    gTakerLatch = schedulerLatchName("TAKEN");
    const uint64_t before = clock_.elapsed();
    EXPECT_EQ(control({{"-i", "TAKEN"}, {"-f", "stop"}}), 0) << reportedCode();
    ASSERT_NE(gTaker, nullptr);
    EXPECT_TRUE(gTaker->holds());
    EXPECT_EQ(clock_.elapsed() - before, 1000u);
    EXPECT_TRUE(heldElsewhere(gTakerLatch));
    gTaker.reset();
    gTakerLatch.clear();
    winSetSleepFunction(nullptr);
}

// Any other run keeps the latch to the end of its process.
TEST_F(SchedulerControl, OtherFunctionsKeepTheLatch) {
    for (const char* function : {"start", "Stop"}) {
        const std::string instance = std::string("KEEP") + function;
        EXPECT_EQ(control({{"-i", instance}, {"-f", function}}), 0) << function;
        EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE) << function;
        EXPECT_TRUE(heldElsewhere(schedulerLatchName(instance))) << function;
    }
}

TEST_F(SchedulerControl, ArgumentListFailures) {
    EXPECT_EQ(control({}), 1);
    EXPECT_EQ(reportedCode(), 252);
    EXPECT_EQ(controltest::insert(run_.reported(), 0), "-i");
    // The latch was not taken.
    EXPECT_FALSE(heldElsewhere(schedulerLatchName("")));
    for (const size_t words : {6u, 8u}) {
        EXPECT_EQ(run_.run(tvxcsdemMain, {{"-i", "W"}, {"-f", "start"}}, false, words), 1) << words;
        EXPECT_EQ(run_.errorText(), controltest::kPreset) << words;
    }
}

}  // namespace
