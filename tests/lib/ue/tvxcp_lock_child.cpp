// The other process of the cost function's statistics test: holds the
// exclusive lock of one index (U, upgraded to X) until its standard input
// ends.
//   tvxcp_lock_child <instance> <database> <index>
// Prints "held" once it holds the lock, "failed <step> <reason>" otherwise.
#include <stdio.h>
#include <unistd.h>

#include "tvxlm.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    alarm(120);
    void* service = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    TVXLM_LOCK_ID u{}, x{};
    if (TvxGetLockingService(argv[1], "TEXT", &service, &e) != TVXLM_RC_OK) {
        printf("failed attach %d\n", e.reasonCode);
        return 1;
    }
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
