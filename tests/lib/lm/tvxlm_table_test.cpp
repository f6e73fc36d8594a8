// The lock table: its bytes after the layout, the slots, clearing and
// freeing them, and the size limit.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "lm_test_util.h"

namespace {

using lmtest::HeapTable;

// Copies the bytes because an offset into a byte array promises neither alignment nor type. The
// value is read in the machine's own byte order.
uint32_t u32At(const unsigned char* p, size_t offset) {
    uint32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}

TEST(LockTableLayout, DefaultTableOnTheBytes) {
    HeapTable t;
    const unsigned char* b = t.bytes();
    // The header takes 616 bytes, the 8 database slots 508 each, the 200 index slots 372 each and
    // their 200 lock blocks 2400 each: 616 + 4064 + 74400 + 480000 = 559080.
    EXPECT_EQ(t.size(), 559080u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b)), "aaaaaa");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 129)), "inst1");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 258)), "TEXT");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 264)), "INST1.TEXT.0000.LATCH");
    EXPECT_EQ(b[556], 0);
    EXPECT_EQ(u32At(b, 572), 0u);
    uint64_t marker;
    memcpy(&marker, b + 576, 8);
    EXPECT_EQ(marker, 99999999u);
    EXPECT_EQ(u32At(b, 584), 8u);
    EXPECT_EQ(u32At(b, 588), 25u);
    EXPECT_EQ(u32At(b, 592), 100u);
    EXPECT_EQ(u32At(b, 596), 80u);
    EXPECT_EQ(b[600], 0);
    EXPECT_EQ(u32At(b, 604), 616u);
    EXPECT_EQ(u32At(b, 608), 4680u);
    EXPECT_EQ(u32At(b, 612), 79080u);

    // Database slot 3: number, configuration copy, index block offset.
    const size_t db3 = 616 + 3 * 508;
    EXPECT_EQ(b[db3], 0);
    EXPECT_EQ(u32At(b, db3 + 436), 3u);
    EXPECT_EQ(u32At(b, db3 + 440), 50u);       // S wait
    EXPECT_EQ(u32At(b, db3 + 440 + 28), 60u);  // X attempts
    EXPECT_EQ(u32At(b, db3 + 488), 0u);
    // The index slots of all databases lie in one run, 25 to a database, so those of database 3
    // begin after 75 others: 4680 + 75 * 372 = 32580.
    EXPECT_EQ(u32At(b, db3 + 504), 4680u + 3 * 25 * 372);

    // Index slot 2 of database 3: its lock block and free list 0, 1, 2, ...
    const size_t idx = 4680 + (3 * 25 + 2) * 372;
    // A lock block is 100 entries of 20 bytes followed by 100 free-list numbers of 4 bytes, 2400
    // bytes in all. Index slot 77 of the run therefore has its block at 79080 + 77 * 2400 =
    // 263880, and its free list 2000 bytes further on.
    const uint32_t entries = 79080 + (3 * 25 + 2) * 2400;
    EXPECT_EQ(u32At(b, idx + 324), 2u);
    EXPECT_EQ(u32At(b, idx + 340), entries);
    EXPECT_EQ(u32At(b, idx + 344), entries + 2000);
    EXPECT_EQ(u32At(b, idx + 348), 0u);
    for (uint32_t k = 0; k < 100; ++k) {
        EXPECT_EQ(u32At(b, entries + 20 * k), k);
        EXPECT_EQ(u32At(b, entries + 20 * k + 4), 0u);
        EXPECT_EQ(u32At(b, entries + 2000 + 4 * k), k);
    }
    // The last byte belongs to the last free-list element of the last index.
    EXPECT_EQ(u32At(b, t.size() - 4), 99u);
}

TEST(LockTableLayout, SizeBeyondTheSigned32BitLimitIsRefused) {
    struct Case {
        TVXLM_TABLE_CONFIG config;
        bool fits;
    } cases[] = {
        {{8, 25, 100, 80}, true},
        {{1, 1, 89478422, 80}, true},                         // 2147483624 bytes
        {{1, 1, 89478423, 80}, false},                        // 2^31 bytes
        {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 1}, false},  // 64-bit overflow of the product
        {{4227000, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        TVXLM_LOCK_ERROR e{0, 0};
        // The start value shows that a refused configuration leaves size unwritten.
        int32_t size = -1;
        const TVXLM_RETURN rc = TvxlmComputeTableSize(&c.config, &size, &e);
        EXPECT_EQ(rc, c.fits ? TVXLM_RC_OK : TVXLM_RC_ERROR) << c.config.maxLocksPerIndex;
        EXPECT_EQ(e.reasonCode, c.fits ? 0 : 19);
        if (!c.fits) {
            EXPECT_EQ(size, -1);
        }
    }
}

TEST(LockTableNames, ChecksOfDatabaseAndIndexNames) {
    HeapTable t;
    const std::string db128(128, 'd'), db129(129, 'd'), ix18(18, 'i'), ix19(19, 'i');
    TVXLM_LT_DATABASE* db = t.database("DB1");
    ASSERT_NE(db, nullptr);
    struct Case {
        bool isIndex;
        const char* name;
        TVXLM_RETURN rc;
        int32_t reason, detail;
    } cases[] = {
        {false, db128.c_str(), TVXLM_RC_OK, 0, 0}, {false, db129.c_str(), TVXLM_RC_ERROR, 37, 1},
        {false, "", TVXLM_RC_ERROR, 36, 1},        {false, nullptr, TVXLM_RC_ERROR, 38, 1},
        {true, ix18.c_str(), TVXLM_RC_OK, 0, 0},   {true, ix19.c_str(), TVXLM_RC_ERROR, 37, 2},
        {true, "", TVXLM_RC_ERROR, 36, 2},         {true, nullptr, TVXLM_RC_ERROR, 38, 2},
    };
    for (const Case& c : cases) {
        TVXLM_LOCK_ERROR e{0, 0};
        // Starting from a non-null value makes the last check prove that a failed call writes null
        // to the output instead of leaving it alone.
        void* out = reinterpret_cast<void*>(1);
        TVXLM_RETURN rc;
        if (c.isIndex)
            rc = TvxlmFindOrAddIndex(t.table(), db, c.name, reinterpret_cast<TVXLM_LT_INDEX**>(&out), &e);
        else
            rc = TvxlmFindOrAddDatabase(t.table(), c.name, reinterpret_cast<TVXLM_LT_DATABASE**>(&out), &e);
        const std::string what = c.name ? std::to_string(strlen(c.name)) : "null";
        EXPECT_EQ(rc, c.rc) << what;
        EXPECT_EQ(e.reasonCode, c.reason) << what;
        EXPECT_EQ(e.systemCode, c.detail) << what;
        EXPECT_EQ(out != nullptr, rc == TVXLM_RC_OK) << what;
    }
    // The lookups without claiming check the same way.
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LT_DATABASE* found = nullptr;
    EXPECT_EQ(TvxlmFindDatabase(t.table(), db129.c_str(), &found, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 37);
    TVXLM_LT_INDEX* foundIndex = nullptr;
    EXPECT_EQ(TvxlmFindIndex(t.table(), nullptr, "IX", &foundIndex, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 38);
    // Detail 11 stands for the null database slot, apart from the 2 of a bad index name; the name
    // passed here is valid.
    EXPECT_EQ(e.systemCode, 11);
    EXPECT_EQ(TvxlmFindOrAddIndex(t.table(), nullptr, "IX", &foundIndex, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.systemCode, 11);
}

TEST(LockTableSlots, ClaimFindAndCaseSensitivity) {
    HeapTable t;
    TVXLM_LT_DATABASE* upper = t.database("SAMPLE");
    // Names are compared with their case, so this claims the next slot instead of finding the
    // first.
    TVXLM_LT_DATABASE* lower = t.database("sample");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper->slotNo, 0u);
    EXPECT_EQ(lower->slotNo, 1u);
    EXPECT_EQ(t.database("SAMPLE"), upper);
    EXPECT_STREQ(upper->latchName, "inst1.TEXT.SAMPLE.LATCH");

    TVXLM_LT_INDEX* ix = t.index(upper, "IX1");
    ASSERT_NE(ix, nullptr);
    EXPECT_STREQ(ix->latchName, "inst1.TEXT.SAMPLE.IX1.LATCH");
    EXPECT_NE(t.index(upper, "ix1"), ix);
    EXPECT_EQ(t.index(upper, "IX1"), ix);

    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LT_DATABASE* db = reinterpret_cast<TVXLM_LT_DATABASE*>(1);
    // A name that is not in the table is no error: the call succeeds and sets the pointer to null,
    // which the start value of 1 makes visible.
    EXPECT_EQ(TvxlmFindDatabase(t.table(), "OTHER", &db, &e), TVXLM_RC_OK);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(TvxlmFindDatabase(t.table(), "sample", &db, &e), TVXLM_RC_OK);
    EXPECT_EQ(db, lower);
    TVXLM_LT_INDEX* found = nullptr;
    EXPECT_EQ(TvxlmFindIndex(t.table(), lower, "IX1", &found, &e), TVXLM_RC_OK);
    EXPECT_EQ(found, nullptr);  // the index belongs to the other database
    EXPECT_EQ(TvxlmFindIndex(t.table(), upper, "IX1", &found, &e), TVXLM_RC_OK);
    EXPECT_EQ(found, ix);
}

TEST(LockTableSlots, FullTableReasons) {
    HeapTable t;
    TVXLM_LOCK_ERROR e{0, 0};
    for (int d = 0; d < 8; ++d) ASSERT_NE(t.database(("DB" + std::to_string(d)).c_str()), nullptr);
    TVXLM_LT_DATABASE* db = nullptr;
    EXPECT_EQ(TvxlmFindOrAddDatabase(t.table(), "DB8", &db, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 10);
    EXPECT_EQ(db, nullptr);

    // DB0 has its slot already, so this finds it although no free database slot is left.
    TVXLM_LT_DATABASE* db0 = t.database("DB0");
    for (int i = 0; i < 25; ++i) ASSERT_NE(t.index(db0, ("IX" + std::to_string(i)).c_str()), nullptr);
    TVXLM_LT_INDEX* ix = nullptr;
    e = {0, 0};
    EXPECT_EQ(TvxlmFindOrAddIndex(t.table(), db0, "IX25", &ix, &e), TVXLM_RC_ERROR);
    EXPECT_EQ(e.reasonCode, 11);
    EXPECT_EQ(ix, nullptr);
    // Another database still has all its index slots.
    EXPECT_NE(t.index(t.database("DB1"), "IX25"), nullptr);
}

TEST(LockTableSlots, DestroyedDatabaseSlotIsClaimedAgain) {
    HeapTable t;
    TVXLM_LT_DATABASE* first = t.database("FIRST");
    t.database("SECOND");
    TVXLM_LT_INDEX* ix = t.index(first, "IX");
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_ID s{};
    ASSERT_EQ(TvxlmLockIndex(t.table(), first, ix, TVXLM_LOCK_S, false, &s, &e), TVXLM_RC_OK);
    TVXLM_LOCK_ID r{};
    TVXLM_LT_DATABASE* second = t.database("SECOND");
    ASSERT_EQ(TvxlmLockDatabase(t.table(), second, TVXLM_LOCK_B, &r, &e), TVXLM_RC_OK);

    // Held locks do not stop the destruction: the S lock on the index goes with the slot, without
    // a release.
    EXPECT_EQ(TvxlmDestroyDatabaseEntry(t.table(), first, &e), TVXLM_RC_OK);
    EXPECT_EQ(first->databaseName[0], 0);
    EXPECT_EQ(first->latchName[0], 0);
    EXPECT_EQ(ix->indexName[0], 0);
    EXPECT_EQ(lmtest::indexInvariantBroken(t.table(), ix), "");
    EXPECT_EQ(ix->uLockCnt, 0u);

    TVXLM_LT_DATABASE* again = t.database("THIRD");
    // The first slot without a name is claimed, so THIRD gets slot 0 and not slot 2, which was
    // never used.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->slotNo, 0u);
    EXPECT_EQ(t.index(again, "NEW")->slotNo, 0u);
    // The lock id of the earlier life names nothing now; the other
    // database kept its lock.
    EXPECT_EQ(TvxlmReleaseLock(t.table(), &s, &e), TVXLM_RC_ERROR);
    // A lock id holds slot and entry numbers, not names, so s now points at the index NEW in the
    // same slot. It fails because the entry was cleared and no longer holds S; an S lock taken
    // there since would have made the id work again.
    EXPECT_EQ(e.reasonCode, 39);
    EXPECT_EQ(second->lockInfo.mode, static_cast<uint32_t>(TVXLM_LOCK_B));
    // A null slot counts as success, so the result of a lookup that found nothing can be passed on
    // as it is.
    EXPECT_EQ(TvxlmDestroyDatabaseEntry(t.table(), nullptr, &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmDestroyIndexEntry(t.table(), nullptr, &e), TVXLM_RC_OK);
}

TEST(LockTableSlots, ClearingAnIndexHoldingSAndU) {
    HeapTable t;
    TVXLM_LT_DATABASE* db = t.database("DB");
    TVXLM_LT_INDEX* ix = t.index(db, "IX");
    TVXLM_LT_INDEX* other = t.index(db, "OTHER");
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_ID a{}, b{}, u{}, kept{};
    ASSERT_EQ(TvxlmLockIndex(t.table(), db, ix, TVXLM_LOCK_S, false, &a, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxlmLockIndex(t.table(), db, ix, TVXLM_LOCK_S, false, &b, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxlmLockIndex(t.table(), db, ix, TVXLM_LOCK_U, false, &u, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxlmWriteUpdateStatus(t.table(), &u, "abcd", 4, &e), TVXLM_RC_OK);
    ASSERT_EQ(TvxlmReleaseLock(t.table(), &a, &e), TVXLM_RC_OK);  // the free list is out of order now
    ASSERT_EQ(TvxlmLockIndex(t.table(), db, other, TVXLM_LOCK_S, false, &kept, &e), TVXLM_RC_OK);

    TvxlmClearAllLocksForIndex(t.table(), ix);
    EXPECT_STREQ(ix->indexName, "IX");
    EXPECT_EQ(ix->uLockCnt, 0u);
    EXPECT_EQ(ix->uSLockCnt, 0u);
    EXPECT_EQ(ix->state, 0u);
    EXPECT_EQ(ix->uFreePos, 0u);
    EXPECT_EQ(ix->updateStatusLength, 0);
    // Clearing also puts the free list back into its first order, 0, 1, 2, ..., so the next lock
    // gets entry 0 whatever was released before.
    for (uint32_t k = 0; k < 100; ++k) {
        EXPECT_EQ(TvxlmLockEntry(t.table(), ix, k)->lockInfo.mode, 0u);
        EXPECT_EQ(TvxlmFreeListElement(t.table(), ix, k)->entryNo, k);
    }
    EXPECT_EQ(other->uLockCnt, 1u);
    TvxlmClearAllLocksForIndex(t.table(), nullptr);

    // Clearing the database removes its lock and every index's locks, and
    // keeps the names.
    TVXLM_LOCK_ID r{};
    // B is granted beside the S lock that kept still holds on OTHER. A U lock left on IX would
    // refuse it with reason 4, so the grant also confirms the clearing above.
    ASSERT_EQ(TvxlmLockDatabase(t.table(), db, TVXLM_LOCK_B, &r, &e), TVXLM_RC_OK);
    TvxlmClearAllLocksForDatabase(t.table(), db);
    EXPECT_EQ(db->lockInfo.mode, 0u);
    EXPECT_EQ(other->uLockCnt, 0u);
    EXPECT_EQ(lmtest::indexInvariantBroken(t.table(), other), "");
    EXPECT_STREQ(db->databaseName, "DB");
    EXPECT_EQ(TvxlmCheckInstanceForLocks(t.table(), &e), TVXLM_RC_OK);
}

TEST(LockTableSlots, DestroyIndexFreesOnlyThatSlot) {
    HeapTable t;
    TVXLM_LT_DATABASE* db = t.database("DB");
    TVXLM_LT_INDEX* a = t.index(db, "A");
    TVXLM_LT_INDEX* b = t.index(db, "B");
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_ID id{};
    // The U lock is still held when the slot is destroyed, so the test also shows that the lock
    // goes with the name.
    ASSERT_EQ(TvxlmLockIndex(t.table(), db, a, TVXLM_LOCK_U, false, &id, &e), TVXLM_RC_OK);
    EXPECT_EQ(TvxlmDestroyIndexEntry(t.table(), a, &e), TVXLM_RC_OK);
    EXPECT_EQ(a->indexName[0], 0);
    EXPECT_EQ(a->uLockCnt, 0u);
    EXPECT_STREQ(b->indexName, "B");
    EXPECT_EQ(t.index(db, "C"), a);  // the first free slot
    EXPECT_EQ(a->slotNo, 0u);
}

}  // namespace
