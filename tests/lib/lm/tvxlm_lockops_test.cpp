// Lock modes, waiting and the lock operations on a heap table.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "lm_test_util.h"

namespace {

using lmtest::CountingSleep;
using lmtest::HeapTable;
using lmtest::indexInvariantBroken;

// One attempt for every mode but the upgrade, so that requests made inside
// an upgrade's sleep do not sleep themselves.
TVXLM_DATABASE_CONFIG singleAttempts() {
    TVXLM_DATABASE_CONFIG c;
    TvxlmDefaultConfig(nullptr, &c);
    c.s.attempts = c.u.attempts = c.r.attempts = c.b.attempts = 1;
    c.x.attempts = 3;
    return c;
}

class LockOps : public ::testing::Test {
protected:
    explicit LockOps(const TVXLM_DATABASE_CONFIG* dbConfig = nullptr) : t(nullptr, dbConfig) {
        db = t.database("DB");
        ix = t.index(db, "IX");
        other = t.index(db, "OTHER");
    }

    TVXLM_RETURN lockIndex(uint32_t mode, TVXLM_LOCK_ID* id, TVXLM_LT_INDEX* index = nullptr,
                           bool fast = false) {
        e = {0, 0};
        return TvxlmLockIndex(t.table(), db, index ? index : ix, mode, fast, id, &e);
    }
    TVXLM_RETURN lockDatabase(uint32_t mode, TVXLM_LOCK_ID* id) {
        e = {0, 0};
        return TvxlmLockDatabase(t.table(), db, mode, id, &e);
    }
    TVXLM_RETURN release(const TVXLM_LOCK_ID& id) {
        e = {0, 0};
        return TvxlmReleaseLock(t.table(), &id, &e);
    }
    TVXLM_RETURN upgrade(const TVXLM_LOCK_ID& u, TVXLM_LOCK_ID* x, uint32_t mode = TVXLM_LOCK_X) {
        e = {0, 0};
        return TvxlmUpgradeLock(t.table(), &u, mode, x, &e);
    }
    // Asks for mode (S and U on ix, R and B on the database) and gives a
    // granted lock back at once: 0 for granted, else the reason.
    int32_t tryMode(uint32_t mode) {
        TVXLM_LOCK_ID id{};
        const bool indexMode = mode == TVXLM_LOCK_S || mode == TVXLM_LOCK_U;
        const TVXLM_RETURN rc = indexMode ? lockIndex(mode, &id) : lockDatabase(mode, &id);
        if (rc != TVXLM_RC_OK) return e.reasonCode;
        TVXLM_LOCK_ERROR keep = e;
        EXPECT_EQ(release(id), TVXLM_RC_OK);
        e = keep;
        return 0;
    }
    std::string row() {
        std::string r;
        for (uint32_t mode : {TVXLM_LOCK_S, TVXLM_LOCK_U, TVXLM_LOCK_R, TVXLM_LOCK_B})
            r += std::to_string(tryMode(mode));
        return r;
    }

    HeapTable t;
    TVXLM_LT_DATABASE* db;
    TVXLM_LT_INDEX* ix;
    TVXLM_LT_INDEX* other;
    TVXLM_LOCK_ERROR e{0, 0};
};

class LockOpsSingleAttempt : public LockOps {
protected:
    static const TVXLM_DATABASE_CONFIG* config() {
        static const TVXLM_DATABASE_CONFIG c = singleAttempts();
        return &c;
    }
    LockOpsSingleAttempt() : LockOps(config()) {}
};

// Each row lists the outcome of S, U, R and B requests (0 granted, else
// the reason) against the held mode.
TEST_F(LockOpsSingleAttempt, CompatibilityOfEveryModePair) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID s{}, u{}, x{}, d{};

    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    EXPECT_EQ(row(), "0030") << "S held";
    ASSERT_EQ(release(s), TVXLM_RC_OK);

    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(row(), "0444") << "U held";

    // IX alone: the upgrade waits for an S lock; during its first sleep the
    // U and S locks go, leaving only the IX entry.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    std::string ixRow;
    sleeps.onSleep = [&](size_t n) {
        if (n != 1) return;
        EXPECT_EQ(release(u), TVXLM_RC_OK);
        EXPECT_EQ(release(s), TVXLM_RC_OK);
        EXPECT_EQ(ix->state, TVXLM_STATE_IX);
        ixRow = row();
    };
    EXPECT_EQ(upgrade(u, &x), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 17);
    EXPECT_EQ(ixRow, "6666") << "IX held";
    sleeps.onSleep = nullptr;
    EXPECT_EQ(ix->state, 0u);

    // X alone: releasing U after the upgrade leaves X.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    ASSERT_EQ(upgrade(u, &x), TVXLM_RC_OK);
    ASSERT_EQ(release(u), TVXLM_RC_OK);
    EXPECT_EQ(ix->state, TVXLM_STATE_X);
    EXPECT_EQ(row(), "5555") << "X held";
    ASSERT_EQ(release(x), TVXLM_RC_OK);

    ASSERT_EQ(lockDatabase(TVXLM_LOCK_R, &d), TVXLM_RC_OK);
    EXPECT_EQ(row(), "1111") << "R held";
    ASSERT_EQ(release(d), TVXLM_RC_OK);

    ASSERT_EQ(lockDatabase(TVXLM_LOCK_B, &d), TVXLM_RC_OK);
    EXPECT_EQ(row(), "0222") << "B held";
    ASSERT_EQ(release(d), TVXLM_RC_OK);

    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_OK);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
}

TEST_F(LockOpsSingleAttempt, ReasonOrderOfCombinedConflicts) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID s{}, u{}, x{}, b{};

    // S and U held: R sees S first.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(row(), "0434") << "S and U";

    // S, U and a pending upgrade: S sees IX, U sees U before IX.
    std::string pending;
    sleeps.onSleep = [&](size_t n) {
        if (n == 1) pending = row();
    };
    EXPECT_EQ(upgrade(u, &x), TVXLM_RC_ERROR);
    EXPECT_EQ(pending, "6434") << "S, U and IX";
    sleeps.onSleep = nullptr;
    ASSERT_EQ(release(s), TVXLM_RC_OK);

    // U and X: S sees X, the rest U.
    ASSERT_EQ(upgrade(u, &x), TVXLM_RC_OK);
    EXPECT_EQ(row(), "5444") << "U and X";
    ASSERT_EQ(release(x), TVXLM_RC_OK);
    ASSERT_EQ(release(u), TVXLM_RC_OK);

    // S and the database's B: U sees B, and a database request looks at the
    // database lock before the index slots.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockDatabase(TVXLM_LOCK_B, &b), TVXLM_RC_OK);
    EXPECT_EQ(row(), "0222") << "S and B";
    ASSERT_EQ(release(b), TVXLM_RC_OK);

    // Database requests take the first index slot that conflicts: S on slot
    // 0 and U on slot 1 give R 3 and B 4.
    TVXLM_LOCK_ID u2{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u2, other), TVXLM_RC_OK);
    EXPECT_EQ(tryMode(TVXLM_LOCK_R), 3);
    EXPECT_EQ(tryMode(TVXLM_LOCK_B), 4);
}

TEST_F(LockOps, UAgainstUWaitsTenAttemptsAndNineSleeps) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID held{}, second{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &held), TVXLM_RC_OK);
    EXPECT_EQ(lockIndex(TVXLM_LOCK_U, &second), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    EXPECT_EQ(sleeps.sleeps, std::vector<int32_t>(9, 500));
    EXPECT_EQ(second.lockType, 0u);

    // The tenth attempt is made: a release during the ninth sleep lets it in.
    sleeps.sleeps.clear();
    sleeps.onSleep = [&](size_t n) {
        if (n == 9) {
            EXPECT_EQ(release(held), TVXLM_RC_OK);
        }
    };
    EXPECT_EQ(lockIndex(TVXLM_LOCK_U, &second), TVXLM_RC_OK);
    EXPECT_EQ(sleeps.sleeps.size(), 9u);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
}

TEST_F(LockOps, SDuringAPendingUpgradeWaitsFiftyAttempts) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID s{}, u{}, x{}, late{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    size_t nestedSleeps = 0;
    TVXLM_RETURN lateRc = TVXLM_RC_OK;
    int32_t lateReason = 0;
    bool inside = false;
    sleeps.onSleep = [&](size_t n) {
        if (inside || n != 1) return;
        inside = true;
        lateRc = lockIndex(TVXLM_LOCK_S, &late);
        lateReason = e.reasonCode;
        nestedSleeps = sleeps.sleeps.size() - 1;
        EXPECT_EQ(release(s), TVXLM_RC_OK);  // the S locks drain, the upgrade goes through
        inside = false;
    };
    ASSERT_EQ(upgrade(u, &x), TVXLM_RC_OK);
    EXPECT_EQ(lateRc, TVXLM_RC_ERROR);
    EXPECT_EQ(lateReason, 6);
    EXPECT_EQ(nestedSleeps, 49u);
    EXPECT_EQ(std::vector<int32_t>(sleeps.sleeps.begin() + 1, sleeps.sleeps.begin() + 50),
              std::vector<int32_t>(49, 50));
    EXPECT_EQ(sleeps.sleeps[0], 500);  // the upgrade's own wait
    EXPECT_EQ(sleeps.sleeps.size(), 50u);

    EXPECT_EQ(x.lockType, static_cast<uint32_t>(TVXLM_LOCK_X));
    EXPECT_EQ(ix->state, TVXLM_STATE_U | TVXLM_STATE_X);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
    // Both locks are held and released; X alone keeps S out.
    ASSERT_EQ(release(u), TVXLM_RC_OK);
    EXPECT_EQ(ix->state, TVXLM_STATE_X);
    ASSERT_EQ(release(x), TVXLM_RC_OK);
    EXPECT_EQ(ix->state, 0u);
}

TEST_F(LockOps, FastSwitchTriesOnce) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID u{}, x{}, s{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    ASSERT_EQ(upgrade(u, &x), TVXLM_RC_OK);
    EXPECT_EQ(lockIndex(TVXLM_LOCK_S, &s, nullptr, true), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 5);
    EXPECT_TRUE(sleeps.sleeps.empty());
    // Granted requests work with the switch as without it.
    EXPECT_EQ(lockIndex(TVXLM_LOCK_S, &s, other, true), TVXLM_RC_OK);
}

TEST_F(LockOps, DatabaseLocksBesideIndexLocks) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID s{}, b{}, r{}, s2{};
    // S while B is held is granted.
    ASSERT_EQ(lockDatabase(TVXLM_LOCK_B, &b), TVXLM_RC_OK);
    EXPECT_EQ(b.lockType, static_cast<uint32_t>(TVXLM_LOCK_B));
    EXPECT_EQ(b.databaseNo, 0u);
    EXPECT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(release(s), TVXLM_RC_OK);
    ASSERT_EQ(release(b), TVXLM_RC_OK);

    // R while one S is held fails with 3 after its ten attempts; B is then
    // granted.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    EXPECT_EQ(lockDatabase(TVXLM_LOCK_R, &r), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 3);
    EXPECT_EQ(sleeps.sleeps, std::vector<int32_t>(9, 1000));
    EXPECT_EQ(lockDatabase(TVXLM_LOCK_B, &b), TVXLM_RC_OK);
    EXPECT_EQ(db->lockInfo.mode, static_cast<uint32_t>(TVXLM_LOCK_B));
    ASSERT_EQ(release(b), TVXLM_RC_OK);
    ASSERT_EQ(release(s), TVXLM_RC_OK);

    // R shuts out S on every index of the database, not on another database.
    ASSERT_EQ(lockDatabase(TVXLM_LOCK_R, &r), TVXLM_RC_OK);
    sleeps.sleeps.clear();
    EXPECT_EQ(lockIndex(TVXLM_LOCK_S, &s2, other), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 1);
    EXPECT_EQ(sleeps.sleeps.size(), 49u);
    TVXLM_LT_DATABASE* otherDb = t.database("OTHERDB");
    e = {0, 0};
    EXPECT_EQ(TvxlmLockIndex(t.table(), otherDb, t.index(otherDb, "IX"), TVXLM_LOCK_S, false, &s2, &e),
              TVXLM_RC_OK);
    EXPECT_EQ(s2.databaseNo, 1u);
}

TEST_F(LockOps, ModesACallDoesNotTake) {
    TVXLM_LOCK_ID id{};
    for (uint32_t mode : {0u, 3u, 4u, 5u, 6u, 7u}) {
        EXPECT_EQ(lockIndex(mode, &id), TVXLM_RC_ERROR) << mode;
        EXPECT_EQ(e.reasonCode, 9) << mode;
    }
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 7u}) {
        EXPECT_EQ(lockDatabase(mode, &id), TVXLM_RC_ERROR) << mode;
        EXPECT_EQ(e.reasonCode, 9) << mode;
    }
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmLockIndex(t.table(), db, ix, TVXLM_LOCK_S, false, nullptr, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 38);
    EXPECT_EQ(e.systemCode, 21);
}

TEST_F(LockOps, FailedUpgradeLeavesUAndTheOtherSLock) {
    CountingSleep sleeps;
    TVXLM_LOCK_ID s{}, u{}, x{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(upgrade(u, &x), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 17);
    EXPECT_EQ(sleeps.sleeps, std::vector<int32_t>(59, 500));
    EXPECT_EQ(ix->state, TVXLM_STATE_S | TVXLM_STATE_U);
    EXPECT_EQ(ix->uLockCnt, 2u);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
    EXPECT_EQ(x.lockType, 0u);
    // The freed IX entry is the next one handed out.
    TVXLM_LOCK_ID next{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &next), TVXLM_RC_OK);
    EXPECT_EQ(next.entryNo, 2u);
}

TEST_F(LockOps, UpgradeAndReleaseMistakes) {
    TVXLM_LOCK_ID s{}, u{}, x{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(upgrade(s, &x), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 7);
    EXPECT_EQ(upgrade(u, &x, TVXLM_LOCK_U), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 8);
    EXPECT_EQ(ix->uLockCnt, 2u);

    // A double release, with nothing taken in between, names nothing.
    ASSERT_EQ(release(s), TVXLM_RC_OK);
    EXPECT_EQ(release(s), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 39);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
    // A freed entry number is handed out next, and the old id then works
    // for the new lock (ids are capabilities).
    TVXLM_LOCK_ID again{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &again), TVXLM_RC_OK);
    EXPECT_EQ(again.entryNo, s.entryNo);
    e = {0, 0};
    EXPECT_EQ(TvxlmReleaseLock(t.table(), nullptr, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 38);
    EXPECT_EQ(e.systemCode, 21);
}

TEST_F(LockOps, LockIdsThatNameNothing) {
    TVXLM_LOCK_ID s{}, d{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    ASSERT_EQ(lockDatabase(TVXLM_LOCK_B, &d), TVXLM_RC_OK);
    const TVXLM_LOCK_ID bad[] = {
        {TVXLM_LOCK_S, 8, 0, s.entryNo},   // database slot maxDatabases
        {TVXLM_LOCK_S, 2, 0, 0},           // database slot not named
        {0, 0, 0, s.entryNo},              // no mode
        {7, 0, 0, s.entryNo},              // beyond the modes
        {TVXLM_LOCK_S, 0, 25, s.entryNo},  // index slot maxIndexesPerDatabase
        {TVXLM_LOCK_S, 0, 5, 0},           // index slot not named
        {TVXLM_LOCK_S, 0, 0, 100},         // entry maxLocksPerIndex
        {TVXLM_LOCK_U, 0, 0, s.entryNo},   // the entry holds another mode
        {TVXLM_LOCK_R, 0, 0, 0},           // the database holds B
    };
    for (const TVXLM_LOCK_ID& id : bad) {
        uint32_t mode = 99;
        TVXLM_LT_DATABASE* rdb = db;
        TVXLM_LT_INDEX* rix = ix;
        TVXLM_LT_ENTRY* rentry = nullptr;
        e = {0, 0};
        EXPECT_EQ(TvxlmResolveLockId(t.table(), &id, &mode, &rdb, &rix, &rentry, &e), TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, 39) << id.lockType << "/" << id.databaseNo << "/" << id.indexNo << "/"
                                    << id.entryNo;
        EXPECT_EQ(rdb, nullptr);
        EXPECT_EQ(release(id), TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, 39);
    }
    uint32_t mode = 0;
    TVXLM_LT_DATABASE* rdb = nullptr;
    TVXLM_LT_INDEX* rix = nullptr;
    TVXLM_LT_ENTRY* rentry = nullptr;
    ASSERT_EQ(TvxlmResolveLockId(t.table(), &s, &mode, &rdb, &rix, &rentry, &e), TVXLM_RC_OK);
    EXPECT_EQ(mode, static_cast<uint32_t>(TVXLM_LOCK_S));
    EXPECT_EQ(rdb, db);
    EXPECT_EQ(rix, ix);
    EXPECT_EQ(rentry, TvxlmLockEntry(t.table(), ix, s.entryNo));
    ASSERT_EQ(TvxlmResolveLockId(t.table(), &d, &mode, &rdb, &rix, &rentry, &e), TVXLM_RC_OK);
    EXPECT_EQ(rdb, db);
    EXPECT_EQ(rix, nullptr);
    EXPECT_EQ(ix->uLockCnt, 1u);
}

TEST_F(LockOps, TheHundredAndFirstLockOfAnIndex) {
    TVXLM_LOCK_ID id{};
    for (int i = 0; i < 99; ++i) ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &id), TVXLM_RC_OK);
    TVXLM_LOCK_ID u{}, x{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(u.entryNo, 99u);
    EXPECT_EQ(lockIndex(TVXLM_LOCK_S, &id), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 12);
    // The upgrade needs an entry for IX too.
    EXPECT_EQ(upgrade(u, &x), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 12);
    EXPECT_EQ(ix->uLockCnt, 100u);
    EXPECT_EQ(ix->uSLockCnt, 99u);
    EXPECT_EQ(indexInvariantBroken(t.table(), ix), "");
    // The failed requests left the latches free.
    EXPECT_EQ(ix->latch.latchWord, 0u);
    EXPECT_EQ(db->latch.latchWord, 0u);
}

TEST_F(LockOps, UpdateStatusOfTheULock) {
    TVXLM_LOCK_ID u{}, s{};
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    const unsigned char sixteen[17] = "0123456789abcdef";
    e = {0, 0};
    ASSERT_EQ(TvxlmWriteUpdateStatus(t.table(), &u, sixteen, 16, &e), TVXLM_RC_OK);
    EXPECT_EQ(ix->updateStatusLength, 16);
    EXPECT_EQ(memcmp(ix->updateStatus, sixteen, 16), 0);

    const unsigned char seventeen[18] = "ABCDEFGHIJKLMNOPQ";
    for (int32_t length : {17, -1}) {
        e = {0, 0};
        EXPECT_EQ(TvxlmWriteUpdateStatus(t.table(), &u, seventeen, length, &e), TVXLM_RC_ERROR);
        EXPECT_EQ(e.reasonCode, 40);
        EXPECT_EQ(e.systemCode, length);
        EXPECT_EQ(ix->updateStatusLength, 16);
        EXPECT_EQ(memcmp(ix->updateStatus, sixteen, 16), 0);
    }
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &s), TVXLM_RC_OK);
    e = {0, 0};
    EXPECT_EQ(TvxlmWriteUpdateStatus(t.table(), &s, sixteen, 4, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 7);

    // Releasing U, and taking it again, sets the length to 0.
    ASSERT_EQ(release(u), TVXLM_RC_OK);
    EXPECT_EQ(ix->updateStatusLength, 0);
    e = {0, 0};
    EXPECT_EQ(TvxlmWriteUpdateStatus(t.table(), &u, sixteen, 4, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 39);
    ix->updateStatusLength = 8;  // a stale length
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &u), TVXLM_RC_OK);
    EXPECT_EQ(ix->updateStatusLength, 0);
}

TEST_F(LockOps, InstanceCheckFindsTheFirstLock) {
    TVXLM_LT_DATABASE* second = t.database("SECOND");
    TVXLM_LOCK_ID id{}, r{};
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_OK);
    e = {0, 0};
    ASSERT_EQ(TvxlmLockDatabase(t.table(), second, TVXLM_LOCK_R, &r, &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 1);
    // Database slot 0 comes first, and within it the index slots in order.
    ASSERT_EQ(lockIndex(TVXLM_LOCK_U, &id, other), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 4);
    ASSERT_EQ(lockIndex(TVXLM_LOCK_S, &id), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 3);
}

}  // namespace
