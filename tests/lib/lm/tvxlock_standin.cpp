// A stand-in for the instance service in tests: the shared-memory holder on
// a thread and the lock service "TEXT" of the instance, on the partition of
// XDQNODE.
//
//   tvxlock_standin <instance name> [<configuration file> [shared-holder]]
//
// The configuration file defaults to xdqext/xdqextlm.cfg in the instance
// directory. The program starts the holder, waits for it (at most 100 tests
// 100 ms apart), starts the lock service, discards its handle (the holder
// keeps the table) and prints "ready". It then serves until its standard
// input reads "stop" or ends, stops the lock service and the holder, prints
// "stopped <result> <reason> <detail>" and ends with 0. A start that fails
// prints "failed <result> <reason> <detail>" ("failed holder" without a
// holder) and ends with 1.
//
// The holder's channel is named for the instance alone, so one holder
// serves every partition of the instance, as the holder of a machine's
// primary partition does: with "shared-holder" the program starts none and
// uses the one that runs (another stand-in's, started before it and stopped
// after it).
#include <stdio.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "host/host_paths.h"
#include "tvxlm.h"
#include "tvxshmhl.h"

namespace {

constexpr const char* kService = "TEXT";

void report(const char* what, TVXLM_RETURN rc, const TVXLM_LOCK_ERROR& error) {
    std::cout << what << " " << rc << " " << error.reasonCode << " " << error.systemCode << std::endl;
}

std::string defaultConfiguration() {
    char path[4096];
    if (hostInstancePath(-1, path, sizeof path) != 0) return std::string();
    return std::string(path) + "/xdqext/xdqextlm.cfg";
}

bool waitForHolder(const char* instance) {
    for (int sleeps = 0;; ++sleeps) {
        if (shmHolderIsUp(instance)) return true;
        if (sleeps == 100) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TVXLM_RETURN stopService(const char* instance, TVXLM_LOCK_ERROR& error) {
    void* handle = nullptr;
    TVXLM_RETURN rc = TvxGetLockingService(instance, kService, &handle, &error);
    if (rc == TVXLM_RC_OK) rc = TvxStopLockingService(TVXLM_STOP_FORCE{0}, &handle, &error);
    TVXLM_LOCK_ERROR ignored{0, 0};
    if (handle != nullptr) TvxDiscardLockingService(&handle, &ignored);
    return rc;
}

// The holder this program started, if any.
void stopHolder(const char* instance, std::thread& holder) {
    if (!holder.joinable()) return;
    if (stopTvxShmHolder(instance) == 0)
        holder.join();
    else
        holder.detach();
}

}  // namespace

int main(int argc, char** argv) {
    const bool shared = argc == 4 && std::string(argv[3]) == "shared-holder";
    if (argc < 2 || argc > 4 || (argc == 4 && !shared)) {
        fprintf(stderr, "usage: tvxlock_standin <instance name> [<configuration file> [shared-holder]]\n");
        return 2;
    }
    std::string instance = argv[1];
    const std::string configuration = argc >= 3 ? argv[2] : defaultConfiguration();

    std::thread holder;
    if (!shared) holder = std::thread(runTvxShmHolder, static_cast<void*>(instance.data()));
    TVXLM_LOCK_ERROR error{0, 0};
    if (shared ? !shmHolderIsUp(instance.c_str()) : !waitForHolder(instance.c_str())) {
        std::cout << "failed holder" << std::endl;
        stopHolder(instance.c_str(), holder);
        return 1;
    }
    void* handle = nullptr;
    TVXLM_RETURN rc =
        TvxStartLockingService(instance.c_str(), kService, configuration.c_str(), &handle, &error);
    TVXLM_LOCK_ERROR discardError{0, 0};
    if (handle != nullptr) TvxDiscardLockingService(&handle, &discardError);
    if (rc != TVXLM_RC_OK) {
        report("failed", rc, error);
        stopHolder(instance.c_str(), holder);
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line) && line != "stop") {
    }
    rc = stopService(instance.c_str(), error);
    report("stopped", rc, error);
    stopHolder(instance.c_str(), holder);
    return 0;
}
