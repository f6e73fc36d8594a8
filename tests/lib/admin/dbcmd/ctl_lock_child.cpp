// A process that holds one index lock of the lock service "TEXT":
//
//   ctl_lock_child <instance> <database> <index> S|U [<inserted> <updated> <deleted> <kind>]
//
// A U lock publishes the four numbers as its update status. The program
// prints "held" (or "failed <result> <reason>"), keeps the lock until its
// standard input gives a line or ends, then lets it go and ends with 0.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tvxlm.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 9) return 2;
    const std::string mode = argv[4];
    void* handle = nullptr;
    TVXLM_LOCK_ERROR error{0, 0};
    TVXLM_LOCK_ID lock{};
    TVXLM_RETURN rc = TvxGetLockingService(argv[1], "TEXT", &handle, &error);
    if (rc == TVXLM_RC_OK)
        rc = TvxGetIndexLockFastSwitch(handle, argv[2], argv[3], mode == "U" ? TVXLM_LOCK_U : TVXLM_LOCK_S,
                                       false, "", &lock, &error);
    if (rc == TVXLM_RC_OK && argc == 9) {
        const int32_t status[4] = {std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                                   std::atoi(argv[8])};
        rc = TvxWriteUpdateStatus(handle, &lock, status, sizeof status, &error);
    }
    if (rc != TVXLM_RC_OK) {
        std::cout << "failed " << rc << " " << error.reasonCode << std::endl;
        return 1;
    }
    std::cout << "held" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    // A lock that CONTROL CLEAR ALL LOCKS removed names nothing any more.
    TvxReleaseLock(handle, &lock, &error);
    TvxDiscardLockingService(&handle, &error);
    return 0;
}
