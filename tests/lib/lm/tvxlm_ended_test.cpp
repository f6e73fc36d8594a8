// Locks whose holder has ended: the next request that such a lock keeps
// out gives it back and is granted at once; a running holder, and one that
// cannot be told, still refuse. Ended holders are made by taking a lock
// under the id of a process that has exited (the process-id seam).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lm_test_util.h"
#include "tests/support/child_process.h"
#include "win/win_kernel.h"

namespace {

using lmtest::CountingSleep;
using lmtest::HeapTable;
using lmtest::indexInvariantBroken;

uint32_t g_fakePid = 0;
uint32_t fakePid() { return g_fakePid; }

// The id of a process that has run and been reaped.
uint32_t endedPid() { return static_cast<uint32_t>(tvxtest::endedProcessId()); }

// One attempt a mode, so that a grant shows that giving back cost none.
TVXLM_DATABASE_CONFIG singleAttempts() {
    TVXLM_DATABASE_CONFIG c;
    TvxlmDefaultConfig(nullptr, &c);
    c.s.attempts = c.u.attempts = c.r.attempts = c.b.attempts = c.x.attempts = 1;
    return c;
}

class EndedHolders : public ::testing::Test {
protected:
    EndedHolders() : t(nullptr, config()) {
        db = t.database("DB");
        ix = t.index(db, "IX");
    }
    static const TVXLM_DATABASE_CONFIG* config() {
        static const TVXLM_DATABASE_CONFIG c = singleAttempts();
        return &c;
    }
    void SetUp() override {
        ended_ = endedPid();
        ASSERT_NE(ended_, 0u);
    }
    void TearDown() override { winSetProcessIdSource(nullptr); }

    // Takes a lock (S, U on the index, R, B on the database, X by upgrading
    // `from`) as the ended process would have.
    TVXLM_LOCK_ID takeAsEnded(uint32_t mode, const TVXLM_LOCK_ID* from = nullptr) {
        g_fakePid = ended_;
        winSetProcessIdSource(fakePid);
        TVXLM_LOCK_ID id{};
        const TVXLM_RETURN rc = take(mode, &id, from);
        winSetProcessIdSource(nullptr);
        EXPECT_EQ(rc, TVXLM_RC_OK) << "mode " << mode << " reason " << e.reasonCode;
        return id;
    }
    TVXLM_RETURN take(uint32_t mode, TVXLM_LOCK_ID* id, const TVXLM_LOCK_ID* from = nullptr) {
        e = {0, 0};
        if (mode == TVXLM_LOCK_X) return TvxlmUpgradeLock(t.table(), from, TVXLM_LOCK_X, id, &e);
        if (mode == TVXLM_LOCK_R || mode == TVXLM_LOCK_B)
            return TvxlmLockDatabase(t.table(), db, mode, id, &e);
        return TvxlmLockIndex(t.table(), db, ix, mode, false, id, &e);
    }
    // Asks for mode as this process: 0 granted (and given back), else the
    // reason.
    int32_t ask(uint32_t mode) {
        TVXLM_LOCK_ID id{};
        if (take(mode, &id) != TVXLM_RC_OK) return e.reasonCode;
        TVXLM_LOCK_ERROR r{0, 0};
        EXPECT_EQ(TvxlmReleaseLock(t.table(), &id, &r), TVXLM_RC_OK);
        return 0;
    }

    HeapTable t;
    TVXLM_LT_DATABASE* db;
    TVXLM_LT_INDEX* ix;
    TVXLM_LOCK_ERROR e{0, 0};
    uint32_t ended_ = 0;
};

// Each held mode of an ended holder against the request it keeps out.
TEST_F(EndedHolders, EveryModeGoesWhenARequestMeetsIt) {
    struct Case {
        const char* held;
        uint32_t request;
    };
    const Case cases[] = {
        {"S", TVXLM_LOCK_R}, {"U", TVXLM_LOCK_U}, {"U", TVXLM_LOCK_B},
        {"X", TVXLM_LOCK_S}, {"R", TVXLM_LOCK_S}, {"B", TVXLM_LOCK_U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " held, request " + std::to_string(c.request));
        CountingSleep sleeps;
        const std::string held = c.held;
        if (held == "S") takeAsEnded(TVXLM_LOCK_S);
        if (held == "R") takeAsEnded(TVXLM_LOCK_R);
        if (held == "B") takeAsEnded(TVXLM_LOCK_B);
        if (held == "U" || held == "X") {
            const TVXLM_LOCK_ID u = takeAsEnded(TVXLM_LOCK_U);
            const int32_t counts[3] = {1, 2, 3};
            TvxlmWriteUpdateStatus(t.table(), &u, counts, sizeof counts, &e);
            if (held == "X") takeAsEnded(TVXLM_LOCK_X, &u);
        }
        EXPECT_EQ(ask(c.request), 0);
        EXPECT_TRUE(sleeps.sleeps.empty());
        // Whatever else the ended holder held goes with the next request
        // that meets it.
        EXPECT_EQ(ask(TVXLM_LOCK_R), 0);
        EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_OK);
        EXPECT_EQ(ix->updateStatusLength, 0);
        EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
    }
}

TEST_F(EndedHolders, TheFastSwitchGetsALockOfAnEndedHolder) {
    takeAsEnded(TVXLM_LOCK_R);
    TVXLM_LOCK_ID id{};
    e = {0, 0};
    EXPECT_EQ(TvxlmLockIndex(t.table(), db, ix, TVXLM_LOCK_S, true, &id, &e), TVXLM_RC_OK) << e.reasonCode;
}

TEST_F(EndedHolders, AnUpgradeDoesNotWaitForTheSLockOfAnEndedSearch) {
    CountingSleep sleeps;
    takeAsEnded(TVXLM_LOCK_S);
    TVXLM_LOCK_ID u{}, x{};
    ASSERT_EQ(take(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    ASSERT_EQ(take(TVXLM_LOCK_X, &x, &u), TVXLM_RC_OK) << e.reasonCode;
    EXPECT_TRUE(sleeps.sleeps.empty());
    EXPECT_EQ(ix->state, TVXLM_STATE_U | TVXLM_STATE_X);
}

// A holder that runs keeps its locks; an id that runs again under another
// start is an ended holder. Without a start written the id alone decides.
TEST_F(EndedHolders, OnlyHoldersKnownToHaveEndedLoseTheirLocks) {
    TVXLM_LOCK_ID mine{};
    ASSERT_EQ(take(TVXLM_LOCK_U, &mine), TVXLM_RC_OK);
    EXPECT_EQ(ask(TVXLM_LOCK_U), 4) << "this process runs";

    TVXLM_LT_ENTRY* entry = TvxlmLockEntry(t.table(), ix, mine.entryNo);
    entry->lockInfo.holderStart[0] ^= 0x5A;
    EXPECT_EQ(ask(TVXLM_LOCK_U), 0) << "the id runs again, started at another time";

    TVXLM_LOCK_ID unknown{};
    ASSERT_EQ(take(TVXLM_LOCK_U, &unknown), TVXLM_RC_OK);
    memset(TvxlmLockEntry(t.table(), ix, unknown.entryNo)->lockInfo.holderStart, 0, 3);
    EXPECT_EQ(ask(TVXLM_LOCK_U), 4) << "no start was written, and a process runs under the id";
    TVXLM_LOCK_ERROR r{0, 0};
    ASSERT_EQ(TvxlmReleaseLock(t.table(), &unknown, &r), TVXLM_RC_OK);

    const TVXLM_LOCK_ID gone = takeAsEnded(TVXLM_LOCK_U);
    memset(TvxlmLockEntry(t.table(), ix, gone.entryNo)->lockInfo.holderStart, 0, 3);
    EXPECT_EQ(ask(TVXLM_LOCK_U), 0) << "no start was written, and no process runs under the id";
}

}  // namespace
