// The per-document calls of an index update, the commit interval with its
// database commit, the commit, rollback and merge of the index, the counts
// of the index and the clearing of processed log rows.
#include "host/hostcli_api.h"

#include <cstring>

#include "tvxcli_fail.h"
#include "tvxformats.h"
#include "tvxftidx.h"
#include "tvxixex.h"
#include "tvxkeys.h"
#include "tvxlgtbl.h"
#include "tvxtxdoc.h"
#include "tvxutil.h"
#include "zol_assert.h"

using tvxcli::failInternal;

namespace {

const char* const kModule = "tvxftidx_update";

// Each probe constant names one function. The same value goes to its trace object and into the
// errors it raises, and the small number beside it there tells the failing step within that
// function.
constexpr uint64_t kProbeDocumentID = 0x1B000B10;
constexpr uint64_t kProbeUpdateDocument = 0x1B000B11;
constexpr uint64_t kProbeAttributes = 0x1B000B12;
constexpr uint64_t kProbeDeleteDocument = 0x1B000B13;
constexpr uint64_t kProbeCommit = 0x1B000B14;
constexpr uint64_t kProbeRollback = 0x1B000B15;
constexpr uint64_t kProbeMerge = 0x1B000B16;
constexpr uint64_t kProbeCounts = 0x1B000B17;
constexpr uint64_t kProbeCheckCommit = 0x1B000B18;
constexpr uint64_t kProbeClearLog = 0x1B000B19;

// The XML, HTML and structured-document parsers' reasons.
bool isParserReason(int32_t reason) {
    // The gaps in these ranges matter: 601, 606, 613 and 623 to 630 are not parser reasons. With
    // reason 604 the document gets an event and stays uncounted; with 613 it is counted like one
    // that raised no reason at all.
    return reason == 600 || (reason >= 602 && reason <= 605) || (reason >= 607 && reason <= 612) ||
           (reason >= 614 && reason <= 622) || reason == 631 || reason == 632 ||
           (reason >= 650 && reason <= 654);
}

}  // namespace

unsigned TvxFullTextIndex::initDuvDocumentIDHandle(TvxError& error) {
    // One document ID handle serves the whole object: it is made on first need, and later calls
    // return here. Updates and deletes therefore overwrite the same handle, so each must set or
    // look up its own key before using it.
    if (ivDocumentIDHandleValid) return 0;
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDocumentID, rc);
    rc = handlePx5Error(duvHandleNewDocumentID(ivDuvIndexHandle, &ivDuvDocumentIDHandle), kProbeDocumentID, 0,
                        error);
    ivDocumentIDHandleValid = true;
    return rc;
}

unsigned TvxFullTextIndex::countDocument(uint32_t& sinceCommit, int32_t& inRun, TvxError&) {
    // The two counters live for different spans. The one since the commit is zeroed by
    // engineCommit and engineRollback, while the one of the run is left alone by both, so
    // documents that were rolled back stay in the run's figures. The status is written after every
    // document.
    ++sinceCommit;
    ++inRun;
    writeUpdateStatus();
    return 0;
}

// Hands one row to the index library. The shared document ID handle gets the row's key first,
// because the attributes and the text are both filed under that handle. A return of 0 does not
// prove that the document was counted: a parser reason also ends with 0.
unsigned TvxFullTextIndex::engineUpdateDocument(TvxTextDocument* document,
                                                TvxLogOperationId::TvxLogOperation operation,
                                                TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUpdateDocument, rc);
    if (document == nullptr) zol__assert("document", kModule, __LINE__);
    if ((rc = initDuvDocumentIDHandle(error)) != 0) return rc;
    const TvxFormatRow* format = ivFormatTable.searchFormat(document->getFormat(), error);
    // A format without a row in the table is refused before the key is set or the text is read, so
    // nothing of this document has reached the update handle yet.
    if (format == nullptr) {
        error.setTvxError(147, kProbeUpdateDocument, 2);
        error.addMsgParameter(static_cast<int>(document->getFormat()));
        error.trace(false);
        return rc = 1;
    }
    const char* key = nullptr;
    int32_t keyLength = 0;
    if ((rc = document->getRawKey(key, keyLength, error)) != 0) return rc;
    rc = handlePx5Error(duvDocumentIDSetName(ivDuvDocumentIDHandle, reinterpret_cast<const uint8_t*>(key),
                                             static_cast<uint64_t>(keyLength)),
                        kProbeUpdateDocument, 3, error);
    if (rc != 0) return rc;
    const char* text = nullptr;
    int32_t length = 0;
    uint32_t ccsid = 0;
    // The text is read before the attributes are set. A LOB that cannot be read or converted thus
    // ends the call before any attribute of this document is passed on.
    if ((rc = document->getDocumentText(text, length, ccsid, error)) != 0) return rc;
    if ((rc = engineUpdateAttributes(document, error)) != 0) return rc;
    rc = handlePx5Error(
        duvIndexUpdateDocument(ivDuvIndexUpdateHandle, ivDuvDocumentIDHandle,
                               static_cast<DuvEnDocumentFormat>(format->getTargetIdentifier()), nullptr, text,
                               static_cast<uint64_t>(length), static_cast<DuvTyCCSID>(ccsid),
                               document->getLanguage().c_str()),
        kProbeUpdateDocument, 5, error);
    if (rc != 0) return rc;
    // The library can return success and still leave a reason. A parser reason is reported as an
    // event of this row and the run goes on with rc 0, skipping the counters. Any other reason
    // falls through, and the document is counted.
    const DuvEnReasonCode reason = duvErrorInfoGetReasonCode(ivDuvErrorInfoHandle);
    if (reason != DuvEnReasonCode_Success &&
        protocolDocumentParserWarnings(reason, document->getKeyColumns(), operation,
                                       static_cast<int>(kProbeUpdateDocument), 6, error))
        return rc;
    // Only TvxLogInsert counts as inserted; every other operation that arrives here counts as
    // updated.
    if (operation == TvxLogOperationId::TvxLogInsert)
        countDocument(ivInsertedSinceCommit, ivUpdateStatus.documentsInserted, error);
    else
        countDocument(ivUpdatedSinceCommit, ivUpdateStatus.documentsUpdated, error);
    checkSignal();
    return rc;
}

// Walks the attribute descriptions and the row's values side by side, so both lists must have the
// same order. A description without a value ends the call with error 103, and so does an exception
// thrown inside the walk.
unsigned TvxFullTextIndex::engineUpdateAttributes(TvxTextDocument* document, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAttributes, rc);
    try {
        const std::vector<TvxSQLTypeInfo*>& descriptions =
            document->getInformation().getAttributeListDescription().getColumns();
        const std::list<TvxCLIDataType*>& values = document->getAttributeColumns().getValues();
        auto value = values.begin();
        for (TvxSQLTypeInfo* description : descriptions) {
            if (description == nullptr || value == values.end() || *value == nullptr)
                return rc = failInternal(error, 103, kProbeAttributes, 2);
            if (description->asTvxCLITypeInfo().sqlType != host::cli::SQL_DOUBLE)
                zol__assert("attribute of type SQL_DOUBLE", kModule, __LINE__);
            // The iterator moves on before the null test, so a null attribute uses up its place
            // and the next description still meets its own value. For a null no attribute is set.
            TvxCLIDataType* attribute = *value++;
            if (attribute->isNull()) continue;
            void* data = nullptr;
            int size = 0;
            double number = 0;
            if (!attribute->getRawValue(&data, &size) || data == nullptr ||
                size < static_cast<int>(sizeof number))
                return rc = failInternal(error, 103, kProbeAttributes, 2);
            // Copied byte by byte, since the raw value is an untyped pointer that need not be
            // aligned for a double. The size check above keeps the copy within the value.
            std::memcpy(&number, data, sizeof number);
            rc = handlePx5Error(
                duvIndexUpdateSetNumberAttribute(ivDuvIndexUpdateHandle, ivDuvDocumentIDHandle,
                                                 description->ivColumnNameOrNumber.c_str(), number),
                kProbeAttributes, 1, error);
            if (rc != 0) return rc;
        }
    } catch (...) {
        rc = failInternal(error, 103, kProbeAttributes, 3);
    }
    return rc;
}

bool TvxFullTextIndex::protocolDocumentParserWarnings(DuvEnReasonCode reasonCode,
                                                      const TvxKeyColumns& keyColumns,
                                                      TvxLogOperationId::TvxLogOperation operation, int probe,
                                                      int reason, TvxError&) {
    // The event is built in an error object of its own, so the caller's error keeps reporting
    // success and the run is not stopped by one document that could not be parsed.
    TvxError local;
    bool turned = false;
    if (isParserReason(static_cast<int32_t>(reasonCode))) {
        TvxErrorSetPX5Error(ivDuvErrorInfoHandle, probe, reason, &local.ivErrorInfo);
        local.trace(false);
        createEventAndReset(keyColumns, operation, local);
        turned = true;
    }
    local.reset();
    return turned;
}

// Removes a document by its key: the name is looked up, its number obtained, then the document
// removed. Each step runs only while rc is 0. The caller learns the number through documentNumber,
// where 0 with a return of 0 means that the index did not hold the key.
unsigned TvxFullTextIndex::engineDeleteDocument(const TvxKeyColumns* keyColumns, uint64_t& documentNumber,
                                                TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDeleteDocument, rc);
    rc = initDuvDocumentIDHandle(error);
    if (rc == 0 && keyColumns == nullptr) return rc = failInternal(error, 103, kProbeDeleteDocument, 1);
    if (rc == 0) {
        void* name = nullptr;
        int length = 0;
        keyColumns->ivPackedKey.getRawValue(&name, &length);
        rc = handlePx5Error(
            duvDocumentIDRetrieveByName(ivDuvDocumentIDHandle, static_cast<const uint8_t*>(name),
                                        static_cast<uint64_t>(length)),
            kProbeDeleteDocument, 3, error);
    }
    DuvTyDocumentNumber number = 0;
    if (rc == 0)
        rc = handlePx5Error(duvDocumentIDObtainNumber(ivDuvDocumentIDHandle, &number), kProbeDeleteDocument,
                            4, error);
    if (rc != 0) {
        // A key the index does not hold: nothing to remove.
        if (duvErrorInfoGetReasonCode(ivDuvErrorInfoHandle) == DuvEnReasonCode_Docmap_docid_not_found) {
            error.reset();
            documentNumber = 0;
            rc = 0;
        }
        return rc;
    }
    // Set before the removal, so the caller has the number even when the removal itself fails.
    documentNumber = number;
    rc = handlePx5Error(duvIndexUpdateRemoveDocument(ivDuvIndexUpdateHandle, ivDuvDocumentIDHandle),
                        kProbeDeleteDocument, 5, error);
    if (rc == 0 && number != 0) countDocument(ivDeletedSinceCommit, ivUpdateStatus.documentsDeleted, error);
    if (rc == 0) checkSignal();
    return rc;
}

// Makes the pending updates permanent. The processing step runs before the exclusive lock is
// requested, so the lock is held only for the commit itself. A failure in processing or in getting
// the lock skips the commit.
unsigned TvxFullTextIndex::engineCommit(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCommit, rc);
    ivEngineCommitDone = true;
    rc = handlePx5Error(duvIndexUpdateProcess(ivDuvIndexUpdateHandle), kProbeCommit, 1, error);
    if (rc == 0) rc = requestExclusiveLock(error);
    if (rc == 0) {
        // While the flag is set, a signal must not end the process in the middle of the index
        // commit. It is cleared straight afterwards, and checkSignal then acts on what arrived
        // meanwhile.
        TvxUtilities::cvReturnOnSignal = true;
        rc = handlePx5Error(duvIndexUpdateCommit(ivDuvIndexUpdateHandle), kProbeCommit, 2, error);
        TvxUtilities::cvReturnOnSignal = false;
        // The commit is complete: a signal that came during it ends the
        // process now, the drivers' destructors releasing the locks.
        checkSignal();
        // The lock is released whether the commit succeeded or not. A failed release becomes the
        // result only after a good commit, and the event with the three counts is still written
        // then, because the commit did take place.
        const unsigned released = releaseExclusiveLock(error);
        if (rc == 0) {
            rc = released;
            TvxError message;
            TvxErrorSetTvxInformational(5, kProbeCommit, 3, &message.ivErrorInfo);
            TvxErrorAddMsgLong(static_cast<int32_t>(ivInsertedSinceCommit), &message.ivErrorInfo);
            TvxErrorAddMsgLong(static_cast<int32_t>(ivUpdatedSinceCommit), &message.ivErrorInfo);
            TvxErrorAddMsgLong(static_cast<int32_t>(ivDeletedSinceCommit), &message.ivErrorInfo);
            message.trace(false);
            createEventAndReset(message);
        }
    }
    // Reset on failure too, so the next event counts only documents handled after this attempt.
    ivInsertedSinceCommit = ivUpdatedSinceCommit = ivDeletedSinceCommit = 0;
    return rc;
}

unsigned TvxFullTextIndex::engineRollback(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRollback, rc);
    rc = handlePx5Error(duvIndexUpdateRollback(ivDuvIndexUpdateHandle), kProbeRollback, 1, error);
    ivInsertedSinceCommit = ivUpdatedSinceCommit = ivDeletedSinceCommit = 0;
    return rc;
}

unsigned TvxFullTextIndex::checkCommitPx5AndXDQ(int32_t commitCount, int32_t& countdown, bool& committed,
                                                TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCheckCommit, rc);
    committed = false;
    // A countdown that starts at commitCount 3 goes to 2 and then 1 on the first two calls; the
    // third call finds 1, resets it to 3 and commits.
    if (countdown != 1) {
        --countdown;
        return rc;
    }
    // Restarted before the commits are tried, so after a failure the next attempt comes a full
    // interval later. The committed flag turns true only when both commits succeeded; a false one
    // can still mean that the database part is done.
    countdown = commitCount;
    // The database first: the index never holds what the database lost.
    rc = ivConnection.commit(error);
    if (rc == 0) rc = engineCommit(error);
    if (rc == 0) committed = true;
    return rc;
}

unsigned TvxFullTextIndex::clearLogTable(TvxKeyColumns* lastCommittedKey, bool stoppedEarly, int commitCount,
                                         TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClearLog, rc);
    if (ivLogTable == nullptr) zol__assert("ivLogTable", kModule, __LINE__);
    // A run that reached its end clears the whole log. One that stopped early without a commit
    // interval deletes nothing, so its rows remain for a later run. With an interval, the last
    // committed key limits what is deleted.
    if (!stoppedEarly) return rc = ivLogTable->deleteRows(error);
    if (commitCount < 1) return rc;
    return rc = ivLogTable->deleteRows(lastCommittedKey, error);
}

unsigned TvxFullTextIndex::engineMergeIndex(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeMerge, rc);
    // A function and not a stored value, because the error info handle describes the latest
    // library call and has to be asked again after each one.
    const auto action = [&] { return duvErrorInfoGetAction(ivDuvErrorInfoHandle); };
    DuvTyIndexMergeHandle merge = nullptr;
    if ((rc = handlePx5Error(duvHandleNewIndexMerge(ivDuvIndexHandle, &merge), kProbeMerge, 1, error)) != 0)
        return rc;
    rc = handlePx5Error(duvIndexMergeProcess(merge), kProbeMerge, 2, error);
    if (rc != 0) {
        // Rolled back only when the library asks for it. The rollback's own result is dropped, so
        // rc keeps the failure that led here.
        if (action() == DuvEnErrorAction_Rollback) duvIndexMergeRollback(merge);
    } else if ((rc = requestExclusiveLock(error)) == 0) {
        // As in engineCommit, the long processing step is done without the lock, and only the
        // commit of the merge runs under it.
        rc = handlePx5Error(duvIndexMergeCommit(merge), kProbeMerge, 4, error);
        if (rc != 0 && action() == DuvEnErrorAction_Rollback) duvIndexMergeRollback(merge);
        const unsigned released = releaseExclusiveLock(error);
        if (rc == 0) rc = released;
    }
    // After an abort the merge handle is not touched again. Otherwise it is deleted on success and
    // failure alike, and a failed deletion counts only if nothing failed before it.
    if (action() != DuvEnErrorAction_Abort) {
        const unsigned deleted = handlePx5Error(duvHandleDeleteIndexMerge(&merge), kProbeMerge, 6, error);
        if (rc == 0) rc = deleted;
    }
    return rc;
}

unsigned TvxFullTextIndex::engineGetRecordsCounts(int& numberOfDocuments, int& highestDocumentNumber,
                                                  TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCounts, rc);
    DuvTyDocumentCount count = 0;
    if (handlePx5Error(duvIndexObtainNumberOfDocuments(ivDuvIndexHandle, &count), kProbeCounts, 10, error) !=
        0)
        return rc = 1;
    DuvTyDocumentNumber highest = 0;
    if (handlePx5Error(duvGetMaxDocNumber(ivDuvIndexHandle, &highest), kProbeCounts, 20, error) != 0) {
        // This one reason is no failure here: the highest number becomes 0 and the error is reset.
        // Any other reason ends the call, and both outputs keep their old values.
        if (duvErrorInfoGetReasonCode(ivDuvErrorInfoHandle) != DuvEnReasonCode_Index_not_found) return rc = 1;
        error.reset();
        highest = 0;
    }
    // Never narrowed: a count the callers' 32 bits cannot hold is refused.
    if (count > kLargestCount || highest > kLargestCount) {
        error.setTvxError(103, kProbeCounts, 13);
        // The trace gets the upper 32 bits of the offending value: a count of 0x100000005 is
        // traced as 1. When both values are too large, the count is the one shown.
        error.addTrace(static_cast<int32_t>(count > kLargestCount ? count >> 32 : highest >> 32));
        error.trace(true);
        return rc = 1;
    }
    numberOfDocuments = static_cast<int>(count);
    highestDocumentNumber = static_cast<int>(highest);
    return rc;
}
