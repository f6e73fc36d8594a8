// tvxprisc's main routine: the argument list, the dispatch on the function
// and the error file; the stop and the check of the partition's service.
#include <memory>
#include <string>

#include "control_common.h"
#include "tvxcache.h"
#include "tvxdist.h"
#include "tvxdlksv.h"
#include "tvxdsvc.h"
#include "tvxprisc.h"

namespace {

using tvxcontrol::holdsError;

constexpr uint64_t kMain = 0x1B000C01;
constexpr uint64_t kStop = 0x1B000C02;
constexpr uint64_t kCheck = 0x1B000C03;

// The service operations take no installation name from this program.
const std::string kNoInstallation;

// A lock-service stop whose outcome does not decide the result: its
// entries reach the trace, never the program's error object.
void stopLockingServiceAside(const std::string& instance) {
    TvxError aside;
    if (stopLockingService(instance, 1, aside) != 0) aside.trace(false);
}

// The failure path of the argument list: the values read before the failure
// as trace strings of the current entry, written to the trace and the log.
void reportArguments(TvxError& error, const std::string& instance, const std::string& function,
                     const std::string& force) {
    for (const std::string* value : {&instance, &function, &force})
        TvxErrorAddTraceString(value->c_str(), &error.ivErrorInfo);
    error.trace(true);
}

uint32_t runFunction(TvxArguments& arguments, TvxError& error) {
    std::string instance, function, force;
    uint32_t partition = 0;
    if (arguments.getParameter("-i", instance, error) != 0 ||
        arguments.getParameter("-f", function, error) != 0 ||
        arguments.getParameter("-n", partition, error) != 0) {
        reportArguments(error, instance, function, force);
        return 1;
    }
    // The services never run on named objects of another account's making.
    if (TvxErrorSetNamedObjectsRefusal(kMain, 50, &error.ivErrorInfo) != nullptr) {
        error.trace(true);
        return 1;
    }
    if (function == "start") return startInstanceService(kNoInstallation, instance, partition, error);
    if (function == "stop") {
        const bool forced = arguments.getParameter("-fo", force, error) == 0;
        if (!forced) error.reset();
        return stopInstancePartition(instance, partition, forced, error);
    }
    if (function == "check") return checkInstancePartition(instance, partition, error);
    return 0;
}

}  // namespace

uint32_t stopInstancePartition(const std::string& instance, uint32_t partition, bool force, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kStop, result);
    TvxGlobalSharedMemory directory(instance.c_str(), static_cast<int>(partition), error);
    // Not made, or not taken by the holder: the service does not hold its
    // directory, and the stop goes on.
    if (error.currentEntry().errorCode == 257) error.reset();
    if (directory.ivStartAddress == nullptr) {
        stopLockingServiceAside(instance);
        return result = stopInstanceService(kNoInstallation, instance, partition, error);
    }
    // The service's stop then leaves the lock service to this program.
    directory.setCmdLineOpFlag();
    if (force) {
        directory.close();
        stopLockingServiceAside(instance);
        return result = stopInstanceService(kNoInstallation, instance, partition, error);
    }
    if (!directory.isEmpty()) {
        error.setTvxError(261, kStop, 10);
        error.trace(false);
        directory.close();
        return result = 1;
    }
    TvxError lockError;
    if (stopLockingService(instance, 0, lockError) != 0) {
        if (lockError.currentEntry().errorCode == 187) {
            error = lockError;
            error.trace(false);
            directory.close();
            return result = 1;
        }
        lockError.trace(false);
    }
    directory.close();
    return result = stopInstanceService(kNoInstallation, instance, partition, error);
}

uint32_t checkInstancePartition(const std::string& instance, uint32_t partition, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kCheck, result);
    TvxGlobalSharedMemory directory(instance.c_str(), static_cast<int>(partition), error);
    if (!holdsError(error)) return result = checkLockingService(instance, error);
    error.reset();
    error.setTvxError(184, kCheck, 30);
    error.trace(false);
    return result = 1;
}

int tvxpriscMain(int argc, char* argv[]) {
    uint32_t result = 0;
    TvxError error;
    try {
        tvxcontrol::traceBuildStamp(kMain);
        TvxFunctionTrace trace(kMain, result);
        TvxArguments arguments(argc, argv, error);
        if (holdsError(error)) {
            reportArguments(error, "", "", "");
            result = 1;
        } else {
            result = runFunction(arguments, error);
        }
        const uint32_t written = arguments.setErrorInformation(error);
        if (result == 0) result = written;
    } catch (...) {
        result = 1;
        error.setTvxError(103, kMain, 40);
        error.trace(true);
        tvxcontrol::writeAfterException(argc, argv, error);
    }
    return static_cast<int>(result);
}
