/* The scheduler loop of the instance service: the schedule table sorted by
 * minute of the week (weekday * 1440 + hour * 60 + minute, weekday 0
 * Sunday), one wait on the instance channel's request event until the next
 * entry's minute, the due command lines started at its time-out, and the
 * requests "change" (rewrite one index's record, reload, answer) and
 * "stop" (leave the loop).
 *
 * Local time is the wall clock (winWallClock) through localtime_r. Every
 * wait runs from the clock's present second to the start of the next
 * entry's minute, and is recomputed after every wake that is not a
 * time-out. The loop remembers the minute it last started entries in and
 * never starts a minute's entries twice within it, so a "change" served in
 * a due minute does not start them again. An empty table waits 86400000
 * minutes, which the 32-bit products of the wait turn into 4,269,441,024
 * milliseconds.
 *
 * The loop, the service's control handler and its signal handling share
 * the process's channel resource and table, below. */
#ifndef SERVICES_DEMON_TVXDLOOP_H
#define SERVICES_DEMON_TVXDLOOP_H

#include <stdint.h>

#include "tvxdimpl.h"
#include "tvxdsched.h"
#include "tvxerror.h"

inline constexpr uint32_t kMinutesPerWeek = 10080;
inline constexpr uint32_t kEmptyScheduleWait = 86400000;
inline constexpr uint32_t kScheduleInitialSlots = 300;

/* The process's channel resource (its channel name the instance name) and
 * schedule table. */
TvxDemonResource& schedulerChannel();
TvxScheduleTable& schedulerTable();

/* Orders two TvxScheduleEntry by minute of the week, unsigned. */
int compare(const void* left, const void* right);

/* Sorts the table's first entryCount entries and finds the next entry from
 * the present minute, starting those due in it (unless this minute's were
 * started already). 0. */
unsigned positionSchedule(uint32_t& nextIndex, uint32_t entryCount, uint32_t& waitMinutes);
/* At a time-out: starts the entries at nextIndex and those after it of the
 * same minute and moves to the following minute; when the clock is not in
 * that minute (or its entries ran already) the schedule is positioned from
 * the clock instead. 0. */
unsigned runDueCommands(uint32_t& nextIndex, uint32_t entryCount, uint32_t& waitMinutes);
/* Empties the table, reads the scheduler file into it and positions it.
 * 0, or the reader's failure. */
unsigned reloadSchedule(uint32_t& nextIndex, uint32_t& entryCount, uint32_t& waitMinutes, TvxError& error);
/* The seconds of the wait for waitMinutes from the present second (at least
 * 1), as the 32-bit value the request event is given. */
int32_t scheduleWaitSeconds(uint32_t waitMinutes);

/* The loop on the process's channel; its channel name must be set. Reports
 * running and answers the starter on instance + ".START" once the channel
 * and the table stand. 0 when a "stop" request ends it; a failure to set
 * up, a wait that fails otherwise than by post or time-out, or a reload
 * that fails after a "change" ends the process with exit code -1 after the
 * teardown and the stopped report. */
unsigned runScheduler();

/* Shuts the channel down (a waiting client is answered) and frees the
 * table; the result of the last channel step. Not a signal handler: the
 * service calls it from its stop sequence. */
unsigned schedulerSignalHandler(int signalNumber);

/* How the loop reports the service's state (state, Win32 exit code, check
 * point, wait hint), null: not at all; and how it starts a command line,
 * null: startScheduledCommand. */
typedef unsigned (*TvxSchedulerStatusFunction)(uint32_t state, uint32_t exitCode, uint32_t checkPoint,
                                               uint32_t waitHint);
void setSchedulerStatusFunction(TvxSchedulerStatusFunction report);
typedef void (*TvxSchedulerStartFunction)(const char* commandLine);
void setSchedulerStartFunction(TvxSchedulerStartFunction start);

#endif
