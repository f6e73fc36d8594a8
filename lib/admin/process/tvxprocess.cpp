// The start-up frame of the worker programs and tvxadmsv (tvxproc.h).
#include <string>

#include "host/host_trace.h"
#include "tvxdist.h"
#include "tvxproc.h"
#include "tvxutil.h"

namespace {

const char* const kParameterMissing = "mandatory parameter missing";

// The mask is tested before anything is handed to the host trace, but the callers have built their
// text by then, so with tracing off only the record is saved.
void traceText(uint64_t probeId, uint32_t point, const std::string& text) {
    if (hostTraceMask() != 0) hostTraceData(probeId, point, 1, text.size(), text.data(), 0, nullptr);
}

}  // namespace

// Puts one blank behind each argument and stops at argc or at the first null pointer, whichever
// comes first. A null argv writes no record at all.
void TvxProcess::traceCommandLine(uint64_t probeId, int argc, char* argv[]) {
    if (argv == nullptr) return;
    std::string text;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        text += argv[i];
        text += ' ';
    }
    traceText(probeId, 1, text);
}

// Reads -i, -d, -c and -n in this order, each one only if the one before it was read. The trace
// text grows along with them, so it ends at the last parameter that was read: a text ending in "
// -d SAMPLE" means that -c failed. Whatever code getParameter gives, the caller sees 1.
uint32_t TvxProcess::getArgumentList(uint64_t probeId, TvxArguments& arguments, std::string& instance,
                                     std::string& database, uint32_t& ccsid, uint32_t& partition,
                                     TvxError& error) {
    std::string text = "'standard' argument list:";
    uint32_t result = arguments.getParameter("-i", instance, error);
    if (result == 0) {
        text += " -i " + instance;
        result = arguments.getParameter("-d", database, error);
    }
    if (result == 0) {
        text += " -d " + database;
        result = arguments.getParameter("-c", ccsid, error);
    }
    if (result == 0) {
        text += " -c " + TvxUtilities::stringOf(ccsid);
        result = arguments.getParameter("-n", partition, error);
    }
    if (result == 0) {
        text += " -n " + TvxUtilities::stringOf(partition);
        // An instance or database that is present but empty is refused as missing. The ccsid and
        // the partition have no such test, so 0 passes for both.
        if (instance.empty() || database.empty()) {
            error.setTvxError(103, probeId, 5);
            error.addTrace(kParameterMissing);
            error.trace(true);
            result = 1;
        }
    }
    // Written on failure too, when the cut-off list is of most use.
    traceText(probeId, 11, text);
    return result != 0 ? 1 : 0;
}

// Only the database and the partition go back to the caller; the instance and the ccsid are used
// up in setting the process environment.
uint32_t TvxProcess::prepareExecution(uint64_t probeId, TvxArguments& arguments, std::string& database,
                                      uint32_t& partition, TvxError& error) {
    std::string instance;
    uint32_t ccsid = 0;
    if (getArgumentList(probeId, arguments, instance, database, ccsid, partition, error) != 0) return 1;
    return prepareExecution(probeId, instance, ccsid, partition, error);
}

// The first setting that fails ends the sequence, and those made before it stay in place.
uint32_t TvxProcess::prepareExecution(uint64_t, const std::string& instance, uint32_t ccsid,
                                      uint32_t partition, TvxError& error) {
    if (TvxUtilities::setXDQINSTANCE(instance, error) != 0) return 1;
    if (setDatabaseCcsid(ccsid, error) != 0) return 1;
    return setCoordinatorNode(partition, error);
}

// For a caller that holds the ccsid and the partition as text: they are passed on as they are,
// with no check that they are numbers.
uint32_t TvxProcess::prepareExecution(uint64_t, const std::string& instance, const std::string& ccsid,
                                      const std::string& partition, TvxError& error) {
    if (TvxUtilities::setXDQINSTANCE(instance, error) != 0) return 1;
    if (TvxUtilities::setXDQCODEPAGE(ccsid, error) != 0) return 1;
    return TvxUtilities::setXDQNODE(partition, error) != 0 ? 1 : 0;
}

uint32_t TvxProcess::setCoordinatorNode(uint32_t partition, TvxError& error) {
    return TvxUtilities::setXDQNODE(TvxUtilities::stringOf(partition), error) != 0 ? 1 : 0;
}

uint32_t TvxProcess::setDatabaseCcsid(uint32_t ccsid, TvxError& error) {
    return TvxUtilities::setXDQCODEPAGE(TvxUtilities::stringOf(ccsid), error) != 0 ? 1 : 0;
}
