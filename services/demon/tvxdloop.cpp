// The scheduler loop: the schedule positioned from the wall clock, one wait
// on the request event up to the next entry's minute, the due command lines
// started, "change" served and answered, "stop" leaving the loop.
#include "tvxdloop.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string>

#include "tvxdfail.h"
#include "tvxdname.h"
#include "tvxdsvc.h"
#include "win/win_kernel.h"

using namespace tvxdemon;

namespace {

constexpr uint32_t kStatusStopped = 1;
constexpr uint32_t kStatusRunning = 4;
constexpr char kNotSet[] = "notset";

std::atomic<TvxSchedulerStatusFunction> g_report{nullptr};
std::atomic<TvxSchedulerStartFunction> g_start{nullptr};
// The wall-clock minute (seconds since the epoch / 60) whose entries were
// started last; -1 before any.
int64_t g_startedMinute = -1;

struct Now {
    int64_t clockMinute;
    uint32_t weekMinute;
    uint32_t second;
};

Now readClock() {
    const time_t seconds = static_cast<time_t>(winWallClock());
    struct tm local {};
    localtime_r(&seconds, &local);
    return {static_cast<int64_t>(seconds) / 60,
            static_cast<uint32_t>(local.tm_wday) * kMinutesPerDay +
                static_cast<uint32_t>(local.tm_hour) * 60 + static_cast<uint32_t>(local.tm_min),
            static_cast<uint32_t>(local.tm_sec)};
}

void start(const TvxScheduleEntry& entry) {
    if (TvxSchedulerStartFunction fake = g_start.load()) {
        fake(entry.commandLine);
    } else {
        startScheduledCommand(entry.commandLine);
    }
}

void report(uint32_t state) {
    if (TvxSchedulerStatusFunction fn = g_report.load()) fn(state, 0, 0, 0);
}

void answerStarter(const std::string& startName, const TvxError& error) {
    if (TvxDemonResource::exportDemonError(startName, error) == 0)
        TvxDemonResource::postDemonRequest(startName);
}

// A failure of the loop's set-up or of its wait: what stands is torn down,
// the service reported stopped and the process ended.
[[noreturn]] void endProcess() {
    schedulerSignalHandler(0);
    report(kStatusStopped);
    exit(-1);
}

void answerClient(TvxDemonResource& channel, DemonCommandBlock& block, const TvxError& error) {
    TvxErrorExport(&error.ivErrorInfo, sizeof block.errorArea, block.errorArea);
    TvxError scratch;
    if (channel.openReplyEvent(scratch) == 0) {
        channel.postReply(scratch);
        channel.closeReplyEvent(scratch);
    }
}

}  // namespace

TvxDemonResource& schedulerChannel() {
    static TvxDemonResource channel;
    return channel;
}

TvxScheduleTable& schedulerTable() {
    static TvxScheduleTable table;
    return table;
}

void setSchedulerStatusFunction(TvxSchedulerStatusFunction report) { g_report.store(report); }
void setSchedulerStartFunction(TvxSchedulerStartFunction start) { g_start.store(start); }

int compare(const void* left, const void* right) {
    const uint32_t a = static_cast<const TvxScheduleEntry*>(left)->minuteOfWeek;
    const uint32_t b = static_cast<const TvxScheduleEntry*>(right)->minuteOfWeek;
    return a < b ? -1 : (a > b ? 1 : 0);
}

unsigned positionSchedule(uint32_t& nextIndex, uint32_t entryCount, uint32_t& waitMinutes) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kPositionSchedule, rc);
    if (entryCount == 0) {
        waitMinutes = kEmptyScheduleWait;
        return rc;
    }
    TvxScheduleEntry* entries = schedulerTable().ivEntries;
    qsort(entries, entryCount, sizeof *entries, compare);
    const Now now = readClock();
    const bool ranAlready = g_startedMinute == now.clockMinute;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint32_t m = entries[i].minuteOfWeek;
        if (m > now.weekMinute) {
            waitMinutes = m - now.weekMinute;
            nextIndex = i;
            return rc;
        }
        if (m == now.weekMinute && !ranAlready) {
            start(entries[i]);
            g_startedMinute = now.clockMinute;
        }
    }
    waitMinutes = entries[0].minuteOfWeek - now.weekMinute + kMinutesPerWeek;
    nextIndex = 0;
    return rc;
}

unsigned runDueCommands(uint32_t& nextIndex, uint32_t entryCount, uint32_t& waitMinutes) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kRunDueCommands, rc);
    if (entryCount == 0) return rc;
    const TvxScheduleEntry* entries = schedulerTable().ivEntries;
    const Now now = readClock();
    const uint32_t m = entries[nextIndex].minuteOfWeek;
    // A time-out away from its minute (a clock set meanwhile) or in a
    // minute already served: the clock decides.
    if (m != now.weekMinute || g_startedMinute == now.clockMinute)
        return rc = positionSchedule(nextIndex, entryCount, waitMinutes);
    g_startedMinute = now.clockMinute;
    start(entries[nextIndex]);
    while (nextIndex + 1 < entryCount && entries[nextIndex + 1].minuteOfWeek == m)
        start(entries[++nextIndex]);
    if (nextIndex + 1 == entryCount) {
        waitMinutes = entries[0].minuteOfWeek - m + kMinutesPerWeek;
        nextIndex = 0;
    } else {
        waitMinutes = entries[nextIndex + 1].minuteOfWeek - m;
        ++nextIndex;
    }
    return rc;
}

unsigned reloadSchedule(uint32_t& nextIndex, uint32_t& entryCount, uint32_t& waitMinutes, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kReloadSchedule, rc);
    TvxScheduleTable& table = schedulerTable();
    table.clear();
    entryCount = 0;
    if ((rc = readSchedulerFile(schedulerChannel(), table, entryCount, error)) != 0) return rc;
    return rc = positionSchedule(nextIndex, entryCount, waitMinutes);
}

int32_t scheduleWaitSeconds(uint32_t waitMinutes) {
    const uint32_t seconds = waitMinutes * 60u;
    if (waitMinutes >= kEmptyScheduleWait) return static_cast<int32_t>(seconds);
    const uint32_t into = readClock().second;
    return static_cast<int32_t>(seconds > into ? seconds - into : 1);
}

unsigned runScheduler() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kRunScheduler, rc);
    TvxDemonResource& channel = schedulerChannel();
    const std::string startName = channel.ivUpperInstanceName + "." + kDemonStartName;
    TvxError error;
    DemonCommandBlock* block = nullptr;
    if (channel.createMemory(kDemonBlockSize, error) != 0 || channel.getBuffer(block) != 0 ||
        channel.createRequestEvent(error) != 0) {
        answerStarter(startName, error);
        endProcess();
    }
    g_startedMinute = -1;
    if (!schedulerTable().allocate(kScheduleInitialSlots)) {
        failed(error, 105, kRunScheduler, 1, Written::Logged);
        answerStarter(startName, error);
        endProcess();
    }
    putDemonText(*block, offsetof(DemonCommandBlock, command), kNotSet);
    uint32_t nextIndex = 0;
    uint32_t entryCount = 0;
    uint32_t waitMinutes = 0;
    if (reloadSchedule(nextIndex, entryCount, waitMinutes, error) != 0) {
        answerStarter(startName, error);
        endProcess();
    }
    report(kStatusRunning);
    error.reset();
    answerStarter(startName, error);

    bool timedOut = false;
    for (;;) {
        error.reset();
        if (timedOut) {
            // Neither the event reset nor the field cleared: a client that
            // writes and posts while the due commands start is served at
            // the wait's wake that its post makes. A command served is
            // cleared, so the field holds none that is not pending.
            runDueCommands(nextIndex, entryCount, waitMinutes);
            timedOut = false;
        } else {
            // Reset before the command is read: a client writes its command
            // first and posts after, so a post that follows the reset is
            // either read now or ends the wait below.
            TvxError scratch;
            channel.resetRequest(scratch);
            const std::string command = demonText(block->command);
            if (command == "stop") return rc;
            if (command == "change") {
                const std::string channelName = demonText(block->channelName);
                const std::string databaseName = demonText(block->databaseName);
                const std::string indexIdentifier = demonText(block->indexIdentifier);
                const std::string updateFrequency = demonText(block->updateFrequency);
                const std::string commandLine = demonText(block->commandLine);
                unsigned reloaded = 0;
                if (updateSchedulerEntry(channelName, databaseName, indexIdentifier, updateFrequency,
                                         commandLine, error) == 0) {
                    reloaded = reloadSchedule(nextIndex, entryCount, waitMinutes, error);
                } else {
                    positionSchedule(nextIndex, entryCount, waitMinutes);
                }
                // Served once, and cleared before the answer lets the next
                // client write its request: a later wake only waits on.
                putDemonText(*block, offsetof(DemonCommandBlock, command), kNotSet);
                answerClient(channel, *block, error);
                if (reloaded != 0) endProcess();
            } else {
                positionSchedule(nextIndex, entryCount, waitMinutes);
            }
        }
        uint32_t code = 0;
        if (channel.waitRequest(scheduleWaitSeconds(waitMinutes), code) != 0) {
            if (code != kDemonTimedOut) endProcess();
            timedOut = true;
        }
    }
}

unsigned schedulerSignalHandler(int) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kSchedulerSignalHandler, rc);
    TvxDemonResource& channel = schedulerChannel();
    TvxError scratch;
    const bool replyOpen = channel.openReplyEvent(scratch) == 0;
    channel.closeMemory(scratch);
    channel.destroyMemory(scratch);
    if (replyOpen) {
        channel.postReply(scratch);
        channel.closeReplyEvent(scratch);
    }
    channel.closeRequestEvent(scratch);
    rc = channel.destroyRequestEvent(scratch);
    schedulerTable().release();
    g_startedMinute = -1;
    return rc;
}
