// The other process of the lock tests: holds the exclusive lock of one index
// (U, upgraded to X) until its standard input ends, or counts the locks held
// in a database.
//   tvxcp_lock_child <instance> <database> <index>
//   tvxcp_lock_child <instance> <database>
// The first form prints "held" once it holds the lock, the second
// "locks <n>" (the database's B and R locks and every index's S, U, IX and X
// locks); both print "failed <step> <reason>" otherwise.
#include <stdio.h>
#include <unistd.h>

#include "tvxlm.h"

namespace {

int countLocks(void* service, const char* database) {
    TVXLM_LOCK_STATUS* status = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    if (TvxGetLockingStatus(service, database, nullptr, &status, &e) != TVXLM_RC_OK) {
        printf("failed status %d\n", e.reasonCode);
        return 1;
    }
    unsigned n = 0;
    if (status->pDatabase != nullptr)
        n += (status->pDatabase->pBLock != nullptr) + (status->pDatabase->pRLock != nullptr);
    for (uint32_t i = 0; i < status->uIndexCount; ++i) {
        const TVXLM_STATUS_INDEX& x = status->pIndexes[i];
        n += x.SLockCount + (x.pULock != nullptr) + (x.pIXLock != nullptr) + (x.pXLock != nullptr);
    }
    TvxFreeStatusMemory(status);
    printf("locks %u\n", n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    alarm(120);
    void* service = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    if (TvxGetLockingService(argv[1], "TEXT", &service, &e) != TVXLM_RC_OK) {
        printf("failed attach %d\n", e.reasonCode);
        return 1;
    }
    if (argc == 3) {
        const int rc = countLocks(service, argv[2]);
        TvxDiscardLockingService(&service, &e);
        return rc;
    }
    TVXLM_LOCK_ID u{}, x{};
    if (TvxGetIndexLockFastSwitch(service, argv[2], argv[3], TVXLM_LOCK_U, false, "", &u, &e) !=
            TVXLM_RC_OK ||
        TvxUpgradeIndexLock(service, &u, TVXLM_LOCK_X, "", &x, &e) != TVXLM_RC_OK) {
        printf("failed lock %d\n", e.reasonCode);
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    TvxReleaseLock(service, &x, &e);
    TvxReleaseLock(service, &u, &e);
    TvxDiscardLockingService(&service, &e);
    return 0;
}
