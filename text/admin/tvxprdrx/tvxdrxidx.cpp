// The option reader and the work of the drop-index worker (tvxdrx.h).
#include <memory>

#include "tvxdist.h"
#include "tvxdrx.h"
#include "tvxerror.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixdef.h"
#include "tvxixopt.h"

namespace {

constexpr uint64_t kProbeArguments = 0x1B0001F2;
constexpr uint64_t kProbeDrop = 0x1B0001F3;
constexpr int kDirectoryNotFound = 26;

bool failed(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

bool isProductError(const TvxError& error, int code) {
    return error.currentEntry().kind == TVX_ERROR_TVX && error.currentEntry().errorCode == code;
}

// The catalog record whose index directory may be replaced in memory.
struct DroppedDefinition : TvxTextIndexDefinition {
    using TvxTextIndexDefinition::TvxTextIndexDefinition;
    unsigned setIndexDirectory(const std::string& directory, TvxError& error) {
        return INDEXDIRECTORY.setValue(directory.data(), static_cast<int>(directory.size()), error);
    }
};

// A missing index directory on one partition of a partitioned instance:
// the index was never made there.
bool forgivable(const TvxError& error) {
    const TvxErrorEntry& entry = error.currentEntry();
    return entry.kind == TVX_ERROR_PX5 && entry.px5.reasonCode == kDirectoryNotFound &&
           TvxXDQNodesCfg::isAvailable();
}

// One lock operation of the cleanup: traced when it fails; the first
// failure of the run becomes the result and the caller's error.
bool lockStep(unsigned result, unsigned& rc, TvxError& lockError, TvxError& error) {
    if (result == 0) return true;
    lockError.trace(false);
    if (rc == 0) {
        rc = result;
        error = lockError;
        lockError.reset();
    }
    return false;
}

// Cleanup mode on the driver: update lock, exclusive lock, cache files,
// engine index, releases in reverse order.
void cleanUp(TvxFullTextIndex& index, const std::string& indexDirectory, const std::string& cacheDirectory,
             unsigned& rc, unsigned& cacheRc, TvxError& cacheError, TvxError& error) {
    TvxError lockError;
    lockError.setTvxError(1, kProbeDrop, 77);
    const bool update = lockStep(index.requestUpdateLock(lockError), rc, lockError, error);
    const bool exclusive = update && lockStep(index.requestExclusiveLock(lockError), rc, lockError, error);
    if (!cacheDirectory.empty() && cacheRc == 0) {
        cacheRc = index.cacheDestroyFiles(cacheError);
        if (cacheRc != 0 && isProductError(cacheError, 271)) {
            cacheRc = 0;
            cacheError.reset();
        }
    }
    if (!indexDirectory.empty() && rc == 0) {
        rc = index.engineDestroyIndex(error);
        if (rc != 0 && isProductError(error, 132)) {
            rc = 0;
            error.reset();
        }
    }
    if (exclusive) lockStep(index.releaseExclusiveLock(lockError), rc, lockError, error);
    if (update) lockStep(index.releaseUpdateLock(lockError), rc, lockError, error);
    lockError.reset();
}

}  // namespace

unsigned readDropArguments(TvxArguments& arguments, std::string& indexIdentifier, std::string& indexDirectory,
                           std::string& cacheDirectory, bool& cacheDirectoryGiven, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeArguments, rc);
    if ((rc = arguments.getParameter("-x", indexIdentifier, error)) != 0) return rc;
    std::string text = "'tvxprdrx' (non-standard) argument(s): -x " + indexIdentifier;
    bool present = false;
    if ((rc = readOptional(arguments, "-xd", indexDirectory, present, error)) != 0) return rc;
    if (present) text += " -xd " + indexDirectory;
    if ((rc = readOptional(arguments, "-CD", cacheDirectory, cacheDirectoryGiven, error)) != 0) return rc;
    if (cacheDirectoryGiven) text += " -CD " + cacheDirectory;
    return rc = endIndexArguments(kProbeArguments, indexIdentifier, text, error);
}

unsigned dropTextIndexOnNode(const std::string& indexIdentifier, const std::string& indexDirectory,
                             const std::string& cacheDirectory, bool cacheDirectoryGiven,
                             TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDrop, rc);
    DroppedDefinition definition(indexIdentifier, connection, error);
    if (failed(error)) {
        error.trace(false);
        return rc = 1;
    }
    TvxFormatTable formats(connection, error);
    if (failed(error)) {
        error.trace(false);
        return rc = 1;
    }
    unsigned cacheRc = 0;
    TvxError cacheError;
    if (cacheDirectoryGiven && definition.isCacheable())
        cacheRc = cacheDirectory.empty() ? definition.setCacheTemporary(cacheError)
                                         : definition.setCacheDirectory(cacheDirectory, cacheError);
    if (!indexDirectory.empty() && indexDirectory != definition.getIndexDirectory())
        rc = definition.setIndexDirectory(indexDirectory, error);
    if (rc == 0) {
        auto index = std::make_unique<TvxFullTextIndex>(connection, definition, formats, false, error);
        if (failed(error) && forgivable(error)) error.reset();
        if (failed(error)) {
            error.trace(false);
            rc = 1;
        } else if (indexDirectory.empty() && !cacheDirectoryGiven) {
            if ((rc = index->deleteIndex(error)) != 0) error.trace(false);
            // With the index gone, what killed runs of its commands left goes too.
            if (rc == 0) rc = index->removeLeftovers(error);
        } else {
            cleanUp(*index, indexDirectory, cacheDirectory, rc, cacheRc, cacheError, error);
        }
    }
    if (cacheRc != 0 && rc == 0) {
        rc = cacheRc;
        error = cacheError;
    }
    cacheError.reset();
    return rc;
}
