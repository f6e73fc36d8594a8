// The index locks of the driver and the life cycle of the engine index:
// create from a temporary configuration file, destroy, clear, copy, move,
// document models, and the drop of the index on this partition.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "tvxcache.h"
#include "tvxcli_fail.h"
#include "tvxdropmk.h"
#include "tvxftidx.h"
#include "tvxixcfg.h"
#include "tvxixdef.h"
#include "zol_assert.h"
#include "zol_file.h"

using tvxcli::holdsError;

namespace {

// Passed to zol__assert with the violated condition. These conditions are rules for the caller,
// such as a lock already held, and not failures at run time.
const char* const kModule = "tvxftidx_engine";

constexpr uint64_t kProbeUpdateLock = 0x1B000B00;
constexpr uint64_t kProbeReleaseUpdate = 0x1B000B01;
constexpr uint64_t kProbeExclusiveLock = 0x1B000B02;
constexpr uint64_t kProbeReleaseExclusive = 0x1B000B03;
constexpr uint64_t kProbeCreate = 0x1B000B04;
constexpr uint64_t kProbeDestroy = 0x1B000B05;
constexpr uint64_t kProbeClear = 0x1B000B06;
constexpr uint64_t kProbeCopy = 0x1B000B07;
constexpr uint64_t kProbeMove = 0x1B000B08;
constexpr uint64_t kProbeModel = 0x1B000B09;
constexpr uint64_t kProbeDeleteIndex = 0x1B000B0A;
constexpr uint64_t kProbeMarkDrop = 0x1B000B0B;

// With a pause of 5000 ms between attempts, 360 attempts have 359 pauses, so a file that stays in
// use is given up after about 1795 seconds, just under half an hour.
constexpr int32_t kDefaultRemoveAttempts = 360;
constexpr int32_t kRemovePause = 5000; /* milliseconds */

int32_t g_removeAttempts = kDefaultRemoveAttempts;
TvxFullTextIndex::PauseFunction g_pause = nullptr;

// Errors that may pass when another process lets go of the file. Others, such as a missing
// permission, would not change by waiting.
bool inUse(int err) { return err == EBUSY || err == ETXTBSY || err == EAGAIN; }

// The first failure of a step that follows an earlier one is 191.
void recordSecondFailure(TvxError& caller, TvxError& step, bool& failed, uint64_t reason,
                         bool unlessAlready191) {
    // Example: if destroying the engine index fails, the caller gets that error unchanged. If the
    // cache files then fail too, it becomes 191 with reason 5. With unlessAlready191 set, a 191
    // from an earlier step keeps its reason.
    if (!failed) {
        caller = step;
        failed = true;
    } else if (!unlessAlready191 || caller.currentEntry().errorCode != 191) {
        caller.setTvxError(191, kProbeDeleteIndex, reason);
    }
}

// The file and then its directory on disk; false when either fails.
bool syncedWithDirectory(int fd, const std::string& directory) {
    // Syncing the file alone does not secure its name: the new directory entry is on disk only
    // after the directory has been synced as well.
    if (::fsync(fd) != 0) return false;
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

}  // namespace

// Zero or a negative number brings the default back. A null pause function means real sleeping.
void TvxFullTextIndex::setRemoveAttempts(int32_t attempts, PauseFunction pause) {
    g_removeAttempts = attempts > 0 ? attempts : kDefaultRemoveAttempts;
    g_pause = pause;
}

// Turns a lock manager error into the driver's error. It returns 1 on every call so that callers
// can pass the result straight on.
unsigned TvxFullTextIndex::lockFailure(const TVXLM_LOCK_ERROR& lockError, uint64_t probe, uint64_t reason,
                                       TvxError& error) {
    TvxErrorSetLockMgrError(&lockError, probe, reason, &error.ivErrorInfo);
    error.trace(false);
    return 1;
}

// Not reentrant: a driver that already holds the update lock must not ask again. Methods that take
// the lock themselves, such as engineCopyIndex and cacheRemove, therefore have to be called
// without it.
unsigned TvxFullTextIndex::requestUpdateLock(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUpdateLock, rc);
    if (ivUpdateLockValid) zol__assert("!ivUpdateLockValid", kModule, __LINE__);
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxGetIndexLockFastSwitch(ivLockingService, ivConnection.getDatabaseAlias().c_str(),
                                  ivIndexIdentifier.c_str(), TVXLM_LOCK_U, false, nullptr, &ivUpdateLockId,
                                  &lockError) != TVXLM_RC_OK)
        return rc = lockFailure(lockError, kProbeUpdateLock, 1, error);
    // This flag and not the lock id tells whether the lock is held; the destructor and the
    // clean-up paths go by it.
    ivUpdateLockValid = true;
    return rc;
}

// If the release fails the flag stays true, so the destructor tries once more.
unsigned TvxFullTextIndex::releaseUpdateLock(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeReleaseUpdate, rc);
    if (!ivUpdateLockValid) zol__assert("ivUpdateLockValid", kModule, __LINE__);
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxReleaseLock(ivLockingService, &ivUpdateLockId, &lockError) != TVXLM_RC_OK)
        return rc = lockFailure(lockError, kProbeReleaseUpdate, 1, error);
    ivUpdateLockValid = false;
    return rc;
}

// An upgrade, so the update lock has to be held already. The result gets an id of its own, and
// both locks are released separately, the exclusive one first.
unsigned TvxFullTextIndex::requestExclusiveLock(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeExclusiveLock, rc);
    if (!ivUpdateLockValid || ivExclusiveLockValid)
        zol__assert("ivUpdateLockValid && !ivExclusiveLockValid", kModule, __LINE__);
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxUpgradeIndexLock(ivLockingService, &ivUpdateLockId, TVXLM_LOCK_X, nullptr, &ivExclusiveLockId,
                            &lockError) != TVXLM_RC_OK)
        return rc = lockFailure(lockError, kProbeExclusiveLock, 1, error);
    ivExclusiveLockValid = true;
    return rc;
}

unsigned TvxFullTextIndex::releaseExclusiveLock(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeReleaseExclusive, rc);
    if (!ivExclusiveLockValid) zol__assert("ivExclusiveLockValid", kModule, __LINE__);
    TVXLM_LOCK_ERROR lockError{0, 0};
    if (TvxReleaseLock(ivLockingService, &ivExclusiveLockId, &lockError) != TVXLM_RC_OK)
        return rc = lockFailure(lockError, kProbeReleaseExclusive, 1, error);
    ivExclusiveLockValid = false;
    return rc;
}

// A file that is not there counts as removed; only a file in use is tried
// again.
unsigned TvxFullTextIndex::removeTemporaryFile(const std::string& name, TvxError& error) {
    for (int32_t attempt = 1;; ++attempt) {
        if (::unlink(name.c_str()) == 0 || errno == ENOENT) return 0;
        // Saved at once, because later calls may overwrite errno.
        const int err = errno;
        if (!inUse(err) || attempt >= g_removeAttempts) break;
        if (g_pause != nullptr)
            g_pause(kRemovePause);
        else
            zolSleepMilliSeconds(kRemovePause);
    }
    error.setTvxError(225, kProbeCreate, 3);
    error.addMsgParameter(name);
    error.trace(true);
    return 1;
}

// The engine reads its settings from a file, so one is generated in the work directory and removed
// again. For the identifier IX1 it is named IX1.TMP, the same name on each call.
unsigned TvxFullTextIndex::engineCreateIndex(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreate, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    const std::string temporary = ivWorkDirectory + "/" + ivIndexIdentifier + ".TMP";
    {
        // The block ends the life of the file object before the engine opens the generated file.
        TvxIndexConfigurationFile file(ivIndexDefinition, ivConnection, error);
        if (holdsError(error)) {
            error.trace(true);
            return rc = 1;
        }
        rc = file.generateIniFile(temporary, error);
    }
    if (rc == 0)
        rc = handlePx5Error(duvIndexCreate(ivDuvIndexHandle, temporary.c_str()), kProbeCreate, 2, error);
    // Runs also after a failed generation or creation, so that no file is left behind. If it
    // cannot be removed the call fails, even when the index was created.
    if (removeTemporaryFile(temporary, error) != 0) rc = 1;
    return rc;
}

// Takes no lock itself. deleteIndex calls it under the exclusive lock and after the drop has been
// marked.
unsigned TvxFullTextIndex::engineDestroyIndex(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestroy, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    return rc = handlePx5Error(duvIndexDestroy(ivDuvIndexHandle), kProbeDestroy, 1, error);
}

unsigned TvxFullTextIndex::engineClearIndex(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClear, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    return rc = handlePx5Error(duvIndexClear(ivDuvIndexHandle), kProbeClear, 1, error);
}

// The update lock is enough here, since the source index stays in place. A failure of the copy
// takes precedence over one of the release.
unsigned TvxFullTextIndex::engineCopyIndex(std::string targetDirectory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCopy, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    if ((rc = requestUpdateLock(error)) != 0) return rc;
    rc = handlePx5Error(duvIndexCopy(ivDuvIndexHandle, targetDirectory.c_str()), kProbeCopy, 1, error);
    const unsigned released = releaseUpdateLock(error);
    if (rc == 0) rc = released;
    return rc;
}

// Moving takes the index from its place, so the exclusive lock is needed on top of the update
// lock. If the upgrade fails nothing is moved and the update lock is still given back.
unsigned TvxFullTextIndex::engineMoveIndex(std::string targetDirectory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeMove, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    if ((rc = requestUpdateLock(error)) != 0) return rc;
    rc = requestExclusiveLock(error);
    if (rc == 0) {
        rc = handlePx5Error(duvIndexMove(ivDuvIndexHandle, targetDirectory.c_str()), kProbeMove, 1, error);
        const unsigned released = releaseExclusiveLock(error);
        if (rc == 0) rc = released;
    }
    const unsigned released = releaseUpdateLock(error);
    if (rc == 0) rc = released;
    return rc;
}

// The format matters only with makeDefault. If setting the default fails the call returns an
// error, but the model has already been added.
unsigned TvxFullTextIndex::engineAddDocumentModel(const std::string& modelName, int documentFormat,
                                                  signed char* modelDefinition,
                                                  unsigned long definitionLength, bool makeDefault,
                                                  TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeModel, rc);
    if (ivDuvIndexHandle == nullptr) zol__assert("ivDuvIndexHandle", kModule, __LINE__);
    rc = handlePx5Error(
        duvIndexAddDocumentModel(ivDuvIndexHandle, modelName.c_str(),
                                 reinterpret_cast<const char*>(modelDefinition), definitionLength),
        kProbeModel, 1, error);
    if (rc == 0 && makeDefault)
        rc = handlePx5Error(
            duvIndexSetDefaultDocumentModel(
                ivDuvIndexHandle, static_cast<DuvEnDocumentFormat>(documentFormat), modelName.c_str()),
            kProbeModel, 2, error);
    return rc;
}

// Marks the drop in two places, in the definition through the database and as a file beside the
// index, before anything is destroyed. rc starts at 1, so each early exit counts as a failure
// unless it sets 0.
unsigned TvxFullTextIndex::markDropBegun(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeMarkDrop, rc);
    // The commit makes the mark permanent before the first file goes. It also commits whatever
    // else is pending on this connection.
    if (ivIndexDefinition.markDropBegun(ivConnection, error) != 0 || ivConnection.commit(error) != 0) {
        error.trace(false);
        return rc;
    }
    const std::string marker = ivIndexDirectory + "/" + ivIndexIdentifier + TVX_DROP_MARKER_SUFFIX;
    // Without O_EXCL a marker left by an earlier attempt is simply opened again, so a drop can be
    // repeated.
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // With O_CREAT this error means that the directory itself is missing. There is then no index
    // on disk to mark, and the drop goes on.
    if (fd < 0 && errno == ENOENT) return rc = 0;
    const bool synced = fd >= 0 && syncedWithDirectory(fd, ivIndexDirectory);
    if (fd >= 0) ::close(fd);
    if (!synced) {
        error.setTvxError(212, kProbeMarkDrop, 1);
        error.addMsgParameter(marker);
        error.trace(false);
        return rc;
    }
    return rc = 0;
}

// Continues after a failure as far as the locks and the mark allow, and returns 1 if a step that
// counts has failed. Each step reports into its own object, from which recordSecondFailure decides
// what the caller sees.
unsigned TvxFullTextIndex::deleteIndex(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteIndex, rc);
    TvxError step;
    bool failed = requestUpdateLock(error) != 0;
    // The upgrade needs the update lock, so it is not tried when that one was refused.
    if (!failed) failed = requestExclusiveLock(error) != 0;

    // Only under the exclusive lock: a search or an update of another
    // process may still use the index. Nothing goes unmarked: a drop
    // stopped halfway never leaves an index that reads as whole.
    bool marked = false;
    if (ivExclusiveLockValid) {
        marked = markDropBegun(step) == 0;
        if (!marked) {
            recordSecondFailure(error, step, failed, 9, false);
            step.reset();
        }
    }
    if (marked && engineDestroyIndex(step) != 0) {
        // Code 132 is tolerated: it is traced but does not make the drop fail.
        if (holdsError(step) && step.currentEntry().errorCode != 132)
            recordSecondFailure(error, step, failed, 3, false);
        step.trace(false);
        step.reset();
    } else if (!ivExclusiveLockValid) {
        // Without the exclusive lock nothing was marked or destroyed, and the caller gets 191;
        // failed is already true from the lock request.
        error.setTvxError(191, kProbeDeleteIndex, 3);
        error.trace(false);
    }

    // Depends on the mark and not on the engine's success: the cache files go even if destroying
    // the index failed.
    if (marked && ivIndexDefinition.isCacheable()) {
        if (TvxIndexSharedMemory::destroyFiles(
                ivConnection.getInstanceName(), ivConnection.getDatabaseAlias(),
                ivConnection.getCoordinatorNode(), cacheDefinition(nullptr), step) != 0) {
            // Code 271 is tolerated for these files, although severeCacheError ranks it as severe
            // while a cache is in use.
            if (holdsError(step) && step.currentEntry().errorCode != 271)
                recordSecondFailure(error, step, failed, 5, true);
            step.trace(false);
            step.reset();
        }
    }

    if (ivExclusiveLockValid && releaseExclusiveLock(step) != 0) {
        recordSecondFailure(error, step, failed, 7, true);
        step.trace(false);
        step.reset();
    }
    // A failure here is traced and not counted, unlike that of the exclusive lock. The flag stays
    // set, so the destructor tries again.
    if (ivUpdateLockValid && releaseUpdateLock(step) != 0) {
        step.trace(false);
        step.reset();
    }

    // The lock entry goes last, after both locks have been dealt with and only if everything
    // counted has succeeded. A failed drop keeps its entry.
    if (!failed) {
        TVXLM_LOCK_ERROR lockError{0, 0};
        if (TvxDestroyLockEntry(ivLockingService, ivConnection.getDatabaseAlias().c_str(),
                                ivIndexIdentifier.c_str(), &lockError) != TVXLM_RC_OK) {
            lockFailure(lockError, kProbeDeleteIndex, 11, error);
            failed = true;
        }
    }
    step.reset();
    return rc = failed ? 1 : 0;
}
