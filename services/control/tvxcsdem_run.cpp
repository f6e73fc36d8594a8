// tvxcsdem's main routine: the argument list, the scheduler latch, one
// function under it, the error file, and the release of the latch after
// "stop".
#include <ctype.h>

#include <memory>
#include <string>

#include "control_common.h"
#include "tvxcsdem.h"
#include "tvxdimpl.h"
#include "tvxdist.h"
#include "tvxsync.h"
#include "win/win_file.h"

namespace {

using tvxcontrol::holdsError;

constexpr uint64_t kMain = 0x1B000C11;
constexpr uint64_t kReadArguments = 0x1B000C12;
constexpr uint64_t kCheckRunning = 0x1B000C13;
constexpr uint64_t kTakeLatch = 0x1B000C14;
constexpr uint64_t kFunction = 0x1B000C15;

constexpr int32_t kLatchSeconds = 60;
constexpr uint32_t kStopPauseMs = 1000;
constexpr int32_t kRetakeSeconds = 1;

const char* const kNoSchedule = "NONE";

// The six values of a run.
struct Options {
    std::string instance, function, database, index, frequency, commandLine;
};

// Opens the latch, else creates it, else closes, destroys and creates it
// once more; then requests it for 60 seconds. 183 (reason 1 or 2), logged.
uint32_t takeLatch(TvxSemaphoreMutex& latch, bool& held, TvxError& error) {
    held = false;
    latch.open();
    if (latch.ivErrorState != 0) latch.create();
    if (latch.ivErrorState != 0) {
        latch.close();
        latch.destroy();
        latch.create();
    }
    if (latch.ivErrorState != 0) {
        error.setTvxError(183, kTakeLatch, 1);
        error.trace(true);
        return 1;
    }
    latch.request(kLatchSeconds);
    if (latch.ivErrorState != 0) {
        error.setTvxError(183, kTakeLatch, 2);
        error.trace(true);
        latch.close();
        latch.destroy();
        return 1;
    }
    held = true;
    return 0;
}

uint32_t runFunction(const Options& options, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kFunction, result);
    if (options.function == "change")
        result = TvxDemonResource::sendSchedulerCommand(options.instance, options.function, options.database,
                                                        options.index, options.frequency, options.commandLine,
                                                        error);
    else if (options.function == "check")
        result = checkSchedulerRunning(options.instance, error);
    // "start", "stop" and any other value do nothing beyond the latch.
    return result;
}

// Lets a run that waits for the latch in, then takes it back once more to
// end this process's hold; a run that took it meanwhile keeps it.
void releaseAfterStop(TvxSemaphoreMutex& latch) {
    latch.release();
    winSleep(kStopPauseMs);
    latch.request(kRetakeSeconds);
    if (latch.ivErrorState == 0) latch.release();
    latch.close();
    if (latch.ivErrorState == 0) latch.destroy();
}

}  // namespace

std::string schedulerLatchName(const std::string& instanceName) {
    if (instanceName.empty()) return "KQV.SCHEDULER.LATCH";
    std::string name = instanceName;
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name + ".SCHEDULER.LATCH";
}

unsigned readSchedulerArguments(int argc, char* argv[], std::string& instanceName, std::string& function,
                                std::string& databaseName, std::string& indexIdentifier,
                                std::string& updateFrequency, std::string& commandLine, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kReadArguments, result);
    if (hostTraceMask() != 0) {
        std::string words;
        for (int i = 0; i < argc; ++i) words += std::string(argv[i] ? argv[i] : "") + " ";
        hostTraceData(kReadArguments, 1, 1, words.size(), words.data(), 0, nullptr);
    }

    TvxArguments arguments(argc, argv, error);
    result = arguments.getParameter("-i", instanceName, error) != 0 ||
             arguments.getParameter("-f", function, error) != 0;
    if (result == 0 && function == "change") {
        result = arguments.getParameter("-d", databaseName, error) != 0 ||
                 arguments.getParameter("-x", indexIdentifier, error) != 0 ||
                 arguments.getParameter("-uf", updateFrequency, error) != 0 ||
                 (updateFrequency != kNoSchedule && arguments.getParameter("-cmd", commandLine, error) != 0);
    }
    if (result != 0) {
        for (const std::string* value :
             {&instanceName, &function, &databaseName, &indexIdentifier, &updateFrequency, &commandLine})
            TvxErrorAddTraceString(value->c_str(), &error.ivErrorInfo);
        error.trace(true);
    }
    return result;
}

unsigned checkSchedulerRunning(const std::string& instanceName, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(kCheckRunning, result);
    TvxDemonResource channel(instanceName);
    uint32_t code = 0;
    if (channel.openMemory(code) == 0) {
        channel.closeMemory(error);
        return result;
    }
    if (code == kDemonNoBlock) {
        error.setTvxError(184, kCheckRunning, 1);
    } else {
        error.setTvxError(183, kCheckRunning, 2);
        error.trace(true);
    }
    return result = 1;
}

int tvxcsdemMain(int argc, char* argv[]) {
    uint32_t result = 0;
    Options options;
    TvxError error;
    try {
        tvxcontrol::traceBuildStamp(kMain);
        TvxFunctionTrace trace(kMain, result);
        TvxArguments arguments(argc, argv, error);
        bool held = false;
        // The front may go: the kernel mutex, and a hold on it, stay with
        // the process, which frees them as it ends.
        std::unique_ptr<TvxSemaphoreMutex> latch;
        if (holdsError(error)) {
            result = 1;
        } else {
            result = readSchedulerArguments(argc, argv, options.instance, options.function, options.database,
                                            options.index, options.frequency, options.commandLine, error);
        }
        if (result == 0) {
            latch = std::make_unique<TvxSemaphoreMutex>(schedulerLatchName(options.instance).c_str());
            result = takeLatch(*latch, held, error);
        }
        if (held) result = runFunction(options, error);
        const uint32_t written = arguments.setErrorInformation(error);
        if (result == 0) result = written;
        if (held && options.function == "stop") releaseAfterStop(*latch);
    } catch (...) {
        result = 1;
        error.setTvxError(103, kMain, 3);
        error.trace(true);
        tvxcontrol::writeAfterException(argc, argv, error);
    }
    return static_cast<int>(result);
}
