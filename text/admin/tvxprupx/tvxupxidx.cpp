// The option readers and the work of the update-index worker (tvxupx.h).
#include "tvxdist.h"
#include "tvxerror.h"
#include "tvxixex.h"
#include "tvxixopt.h"
#include "tvxupdutl.h"
#include "tvxupx.h"

namespace {

constexpr uint64_t kProbeArguments = 0x1B0001C2;
constexpr uint64_t kProbeInstance = 0x1B0001C3;
constexpr uint64_t kProbeUpdate = 0x1B0001C4;
constexpr uint64_t kProbeException = 0x1B0001C5;

bool failed(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

unsigned runUpdate(const TvxUpdateOptions& options, const std::string& databaseAlias,
                   TvxCLIConnection& connection, TvxError& error) {
    TvxTextIndexExtendedInformation information(options.indexIdentifier, connection, error);
    unsigned rc = 0;
    if (failed(error)) {
        TvxUpdateIndexUtilities::handleError(error, rc, nullptr, "", "");
        TvxError rollback;
        connection.rollback(rollback);
        return rc;
    }
    if (options.checkDiskSpace) {
        rc = TvxUpdateIndexUtilities::checkDiskSpace(connection, information, databaseAlias,
                                                     options.instanceName, error);
        if (rc != 0) error.trace(true);
        return rc;
    }
    return TvxUpdateIndexUtilities::performUpdateOnSingleNode(connection, options.updateMinimum,
                                                              options.commitCount, options.reorganize,
                                                              information, options.rangeUpperBound, error);
}

}  // namespace

unsigned readUpdateArguments(TvxArguments& arguments, std::string& indexIdentifier, uint32_t& updateMinimum,
                             uint32_t& commitCount, bool& reorganize, bool& checkDiskSpace,
                             std::string& rangeUpperBound, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeArguments, rc);
    if ((rc = arguments.getParameter("-x", indexIdentifier, error)) != 0) return rc;
    if ((rc = arguments.getParameter("-um", updateMinimum, error)) != 0) return rc;
    if ((rc = arguments.getParameter("-cc", commitCount, error)) != 0) return rc;
    std::string text = "'tvxprupx' (non-standard) argument(s): -x " + indexIdentifier + " -um " +
                       std::to_string(updateMinimum) + " -cc " + std::to_string(commitCount);
    std::string unused;
    if ((rc = readOptional(arguments, "-cs", unused, checkDiskSpace, error)) != 0) return rc;
    if (checkDiskSpace) text += " -cs ";
    if ((rc = readOptional(arguments, "-mx", unused, reorganize, error)) != 0) return rc;
    if (reorganize) text += " -mx ";
    bool bounded = false;
    if ((rc = readOptional(arguments, "-hb", rangeUpperBound, bounded, error)) != 0) return rc;
    if (bounded) text += " -hb " + rangeUpperBound;
    return rc = endIndexArguments(kProbeArguments, indexIdentifier, text, error);
}

unsigned readUpdateInstanceArgument(TvxArguments& arguments, std::string& instanceName, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInstance, rc);
    if ((rc = arguments.getParameter("-i", instanceName, error)) != 0) return rc;
    if (!instanceName.empty()) return rc;
    error.setTvxError(103, kProbeInstance, 5);
    error.addTrace("mandatory parameter missing");
    error.trace(true);
    return rc = 1;
}

unsigned updateTextIndexOnNode(const TvxUpdateOptions& options, const std::string& databaseAlias,
                               TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUpdate, rc);
    return rc = runUpdate(options, databaseAlias, connection, error);
}

void recordUnexpectedUpdateException(TvxError& error) {
    error.setTvxError(103, kProbeException, 11);
    unsigned rc = 0;
    TvxUpdateIndexUtilities::handleError(error, rc, nullptr, "", "");
}
