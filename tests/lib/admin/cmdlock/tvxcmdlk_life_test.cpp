// The life of a lock object: construction (a refused identifier, an error
// object that already holds an error), locking twice, unlock of an object
// never locked, a failed unlock and the destructor's own release, copies
// that never carry the lock, and clearInstanceList.
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/admin/cmdlock/cmdlock_kit.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"

namespace {

using locktest::conflict;
using locktest::entryOf;
using locktest::registered;
using locktest::Row;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

class Life : public locktest::LockTable {};

TEST(LockObject, ANineteenCharacterIdentifierIsRefusedAndTheObjectRegistered) {
    TvxError error;
    {
        TvxCommandLock lock("IX3456789012345678X", 7, 0, error);
        EXPECT_EQ(error.currentEntry().errorCode, 103);
        EXPECT_FALSE(lock.ivCommandIdentifier.isNull());
        EXPECT_TRUE(lock.ivIndexIdentifier.isNull());
        EXPECT_TRUE(lock.ivLockScope.isNull());
        EXPECT_TRUE(lock.ivProcessIdentifier.isNull());
        EXPECT_TRUE(registered(&lock));
    }
    EXPECT_TRUE(TvxCommandLock::cvInstanceList.empty());
}

TEST(LockObject, AnErrorHeldAtConstructionRegistersNothingAndSetsNoValue) {
    TvxError error;
    error.setTvxError(200, 0x1B00ABCD, 1);
    TvxCommandLock index("IX1", 7, 0, error);
    TvxCommandLock database(2, 0, error);
    for (const TvxCommandLock* lock : {&index, &database}) {
        EXPECT_FALSE(registered(lock));
        EXPECT_TRUE(lock->ivCommandIdentifier.isNull());
        EXPECT_TRUE(lock->ivLockScope.isNull());
        EXPECT_EQ(lock->ivLockCount, 0);
        EXPECT_FALSE(lock->ivForced);
    }
    EXPECT_EQ(error.currentEntry().errorCode, 200);
}

TEST_F(Life, LockingTwiceIsRefusedOnItsOwnRowAndKeepsTheCountAtOne) {
    TvxError error;
    TvxCommandLock lock("IX1", 7, 0, error);
    ASSERT_EQ(lock.lock(*conn_, error), 0u) << describe(error);
    EXPECT_NE(lock.lock(*conn_, error), 0u);
    EXPECT_EQ(entryOf(error), conflict(233));
    EXPECT_EQ(lock.ivLockCount, 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(tableLocked());
}

// The commit covers what the caller left pending, also when there is
// nothing to delete.
TEST_F(Life, UnlockOfAnObjectNeverLockedDeletesNothingAndCommits) {
    insertLock(0, "IX1");
    TvxError error;
    {
        TvxCLIOtherStmt pending(
            *conn_,
            "INSERT INTO XDQEXT.TCOMMANDLOCKS (COMMANDIDENTIFIER, INDEXIDENTIFIER, LOCKSCOPE, "
            "PROCESSIDENTIFIER, THREADIDENTIFIER, NODENUMBER) VALUES (9, 'IX2', 2, 1, 2, 0)",
            error);
        ASSERT_EQ(pending.execute(error), 0u) << describe(error);
    }
    EXPECT_EQ(rows().size(), 1u);
    TvxCommandLock lock("IX1", 7, 0, error);
    EXPECT_EQ(lock.unlock(*conn_, error), 0u) << describe(error);
    const std::vector<Row> after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].identifier, "IX1");
    EXPECT_EQ(after[1].identifier, "IX2");
}

// The caller's error object keeps the delete's failure; the object stays
// counted, and its destructor deletes the row through a connection of its
// own.
TEST_F(Life, AFailedUnlockKeepsTheCountAndTheDestructorReleasesTheRow) {
    TvxError error;
    auto lock = std::make_unique<TvxCommandLock>("IX1", 7, 0, error);
    ASSERT_EQ(lock->lock(*conn_, error), 0u) << describe(error);
    {
        Injection injection;
        injection.table().SQLPrepare = Prepared::prepare;
        Prepared::clear();
        Prepared::changes = {
            {"DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\"", "DELETE FROM \"XDQEXT\".\"TNOLOCKS\""}};
        EXPECT_NE(lock->unlock(*conn_, error), 0u);
        EXPECT_EQ(Prepared::texts, std::vector<std::string>{"DELETE FROM \"XDQEXT\".\"TCOMMANDLOCKS\" WHERE "
                                                            "LOCKSCOPE = ? AND INDEXIDENTIFIER = ?"});
    }
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
    EXPECT_EQ(lock->ivLockCount, 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(tableLocked());
    lock.reset();
    EXPECT_EQ(rows(), std::vector<Row>{});
}

TEST_F(Life, DestroyingALockedObjectDeletesItsRowAfterUnlockNothing) {
    TvxError error;
    auto locked = std::make_unique<TvxCommandLock>("IX1", 7, 0, error);
    auto unlocked = std::make_unique<TvxCommandLock>(2, 0, error);
    unlocked->ivForced = true;
    ASSERT_EQ(locked->lock(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(unlocked->lock(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(unlocked->unlock(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(unlocked->ivLockCount, 0);
    // Another process's database lock: the same pair as the unlocked
    // object's row.
    insertLock(1, "", 2, 77);
    locked.reset();
    unlocked.reset();
    EXPECT_EQ(rows(), (std::vector<Row>{{1, "", 2, 77, 2, 0}}));
}

TEST_F(Life, ACopyOfALockedObjectNeverCarriesTheLock) {
    TvxError error;
    TvxCommandLock lock("IX1", 7, 5, error);
    ASSERT_EQ(lock.lock(*conn_, error), 0u) << describe(error);
    {
        TvxCommandLock copy(lock);
        TvxCommandLock assigned(2, 0, error);
        assigned = lock;
        for (const TvxCommandLock* c : {&copy, &assigned}) {
            EXPECT_EQ(c->ivLockCount, 0);
            EXPECT_EQ(c->ivDatabaseAlias, "");
            EXPECT_EQ(c->ivLockScope.getValue(), 0);
            EXPECT_EQ(c->ivNodeNumber.getValue(), 5);
            EXPECT_EQ(ixtest::bytesOf(c->ivIndexIdentifier), "IX1");
        }
        EXPECT_FALSE(registered(&copy));
        EXPECT_TRUE(registered(&assigned));
    }
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(lock.unlock(*conn_, error), 0u) << describe(error);
    EXPECT_EQ(rows(), std::vector<Row>{});
}

TEST_F(Life, ClearInstanceListDeletesEveryRegisteredObjectAndReleasesTheirRows) {
    TvxError error;
    auto* index = new TvxCommandLock("IX1", 7, 0, error);
    auto* object = new TvxCommandLock("IX1", 7, 0, error);
    object->ivLockScope.setValue(2, error);
    new TvxCommandLock(2, 0, error);  // never locked
    ASSERT_EQ(index->lock(*conn_, error), 0u) << describe(error);
    ASSERT_EQ(object->lock(*conn_, error), 0u) << describe(error);
    insertLock(0, "IX2");
    ASSERT_EQ(TvxCommandLock::cvInstanceList.size(), 3u);
    EXPECT_EQ(TvxCommandLock::clearInstanceList(), 0u);
    EXPECT_TRUE(TvxCommandLock::cvInstanceList.empty());
    EXPECT_EQ(rows(), (std::vector<Row>{{0, "IX2", 9, 1, 2, 0}}));
}

}  // namespace
