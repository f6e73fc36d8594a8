// Helpers of the lock manager tests: a lock table on the heap and a sleep
// that counts instead of waiting.
#ifndef TESTS_LIB_LM_LM_TEST_UTIL_H
#define TESTS_LIB_LM_LM_TEST_UTIL_H

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tvxlm_config.h"
#include "tvxlm_lockops.h"
#include "tvxlm_table.h"

namespace lmtest {

// A table laid out on heap memory with the given configuration.
class HeapTable {
public:
    explicit HeapTable(const TVXLM_TABLE_CONFIG* tableConfig = nullptr,
                       const TVXLM_DATABASE_CONFIG* dbConfig = nullptr) {
        TvxlmDefaultConfig(&ivTableConfig, &ivDbConfig);
        if (tableConfig != nullptr) ivTableConfig = *tableConfig;
        if (dbConfig != nullptr) ivDbConfig = *dbConfig;
        TVXLM_LOCK_ERROR e{0, 0};
        int32_t size = 0;
        if (TvxlmComputeTableSize(&ivTableConfig, &size, &e) != TVXLM_RC_OK) return;
        ivSize = static_cast<size_t>(size);
        ivMemory = aligned_alloc(64, (ivSize + 63) / 64 * 64);
        memset(ivMemory, 0x5A, ivSize);  // the layout must clear what it does not write
        TvxlmLayoutTable(ivMemory, "inst1", "TEXT", "INST1.TEXT.0000.LATCH", &ivTableConfig, &ivDbConfig);
    }
    ~HeapTable() { free(ivMemory); }
    HeapTable(const HeapTable&) = delete;
    HeapTable& operator=(const HeapTable&) = delete;

    TVXLM_LOCK_TABLE* table() const { return static_cast<TVXLM_LOCK_TABLE*>(ivMemory); }
    const unsigned char* bytes() const { return static_cast<const unsigned char*>(ivMemory); }
    size_t size() const { return ivSize; }

    TVXLM_LT_DATABASE* database(const char* name) {
        TVXLM_LT_DATABASE* db = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        TvxlmFindOrAddDatabase(table(), name, &db, &e);
        return db;
    }
    TVXLM_LT_INDEX* index(TVXLM_LT_DATABASE* db, const char* name) {
        TVXLM_LT_INDEX* index = nullptr;
        TVXLM_LOCK_ERROR e{0, 0};
        TvxlmFindOrAddIndex(table(), db, name, &index, &e);
        return index;
    }

private:
    TVXLM_TABLE_CONFIG ivTableConfig;
    TVXLM_DATABASE_CONFIG ivDbConfig;
    void* ivMemory = nullptr;
    size_t ivSize = 0;
};

// Replaces the sleep between attempts while it lives: records every sleep
// and runs onSleep (given the sleep's number, from 1) in its place.
class CountingSleep {
public:
    CountingSleep() {
        cvCurrent = this;
        ivPrevious = TvxlmSetSleepFunction(&CountingSleep::sleep);
    }
    ~CountingSleep() {
        TvxlmSetSleepFunction(ivPrevious);
        cvCurrent = nullptr;
    }
    CountingSleep(const CountingSleep&) = delete;
    CountingSleep& operator=(const CountingSleep&) = delete;

    std::vector<int32_t> sleeps;
    std::function<void(size_t)> onSleep;

private:
    static void sleep(int32_t milliSeconds) {
        cvCurrent->sleeps.push_back(milliSeconds);
        if (cvCurrent->onSleep) cvCurrent->onSleep(cvCurrent->sleeps.size());
    }
    static inline CountingSleep* cvCurrent = nullptr;
    TvxlmSleepFunction ivPrevious;
};

// The lock table's invariants for one index, as a text naming the first one broken
// ("" when all hold).
inline std::string indexInvariantBroken(TVXLM_LOCK_TABLE* table, const TVXLM_LT_INDEX* index) {
    const uint32_t locks = table->config.maxLocksPerIndex;
    uint32_t inUse = 0, sCount = 0, perMode[5] = {0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < locks; ++k) {
        const TVXLM_LT_ENTRY* e = TvxlmLockEntry(table, index, k);
        if (e->entryNo != k) return "entry number " + std::to_string(k);
        if (e->lockInfo.mode > 4) return "entry mode " + std::to_string(k);
        if (e->lockInfo.mode != 0) ++inUse;
        ++perMode[e->lockInfo.mode];
    }
    sCount = perMode[TVXLM_LOCK_S];
    if (index->uLockCnt != inUse || index->uFreePos != inUse) return "uLockCnt/uFreePos";
    std::vector<int> seen(locks, 0);
    for (uint32_t p = index->uFreePos; p < locks; ++p) {
        const uint32_t n = TvxlmFreeListElement(table, index, p)->entryNo;
        if (n >= locks || seen[n]++ != 0) return "free list duplicate";
        if (TvxlmLockEntry(table, index, n)->lockInfo.mode != 0) return "free list names a held entry";
    }
    if (index->uSLockCnt != sCount) return "uSLockCnt";
    const uint32_t expectState =
        (sCount > 0 ? 1u : 0u) | (perMode[2] ? 2u : 0u) | (perMode[3] ? 4u : 0u) | (perMode[4] ? 8u : 0u);
    if (index->state != expectState) return "state bits";
    if (perMode[2] > 1 || perMode[3] > 1 || perMode[4] > 1) return "more than one U, IX or X";
    return "";
}

}  // namespace lmtest

#endif
