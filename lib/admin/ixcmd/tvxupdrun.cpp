// UPDATE INDEX, the run of the update: in the process on an instance of one
// partition whose code page the process knows, else by the update worker on
// every partition of the list, an incremental update after a disk-space
// check run on every partition.
//
// The worker's parameters, in this order:
//   update run  "-i", "-d", "-c", "-n" (the partition), "-x", "-um", "-cc",
//               "-mx" (REORGANIZE only), "-hb" (a capture range's bound only)
//   check run   "-i" to "-cc" as above, "-cs", "-mx" (REORGANIZE only)
#include "ixframe.h"
#include "tvxdist.h"
#include "tvxdrop_frame.h"
#include "tvxixcmd.h"
#include "tvxixex.h"
#include "tvxupdutl.h"
#include "tvxutil.h"

using namespace tvxixcmd;

namespace {

const char* const kUpdateWorker = "tvxprupx";

// An index without a commit count (rebuilt at every update) commits at the
// end alone: 0, never the count's bits read as unsigned.
uint32_t commitCountOf(int32_t commitCount) {
    return commitCount < 0 ? 0u : static_cast<uint32_t>(commitCount);
}

// Whether the update runs by the worker: on a partitioned instance, or
// where the process does not know its code page (a clean error object
// then).
bool workerWay(TvxError& error) {
    if (TvxXDQNodesCfg::isAvailable()) return true;
    std::string codePage;
    if (TvxUtilities::getXDQCODEPAGE(codePage, error) == 0) return false;
    error.reset();
    return true;
}

}  // namespace

uint32_t TvxUpdateCommand::updateTextIndex(TvxError& error) const {
    return updateTextIndex(std::string(), error);
}

uint32_t TvxUpdateCommand::updateTextIndex(const std::string& rangeUpperBound, TvxError& error) const {
    uint32_t result = 0;
    constexpr uint16_t fn = TVX_FN_UPDATE_UPDATE_TEXT_INDEX;
    TvxFunctionTrace trace(probeId(fn), result);
    TvxCLIConnection* connection = getConnection();
    TvxTextIndexExtendedInformation* index = getIndexInformation();
    const bool incremental = index != nullptr && index->getUpdateMode() == 1;
    const uint32_t commitCount = commitCountOf(ivCommitCount);
    if (!workerWay(error) && connection != nullptr && index != nullptr) {
        if (incremental) {
            result = TvxUpdateIndexUtilities::checkDiskSpace(*connection, *index, getDatabaseName(),
                                                             getInstanceName(), error);
            if (result != 0) error.trace(true);
        }
        if (result == 0)
            result = TvxUpdateIndexUtilities::performUpdateOnSingleNode(
                *connection, ivUpdateMinimum, commitCount, ivReorganize == 1, *index, rangeUpperBound, error);
        return result = result == 4 ? 0 : result;
    }
    bool checkRefused = false;
    // The common parameters, an empty list refused and exceptions caught
    // by the frame's worker run; this command's own parameters and its
    // runs here.
    result = runIndexWorker(getInstanceName(), getDatabaseName(), getDatabaseCcsid(), getIndexIdentifier(),
                            getNodeList(), fn, error, [&](TvxArguments& arguments) -> uint32_t {
                                uint32_t added = arguments.addParameter("-um", ivUpdateMinimum, error);
                                if (added == 0) added = arguments.addParameter("-cc", commitCount, error);
                                if (added != 0) return added;
                                if (incremental) {
                                    // Every partition must have room before any of them changes;
                                    // a check that did not pass plainly runs no update, nor makes
                                    // one out of a warning.
                                    TvxArguments check(arguments);
                                    uint32_t checked = check.addParameter("-cs", error);
                                    if (checked == 0 && ivReorganize == 1)
                                        checked = check.addParameter("-mx", error);
                                    if (checked == 0)
                                        checked =
                                            distributeCommand(kUpdateWorker, check, getNodeList(), error);
                                    checkRefused = checked != 0;
                                    if (checkRefused) return checked;
                                }
                                if (ivReorganize == 1 && (added = arguments.addParameter("-mx", error)) != 0)
                                    return added;
                                if (!rangeUpperBound.empty() &&
                                    (added = arguments.addParameter("-hb", rangeUpperBound, error)) != 0)
                                    return added;
                                return distributeCommand(kUpdateWorker, arguments, getNodeList(), error);
                            });
    if (checkRefused) return result;
    return result = result == 4 ? 0 : result;
}
