// The lock service "TEXT" of an instance started, checked and stopped
// through the service's functions, against the real lock manager with the
// instance's holder on a thread of this process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/lib/lm/lm_process_util.h"
#include "tests/support/scratch_dir.h"
#include "tvxdlksv.h"
#include "tvxlm.h"

namespace {

// The numbers of an error's current entry, compared as one value so that a single EXPECT_EQ covers
// all three. Expected values are brace-initialized in member order: Entry{184, 3, 0} is code 184,
// reason 3, lock reason 0.
struct Entry {
    int code;
    uint64_t reason;
    int32_t lockReason;
    bool operator==(const Entry&) const = default;
};
Entry current(const TvxError& e) {
    return {e.currentEntry().errorCode, e.currentEntry().reason, e.currentEntry().lockError.reasonCode};
}
// Lets gtest print a mismatch as readable numbers, and lets the assertions stream current(error)
// into their messages.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.code << " (" << e.reason << ") lock reason " << e.lockReason;
}

class LockServiceFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        // A stopped holder's block stays in this process: each test takes
        // an instance of its own.
        static int tests = 0;
        // The process id keeps test processes running side by side apart, the counter the tests
        // within one process.
        instance_ = "L" + std::to_string(getpid()) + "_" + std::to_string(tests++);
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        ASSERT_EQ(mkdir(root_.file(instance_).c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.file(instance_ + "/xdqext").c_str(), 0700), 0);
        config_ = root_.file(instance_ + "/xdqext/xdqextlm.cfg");
        std::ofstream(config_) << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
                                  "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
        // Comes last: the environment, the instance's folders and the configuration file are in
        // place before the holder's thread starts.
        holder_ = std::make_unique<lmproc::HolderThread>(instance_);
        ASSERT_TRUE(holder_->up());
    }
    void TearDown() override {
        TvxError scratch;
        // Runs with force, so a test that failed while holding a lock still gets its service
        // stopped. The result is ignored, because a test may have stopped the service already. The
        // holder and the environment are still there at this point and go afterwards.
        stopLockingService(instance_, 1, scratch);
        holder_.reset();
        unsetenv("XDQINSTANCE");
        unsetenv("XDQ_ROOT");
    }
    // Uses an error object of its own, so a check between two steps leaves the caller's entry
    // untouched.
    bool running() {
        TvxError error;
        return checkLockingService(instance_, error) == 0;
    }

    tvxtest::ScratchDir root_{"tvxdlksv"};
    std::string instance_, config_;
    std::unique_ptr<lmproc::HolderThread> holder_;
};

TEST_F(LockServiceFunctions, StartCheckAndStopWithoutLocks) {
    TvxError error;
    EXPECT_EQ(checkLockingService(instance_, error), 1u);
    EXPECT_EQ(current(error), (Entry{184, 3, 0}));
    // Without a service, check and stop both fail with 184; only the reason tells them apart, 3
    // for the check and 1 for the stop.
    EXPECT_EQ(stopLockingService(instance_, 0, error), 1u);
    EXPECT_EQ(current(error), (Entry{184, 1, 0}));

    error.reset();
    ASSERT_EQ(startLockingService(instance_, error), 0u) << current(error);
    EXPECT_TRUE(running());  // the holder keeps the table
    // A second start is refused with 185 and must leave the running service as it is, which the
    // next check confirms.
    EXPECT_EQ(startLockingService(instance_, error), 1u);
    EXPECT_EQ(current(error), (Entry{185, 1, 0}));
    EXPECT_TRUE(running());

    error.reset();
    EXPECT_EQ(stopLockingService(instance_, 0, error), 0u) << current(error);
    EXPECT_FALSE(running());
}

// A held lock keeps the lock service without force; force ends it.
TEST_F(LockServiceFunctions, HeldLockRefusesTheStopWithoutForce) {
    TvxError error;
    ASSERT_EQ(startLockingService(instance_, error), 0u) << current(error);
    void* handle = nullptr;
    TVXLM_LOCK_ERROR lockError{0, 0};
    ASSERT_EQ(TvxGetLockingService(instance_.c_str(), "TEXT", &handle, &lockError), TVXLM_RC_OK);
    TVXLM_LOCK_ID id{};
    // This shared lock is never released by the test, so it is still held at both stops below.
    ASSERT_EQ(TvxGetIndexLockFastSwitch(handle, "DB", "IX", TVXLM_LOCK_S, false, "", &id, &lockError),
              TVXLM_RC_OK)
        << lockError.reasonCode;

    EXPECT_EQ(stopLockingService(instance_, 0, error), 1u);
    EXPECT_EQ(current(error), (Entry{187, 3, 0}));
    EXPECT_TRUE(running());

    error.reset();
    EXPECT_EQ(stopLockingService(instance_, 1, error), 0u) << current(error);
    EXPECT_FALSE(running());
    // The handle outlives the forced stop and is given back only here, with the outcome left
    // unchecked.
    TvxDiscardLockingService(&handle, &lockError);
}

// Without its configuration file the lock service does not start.
TEST_F(LockServiceFunctions, MissingConfigurationIsALockManagerError) {
    // The holder is already up from SetUp, so the missing file shows in the start call itself.
    ASSERT_EQ(std::remove(config_.c_str()), 0);
    TvxError error;
    EXPECT_EQ(startLockingService(instance_, error), 1u);
    // The code is taken from the result, so this pins only reason 3 and lock reason 18.
    EXPECT_EQ(current(error), (Entry{current(error).code, 3, 18}));
    EXPECT_FALSE(running());
}

}  // namespace
