// tvxprisc's main routine in the test process against the instance service
// tvxlock, which the service control manager runs on a scratch root: start,
// check and stop, the refusals of the stop while caches are listed or locks
// held, a stopped service, the forced stop whose lock-service stop fails,
// and the argument list's failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "control_fixture.h"
#include "prisc_fixture.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/platform/service/service_test_util.h"
#include "tvxcache.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxlm.h"
#include "tvxprisc.h"

namespace {

using controltest::Entry;
using controltest::entryOf;
using controltest::InstanceServiceControl;
using controltest::Parameters;
using controltest::ProgramRun;

TEST_F(InstanceServiceControl, StartCheckAndStop) {
    start();
    EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE);
    // "-fo" counts for "stop" alone.
    EXPECT_EQ(control("check", true), 0) << reportedCode();
    EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE);
    EXPECT_EQ(control("stop"), 0) << reportedCode();
    EXPECT_FALSE(running());
    TvxError probe;
    EXPECT_EQ(checkLockingService(instance_, probe), 1u);
}

// The check needs the directory held by the service's holder and the lock
// service present.
TEST_F(InstanceServiceControl, CheckWithoutTheServiceOrWithoutItsLockService) {
    TvxError error;
    EXPECT_EQ(checkInstancePartition(instance_, 0, error), 1u);
    EXPECT_EQ(entryOf(error), (Entry{184, 30}));
    EXPECT_EQ(control("check"), 1);
    EXPECT_EQ(reportedCode(), 184);

    lmproc::HolderThread holder(instance_);
    ASSERT_TRUE(holder.up());
    error.reset();
    EXPECT_EQ(checkInstancePartition(instance_, 0, error), 1u);
    EXPECT_EQ(entryOf(error), (Entry{184, 3}));
}

// Without force a listed index cache refuses the stop with 261 and a held
// lock with 187, the service running on; with force it stops.
TEST_F(InstanceServiceControl, StopWithoutForceRefusesWhileInUse) {
    start();
    {
        TvxError error;
        TvxGlobalSharedMemory directory(instance_.c_str(), 0, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        ASSERT_EQ(directory.insertEntry("DB", "SCH", "IX", "M1234", error), 0u);
        error.reset();
        EXPECT_EQ(stopInstancePartition(instance_, 0, false, error), 1u);
        EXPECT_EQ(entryOf(error), (Entry{261, 10}));
        EXPECT_TRUE(running());
        ASSERT_EQ(directory.deleteEntry("DB", "SCH", "IX", error), 0u);
    }
    void* handle = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    ASSERT_EQ(TvxGetLockingService(instance_.c_str(), "TEXT", &handle, &lockError), TVXLM_RC_OK);
    TVXLM_LOCK_ID id{};
    ASSERT_EQ(TvxGetIndexLockFastSwitch(handle, "DB", "IX", TVXLM_LOCK_S, false, "", &id, &lockError),
              TVXLM_RC_OK);
    EXPECT_EQ(control("stop"), 1);
    EXPECT_EQ(reportedCode(), 187);
    EXPECT_TRUE(running());

    EXPECT_EQ(control("stop", true), 0) << reportedCode();
    EXPECT_FALSE(running());
    TvxError probe;
    EXPECT_EQ(checkLockingService(instance_, probe), 1u);
    TvxDiscardLockingService(&handle, &lockError);
}

TEST_F(InstanceServiceControl, StopOfAStoppedServiceIs184WithAndWithoutForce) {
    for (const bool force : {false, true}) {
        TvxError error;
        EXPECT_EQ(stopInstancePartition(instance_, 0, force, error), 1u) << force;
        EXPECT_EQ(entryOf(error), (Entry{184, 2})) << force;
        EXPECT_EQ(control("stop", force), 1) << force;
        EXPECT_EQ(reportedCode(), 184) << force;
    }
}

// The lock service already gone: its forced stop fails aside, the service
// stops, and the error file holds a success without the lock service's
// entries.
TEST_F(InstanceServiceControl, ForcedStopWhoseLockServiceStopFailsSucceeds) {
    start();
    TvxError error;
    ASSERT_EQ(stopLockingService(instance_, 1, error), 0u);
    EXPECT_EQ(control("stop", true), 0) << reportedCode();
    EXPECT_FALSE(running());
    EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE);
    EXPECT_EQ(run_.errorText().find("184"), std::string::npos);
}

// Another function value does nothing, "-fo" beside it or not.
TEST_F(InstanceServiceControl, OtherFunctionsDoNothing) {
    for (const char* function : {"Start", "STOP", ""}) {
        EXPECT_EQ(control(function, true), 0) << function;
        EXPECT_EQ(run_.reported().status(), TVX_ERROR_NONE) << function;
        EXPECT_FALSE(running()) << function;
    }
}

TEST_F(InstanceServiceControl, ArgumentListFailures) {
    // An empty parameter file lacks "-i".
    EXPECT_EQ(run_.run(tvxpriscMain, {}, false), 1);
    const TvxError reported = run_.reported();
    EXPECT_EQ(reported.currentEntry().errorCode, 252);
    EXPECT_EQ(controltest::insert(reported, 0), "-i");
    // "-n" missing.
    EXPECT_EQ(run_.run(tvxpriscMain, {{"-i", instance_}, {"-f", "check"}}, false), 1);
    EXPECT_EQ(controltest::insert(run_.reported(), 0), "-n");
    // Six words name no error file: the preset stays.
    for (const size_t words : {6u, 8u}) {
        EXPECT_EQ(run_.run(tvxpriscMain, {{"-i", instance_}, {"-f", "start"}}, true, words), 1) << words;
        EXPECT_EQ(run_.errorText(), controltest::kPreset) << words;
    }
    EXPECT_FALSE(running());
}

}  // namespace
