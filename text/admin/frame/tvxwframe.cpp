// The main routine of the worker programs (tvxworker.h).
#include <memory>
#include <string>

#include "host/host_trace.h"
#include "tvxdist.h"
#include "tvxenginetrace.h"
#include "tvxproc.h"
#include "tvxworker.h"

namespace {

constexpr int kWorkerWords = 7;
const char* const kExceptionCaught = "exception has been caught";

void traceStart(uint64_t probeId) {
    if (hostTraceMask() == 0) return;
    const std::string stamp = std::string(__DATE__) + " " + __TIME__;
    hostTraceData(probeId, 2, 1, stamp.size(), stamp.data(), 0, nullptr);
    engineRegisterTraceCallback();
}

// The error file of a run that a handler caught, through an argument list of
// its own: the first one may be what failed.
void writeCaught(int argc, char* argv[], TvxError& caught) {
    TvxError own;
    TvxArguments again(argc, argv, own);
    if (own.status() == TVX_ERROR_NONE) again.setErrorInformation(caught);
}

uint32_t runSteps(int argc, char* argv[], const TvxWorkerHooks& hooks, TvxError& error) {
    traceStart(hooks.probeId);
    TvxProcess::traceCommandLine(hooks.probeId, argc, argv);
    if (argc == kWorkerWords) workerSetErrorFile(argv[6]);
    TvxArguments arguments(argc, argv, error);
    if (error.status() != TVX_ERROR_NONE) {
        // Without seven words there is no error file to write.
        if (argc != kWorkerWords) {
            error.trace(true);
            return 1;
        }
        error.trace(false);
        arguments.setErrorInformation(error);
        return 1;
    }
    TvxWorkerRun run;
    uint32_t rc =
        hooks.environmentAndConnection
            ? TvxProcess::prepareExecution(hooks.probeId, arguments, run.database, run.partition, error)
            : TvxProcess::getArgumentList(hooks.probeId, arguments, run.instance, run.database, run.ccsid,
                                          run.partition, error);
    if (rc == 0 && hooks.readOptions) rc = hooks.readOptions(arguments, error);
    std::unique_ptr<TvxCLIConnection> connection;
    if (rc == 0 && hooks.environmentAndConnection) {
        connection = std::make_unique<TvxCLIConnection>(run.database, "", "", error);
        if (error.status() != TVX_ERROR_NONE) {
            rc = 1;
            error.trace(false);
            connection.reset();
        }
        run.connection = connection.get();
    }
    if (rc == 0 && hooks.beforeWork) rc = hooks.beforeWork(run, error);
    if (rc == 0 && hooks.work) rc = hooks.work(run, error);
    // A work that commits itself ends its transactions itself, a failed
    // one included.
    if (connection && hooks.commit) {
        if (rc == 0) {
            rc = connection->commit(error);
        } else {
            // The work's error stays the one that reaches the error file.
            TvxError rollback;
            connection->rollback(rollback);
        }
    }
    connection.reset();
    const uint32_t written = arguments.setErrorInformation(error);
    if (rc == 0) {
        rc = written;
        error.trace(false);
    }
    return rc;
}

}  // namespace

int runWorkerFrame(int argc, char* argv[], const TvxWorkerHooks& hooks) {
    TvxError error;
    uint32_t rc = 0;
    {
        TvxFunctionTrace trace(hooks.probeId, rc);
        try {
            rc = runSteps(argc, argv, hooks, error);
        } catch (TvxErrorThrowable& caught) {
            rc = 1;
            writeCaught(argc, argv, caught);
        } catch (...) {
            rc = 1;
            if (hooks.unexpectedException) {
                hooks.unexpectedException(error);
            } else {
                error.setTvxError(103, hooks.probeId, 7);
                error.addTrace(kExceptionCaught);
                error.trace(true);
            }
            writeCaught(argc, argv, error);
        }
    }
    error.reset();
    return static_cast<int>(rc);
}
