// The update road of the driver: one run under the update lock, the log
// range and database commit, the rebuild from every row or the walk of the
// log's changes, the commit scheme (database first, then the index), the
// merge and the closing events.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tvxcache.h"
#include "tvxcli_fail.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxkeys.h"
#include "tvxlgtbc.h"
#include "tvxlgtbl.h"
#include "tvxtxdoc.h"
#include "tvxtxfac.h"

using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeRoad = 0x1B000D00;
constexpr uint64_t kProbeUpdate = 0x1B000D01;
constexpr uint64_t kProbeIncremental = 0x1B000D02;
constexpr uint64_t kProbeInitialLoad = 0x1B000D03;
constexpr uint64_t kProbeUserTable = 0x1B000D04;
constexpr uint64_t kProbeLogTable = 0x1B000D05;

// The SQL code of a deletion that the road tolerates (a log table that the
// host cannot delete from positioned).
constexpr int32_t kToleratedDeleteCode = -668;

using Operation = TvxLogOperationId::TvxLogOperation;

// The log's relevant rows read ahead a block at a time, copied, with the
// keys of their inserts and updates given to the by-key factory, whose one
// select then reads those rows. A failure of the log is kept until the
// rows before it are applied, as reading row by row would meet it.
struct LogBlock {
    // The key is a copy on the heap, so it outlives the next fetch from the log, and the pointers
    // handed to the factory stay valid when the vector moves its rows.
    struct Row {
        Operation operation;
        std::string operationText;  // the stored value, for an invalid one
        std::unique_ptr<TvxKeyColumns> key;
    };

    // Only references are kept: the description and the connection must outlive the block.
    LogBlock(const TvxKeyDescription& description, TvxCLIConnection& connection)
        : description(description), connection(connection) {}

    // 1 with the error when a key cannot be copied or given.
    unsigned read(TvxLogTable& log, TvxXDQFactoryTextDocumentByKey& factory, TvxError& error) {
        // Discards the rows of the block before, so it may be called only once they are all
        // applied. Their key objects are kept for reuse.
        for (Row& row : rows) spare.push_back(std::move(row.key));
        rows.clear();
        next = 0;
        std::vector<const TvxKeyColumns*> selected;
        while (rows.size() < TvxXDQFactoryTextDocumentByKey::kKeysPerBlock && !endOfLog) {
            TvxLogTableRow* row = nullptr;
            // The failure goes to readError and not to error. If the fourth fetch fails, three
            // rows are kept, readFailed is set and read can still return 0.
            if (log.fetchRelevantRow(row, &endOfLog, readError) != 0) {
                readFailed = true;
                break;
            }
            if (endOfLog) break;
            // A key is built only when none is spare, so a block does not own more than
            // kKeysPerBlock of them however long the log is.
            if (spare.empty()) {
                std::unique_ptr<TvxKeyColumns> key(new (std::nothrow)
                                                       TvxKeyColumns(&description, connection, error));
                if (key == nullptr) return tvxcli::failInternal(error, 105, kProbeLogTable, 4);
                if (holdsError(error)) return 1;
                spare.push_back(std::move(key));
            }
            Row copy{row->getOperation()->getValue(), std::string(), std::move(spare.back())};
            // Removes the empty pointer that the move above left at the end.
            spare.pop_back();
            try {
                *copy.key = row->ivKeyColumns;
            } catch (const TvxErrorThrowable& thrown) {
                error = thrown;
                return 1;
            }
            // Only inserts and updates need their row read. They are selected in log order, and
            // processLogTable must call fetchNextKey once for each of them to stay in step.
            if (copy.operation == TvxLogOperationId::TvxLogInsert ||
                copy.operation == TvxLogOperationId::TvxLogUpdate)
                selected.push_back(copy.key.get());
            else if (copy.operation != TvxLogOperationId::TvxLogDelete)
                copy.operationText = row->getOperation()->getValueAsString();
            rows.push_back(std::move(copy));
        }
        // Also called when nothing was selected, for example for a block of deletions only.
        return factory.setSelectKeys(selected, error);
    }

    const TvxKeyDescription& description;
    TvxCLIConnection& connection;
    std::vector<Row> rows;
    std::vector<std::unique_ptr<TvxKeyColumns>> spare;
    // Index of the first row not yet applied. The block is used up when it equals rows.size(),
    // which also holds for a new block (0 and 0), so the first pass of the loop reads.
    size_t next = 0;
    bool endOfLog = false;
    bool readFailed = false;
    TvxError readError;
};

}  // namespace

// Must be called before update creates the log table, which is when the bound is handed over. An
// empty bound counts as none.
void TvxFullTextIndex::setRangeUpperBound(const std::string& bound) { ivRangeUpperBound = bound; }

// Tells whether the engine asks for the run to end, from the action of its last error information.
// Without an error handle the answer is false.
bool TvxFullTextIndex::stoppingAction() const {
    if (ivDuvErrorInfoHandle == nullptr) return false;
    const DuvEnErrorAction action = duvErrorInfoGetAction(ivDuvErrorInfoHandle);
    return action == DuvEnErrorAction_Rollback || action == DuvEnErrorAction_Terminate ||
           action == DuvEnErrorAction_Abort;
}

// Where this is true, initialLoad and processLogTable leave the log rows alone. It is false as
// long as there is no log table, since the cast of a null pointer gives null.
bool TvxFullTextIndex::acknowledgedByCaller() const {
    // A capture range whose bound the caller gave is acknowledged once by
    // the caller, after every partition has succeeded.
    return !ivRangeUpperBound.empty() && dynamic_cast<TvxLogTableCapture*>(ivLogTable) != nullptr;
}

// Uses an error of its own, so it can be called while the caller's error is still set. Whether the
// event could be written is not reported.
void TvxFullTextIndex::writeInformational(int code, uint64_t probe, uint64_t reason) {
    TvxError note;
    TvxErrorSetTvxInformational(code, probe, reason, &note.ivErrorInfo);
    createEventAndReset(note);
}

// Repeats in the cache a change that the engine has already taken, so a failure here means indexed
// but not cached. Inserts and updates pass the document, deletions pass null and the document
// number. Once cacheBroken is set, later calls of the same loop return 0 and do nothing.
unsigned TvxFullTextIndex::cacheKeepInStep(Operation operation, TvxTextDocument* document,
                                           uint64_t documentNumber, bool& cacheBroken, TvxError& error) {
    if (!ivCacheIsActive || cacheBroken) return 0;
    unsigned rc = cacheGetIndexSHM(error);
    if (rc != 0) {
        // No segment object: nothing more of this run goes to the cache.
        cacheBroken = true;
        return rc;
    }
    if (operation == TvxLogOperationId::TvxLogInsert)
        rc = cacheInsert(document, error);
    else if (operation == TvxLogOperationId::TvxLogUpdate)
        rc = cacheUpdate(document, error);
    else
        rc = cacheDelete(documentNumber, error);
    // Only a severe error ends caching for the loop; after another one the next change is tried
    // again.
    if (rc != 0) cacheBroken = severeCacheError(error);
    return rc;
}

// Called by both update kinds after their loop failed. It acts only if the engine asks for a
// rollback, not for terminate or abort.
void TvxFullTextIndex::rollbackAfterFailedLoop(TvxError& error) {
    if (ivDuvErrorInfoHandle == nullptr ||
        duvErrorInfoGetAction(ivDuvErrorInfoHandle) != DuvEnErrorAction_Rollback)
        return;
    engineRollback(error);
    if (holdsError(error)) createEventAndReset(error);
}

// Runs on a local error, so trouble in switching the cache off becomes an event and does not
// change the result of the loop.
void TvxFullTextIndex::cacheDeactivateInRun() {
    TvxError local;
    if (cacheDeactivateAfterSevereError(local) != 0 && holdsError(local)) createEventAndReset(local);
    local.reset();
}

// The frame of one run: lock, start event, update, optional merge, closing event, unlock, database
// commit. The steps after the merge also run when something before them failed, and rc keeps the
// first failure.
unsigned TvxFullTextIndex::synchronizeXDQAndIndex(const TvxTextIndexExtendedInformation& information,
                                                  int updateMinimum, int commitCount, bool reorganize,
                                                  uint32_t& errorCount, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRoad, rc);
    // Counters and flags belong to one run and are reset, so that the same object can run again.
    ivUpdateStatus = UpdateStatus{0, 0, 0, 1};
    ivNumberOfErrors = 0;
    ivInsertedSinceCommit = ivUpdatedSinceCommit = ivDeletedSinceCommit = 0;
    ivEngineCommitDone = false;

    // Set only when the lock is held and the start event is written. The closing event depends on
    // it, so the two come in pairs.
    bool started = false;
    rc = requestUpdateLock(error);
    if (rc == 0) {
        // What a killed run left in the work folder goes first.
        TvxError leftovers;
        // Needs the lock, without which clearWorkFiles does nothing. Its failure is dropped: old
        // files do not keep the update from running.
        clearWorkFiles(leftovers);
        leftovers.reset();
        TvxError note;
        TvxErrorSetTvxInformational(3, kProbeRoad, 2, &note.ivErrorInfo);
        rc = createEventAndReset(note);
        started = rc == 0;
    }
    if (started) {
        rc = update(information, updateMinimum, commitCount, error);

        DuvTyFlag recommended = 0;
        if (rc == 0 && information.getReorganizationMode())
            rc = handlePx5Error(duvIndexObtainMergeIsRecommended(ivDuvIndexHandle, &recommended), kProbeRoad,
                                3, error);
        // The caller's wish counts only for an incremental index, as update mode 0 has just filled
        // the index anew. A recommendation of the engine leads to a merge in either mode.
        if (rc == 0 && ((reorganize && ivIndexDefinition.getUpdateMode() != 0) || recommended != 0)) {
            writeInformational(8, kProbeRoad, 4);
            rc = engineMergeIndex(error);
            // Written whether or not the merge succeeded, to close event 8. The result of the
            // merge stays in rc.
            writeInformational(9, kProbeRoad, 5);
        }
    }

    // The failure is written before the closing event, and error is empty again for the commit
    // below.
    if (holdsError(error)) createEventAndReset(error);
    if (started) writeInformational(4, kProbeRoad, 6);
    // Tests the lock and not started, because the lock may be held although the start event
    // failed.
    if (ivUpdateLockValid) {
        TvxError release;
        const unsigned released = releaseUpdateLock(release);
        if (released != 0) {
            createEventAndReset(release);
            if (rc == 0) rc = released;
        }
    }
    // The log rows' deletion becomes durable here, after the index commit.
    const unsigned committed = ivConnection.commit(error);
    // Made after a failed run too. Its error is traced but not reset, so the caller still finds it
    // in error.
    if (committed != 0) {
        error.trace(false);
        ++ivNumberOfErrors;
        if (rc == 0) rc = committed;
    }
    errorCount = ivNumberOfErrors;
    return rc;
}

// Prepares the cache and the log range, commits the database, then applies the documents through
// an update handle that lives only for this call. Each step is skipped once rc is set, except the
// commit and the release of the handle.
unsigned TvxFullTextIndex::update(const TvxTextIndexExtendedInformation& information, int updateMinimum,
                                  int commitCount, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUpdate, rc);
    int32_t effective = commitCount;
    const bool rebuild = ivIndexDefinition.getUpdateMode() == 0;

    if (!ivCacheIsActive && !cacheIsTemporary()) {
        // On an incremental run a failure here skips the log table and the walk. A rebuild
        // overwrites rc with the result of engineClearIndex and goes on.
        rc = cacheDestroyFiles(error);
        // Written at once, so that a rebuild that goes on starts clean.
        if (holdsError(error)) createEventAndReset(error);
        writeInformational(13, kProbeUpdate, 1);
    }
    if (rebuild) {
        ivCacheSlotsBeforeClear = 0;
        if (ivCacheIsActive) {
            TvxError counts;
            int documents = 0;
            // Has to be counted before engineClearIndex empties the index. A failed count is taken
            // as 0 and does not stop the rebuild.
            if (engineGetRecordsCounts(documents, ivCacheSlotsBeforeClear, counts) != 0)
                ivCacheSlotsBeforeClear = 0;
        }
        rc = engineClearIndex(error);
        if (rc == 0 && ivCacheIsActive) {
            // The constructor reports through error, which is tested before the object is handed
            // to cacheRecreate.
            TvxGlobalSharedMemory directory(ivConnection.getInstanceName().c_str(),
                                            ivConnection.getCoordinatorNode(), error);
            rc = holdsError(error) ? 1 : cacheRecreate(information, directory, error);
        }
        // A rebuild commits only at its end.
        if (rc == 0 && effective > 0) effective = 0;
    }

    // Created once and kept for later runs of this object. An index that is recreated on every
    // update gets none here.
    if (rc == 0 && ivLogTable == nullptr && !information.recreateOnUpdate()) {
        // A negative count is refused. The rebuild branch turns 500 into 0 but leaves -1 as it is,
        // so this holds for both modes.
        if (effective < 0) {
            rc = tvxcli::failInternal(error, 103, kProbeUpdate, 2);
        } else {
            ivLogTable = TvxLogTable::newTvxLogTable(information, effective, ivConnection, error);
            if (ivLogTable == nullptr) {
                rc = tvxcli::failInternal(error, 105, kProbeUpdate, 3);
            } else if (holdsError(error)) {
                rc = 1;
            } else {
                // The bound has to be in place before determineSequenceIdRange fixes which log
                // rows belong to this run.
                auto* capture = dynamic_cast<TvxLogTableCapture*>(ivLogTable);
                if (capture != nullptr && !ivRangeUpperBound.empty())
                    rc = capture->setRangeUpperBound(ivRangeUpperBound, error);
                if (rc == 0) rc = ivLogTable->determineSequenceIdRange(error);
            }
        }
    }
    // Ends the database work done so far before documents are processed. It also runs after a
    // failure above, and its own failure replaces rc.
    const unsigned committed = ivConnection.commit(error);
    if (committed != 0) {
        error.trace(false);
        ++ivNumberOfErrors;
        rc = committed;
    }
    if (rc == 0)
        rc = handlePx5Error(duvHandleNewIndexUpdate(ivDuvIndexHandle, &ivDuvIndexUpdateHandle), kProbeUpdate,
                            4, error);
    if (rc == 0)
        rc = rebuild ? initialLoad(information, effective, error)
                     : incrementalUpdate(information, updateMinimum, effective, error);

    // Every successful run ends with an index commit, also with nothing
    // applied.
    if (!ivEngineCommitDone && rc == 0) rc = engineCommit(error);
    if (ivDuvIndexUpdateHandle != nullptr && !actionIsAbort()) {
        const unsigned deleted =
            handlePx5Error(duvHandleDeleteIndexUpdate(&ivDuvIndexUpdateHandle), kProbeUpdate, 5, error);
        // Cleared even if the deletion failed, so that the handle is not deleted twice.
        ivDuvIndexUpdateHandle = nullptr;
        if (rc == 0) rc = deleted;
    }
    return rc;
}

unsigned TvxFullTextIndex::incrementalUpdate(const TvxTextIndexExtendedInformation& information, int,
                                             int commitCount, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeIncremental, rc);
    if (ivLogTable == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeIncremental, 1);
    // With a count of 100 the loop commits and the factory's interval is 0; with 0 the factory
    // gets ivFactoryCommitInterval instead.
    const int32_t interval = commitCount < 1 ? ivFactoryCommitInterval : 0;
    TvxXDQFactoryTextDocumentByKey factory(ivConnection, information, ivFormatTable, commitCount == 0,
                                           interval, error);
    if (holdsError(error)) return rc = 1;
    bool empty = false;
    rc = ivLogTable->prepareForFetch(interval > 0, &empty, error);
    // An empty log is a success without a loop. The closing index commit is then made by update.
    if (rc != 0 || empty) return rc;
    rc = processLogTable(information, factory, commitCount, error);
    if (rc != 0) rollbackAfterFailedLoop(error);
    return rc;
}

unsigned TvxFullTextIndex::initialLoad(const TvxTextIndexExtendedInformation& information, int commitCount,
                                       TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInitialLoad, rc);
    // A rebuild reads the present state of every row, so the logged changes of the range need no
    // walk and are deleted before the load.
    if (ivLogTable != nullptr && !information.recreateOnUpdate() && !acknowledgedByCaller()) {
        if ((rc = ivLogTable->deleteRows(error)) != 0) return rc;
    }
    const int32_t interval = commitCount < 1 ? ivFactoryCommitInterval : 0;
    TvxXDQFactoryTextDocumentByIterator factory(ivConnection, information, ivFormatTable, commitCount == 0,
                                                interval, error);
    if (holdsError(error)) {
        createEventAndReset(error);
        return rc = 1;
    }
    rc = processUserTable(factory, information, commitCount, error);
    if (rc != 0) rollbackAfterFailedLoop(error);
    return rc;
}

// Inserts every row that the factory delivers. The failure of one document becomes an event and
// the loop goes on; 1 is returned only when the loop had to stop.
unsigned TvxFullTextIndex::processUserTable(TvxXDQFactoryTextDocumentByIterator& factory,
                                            const TvxTextIndexExtendedInformation&, int commitCount,
                                            TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUserTable, rc);
    int32_t countdown = commitCount;
    bool cacheBroken = false;
    bool stop = false;
    TvxTextDocument* document = nullptr;
    TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
    rc = factory.fetch(document, &state, error);
    while (!state.endOfData) {
        // With a document at hand the event can name the key of the row. The loop stops if the
        // event cannot be written or the fetch reported more than a warning.
        if (rc != 0) {
            // Only a failure of this one row lets the loop go on.
            const unsigned written =
                document != nullptr
                    ? createEventAndReset(document->getKeyColumns(), TvxLogOperationId::TvxLogInsert, error)
                    : createEventAndReset(error);
            stop = written != 0 || !state.sqlWarning;
        } else {
            // An empty document goes neither to the engine nor to the cache, but it does reach the
            // commit check.
            bool empty = false;
            if (ivIgnoreEmptyDocuments) rc = document->isTextEmpty(empty, error);
            if (rc == 0 && !empty)
                rc = engineUpdateDocument(document, TvxLogOperationId::TvxLogInsert, error);
            if (rc != 0) {
                stop = createEventAndReset(document->getKeyColumns(), TvxLogOperationId::TvxLogInsert,
                                           error) != 0 ||
                       stoppingAction();
            } else if (!empty && cacheKeepInStep(TvxLogOperationId::TvxLogInsert, document, 0, cacheBroken,
                                                 error) != 0) {
                // The document is indexed but not cached: no commit check.
                const bool severe = severeCacheError(error);
                // Resets error, which is why the severity is read on the line before.
                stop = createEventAndReset(document->getKeyColumns(), TvxLogOperationId::TvxLogInsert,
                                           error) != 0;
                if (severe) cacheDeactivateInRun();
            } else {
                bool committed = false;
                if (checkCommitPx5AndXDQ(commitCount, countdown, committed, error) != 0) {
                    createEventAndReset(error);
                    stop = true;
                }
            }
        }
        if (stop) break;
        rc = factory.fetch(document, &state, error);
    }
    rc = 0;
    // Commits what came after the last interval. If the count is 0 and countdown is still 0 the
    // test is false, and update makes the commit.
    if (!stop && countdown < commitCount && engineCommit(error) != 0) stop = true;
    if (holdsError(error)) createEventAndReset(error);
    return rc = stop ? 1 : 0;
}

// Applies the log in order, block by block. A failed change becomes an event and is passed over;
// the walk stops for a failure that is not confined to one change. The log is cleared at the end,
// after a stop too, from the last committed key.
unsigned TvxFullTextIndex::processLogTable(const TvxTextIndexExtendedInformation& information,
                                           TvxXDQFactoryTextDocumentByKey& factory, int commitCount,
                                           TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeLogTable, rc);
    if (ivLogTable == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeLogTable, 1);
    std::unique_ptr<TvxKeyColumns> lastCommitted;
    try {
        // Built before the loop, so that a commit only has to assign the key.
        lastCommitted =
            std::make_unique<TvxKeyColumns>(&information.getKeyDescription(), ivConnection, error);
    } catch (...) {
        return rc = tvxcli::failInternal(error, 103, kProbeLogTable, 2);
    }
    if (holdsError(error)) return rc = 1;

    // With an auxiliary log a row that can no longer be found is treated as deleted; without one
    // it is an error.
    const bool auxiliaryLog = !information.getAuxLogTableName().empty();
    bool stop = false;
    bool cacheBroken = false;
    int32_t countdown = commitCount;
    LogBlock block(information.getKeyDescription(), ivConnection);
    while (!stop) {
        if (block.next == block.rows.size()) {
            // Looked at only when the block is used up, so rows read before the end or a failure
            // are still applied.
            if (block.readFailed || block.endOfLog) break;
            if (block.read(*ivLogTable, factory, error) != 0) {
                stop = true;
                break;
            }
            // Tests again, because the block just read may be empty.
            continue;
        }
        // Refers into the block and stays valid until the next read, which cannot come before this
        // change is finished.
        const LogBlock::Row& change = block.rows[block.next++];
        const Operation stored = change.operation;
        // What is really done, as against what the log says: an update whose text is now empty has
        // stored as update and current as delete. The event below reports current.
        Operation current = stored;
        bool failed = false;
        bool cacheFailed = false;
        if (stored == TvxLogOperationId::TvxLogInsert || stored == TvxLogOperationId::TvxLogUpdate) {
            TvxTextDocument* document = nullptr;
            TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
            bool empty = false;
            if (factory.fetchNextKey(document, &state, error) != 0) {
                // A warning concerns this key only, so the walk goes on; other failures end it.
                stop = !state.sqlWarning;
                failed = true;
            } else if (state.endOfData) {
                // The row went after the range was fixed.
                if (auxiliaryLog) {
                    current = TvxLogOperationId::TvxLogDelete;
                } else {
                    error.setTvxError(253, kProbeLogTable, 1);
                    failed = true;
                }
            } else if (ivIgnoreEmptyDocuments && document->isTextEmpty(empty, error) != 0) {
                failed = true;
            } else if (empty) {
                // The index may still hold the text from before, so the entry is deleted and not
                // just skipped.
                current = TvxLogOperationId::TvxLogDelete;
            } else if (engineUpdateDocument(document, stored, error) != 0) {
                failed = true;
            } else if (cacheKeepInStep(stored, document, 0, cacheBroken, error) != 0) {
                failed = cacheFailed = true;
            }
        } else if (stored != TvxLogOperationId::TvxLogDelete) {
            error.setTvxError(237, kProbeLogTable, 2);
            error.addMsgParameter(information.getLogTableSchema());
            error.addMsgParameter(information.getLogTableName());
            error.addMsgParameter(change.operationText);
            error.trace(false);
            failed = true;
        }
        // Not an else of the branch above: inserts and updates that were turned into deletions
        // arrive here as well.
        if (!failed && current == TvxLogOperationId::TvxLogDelete) {
            uint64_t number = 0;
            // A number that stays 0 leaves the cache untouched.
            if (engineDeleteDocument(change.key.get(), number, error) != 0)
                failed = true;
            else if (number != 0 && cacheKeepInStep(current, nullptr, number, cacheBroken, error) != 0)
                failed = cacheFailed = true;
        }

        if (failed) {
            // Has to be read before createEventAndReset empties error.
            const bool deactivate = cacheFailed && severeCacheError(error);
            if (createEventAndReset(*change.key, current, error) != 0 || stoppingAction()) stop = true;
            if (deactivate) cacheDeactivateInRun();
        } else {
            // Only applied changes reach the commit check; a failed one does not move countdown.
            bool committed = false;
            if (checkCommitPx5AndXDQ(commitCount, countdown, committed, error) != 0) {
                stop = true;
            } else if (committed) {
                try {
                    *lastCommitted = *change.key;
                } catch (...) {
                    // Without the new key the log would be cleared from an older position than the
                    // commit, so the walk ends here.
                    stop = true;
                    tvxcli::failInternal(error, 103, kProbeLogTable, 3);
                }
            }
        }
    }
    // The log's failure after the rows before it were applied.
    if (!stop && block.readFailed) {
        error = block.readError;
        stop = true;
    }

    // The documents since the last commit are committed, connection first.
    if (!stop && countdown < commitCount) {
        // Makes the commit due at once. With a count of 100 and 30 changes applied, countdown goes
        // from 70 straight to 1, and the call acts as for the last change of a full interval.
        countdown = 1;
        bool committed = false;
        if (checkCommitPx5AndXDQ(commitCount, countdown, committed, error) != 0) stop = true;
    }
    // Empties error before the log is cleared, so that the SQL code read below can only come from
    // that step.
    if (holdsError(error)) createEventAndReset(error);

    if (!acknowledgedByCaller() && clearLogTable(lastCommitted.get(), stop, commitCount, error) != 0) {
        // Saved first, because writing the event resets error.
        const int32_t sqlCode = error.XDQCLINativeError();
        createEventAndReset(error);
        // The tolerated code still leaves an event, but the run counts as successful.
        if (sqlCode != kToleratedDeleteCode) rc = 1;
    }
    return rc = stop ? 1 : rc;
}
