// Keeps the document names and document numbers of an index mapped in both directions: iv_clDex
// gives the number for a name, iv_clDix the name for a number, and iv_clDel lists removed numbers.
// Changes go to work copies of the live files, made and loaded by prepareChange when first needed,
// while iv_clPending finds names numbered meanwhile. processUpdate or processMerge then writes the
// collected entries to iv_clDix, sorts them by name and merges them into iv_clDex. Boolean members
// record what is copied, open or loaded, so code that closes or replaces files has to reset them.
#define DUV_SOURCE "duv_index/duv_docnamemapping"

#include "duv_docnamemapping.h"

#include <string.h>

#include <string>
#include <type_traits>

#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_quicksort.h"
#include "zol_file.h"

namespace {

// Takes the origin from its caller, so that the exception reports the place that found the problem
// and not this helper.
[[noreturn]] void throwEmpty(DuvEnReasonCode enReason, const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    duvThrow(clException, pszOrigin);
}

// A document name carries a length and no terminator, so exactly usLength bytes are copied before
// the name can go into a message.
std::string textOf(const DuvStDocumentId& stId) {
    return std::string(reinterpret_cast<const char*>(stId.pbName), stId.usLength);
}

// Works on a copy, so the caller's name still points to the source file when both are passed to
// copyFile or moveFile.
ZolClFilename withPath(const ZolClFilename& name, const char* pszDirectory) {
    ZolClFilename clTarget(name);
    if (!clTarget.setNewPath(pszDirectory)) {
        DuvClException clException(DuvEnReasonCode_Index_invalid_directory, nullptr);
        clException.addMessage(DUV_MSG_DIRECTORY) << ": " << pszDirectory;
        DUV_THROW(clException);
    }
    return clTarget;
}

}  // namespace

// The owner is dereferenced for each of the three parts, so it must not be null. All flags start
// false, which makes the first change or lookup do the copying, opening and loading.
DuvClDocNameMapping::DuvClDocNameMapping(const DuvClIndexIdentity* pclOwner, DuvClErrorInfo* pclErrorInfo)
    : DuvClIndexFileBase(pclOwner),
      iv_clDix(*pclOwner),
      iv_clDex(*pclOwner),
      iv_clDel(*pclOwner),
      iv_fWorkFilesReady(false),
      iv_fDocumentsAdded(false),
      iv_fDocumentsRemoved(false),
      iv_fMerging(false),
      iv_fOpenedForReading(false),
      iv_fIndexLoaded(false),
      iv_fDeletedRead(false),
      iv_stLookupCopies(DUV_LOOKUP_ALL_LIVE),
      iv_stSortArea(),
      iv_ppullLookup(nullptr),
      iv_ulLookupCapacity(0),
      iv_clPending(),
      iv_tyNumberFloor(0),
      iv_pclErrorInfo(pclErrorInfo),
      iv_ulPlaced(0),
      iv_ulBackedUp(0) {}

DuvClDocNameMapping::~DuvClDocNameMapping() {
    // A destructor cannot report: an uncommitted update is discarded as far
    // as the files allow, and whatever stays is cleared by the next update.
    try {
        closeAll();
        removeWorkFiles();
    } catch (const DuvClException&) {
    }
    // Outside the try block, so both buffers are released even if closing or removing files has
    // thrown.
    duvFreeSortWorkArea(iv_stSortArea);
    ZolClMemoryManager::free(iv_ppullLookup);
}

// A map that already has a block of either kind keeps the name size it was set up with, and the
// call passes it over. The two maps are checked separately, so one may take the size while the
// other keeps its own.
void DuvClDocNameMapping::setNameSize(uint16_t usNameSize, bool fFixed) {
    if (iv_clDix.getBlockSeq() == nullptr && iv_clDix.getBlockFix() == nullptr)
        iv_clDix.setNameSize(usNameSize, fFixed);
    if (iv_clDex.getBlockSeq() == nullptr && iv_clDex.getBlockFix() == nullptr) {
        iv_clDex.setNameSize(usNameSize, fFixed);
        iv_clDex.prepareBuffers();
    }
}

void DuvClDocNameMapping::forgetLoadedState() {
    closeAll();
    iv_clDix.adoptIndexEntries(nullptr);
    iv_clDex.adoptIndexEntries(nullptr);
    iv_clDix.dropBlockAccess();
    iv_clDex.dropBlockAccess();
    endUpdate();
}

// ---------------------------------------------------------------- names

bool DuvClDocNameMapping::isFile(const ZolClFilenameABase& name) { return ZolClFile(name).isExistent(); }

// The deleted list is a single file with its own accessors, so it is answered first. The other
// four values are split twice, by map and then by data or index: DUV_DOCMAP_DEX_INDEX with fWork
// set selects iv_clDex and then its index work file.
ZolClFilename DuvClDocNameMapping::nameOf(DuvEnDocMapFile enFile, bool fWork) const {
    if (enFile == DUV_DOCMAP_DEL_LIST) return fWork ? iv_clDel.getWorkFileName() : iv_clDel.getLiveFileName();
    const DuvClDocMapFiles& clMap = enFile == DUV_DOCMAP_DEX_DATA || enFile == DUV_DOCMAP_DEX_INDEX
                                        ? static_cast<const DuvClDocMapFiles&>(iv_clDex)
                                        : static_cast<const DuvClDocMapFiles&>(iv_clDix);
    if (enFile == DUV_DOCMAP_DEX_DATA || enFile == DUV_DOCMAP_DIX_DATA)
        return fWork ? clMap.getDataWorkFileName() : clMap.getDataFileName();
    return fWork ? clMap.getIndexWorkFileName() : clMap.getIndexFileName();
}

// Only the extension differs from the live name, so a backup lies beside its live file and follows
// it when the live directory or base name changes.
ZolClFilename DuvClDocNameMapping::backupName(DuvEnDocMapFile enFile) const {
    ZolClFilename clName = liveName(enFile);
    clName.setNewExtension(duvDocMapExtension(enFile, DUV_DOCMAP_BACKUP));
    return clName;
}

// All temporary names derive from the temporary file of iv_clDix and differ by extension alone, so
// the same extension always means the same file.
ZolClFilename DuvClDocNameMapping::temporaryName(const char* pszExtension) const {
    ZolClFilename clName = iv_clDix.getTempFileName();
    clName.setNewExtension(pszExtension);
    return clName;
}

// ---------------------------------------------------------------- numbers

void DuvClDocNameMapping::prepareChange() {
    // The order matters twice: the index entries are read from the work files, which must exist by
    // then, and making the copies clears iv_fIndexLoaded, so that flag is tested only afterwards.
    if (!iv_fWorkFilesReady) copyDexToWorkFiles();
    if (!iv_fIndexLoaded) loadIndexBlocks();
}

// A result of 0 means that the name has no number. obtainNumber takes that as a new document and
// removeDocument as an error, so 0 can never serve as a real document number.
DuvTyDocumentNumber DuvClDocNameMapping::lookUp(const DuvStDocumentId& stId, bool& fPending) {
    DuvTyDocumentNumber tyNumber = 0;
    fPending = iv_clPending.find(stId.pbName, stId.usLength, tyNumber);
    // A name this update numbered: any number it had before is listed
    // as removed already.
    if (!fPending) iv_clDex.obtainDocNumber(stId, tyNumber, iv_clDel);
    return tyNumber;
}

// Gives the name a fresh number without asking whether it has one already; callers look the name
// up first. The checks come before any state changes, so a refused name leaves counts, flags and
// pending names as they were.
DuvTyDocumentNumber DuvClDocNameMapping::assignNumber(const DuvStDocumentId& stId) {
    const uint16_t usSize = iv_clDix.getMaxDocumentIDLength();
    // A name the map cannot hold would fail only when the update is
    // processed, after every document was given to the engine.
    if (stId.usLength == 0 || stId.usLength > usSize ||
        (iv_clDix.getBlockFix() != nullptr && stId.usLength != usSize)) {
        DuvClException clException(DuvEnReasonCode_Docmap_invalid_docid, textOf(stId).c_str());
        DUV_THROW(clException);
    }
    // The floor has to be raised before the number is taken, or it would not affect this document.
    iv_clDix.raiseHighestDocNumber(iv_tyNumberFloor);
    DuvTyDocumentNumber tyNumber = 0;
    iv_clDix.assignNumber(stId, tyNumber);
    // The files of iv_clDex do not change until applyChanges runs, so this entry is what lets a
    // later lookup in the same update find the name.
    iv_clPending.set(stId.pbName, stId.usLength, tyNumber);
    iv_fDocumentsAdded = true;
    // Both maps carry a document count and must move together. listRemoved takes the same step
    // back, so replacing a known document changes the counts by +1 and -1, which leaves them as
    // they were.
    iv_clDix.countDocument(1);
    iv_clDex.countDocument(1);
    return tyNumber;
}

// Only the number is listed here; the entries of the document stay in the maps until processMerge
// copies the survivors. Callers must not pass 0, and they call this once for each number, since
// every call lowers both counts.
void DuvClDocNameMapping::listRemoved(DuvTyDocumentNumber tyNumber) {
    iv_clDel.addNumber(tyNumber);
    iv_fDocumentsRemoved = true;
    iv_clDix.countDocument(-1);
    iv_clDex.countDocument(-1);
}

// Repeating the call for a name within one update is harmless: the second call finds the pending
// entry and returns the same number with fIsNew false.
void DuvClDocNameMapping::obtainNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber,
                                       bool& fIsNew) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    prepareChange();
    bool fPending = false;
    tyNumber = lookUp(stId, fPending);
    fIsNew = tyNumber == 0;
    if (fIsNew) tyNumber = assignNumber(stId);
    clTrace.w64("document number ", tyNumber);
}

DuvTyDocumentNumber DuvClDocNameMapping::removeDocument(const DuvStDocumentId& stId) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    prepareChange();
    bool fPending = false;
    const DuvTyDocumentNumber tyNumber = lookUp(stId, fPending);
    if (tyNumber == 0) {
        DuvClException clException(DuvEnReasonCode_Docmap_docid_not_found, textOf(stId).c_str());
        DUV_THROW(clException);
    }
    listRemoved(tyNumber);
    // Without this the pending entry would still return the removed number. A name known only from
    // the map needs no such entry, because lookUp hands iv_clDel to the search.
    if (fPending) iv_clPending.set(stId.pbName, stId.usLength, 0);
    clTrace.w64("removed document number ", tyNumber);
    return tyNumber;
}

// The document gets a new number even if its name was unknown; tyOldNumber is then 0 and nothing
// is listed as removed.
void DuvClDocNameMapping::replaceDocument(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyOldNumber,
                                          DuvTyDocumentNumber& tyNewNumber) {
    prepareChange();
    bool fPending = false;
    tyOldNumber = lookUp(stId, fPending);
    // The new number is taken first because assignNumber throws for a name the map cannot hold,
    // and the old document then stays in place. The old number was read before that, since the
    // pending entry is overwritten here.
    tyNewNumber = assignNumber(stId);
    if (tyOldNumber != 0) listRemoved(tyOldNumber);
}

// Even this plain search makes and loads the work copies. findCommittedNumber avoids that as long
// as no update has begun.
DuvTyDocumentNumber DuvClDocNameMapping::findNumber(const DuvStDocumentId& stId) {
    prepareChange();
    bool fPending = false;
    return lookUp(stId, fPending);
}

void DuvClDocNameMapping::setNumberFloor(DuvTyDocumentNumber tyFloor) {
    // The floor only rises: after 500, a call with 300 changes nothing.
    if (tyFloor > iv_tyNumberFloor) iv_tyNumberFloor = tyFloor;
}

// ---------------------------------------------------------------- work copies

uint32_t DuvClDocNameMapping::countLiveFiles() {
    uint32_t ulCount = 0;
    // The deleted list is left out of this check because an index may have none; callers test for
    // it separately.
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_LIVE_SET)
        if (isFile(liveName(enFile))) ++ulCount;
    // The maps are usable only as a complete set, so one to three files count as corruption.
    // Callers can therefore rely on getting either 0 or 4.
    if (ulCount != 0 && ulCount != 4) throwEmpty(DuvEnReasonCode_Index_corrupted, DUV_HERE);
    return ulCount;
}

void DuvClDocNameMapping::removeStaleWorkFiles() {
    closeAll();
    // The flags and the pending names describe the work files that are deleted below, so they must
    // go as well. Otherwise prepareChange would skip the copying and work on files that no longer
    // exist.
    iv_fWorkFilesReady = false;
    iv_fIndexLoaded = false;
    iv_clPending.reset();
    // Any of these files may be absent, depending on how far the earlier update got, so each is
    // tested before it is removed.
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER)
        if (isFile(workName(enFile))) removeFile(workName(enFile));
    for (const char* pszExtension : {DUV_EXT_NEW_ENTRIES, DUV_EXT_SORTED_ENTRIES, DUV_EXT_MERGE_TEMP})
        if (isFile(temporaryName(pszExtension))) removeFile(temporaryName(pszExtension));
}

void DuvClDocNameMapping::copyDixToWorkFiles() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    removeStaleWorkFiles();
    // A new update makes the last commit final.
    if (hasCommitToFinish()) finishCommit();
    settleBackups();
    // A new index has nothing to copy, and its work set counts as ready at once. In the other case
    // the flag stays false here, because the files of iv_clDex are still to be copied by
    // copyDexToWorkFiles.
    if (countLiveFiles() == 0) {
        iv_fWorkFilesReady = true;
        return;
    }
    copyFile(liveName(DUV_DOCMAP_DIX_DATA), workName(DUV_DOCMAP_DIX_DATA));
    copyFile(liveName(DUV_DOCMAP_DIX_INDEX), workName(DUV_DOCMAP_DIX_INDEX));
    if (isFile(liveName(DUV_DOCMAP_DEL_LIST)))
        copyFile(liveName(DUV_DOCMAP_DEL_LIST), workName(DUV_DOCMAP_DEL_LIST));
}

void DuvClDocNameMapping::copyDexToWorkFiles() {
    copyDixToWorkFiles();
    // removeStaleWorkFiles has just cleared this flag, so finding it set means that there were no
    // live files and nothing is left to copy.
    if (iv_fWorkFilesReady) return;
    copyFile(liveName(DUV_DOCMAP_DEX_DATA), workName(DUV_DOCMAP_DEX_DATA));
    copyFile(liveName(DUV_DOCMAP_DEX_INDEX), workName(DUV_DOCMAP_DEX_INDEX));
    // Set only after the last copy: if one throws, the flag stays false and the next prepareChange
    // clears the partial set and starts again.
    iv_fWorkFilesReady = true;
}

void DuvClDocNameMapping::loadIndexBlocks() {
    if (iv_fIndexLoaded) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    iv_clDix.openWorkFiles();
    iv_clDix.adoptIndexEntries(
        reinterpret_cast<DuvStDixIndexEntry*>(iv_clDix.readIndexEntries(sizeof(DuvStDixIndexEntry))));
    iv_clDex.openWorkFiles();
    // iv_clDix has index entries of one fixed structure, while iv_clDex has to be asked for the
    // size of its entries.
    iv_clDex.adoptIndexEntries(iv_clDex.readIndexEntries(iv_clDex.getIndexEntrySize()));
    iv_clDel.loadWorkList();
    // Set last, so that a failure on the way makes the next call load everything again.
    iv_fIndexLoaded = true;
}

// Leaves out iv_clDex, whose old entries a merge does not need: it is written anew from the
// survivors. The flag set here thus promises less than after loadIndexBlocks, and processMerge
// clears it when it ends early.
void DuvClDocNameMapping::loadForMerge() {
    if (iv_fIndexLoaded) return;
    iv_clDix.openWorkFiles();
    iv_clDix.adoptIndexEntries(
        reinterpret_cast<DuvStDixIndexEntry*>(iv_clDix.readIndexEntries(sizeof(DuvStDixIndexEntry))));
    iv_clDel.loadWorkList();
    iv_fIndexLoaded = true;
}

// ---------------------------------------------------------------- closing

void DuvClDocNameMapping::closeMaps() {
    // Clearing both flags makes the next lookup reopen the maps and reread the deleted list. The
    // temporary file of iv_clDix is not touched, because it may hold entries that are still being
    // collected; closeAll closes it too.
    iv_fOpenedForReading = false;
    iv_fDeletedRead = false;
    iv_clDix.closeFiles();
    iv_clDex.closeFiles();
    iv_clDel.reset();
}

void DuvClDocNameMapping::closeAll() {
    closeMaps();
    iv_clDix.closeTempFile();
}

// ---------------------------------------------------------------- lifecycle

void DuvClDocNameMapping::clear() { destroy(); }

void DuvClDocNameMapping::destroy() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    closeAll();
    // Work names are pointed to the owner's present working directory before files are deleted by
    // name. closeAll has to come first, since setWorkingDirectory refuses while a work file is
    // open.
    setWorkingDirectory(getOwner().getWorkingDirectory());
    removeWorkFiles();
    // Backups and a merge's temporary file would outlive the index and
    // could be taken for its maps by a later commit.
    if (isFile(temporaryName(DUV_EXT_MERGE_TEMP))) removeFile(temporaryName(DUV_EXT_MERGE_TEMP));
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER)
        if (isFile(backupName(enFile))) removeFile(backupName(enFile));
    forgetCommit();
    removeLiveFiles();
    endUpdate();
}

void DuvClDocNameMapping::rename(const char* pszNewIndexName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (pszNewIndexName == nullptr) throwEmpty(DuvEnReasonCode_Invalid_argument, DUV_HERE);
    // Without live files there is nothing to rename on disk, and only the names held in memory
    // change.
    if (countLiveFiles() == 4) {
        closeMaps();
        for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) {
            const ZolClFilename clOld = liveName(enFile);
            if (enFile == DUV_DOCMAP_DEL_LIST && !isFile(clOld)) continue;
            ZolClFilename clNew(clOld);
            if (!clNew.setNewBaseName(pszNewIndexName))
                throwEmpty(DuvEnReasonCode_Invalid_argument, DUV_HERE);
            renameFile(clOld, clNew);
        }
    }
    closeAll();
    // Changed only after the loop, because liveName builds the old file names from these base
    // names. Set earlier, the loop would look for files that do not exist yet.
    iv_clDix.setBaseName(pszNewIndexName);
    iv_clDex.setBaseName(pszNewIndexName);
    iv_clDel.setBaseName(pszNewIndexName);
}

// Copies the live files only, so changes of an update that is not committed are not included. The
// mapping itself stays with its own directory.
void DuvClDocNameMapping::copy(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (pszTargetDirectory == nullptr) throwEmpty(DuvEnReasonCode_Index_invalid_directory, DUV_HERE);
    if (countLiveFiles() == 0) return;
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) {
        const ZolClFilename clSource = liveName(enFile);
        if (enFile == DUV_DOCMAP_DEL_LIST && !isFile(clSource)) continue;
        copyFile(clSource, withPath(clSource, pszTargetDirectory));
    }
}

void DuvClDocNameMapping::move(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (pszTargetDirectory == nullptr) throwEmpty(DuvEnReasonCode_Index_invalid_directory, DUV_HERE);
    if (countLiveFiles() == 4) {
        closeMaps();
        for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER) {
            const ZolClFilename clSource = liveName(enFile);
            if (enFile == DUV_DOCMAP_DEL_LIST && !isFile(clSource)) continue;
            moveFile(clSource, withPath(clSource, pszTargetDirectory));
        }
    }
    closeMaps();
    // The new directory is set after the files have moved, since liveName has to yield the old
    // place until then. It is also set when there was nothing to move, so that later files go to
    // the new place.
    iv_clDix.setLiveDirectory(pszTargetDirectory);
    iv_clDex.setLiveDirectory(pszTargetDirectory);
    iv_clDel.setLiveDirectory(pszTargetDirectory);
}

void DuvClDocNameMapping::setWorkingDirectory(const char* pszDirectory) {
    // All three are checked before any is re-pointed.
    if (iv_clDix.getTempFileHandle() >= 0 || iv_clDix.isWorkFileOpen() || iv_clDex.isWorkFileOpen() ||
        iv_clDel.isOpen())
        throwEmpty(DuvEnReasonCode_Operation_not_supported, DUV_HERE);
    iv_clDix.setWorkingDirectory(pszDirectory);
    iv_clDex.setWorkingDirectory(pszDirectory);
    iv_clDel.setWorkingDirectory(pszDirectory);
}

void DuvClDocNameMapping::setLookupCopies(const DuvStLookupCopies& stCopies) {
    if (stCopies == iv_stLookupCopies) return;
    // The open files belong to the previous choice; closing them makes the next lookup open the
    // newly chosen ones. enDeleted is not passed on here, because findCommittedNumber reads it
    // when it loads the list again.
    closeMaps();
    iv_stLookupCopies = stCopies;
    iv_clDix.setLookupCopy(stCopies.enMaps, duvDocMapExtension(DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_BACKUP),
                           duvDocMapExtension(DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_BACKUP));
    iv_clDex.setLookupCopy(stCopies.enMaps, duvDocMapExtension(DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_BACKUP),
                           duvDocMapExtension(DUV_DOCMAP_DEX_INDEX, DUV_DOCMAP_BACKUP));
}

// ---------------------------------------------------------------- processing

void DuvClDocNameMapping::processUpdate() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (iv_fDocumentsAdded || iv_fDocumentsRemoved) applyChanges();
}

void DuvClDocNameMapping::applyChanges() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (iv_fDocumentsRemoved) {
        // Removals need nothing but the deleted list. An update that only removes documents ends
        // after this and does not rewrite the maps.
        iv_clDel.flushPending();
        iv_clDel.writeSorted();
    }
    if (!iv_fDocumentsAdded && !iv_fMerging) return;
    iv_clDix.writeTempBuffer(1);
    // No temporary file after the flush means that no entry was collected, as in a merge that has
    // no survivors.
    if (iv_clDix.getTempFileHandle() < 0) return;
    // iv_clDix must take the entries before they are sorted by name: the sort writes its sorted
    // runs back into the temporary file, and the order in which the entries were collected is then
    // lost.
    iv_clDix.mergeSortedEntries(iv_fMerging ? 1 : 0, 0);
    iv_clDix.writeControlRecords(-1);
    // The sort opens the file by its name, so it has to be complete and closed first.
    iv_clDix.closeTempFile();

    const ZolClFilename clSorted = temporaryName(DUV_EXT_SORTED_ENTRIES);
    const uint16_t usRecord = iv_clDix.getEntrySize();
    const uint16_t usName = iv_clDix.getMaxDocumentIDLength();
    int32_t lResult = duvSortFixedLengthRecords(iv_stSortArea, iv_clDix.getTempFileName().getAsCString(),
                                                clSorted.getAsCString(), usRecord, usName);
    // Counts the sorted records that are still in the sort buffer, which the merge into iv_clDex
    // receives together with the file.
    uint32_t ulHeld = 0;
    if (lResult == DuvEnReasonCode_Success) {
        // A name numbered more than once in this update has several entries. If it got 7 and was
        // then replaced under 9, both are in the sorted file and only the one with 9 may reach
        // iv_clDex; 7 is on the deleted list.
        if (iv_clPending.hasRepeats())
            lResult = duvKeepHighestNumbers(iv_stSortArea, clSorted.getAsCString(), usRecord, usName, ulHeld);
        else
            ulHeld = duvSortedRecordsHeld(iv_stSortArea, clSorted.getAsCString(), usRecord);
    }
    if (lResult != DuvEnReasonCode_Success) {
        DuvClException clException(static_cast<DuvEnReasonCode>(lResult), clSorted.getAsCString());
        DUV_THROW(clException);
    }
    iv_clDex.mergeSortedEntries(clSorted.getAsCString(), temporaryName(DUV_EXT_MERGE_TEMP).getAsCString(),
                                iv_stSortArea.pbBuffer, ulHeld, iv_fMerging ? 1 : 0);
    // Both maps were rewritten: lookups load the new index entries.
    iv_clDix.closeFiles();
    iv_fOpenedForReading = false;
    iv_fIndexLoaded = false;
}

void DuvClDocNameMapping::processMerge() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    iv_fMerging = true;
    // A merge works from the maps as committed: work copies that a lookup
    // made, and the deleted list it loaded, are taken afresh.
    copyDixToWorkFiles();
    loadForMerge();
    // With no number removed, a merge would only reproduce the maps, so it stops here and leaves
    // the live files as they are.
    if (iv_clDel.getArrayLength() == 0 && iv_clDel.getPendingCount() == 0) {
        closeMaps();
        iv_fMerging = false;
        // The next update loads the index entries of its own copies.
        iv_fIndexLoaded = false;
        return;
    }
    // The survivors are collected like newly added documents, which lets applyChanges build both
    // maps from them by the same steps.
    iv_clDix.copySurvivingEntries(iv_clDel);
    // Has to be found out before applyChanges, which flushes the buffer and closes the file. Both
    // places are checked because a small set may still be wholly in the buffer.
    const bool fSurvivors = iv_clDix.getEntriesInTempBuffer() != 0 || iv_clDix.getTempFileHandle() >= 0;
    applyChanges();
    if (!fSurvivors) {
        // Nothing is rebuilt: the commit finds an empty map.
        iv_clDix.setDocumentCount(0);
        iv_clDex.setDocumentCount(0);
    }
    closeMaps();
}

// ---------------------------------------------------------------- names for numbers

void DuvClDocNameMapping::openForReading() {
    if (iv_fOpenedForReading) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    uint8_t fExists = 1;
    iv_clDex.openFiles(fExists);
    iv_clDix.openFiles(fExists);
    if (!fExists) throwEmpty(DuvEnReasonCode_Index_corrupted, DUV_HERE);
    // Index entries that an update has already loaded are used again instead of being read a
    // second time.
    if (!iv_fIndexLoaded) {
        iv_clDex.adoptIndexEntries(iv_clDex.readIndexEntries(iv_clDex.getIndexEntrySize()));
        iv_clDix.adoptIndexEntries(
            reinterpret_cast<DuvStDixIndexEntry*>(iv_clDix.readIndexEntries(sizeof(DuvStDixIndexEntry))));
    }
    iv_fOpenedForReading = true;
}

DuvTyDocumentNumber DuvClDocNameMapping::findCommittedNumber(const DuvStDocumentId& stId) {
    // Once an update has begun, the answer comes from its state, including names it has added or
    // removed.
    if (iv_fWorkFilesReady || iv_fIndexLoaded) return findNumber(stId);
    if (!iv_fOpenedForReading) {
        // Maps never written name nothing; one to three live files are 103.
        if (iv_stLookupCopies.enMaps == DUV_LOOKUP_NONE ||
            (iv_stLookupCopies.enMaps == DUV_LOOKUP_LIVE && countLiveFiles() == 0))
            return 0;
        openForReading();
    }
    // The list is loaded once and kept until closeMaps. It has a flag of its own because its copy
    // is chosen separately from that of the maps.
    if (!iv_fDeletedRead) {
        iv_clDel.loadCommittedList(iv_stLookupCopies.enDeleted);
        iv_fDeletedRead = true;
    }
    DuvTyDocumentNumber tyNumber = 0;
    iv_clDex.obtainDocNumber(stId, tyNumber, iv_clDel);
    return tyNumber;
}

void DuvClDocNameMapping::sortNumberPointers(uint32_t ulCount) {
    duvSortNumberPointers(iv_ppullLookup, ulCount);
}

template <class Block>
void DuvClDocNameMapping::obtainDocumentIds(uint32_t ulCount, uint16_t usMaxLength,
                                            const DuvTyDocumentNumber* ptyNumbers, uint16_t* pusLengths,
                                            uint8_t* pbNames, bool fInGivenOrder) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    openForReading();
    const bool fSeq = std::is_same_v<Block, DuvClDocMapBlockSeq>;
    // Each name must fit its place in the caller's buffer.
    if ((fSeq ? iv_clDix.getBlockSeq() == nullptr : iv_clDix.getBlockFix() == nullptr) ||
        usMaxLength < iv_clDix.getMaxDocumentIDLength())
        throwEmpty(DuvEnReasonCode_Invalid_argument, DUV_HERE);
    if (!fInGivenOrder) {
        if (ulCount > iv_ulLookupCapacity) {
            // The old array is released and forgotten before the new one is requested, so if the
            // allocation throws, the destructor does not free it twice.
            ZolClMemoryManager::free(iv_ppullLookup);
            iv_ppullLookup = nullptr;
            iv_ulLookupCapacity = 0;
            iv_ppullLookup = static_cast<const uint64_t**>(duvAllocate(sizeof(const uint64_t*) * ulCount));
            iv_ulLookupCapacity = ulCount;
        }
        // Pointers are sorted instead of the numbers, so the caller's array stays unchanged and
        // each pointer still tells its original position.
        for (uint32_t k = 0; k < ulCount; ++k) iv_ppullLookup[k] = ptyNumbers + k;
        sortNumberPointers(ulCount);
    }
    for (uint32_t k = 0; k < ulCount; ++k) {
        const DuvTyDocumentNumber* ptyNumber = fInGivenOrder ? ptyNumbers + k : iv_ppullLookup[k];
        // Recovers the caller's position. For the numbers 40 and 7 with usMaxLength 16, 7 is
        // looked up first, i is 1, and its name goes to byte 16 of pbNames.
        const uint64_t i = static_cast<uint64_t>(ptyNumber - ptyNumbers);
        uint16_t usLength = 0;
        iv_clDix.obtainDocName<Block>(*ptyNumber, usLength, pbNames + i * usMaxLength);
        if (fSeq) pusLengths[i] = usLength;
    }
}

void DuvClDocNameMapping::obtainDocumentIdsSeq(uint32_t ulCount, uint16_t usMaxLength,
                                               const DuvTyDocumentNumber* ptyNumbers, uint16_t* pusLengths,
                                               uint8_t* pbNames, bool fInGivenOrder) {
    obtainDocumentIds<DuvClDocMapBlockSeq>(ulCount, usMaxLength, ptyNumbers, pusLengths, pbNames,
                                           fInGivenOrder);
}

// Names of fixed length need no length reported, so pusLengths is neither read nor written here.
void DuvClDocNameMapping::obtainDocumentIdsFix(uint32_t ulCount, uint16_t usMaxLength,
                                               const DuvTyDocumentNumber* ptyNumbers, uint16_t* pusLengths,
                                               uint8_t* pbNames, bool fInGivenOrder) {
    obtainDocumentIds<DuvClDocMapBlockFix>(ulCount, usMaxLength, ptyNumbers, pusLengths, pbNames,
                                           fInGivenOrder);
}
