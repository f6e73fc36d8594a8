// The scheduler loop on a fake wall clock (XDQ_TEST_CLOCK_OFFSET in the
// test process, local time UTC): positioning, the time-outs' starts, and
// the loop on a thread of its own serving "change" and "stop" from a
// client of the channel. Started command lines are recorded, not run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demon_fixture.h"
#include "tvxdloop.h"
#include "win/win_wait.h"

namespace {

using demontest::Instance;

std::mutex g_mutex;
std::vector<std::string> g_started;
std::vector<uint32_t> g_states;

void record(const char* commandLine) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_started.emplace_back(commandLine != nullptr ? commandLine : "");
}

unsigned reportState(uint32_t state, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_states.push_back(state);
    return 1;
}

std::vector<std::string> started() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_started;
}

// Wednesday 16 December 2026 00:00:00 UTC.
constexpr int64_t kWednesday = 1797379200;

// Sets the wall clock to a minute of the week of the test's week, at a
// second of that minute.
void setClock(uint32_t weekMinute, uint32_t second = 5) {
    const int64_t sunday = kWednesday - 3 * 86400;
    const int64_t target = sunday + int64_t{weekMinute} * 60 + second;
    setenv("XDQ_TEST_CLOCK_OFFSET", std::to_string(target - static_cast<int64_t>(time(nullptr))).c_str(), 1);
}

constexpr uint32_t minute(uint32_t day, uint32_t hour, uint32_t min) { return day * 1440 + hour * 60 + min; }

class SchedulerLoop : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        setSchedulerStartFunction(record);
        setSchedulerStatusFunction(reportState);
        g_started.clear();
        g_states.clear();
        schedulerChannel().setInstanceName(instance_.name());
    }
    void TearDown() override {
        schedulerSignalHandler(0);
        setSchedulerStartFunction(nullptr);
        setSchedulerStatusFunction(nullptr);
        unsetenv("XDQ_TEST_CLOCK_OFFSET");
    }

    // The table holding entries at these minutes, each owning "cmd<i>".
    static uint32_t fill(const std::vector<uint32_t>& minutes) {
        TvxScheduleTable& table = schedulerTable();
        table.release();
        EXPECT_TRUE(table.allocate(kScheduleInitialSlots));
        for (size_t i = 0; i < minutes.size(); ++i)
            table.ivEntries[i] = {minutes[i], strdup(("cmd" + std::to_string(i)).c_str()), 1};
        return static_cast<uint32_t>(minutes.size());
    }

    Instance instance_;
};

TEST_F(SchedulerLoop, PositionsFromTheClockAndWrapsThroughTheWeek) {
    // Tuesday 10:30 and Sunday 01:00 at Wednesday 12:00: both passed.
    const uint32_t count = fill({minute(2, 10, 30), minute(0, 1, 0)});
    setClock(minute(3, 12, 0));
    uint32_t next = 7, wait = 0;
    EXPECT_EQ(positionSchedule(next, count, wait), 0u);
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(wait, 5100u);
    EXPECT_EQ(schedulerTable().ivEntries[0].minuteOfWeek, 60u);
    EXPECT_TRUE(started().empty());

    // Monday 08:00: the Tuesday entry is next.
    setClock(minute(1, 8, 0));
    EXPECT_EQ(positionSchedule(next, count, wait), 0u);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(wait, minute(2, 10, 30) - minute(1, 8, 0));

    // The empty table's wait, through the 32-bit products of the wait.
    EXPECT_EQ(positionSchedule(next, 0, wait), 0u);
    EXPECT_EQ(wait, kEmptyScheduleWait);
    EXPECT_EQ(static_cast<uint32_t>(static_cast<uint32_t>(scheduleWaitSeconds(wait)) * 1000u), 4269441024u);
}

TEST_F(SchedulerLoop, ATimeOutStartsEveryEntryOfItsMinuteOnce) {
    const uint32_t due = minute(4, 9, 15);
    const uint32_t count = fill({due + 5, due, due, due});
    setClock(due - 1, 40);
    uint32_t next = 0, wait = 0;
    positionSchedule(next, count, wait);
    EXPECT_EQ(wait, 1u);
    EXPECT_EQ(scheduleWaitSeconds(wait), 20);  // to the minute's first second

    setClock(due, 0);
    EXPECT_EQ(runDueCommands(next, count, wait), 0u);
    EXPECT_EQ(started().size(), 3u);
    EXPECT_EQ(next, 3u);
    EXPECT_EQ(wait, 5u);
    // A second time-out in the same minute starts nothing again.
    uint32_t again = 0;
    runDueCommands(again, count, wait);
    EXPECT_EQ(started().size(), 3u);
    EXPECT_EQ(again, 3u);
    EXPECT_EQ(wait, 5u);
}

TEST_F(SchedulerLoop, ASingleEntryWaitsAWeekAfterItsRun) {
    const uint32_t due = minute(6, 23, 59);
    const uint32_t count = fill({due});
    setClock(due - 10);
    uint32_t next = 0, wait = 0;
    positionSchedule(next, count, wait);
    EXPECT_EQ(wait, 10u);
    setClock(due, 1);
    runDueCommands(next, count, wait);
    EXPECT_EQ(started(), std::vector<std::string>{"cmd0"});
    EXPECT_EQ(next, 0u);
    EXPECT_EQ(wait, kMinutesPerWeek);
    // Positioning again within the minute (a wake) keeps the week's wait
    // and starts nothing.
    positionSchedule(next, count, wait);
    EXPECT_EQ(wait, kMinutesPerWeek);
    EXPECT_EQ(started().size(), 1u);
}

TEST_F(SchedulerLoop, TimeOutAwayFromTheMinuteIsPositionedFromTheClock) {
    const uint32_t count = fill({minute(1, 0, 0), minute(2, 0, 0)});
    setClock(minute(1, 12, 0));
    uint32_t next = 0, wait = 0;
    runDueCommands(next, count, wait);
    EXPECT_TRUE(started().empty());
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(wait, 720u);
}

class LoopThread {
public:
    LoopThread() : thread_([this] { result_ = runScheduler(); }) {}
    ~LoopThread() {
        if (thread_.joinable()) stop();
    }
    unsigned stop() {
        TvxDemonResource channel(schedulerChannel().ivUpperInstanceName);
        uint32_t code = 0;
        DemonCommandBlock* block = nullptr;
        TvxError error;
        EXPECT_EQ(channel.openMemory(code), 0u);
        EXPECT_EQ(channel.getBuffer(block), 0u);
        putDemonText(*block, offsetof(DemonCommandBlock, command), "stop");
        EXPECT_EQ(channel.openRequestEvent(error), 0u);
        channel.postRequest(error);
        thread_.join();
        channel.closeRequestEvent(error);
        channel.closeMemory(error);
        return result_;
    }

private:
    unsigned result_ = 99;
    std::thread thread_;
};

// The loop's start answer on the start channel, which the test holds.
class StartChannel {
public:
    explicit StartChannel(const std::string& instance) : channel_(instance + ".START") {
        EXPECT_EQ(channel_.createMemory(kDemonBlockSize, error_), 0u);
        EXPECT_EQ(channel_.createRequestEvent(error_), 0u);
    }
    ~StartChannel() {
        channel_.closeRequestEvent(error_);
        channel_.closeMemory(error_);
    }
    bool answered() {
        uint32_t code = 0;
        return channel_.waitRequest(30, code) == 0;
    }

private:
    TvxError error_;
    TvxDemonResource channel_;
};

TEST_F(SchedulerLoop, ServesChangeOncePerDueMinuteAndLeavesOnStop) {
    const std::string line = "xdqtext update index SCH.IX1 for text";
    setClock(minute(3, 12, 0), 2);
    StartChannel starter(schedulerChannel().ivUpperInstanceName);
    LoopThread loop;
    ASSERT_TRUE(starter.answered());
    EXPECT_EQ(g_states, std::vector<uint32_t>{4});

    // Due now: started by the reload; the same change again in the minute
    // does not start it twice.
    TvxError error;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1",
                                                         "D(3) H(12) M(0)", line, error),
                  0u)
            << error.currentEntry().errorCode;
    }
    EXPECT_EQ(started(), std::vector<std::string>{line});
    const std::string file = demontest::readFile(instance_.schedulerFile());
    EXPECT_NE(file.find(line), std::string::npos);

    // A bad frequency answers 221 and leaves the file as it was.
    EXPECT_EQ(TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1",
                                                     "D(9) H(1) M(1)", line, error),
              1u);
    EXPECT_EQ(error.currentEntry().errorCode, 221);
    EXPECT_EQ(demontest::readFile(instance_.schedulerFile()), file);

    EXPECT_EQ(loop.stop(), 0u);
    EXPECT_EQ(started().size(), 1u);
}

// A change whose command line the reader could not read back (none, no
// letter or digit) is refused with the channel's error and writes nothing;
// the loop serves on, and starts again over the file, also when lines of it
// cannot be read.
TEST_F(SchedulerLoop, AChangeWithoutAUsableCommandIsRefusedAndTheLoopGoesOn) {
    setClock(minute(3, 12, 0), 2);
    const std::string line = "xdqtext update index SCH.IX1 for text";
    {
        StartChannel starter(schedulerChannel().ivUpperInstanceName);
        LoopThread loop;
        ASSERT_TRUE(starter.answered());
        for (const char* command : {"", " -- ; "}) {
            SCOPED_TRACE(std::string("'") + command + "'");
            const std::string before = demontest::readFile(instance_.schedulerFile());
            TvxError error;
            EXPECT_EQ(TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1",
                                                             "D(1) H(1) M(1)", command, error),
                      1u);
            EXPECT_EQ(error.currentEntry().errorCode, 103) << "the flat form carries no reason";
            EXPECT_EQ(demontest::readFile(instance_.schedulerFile()), before);
        }
        TvxError error;
        EXPECT_EQ(TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1",
                                                         "D(1) H(1) M(1)", line, error),
                  0u)
            << error.currentEntry().errorCode;
        EXPECT_EQ(loop.stop(), 0u);
    }
    schedulerSignalHandler(0);
    // Lines the reader cannot take, as a hand may write them, do not keep
    // the service from starting.
    demontest::writeFile(instance_.schedulerFile(), demontest::readFile(instance_.schedulerFile()) +
                                                        "no schedule here\n1 1 * * 1\n" +
                                                        std::string(5000, '9') + "\n");
    StartChannel starter(schedulerChannel().ivUpperInstanceName);
    LoopThread again;
    ASSERT_TRUE(starter.answered());
    EXPECT_EQ(g_states.back(), 4u) << "running again";
    EXPECT_EQ(again.stop(), 0u);
}

// A client that writes its change and posts while the loop starts the
// commands of a time-out's minute is served: the loop neither clears the
// field nor drops the post after the start.
TEST_F(SchedulerLoop, AChangeSentWhileTheDueCommandsStartIsServed) {
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool starting = false;
    setSchedulerStartFunction([](const char* commandLine) {
        record(commandLine);
        std::unique_lock<std::mutex> lock(mutex);
        starting = true;
        changed.notify_all();
        // Until the client has posted: its command is in the field then.
        for (int i = 0; i < 3000 && schedulerChannel().ivRequestEvent.isReset(); ++i) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    });
    starting = false;
    // Two seconds before Wednesday 12:01, which the first change schedules.
    setClock(minute(3, 12, 0), 58);
    StartChannel starter(schedulerChannel().ivUpperInstanceName);
    LoopThread loop;
    ASSERT_TRUE(starter.answered());
    TvxError error;
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1", "D(3) H(12) M(1)",
                                               "xdqtext update index SCH.IX1 for text", error),
        0u)
        << error.currentEntry().errorCode;
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [] { return starting; }));
    }
    const std::string line = "xdqtext update index SCH.IX2 for text";
    EXPECT_EQ(TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX2",
                                                     "D(4) H(1) M(0)", line, error),
              0u)
        << error.currentEntry().errorCode;
    EXPECT_NE(demontest::readFile(instance_.schedulerFile()).find(line), std::string::npos);
    EXPECT_EQ(loop.stop(), 0u);
    EXPECT_EQ(started(), std::vector<std::string>{"xdqtext update index SCH.IX1 for text"});
}

// A wait clock that never advances: waits poll until their event comes,
// and once the test holds them, each wait of another thread than the
// test's (the loop's) hands its milliseconds to sleepMs, which keeps it
// there until the test lets it poll once more. Outlives the loop that uses
// it.
class HeldWaits {
public:
    HeldWaits() {
        const WinWaitClock clock{[](void*) -> uint64_t { return 0; },
                                 [](void* self, uint32_t ms) { static_cast<HeldWaits*>(self)->sleep(ms); },
                                 this};
        winSetWaitClock(&clock);
    }
    ~HeldWaits() {
        release(true);
        winSetWaitClock(nullptr);
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    // The milliseconds of the loop's count-th held wait.
    uint32_t waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(
            changed_.wait_for(lock, std::chrono::seconds(30), [&] { return waits_.size() >= count; }));
        return waits_.size() >= count ? waits_[count - 1] : 0;
    }
    void release(bool forever = false) {
        std::lock_guard<std::mutex> lock(mutex_);
        ++released_;
        free_ = free_ || forever;
        changed_.notify_all();
    }

private:
    void sleep(uint32_t ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!holding_ || free_ || std::this_thread::get_id() == test_) return;
        waits_.push_back(ms);
        changed_.notify_all();
        const size_t held = waits_.size();
        changed_.wait(lock, [&] { return free_ || released_ >= held; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> waits_;
    size_t released_ = 0;
    bool holding_ = false;
    bool free_ = false;
    const std::thread::id test_ = std::this_thread::get_id();
};

TEST_F(SchedulerLoop, CheckAndNotsetRecomputeTheWaitWithoutAReply) {
    setClock(minute(3, 12, 0), 2);
    HeldWaits waits;
    StartChannel starter(schedulerChannel().ivUpperInstanceName);
    LoopThread loop;
    // A failed assertion lets the loop go before it is stopped.
    struct Free {
        HeldWaits& held;
        ~Free() { held.release(true); }
    } free{waits};
    ASSERT_TRUE(starter.answered());
    TvxError error;
    ASSERT_EQ(
        TvxDemonResource::sendSchedulerCommand(instance_.name(), "change", "DB1", "IX1", "D(3) H(12) M(30)",
                                               "xdqtext update index SCH.IX1 for text", error),
        0u);

    // The test holds the reply event a client waits on.
    TvxDemonResource client(schedulerChannel().ivUpperInstanceName);
    uint32_t code = 0;
    DemonCommandBlock* block = nullptr;
    ASSERT_EQ(client.openMemory(code), 0u);
    ASSERT_EQ(client.getBuffer(block), 0u);
    ASSERT_EQ(client.createReplyEvent(error), 0u);
    // The loop may not yet have closed the change's reply, posted: this
    // event is then that one. Cleared as every client clears it.
    ASSERT_EQ(client.resetReply(error), 0u);
    ASSERT_EQ(client.openRequestEvent(error), 0u);
    // The change's wait, then one for each wake.
    waits.hold();
    size_t wakes = 1;
    EXPECT_GE(waits.waitFor(wakes), 1797000u);
    for (const char* command : {"check", "notset"}) {
        SCOPED_TRACE(command);
        putDemonText(*block, offsetof(DemonCommandBlock, command), command);
        client.postRequest(error);
        waits.release();
        // From Wednesday 12:00:02 (a second later at most) to 12:30.
        const uint32_t ms = waits.waitFor(++wakes);
        EXPECT_GE(ms, 1797000u);
        EXPECT_LE(ms, 1798000u);
        EXPECT_TRUE(client.ivReplyEvent.isReset());
    }
    waits.release(true);
    client.closeRequestEvent(error);
    client.closeReplyEvent(error);
    client.destroyReplyEvent(error);
    client.closeMemory(error);
    EXPECT_EQ(loop.stop(), 0u);
    EXPECT_TRUE(started().empty());
}

}  // namespace
