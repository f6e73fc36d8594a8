// Work beyond the command's process: a program run on partitions with one
// result brought back, and the scheduler told of an index's schedule.
#include <memory>
#include <new>

#include "command_fail.h"
#include "tvxcmd.h"
#include "tvxdist.h"
#include "tvxixdef.h"
#include "tvxutil.h"

using namespace tvxcmd;

namespace {

const char* const kSchedulerProgram = "tvxcsdem";
const char* const kNoSchedule = "NONE";

// The partition whose outcome stands for the run: the first with a
// non-zero code, replaced by the first with code 1, where the walk stops.
// Its code, or 1 when none failed; `chosen` its error object, or null.
uint32_t choosePartition(TvxDistributedCommand& run, const std::vector<int32_t>& partitions,
                         TvxError*& chosen) {
    uint32_t code = 1;
    bool found = false;
    chosen = nullptr;
    for (const int32_t partition : partitions) {
        TvxError* partitionError = nullptr;
        const uint32_t rc = run.getReturnCode(partition, partitionError);
        if (rc == 0 || (found && rc != 1)) continue;
        code = rc;
        chosen = partitionError;
        found = true;
        if (rc == 1) break;
    }
    return code;
}

}  // namespace

uint32_t TvxCommand::distributeCommand(const std::string& program, const TvxArguments& arguments,
                                       const std::vector<int32_t>& partitions, TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_DISTRIBUTE), result);
    try {
        TvxDistributedCommand run(program, arguments, partitions, error);
        if (holdsError(error)) return result = 1;
        if ((result = run.execute(error)) != 2) return result;
        TvxError* chosen = nullptr;
        result = choosePartition(run, partitions, chosen);
        if (chosen != nullptr) {
            error = *chosen;
            error.trace(false);
        } else {
            fail(error, 103, TVX_FN_COMMAND_DISTRIBUTE, 7, Record::TraceAndLog,
                 TvxParameterMissingText.c_str());
        }
    } catch (...) {
        result = fail(error, 103, TVX_FN_COMMAND_DISTRIBUTE, 11, Record::TraceAndLog,
                      TvxExceptionCaughtText.c_str());
    }
    return result;
}

uint32_t TvxCommand::informScheduler(const TvxTextIndexDefinition& index, TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_INFORM_SCHEDULER), result);
    try {
        const std::string frequency = index.getUpdateFrequency();
        // Names admit no double quote in the command language, so the
        // quoting below cannot be broken.
        std::string update;
        if (frequency != kNoSchedule) {
            update = "xdqtext update index \"" + index.getIndexSchema() + "\".\"" + index.getIndexName() +
                     "\" for text";
            if (!index.recreateOnUpdate())
                update += " commitcount " + std::to_string(index.getCommitCount()) + " using update minimum";
            update += " connect to " + getDatabaseName();
        }
        TvxArguments arguments(error);
        if (holdsError(error)) return result = 1;
        if ((result = arguments.addParameter("-i", getInstanceName(), error)) != 0 ||
            (result = arguments.addParameter("-f", std::string("change"), error)) != 0 ||
            (result = arguments.addParameter("-d", getDatabaseName(), error)) != 0 ||
            (result = arguments.addParameter("-x", index.getIndexIdentifier(), error)) != 0 ||
            (result = arguments.addParameter("-uf", frequency, error)) != 0)
            return result;
        if (!update.empty() && (result = arguments.addParameter("-cmd", update, error)) != 0) return result;
        result =
            distributeCommand(kSchedulerProgram, arguments, TvxXDQNodesCfg::getSchedulerNodeList(), error);
    } catch (...) {
        result = fail(error, 103, TVX_FN_COMMAND_INFORM_SCHEDULER, 11, Record::TraceAndLog,
                      TvxExceptionCaughtText.c_str());
    }
    return result;
}
