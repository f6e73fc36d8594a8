// A lock request inside a server session whose statement is to stop (a
// cancel or its time-out): its waits end, the request failing as its last
// attempt would, with the table as it was.
#include <gtest/gtest.h>

#include <vector>

#include "host/host_session.h"
#include "lm_test_util.h"

namespace {

using lmtest::CountingSleep;
using lmtest::HeapTable;
using lmtest::indexInvariantBroken;

bool g_stop = false;
int32_t g_asks = 0;
int32_t statementToStop() {
    ++g_asks;
    return g_stop ? 1 : 0;
}

class CancelledLocks : public ::testing::Test {
protected:
    CancelledLocks() {
        db = t.database("DB");
        ix = t.index(db, "IX");
        g_stop = false;
        g_asks = 0;
        static const HostSessionServices services{&statementToStop, nullptr, nullptr, nullptr};
        hostSetSessionServices(&services);
    }
    ~CancelledLocks() override { hostSetSessionServices(nullptr); }

    TVXLM_RETURN lockIndex(uint32_t mode, TVXLM_LOCK_ID* id) {
        e = {0, 0};
        return TvxlmLockIndex(t.table(), db, ix, mode, false, id, &e);
    }
    TVXLM_RETURN release(const TVXLM_LOCK_ID& id) {
        e = {0, 0};
        return TvxlmReleaseLock(t.table(), &id, &e);
    }

    HeapTable t;
    TVXLM_LT_DATABASE* db;
    TVXLM_LT_INDEX* ix;
    TVXLM_LOCK_ERROR e{0, 0};
};

// A cancel during the second sleep: no third attempt, each kind of request
// with the reason of its conflict (ten attempts each would sleep nine or
// more times).
TEST_F(CancelledLocks, TheCancelEndsTheAttemptsOfEveryKindOfRequest) {
    CountingSleep sleeps;
    sleeps.onSleep = [](size_t n) { g_stop = n == 2; };
    TVXLM_LOCK_ID u{}, s{}, second{}, x{}, r{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);

    EXPECT_EQ(lockIndex(TVXLM_LOCK_U, &second), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    EXPECT_EQ(sleeps.sleeps.size(), 2u);

    g_stop = false;
    sleeps.sleeps.clear();
    EXPECT_EQ(TvxlmLockDatabase(t.table(), db, TVXLM_LOCK_R, &r, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    EXPECT_EQ(sleeps.sleeps.size(), 2u);

    // The upgrade waits for the S locks to drain; cancelled, it takes its
    // pending IX entry back.
    g_stop = false;
    sleeps.sleeps.clear();
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmUpgradeLock(t.table(), &u, TVXLM_LOCK_X, &x, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 17);
    EXPECT_EQ(sleeps.sleeps.size(), 2u);
    EXPECT_EQ(ix->state, TVXLM_STATE_S | TVXLM_STATE_U);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");

    // The statement that is to stop still gives its locks back.
    EXPECT_EQ(release(s), TVXLM_RC_OK);
    EXPECT_EQ(release(u), TVXLM_RC_OK);
    EXPECT_EQ(ix->state, 0u);
}

// The base library's sleep between attempts: a statement already to stop
// sleeps not at all, one that comes to stop during the sleep ends it within
// its 50 ms piece, not after the mode's wait (here a minute).
TEST_F(CancelledLocks, TheDefaultSleepEndsWithinAPiece) {
    TVXLM_LOCK_ID u{}, second{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    db->config.u.wait = 60000;
    g_stop = true;
    EXPECT_EQ(lockIndex(TVXLM_LOCK_U, &second), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    EXPECT_EQ(g_asks, 1);

    // Asked before the sleep, then by its first piece: stops after the second.
    g_stop = false;
    g_asks = 0;
    static int32_t asksToStop = 0;
    asksToStop = 3;
    static const HostSessionServices late{[] { return ++g_asks >= asksToStop ? 1 : 0; }, nullptr, nullptr,
                                          nullptr};
    hostSetSessionServices(&late);
    EXPECT_EQ(lockIndex(TVXLM_LOCK_U, &second), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    EXPECT_EQ(g_asks, 4);
    EXPECT_EQ(release(u), TVXLM_RC_OK);
}

}  // namespace
