// The lock table: every index and database lock of one lock service, in
// one block that each process maps at its own address. Internal to the
// library.
//
// Layout (little-endian, offsets from the table's first byte, never
// addresses):
//   header                  616 bytes
//   database array          D entries of 508 bytes, slot 0 first     at 616
//   index array             D x I entries of 372 bytes; database d's
//                           block starts d x I x 372 into the array  at 616 + 508 D
//   lock area               per database, per index: L lock entries of
//                           20 bytes, then L free-list elements of 4  at 616 + 508 D + 372 D I
// with D = maxDatabases, I = maxIndexesPerDatabase, L = maxLocksPerIndex;
// the table has 616 + 508 D + 372 D I + 24 D I L bytes.
//
// A slot is free while the first byte of its name is 0. Names are claimed
// under the latch of what holds them (database names under the table latch,
// index names under their database latch) and are read without latches.
//
// A holder is known by its process id and the stamp of its process's start
// time (win_process.h) in the bytes the layout leaves unused: 24 bits in a
// lock info, 16 for the table's creator. A lock whose holder has ended is given back by the next request
// it keeps out; a table whose creator has ended is taken over by the next
// start. Fewer bits only make an id given out again pass for its earlier
// holder now and then: a running holder never passes for ended.
//
// Invariants whenever an index latch is free:
// - uLockCnt == uFreePos == the number of its entries whose mode is not 0;
// - free-list elements uFreePos..L-1 hold the free entry numbers, each once;
// - uSLockCnt == the entries of mode S; state bit 1 is set exactly when it is
//   above 0, bits 2, 4 and 8 exactly when an entry of mode U, IX or X exists;
// - a database lock info holds mode 0, R or B;
// - slot numbers, offsets, latch records and configuration copies never
//   change after the layout.
#ifndef LIB_LM_TVXLM_TABLE_H
#define LIB_LM_TVXLM_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "tvxlm.h"
#include "tvxsync.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lock table is little-endian");

// Index state bits; the database bits exist only while a request is tested.
constexpr uint32_t TVXLM_STATE_S = 0x1;
constexpr uint32_t TVXLM_STATE_U = 0x2;
constexpr uint32_t TVXLM_STATE_IX = 0x4;
constexpr uint32_t TVXLM_STATE_X = 0x8;
constexpr uint32_t TVXLM_STATE_DB_R = 0x10;
constexpr uint32_t TVXLM_STATE_DB_B = 0x20;

// Probe identifiers of the library's trace points.
constexpr uint64_t TVXLM_PROBE_BASE = 0x1B000500;

struct TVXLM_LT_LOCKINFO {
    uint32_t mode;  // a TVXLM_LOCK_TYPE value, 0 when free
    uint32_t processId;
    uint32_t threadId;
    uint8_t reserved;        // always 0, copied into status lists
    uint8_t holderStart[3];  // the stamp of the holder's start time at 24 bits, little-endian
};
static_assert(sizeof(TVXLM_LT_LOCKINFO) == 16);
static_assert(offsetof(TVXLM_LT_LOCKINFO, processId) == 4);
static_assert(offsetof(TVXLM_LT_LOCKINFO, threadId) == 8);
static_assert(offsetof(TVXLM_LT_LOCKINFO, reserved) == 12);
static_assert(offsetof(TVXLM_LT_LOCKINFO, holderStart) == 13);

struct TVXLM_LT_ENTRY {
    uint32_t entryNo;  // fixed at the layout
    TVXLM_LT_LOCKINFO lockInfo;
};
static_assert(sizeof(TVXLM_LT_ENTRY) == 20);
static_assert(offsetof(TVXLM_LT_ENTRY, lockInfo) == 4);

struct TVXLM_LT_FREELIST_ENTRY {
    uint32_t entryNo;
};
static_assert(sizeof(TVXLM_LT_FREELIST_ENTRY) == 4);

struct TVXLM_LT_INDEX {
    char indexName[19];  // up to 18 characters; empty: free slot
    char latchName[289];
    TvxLatchMem latch;
    uint32_t slotNo;
    uint32_t uLockCnt;
    uint32_t uSLockCnt;
    uint32_t state;
    uint32_t entryOffset;
    uint32_t freeListOffset;
    uint32_t uFreePos;
    unsigned char updateStatus[16];
    int32_t updateStatusLength;  // 0 to 16
};
static_assert(sizeof(TVXLM_LT_INDEX) == 372);
static_assert(offsetof(TVXLM_LT_INDEX, latchName) == 19);
static_assert(offsetof(TVXLM_LT_INDEX, latch) == 308);
static_assert(offsetof(TVXLM_LT_INDEX, slotNo) == 324);
static_assert(offsetof(TVXLM_LT_INDEX, uLockCnt) == 328);
static_assert(offsetof(TVXLM_LT_INDEX, uSLockCnt) == 332);
static_assert(offsetof(TVXLM_LT_INDEX, state) == 336);
static_assert(offsetof(TVXLM_LT_INDEX, entryOffset) == 340);
static_assert(offsetof(TVXLM_LT_INDEX, freeListOffset) == 344);
static_assert(offsetof(TVXLM_LT_INDEX, uFreePos) == 348);
static_assert(offsetof(TVXLM_LT_INDEX, updateStatus) == 352);
static_assert(offsetof(TVXLM_LT_INDEX, updateStatusLength) == 368);

struct TVXLM_LT_DATABASE {
    char databaseName[129];  // up to 128 characters; empty: free slot
    char latchName[291];
    TvxLatchMem latch;
    uint32_t slotNo;
    TVXLM_DATABASE_CONFIG config;
    TVXLM_LT_LOCKINFO lockInfo;  // the database lock: mode 0, R or B
    uint32_t indexOffset;        // this database's block of index entries
};
static_assert(sizeof(TVXLM_LT_DATABASE) == 508);
static_assert(offsetof(TVXLM_LT_DATABASE, latchName) == 129);
static_assert(offsetof(TVXLM_LT_DATABASE, latch) == 420);
static_assert(offsetof(TVXLM_LT_DATABASE, slotNo) == 436);
static_assert(offsetof(TVXLM_LT_DATABASE, config) == 440);
static_assert(offsetof(TVXLM_LT_DATABASE, lockInfo) == 488);
static_assert(offsetof(TVXLM_LT_DATABASE, indexOffset) == 504);

struct TVXLM_LOCK_TABLE {
    char eyeCatcher[129];
    char instanceName[129];
    char serviceName[6];
    char mutexName[292];
    TvxLatchMem latch;          // the table latch: claiming database slots
    uint32_t creatorProcessId;  // the process that created or last took over the table
    uint64_t marker;            // 99999999, read by nobody
    TVXLM_TABLE_CONFIG config;
    uint8_t forceStop;  // 1: a stop ignores held locks
    // 1 from a stop until the table goes or a start lays it out again: no
    // attach and no lock request is served from it any more.
    uint8_t stopped;
    uint8_t creatorStart[2];  // the stamp of its start time at 16 bits, little-endian
    uint32_t databaseOffset;  // always 616
    uint32_t indexOffset;
    uint32_t lockAreaOffset;
};
static_assert(sizeof(TVXLM_LOCK_TABLE) == 616);
static_assert(offsetof(TVXLM_LOCK_TABLE, instanceName) == 129);
static_assert(offsetof(TVXLM_LOCK_TABLE, serviceName) == 258);
static_assert(offsetof(TVXLM_LOCK_TABLE, mutexName) == 264);
static_assert(offsetof(TVXLM_LOCK_TABLE, latch) == 556);
static_assert(offsetof(TVXLM_LOCK_TABLE, creatorProcessId) == 572);
static_assert(offsetof(TVXLM_LOCK_TABLE, marker) == 576);
static_assert(offsetof(TVXLM_LOCK_TABLE, config) == 584);
static_assert(offsetof(TVXLM_LOCK_TABLE, forceStop) == 600);
static_assert(offsetof(TVXLM_LOCK_TABLE, stopped) == 601);
static_assert(offsetof(TVXLM_LOCK_TABLE, creatorStart) == 602);
static_assert(offsetof(TVXLM_LOCK_TABLE, databaseOffset) == 604);
static_assert(offsetof(TVXLM_LOCK_TABLE, indexOffset) == 608);
static_assert(offsetof(TVXLM_LOCK_TABLE, lockAreaOffset) == 612);

// Name field sizes; a name must be shorter than its field.
constexpr size_t TVXLM_DATABASE_NAME_LIMIT = 129;
constexpr size_t TVXLM_INDEX_NAME_LIMIT = 19;
constexpr size_t TVXLM_INSTANCE_NAME_LIMIT = 129;
constexpr size_t TVXLM_SERVICE_NAME_LIMIT = 6;

// ---- Pointers and offsets ------------------------------------------------

inline TVXLM_LT_DATABASE* TvxlmAdjustDatabasePointer(TVXLM_LOCK_TABLE* table, uint32_t offset) {
    return reinterpret_cast<TVXLM_LT_DATABASE*>(reinterpret_cast<char*>(table) + offset);
}
inline TVXLM_LT_INDEX* TvxlmAdjustIndexPointer(TVXLM_LOCK_TABLE* table, uint32_t offset) {
    return reinterpret_cast<TVXLM_LT_INDEX*>(reinterpret_cast<char*>(table) + offset);
}
inline TVXLM_LT_ENTRY* TvxlmAdjustEntryPointer(TVXLM_LOCK_TABLE* table, uint32_t offset) {
    return reinterpret_cast<TVXLM_LT_ENTRY*>(reinterpret_cast<char*>(table) + offset);
}
inline TVXLM_LT_FREELIST_ENTRY* TvxlmAdjustFreeListPointer(TVXLM_LOCK_TABLE* table, uint32_t offset) {
    return reinterpret_cast<TVXLM_LT_FREELIST_ENTRY*>(reinterpret_cast<char*>(table) + offset);
}

inline uint32_t TvxlmComputeOffset(const TVXLM_LOCK_TABLE* table, const void* record) {
    return static_cast<uint32_t>(static_cast<const char*>(record) - reinterpret_cast<const char*>(table));
}
inline uint32_t TvxlmComputeDatabaseOffset(const TVXLM_LOCK_TABLE* table, const TVXLM_LT_DATABASE* db) {
    return TvxlmComputeOffset(table, db);
}
inline uint32_t TvxlmComputeIndexOffset(const TVXLM_LOCK_TABLE* table, const TVXLM_LT_INDEX* index) {
    return TvxlmComputeOffset(table, index);
}
inline uint32_t TvxlmComputeEntryOffset(const TVXLM_LOCK_TABLE* table, const TVXLM_LT_ENTRY* entry) {
    return TvxlmComputeOffset(table, entry);
}
inline uint32_t TvxlmComputeFreeListOffset(const TVXLM_LOCK_TABLE* table,
                                           const TVXLM_LT_FREELIST_ENTRY* element) {
    return TvxlmComputeOffset(table, element);
}

// Records by number (no range checks: callers pass numbers below the
// table's dimensions).
inline TVXLM_LT_DATABASE* TvxlmDatabaseSlot(TVXLM_LOCK_TABLE* table, uint32_t slot) {
    return TvxlmAdjustDatabasePointer(table, table->databaseOffset) + slot;
}
inline TVXLM_LT_INDEX* TvxlmIndexSlot(TVXLM_LOCK_TABLE* table, const TVXLM_LT_DATABASE* db, uint32_t slot) {
    return TvxlmAdjustIndexPointer(table, db->indexOffset) + slot;
}
inline TVXLM_LT_ENTRY* TvxlmLockEntry(TVXLM_LOCK_TABLE* table, const TVXLM_LT_INDEX* index, uint32_t entry) {
    return TvxlmAdjustEntryPointer(table, index->entryOffset) + entry;
}
inline TVXLM_LT_FREELIST_ENTRY* TvxlmFreeListElement(TVXLM_LOCK_TABLE* table, const TVXLM_LT_INDEX* index,
                                                     uint32_t position) {
    return TvxlmAdjustFreeListPointer(table, index->freeListOffset) + position;
}

// Words that other processes read without a latch (state bits, lock modes,
// the first byte of a name) are loaded and stored whole.
inline uint32_t TvxlmLoad(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void TvxlmStore(uint32_t& word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELAXED); }

// The stop mark, read by every attach and lock request and written by a
// stop and a start: a lock request and a stop each write first and read the
// other's word after a full fence, so one of the two always sees the other.
inline bool TvxlmStopped(const TVXLM_LOCK_TABLE* table) {
    return __atomic_load_n(&table->stopped, __ATOMIC_ACQUIRE) != 0;
}
inline void TvxlmMarkStopped(TVXLM_LOCK_TABLE* table, bool stopped) {
    __atomic_store_n(&table->stopped, static_cast<uint8_t>(stopped ? 1 : 0), __ATOMIC_SEQ_CST);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

// Records a failure (a null record is allowed) and returns TVXLM_RC_ERROR.
inline TVXLM_RETURN TvxlmFail(TVXLM_LOCK_ERROR* error, int32_t reason, int32_t detail = 0) {
    if (error != nullptr) {
        error->reasonCode = reason;
        error->systemCode = detail;
    }
    return TVXLM_RC_ERROR;
}

// ---- Creating a table ----------------------------------------------------

// Bytes of a table of these dimensions: 2 with reason 19 when the size,
// computed in 64 bits, does not fit the signed 32-bit size of shared memory.
TVXLM_RETURN TvxlmComputeTableSize(const TVXLM_TABLE_CONFIG* config, int32_t* size, TVXLM_LOCK_ERROR* error);

// Lays a new table out on memory of TvxlmComputeTableSize bytes: zeroes it,
// writes the header (names are cut to their fields) and every slot with its
// latch, configuration, offsets and a free list 0, 1, 2, ...
void TvxlmLayoutTable(void* memory, const char* instanceName, const char* serviceName, const char* mutexName,
                      const TVXLM_TABLE_CONFIG* tableConfig, const TVXLM_DATABASE_CONFIG* databaseConfig);

// ---- Slots ----------------------------------------------------------------

// 0 for a name that is not null, not empty and shorter than limit;
// otherwise 2 with reason 38, 36 or 37 and argNo as detail.
TVXLM_RETURN TvxlmCheckNameParameter(const char* name, size_t limit, int32_t argNo, TVXLM_LOCK_ERROR* error);

// The slot of that name (case matters), or null with result 0. No latch.
TVXLM_RETURN TvxlmFindDatabase(TVXLM_LOCK_TABLE* table, const char* name, TVXLM_LT_DATABASE** db,
                               TVXLM_LOCK_ERROR* error);
TVXLM_RETURN TvxlmFindIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, const char* name,
                            TVXLM_LT_INDEX** index, TVXLM_LOCK_ERROR* error);

// The slot of that name, claiming the first free one (reason 10 or 11 when
// there is none). Scans once without the latch and again under it, so two
// processes asking for one new name end in the same slot.
TVXLM_RETURN TvxlmFindOrAddDatabase(TVXLM_LOCK_TABLE* table, const char* name, TVXLM_LT_DATABASE** db,
                                    TVXLM_LOCK_ERROR* error);
TVXLM_RETURN TvxlmFindOrAddIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, const char* name,
                                 TVXLM_LT_INDEX** index, TVXLM_LOCK_ERROR* error);

// Zero the 16 bytes of a lock info (an entry keeps its number).
void TvxlmClearLockEntry(TVXLM_LT_ENTRY* entry);
void TvxlmClearLockInfo(TVXLM_LT_LOCKINFO* info);

// Remove every lock of an index (under its index latch) or of a database
// (its lock under the database latch, then each named index under its own
// latch, one latch at a time); the names stay. Null does nothing.
void TvxlmClearAllLocksForIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index);
void TvxlmClearAllLocksForDatabase(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db);

// Clear as above and free the slot: an index name under its database latch,
// a database name under the table latch once its indexes are destroyed.
// Null does nothing. Result 0.
TVXLM_RETURN TvxlmDestroyIndexEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index, TVXLM_LOCK_ERROR* error);
TVXLM_RETURN TvxlmDestroyDatabaseEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db,
                                       TVXLM_LOCK_ERROR* error);

#endif
