// The lock service and its lock functions across processes: the stand-in
// instance service, child clients and this process (whose waits between
// attempts are counted, not slept).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lm_process_util.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tvxlm.h"
#include "tvxlm_lockops.h"
#include "tvxlm_table.h"
#include "tvxshmhl.h"
#include "tvxsync.h"

namespace {

using lmproc::Child;
using lmproc::HolderThread;

// The waits between attempts of this process.
std::vector<int32_t> g_sleeps;
// An optional hook that runs inside a wait, while the lock call that waits is still on the stack,
// so a test can change the state between two attempts. Its argument is the number of waits
// recorded so far, the current one included.
std::function<void(size_t)> g_onSleep;
// Records the wait before calling the hook, so the first wait passes 1 and not 0. It returns at
// once, which lets the contention tests run through all their attempts without losing time. The
// count goes on across lock calls until a test clears g_sleeps.
void countedSleep(int32_t ms) {
    g_sleeps.push_back(ms);
    if (g_onSleep) g_onSleep(g_sleeps.size());
}

// Joins the return code, reason and system code into one string, so that "2 4 0" is return code 2,
// reason 4, system code 0. Callers nest the service call in the argument list: e is bound by
// reference and read in this body, after the call has filled it, whichever argument is evaluated
// first.
std::string outcome(TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& e) {
    return std::to_string(rc) + " " + std::to_string(e.reasonCode) + " " + std::to_string(e.systemCode);
}

// Each test gets its own fixture object, and with it its own scratch directory and configuration
// file. The sleep function and the two globals above belong to the whole process, so SetUp and
// TearDown must put them back around each test.
class LockServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("LOCK"); }
    void SetUp() override {
        ASSERT_TRUE(dir_.made());
        config_ = dir_.file("xdqextlm.cfg");
        // The three lock kinds get different waits and attempts so that the recorded waits tell
        // which setting was used. Since there is no wait after the last attempt, U with 3 attempts
        // gives 7, 7 and X with 5 attempts gives 9, 9, 9, 9. The temporary stream closes at the
        // end of the statement, so the file is complete before a service reads it.
        std::ofstream(config_) << "<DEFAULT UWAIT=\"7\" UATTEMPT=\"3\" SWAIT=\"5\" SATTEMPT=\"4\"\r\n"
                                  "          XWAIT=\"9\" XATTEMPT=\"5\"/>\r\n";
        // The former function is kept for TearDown; without that, later tests in this process
        // would go on with waits that return at once.
        previous_ = TvxlmSetSleepFunction(countedSleep);
        g_sleeps.clear();
        g_onSleep = nullptr;
    }
    void TearDown() override {
        TvxlmSetSleepFunction(previous_);
        // A hook may hold references to locals of a test that has ended, so it must not outlive
        // that test, even one that left early on a failed assertion.
        g_onSleep = nullptr;
    }

    // The record starts at -1, -1, so a 0 seen later in lastError_ was written by the call and is
    // not just left over from the initialisation.
    TVXLM_RETURN check(const std::string& instance) {
        TVXLM_LOCK_ERROR e{-1, -1};
        const TVXLM_RETURN rc = TvxCheckForLockingService(instance.c_str(), "TEXT", &e);
        lastError_ = e;
        return rc;
    }
    // Attaches to a running service and hands the handle to the caller, who has to discard it. A
    // function that returns a value can't use ASSERT_EQ, so a failure is recorded and the test
    // goes on with whatever the call left in the handle.
    void* get(const std::string& instance) {
        void* handle = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        EXPECT_EQ(TvxGetLockingService(instance.c_str(), "TEXT", &handle, &e), TVXLM_RC_OK) << e.reasonCode;
        return handle;
    }
    // Starts the service in this process (the holder keeps the table).
    void start(const std::string& instance) {
        // The handle is given back at once, so from here on the table lives by the holder alone: a
        // HolderThread for this instance must be up before this is called. A failed ASSERT in here
        // ends this helper, not the test that called it.
        void* handle = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        ASSERT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), &handle, &e), TVXLM_RC_OK)
            << e.reasonCode << "/" << e.systemCode;
        ASSERT_EQ(TvxDiscardLockingService(&handle, &e), TVXLM_RC_OK);
    }
    // Asks for an index lock and returns the outcome string. On "0 0 0" the id identifies the lock
    // for a later release, upgrade or status write.
    std::string lock(void* handle, TVXLM_LOCK_TYPE mode, const char* index, TVXLM_LOCK_ID* id,
                     const char* database = "SAMPLE") {
        TVXLM_LOCK_ERROR e{0, 0};
        return outcome(TvxGetIndexLockFastSwitch(handle, database, index, mode, false, nullptr, id, &e), e);
    }
    // The id is taken as const and stays as it was, so a test can present an id again after its
    // lock has been removed by other means and see "2 39 0".
    std::string release(void* handle, const TVXLM_LOCK_ID& id) {
        TVXLM_LOCK_ERROR e{0, 0};
        return outcome(TvxReleaseLock(handle, &id, &e), e);
    }

    tvxtest::ScratchDir dir_{"tvxlmsvc"};
    std::string config_;
    TvxlmSleepFunction previous_ = nullptr;
    TVXLM_LOCK_ERROR lastError_{0, 0};
};

// The S count is always printed, even when it is zero, while U, IX and X appear only when their
// pointers are set. An index whose U lock was upgraded therefore reads "0S U X": the U lock stays
// listed beside the X lock.
std::string lockedMode(const TVXLM_STATUS_INDEX& index) {
    std::string s = std::to_string(index.SLockCount) + "S";
    if (index.pULock != nullptr) s += " U";
    if (index.pIXLock != nullptr) s += " IX";
    if (index.pXLock != nullptr) s += " X";
    return s;
}

// The locks of one index as "<n>S [U] [IX] [X]"; "none" without a record.
std::string indexLocks(void* handle, const char* database, const char* index, uint32_t* sHolder = nullptr) {
    TVXLM_LOCK_STATUS* status = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    // "failed" is kept apart from "none", so a status call that went wrong can't pass for an index
    // without locks.
    if (TvxGetLockingStatus(handle, database, index, &status, &e) != TVXLM_RC_OK) return "failed";
    std::string s = "none";
    if (status->uIndexCount == 1) {
        s = lockedMode(status->pIndexes[0]);
        // The process id of the first S lock is copied out here because the status memory is freed
        // below. Without an S lock, *sHolder keeps the value the caller gave it.
        if (sHolder != nullptr && status->pIndexes[0].SLockCount > 0)
            *sHolder = status->pIndexes[0].pSLocks[0].processId;
    }
    TvxFreeStatusMemory(status);
    return s;
}

// ---- Starting, checking and naming

TEST_F(LockServiceTest, CheckStartAndSecondStartAcrossProcesses) {
    const std::string instance = lmproc::freshInstance("inst");
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
    EXPECT_EQ(lastError_.reasonCode, 24);

    Child service(TVX_LM_STANDIN, {instance, config_});
    // Waiting for "ready" is the handshake between the processes: without it the check below could
    // run before the service has made its table.
    ASSERT_EQ(service.line(), "ready");
    EXPECT_EQ(check(instance), TVXLM_RC_OK);
    EXPECT_EQ(lastError_.reasonCode, 0);

    void* handle = get(instance);
    TVXLM_LOCK_ID s{};
    // This lock is a marker: if the second start below replaced or reset the table, the count read
    // afterwards would no longer be "1S".
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0");

    void* second = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), &second, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 21);
    ASSERT_NE(second, nullptr);  // set whatever the outcome
    // A refused start still hands out a handle, so it has to be discarded like any other.
    TvxDiscardLockingService(&second, &e);
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "1S");  // the first table is untouched

    EXPECT_EQ(release(handle, s), "0 0 0");
    EXPECT_EQ(TvxDiscardLockingService(&handle, &e), TVXLM_RC_OK);
    service.send("stop");
    EXPECT_EQ(service.line(), "stopped 0 0 0");
    EXPECT_EQ(service.wait(), 0);
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
}

// A handle kept over a stop of its service: the stop marks the table, which
// lasts while the handle maps it; lock requests and attaches are refused as
// with no service at all. A stop refused for a held lock leaves the table
// serving; a new start takes the marked table over, and the kept handle's
// locks are then in the new service's table.
TEST_F(LockServiceTest, AHandleKeptOverAStopAndARestart) {
    const std::string instance = lmproc::freshInstance("kept");
    // Held by pointer so that the same variable can take the restarted service further down.
    auto stand = std::make_unique<Child>(TVX_LM_STANDIN, std::vector<std::string>{instance, config_});
    ASSERT_EQ(stand->line(), "ready");
    void* kept = get(instance);
    TVXLM_LOCK_ID s{};
    ASSERT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    // The stop goes through a handle of its own, so that the kept one stays attached and shows
    // what a mere client sees.
    void* stopper = get(instance);
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{0}, &stopper, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 3) << "the S lock is held";
    TvxDiscardLockingService(&stopper, &e);
    EXPECT_EQ(check(instance), TVXLM_RC_OK);
    EXPECT_EQ(release(kept, s), "0 0 0");
    EXPECT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    EXPECT_EQ(release(kept, s), "0 0 0");

    stand->send("stop");
    EXPECT_EQ(stand->line(), "stopped 0 0 0");
    EXPECT_EQ(stand->wait(), 0);
    // Return code 1 with reason 24, not the return code 2 of a lock conflict: the request is
    // turned away because nobody serves, although the table is still mapped here.
    EXPECT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "1 24 0");
    TVXLM_LOCK_ID d{};
    EXPECT_EQ(outcome(TvxGetDatabaseLock(kept, "SAMPLE", TVXLM_LOCK_R, nullptr, &d, &e), e), "1 24 0");
    // Reading the status still works on the marked table; it is new locks and new attaches that
    // are refused.
    EXPECT_EQ(indexLocks(kept, "SAMPLE", "IX1"), "none") << "the refused requests left nothing";
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
    EXPECT_EQ(lastError_.reasonCode, 24);
    void* fresh = nullptr;
    EXPECT_EQ(TvxGetLockingService(instance.c_str(), "TEXT", &fresh, &e), TVXLM_RC_NOT_AVAILABLE);
    TvxDiscardLockingService(&fresh, &e);

    // The new child is started before the assignment destroys the old one. That is harmless to the
    // order of events because the old process was already waited for above.
    stand = std::make_unique<Child>(TVX_LM_STANDIN, std::vector<std::string>{instance, config_});
    ASSERT_EQ(stand->line(), "ready");
    EXPECT_EQ(check(instance), TVXLM_RC_OK);
    // The kept handle was not attached anew: it locks through the mapping it has had since before
    // the stop.
    ASSERT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    fresh = get(instance);
    EXPECT_EQ(indexLocks(fresh, "SAMPLE", "IX1"), "1S") << "the kept handle locks in the new table";
    EXPECT_EQ(release(kept, s), "0 0 0");
    TVXLM_LOCK_ID u{}, x{};
    // The upgrade to X needs the index free of S locks, which is why the kept handle's lock was
    // released first.
    ASSERT_EQ(lock(fresh, TVXLM_LOCK_U, "IX1", &u), "0 0 0");
    ASSERT_EQ(outcome(TvxUpgradeIndexLock(fresh, &u, TVXLM_LOCK_X, nullptr, &x, &e), e), "0 0 0");
    EXPECT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "2 5 0") << "the new service's X lock is seen";
    EXPECT_EQ(release(fresh, x), "0 0 0");
    EXPECT_EQ(release(fresh, u), "0 0 0");
    EXPECT_EQ(TvxDiscardLockingService(&fresh, &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxDiscardLockingService(&kept, &e), TVXLM_RC_OK);
    stand->send("stop");
    EXPECT_EQ(stand->line(), "stopped 0 0 0");
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
}

// Uses the fixed instance "inst1" and not a fresh one, because the expected names are spelled out:
// the instance in upper case, the service, and partition 12 padded to four digits give
// INST1.TEXT.0012.
TEST_F(LockServiceTest, TableNamesCarryThePartitionInUpperCase) {
    Child service(TVX_LM_STANDIN, {"inst1", config_}, {"XDQNODE=12"});
    ASSERT_EQ(service.line(), "ready");
    // Opens the shared memory by its literal name, past the lock functions, so that the name
    // itself is tested and not just that two callers derive the same one.
    TvxSharedMemory table("INST1.TEXT.0012", TVX_SHM_PLAIN);
    table.open();
    ASSERT_EQ(table.ivErrorState, 0u);
    const auto* header = static_cast<const TVXLM_LOCK_TABLE*>(table.ivStartAddress);
    // The latch is named after the table with ".LATCH" added. Only the derived names are in upper
    // case; the header keeps the instance name as it was given.
    EXPECT_STREQ(header->mutexName, "INST1.TEXT.0012.LATCH");
    EXPECT_STREQ(header->instanceName, "inst1");
    EXPECT_STREQ(header->serviceName, "TEXT");
    // The mapping is closed before the service stops, so that this process doesn't keep the table
    // alive.
    table.close();
    TvxSemaphoreMutex mutex("INST1.TEXT.0012.LATCH");
    mutex.open();
    EXPECT_EQ(mutex.ivErrorState, 0u);
    mutex.close();
    EXPECT_EQ(check("inst1"), TVXLM_RC_NOT_AVAILABLE) << "this process is partition 0";
    service.send("stop");
    EXPECT_EQ(service.line(), "stopped 0 0 0");
}

// The holder's channel is named for the instance alone, so the stand-ins
// of an instance's partitions share the holder of the first: the others
// start none and fail without it, serve while it runs, and stop before it,
// each partition's table its own until then.
TEST_F(LockServiceTest, TheStandInsOfAnInstancesPartitionsShareTheFirstsHolder) {
    const std::string instance = lmproc::freshInstance("parts");
    {
        Child lone(TVX_LM_STANDIN, {instance, config_, "shared-holder"}, {"XDQNODE=1"});
        EXPECT_EQ(lone.line(), "failed holder");
        EXPECT_EQ(lone.wait(), 1);
    }
    // Started without "shared-holder", so this one brings the holder that the other two use.
    Child first(TVX_LM_STANDIN, {instance, config_}, {"XDQNODE=0"});
    ASSERT_EQ(first.line(), "ready");
    std::vector<std::unique_ptr<Child>> others;
    for (const char* node : {"XDQNODE=1", "XDQNODE=2"}) {
        others.push_back(std::make_unique<Child>(TVX_LM_STANDIN,
                                                 std::vector<std::string>{instance, config_, "shared-holder"},
                                                 std::vector<std::string>{node}));
        ASSERT_EQ(others.back()->line(), "ready") << node;
    }
    for (const auto& other : others) {
        other->send("stop");
        EXPECT_EQ(other->line(), "stopped 0 0 0");
        EXPECT_EQ(other->wait(), 0);
    }
    EXPECT_EQ(check(instance), TVXLM_RC_OK) << "partition 0 still serves";
    first.send("stop");
    EXPECT_EQ(first.line(), "stopped 0 0 0");
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
}

// The holder runs as a thread of this process while a child starts the service, so the creator can
// end without taking the holder with it.
TEST_F(LockServiceTest, TableOutlivesTheProcessThatStartedIt) {
    HolderThread holder(lmproc::freshInstance("outlive"));
    ASSERT_TRUE(holder.up());
    {
        Child starter(TVX_LM_CHILD, {"client", holder.instance()});
        starter.send("start " + config_);
        EXPECT_EQ(starter.line(), "0 0 0");
        // The end of its input is what lets the client finish in the normal way; the wait then
        // proves that the creator is gone before the table is checked.
        starter.closeInput();
        EXPECT_EQ(starter.wait(), 0);
    }
    EXPECT_EQ(check(holder.instance()), TVXLM_RC_OK);
    void* handle = get(holder.instance());
    TVXLM_LOCK_ID u{};
    // A lock taken and released shows that the table still works after its creator's end, and is
    // not merely still there.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "0 0 0");
    EXPECT_EQ(release(handle, u), "0 0 0");
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{0}, &handle, &e), TVXLM_RC_OK);
    TvxDiscardLockingService(&handle, &e);
    EXPECT_EQ(check(holder.instance()), TVXLM_RC_NOT_AVAILABLE);
}

TEST_F(LockServiceTest, RefusedNamesAndMissingArguments) {
    const std::string instance = lmproc::freshInstance("names");
    // The reason and detail are those expected from the start; the attach reports every one of
    // these names in the same way, as no service.
    struct Case {
        std::string instance, service;
        int32_t reason, detail;
    };
    // In these rows reason 36 goes with an empty name and 37 with a name that isn't empty but is
    // refused, such as the instance of 129 characters. The detail tells which argument is meant: 3
    // for the service, 4 for the instance.
    const Case cases[] = {
        {instance, "TEXTXX", 37, 3},
        {instance, "", 36, 3},
        {"", "TEXT", 36, 4},
        {std::string(129, 'i'), "TEXT", 37, 4},
    };
    for (const Case& c : cases) {
        void* handle = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        EXPECT_EQ(TvxStartLockingService(c.instance.c_str(), c.service.c_str(), config_.c_str(), &handle, &e),
                  TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, c.reason) << c.service;
        EXPECT_EQ(e.systemCode, c.detail) << c.service;
        TvxDiscardLockingService(&handle, &e);
        // The attach doesn't tell a bad name from a missing service: the answer is 24 for each
        // row, where the start gave 36 or 37.
        EXPECT_EQ(TvxGetLockingService(c.instance.c_str(), c.service.c_str(), &handle, &e),
                  TVXLM_RC_NOT_AVAILABLE);
        EXPECT_EQ(e.reasonCode, 24) << c.service;
        TvxDiscardLockingService(&handle, &e);
    }

    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_ID id{};
    // Both the handle and the id output are null here, so the detail shows which is looked at
    // first: 21 for the id. The next call supplies the id, and the detail changes to 20 for the
    // handle.
    EXPECT_EQ(TvxGetIndexLockFastSwitch(nullptr, "DB", "IX", TVXLM_LOCK_S, false, nullptr, nullptr, &e),
              TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 38 21") << "the lock id output is checked first";
    EXPECT_EQ(TvxGetIndexLockFastSwitch(nullptr, "DB", "IX", TVXLM_LOCK_S, false, nullptr, &id, &e),
              TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 38 20");
    EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), nullptr, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 38 20");

    // A null error record: 2 at once, nothing done.
    void* handle = nullptr;
    EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), &handle, nullptr),
              TVXLM_RC_ERROR);
    // Other refused starts set the handle; this one returns before touching it, so there is
    // nothing to discard.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TvxCheckForLockingService(instance.c_str(), "TEXT", nullptr), TVXLM_RC_ERROR);
    EXPECT_EQ(TvxReleaseLock(nullptr, &id, nullptr), TVXLM_RC_ERROR);
    // Filled with "x" beforehand, so that the empty string afterwards proves that the function
    // wrote to the buffer. Unlike the calls above, this one accepts a null second argument.
    char path[8] = "x";
    EXPECT_EQ(TvxlmGetXdqInstallPath(path, nullptr), TVXLM_RC_OK);
    EXPECT_STREQ(path, "");
}

// No HolderThread is made here, on purpose: the start gets as far as creating the table and then
// finds nobody to pass it to.
TEST_F(LockServiceTest, StartWithoutHolderFailsAndDiscardClearsTheHandle) {
    const std::string instance = lmproc::freshInstance("alone");
    void* handle = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), &handle, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 30 1") << "no holder took the table";
    EXPECT_EQ(check(instance), TVXLM_RC_OK) << "the table lasts while its creator holds it";
    // This handle was the last thing that kept the table, so the discard removes the table as well
    // as setting the handle to null. A second discard then meets a null handle and reports it as a
    // missing argument.
    EXPECT_EQ(TvxDiscardLockingService(&handle, &e), TVXLM_RC_OK);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(TvxDiscardLockingService(&handle, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 38 20");
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);

    void* none = nullptr;
    // There is still no holder, yet the reason is 18 and not 30: the missing configuration file is
    // reported ahead of the missing holder.
    EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", dir_.file("missing.cfg").c_str(), &none, &e),
              TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 18);
    TvxDiscardLockingService(&none, &e);
}

// ---- Two processes on one index

TEST_F(LockServiceTest, TwoProcessesContendForOneIndex) {
    HolderThread holder(lmproc::freshInstance("contend"));
    ASSERT_TRUE(holder.up());
    // Must come after the holder is up, because the start passes the table to it.
    start(holder.instance());
    void* handle = get(holder.instance());
    Child other(TVX_LM_CHILD, {"client", holder.instance()});
    other.send("get");
    ASSERT_EQ(other.line(), "0 0 0");

    other.send("lock U SAMPLE IX1");
    // The child answers a lock request with the three codes and then a number for the lock,
    // counted from 0. That number is what "release 0" refers to.
    ASSERT_EQ(other.line(), "0 0 0 0");
    TVXLM_LOCK_ID u{}, s{}, x{};
    EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "2 4 0");
    // The first two attempts are each followed by a wait of 7 and the third gives up, so 3
    // attempts leave two entries.
    EXPECT_EQ(g_sleeps, (std::vector<int32_t>{7, 7})) << "3 attempts of the configuration";
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0") << "S beside U";
    EXPECT_EQ(release(handle, s), "0 0 0");
    other.send("release 0");
    ASSERT_EQ(other.line(), "0 0 0 0");
    EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "0 0 0");

    // The upgrade waits for the other process's S lock.
    other.send("lock S SAMPLE IX1");
    ASSERT_EQ(other.line(), "0 0 0 1");
    // The U request above left two waits here. Without clearing them the hook would see 3 at the
    // first wait of the upgrade and would never match 2.
    g_sleeps.clear();
    std::string released;
    // Lets go of the child's S lock during the second wait of the upgrade. Reading the child's
    // answer inside the hook makes sure that the release is done before the third attempt begins.
    g_onSleep = [&](size_t n) {
        if (n != 2) return;
        other.send("release 1");
        released = other.line();
    };
    TVXLM_LOCK_ERROR e{0, 0};
    EXPECT_EQ(TvxUpgradeIndexLock(handle, &u, TVXLM_LOCK_X, nullptr, &x, &e), TVXLM_RC_OK) << e.reasonCode;
    // The hook refers to locals of this test and would otherwise also run in the waits of later
    // requests.
    g_onSleep = nullptr;
    EXPECT_EQ(released, "0 0 0 1");
    // Two waits mean that the third attempt succeeded, out of the 5 that the configuration allows
    // for X.
    EXPECT_EQ(g_sleeps.size(), 2u);
    EXPECT_EQ(x.lockType, static_cast<uint32_t>(TVXLM_LOCK_X));
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "0S U X");
    // The upgrade added a lock and did not replace the U lock, so the two ids are released one by
    // one.
    EXPECT_EQ(release(handle, x), "0 0 0");
    EXPECT_EQ(release(handle, u), "0 0 0");

    // A stop while the other process holds S is refused, until forced.
    other.send("lock S SAMPLE IX1");
    ASSERT_EQ(other.line(), "0 0 0 2");
    void* stopper = get(holder.instance());
    EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{0}, &stopper, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(outcome(TVXLM_RC_ERROR, e), "2 3 0");
    EXPECT_EQ(check(holder.instance()), TVXLM_RC_OK);
    // The force is set by a call of its own and stays in effect: the stop that follows passes 0,
    // as the refused one did, and succeeds although the child still holds its S lock.
    EXPECT_EQ(TvxFlagForceLockingService(TVXLM_STOP_FORCE{1}, &stopper, &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{0}, &stopper, &e), TVXLM_RC_OK) << e.reasonCode;
    // All three attachments, the stopper, this handle and the child's, must go before the check,
    // since a table lasts as long as a process maps it.
    TvxDiscardLockingService(&stopper, &e);
    TvxDiscardLockingService(&handle, &e);
    other.send("discard");
    EXPECT_EQ(other.line(), "0 0 0");
    EXPECT_EQ(check(holder.instance()), TVXLM_RC_NOT_AVAILABLE)
        << "gone once the attached processes detached";
    start(holder.instance());  // the holder let go of the forced table
    EXPECT_EQ(check(holder.instance()), TVXLM_RC_OK);
}

// ---- Processes that end without letting go

// A lock of a process that runs keeps every conflicting request out; once
// the process has ended, the next request that the lock keeps out gives it
// back and goes on at once. Locks nothing meets stay listed.
TEST_F(LockServiceTest, LocksOfAKilledProcessGoWhenARequestMeetsThem) {
    HolderThread holder(lmproc::freshInstance("killed"));
    ASSERT_TRUE(holder.up());
    start(holder.instance());
    void* handle = get(holder.instance());
    TVXLM_LOCK_ID u{}, x{}, j{};
    TVXLM_LOCK_ERROR e{0, 0};
    uint32_t childPid = 0;
    {
        Child reader(TVX_LM_CHILD, {"client", holder.instance()});
        reader.send("get");
        ASSERT_EQ(reader.line(), "0 0 0");
        reader.send("lock S SAMPLE IX1");
        ASSERT_EQ(reader.line(), "0 0 0 0");
        // Noted while the child runs, to be compared with the process id in the lock record after
        // its end.
        childPid = static_cast<uint32_t>(reader.pid());

        // U is granted beside the reader's S lock; it is the upgrade to X that has to wait for
        // readers.
        EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "0 0 0");
        g_sleeps.clear();
        EXPECT_EQ(TvxUpgradeIndexLock(handle, &u, TVXLM_LOCK_X, nullptr, &x, &e), TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, 17) << "a running reader keeps the upgrade out";
        EXPECT_EQ(g_sleeps, (std::vector<int32_t>{9, 9, 9, 9})) << "5 attempts of the configuration";
        // Killed without a release or a discard, so its S lock stays behind in the table.
        reader.killHard();
    }
    uint32_t holderPid = 0;
    // Reading the status doesn't remove the locks of ended processes, so the dead reader still
    // counts as "1S".
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1", &holderPid), "1S U") << "listed until a request meets it";
    EXPECT_EQ(holderPid, childPid);
    g_sleeps.clear();
    EXPECT_EQ(outcome(TvxUpgradeIndexLock(handle, &u, TVXLM_LOCK_X, nullptr, &x, &e), e), "0 0 0");
    EXPECT_TRUE(g_sleeps.empty()) << "the ended reader's lock went at the first attempt";
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "0S U X");
    EXPECT_EQ(release(handle, x), "0 0 0");
    EXPECT_EQ(release(handle, u), "0 0 0");

    // Clearing still removes every lock, a running holder's too.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &j), "0 0 0");
    EXPECT_EQ(TvxClearLocks(handle, "SAMPLE", "IX1", &e), TVXLM_RC_OK);
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "none");
    // Clearing works on the table and knows nothing of ids already handed out: the old id stays in
    // this variable, but its release finds no lock and gives reason 39.
    EXPECT_EQ(release(handle, j), "2 39 0");
    EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "0 0 0");
    EXPECT_EQ(TvxUpgradeIndexLock(handle, &u, TVXLM_LOCK_X, nullptr, &x, &e), TVXLM_RC_OK);

    // The number of the slot that IX1 occupies, kept to see below whether another index gets it
    // after IX1's entry is destroyed.
    const uint32_t slot = u.indexNo;
    // IX1 still has its slot, so a second index must be given a different one.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX2", &j), "0 0 0");
    EXPECT_NE(j.indexNo, slot);
    // Destroyed while both U and X are held: held locks don't protect an entry from this call.
    EXPECT_EQ(TvxDestroyLockEntry(handle, "SAMPLE", "IX1", &e), TVXLM_RC_OK);
    EXPECT_EQ(release(handle, x), "2 39 0") << "its locks went with the slot";
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX3", &j), "0 0 0");
    EXPECT_EQ(j.indexNo, slot) << "the freed slot is claimed again";
    TvxDiscardLockingService(&handle, &e);
}

// The child dies inside the latch and not merely with a lock, so what has to be recovered is the
// access to the entry itself.
TEST_F(LockServiceTest, LatchOfAKilledProcessIsRecovered) {
    HolderThread holder(lmproc::freshInstance("latch"));
    ASSERT_TRUE(holder.up());
    start(holder.instance());
    void* handle = get(holder.instance());
    {
        Child stuck(TVX_LM_CHILD, {"client", holder.instance()});
        stuck.send("get");
        ASSERT_EQ(stuck.line(), "0 0 0");
        stuck.send("latch SAMPLE IX1");
        // This answer proves that the child has the latch at the moment it is killed; killing it
        // earlier would test nothing.
        ASSERT_EQ(stuck.line(), "latched");
        stuck.killHard();
    }
    TVXLM_LOCK_ID s{};
    // The request has to pass the latch that the dead child never gave back.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    EXPECT_EQ(release(handle, s), "0 0 0");
    TVXLM_LOCK_ERROR e{0, 0};
    TvxDiscardLockingService(&handle, &e);
}

TEST_F(LockServiceTest, KilledServiceTakesTheTableOnceEveryoneDetaches) {
    const std::string instance = lmproc::freshInstance("gone");
    // Declared outside the block because the handle has to outlive the service process.
    void* handle = nullptr;
    {
        Child service(TVX_LM_STANDIN, {instance, config_});
        ASSERT_EQ(service.line(), "ready");
        handle = get(instance);
        // A kill, unlike a stop, doesn't mark the table, so the handle can go on locking where
        // after a stop it would get "1 24 0".
        service.killHard();
    }
    EXPECT_EQ(check(instance), TVXLM_RC_OK) << "this process is still attached";
    TVXLM_LOCK_ID s{};
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    TVXLM_LOCK_ERROR e{0, 0};
    // Discarded with the S lock still held. This was the last mapping, so the table goes and the
    // lock with it, which the "none" from the next service confirms.
    EXPECT_EQ(TvxDiscardLockingService(&handle, &e), TVXLM_RC_OK);
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);

    Child again(TVX_LM_STANDIN, {instance, config_});
    ASSERT_EQ(again.line(), "ready");
    handle = get(instance);
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "none") << "a new table";
    TvxDiscardLockingService(&handle, &e);
    again.send("stop");
    EXPECT_EQ(again.line(), "stopped 0 0 0");
}

// A killed service leaves its table unmarked, kept by the processes that
// still map it; the next start takes it over as it stands: the locks of
// processes that run stay valid, the new service keeps the table, and a
// stop removes it.
TEST_F(LockServiceTest, AStartTakesOverTheTableOfAKilledService) {
    const std::string instance = lmproc::freshInstance("orphan");
    // This handle is what keeps the table in being between the killed service and the next start.
    void* kept = nullptr;
    {
        Child service(TVX_LM_STANDIN, {instance, config_});
        ASSERT_EQ(service.line(), "ready");
        kept = get(instance);
        service.killHard();
    }
    TVXLM_LOCK_ID s{};
    // Taken while no service runs; if the new start made a fresh table instead of taking this one
    // over, the lock would be missing from the status below.
    ASSERT_EQ(lock(kept, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    TVXLM_LOCK_ERROR e{0, 0};
    {
        Child again(TVX_LM_STANDIN, {instance, config_});
        ASSERT_EQ(again.line(), "ready");
        EXPECT_EQ(indexLocks(kept, "SAMPLE", "IX1"), "1S") << "the table as it stood";
        EXPECT_EQ(release(kept, s), "0 0 0");
        // With this handle gone, the new service's side alone keeps the table, which is what the
        // next check is about.
        EXPECT_EQ(TvxDiscardLockingService(&kept, &e), TVXLM_RC_OK);
        EXPECT_EQ(check(instance), TVXLM_RC_OK) << "the new service's holder keeps it";
        // Asked here, not of a second stand-in, whose failed start would
        // stop the instance's one holder.
        void* second = nullptr;
        EXPECT_EQ(TvxStartLockingService(instance.c_str(), "TEXT", config_.c_str(), &second, &e),
                  TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, 21) << "a running creator's table is no orphan";
        TvxDiscardLockingService(&second, &e);
        again.send("stop");
        EXPECT_EQ(again.line(), "stopped 0 0 0");
    }
    EXPECT_EQ(check(instance), TVXLM_RC_NOT_AVAILABLE);
}

// Both locks are held on the same index throughout the first half, so each refusal below can be
// compared with what happens once U alone is released.
TEST_F(LockServiceTest, UpdateStatusAndDatabaseLocksThroughTheHandle) {
    HolderThread holder(lmproc::freshInstance("update"));
    ASSERT_TRUE(holder.up());
    start(holder.instance());
    void* handle = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxGetLockingServiceWithInstPath("/unused", holder.instance(), "TEXT", &handle, &e),
              TVXLM_RC_OK);
    TVXLM_LOCK_ID u{}, s{}, r{};
    ASSERT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "0 0 0");
    ASSERT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    const int32_t counts[3] = {5, 6, 7};
    // Writing the update status is reserved for the holder of the U lock; the same call with the
    // id of the S lock gives reason 7.
    EXPECT_EQ(outcome(TvxWriteUpdateStatus(handle, &u, counts, sizeof counts, &e), e), "0 0 0");
    EXPECT_EQ(outcome(TvxWriteUpdateStatus(handle, &s, counts, sizeof counts, &e), e), "2 7 0");
    TVXLM_LOCK_STATUS* status = nullptr;
    ASSERT_EQ(TvxGetLockingStatus(handle, "SAMPLE", "IX1", &status, &e), TVXLM_RC_OK);
    ASSERT_EQ(status->uIndexCount, 1u);
    // The data comes back byte for byte with its length, here three 4-byte integers and so 12
    // bytes.
    EXPECT_EQ(status->pIndexes[0].updateStatusLength, sizeof counts);
    EXPECT_EQ(memcmp(status->pIndexes[0].updateStatus, counts, sizeof counts), 0);
    TvxFreeStatusMemory(status);

    // With U and S held on IX1, both database locks are refused, each with its own reason: 3 for R
    // and 4 for B.
    EXPECT_EQ(outcome(TvxGetDatabaseLock(handle, "SAMPLE", TVXLM_LOCK_R, nullptr, &r, &e), e), "2 3 0");
    EXPECT_EQ(outcome(TvxGetDatabaseLock(handle, "SAMPLE", TVXLM_LOCK_B, nullptr, &r, &e), e), "2 4 0");
    EXPECT_EQ(release(handle, u), "0 0 0");
    // B is granted now although the S lock is still held, so it was the U lock that kept it out.
    EXPECT_EQ(outcome(TvxGetDatabaseLock(handle, "SAMPLE", TVXLM_LOCK_B, nullptr, &r, &e), e), "0 0 0");
    EXPECT_EQ(r.lockType, static_cast<uint32_t>(TVXLM_LOCK_B));
    // The exclusion works both ways: while the database lock B is held, a new U lock on an index
    // is refused, with reason 2.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_U, "IX1", &u), "2 2 0");
    EXPECT_EQ(release(handle, r), "0 0 0");
    EXPECT_EQ(release(handle, s), "0 0 0");
    TvxDiscardLockingService(&handle, &e);
}

// ---- Lists and clearing of names without slots

TEST_F(LockServiceTest, NamesWithoutSlotsListNothingAndClearNothing) {
    HolderThread holder(lmproc::freshInstance("empty"));
    ASSERT_TRUE(holder.up());
    start(holder.instance());
    void* handle = get(holder.instance());
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_STATUS* status = nullptr;
    // An unknown database is not an error. The call succeeds and still returns a status record,
    // with null pointers and zero counts, which has to be freed like a full one.
    EXPECT_EQ(TvxGetLockingStatus(handle, "UNKNOWN", nullptr, &status, &e), TVXLM_RC_OK);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->pDatabase, nullptr);
    EXPECT_EQ(status->pIndexes, nullptr);
    EXPECT_EQ(status->uIndexCount + status->uIndexesInUse + status->uIndexSlots, 0u);
    TvxFreeStatusMemory(status);
    // Freeing null is allowed, so callers can free without checking first.
    TvxFreeStatusMemory(nullptr);

    TVXLM_LOCK_ID s{};
    // A real lock in another entry, to show that the calls for unknown names below don't touch
    // what they weren't asked for.
    EXPECT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &s), "0 0 0");
    EXPECT_EQ(outcome(TvxClearLocks(handle, "SAMPLE", "NOSUCH", &e), e), "0 0 0");
    EXPECT_EQ(outcome(TvxClearLocks(handle, "UNKNOWN", nullptr, &e), e), "0 0 0");
    EXPECT_EQ(outcome(TvxDestroyLockEntry(handle, "SAMPLE", "NOSUCH", &e), e), "0 0 0");
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "IX1"), "1S");
    EXPECT_EQ(indexLocks(handle, "SAMPLE", "NOSUCH"), "none");
    // An empty database name is an invalid argument, reason 36, whereas a name that is merely
    // unknown succeeds and does nothing.
    EXPECT_EQ(outcome(TvxClearLocks(handle, "", nullptr, &e), e), "2 36 1");
    TvxDiscardLockingService(&handle, &e);
}

// The entries of indexes that no longer exist go, whatever they hold; the
// named ones keep their slots and locks; a database without a slot frees
// nothing.
TEST_F(LockServiceTest, EntriesOfIndexesNotNamedAreFreed) {
    HolderThread holder(lmproc::freshInstance("orphans"));
    ASSERT_TRUE(holder.up());
    start(holder.instance());
    void* handle = get(holder.instance());
    // Three cases for the call below: kept is named in the list, gone is not named and holds a
    // lock, and other is not named and has already been released.
    TVXLM_LOCK_ID kept{}, gone{}, other{};
    ASSERT_EQ(lock(handle, TVXLM_LOCK_S, "IX1", &kept), "0 0 0");
    ASSERT_EQ(lock(handle, TVXLM_LOCK_U, "IX2", &gone), "0 0 0");
    ASSERT_EQ(lock(handle, TVXLM_LOCK_S, "IX3", &other), "0 0 0");
    ASSERT_EQ(release(handle, other), "0 0 0");
    TVXLM_LOCK_ERROR e{0, 0};
    // IX9 never had an entry. Naming it must not create one, so a single index in use is expected
    // afterwards.
    const char* const existing[] = {"IX1", "IX9"};
    EXPECT_EQ(outcome(TvxDestroyOtherLockEntries(handle, "SAMPLE", existing, 2, &e), e), "0 0 0");
    TVXLM_LOCK_STATUS* status = nullptr;
    ASSERT_EQ(TvxGetLockingStatus(handle, "SAMPLE", nullptr, &status, &e), TVXLM_RC_OK);
    // IX2 went although its U lock was held, and IX3 went although it held nothing, which leaves
    // IX1 alone.
    EXPECT_EQ(status->uIndexesInUse, 1u);
    ASSERT_EQ(status->uIndexCount, 1u);
    EXPECT_STREQ(status->pIndexes[0].indexName, "IX1");
    TvxFreeStatusMemory(status);
    EXPECT_EQ(release(handle, gone), "2 39 0") << "its lock went with the slot";
    EXPECT_EQ(release(handle, kept), "0 0 0");
    // A null list is accepted together with a count of 0; with a count of 1, as in the next call,
    // it is refused as a missing argument.
    EXPECT_EQ(outcome(TvxDestroyOtherLockEntries(handle, "UNKNOWN", nullptr, 0, &e), e), "0 0 0");
    EXPECT_EQ(outcome(TvxDestroyOtherLockEntries(handle, "SAMPLE", nullptr, 1, &e), e), "2 38 2");
    TvxDiscardLockingService(&handle, &e);
}

// ---- The shared library's exports

TEST(LockLibraryExports, OnlyTheLockFunctionsAndTheHolder) {
    // Lists the dynamic symbols that the library itself defines, leaving out those it imports.
    // TVX_LM_LIBRARY is a string literal that the compiler joins to the command.
    FILE* nm = popen("nm -D --defined-only " TVX_LM_LIBRARY, "r");
    ASSERT_NE(nm, nullptr);
    // Checked in both directions: a lock function that is exported but not in this list fails the
    // loop, and a name listed here but not exported fails the check at the end.
    const std::vector<std::string> allowed = {"TvxCheckForLockingService",
                                              "TvxStartLockingService",
                                              "TvxGetLockingService",
                                              "TvxGetLockingServiceWithInstPath",
                                              "TvxDiscardLockingService",
                                              "TvxStopLockingService",
                                              "TvxFlagForceLockingService",
                                              "TvxGetDatabaseLock",
                                              "TvxGetIndexLockFastSwitch",
                                              "TvxUpgradeIndexLock",
                                              "TvxReleaseLock",
                                              "TvxWriteUpdateStatus",
                                              "TvxGetLockingStatus",
                                              "TvxFreeStatusMemory",
                                              "TvxClearLocks",
                                              "TvxDestroyLockEntry",
                                              "TvxDestroyOtherLockEntries",
                                              "TvxlmGetXdqInstallPath"};
    std::vector<std::string> found;
    char line[1024];
    while (fgets(line, sizeof line, nm) != nullptr) {
        std::string symbol(line);
        // The name is what follows the last space, and the line end has to be cut off too, or no
        // comparison with the allowed names would match.
        symbol = symbol.substr(symbol.find_last_of(' ') + 1);
        symbol.erase(symbol.find_last_not_of("\r\n") + 1);
        // Relies on the layout of nm for 64-bit addresses: 16 digits at positions 0 to 15, a space
        // at 16 and the type letter at 17, as in "0000000000001234 T TvxReleaseLock".
        const std::string type = std::string(line).substr(17, 1);
        // Weak template and type-information instances that the compiler
        // emits for the standard library are not the library's interface;
        // none may carry an internal name.
        if (type == "W" || type == "V" || type == "u") {
            EXPECT_EQ(symbol.find("Tvxlm"), std::string::npos) << symbol;
            EXPECT_EQ(symbol.find("TvxLockingService"), std::string::npos) << symbol;
            continue;
        }
        found.push_back(symbol);
        const bool lockFunction = std::find(allowed.begin(), allowed.end(), symbol) != allowed.end();
        // The holder's functions are searched for as parts of the symbol, since C++ names are
        // exported in mangled form, with the namespace and parameter types around them. The lock
        // functions above are compared whole.
        const bool holder = symbol.find("TvxShmHoldRequester") != std::string::npos ||
                            symbol.find("runTvxShmHolder") != std::string::npos ||
                            symbol.find("processHolderRequest") != std::string::npos ||
                            symbol.find("shmHolderIsUp") != std::string::npos ||
                            symbol.find("stopTvxShmHolder") != std::string::npos;
        EXPECT_TRUE(lockFunction || holder) << symbol;
    }
    pclose(nm);
    // Without this pass, a library that exports nothing would satisfy the loop above.
    for (const auto& name : allowed)
        EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name;
}

}  // namespace
