// START: the instance service on every partition, then the scheduler; a
// failed start other than "already running" is undone by a forced STOP.
#include "tvxstart.h"

#include "command_fail.h"
#include "dbcmd_run.h"
#include "tvxdist.h"
#include "tvxstop.h"
#include "tvxutil.h"

using namespace tvxdbcmd;
using tvxcmd::probeId;

namespace {

constexpr int32_t kAlreadyRunning = 185;

}  // namespace

TvxStartCommand::TvxStartCommand(const TvxCommandInput& input) : TvxClientCommand(input) {}

TvxStartCommand::~TvxStartCommand() = default;

uint32_t TvxStartCommand::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_START_EXECUTE), result);
    std::string instance;
    if ((result = TvxUtilities::getXDQInstance(instance, error)) != 0) {
        error.trace(true);
        return result;
    }
    ivInstanceName = instance;
    if ((result = checkInstance(error)) != 0) return result;
    if (getCommandLevel() == 0 && (result = checkAuthorization(error)) != 0) return result;

    const uint32_t started = startMemoryHolder(error);
    result = started;
    if (started == 0 || error.currentEntry().errorCode == kAlreadyRunning) {
        TvxError scheduler;
        const uint32_t code = startScheduler(scheduler);
        if (code != 0 && scheduler.currentEntry().errorCode != kAlreadyRunning && started == 0) {
            result = code;
            error = scheduler;
        }
    }
    if (result == 0 || error.currentEntry().errorCode == kAlreadyRunning) return result;

    // Whatever did start goes again; the STOP's own outcome is not START's.
    TvxStopCommand stop(*this);
    TvxError stopError;
    stop.executeCommand(stopError);
    error.trace(false);
    return result;
}

uint32_t TvxStartCommand::startMemoryHolder(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_START_MEMORY_HOLDER), result);
    return result = runControlProgram(TVX_FN_START_MEMORY_HOLDER, getInstanceName(), "start", false, true,
                                      error, [&](const TvxArguments& arguments) {
                                          return runOnAllPartitions(kServiceProgram, arguments,
                                                                    kAlreadyRunning, error);
                                      });
}

uint32_t TvxStartCommand::startScheduler(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_START_SCHEDULER), result);
    return result =
               runControlProgram(TVX_FN_START_SCHEDULER, getInstanceName(), "start", false, false, error,
                                 [&](const TvxArguments& arguments) {
                                     return distributeCommand(kSchedulerProgram, arguments,
                                                              TvxXDQNodesCfg::getSchedulerNodeList(), error);
                                 });
}
