// Commit and rollback of the document maps: the work files onto the live
// names with backups, the restore, the two phases, and what a crash left.
#define DUV_SOURCE "duv_index/duv_docmapcommit"

#include "duv_commitmarker.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_msgtab.h"
#include "zol_file.h"

namespace {

// The order in which a commit's backups are dropped or put back.
const DuvEnDocMapFile RESTORE_ORDER[] = {DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DEX_INDEX,
                                         DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEL_LIST};
const DuvEnDocMapFile WORK_ORDER[] = {DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_DEX_INDEX,
                                      DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEL_LIST};

uint32_t bit(DuvEnDocMapFile enFile) { return 1u << enFile; }

}  // namespace

void DuvClDocNameMapping::removeQuietly(const ZolClFilename& name, bool& fFailed) {
    if (!isFile(name)) return;
    try {
        removeFile(name);
    } catch (const DuvClException&) {
        // The warning names the first file that stayed.
        if (!fFailed && iv_pclErrorInfo != nullptr) {
            iv_pclErrorInfo->setContext(nullptr);
            iv_pclErrorInfo->addMessage(DUV_MSG_FILE_NAME) << ": " << name.getAsCString();
        }
        fFailed = true;
    }
}

DuvEnReturnCode DuvClDocNameMapping::warnIf(bool fFailed) {
    if (!fFailed) return DuvEnReturnCode_Success;
    if (iv_pclErrorInfo != nullptr)
        iv_pclErrorInfo->setError(DUV_HERE, DuvEnReasonCode_Io_remove_error, DuvEnReturnCode_Warning,
                                  DuvEnErrorAction_Inform);
    return DuvEnReturnCode_Warning;
}

void DuvClDocNameMapping::removeWorkFiles() {
    for (DuvEnDocMapFile enFile : WORK_ORDER)
        if (isFile(workName(enFile))) removeFile(workName(enFile));
    for (const char* pszExtension : {DUV_EXT_NEW_ENTRIES, DUV_EXT_SORTED_ENTRIES})
        if (isFile(temporaryName(pszExtension))) removeFile(temporaryName(pszExtension));
    iv_fWorkFilesReady = false;
}

void DuvClDocNameMapping::removeLiveFiles() {
    for (DuvEnDocMapFile enFile : {DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_DEX_INDEX,
                                   DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEL_LIST})
        if (isFile(liveName(enFile))) removeFile(liveName(enFile));
}

void DuvClDocNameMapping::settleBackups() {
    bool fAny = false;
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) fAny = fAny || isFile(backupName(enFile));
    if (!fAny) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    uint32_t ulLive = 0;
    uint32_t ulBackups = 0;
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_LIVE_SET) {
        if (isFile(liveName(enFile))) ++ulLive;
        if (isFile(backupName(enFile))) ++ulBackups;
    }
    clTrace.w32("live files beside backups ", ulLive);
    if (ulLive != 4) {
        // The backups are the old set: whole, they replace what a broken
        // commit placed; in part, they fill the gaps its renames left.
        const bool fWhole = ulBackups == 4;
        for (DuvEnDocMapFile enFile : RESTORE_ORDER) {
            if (!isFile(backupName(enFile))) continue;
            if (fWhole && isFile(liveName(enFile))) removeFile(liveName(enFile));
            if (!isFile(liveName(enFile))) renameFile(backupName(enFile), liveName(enFile));
        }
        ulLive = 0;
        for (DuvEnDocMapFile enFile : DUV_DOCMAP_LIVE_SET)
            if (isFile(liveName(enFile))) ++ulLive;
    }
    // Beside a whole live set (or none) what is left is stale.
    if (ulLive == 4 || ulLive == 0)
        for (DuvEnDocMapFile enFile : RESTORE_ORDER)
            if (isFile(backupName(enFile))) removeFile(backupName(enFile));
}

void DuvClDocNameMapping::backUpLiveSet() {
    if (!isFile(liveName(DUV_DOCMAP_DIX_DATA))) return;
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) {
        if (enFile == DUV_DOCMAP_DEL_LIST && !isFile(liveName(enFile))) continue;
        duvCommitStep();
        renameFile(liveName(enFile), backupName(enFile));
        iv_ulBackedUp |= bit(enFile);
    }
}

void DuvClDocNameMapping::restoreOldSet() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    for (DuvEnDocMapFile enFile : RESTORE_ORDER) {
        const bool fBackedUp = (iv_ulBackedUp & bit(enFile)) != 0 && isFile(backupName(enFile));
        if ((iv_ulPlaced & bit(enFile)) != 0 || fBackedUp) {
            if (isFile(liveName(enFile))) removeFile(liveName(enFile));
            iv_ulPlaced &= ~bit(enFile);
        }
        if (fBackedUp) {
            renameFile(backupName(enFile), liveName(enFile));
            iv_ulBackedUp &= ~bit(enFile);
        }
    }
    forgetCommit();
}

void DuvClDocNameMapping::commit() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    try {
        settleBackups();
        forgetCommit();
        backUpLiveSet();
        for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) {
            if (enFile == DUV_DOCMAP_DEL_LIST && !isFile(workName(enFile))) continue;
            // Claimed before the move: a copy that was made but whose
            // source could not be removed is ours to take back.
            if (!isFile(liveName(enFile))) iv_ulPlaced |= bit(enFile);
            duvCommitStep();
            moveFile(workName(enFile), liveName(enFile));
        }
    } catch (const DuvClException& clCaught) {
        DuvClException clException(clCaught);
        restoreOldSet();
        removeWorkFiles();
        throw clException;
    }
    // The new set is live: what is left to remove can only warn.
    bool fFailed = false;
    for (const char* pszExtension : {DUV_EXT_NEW_ENTRIES, DUV_EXT_SORTED_ENTRIES})
        removeQuietly(temporaryName(pszExtension), fFailed);
    warnIf(fFailed);
    iv_fWorkFilesReady = false;
    iv_fDocumentsAdded = false;
    iv_fDocumentsRemoved = false;
    iv_fMerging = false;
}

DuvEnReturnCode DuvClDocNameMapping::finishCommit() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    bool fFailed = false;
    for (DuvEnDocMapFile enFile : RESTORE_ORDER)
        if ((iv_ulBackedUp & bit(enFile)) != 0) {
            duvCommitStep();
            removeQuietly(backupName(enFile), fFailed);
        }
    forgetCommit();
    return warnIf(fFailed);
}

void DuvClDocNameMapping::undoCommit() {
    if (!hasCommitToFinish()) return;
    restoreOldSet();
}

void DuvClDocNameMapping::commitUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    // An update that changed nothing has no work files to make live.
    if (!iv_fWorkFilesReady && !iv_fMerging) {
        closeAll();
        endUpdate();
        return;
    }
    // The count the update kept in memory; the files may not hold it yet.
    const uint64_t ullDocuments = iv_clDex.getIndexCtlRecord().tyNumberDocs;
    clTrace.w64("documents after the update ", ullDocuments);
    if (iv_fDocumentsRemoved && !iv_fDocumentsAdded && !iv_fMerging) {
        iv_clDex.writeControlRecords(-1);
        iv_clDix.writeControlRecords(-1);
    }
    closeAll();
    if (ullDocuments != 0) {
        commit();
        bool fFailed = false;
        for (DuvEnDocMapFile enFile : WORK_ORDER) removeQuietly(workName(enFile), fFailed);
        warnIf(fFailed);
        iv_fWorkFilesReady = false;
    } else {
        commitEmptied();
    }
    endUpdate();
}

void DuvClDocNameMapping::commitEmptied() {
    // An emptied map: its live files become the commit's backups.
    removeWorkFiles();
    settleBackups();
    forgetCommit();
    try {
        backUpLiveSet();
    } catch (const DuvClException& clCaught) {
        DuvClException clException(clCaught);
        restoreOldSet();
        throw clException;
    }
}

void DuvClDocNameMapping::endUpdate() {
    iv_fDocumentsAdded = false;
    iv_fDocumentsRemoved = false;
    iv_fMerging = false;
    iv_fIndexLoaded = false;
    iv_clPending.reset();
}

void DuvClDocNameMapping::rollbackUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    closeAll();
    removeWorkFiles();
    endUpdate();
}

void DuvClDocNameMapping::commitMerge() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (!iv_fMerging) return;
    // The live list is backed up by the commit and dropped with the
    // backups, so a failed commit keeps it.
    if (isFile(workName(DUV_DOCMAP_DEL_LIST))) removeFile(workName(DUV_DOCMAP_DEL_LIST));
    commitUpdate();
    iv_fMerging = false;
}

void DuvClDocNameMapping::rollbackMerge() { rollbackUpdate(); }
