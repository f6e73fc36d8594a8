// The option reader and the work of the alter-index worker (tvxalx.h).
#include <memory>

#include "tvxalx.h"
#include "tvxcache.h"
#include "tvxdist.h"
#include "tvxerror.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixdef.h"
#include "tvxixopt.h"
#include "tvxnodedir.h"

namespace {

// The same value as the main routine's probe in tvxpralx.cpp: the refusal for an activated cache
// is reported under the main routine's number.
constexpr uint64_t kProbeMain = 0x1B0001E5;
constexpr uint64_t kProbeArguments = 0x1B0001E6;
constexpr uint64_t kProbeAlter = 0x1B0001EA;

bool failed(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

// The definition under alteration: a copy whose work directory may be
// replaced in memory.
struct AlteredDefinition : TvxTextIndexDefinition {
    explicit AlteredDefinition(const TvxTextIndexDefinition& definition)
        : TvxTextIndexDefinition(definition) {}
    // Changes this object's field only. The caller below judges success by the error object, not
    // by the returned code.
    unsigned setWorkDirectory(const std::string& directory, TvxError& error) {
        return WORKDIRECTORY.setValue(directory.data(), static_cast<int>(directory.size()), error);
    }
};

// What the index's cache is known by in the cache directory and its files.
TvxIndexCacheDefinition cacheDefinition(const TvxTextIndexDefinition& definition) {
    // The values come from the definition passed in. Given the altered copy, the work directory is
    // the new one if "-wd" was used, while the index and cache directories are still the old ones.
    TvxIndexCacheDefinition cache;
    cache.indexIdentifier = definition.getIndexIdentifier();
    cache.indexDirectory = definition.getIndexDirectory();
    cache.workDirectory = definition.getWorkDirectory();
    cache.cacheDirectory = definition.getCacheDirectory();
    // An empty cache directory is what marks a cache as temporary.
    cache.cacheTemporary = cache.cacheDirectory.empty();
    cache.indexSchema = definition.getIndexSchema();
    cache.indexName = definition.getIndexName();
    return cache;
}

// The new base directories' partition sub-directories, index, work,
// cache, each when given.
unsigned createNewDirectories(unsigned partition, const std::string& index, const std::string& work,
                              const std::string& cache, TvxError& error) {
    for (const std::string* directory : {&index, &work, &cache}) {
        if (directory->empty()) continue;
        // Stops at the first failure; sub-directories made for an earlier entry stay. With only
        // "-wd" given, the index and cache entries are skipped and one directory is made.
        if (const unsigned rc = createIndexDirectories(partition, *directory, error); rc != 0) return rc;
    }
    return 0;
}

}  // namespace

unsigned readAlterArguments(TvxArguments& arguments, std::string& indexIdentifier,
                            std::string& newIndexDirectory, std::string& newWorkDirectory,
                            std::string& newCacheDirectory, bool& checkCache, bool& noCacheCopy,
                            TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeArguments, rc);
    // Collects the options as they are read, for the trace record written at the end. With "-x IX1
    // -xd /new" it ends in " -x IX1 -xd /new".
    std::string text = "'tvxpralx' (non-standard) argument(s):";
    // A missing "-x" returns here, before the other options are read and without the trace record.
    if ((rc = arguments.getParameter("-x", indexIdentifier, error)) != 0) return rc;
    text += " -x " + indexIdentifier;
    const struct {
        const char* name;
        std::string* value;
    } directories[] = {{"-xd", &newIndexDirectory}, {"-wd", &newWorkDirectory}, {"-CD", &newCacheDirectory}};
    bool present = false;
    for (const auto& option : directories) {
        if ((rc = readOptional(arguments, option.name, *option.value, present, error)) != 0) return rc;
        if (present) text += std::string(" ") + option.name + " " + *option.value;
    }
    // Takes the values of the two switches, which nobody reads; their presence goes straight into
    // the caller's flags.
    std::string unused;
    if ((rc = readOptional(arguments, "-ro", unused, noCacheCopy, error)) != 0) return rc;
    if (noCacheCopy) text += " -ro ";
    if ((rc = readOptional(arguments, "-CO", unused, checkCache, error)) != 0) return rc;
    if (checkCache) text += " -CO ";
    // An empty "-x" is refused only here, so the trace record holds the other options too.
    return rc = endIndexArguments(kProbeArguments, indexIdentifier, text, error);
}

unsigned checkCacheNotActivated(unsigned partition, const TvxTextIndexDefinition& definition,
                                TvxCLIConnection& connection, TvxError& error) {
    bool activated = false;
    // A failed query is returned as a failure and never taken for "not activated".
    if (const unsigned rc = TvxIndexSharedMemory::isActivated(
            connection.getInstanceName(), connection.getDatabaseAlias(), static_cast<int>(partition),
            cacheDefinition(definition), activated, error);
        rc != 0)
        return rc;
    if (!activated) return 0;
    error.setTvxError(261, kProbeMain, 5);
    error.trace(false);
    return 1;
}

unsigned alterTextIndexOnNode(unsigned partition, const TvxTextIndexDefinition& definition,
                              const std::string& newIndexDirectory, const std::string& newWorkDirectory,
                              const std::string& newCacheDirectory, bool noCacheCopy,
                              TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAlter, rc);
    // The caller's definition stays unchanged; the steps below work on this copy.
    AlteredDefinition copy(definition);
    TvxFormatTable formats(connection, error);
    if (failed(error)) {
        error.trace(false);
        return rc = 1;
    }
    // The sub-directories come first because the engine copy below is given one of them as its
    // target.
    if ((rc = createNewDirectories(partition, newIndexDirectory, newWorkDirectory, newCacheDirectory,
                                   error)) != 0)
        return rc;
    if (!newWorkDirectory.empty()) {
        // Must happen before the index object is built, since that object is constructed from the
        // copy and should see the new work directory.
        copy.setWorkDirectory(newWorkDirectory, error);
        if (failed(error)) return rc = 1;
    }
    const auto index = std::make_unique<TvxFullTextIndex>(connection, copy, formats, false, error);
    if (failed(error)) {
        error.trace(false);
        return rc = 1;
    }
    if (!newIndexDirectory.empty()) {
        std::string target;
        // Yields the name createNewDirectories used: partition 3 under "/new" gives
        // "/new/NODE0003".
        if ((rc = getNodeDirectoryName(partition, newIndexDirectory, target, error)) != 0) return rc;
        if ((rc = index->engineCopyIndex(target, error)) != 0) return rc;
    }
    // An empty cache directory in the definition means a temporary cache, which has no files to
    // copy. Unlike the engine copy, copyFiles gets the base directory and the partition number
    // separately. When a condition fails, rc is still 0 from the steps before.
    if (!newCacheDirectory.empty() && copy.isCacheable() && !copy.getCacheDirectory().empty() && !noCacheCopy)
        rc = TvxIndexSharedMemory::copyFiles(connection.getInstanceName(), connection.getDatabaseAlias(),
                                             static_cast<int>(partition), cacheDefinition(copy),
                                             newCacheDirectory, error);
    return rc;
}
