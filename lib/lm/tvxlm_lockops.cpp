// Taking, upgrading and releasing locks, the update status, and what a lock
// id names. The rules are in tvxlm_lockops.h.
#include <string.h>

#include <atomic>

#include "host/host_session.h"
#include "tvxlm_lockops.h"
#include "win/win_kernel.h"
#include "win/win_process.h"
#include "zol_file.h"

namespace {

// Grants locks out of a shared table and takes them back. A request tests for conflicts without a
// latch, then takes the latches and tests again before it writes the holder; on a conflict it
// gives back locks of ended processes, or waits and tries again until its attempts run out. Index
// states and counts change under the index latch, the database lock under the database latch. An S
// or U request is granted under both, so none can slip in while a database request makes its
// second test. Lock ids are slot numbers, resolved anew at each use.
constexpr int32_t kFastLatchTimeout = 30;
constexpr int32_t kUpdateStatusMax = 16;
// Tries of one request that follow a give-back of ended holders' locks
// without counting as attempts: each give-back frees at least one entry.
constexpr uint32_t kFreeRetries = 16;

// The longest piece of a wait between attempts before the cancel test.
constexpr int32_t kSleepSliceMs = 50;

// A server session's statement that is to stop ends the wait early.
void defaultSleep(int32_t milliSeconds) {
    // Cuts the wait into slices with a cancel test before each: 120 ms become sleeps of 50, 50 and
    // 20.
    for (int32_t left = milliSeconds; left > 0 && hostCancelRequested() == 0; left -= kSleepSliceMs)
        zolSleepMilliSeconds(left < kSleepSliceMs ? left : kSleepSliceMs);
}

// Atomic because TvxlmSetSleepFunction can exchange it while another thread is about to wait.
std::atomic<TvxlmSleepFunction> gSleep{defaultSleep};

// The wait before the next attempt; false when the caller's statement is to
// stop (a server session's cancel), which ends the request as its last
// attempt would.
bool sleepBetweenAttempts(uint32_t milliSeconds) {
    // The cancel test stands on both sides of the wait because an installed sleep function need
    // not look at it. A cancel that arrives during the wait thus prevents another attempt.
    if (hostCancelRequested() != 0) return false;
    gSleep.load(std::memory_order_relaxed)(static_cast<int32_t>(milliSeconds));
    return hostCancelRequested() == 0;
}

// The reason of the conflicts in bits, by the order S, U, R, B, X, IX; 0
// when there is none.
int32_t conflictReason(uint32_t bits) {
    // With several bits set the first test wins: S and U together give 3, U alone gives 4.
    if (bits & TVXLM_STATE_S) return 3;
    if (bits & TVXLM_STATE_U) return 4;
    if (bits & TVXLM_STATE_DB_R) return 1;
    if (bits & TVXLM_STATE_DB_B) return 2;
    if (bits & TVXLM_STATE_X) return 5;
    if (bits & TVXLM_STATE_IX) return 6;
    return 0;
}

// The state bit of a mode, as a request's mask names it.
uint32_t modeBit(uint32_t mode) {
    // A mode outside the six, such as the 0 of a free lock info, gives no bit and so meets no
    // mask.
    switch (mode) {
        case TVXLM_LOCK_S:
            return TVXLM_STATE_S;
        case TVXLM_LOCK_U:
            return TVXLM_STATE_U;
        case TVXLM_LOCK_IX:
            return TVXLM_STATE_IX;
        case TVXLM_LOCK_X:
            return TVXLM_STATE_X;
        case TVXLM_LOCK_R:
            return TVXLM_STATE_DB_R;
        case TVXLM_LOCK_B:
            return TVXLM_STATE_DB_B;
        default:
            return 0;
    }
}

// The database bit of the database lock (mode 0, R or B).
uint32_t databaseBits(const TVXLM_LT_DATABASE* db) {
    return modeBit(TvxlmLoad(db->lockInfo.mode)) & (TVXLM_STATE_DB_R | TVXLM_STATE_DB_B);
}

// The database lock is merged into the index state, so that one mask covers both kinds of
// conflict.
int32_t indexConflict(const TVXLM_LT_DATABASE* db, const TVXLM_LT_INDEX* index, uint32_t mask) {
    return conflictReason((TvxlmLoad(index->state) | databaseBits(db)) & mask);
}

// A database request conflicts with any database lock, then with the first
// index slot whose state meets the mask.
int32_t databaseConflict(TVXLM_LOCK_TABLE* table, const TVXLM_LT_DATABASE* db, uint32_t mask) {
    // No mask is applied here: an R or B lock that is already there keeps out either kind of
    // database request.
    if (int32_t reason = conflictReason(databaseBits(db))) return reason;
    for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i)
        if (int32_t reason = conflictReason(TvxlmLoad(TvxlmIndexSlot(table, db, i)->state) & mask))
            return reason;
    return 0;
}

// The width of the three holderStart bytes. The stamp written by writeHolder and the one compared
// in TvxlmHolderEnded must both use it, or a live holder could look like another process.
constexpr unsigned kHolderStartBits = 24;

// Puts the stamp together with the lowest byte first: the bytes 0x56, 0x34, 0x12 give 0x123456.
uint32_t holderStart(const TVXLM_LT_LOCKINFO& info) {
    return uint32_t{info.holderStart[0]} | uint32_t{info.holderStart[1]} << 8 |
           uint32_t{info.holderStart[2]} << 16;
}

// Fills in who holds the lock before the mode is stored, since readers without the latch take a
// non-zero mode as the sign of a held lock. The caller holds the latch of the record.
void writeHolder(TVXLM_LT_LOCKINFO& info, uint32_t mode) {
    TvxlmGetProcessAndThreadId(&info.processId, &info.threadId);
    info.reserved = 0;
    const uint64_t start = winStartStamp(winCurrentProcessStartTime(), kHolderStartBits);
    for (int i = 0; i < 3; ++i) info.holderStart[i] = static_cast<uint8_t>(start >> (8 * i));
    TvxlmStore(info.mode, mode);
}

// The start stamp takes part because a process id can be given to a new process after the old one
// has ended.
bool sameHolder(const TVXLM_LT_LOCKINFO& a, const TVXLM_LT_LOCKINFO& b) {
    return a.mode == b.mode && a.processId == b.processId && a.threadId == b.threadId &&
           holderStart(a) == holderStart(b);
}

// A copy of a lock info read without its latch: the mode last, as it is
// written last.
TVXLM_LT_LOCKINFO snapshot(const TVXLM_LT_LOCKINFO& info) {
    TVXLM_LT_LOCKINFO copy;
    // Read first because writeHolder stores it last. The other fields can still change during the
    // copy, so callers compare it again with sameHolder under the latch before they act on it.
    copy.mode = TvxlmLoad(info.mode);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    copy.processId = info.processId;
    copy.threadId = info.threadId;
    copy.reserved = 0;
    for (int i = 0; i < 3; ++i) copy.holderStart[i] = info.holderStart[i];
    return copy;
}

// Hands out the free entry at uFreePos with mode; the caller holds the
// index latch and has checked that one is free.
TVXLM_LT_ENTRY* takeEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index, uint32_t mode) {
    // The list is used as a stack whose free numbers begin at uFreePos. With uFreePos 2 and the
    // list 0, 1, 2, 3, entry 2 is handed out and uFreePos becomes 3.
    const uint32_t number = TvxlmFreeListElement(table, index, index->uFreePos)->entryNo;
    TVXLM_LT_ENTRY* entry = TvxlmLockEntry(table, index, number);
    ++index->uLockCnt;
    ++index->uFreePos;
    writeHolder(entry->lockInfo, mode);
    return entry;
}

// Gives an index lock entry back; the caller holds the index latch.
void returnEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index, TVXLM_LT_ENTRY* entry, uint32_t mode) {
    uint32_t state = TvxlmLoad(index->state);
    switch (mode) {
        case TVXLM_LOCK_S: {
            const uint32_t count = index->uSLockCnt - 1;
            TvxlmStore(index->uSLockCnt, count);
            // S is the one mode with several holders, so its bit goes only with the last of them:
            // from a count of 2 the first return leaves it set, the second clears it.
            if (count == 0) state &= ~TVXLM_STATE_S;
            break;
        }
        case TVXLM_LOCK_U:
            state &= ~TVXLM_STATE_U;
            // The update status belongs to the U lock and ends with it.
            index->updateStatusLength = 0;
            break;
        case TVXLM_LOCK_IX:
            state &= ~TVXLM_STATE_IX;
            break;
        default:
            state &= ~TVXLM_STATE_X;
            break;
    }
    TvxlmStore(index->state, state);
    TvxlmClearLockEntry(entry);
    // Pushes the number back on the free list, so the entry returned last is the next one handed
    // out. The number is read after the clearing above, which therefore has to leave entryNo
    // alone.
    --index->uFreePos;
    TvxlmFreeListElement(table, index, index->uFreePos)->entryNo = entry->entryNo;
    --index->uLockCnt;
}

// A configured 0 still means one attempt.
uint32_t attemptsOf(const TVXLM_WAIT_PAIR& pair) { return pair.attempts < 1 ? 1 : pair.attempts; }

void clearId(TVXLM_LOCK_ID* id) { *id = TVXLM_LOCK_ID{0, 0, 0, 0}; }

// What a lock id names (TvxlmResolveLockId).
struct Named {
    uint32_t mode = 0;
    TVXLM_LT_DATABASE* db = nullptr;
    TVXLM_LT_INDEX* index = nullptr;
    TVXLM_LT_ENTRY* entry = nullptr;
};

bool resolve(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, Named& n, TVXLM_LOCK_ERROR* error) {
    return TvxlmResolveLockId(table, lockId, &n.mode, &n.db, &n.index, &n.entry, error) == TVXLM_RC_OK;
}

// One latch over a record, released on every path.
class HeldLatch {
public:
    explicit HeldLatch(TvxLatchMem* mem) : ivLatch(mem) {}
    ~HeldLatch() {
        if (ivHeld) ivLatch.releaseExclusive();
    }
    HeldLatch(const HeldLatch&) = delete;
    HeldLatch& operator=(const HeldLatch&) = delete;
    uint32_t setupState() const { return ivLatch.ivErrorState; }
    // Keeps the outcome, so that release and the destructor act only on a latch that was obtained.
    // After a release the same object can request again, as the attempt loops do.
    bool request(int32_t timeout) { return ivHeld = ivLatch.requestExclusive(timeout); }
    void release() {
        if (ivHeld) ivLatch.releaseExclusive();
        ivHeld = false;
    }

private:
    TvxLatch ivLatch;
    bool ivHeld = false;
};

// The ended holders' entries of one index among `bits`. Whether a holder
// has ended is asked without the latch; under it the entry must still hold
// the very lock that was asked about, which an ended process cannot change.
uint32_t releaseEndedOfIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index, uint32_t bits) {
    // A cheap way out: without one of the wanted bits in the state there is no entry worth
    // visiting.
    if ((TvxlmLoad(index->state) & bits) == 0) return 0;
    uint32_t released = 0;
    for (uint32_t k = 0; k < table->config.maxLocksPerIndex; ++k) {
        TVXLM_LT_ENTRY* entry = TvxlmLockEntry(table, index, k);
        const TVXLM_LT_LOCKINFO seen = snapshot(entry->lockInfo);
        if ((modeBit(seen.mode) & bits) == 0 || !TvxlmHolderEnded(seen)) continue;
        HeldLatch latch(&index->latch);
        // A latch that cannot be had only skips this entry; its lock stays for a later call.
        if (latch.setupState() != 0 || !latch.request(static_cast<int32_t>(table->config.latchTimeout)))
            continue;
        // Between the copy and the latch another caller may have given the entry back, and it may
        // even have a new holder. Returning it then would count it twice or take away a live lock.
        if (!sameHolder(entry->lockInfo, seen)) continue;
        returnEntry(table, index, entry, seen.mode);
        ++released;
    }
    return released;
}

// The same steps as for an index entry, but a database has a single lock, so the result is 0 or 1.
uint32_t releaseEndedOfDatabase(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db) {
    const TVXLM_LT_LOCKINFO seen = snapshot(db->lockInfo);
    if (seen.mode != TVXLM_LOCK_R && seen.mode != TVXLM_LOCK_B) return 0;
    if (!TvxlmHolderEnded(seen)) return 0;
    HeldLatch latch(&db->latch);
    if (latch.setupState() != 0 || !latch.request(static_cast<int32_t>(table->config.latchTimeout))) return 0;
    if (!sameHolder(db->lockInfo, seen)) return 0;
    TvxlmClearLockInfo(&db->lockInfo);
    return 1;
}

}  // namespace

// A free lock info has no holder to have ended. Any answer other than WIN_PROCESS_ENDED leaves the
// lock in place.
bool TvxlmHolderEnded(const TVXLM_LT_LOCKINFO& info) {
    return info.mode != 0 &&
           winProcessFate(info.processId, holderStart(info), kHolderStartBits) == WIN_PROCESS_ENDED;
}

// Returns how many locks were given back among those named by bits; without an index it goes
// through all named index slots of the database. It takes the latches itself, one at a time, so
// the request loops call it only after letting go of their own.
uint32_t TvxlmReleaseEnded(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                           uint32_t bits) {
    if (table == nullptr || db == nullptr) return 0;
    uint32_t released = 0;
    const uint32_t indexBits = bits & (TVXLM_STATE_S | TVXLM_STATE_U | TVXLM_STATE_IX | TVXLM_STATE_X);
    if (indexBits != 0) {
        if (index != nullptr) {
            released += releaseEndedOfIndex(table, index, indexBits);
        } else {
            for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
                TVXLM_LT_INDEX* slot = TvxlmIndexSlot(table, db, i);
                // An empty name marks a slot that is not in use.
                if (__atomic_load_n(&slot->indexName[0], __ATOMIC_ACQUIRE) != '\0')
                    released += releaseEndedOfIndex(table, slot, indexBits);
            }
        }
    }
    if ((bits & databaseBits(db)) != 0) released += releaseEndedOfDatabase(table, db);
    return released;
}

// Returns the function that was set before, so a caller can put it back; null selects the default
// wait.
TvxlmSleepFunction TvxlmSetSleepFunction(TvxlmSleepFunction sleep) {
    return gSleep.exchange(sleep != nullptr ? sleep : defaultSleep);
}

void TvxlmGetProcessAndThreadId(uint32_t* processId, uint32_t* threadId) {
    *processId = GetCurrentProcessId();
    *threadId = GetCurrentThreadId();
}

// Grants S or U on an index. The test without latches keeps a blocked request from holding up
// others; the test under both latches is the one that counts. IX and X are refused with reason 9,
// as they come about only through TvxlmUpgradeLock.
TVXLM_RETURN TvxlmLockIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, TVXLM_LT_INDEX* index,
                            uint32_t mode, bool fastSwitch, TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error) {
    if (lockId == nullptr) return TvxlmFail(error, 38, 21);
    clearId(lockId);
    if (db == nullptr || index == nullptr) return TvxlmFail(error, 38, 11);
    const TVXLM_WAIT_PAIR* pair;
    // bit is what the grant adds to the index state, mask the set of bits that keep the request
    // out.
    uint32_t bit, mask;
    if (mode == TVXLM_LOCK_S) {
        pair = &db->config.s;
        bit = TVXLM_STATE_S;
        mask = 0x1C;
    } else if (mode == TVXLM_LOCK_U) {
        pair = &db->config.u;
        bit = TVXLM_STATE_U;
        mask = 0x3E;
    } else {
        return TvxlmFail(error, 9);
    }
    // A fast switch tries once, never waits between attempts and uses the short latch time-out.
    const uint32_t attempts = fastSwitch ? 1 : attemptsOf(*pair);
    const int32_t timeout = fastSwitch ? kFastLatchTimeout : static_cast<int32_t>(table->config.latchTimeout);

    HeldLatch indexLatch(&index->latch);
    if (indexLatch.setupState() != 0)
        return TvxlmFail(error, 34, static_cast<int32_t>(indexLatch.setupState()));
    HeldLatch dbLatch(&db->latch);
    if (dbLatch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(dbLatch.setupState()));

    uint32_t freeRetries = 0;
    for (uint32_t attempt = 1;; ++attempt) {
        int32_t reason = indexConflict(db, index, mask);
        if (reason == 0) {
            if (!indexLatch.request(timeout)) {
                reason = 35;
            } else if (!dbLatch.request(timeout)) {
                // The index latch must not stay held through the wait below, or its holder could
                // not release the lock that others wait for.
                indexLatch.release();
                reason = 35;
            } else if ((reason = indexConflict(db, index, mask)) != 0) {
                dbLatch.release();
                indexLatch.release();
            } else {
                break;  // granted, both latches held
            }
        }
        // After a latch time-out (35) there is no known conflict to clear away, so ended holders
        // are looked for only after a real one. No latch is held at this point.
        if (reason != 35 && freeRetries < kFreeRetries && TvxlmReleaseEnded(table, db, index, mask) > 0) {
            ++freeRetries;
            // Takes back the loop's increment, so the retry keeps its number and follows without a
            // wait: attempt 1 goes to 0 and is 1 again. kFreeRetries bounds such rounds.
            --attempt;
            continue;
        }
        // Tested before the wait, so the last attempt is not followed by one: the default S pair
        // of 50 ms and 50 attempts waits at most 49 times between attempts.
        if (attempt >= attempts || !sleepBetweenAttempts(pair->wait)) return TvxlmFail(error, reason);
    }

    // A full index ends the request at once with reason 12, without further attempts. Both latches
    // are released by their destructors.
    if (index->uLockCnt >= table->config.maxLocksPerIndex) return TvxlmFail(error, 12);
    TVXLM_LT_ENTRY* entry = takeEntry(table, index, mode);
    *lockId = TVXLM_LOCK_ID{mode, db->slotNo, index->slotNo, entry->entryNo};
    if (mode == TVXLM_LOCK_U) index->updateStatusLength = 0;
    if (mode == TVXLM_LOCK_S) TvxlmStore(index->uSLockCnt, index->uSLockCnt + 1);
    // Set while both latches are still held, so that the next request to pass its second test
    // already sees this lock.
    TvxlmStore(index->state, TvxlmLoad(index->state) | bit);
    // The index latch goes first, then the database latch.
    indexLatch.release();
    dbLatch.release();
    return TVXLM_RC_OK;
}

// Grants R or B on a whole database. Only the database latch is taken: S and U grants need it too,
// so none can come in between the second test and the writing of the holder.
TVXLM_RETURN TvxlmLockDatabase(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, uint32_t mode,
                               TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error) {
    if (lockId == nullptr) return TvxlmFail(error, 38, 21);
    clearId(lockId);
    if (db == nullptr) return TvxlmFail(error, 38, 11);
    const TVXLM_WAIT_PAIR* pair;
    uint32_t mask;
    if (mode == TVXLM_LOCK_R) {
        pair = &db->config.r;
        mask = 0xF;
    } else if (mode == TVXLM_LOCK_B) {
        pair = &db->config.b;
        mask = 0xE;
    } else {
        return TvxlmFail(error, 9);
    }
    HeldLatch latch(&db->latch);
    if (latch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.setupState()));
    const uint32_t attempts = attemptsOf(*pair);
    uint32_t freeRetries = 0;
    for (uint32_t attempt = 1;; ++attempt) {
        int32_t reason = databaseConflict(table, db, mask);
        if (reason == 0) {
            if (!latch.request(static_cast<int32_t>(table->config.latchTimeout)))
                reason = 35;
            else if ((reason = databaseConflict(table, db, mask)) != 0)
                latch.release();
            else
                break;
        }
        // Any database lock keeps a database request out.
        if (reason != 35 && freeRetries < kFreeRetries &&
            TvxlmReleaseEnded(table, db, nullptr, mask | TVXLM_STATE_DB_R | TVXLM_STATE_DB_B) > 0) {
            // As in TvxlmLockIndex, a round that freed something does not use up an attempt. The
            // added R and B bits are needed because databaseConflict looks at them regardless of
            // the mask.
            ++freeRetries;
            --attempt;
            continue;
        }
        if (attempt >= attempts || !sleepBetweenAttempts(pair->wait)) return TvxlmFail(error, reason);
    }
    // The holder record is the whole state of a database lock: the mode stored here is what
    // databaseBits reads. No entry is taken, so the index and entry numbers of the id are 0.
    writeHolder(db->lockInfo, mode);
    *lockId = TVXLM_LOCK_ID{mode, db->slotNo, 0, 0};
    latch.release();
    return TVXLM_RC_OK;
}

// Turns the numbers of an id into pointers, checking each number against its limit before the slot
// is looked up. The outputs are cleared first and filled only on success. No latch is taken, so
// the answer can be out of date by the time it is used.
TVXLM_RETURN TvxlmResolveLockId(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, uint32_t* mode,
                                TVXLM_LT_DATABASE** db, TVXLM_LT_INDEX** index, TVXLM_LT_ENTRY** entry,
                                TVXLM_LOCK_ERROR* error) {
    *mode = 0;
    *db = nullptr;
    *index = nullptr;
    *entry = nullptr;
    if (lockId == nullptr) return TvxlmFail(error, 38, 21);
    // Works on a copy, so that the values checked are the values used.
    const TVXLM_LOCK_ID id = *lockId;
    if (id.databaseNo >= table->config.maxDatabases || id.lockType < TVXLM_LOCK_S ||
        id.lockType > TVXLM_LOCK_B)
        return TvxlmFail(error, 39);
    TVXLM_LT_DATABASE* d = TvxlmDatabaseSlot(table, id.databaseNo);
    if (__atomic_load_n(&d->databaseName[0], __ATOMIC_ACQUIRE) == '\0') return TvxlmFail(error, 39);
    // A database lock leaves index and entry null, which is how TvxlmReleaseLock tells the two
    // kinds apart.
    if (id.lockType == TVXLM_LOCK_R || id.lockType == TVXLM_LOCK_B) {
        if (TvxlmLoad(d->lockInfo.mode) != id.lockType) return TvxlmFail(error, 39);
        *mode = id.lockType;
        *db = d;
        return TVXLM_RC_OK;
    }
    if (id.indexNo >= table->config.maxIndexesPerDatabase) return TvxlmFail(error, 39);
    TVXLM_LT_INDEX* x = TvxlmIndexSlot(table, d, id.indexNo);
    if (__atomic_load_n(&x->indexName[0], __ATOMIC_ACQUIRE) == '\0' ||
        id.entryNo >= table->config.maxLocksPerIndex)
        return TvxlmFail(error, 39);
    TVXLM_LT_ENTRY* e = TvxlmLockEntry(table, x, id.entryNo);
    // An entry that was given back, or now has another mode, no longer answers to this id.
    if (TvxlmLoad(e->lockInfo.mode) != id.lockType) return TvxlmFail(error, 39);
    *mode = id.lockType;
    *db = d;
    *index = x;
    *entry = e;
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxlmReleaseLock(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, TVXLM_LOCK_ERROR* error) {
    uint32_t mode;
    TVXLM_LT_DATABASE* db;
    TVXLM_LT_INDEX* index;
    TVXLM_LT_ENTRY* entry;
    if (TvxlmResolveLockId(table, lockId, &mode, &db, &index, &entry, error) != TVXLM_RC_OK)
        return TVXLM_RC_ERROR;
    const int32_t timeout = static_cast<int32_t>(table->config.latchTimeout);
    // The id was resolved without a latch: it is tested again under the
    // latch, so that two releases of one id cannot both give the entry back.
    if (index != nullptr) {
        HeldLatch latch(&index->latch);
        if (latch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.setupState()));
        if (!latch.request(timeout)) return TvxlmFail(error, 35);
        if (entry->lockInfo.mode != mode) return TvxlmFail(error, 39);
        returnEntry(table, index, entry, mode);
        return TVXLM_RC_OK;
    }
    HeldLatch latch(&db->latch);
    if (latch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.setupState()));
    if (!latch.request(timeout)) return TvxlmFail(error, 35);
    if (db->lockInfo.mode != mode) return TvxlmFail(error, 39);
    // A database lock has no count, state word or free list to adjust; clearing the holder is the
    // whole release.
    TvxlmClearLockInfo(&db->lockInfo);
    return TVXLM_RC_OK;
}

// Turns a U lock into the right to write by adding a second entry: first IX, then X once the S
// locks are gone. The U entry stays held and keeps its own id, so after success the caller has two
// locks to release. On failure the added entry is given back and only U remains.
TVXLM_RETURN TvxlmUpgradeLock(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, uint32_t mode,
                              TVXLM_LOCK_ID* newLockId, TVXLM_LOCK_ERROR* error) {
    if (newLockId == nullptr) return TvxlmFail(error, 38, 21);
    clearId(newLockId);
    Named n;
    if (!resolve(table, lockId, n, error)) return TVXLM_RC_ERROR;
    if (n.mode != TVXLM_LOCK_U) return TvxlmFail(error, 7);
    TVXLM_LT_DATABASE* db = n.db;
    TVXLM_LT_INDEX* index = n.index;
    if (mode != TVXLM_LOCK_X) return TvxlmFail(error, 8);
    HeldLatch latch(&index->latch);
    if (latch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.setupState()));
    const int32_t timeout = static_cast<int32_t>(table->config.latchTimeout);

    if (!latch.request(timeout)) return TvxlmFail(error, 35);
    // The upgrade needs a free entry besides the one of the U lock, so it can fail with 12 on a
    // full index.
    if (index->uLockCnt >= table->config.maxLocksPerIndex) return TvxlmFail(error, 12);
    TVXLM_LT_ENTRY* pending = takeEntry(table, index, TVXLM_LOCK_IX);
    TvxlmStore(index->state, TvxlmLoad(index->state) | TVXLM_STATE_IX);
    TVXLM_LOCK_ID ix{TVXLM_LOCK_IX, db->slotNo, index->slotNo, pending->entryNo};
    latch.release();

    // The IX entry keeps new S and U requests out; the S locks drain.
    const uint32_t attempts = attemptsOf(db->config.x);
    // The answer when the attempts run out, or a cancel ends the wait, while S locks remain.
    int32_t reason = 17;
    uint32_t freeRetries = 0;
    for (uint32_t attempt = 1; attempt <= attempts; ++attempt) {
        // Unlike in the lock requests, a latch time-out ends the upgrade at once instead of
        // counting as an attempt.
        if (!latch.request(timeout)) {
            reason = 35;
            break;
        }
        // Exactly these two bits means that the last S lock has gone, since returnEntry clears the
        // S bit at count 0.
        if (TvxlmLoad(index->state) == (TVXLM_STATE_U | TVXLM_STATE_IX)) {
            // The pending entry itself becomes the X lock, so the new id differs from the IX one
            // only in its type.
            TvxlmStore(pending->lockInfo.mode, TVXLM_LOCK_X);
            TvxlmStore(index->state, TVXLM_STATE_U | TVXLM_STATE_X);
            latch.release();
            *newLockId = ix;
            newLockId->lockType = TVXLM_LOCK_X;
            return TVXLM_RC_OK;
        }
        // Released before ended holders are looked for and before the wait: every S holder needs
        // this latch to give its lock back.
        latch.release();
        // The S locks of ended searches do not drain by themselves.
        if (freeRetries < kFreeRetries && TvxlmReleaseEnded(table, db, index, TVXLM_STATE_S) > 0) {
            ++freeRetries;
            --attempt;
            continue;
        }
        // No wait follows the last attempt: the default X pair of 500 ms and 60 attempts waits at
        // most 59 times, about 29.5 seconds in all.
        if (attempt < attempts && !sleepBetweenAttempts(db->config.x.wait)) break;
    }
    // The pending IX must go, or it would keep new requests out after the failed upgrade. If
    // giving it back fails, that error is reported in place of the upgrade's own.
    TVXLM_LOCK_ERROR releaseError{0, 0};
    if (TvxlmReleaseLock(table, &ix, &releaseError) != TVXLM_RC_OK)
        return TvxlmFail(error, releaseError.reasonCode, releaseError.systemCode);
    return TvxlmFail(error, reason);
}

// Stores a short status with the index on behalf of the U holder. It lasts until the U lock is
// returned or another is granted, since both set the length to 0.
TVXLM_RETURN TvxlmWriteUpdateStatus(TVXLM_LOCK_TABLE* table, const TVXLM_LOCK_ID* lockId, const void* bytes,
                                    int32_t length, TVXLM_LOCK_ERROR* error) {
    Named n;
    if (!resolve(table, lockId, n, error)) return TVXLM_RC_ERROR;
    if (n.mode != TVXLM_LOCK_U) return TvxlmFail(error, 7);
    TVXLM_LT_INDEX* index = n.index;
    // Accepts 0 to 16 bytes; a refused length is passed on as the system code. Length 0 empties
    // the status and allows bytes to be null.
    if (length < 0 || length > kUpdateStatusMax) return TvxlmFail(error, 40, length);
    if (bytes == nullptr && length > 0) return TvxlmFail(error, 38);
    HeldLatch latch(&index->latch);
    if (latch.setupState() != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.setupState()));
    if (!latch.request(static_cast<int32_t>(table->config.latchTimeout))) return TvxlmFail(error, 35);
    // The id was resolved without a latch, so the U lock may have been released since; its status
    // must then not be written.
    if (n.entry->lockInfo.mode != TVXLM_LOCK_U) return TvxlmFail(error, 39);
    // Bytes past length keep their old content, so only updateStatusLength tells how much of the
    // array counts.
    if (length > 0) memcpy(index->updateStatus, bytes, static_cast<size_t>(length));
    index->updateStatusLength = length;
    return TVXLM_RC_OK;
}
