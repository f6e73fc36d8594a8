// The end of an index cache, the files of a persistent one, and its status.
//
// The holder keeps each segment once; destroyAll asks it to let go of the
// data segments in their order, then of the index segment, and unmaps
// them, after which a temporary cache is gone. A persistent cache's files,
// "<cache directory>/NODEnnnn/<alias>.<index identifier>" and ".DATA0" to
// ".DATA7" behind it, stay until destroyFiles; copyFiles and destroyFiles
// touch only absolute paths without "." or ".." components.
#include <errno.h>
#include <string.h>
#include <time.h>

#include "host/host_defs.h"
#include "host/host_file.h"
#include "tvxidxlayout.h"
#include "tvxshmhl.h"
#include "zol_assert.h"

namespace {

constexpr uint64_t kProbeDestroy = 0x1B000640;
const char kModule[] = "tvxidxfiles.cpp";
constexpr uint64_t kProbeFiles = 0x1B000641;
constexpr uint64_t kProbeCopy = 0x1B000642;
// Five attempts with a wait between them, so a file that stays in use costs about 80 ms before the
// failure is returned.
constexpr int kDeleteAttempts = 5;
constexpr long kInUseDelayNs = 20000000;  // 20 ms

using tvxcache::fail;

// Absolute, and no component is "." or "..".
bool plainAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    size_t at = 1;
    // at may equal the size, for "/" or a path ending in a slash; substr then gives an empty part,
    // and the next step ends the loop.
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "." || part == "..") return false;
        at = end + 1;
    }
    return true;
}

// 0 deleted or not there; a file in use is tried again a few times.
int32_t deleteFile(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        const int32_t rc = hostFileDelete(path.c_str());
        if (rc == 0 || rc == HOST_RC_NOT_FOUND) return 0;
        // errno belongs to the delete just made, so it is read before any other call can change
        // it.
        const bool inUse = errno == EBUSY || errno == ETXTBSY || errno == EAGAIN;
        // Errors other than a file in use are returned at once, as waiting is meant for that case
        // alone.
        if (!inUse || attempt == kDeleteAttempts) return rc;
        const timespec delay{0, kInUseDelayNs};
        nanosleep(&delay, nullptr);
    }
}

std::string dataFileName(const std::string& indexFile, uint32_t n) {
    return indexFile + ".DATA" + std::to_string(n);
}

// Passes false for temporary because only a persistent cache has files. The directory is a
// parameter of its own so that copyFiles can form the source and the target name from one
// definition.
std::string indexFileName(const TvxIndexCacheDefinition& definition, const std::string& cacheDirectory,
                          const std::string& databaseAlias, int partition) {
    return TvxIndexSharedMemory::constructIndexShmName(false, cacheDirectory, databaseAlias, partition,
                                                       definition.indexIdentifier);
}

void failOnPath(TvxError& error, uint64_t probe, const std::string& path) {
    error.setTvxError(103, probe, 1);
    error.addTrace(path);
    error.trace(true);
}

// 0 copied; 1 with the target's (112) or the copy's (224) error.
uint32_t copyOne(const std::string& source, const std::string& target, uint64_t reasonTarget,
                 TvxError& error) {
    const int32_t rc = hostFileCopy(source.c_str(), target.c_str());
    // A copy whose attributes could not be carried over still counts as copied.
    if (rc == 0 || rc == HOST_RC_COPY_NO_ATTRIBUTES) return 0;
    if (rc == HOST_RC_ACCESS_DENIED || rc == HOST_RC_NOT_FOUND) {
        error.setTvxError(112, kProbeCopy, reasonTarget);
        error.addMsgParameter(target);
    } else {
        error.setTvxError(224, kProbeCopy, reasonTarget + 1);
        error.addMsgParameter(source);
        error.addMsgParameter(target);
    }
    error.addTrace(rc);
    error.trace(true);
    return 1;
}

}  // namespace

// The object keeps nothing of the segment it let go.
void TvxIndexSharedMemory::forget() {
    ivLayoutHeader = nullptr;
    ivIndexPropsHeader = nullptr;
    ivSqlHeader = nullptr;
    ivTypeInfos = nullptr;
    ivDataShmDir = nullptr;
    ivDocDir = nullptr;
    ivIndexProperties = TvxIndexProperties{};
    ivCursorDocNumber = 0;
}

// Needs an opened cache, as the names, the instance and the number of data segments are read from
// the index segment. That is also why the index segment goes last. A return from inside the loop
// leaves it mapped, with the earlier data segments already let go.
uint32_t TvxIndexSharedMemory::destroyAll(int partition, TvxError& error) {
    if (ivLayoutHeader == nullptr) zol__assert("an opened index cache segment", kModule, __LINE__);
    const char* base = static_cast<const char*>(ivStartAddress);
    const int32_t* texts = ivIndexPropsHeader->textOffsets;
    const bool temporary = ivIndexPropsHeader->cacheTemporary != 0;
    // Built now as a string of its own, because the texts it comes from are gone after close();
    // the temporary flag is copied out for the same reason.
    const std::string rebuilt = constructIndexShmName(temporary, base + texts[TVX_SHM_CACHE_DIRECTORY],
                                                      base + texts[TVX_SHM_DATABASE_ALIAS], partition,
                                                      base + texts[TVX_SHM_INDEX_IDENTIFIER]);
    TvxShmHoldRequester holder(base + texts[TVX_SHM_INSTANCE_NAME]);
    delete ivPrevDataShm;
    ivPrevDataShm = nullptr;
    uint32_t result = 0;
    for (uint32_t i = 0; i < ivDataShmDir->numDataShm; ++i) {
        // Leaves the wanted segment in ivDataShm, which the rest of the loop body closes, lets go
        // and deletes.
        if (getDataShm(slotIdString(i), error) != 0) return 1;
        ivDataShm->close();
        char* name = constructDataShmName(ivName, i);
        if (name == nullptr) {
            fail(error, 103, kProbeDestroy, 1);
            return 1;
        }
        result = holder.requestMemRelease(name);
        // Only a temporary cache's segment is destroyed. For a persistent one the mapping ends and
        // the file stays for destroyFiles.
        if (temporary) {
            ivDataShm->setName(name);
            ivDataShm->destroy();
        }
        delete[] name;
        delete ivDataShm;
        ivDataShm = nullptr;
    }
    result = holder.requestMemRelease(ivName);
    forget();
    close();
    // Kept apart because setName and destroy below can change ivErrorState. When both steps fail,
    // the status of the close is the one traced.
    const uint32_t closed = ivErrorState;
    if (temporary) {
        setName(rebuilt.c_str());
        destroy();
    }
    if (closed != 0 || ivErrorState != 0) {
        tvxcache::failWithTrace(error, 103, kProbeDestroy, 2, closed != 0 ? closed : ivErrorState);
        return 1;
    }
    return result;
}

// The directory entry goes first, so no lookup finds a cache that is being taken down. If the key
// is unknown or the directory cannot be used, nothing of the cache is touched. Like destroyAll,
// this needs an opened cache.
uint32_t TvxIndexSharedMemory::destroyIndexSharedMemory(const std::string& databaseAlias,
                                                        const std::string& indexSchema,
                                                        const std::string& indexName,
                                                        TvxGlobalSharedMemory& directory, TvxError& error) {
    if (directory.deleteEntry(databaseAlias.c_str(), indexSchema.c_str(), indexName.c_str(), error) != 0)
        return 1;
    return destroyAll(directory.getPartition(), error);
}

// Works from the definition and the directory alone, without a mapped cache. A failure to delete
// files is dropped by the reset, so the entry is removed in any case and the result speaks for the
// entry only.
uint32_t TvxIndexSharedMemory::emergencyCleanup(const std::string& instanceName,
                                                const std::string& databaseAlias,
                                                const std::string& indexSchema, const std::string& indexName,
                                                const TvxIndexCacheDefinition& definition,
                                                TvxGlobalSharedMemory& directory, TvxError& error) {
    destroyFiles(instanceName, databaseAlias, directory.getPartition(), definition, error);
    error.reset();
    return directory.deleteEntry(databaseAlias.c_str(), indexSchema.c_str(), indexName.c_str(), error);
}

uint32_t TvxIndexSharedMemory::destroyFiles(const std::string&, const std::string& databaseAlias,
                                            int partition, const TvxIndexCacheDefinition& definition,
                                            TvxError& error) {
    if (definition.cacheTemporary) return 0;
    const std::string file = indexFileName(definition, definition.cacheDirectory, databaseAlias, partition);
    // Checking the index file's name covers the data files too: they differ only by ".DATA0" to
    // ".DATA7" at the end of the last component.
    if (!plainAbsolute(file)) {
        failOnPath(error, kProbeFiles, file);
        return 1;
    }
    uint32_t result = 0;
    // A failure sets the result to 1 but does not stop the others, so one file that cannot be
    // deleted does not keep the rest.
    auto remove = [&](const std::string& name, uint64_t reason) {
        if (deleteFile(name) == 0) return;
        error.setTvxError(281, kProbeFiles, reason);
        error.addMsgParameter(name);
        error.trace(true);
        result = 1;
    };
    remove(file, 1);
    // Tries each slot without knowing how many data segments there were; a file that is not there
    // counts as deleted.
    for (uint32_t n = 0; n < tvxcache::kDataShmSlots; ++n) remove(dataFileName(file, n), 2);
    return result;
}

uint32_t TvxIndexSharedMemory::copyFiles(const std::string&, const std::string& databaseAlias, int partition,
                                         const TvxIndexCacheDefinition& definition,
                                         const std::string& targetCacheDirectory, TvxError& error) {
    if (definition.cacheTemporary) return 0;
    const std::string source = indexFileName(definition, definition.cacheDirectory, databaseAlias, partition);
    const std::string target = indexFileName(definition, targetCacheDirectory, databaseAlias, partition);
    // Both names are checked before the first copy, so a refused target leaves no partial set of
    // files behind.
    for (const std::string* path : {&source, &target}) {
        if (!plainAbsolute(*path)) {
            failOnPath(error, kProbeCopy, *path);
            return 1;
        }
    }
    // No index file means there is nothing to copy, which is success.
    if (hostPathExists(source.c_str()) == 0) return 0;
    if (copyOne(source, target, 1, error) != 0) return 1;
    for (uint32_t n = 0; n < tvxcache::kDataShmSlots; ++n) {
        const std::string from = dataFileName(source, n);
        // Data files are numbered without gaps, so the first missing one ends the set: with
        // ".DATA0" and ".DATA1" present, three files are copied in all. An error on the way
        // returns at once and leaves the earlier copies in place.
        if (hostPathExists(from.c_str()) == 0) break;
        if (copyOne(from, dataFileName(target, n), 3, error) != 0) return 1;
    }
    return 0;
}

// The answer is in activated; the return value is 0 on each path. The directory object creates the
// segment when there is none, so asking can leave an empty directory behind. error has to be clear
// on entry, or an old failure would read as not activated.
uint32_t TvxIndexSharedMemory::isActivated(const std::string& instanceName, const std::string& databaseAlias,
                                           int partition, const TvxIndexCacheDefinition& definition,
                                           bool& activated, TvxError& error) {
    activated = false;
    TvxGlobalSharedMemory directory(instanceName.c_str(), partition, error);
    if (error.status() != TVX_ERROR_NONE) {
        error.reset();
        return 0;
    }
    activated = directory.existsEntry(databaseAlias.c_str(), definition.indexSchema.c_str(),
                                      definition.indexName.c_str());
    return 0;
}

// The values behind activated are written only when it becomes true. A missing directory entry, or
// a cache that cannot be opened, is no failure: error is cleared and 0 returned with activated
// false.
uint32_t TvxIndexSharedMemory::getIndexCacheInformation(
    const std::string& instanceName, const std::string& databaseAlias, int partition,
    const std::string& indexSchema, const std::string& indexName, bool& activated, bool& temporary,
    uint32_t& maximumMiB, uint32_t& freeSlots, uint32_t& freeKiB, TvxError& error) {
    activated = false;
    TvxGlobalSharedMemory directory(instanceName.c_str(), partition, error);
    const char* id = nullptr;
    if (error.status() == TVX_ERROR_NONE)
        id = directory.getIndexMemoryId(databaseAlias.c_str(), indexSchema.c_str(), indexName.c_str(), error);
    if (id == nullptr || error.status() != TVX_ERROR_NONE) {
        error.reset();
        return 0;
    }
    TvxIndexSharedMemory cache(id, error);
    if (error.status() != TVX_ERROR_NONE) {
        error.reset();
        return 0;
    }
    activated = true;
    temporary = cache.ivIndexPropsHeader->cacheTemporary != 0;
    maximumMiB = cache.getCacheMaximum();
    const uint32_t slots = cache.getMaxNumberDocs();
    const uint32_t documents = cache.ivIndexPropsHeader->numberOfDocs;
    // The subtraction is unsigned and would wrap if there were more documents than slots: 100
    // slots and 30 documents give 70, 120 documents give 0.
    freeSlots = documents < slots ? slots - documents : 0;

    const uint32_t count = cache.ivDataShmDir->numDataShm;
    uint32_t result = 0;
    int64_t remaining = 0;
    if (count > 0) {
        // Only the last data segment's free tail is counted as remaining. If it cannot be opened,
        // remaining stays 0 and the calculation goes on.
        if (cache.getDataShm(cache.slotIdString(count - 1), error) == 0)
            remaining = cache.ivDataShm->getRemainingSize();
        else
            error.reset();
    }
    // 64 bits wide, because the sum of several segments of up to 2 GiB each does not fit into 32.
    int64_t allocated = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (cache.getDataShm(cache.slotIdString(i), error) != 0) {
            error.reset();
            // A data segment that cannot be opened makes the result 1, but activated stays true
            // and freeKiB is still worked out, from the sizes added up so far.
            result = 1;
            break;
        }
        allocated += cache.ivDataShm->ivHeader->shmSize;
    }
    freeKiB = tvxcache::freeKiB(maximumMiB, allocated, remaining, cache.getMyTotalSize());
    return result;
}
