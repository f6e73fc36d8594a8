// Status lists of a database and of one index.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "lm_test_util.h"

namespace {

using lmtest::HeapTable;
using List = std::unique_ptr<TVXLM_LOCK_STATUS, decltype(&TvxlmFreeStatus)>;

// Each test gets a fresh default heap table with one database and the indexes A, B and C in slots
// 0, 1 and 2. B never gets a lock, which lets the tests tell a slot that is merely named from one
// that belongs in a list. Locks are taken with take(), read back with list(), and their ids
// compared with same().
struct StatusFixture : ::testing::Test {
    StatusFixture() {
        db = t.database("DB");
        a = t.index(db, "A");
        t.index(db, "B");  // named, no locks
        c = t.index(db, "C");
    }
    List list(TVXLM_LT_INDEX* index, bool all) {
        TVXLM_LOCK_STATUS* out = nullptr;
        e = {0, 0};
        // EXPECT is used because gtest's ASSERT macros can only leave a function that returns
        // void. If out stays null, unique_ptr skips the deleter.
        EXPECT_EQ(TvxlmLockingStatus(t.table(), db, index, all, &out, &e), TVXLM_RC_OK);
        return List(out, &TvxlmFreeStatus);
    }
    void take(TVXLM_LT_INDEX* index, uint32_t mode, TVXLM_LOCK_ID* id) {
        // A failed ASSERT leaves only this helper, so the calling test still runs on.
        ASSERT_EQ(TvxlmLockIndex(t.table(), db, index, mode, false, id, &e), TVXLM_RC_OK);
    }
    static bool same(const TVXLM_LOCK_ID& x, const TVXLM_LOCK_ID& y) { return memcmp(&x, &y, sizeof x) == 0; }

    HeapTable t;
    TVXLM_LT_DATABASE* db;
    TVXLM_LT_INDEX* a;
    TVXLM_LT_INDEX* c;
    TVXLM_LOCK_ERROR e{0, 0};
};

TEST_F(StatusFixture, WholeDatabaseWithIndexLocks) {
    TVXLM_LOCK_ID s1{}, s2{}, u{}, cu{}, cx{};
    take(a, TVXLM_LOCK_S, &s1);
    take(a, TVXLM_LOCK_U, &u);
    // The U lock was taken in between, so the S locks sit in entries 0 and 2 and the S list has to
    // step over entry 1.
    take(a, TVXLM_LOCK_S, &s2);
    // The length is passed because the text has zero bytes inside it; on a little-endian machine
    // the twelve bytes are the int32 values 1, 2 and 3.
    ASSERT_EQ(TvxlmWriteUpdateStatus(t.table(), &u, "\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12, &e), TVXLM_RC_OK);
    take(c, TVXLM_LOCK_U, &cu);
    ASSERT_EQ(TvxlmUpgradeLock(t.table(), &cu, TVXLM_LOCK_X, &cx, &e), TVXLM_RC_OK);

    List l = list(nullptr, true);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pDatabase, nullptr);  // no database lock, although indexes hold locks
    // Three slots are named but only A and C hold locks, so B counts here and not in uIndexCount,
    // and C from slot 2 becomes element 1.
    EXPECT_EQ(l->uIndexesInUse, 3u);
    EXPECT_EQ(l->uIndexSlots, 25u);
    ASSERT_EQ(l->uIndexCount, 2u);

    const TVXLM_STATUS_INDEX& ra = l->pIndexes[0];
    EXPECT_STREQ(ra.indexName, "A");
    ASSERT_EQ(ra.SLockCount, 2u);
    EXPECT_TRUE(same(ra.pSLocks[0].lockId, s1));
    EXPECT_TRUE(same(ra.pSLocks[1].lockId, s2));
    EXPECT_EQ(ra.pSLocks[0].mode, static_cast<uint32_t>(TVXLM_LOCK_S));
    ASSERT_NE(ra.pULock, nullptr);
    EXPECT_TRUE(same(ra.pULock->lockId, u));
    EXPECT_EQ(ra.pULock->processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(ra.pIXLock, nullptr);
    EXPECT_EQ(ra.pXLock, nullptr);
    EXPECT_EQ(ra.updateStatusLength, 12u);
    int32_t counts[3];
    memcpy(counts, ra.updateStatus, sizeof counts);
    EXPECT_EQ(counts[2], 3);

    const TVXLM_STATUS_INDEX& rc = l->pIndexes[1];
    EXPECT_STREQ(rc.indexName, "C");
    EXPECT_EQ(rc.SLockCount, 0u);
    EXPECT_EQ(rc.pSLocks, nullptr);
    // An upgrade adds the X lock beside the U lock, so both records are expected, each with its
    // own id.
    ASSERT_NE(rc.pXLock, nullptr);
    EXPECT_TRUE(same(rc.pXLock->lockId, cx));
    ASSERT_NE(rc.pULock, nullptr);
    EXPECT_TRUE(same(rc.pULock->lockId, cu));

    // Scope: one index, or none.
    List one = list(c, false);
    ASSERT_EQ(one->uIndexCount, 1u);
    EXPECT_STREQ(one->pIndexes[0].indexName, "C");
    // The slot totals are filled in only for a list of all indexes.
    EXPECT_EQ(one->uIndexesInUse, 0u);
    EXPECT_EQ(one->uIndexSlots, 0u);
    List none = list(nullptr, false);
    EXPECT_EQ(none->uIndexCount, 0u);
    EXPECT_EQ(none->pIndexes, nullptr);
    List unlocked = list(t.index(db, "B"), false);
    EXPECT_EQ(unlocked->uIndexCount, 0u);
}

TEST_F(StatusFixture, DatabaseLockRecords) {
    TVXLM_LOCK_ID b{}, s{};
    ASSERT_EQ(TvxlmLockDatabase(t.table(), db, TVXLM_LOCK_B, &b, &e), TVXLM_RC_OK);
    take(a, TVXLM_LOCK_S, &s);
    List l = list(nullptr, false);
    ASSERT_NE(l->pDatabase, nullptr);
    EXPECT_STREQ(l->pDatabase->databaseName, "DB");
    EXPECT_EQ(l->pDatabase->pRLock, nullptr);
    ASSERT_NE(l->pDatabase->pBLock, nullptr);
    EXPECT_EQ(l->pDatabase->pBLock->mode, static_cast<uint32_t>(TVXLM_LOCK_B));
    EXPECT_TRUE(same(l->pDatabase->pBLock->lockId, b));
    // A does hold an S lock; the count is 0 because no index was asked for. In the second list
    // below all indexes are asked for, and it is 0 because none holds a lock.
    EXPECT_EQ(l->uIndexCount, 0u);

    ASSERT_EQ(TvxlmReleaseLock(t.table(), &b, &e), TVXLM_RC_OK);
    // R is refused while an S lock or B is held, so both have to go first.
    ASSERT_EQ(TvxlmReleaseLock(t.table(), &s, &e), TVXLM_RC_OK);
    TVXLM_LOCK_ID r{};
    ASSERT_EQ(TvxlmLockDatabase(t.table(), db, TVXLM_LOCK_R, &r, &e), TVXLM_RC_OK);
    List lr = list(nullptr, true);
    ASSERT_NE(lr->pDatabase, nullptr);
    EXPECT_EQ(lr->pDatabase->pBLock, nullptr);
    ASSERT_NE(lr->pDatabase->pRLock, nullptr);
    EXPECT_EQ(lr->pDatabase->pRLock->lockId.lockType, static_cast<uint32_t>(TVXLM_LOCK_R));
    EXPECT_EQ(lr->uIndexesInUse, 3u);
    EXPECT_EQ(lr->uIndexCount, 0u);
}

// The list reads without latches; an S count that disagrees with the
// entries (a lock half taken) gives a list of the entries found.
TEST_F(StatusFixture, SCountThatDisagreesWithTheEntries) {
    TVXLM_LOCK_ID s1{}, s2{};
    take(a, TVXLM_LOCK_S, &s1);
    take(a, TVXLM_LOCK_S, &s2);
    // Only two entries hold S, so trusting the counter would report three locks that do not exist.
    a->uSLockCnt = 5;
    List l = list(a, false);
    ASSERT_EQ(l->uIndexCount, 1u);
    EXPECT_EQ(l->pIndexes[0].SLockCount, 2u);
    // A U bit without its entry (U half released) gives no U record.
    a->uSLockCnt = 2;
    a->state |= TVXLM_STATE_U;
    List half = list(a, false);
    EXPECT_EQ(half->pIndexes[0].pULock, nullptr);
    EXPECT_EQ(half->pIndexes[0].SLockCount, 2u);
}

TEST(LockStatusEmpty, EmptyListAndFreeingNull) {
    TVXLM_LOCK_STATUS* l = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(TvxlmAllocateEmptyStatus(&l, &e), TVXLM_RC_OK);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->pDatabase, nullptr);
    EXPECT_EQ(l->pIndexes, nullptr);
    EXPECT_EQ(l->uIndexCount + l->uIndexesInUse + l->uIndexSlots, 0u);
    TvxlmFreeStatus(l);
    TvxlmFreeStatus(nullptr);
}

}  // namespace
