// The control programs' argument lists and their run on all partitions.
#include "dbcmd_run.h"

#include "command_fail.h"
#include "tvxcmd.h"
#include "tvxdist.h"
#include "tvxutil.h"

namespace tvxdbcmd {

using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::Record;

uint32_t runControlProgram(uint16_t function, const std::string& instance, const std::string& programFunction,
                           bool forced, bool perPartition, TvxError& error,
                           const std::function<uint32_t(const TvxArguments&)>& run) {
    try {
        // The constructor has no return code, so its failure can be seen only in the error object,
        // which is why that is tested before a parameter is added.
        TvxArguments arguments(error);
        if (holdsError(error)) return 1;
        uint32_t result = 0;
        // The chain stops at the first addition that fails and keeps its code in result. The order
        // of the operands is the order on the command line: with forced false and perPartition
        // true the list is "-i", "-f", "-n".
        if ((result = arguments.addParameter("-i", instance, error)) != 0 ||
            (result = arguments.addParameter("-f", programFunction, error)) != 0 ||
            (forced && (result = arguments.addParameter("-fo", error)) != 0) ||
            (perPartition && (result = arguments.addNodeParameter("-n", error)) != 0))
            return result;
        // The list lives only for this call, so run must not keep a reference to it. An exception
        // thrown inside run also ends in the handler below.
        return run(arguments);
    } catch (...) {
        return fail(error, 103, function, 11, Record::TraceAndLog, TvxExceptionCaughtText.c_str());
    }
}

uint32_t runOnAllPartitions(const std::string& program, const TvxArguments& arguments, int32_t passCode,
                            TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxcmd::probeId(TVX_FN_RUN_ON_ALL_PARTITIONS), result);
    const TvxNodeList partitions = TvxXDQNodesCfg::getAllNodesList();
    TvxDistributedCommand run(program, arguments, partitions, error);
    if (holdsError(error)) return result = 1;
    // Only the code 2 leads to the search through the partitions; 0 and other codes go straight
    // back with whatever execute left in error.
    if ((result = run.execute(error)) != 2) return result;
    TvxError* chosen = nullptr;
    bool chosenPasses = false;
    for (const int32_t partition : partitions) {
        TvxError* partitionError = nullptr;
        const uint32_t code = run.getReturnCode(partition, partitionError);
        if (code == 0 || partitionError == nullptr) continue;
        const bool passes = partitionError->currentEntry().errorCode == passCode;
        // A later partition displaces the chosen one only if that one carried passCode and this
        // one does not. If partition 0 reports passCode and partition 1 another error, partition 1
        // is chosen and the loop ends there.
        if (chosen == nullptr || (chosenPasses && !passes)) {
            chosen = partitionError;
            chosenPasses = passes;
            result = code;
        }
        if (!passes) break;
    }
    // Reached when the run reported failures but no partition had both a nonzero code and an error
    // object.
    if (chosen == nullptr)
        return result = fail(error, 103, TVX_FN_RUN_ON_ALL_PARTITIONS, 7, Record::TraceAndLog,
                             TvxParameterMissingText.c_str());
    error = *chosen;
    error.trace(false);
    return result;
}

}  // namespace tvxdbcmd
