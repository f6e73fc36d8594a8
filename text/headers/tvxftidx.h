/* The index driver of libTVXUTIL.so (C++ only): one object drives one text
 * index on the partition where the process runs. It owns the index
 * library's handles of the index, the index's update and exclusive locks
 * in the instance's lock service "TEXT", the index's log table object and
 * the attachment to the index's cache segment.
 *
 * Directories: the catalog record's index and work directory, each with
 * "/NODE<partition as %04d>" appended ("NODE0000" on a single-partition
 * instance).
 *
 * Construction reports only through the caller's error object, which the
 * caller tests before using the driver; it deletes the driver in either
 * case. Operations return 0 for success and take the caller's TvxError
 * last. A driver is used by one thread.
 *
 * Every live driver is listed in cvInstances, guarded by cvInstancesLock.
 * A signal handler never touches the list or a driver: it only sets
 * TvxUtilities::cvSignalReceived. The driver tests the flag at its safe
 * points (after each document, after each commit, and in engineCommit once
 * the index commit is complete) through checkSignal, which runs
 * cleanUpAndExit on the driver's own thread: the heap drivers are deleted
 * (releasing their locks) and the process ends with 1.
 *
 * Index-library failures become entries of the error object through
 * handlePx5Error:
 *
 *   return code  reason                  entry                       result
 *   0            any                     none                        0
 *   4            48                      index-library, traced       1
 *   4            29                      none                        0
 *   4            other                   logged, then reset          0
 *   8, 16        2 or 612                index-library, then 105     1
 *   8            100                     132 (index schema, name)    1
 *   8            other, no row here      logged, then reset          0
 *   8            other                   index-library, traced       1
 *   16           other                   index-library, traced       1
 *   other        any                     103 (code as trace datum)   1
 *
 * "No row here": checkNodeEmpty found no row of the indexed table on this
 * partition. */
#ifndef TVXFTIDX_H
#define TVXFTIDX_H

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "duvapi.h"
#include "tvxcli.h"
#include "tvxlgid.h"
#include "tvxlm.h"

class TvxFormatTable;
class TvxGlobalSharedMemory;
class TvxIndexSharedMemory;
struct TvxIndexCacheDefinition;
class TvxKeyColumns;
class TvxLogTable;
class TvxTextDocument;
class TvxTextIndexDefinition;
class TvxTextIndexExtendedInformation;
class TvxXDQFactoryTextDocument;
class TvxXDQFactoryTextDocumentByIterator;
class TvxXDQFactoryTextDocumentByKey;

class TVXUTIL_EXPORT TvxFullTextIndex {
public:
    /* The update status published in the update lock's entry: four signed
     * 32-bit words in memory order. */
    struct UpdateStatus {
        int32_t documentsInserted;
        int32_t documentsUpdated;
        int32_t documentsDeleted;
        int32_t activity; /* 1 an index update, 2 a cache activation */
    };

    /* A document count or number above this is refused (103 reason 13). */
    static constexpr uint64_t kLargestCount = 2147483647u;

    TvxFullTextIndex(TvxCLIConnection& connection, const TvxTextIndexDefinition& definition,
                     TvxFormatTable& formatTable, bool deleteOnCleanUp, TvxError& error);
    TvxFullTextIndex(const TvxFullTextIndex&) = delete;
    TvxFullTextIndex& operator=(const TvxFullTextIndex&) = delete;
    /* Exclusive then update lock, the lock service, the log table, the four
     * handles (kept after the action Abort), the cache segment. */
    virtual ~TvxFullTextIndex();

    /* Deletes the listed drivers made with deleteOnCleanUp: taken out of the
     * list under its lock, deleted after releasing it. 1 when a deletion
     * threw (the rest are left). */
    static unsigned deleteAllInstances();
    void writeUpdateStatus();

    /* One update run: under the update lock, a rebuild from every row
     * (UPDATEMODE 0, committed once at its end) or the changes of the log
     * range fixed by the driver's first run, committed every `commitCount`
     * documents, database first, then the index; a merge when asked for
     * (after an incremental update) or recommended. Failures are events of
     * the index; `errorCount` receives the events above informational and
     * the failed database commits. On return the error object holds only
     * a failure of the last database commit. `updateMinimum` is not
     * consulted. */
    unsigned synchronizeXDQAndIndex(const TvxTextIndexExtendedInformation& information, int updateMinimum,
                                    int commitCount, bool reorganize, uint32_t& errorCount, TvxError& error);
    /* The upper bound of a capture log's range (the text of
     * TvxLogTableCapture::getRangeUpperBound), given by a caller that
     * acknowledges the range itself: the run reads up to it and
     * acknowledges nothing. Before the first run. */
    void setRangeUpperBound(const std::string& bound);

    /* The index locks: update (mode 2), exclusive (mode 4, an upgrade of the
     * update lock). A refusal is a lock-manager entry (reason 1). */
    unsigned requestUpdateLock(TvxError& error);
    unsigned releaseUpdateLock(TvxError& error);
    unsigned requestExclusiveLock(TvxError& error);
    unsigned releaseExclusiveLock(TvxError& error);

    /* The engine index: created from a temporary configuration file
     * "<work directory>/<index identifier>.TMP" (written 0600, removed in
     * every case; a file that is not there counts as removed). */
    unsigned engineCreateIndex(TvxError& error);
    unsigned engineDestroyIndex(TvxError& error);
    /* Under the update lock. */
    unsigned engineCopyIndex(std::string targetDirectory, TvxError& error);
    /* Under the update and the exclusive lock. */
    unsigned engineMoveIndex(std::string targetDirectory, TvxError& error);
    unsigned engineAddDocumentModel(const std::string& modelName, int documentFormat,
                                    signed char* modelDefinition, unsigned long definitionLength,
                                    bool makeDefault, TvxError& error);
    /* The drop of the index on this partition: destroys the engine index
     * only while holding the exclusive lock; a refused lock fails with the
     * lock error (and 191 for a later failure), destroys nothing and keeps
     * the lock-table entry. A missing index (132) is no failure. Before the
     * first file goes, the drop marks the catalog row (committed) and the
     * partition (tvxdropmk.h); a mark that cannot be made fails the drop
     * with nothing destroyed. */
    unsigned deleteIndex(TvxError& error);

    /* What killed runs of the index's commands left on this partition.
     * removeLeftovers, while no index of the name exists in the index
     * directory (no "<identifier>.ini"): every entry of the index and work
     * directories whose name begins with the identifier (or is a copy cut
     * short into such a name, as the platform's copy tells it), and the
     * work directory's
     * "TMP_<identifier>" (before a create, after a drop).
     * clearWorkFiles, under the update lock: the contents of
     * "TMP_<identifier>", which only the holder of that lock writes.
     * Failures are traced; 1 when an entry could not be removed. */
    unsigned removeLeftovers(TvxError& error);
    unsigned clearWorkFiles(TvxError& error);

    /* The index's cache, under the update lock. cacheActivate creates the
     * segment, enters it in the partition's cache directory and fills it
     * from every row of the table (informational 11 and 12 as events);
     * with recreate a persistent cache's files are discarded, without it a
     * cache reopened from them keeps its rows. 1 with warning 273 when the
     * directory has an entry (nothing made), 1 with 264 when events above
     * informational were written. A fill that cannot go on destroys the
     * half-filled cache and its files. */
    unsigned cacheActivate(TvxTextIndexExtendedInformation& information, long commitCount, bool recreate,
                           TvxError& error);
    /* Refused with the lock error when the update lock is not had. Removes
     * the segment that the directory names (or, unattachable, its entry
     * and files); warning 243 without an entry; informational 14. */
    unsigned cacheRemove(TvxError& error);
    /* The persistent files of a cacheable index; 0 for any other. */
    unsigned cacheDestroyFiles(TvxError& error);

    /* Deletes the heap drivers and ends the process with 1. Called on the
     * thread that found the signal flag set, never from a handler. */
    static void cleanUpAndExit();
    /* The safe point: cleanUpAndExit when a signal was received. */
    static void checkSignal();
    /* Whether drivers are registered (read under the list's lock). */
    static bool hasInstances();

    /* Test seams: the creation of the error-information handle (null
     * restores the index library's), the attempts of the temporary file's
     * removal while it is in use (0 restores 360) and the pause between
     * them (null restores a 5-second sleep). */
    using NewErrorInfoFunction = DuvEnReturnCode (*)(DuvTyErrorInfoHandle*);
    using PauseFunction = void (*)(int32_t milliseconds);
    static void setNewErrorInfoFunction(NewErrorInfoFunction function);
    static void setRemoveAttempts(int32_t attempts, PauseFunction pause);

protected:
    /* Steps of the update run: everything between the start event and the
     * merge; the initial load and its document loop; the incremental
     * update and its loop over the log rows. */
    unsigned update(const TvxTextIndexExtendedInformation& information, int updateMinimum, int commitCount,
                    TvxError& error);
    unsigned initialLoad(const TvxTextIndexExtendedInformation& information, int commitCount,
                         TvxError& error);
    unsigned processUserTable(TvxXDQFactoryTextDocumentByIterator& factory,
                              const TvxTextIndexExtendedInformation& information, int commitCount,
                              TvxError& error);
    unsigned incrementalUpdate(const TvxTextIndexExtendedInformation& information, int updateMinimum,
                               int commitCount, TvxError& error);
    unsigned processLogTable(const TvxTextIndexExtendedInformation& information,
                             TvxXDQFactoryTextDocumentByKey& factory, int commitCount, TvxError& error);

    unsigned retrieveCacheActive();
    unsigned createEventAndReset(TvxError& error);
    unsigned createEventAndReset(const TvxKeyColumns& keyColumns,
                                 const TvxLogOperationId::TvxLogOperation& operation, TvxError& error);

    /* Destroys the attached segment and its entry, makes it anew for the
     * index's highest document number (when the cache is active) and, for
     * a persistent cache, deletes the files in between (informational 13). */
    unsigned cacheRecreate(const TvxTextIndexExtendedInformation& information,
                           TvxGlobalSharedMemory& directory, TvxError& error);
    /* The document's cache row at its index-library number: while a cache
     * is activated a row the index lacks is passed over (0); during an
     * update an existing row is replaced. */
    unsigned cacheInsert(TvxTextDocument* document, TvxError& error);
    /* Replaces the row; a document without one is given one. */
    unsigned cacheUpdate(TvxTextDocument* document, TvxError& error);
    unsigned cacheDelete(const uint64_t& documentNumber, TvxError& error);
    /* Attaches the segment of the active cache; a segment that cannot be
     * opened leaves ivIndexSHMPtr null, so the next call tries again. */
    unsigned cacheGetIndexSHM(TvxError& error);
    unsigned cacheFindIndexSHM(TvxGlobalSharedMemory& directory, TvxError& error);
    /* Whether the current error ends keeping the cache in step. */
    bool severeCacheError(const TvxError& error) const;
    /* After a severe cache error of an update: the segment, its entry and
     * its files go (a cache with stale rows would answer searches wrongly)
     * and 264 is written as an event. 1 when the directory cannot be
     * opened, its error then in the caller's object. */
    unsigned cacheDeactivateAfterSevereError(TvxError& error);

    unsigned handlePx5Error(DuvEnReturnCode returnCode, int probe, int reason, TvxError& error);
    unsigned checkNodeEmpty(TvxError& error);

    unsigned initDuvDocumentIDHandle(TvxError& error);
    unsigned engineUpdateDocument(TvxTextDocument* document, TvxLogOperationId::TvxLogOperation operation,
                                  TvxError& error);
    unsigned engineUpdateAttributes(TvxTextDocument* document, TvxError& error);
    bool protocolDocumentParserWarnings(DuvEnReasonCode reasonCode, const TvxKeyColumns& keyColumns,
                                        TvxLogOperationId::TvxLogOperation operation, int probe, int reason,
                                        TvxError& error);
    unsigned engineDeleteDocument(const TvxKeyColumns* keyColumns, uint64_t& documentNumber, TvxError& error);
    unsigned engineCommit(TvxError& error);
    unsigned engineRollback(TvxError& error);
    unsigned engineClearIndex(TvxError& error);
    unsigned engineMergeIndex(TvxError& error);
    unsigned engineGetRecordsCounts(int& numberOfDocuments, int& highestDocumentNumber, TvxError& error);
    unsigned checkCommitPx5AndXDQ(int32_t commitCount, int32_t& countdown, bool& committed, TvxError& error);
    unsigned clearLogTable(TvxKeyColumns* lastCommittedKey, bool stoppedEarly, int commitCount,
                           TvxError& error);

    TvxCLIConnection& ivConnection;
    TvxFormatTable& ivFormatTable;
    TvxLogTable* ivLogTable;
    const TvxTextIndexDefinition& ivIndexDefinition;
    std::string ivIndexIdentifier;
    std::string ivIndexDirectory;
    std::string ivWorkDirectory;
    DuvTyContextHandle ivDuvContextHandle;
    DuvTyDocumentIDHandle ivDuvDocumentIDHandle;
    bool ivDocumentIDHandleValid;
    DuvTyErrorInfoHandle ivDuvErrorInfoHandle;
    DuvTyIndexHandle ivDuvIndexHandle;
    DuvTyIndexUpdateHandle ivDuvIndexUpdateHandle;
    TVXLM_LOCK_ID ivUpdateLockId;
    TVXLM_LOCK_ID ivExclusiveLockId;
    void* ivLockingService;
    TvxIndexSharedMemory* ivIndexSHMPtr;
    uint32_t ivUpdatedSinceCommit;
    uint32_t ivInsertedSinceCommit;
    uint32_t ivDeletedSinceCommit;
    UpdateStatus ivUpdateStatus;
    uint32_t ivNumberOfErrors;
    bool ivEngineCommitDone;
    bool ivUpdateLockValid;
    bool ivExclusiveLockValid;
    bool ivCacheIsActive;
    bool ivIgnoreEmptyDocuments;
    int32_t ivFactoryCommitInterval;
    bool ivDeleteOnCleanUp;
    std::string ivRangeUpperBound;
    /* The highest document number before a rebuild cleared the index: the
     * recreated cache takes as many slots, as the rebuild numbers the rows
     * anew from 1. */
    int ivCacheSlotsBeforeClear = 0;

    static std::list<TvxFullTextIndex*> cvInstances;
    static std::mutex cvInstancesLock;

private:
    /* The cache row of a document the run applied (the number for a
     * delete); cacheBroken set once nothing more may go to the cache. */
    unsigned cacheKeepInStep(TvxLogOperationId::TvxLogOperation operation, TvxTextDocument* document,
                             uint64_t documentNumber, bool& cacheBroken, TvxError& error);
    /* After a failed document loop: the index update rolled back when the
     * index library's action is Rollback, a failure of that an event. */
    void rollbackAfterFailedLoop(TvxError& error);
    /* cacheDeactivateAfterSevereError with its own failure as an event. */
    void cacheDeactivateInRun();
    /* Whether the index library's action ends the run (Rollback,
     * Terminate, Abort). */
    bool stoppingAction() const;
    /* A capture range whose bound the caller gave: not acknowledged here. */
    bool acknowledgedByCaller() const;
    void writeInformational(int code, uint64_t probe, uint64_t reason);
    TvxIndexCacheDefinition cacheDefinition(const TvxTextIndexExtendedInformation* information) const;
    bool cacheIsTemporary() const;
    bool cacheRowExists(uint32_t docNumber) const;
    /* The segment, its entry and a persistent cache's files; failures are
     * written as events. */
    void cacheDestroy(TvxGlobalSharedMemory& directory);
    unsigned cacheFill(TvxXDQFactoryTextDocument& factory, TvxGlobalSharedMemory& directory, TvxError& error);
    unsigned lockFailure(const TVXLM_LOCK_ERROR& lockError, uint64_t probe, uint64_t reason, TvxError& error);
    unsigned removeTemporaryFile(const std::string& name, TvxError& error);
    /* The two marks of deleteIndex; a missing index directory holds nothing
     * to mark. */
    unsigned markDropBegun(TvxError& error);
    unsigned countDocument(uint32_t& sinceCommit, int32_t& inRun, TvxError& error);
    bool actionIsAbort() const;
    /* The listed drivers with deleteOnCleanUp, taken out of the list. */
    static std::list<TvxFullTextIndex*> takeHeapInstances();
    /* Deletes them; false when a deletion threw (the rest are left). */
    static bool deleteInstances(std::list<TvxFullTextIndex*>& drivers, uint64_t probe, TvxError& error);
};

#endif
