// The lock table's layout and its slots: claiming, finding, clearing and
// freeing database and index slots.
#include <stdio.h>
#include <string.h>

#include "tvxlm_table.h"

namespace {

// Builds the lock table in one block of memory and looks after its named slots.
// TvxlmComputeTableSize decides whether the dimensions fit, and TvxlmLayoutTable then writes the
// header, slots and free lists that the later calls rely on. A lookup scans names without a latch;
// a claim scans again under the latch of the table or database and publishes the name last.
// Destroying runs the other way: locks are cleared under the index or database latch, that latch
// is released, and only then is the name freed under the latch that guards claims.
constexpr char kEyeCatcher[] = "aaaaaa";
constexpr uint64_t kMarker = 99999999;

// A name is claimed with its first byte last, so that a reader without the
// latch sees either a free slot or the whole name.
void writeName(char* field, size_t fieldSize, const char* name) {
    // The name must have at least one character, or n - 1 would wrap round; findOrAdd checks it
    // before a claim. For "abc" bytes 1 and 2 are copied, byte 3 onwards is zeroed and 'a' is
    // stored last. The zeroing matters because freeName clears only the first byte, so the tail of
    // a longer earlier name would otherwise show through.
    const size_t n = strlen(name);
    memcpy(field + 1, name + 1, n - 1);
    memset(field + n, 0, fieldSize - n);
    __atomic_store_n(field, name[0], __ATOMIC_RELEASE);
}

void freeName(char* field) { __atomic_store_n(field, '\0', __ATOMIC_RELEASE); }

// The acquire load pairs with the release store in writeName: whoever sees a first byte also sees
// the rest of the name and the latch name written before it.
bool isNamed(const char* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE) != '\0'; }

bool nameIs(const char* field, size_t fieldSize, const char* name) {
    return isNamed(field) && strncmp(field, name, fieldSize) == 0;
}

// Cuts text to fieldSize - 1 characters and ends it with a zero byte, so a service name keeps at
// most 5 characters in its 6-byte field. Null is stored as an empty name.
void copyCut(char* field, size_t fieldSize, const char* text) {
    if (text == nullptr) text = "";
    snprintf(field, fieldSize, "%s", text);
}

TVXLM_LT_DATABASE* scanDatabases(TVXLM_LOCK_TABLE* table, const char* name) {
    // The scan does not stop at the first free slot, because freed slots leave gaps before named
    // ones.
    for (uint32_t d = 0; d < table->config.maxDatabases; ++d) {
        TVXLM_LT_DATABASE* db = TvxlmDatabaseSlot(table, d);
        if (nameIs(db->databaseName, sizeof db->databaseName, name)) return db;
    }
    return nullptr;
}

TVXLM_LT_INDEX* scanIndexes(TVXLM_LOCK_TABLE* table, const TVXLM_LT_DATABASE* db, const char* name) {
    for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
        TVXLM_LT_INDEX* index = TvxlmIndexSlot(table, db, i);
        if (nameIs(index->indexName, sizeof index->indexName, name)) return index;
    }
    return nullptr;
}

// The database whose block of index entries holds index.
TVXLM_LT_DATABASE* databaseOf(TVXLM_LOCK_TABLE* table, const TVXLM_LT_INDEX* index) {
    // This rests on the index blocks lying in database order without gaps. With 4 indexes per
    // database a block is 4 x 372 = 1488 bytes, so an index 1860 bytes into the array belongs to
    // slot 1860 / 1488 = 1, the second database.
    const uint64_t block = uint64_t{table->config.maxIndexesPerDatabase} * sizeof(TVXLM_LT_INDEX);
    const uint64_t slot = (TvxlmComputeIndexOffset(table, index) - table->indexOffset) / block;
    return TvxlmDatabaseSlot(table, static_cast<uint32_t>(slot));
}

// Every lock of the index gone, the free list 0, 1, 2, ...; the caller
// holds the index latch (or owns the table alone).
void resetIndexLocks(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index) {
    for (uint32_t k = 0; k < table->config.maxLocksPerIndex; ++k) {
        TVXLM_LT_ENTRY* entry = TvxlmLockEntry(table, index, k);
        TvxlmClearLockEntry(entry);
        TvxlmFreeListElement(table, index, k)->entryNo = k;
    }
    index->uLockCnt = 0;
    TvxlmStore(index->uSLockCnt, 0);
    TvxlmStore(index->state, 0);
    index->updateStatusLength = 0;
    // Position 0 makes the whole list free again, which matches the lock count of 0 that the
    // table's invariants ask for.
    index->uFreePos = 0;
}

// Runs change under a latch of the table. Clearing and freeing wait until
// the latch is granted; only a server session's cancel (tvxsync.h) ends the
// wait, and then nothing is changed.
template <typename Change>
void underLatch(TVXLM_LOCK_TABLE* table, TvxLatchMem* latchMem, Change change) {
    TvxLatch latch(latchMem);
    if (!latch.requestExclusive(static_cast<int32_t>(table->config.latchTimeout))) return;
    change();
    latch.releaseExclusive();
}

// Clears the database lock, then hands each named index slot to each.
template <typename Each>
void forDatabaseAndIndexes(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, Each each) {
    // each runs after this latch is released, so it may take the index latch or the database latch
    // itself, as TvxlmDestroyIndexEntry does.
    underLatch(table, &db->latch, [&] { TvxlmClearLockInfo(&db->lockInfo); });
    for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
        TVXLM_LT_INDEX* index = TvxlmIndexSlot(table, db, i);
        if (isNamed(index->indexName)) each(index);
    }
}

// Claims a slot by name under the latch of what holds the slots: the shared
// steps of TvxlmFindOrAddDatabase and TvxlmFindOrAddIndex. scan finds a
// named slot, claim takes a free one (null when there is none).
template <typename Slot, typename Scan, typename Claim>
TVXLM_RETURN findOrAdd(TvxLatchMem* latchMem, uint32_t latchTimeout, const char* name, size_t limit,
                       int32_t argNo, int32_t fullReason, Slot** out, Scan scan, Claim claim,
                       TVXLM_LOCK_ERROR* error) {
    TvxLatch latch(latchMem);
    if (latch.ivErrorState != 0) return TvxlmFail(error, 34, static_cast<int32_t>(latch.ivErrorState));
    // The name is checked before the first scan, since scan and claim use it as a non-empty string
    // that fits its field.
    if (TvxlmCheckNameParameter(name, limit, argNo, error) != TVXLM_RC_OK) return TVXLM_RC_ERROR;
    if (Slot* found = scan()) {
        *out = found;
        return TVXLM_RC_OK;
    }
    if (!latch.requestExclusive(static_cast<int32_t>(latchTimeout))) return TvxlmFail(error, 35);
    Slot* slot = scan();
    if (slot == nullptr) slot = claim();
    latch.releaseExclusive();
    if (slot == nullptr) return TvxlmFail(error, fullReason);
    *out = slot;
    return TVXLM_RC_OK;
}

}  // namespace

TVXLM_RETURN TvxlmComputeTableSize(const TVXLM_TABLE_CONFIG* config, int32_t* size, TVXLM_LOCK_ERROR* error) {
    if (config == nullptr || size == nullptr) return TvxlmFail(error, 38);
    const uint64_t d = config->maxDatabases;
    const uint64_t di = d * config->maxIndexesPerDatabase;
    // Each factor is below 2^32, so the products of two fit; the product of
    // three is formed only when it cannot overflow.
    const uint64_t limit = INT32_MAX;
    // Dividing avoids forming the product: with di = 1048576 and 4096 locks per index, limit /
    // 4096 is 524287, so the request is refused. Zero locks per index skip the division. Once this
    // passes, the sum below cannot overflow 64 bits.
    if (di > limit || (config->maxLocksPerIndex != 0 && di > limit / config->maxLocksPerIndex))
        return TvxlmFail(error, 19);
    // For 2 databases, 3 indexes each and 10 locks per index this gives 616 + 2 x 508 + 6 x 372 +
    // 60 x 24 = 5304 bytes.
    const uint64_t bytes =
        sizeof(TVXLM_LOCK_TABLE) + sizeof(TVXLM_LT_DATABASE) * d + sizeof(TVXLM_LT_INDEX) * di +
        (sizeof(TVXLM_LT_ENTRY) + sizeof(TVXLM_LT_FREELIST_ENTRY)) * di * config->maxLocksPerIndex;
    if (bytes > limit) return TvxlmFail(error, 19);
    *size = static_cast<int32_t>(bytes);
    return TVXLM_RC_OK;
}

// The dimensions must have passed TvxlmComputeTableSize, which keeps the block below 2^31 bytes;
// the 32-bit offsets depend on that. The order counts too: the slot helpers read databaseOffset,
// indexOffset, entryOffset and freeListOffset from the table itself, so each is written before the
// first call that uses it.
void TvxlmLayoutTable(void* memory, const char* instanceName, const char* serviceName, const char* mutexName,
                      const TVXLM_TABLE_CONFIG* tableConfig, const TVXLM_DATABASE_CONFIG* databaseConfig) {
    const uint32_t dbs = tableConfig->maxDatabases;
    const uint32_t idxs = tableConfig->maxIndexesPerDatabase;
    const uint32_t locks = tableConfig->maxLocksPerIndex;
    const uint64_t dbBytes = uint64_t{sizeof(TVXLM_LT_DATABASE)} * dbs;
    const uint64_t idxBytes = uint64_t{sizeof(TVXLM_LT_INDEX)} * dbs * idxs;
    const uint64_t lockBytes =
        uint64_t{sizeof(TVXLM_LT_ENTRY) + sizeof(TVXLM_LT_FREELIST_ENTRY)} * dbs * idxs * locks;
    memset(memory, 0, sizeof(TVXLM_LOCK_TABLE) + dbBytes + idxBytes + lockBytes);

    auto* table = static_cast<TVXLM_LOCK_TABLE*>(memory);
    copyCut(table->mutexName, sizeof table->mutexName, mutexName);
    memcpy(table->eyeCatcher, kEyeCatcher, sizeof kEyeCatcher);
    table->marker = kMarker;
    copyCut(table->instanceName, sizeof table->instanceName, instanceName);
    copyCut(table->serviceName, sizeof table->serviceName, serviceName);
    table->config = *tableConfig;
    table->databaseOffset = sizeof(TVXLM_LOCK_TABLE);
    table->indexOffset = static_cast<uint32_t>(table->databaseOffset + dbBytes);
    table->lockAreaOffset = static_cast<uint32_t>(table->indexOffset + idxBytes);

    const uint32_t lockBlock = (sizeof(TVXLM_LT_ENTRY) + sizeof(TVXLM_LT_FREELIST_ENTRY)) * locks;
    uint32_t lockOffset = table->lockAreaOffset;
    for (uint32_t d = 0; d < dbs; ++d) {
        TVXLM_LT_DATABASE* db = TvxlmDatabaseSlot(table, d);
        db->slotNo = d;
        db->config = *databaseConfig;
        db->indexOffset = table->indexOffset + d * idxs * static_cast<uint32_t>(sizeof(TVXLM_LT_INDEX));
        for (uint32_t i = 0; i < idxs; ++i) {
            TVXLM_LT_INDEX* index = TvxlmIndexSlot(table, db, i);
            index->slotNo = i;
            index->entryOffset = lockOffset;
            index->freeListOffset = lockOffset + locks * static_cast<uint32_t>(sizeof(TVXLM_LT_ENTRY));
            for (uint32_t k = 0; k < locks; ++k) {
                TvxlmLockEntry(table, index, k)->entryNo = k;
                TvxlmFreeListElement(table, index, k)->entryNo = k;
            }
            // Runs on across databases, so the blocks follow each other without gaps. With 2
            // databases, 3 indexes and 10 locks the lock area starts at 3864 and a block has 240
            // bytes; the last index gets 3864 + 5 x 240 = 5064, its free list 5264, and the area
            // ends at 5304, the size of the table.
            lockOffset += lockBlock;
        }
    }
}

TVXLM_RETURN TvxlmCheckNameParameter(const char* name, size_t limit, int32_t argNo, TVXLM_LOCK_ERROR* error) {
    if (name == nullptr) return TvxlmFail(error, 38, argNo);
    if (name[0] == '\0') return TvxlmFail(error, 36, argNo);
    // strnlen reads at most limit bytes, so the name need not end within them. With the index
    // limit of 19 a name of 18 characters passes and one of 19 gets reason 37.
    if (strnlen(name, limit) >= limit) return TvxlmFail(error, 37, argNo);
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxlmFindDatabase(TVXLM_LOCK_TABLE* table, const char* name, TVXLM_LT_DATABASE** db,
                               TVXLM_LOCK_ERROR* error) {
    *db = nullptr;
    if (TvxlmCheckNameParameter(name, TVXLM_DATABASE_NAME_LIMIT, 1, error) != TVXLM_RC_OK)
        return TVXLM_RC_ERROR;
    *db = scanDatabases(table, name);
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxlmFindIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, const char* name,
                            TVXLM_LT_INDEX** index, TVXLM_LOCK_ERROR* error) {
    *index = nullptr;
    if (db == nullptr) return TvxlmFail(error, 38, 11);
    if (TvxlmCheckNameParameter(name, TVXLM_INDEX_NAME_LIMIT, 2, error) != TVXLM_RC_OK) return TVXLM_RC_ERROR;
    *index = scanIndexes(table, db, name);
    return TVXLM_RC_OK;
}

TVXLM_RETURN TvxlmFindOrAddDatabase(TVXLM_LOCK_TABLE* table, const char* name, TVXLM_LT_DATABASE** db,
                                    TVXLM_LOCK_ERROR* error) {
    *db = nullptr;
    auto scan = [&] { return scanDatabases(table, name); };
    auto claim = [&]() -> TVXLM_LT_DATABASE* {
        for (uint32_t d = 0; d < table->config.maxDatabases; ++d) {
            TVXLM_LT_DATABASE* slot = TvxlmDatabaseSlot(table, d);
            if (isNamed(slot->databaseName)) continue;
            // Formatted aside: the compiler cannot tell the slot from the table's names.
            char latch[sizeof slot->latchName];
            snprintf(latch, sizeof latch, "%s.%s.%s.LATCH", table->instanceName, table->serviceName, name);
            memcpy(slot->latchName, latch, sizeof latch);
            writeName(slot->databaseName, sizeof slot->databaseName, name);
            return slot;
        }
        return nullptr;
    };
    return findOrAdd(&table->latch, table->config.latchTimeout, name, TVXLM_DATABASE_NAME_LIMIT, 1, 10, db,
                     scan, claim, error);
}

TVXLM_RETURN TvxlmFindOrAddIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db, const char* name,
                                 TVXLM_LT_INDEX** index, TVXLM_LOCK_ERROR* error) {
    *index = nullptr;
    if (db == nullptr) return TvxlmFail(error, 38, 11);
    auto scan = [&] { return scanIndexes(table, db, name); };
    auto claim = [&]() -> TVXLM_LT_INDEX* {
        for (uint32_t i = 0; i < table->config.maxIndexesPerDatabase; ++i) {
            TVXLM_LT_INDEX* slot = TvxlmIndexSlot(table, db, i);
            if (isNamed(slot->indexName)) continue;
            char latch[sizeof slot->latchName];
            // The longest parts just fit: 128 + 5 + 128 + 18 characters, three dots, .LATCH and
            // the closing zero byte make 289, the size of latchName.
            snprintf(latch, sizeof latch, "%s.%s.%s.%s.LATCH", table->instanceName, table->serviceName,
                     db->databaseName, name);
            memcpy(slot->latchName, latch, sizeof latch);
            writeName(slot->indexName, sizeof slot->indexName, name);
            return slot;
        }
        return nullptr;
    };
    return findOrAdd(&db->latch, table->config.latchTimeout, name, TVXLM_INDEX_NAME_LIMIT, 2, 11, index, scan,
                     claim, error);
}

void TvxlmClearLockEntry(TVXLM_LT_ENTRY* entry) { TvxlmClearLockInfo(&entry->lockInfo); }

void TvxlmClearLockInfo(TVXLM_LT_LOCKINFO* info) {
    TvxlmStore(info->mode, 0);
    info->processId = 0;
    info->threadId = 0;
    info->reserved = 0;
    memset(info->holderStart, 0, sizeof info->holderStart);
}

void TvxlmClearAllLocksForIndex(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index) {
    if (index == nullptr) return;
    underLatch(table, &index->latch, [&] { resetIndexLocks(table, index); });
}

void TvxlmClearAllLocksForDatabase(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db) {
    if (db == nullptr) return;
    forDatabaseAndIndexes(table, db,
                          [&](TVXLM_LT_INDEX* index) { TvxlmClearAllLocksForIndex(table, index); });
}

TVXLM_RETURN TvxlmDestroyIndexEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_INDEX* index, TVXLM_LOCK_ERROR* error) {
    if (index == nullptr) return TVXLM_RC_OK;
    // The locks go first, since a later claim writes only the two names and takes the counters and
    // the free list as it finds them. The index latch is released again before the database latch
    // is requested.
    TvxlmClearAllLocksForIndex(table, index);
    underLatch(table, &databaseOf(table, index)->latch, [&] {
        freeName(index->indexName);
        index->latchName[0] = '\0';
    });
    return TVXLM_RC_OK;
}

// The name goes last: a slot that another process may claim again holds no
// lock and no index of its earlier life.
TVXLM_RETURN TvxlmDestroyDatabaseEntry(TVXLM_LOCK_TABLE* table, TVXLM_LT_DATABASE* db,
                                       TVXLM_LOCK_ERROR* error) {
    if (db == nullptr) return TVXLM_RC_OK;
    forDatabaseAndIndexes(table, db,
                          [&](TVXLM_LT_INDEX* index) { TvxlmDestroyIndexEntry(table, index, error); });
    // Claims test database names under this same latch, so none can take the slot while its names
    // are being cleared.
    underLatch(table, &table->latch, [&] {
        freeName(db->databaseName);
        db->latchName[0] = '\0';
    });
    return TVXLM_RC_OK;
}
