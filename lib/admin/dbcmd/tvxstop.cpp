// STOP: the instance service on every partition, then the scheduler
// control program's stop, unless the service refused while in use.
#include "tvxstop.h"

#include "command_fail.h"
#include "dbcmd_run.h"
#include "tvxcmdin.h"
#include "tvxdist.h"
#include "tvxstart.h"
#include "tvxutil.h"

using namespace tvxdbcmd;
using tvxcmd::probeId;

namespace {

constexpr int32_t kNotRunning = 184;
constexpr int32_t kLocksHeld = 187;
constexpr int32_t kCachesActive = 261;
// The code of an error object that holds no error.
constexpr int32_t kClean = 1;

}  // namespace

TvxStopCommand::TvxStopCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivForce(input.ivForce) {}

// Through the base's constructor from another command, which raises the
// level and shares the connection.
TvxStopCommand::TvxStopCommand(const TvxStartCommand& start)
    : TvxClientCommand(static_cast<const TvxCommand&>(start)), ivForce(1) {}

TvxStopCommand::~TvxStopCommand() = default;

uint32_t TvxStopCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_STOP_EXECUTE), result);
    std::string instance;
    if ((result = TvxUtilities::getXDQInstance(instance, error)) != 0) {
        error.trace(true);
        return result;
    }
    ivInstanceName = instance;
    if ((result = checkInstance(error)) != 0 ||
        (getCommandLevel() == 0 && (result = checkAuthorization(error)) != 0)) {
        error.trace(false);
        return result;
    }

    result = stopMemoryHolder(error);
    const int32_t service = error.currentEntry().errorCode;
    if (service == kLocksHeld || service == kCachesActive) {
        error.trace(false);
        return result;
    }
    TvxError scheduler;
    const uint32_t stopped = stopScheduler(scheduler);
    const int32_t code = scheduler.currentEntry().errorCode;
    if (result == 0 || service == kNotRunning) {
        if (code != service && code != kClean) {
            result = stopped;
            error = scheduler;
        }
    } else if (stopped != 0) {
        scheduler.trace(false);
    }
    if (result != 0) error.trace(false);
    return result;
}

uint32_t TvxStopCommand::stopMemoryHolder(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_STOP_MEMORY_HOLDER), result);
    return result = runControlProgram(TVX_FN_STOP_MEMORY_HOLDER, getInstanceName(), "stop", ivForce == 1,
                                      true, error, [&](const TvxArguments& arguments) {
                                          return runOnAllPartitions(kServiceProgram, arguments, kNotRunning,
                                                                    error);
                                      });
}

uint32_t TvxStopCommand::stopScheduler(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_STOP_SCHEDULER), result);
    return result =
               runControlProgram(TVX_FN_STOP_SCHEDULER, getInstanceName(), "stop", ivForce == 1, false, error,
                                 [&](const TvxArguments& arguments) {
                                     return distributeCommand(kSchedulerProgram, arguments,
                                                              TvxXDQNodesCfg::getSchedulerNodeList(), error);
                                 });
}
