// The other process of the contention test: maps the table file and takes
// and releases S and U locks in a loop. Beside the table the file holds one
// owner word per lock entry of the index, which each holder claims while it
// holds the entry, so a lock handed out twice shows at once.
//   lm_child <file> <iterations> <seed>
// Prints "done <granted> <refused> <faults>".
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tvxlm_lockops.h"
#include "tvxlm_table.h"

namespace {

void yieldInstead(int32_t) { sched_yield(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    alarm(120);  // a table that a fault left blocked ends the child, not the test run
    const int fd = open(argv[1], O_RDWR);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 2;
    void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return 2;
    auto* table = static_cast<TVXLM_LOCK_TABLE*>(map);
    const long iterations = atol(argv[2]);
    unsigned seed = static_cast<unsigned>(atol(argv[3]));
    TvxlmSetSleepFunction(yieldInstead);

    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LT_DATABASE* db = nullptr;
    TVXLM_LT_INDEX* index = nullptr;
    if (TvxlmFindOrAddDatabase(table, "CONTENDED", &db, &e) != TVXLM_RC_OK ||
        TvxlmFindOrAddIndex(table, db, "IX", &index, &e) != TVXLM_RC_OK)
        return 3;
    auto* owners =
        reinterpret_cast<uint32_t*>(static_cast<char*>(map) + st.st_size) - table->config.maxLocksPerIndex;
    const uint32_t me = static_cast<uint32_t>(getpid());

    long granted = 0, refused = 0, faults = 0;
    for (long i = 0; i < iterations; ++i) {
        const uint32_t mode = rand_r(&seed) % 4 == 0 ? TVXLM_LOCK_U : TVXLM_LOCK_S;
        TVXLM_LOCK_ID id{};
        if (TvxlmLockIndex(table, db, index, mode, false, &id, &e) != TVXLM_RC_OK) {
            ++refused;
            continue;
        }
        ++granted;
        uint32_t free = 0;
        if (!__atomic_compare_exchange_n(&owners[id.entryNo], &free, me, false, __ATOMIC_SEQ_CST,
                                         __ATOMIC_SEQ_CST))
            ++faults;
        // A U holder is alone in its mode.
        if (mode == TVXLM_LOCK_U) {
            uint32_t us = 0;
            for (uint32_t k = 0; k < table->config.maxLocksPerIndex; ++k)
                if (__atomic_load_n(&TvxlmLockEntry(table, index, k)->lockInfo.mode, __ATOMIC_RELAXED) ==
                    TVXLM_LOCK_U)
                    ++us;
            if (us != 1) ++faults;
        }
        if (rand_r(&seed) % 2 == 0) sched_yield();
        uint32_t mine = me;
        if (!__atomic_compare_exchange_n(&owners[id.entryNo], &mine, 0, false, __ATOMIC_SEQ_CST,
                                         __ATOMIC_SEQ_CST))
            ++faults;
        if (TvxlmReleaseLock(table, &id, &e) != TVXLM_RC_OK) ++faults;
    }
    printf("done %ld %ld %ld\n", granted, refused, faults);
    return 0;
}
