#define DUV_SOURCE "duv_index/duv_namemapmigration"

#include "duv_namemapmigration.h"

#include <fcntl.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "duv_commitmarker.h"
#include "duv_docmapnames.h"
#include "duv_docmappending.h"
#include "duv_exception.h"
#include "duv_extsort.h"
#include "duv_fileio.h"
#include "duv_index.h"
#include "duv_msgtab.h"
#include "zol_file.h"

namespace {

[[noreturn]] void throwReason(DuvEnReasonCode enReason, const char* pszText, const char* pszOrigin) {
    DuvClException clException(enReason, pszText);
    duvThrow(clException, pszOrigin);
}

uint16_t checkedLength(uint16_t usLength) {
    if (usLength == 0 || usLength > DuvClNameMapMigrationR3::MAX_LENGTH_LIMIT) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        clException.addMessage(DUV_MSG_OPTION) << ": MaxDocumentIDLength " << usLength;
        DUV_THROW(clException);
    }
    return usLength;
}

// The index's configuration exists once the index is initialized.
DuvClIndexConfig& configOf(const DuvClIndex& index) {
    if (index.getConfig() == nullptr || index.getDocNameMapping() == nullptr)
        throwReason(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_HERE);
    return *index.getConfig();
}

// A name given to two documents would find only one of them: the sorted
// records are scanned for one name twice. Records whose zero-padded names
// are equal lie together; among them equal lengths mean equal names.
void refuseRepeatedNames(const char* pszSorted, uint16_t usRecord, uint16_t usName) {
    DuvClDescriptor clFile(duvFileCalls().pfuOpen(pszSorted, O_RDONLY | O_CLOEXEC, 0));
    if (clFile.get() < 0) throwReason(DuvEnReasonCode_Io_read_error, pszSorted, DUV_HERE);
    std::vector<uint8_t> buffer(static_cast<size_t>(duvNewEntriesPerChunk(usName)) * usRecord);
    std::vector<uint8_t> key(usName);
    std::vector<uint16_t> lengths;
    for (;;) {
        const int64_t llRead = duvReadFull(clFile.get(), buffer.data(), buffer.size());
        if (llRead < 0) throwReason(DuvEnReasonCode_Io_read_error, pszSorted, DUV_HERE);
        const uint64_t ullRecords = static_cast<uint64_t>(llRead) / usRecord;
        if (ullRecords == 0) return;
        for (uint64_t r = 0; r < ullRecords; ++r) {
            const uint8_t* pbRecord = buffer.data() + r * usRecord;
            const uint16_t usLength = duvNewEntryLength(pbRecord);
            if (lengths.empty() || memcmp(key.data(), duvNewEntryName(pbRecord), usName) != 0) {
                memcpy(key.data(), duvNewEntryName(pbRecord), usName);
                lengths.assign(1, usLength);
                continue;
            }
            if (std::find(lengths.begin(), lengths.end(), usLength) != lengths.end()) {
                const std::string sName(reinterpret_cast<const char*>(duvNewEntryName(pbRecord)),
                                        std::min(usLength, usName));
                throwReason(DuvEnReasonCode_Docmap_invalid_docid, sName.c_str(), DUV_HERE);
            }
            lengths.push_back(usLength);
        }
    }
}

}  // namespace

DuvClNameMapMigrationR3::DuvClNameMapMigrationR3(const DuvClIndexIdentity* pclOwner, DuvClIndexConfig& config,
                                                 DuvClErrorInfo* pclErrorInfo, uint16_t usNewMaxLength,
                                                 bool fFixedSize, DuvClDocNameMapping* pclIndexMapping)
    : DuvClDocNameMapping(pclOwner, pclErrorInfo),
      iv_rclConfig(config),
      iv_fFixedSize(fFixedSize),
      iv_clNewDix(*pclOwner),
      iv_clNewDex(*pclOwner),
      iv_usOldMaxLength(config.getMaxDocumentIdLength()),
      iv_usNewMaxLength(checkedLength(usNewMaxLength)),
      iv_pclErrorInfo(pclErrorInfo),
      iv_fCursorValid(false),
      iv_ulCurrentBlock(0),
      iv_ulBlockCount(0),
      iv_pclIndexMapping(pclIndexMapping),
      iv_pclIndex(nullptr),
      iv_tyLastNumber(0),
      iv_fNameSet(false),
      iv_tyOldHighest(0),
      iv_fProcessStarted(false),
      iv_fProcessed(false),
      iv_fEmpty(false) {
    // Release-3 maps hold variable-length names of the old length.
    setNameSize(iv_usOldMaxLength, false);
    iv_clNewDix.setNameSize(iv_usNewMaxLength, iv_fFixedSize);
    iv_clNewDex.setNameSize(iv_usNewMaxLength, iv_fFixedSize);
    iv_clNewDex.prepareBuffers();
}

DuvClNameMapMigrationR3::DuvClNameMapMigrationR3(DuvClIndex& index, DuvClErrorInfo* pclErrorInfo,
                                                 uint16_t usNewMaxLength, bool fFixedSize)
    : DuvClNameMapMigrationR3(&index.getIdentity(), configOf(index), pclErrorInfo, usNewMaxLength, fFixedSize,
                              index.getDocNameMapping()) {
    iv_pclIndex = &index;
}

DuvClNameMapMigrationR3::~DuvClNameMapMigrationR3() {
    // The new maps close their own files; the mapping's teardown removes
    // every work file but the DEX merge's temporary one.
    try {
        removeMergeTemp();
    } catch (const DuvClException&) {
    }
}

// ---------------------------------------------------------------- prepare

void DuvClNameMapMigrationR3::prepare() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    processMerge();
    // The deleted documents' entries leave the maps under the marker, so
    // that a kill while the old maps are set aside reads them again.
    if (isMerging())
        duvSwitchMapsUnderMarker(
            getOwner(), *this, [this] { commitMerge(); }, nullptr);
    // A merge without deleted documents leaves its copies behind; a stale
    // ".xel" would become the new deleted list at commit.
    removeWorkFiles();
}

// ---------------------------------------------------------------- the cursor

void DuvClNameMapMigrationR3::closeEverything() {
    iv_clNewDix.closeTempFile();
    iv_clNewDix.closeFiles();
    iv_clNewDex.closeFiles();
    closeAllFiles();
}

void DuvClNameMapMigrationR3::removeMergeTemp() {
    const ZolClFilename clMergeTemp = duvDocMapWorkingFileName(getOwner(), DUV_EXT_MERGE_TEMP);
    if (ZolClFile(clMergeTemp).isExistent()) removeFile(clMergeTemp);
}

void DuvClNameMapMigrationR3::discardNewMaps(bool fProcessAllowed) {
    iv_fCursorValid = false;
    iv_fProcessed = false;
    iv_fProcessStarted = !fProcessAllowed;
    iv_ulCurrentBlock = 0;
    closeEverything();
    removeWorkFiles();
    removeMergeTemp();
}

void DuvClNameMapMigrationR3::setCursorToFirst() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    // A walk starts with no new entry, in files of its own.
    discardNewMaps(true);
    iv_ulBlockCount = 0;
    uint8_t fExists = countLiveFiles() == 4 ? 1 : 0;
    if (fExists) getDix().openFiles(fExists);
    if (!fExists || getDix().getDataCtlRecord().tyNumberBlocks == 0)
        throwReason(DuvEnReasonCode_Index_corrupted, nullptr, DUV_HERE);
    iv_ulBlockCount = getDix().getDataCtlRecord().tyNumberBlocks;
    iv_tyOldHighest = getDix().getDataCtlRecord().tyHighestDocNumber;
    iv_tyLastNumber = 0;
    clTrace.w32("old blocks ", iv_ulBlockCount);
    enterBlock(1);
}

void DuvClNameMapMigrationR3::enterBlock(uint32_t ulBlock) {
    iv_fCursorValid = false;
    iv_fNameSet = false;
    iv_ulCurrentBlock = ulBlock;
    getDix().loadBlock(ulBlock);
    DuvClDocMapBlockSeq& clBlock = *getDix().getBlockSeq();
    clBlock.rewind();
    // The block count says this block holds entries.
    if (!clBlock.hasEntry()) duvThrowBlockCorrupted(getDix().getDataFileName().getAsCString(), DUV_HERE);
    checkAscending();
    iv_fCursorValid = true;
}

void DuvClNameMapMigrationR3::checkAscending() {
    const DuvTyDocumentNumber tyNumber = getDix().getBlockSeq()->getNumber();
    // The new DIX is rebuilt in walk order: its blocks need ascending numbers.
    if (tyNumber <= iv_tyLastNumber) {
        iv_fCursorValid = false;
        duvThrowBlockCorrupted(getDix().getDataFileName().getAsCString(), DUV_HERE);
    }
    iv_tyLastNumber = tyNumber;
}

void DuvClNameMapMigrationR3::requireEntry() const {
    if (!iv_fCursorValid) throwReason(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_HERE);
}

void DuvClNameMapMigrationR3::obtainCurrentName(uint8_t* pbBuffer, uint16_t& usLength) {
    requireEntry();
    if (pbBuffer == nullptr) throwReason(DuvEnReasonCode_Invalid_argument, nullptr, DUV_HERE);
    const DuvClDocMapBlockSeq& clBlock = *getDix().getBlockSeq();
    // The block's check keeps the length within the old maximum.
    usLength = clBlock.getNameLength();
    memcpy(pbBuffer, clBlock.getName(), usLength);
}

void DuvClNameMapMigrationR3::setCurrentName(const uint8_t* pbName, const uint16_t& usLength) {
    requireEntry();
    // One record a number: a second one would give it two names.
    if (iv_fNameSet) throwReason(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_HERE);
    if (pbName == nullptr) throwReason(DuvEnReasonCode_Invalid_argument, nullptr, DUV_HERE);
    if (usLength == 0 || usLength > iv_usNewMaxLength || (iv_fFixedSize && usLength != iv_usNewMaxLength)) {
        const std::string sName(reinterpret_cast<const char*>(pbName), usLength);
        throwReason(DuvEnReasonCode_Docmap_invalid_docid, sName.c_str(), DUV_HERE);
    }
    iv_clNewDix.addNewEntry(getDix().getBlockSeq()->getNumber(), pbName, usLength);
    iv_fNameSet = true;
}

void DuvClNameMapMigrationR3::setCursorToNext() {
    if (!iv_fCursorValid) return;
    DuvClDocMapBlockSeq& clBlock = *getDix().getBlockSeq();
    clBlock.next();
    iv_fNameSet = false;
    if (clBlock.hasEntry()) {
        checkAscending();
        return;
    }
    iv_fCursorValid = false;
    if (iv_ulCurrentBlock >= iv_ulBlockCount) return;
    enterBlock(iv_ulCurrentBlock + 1);
}

// ---------------------------------------------------------------- process, commit, rollback

void DuvClNameMapMigrationR3::process() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (iv_fProcessed) return;
    // A process that failed has used up its new entries: run again it would
    // find none and empty the maps.
    if (iv_fProcessStarted) throwReason(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_HERE);
    iv_fProcessStarted = true;
    iv_clNewDix.writeTempBuffer(1);
    iv_fEmpty = iv_clNewDix.getTempFileHandle() < 0;
    if (iv_fEmpty) {
        iv_fProcessed = true;
        return;
    }
    // Numbers of dropped documents are still in the engine index: the new
    // map hands out numbers above every old one.
    iv_clNewDix.raiseHighestDocNumber(iv_tyOldHighest);
    iv_clNewDix.mergeSortedEntries(1, 1);
    iv_clNewDix.writeControlRecords(-1);
    iv_clNewDix.closeTempFile();

    DuvStSortWorkArea& stArea = getSortWorkArea();
    const ZolClFilename clTemp = iv_clNewDix.getTempFileName();
    const ZolClFilename clSorted = duvDocMapWorkingFileName(getOwner(), DUV_EXT_SORTED_ENTRIES);
    const uint16_t usRecord = iv_clNewDix.getEntrySize();
    const int32_t lResult = duvSortFixedLengthRecords(stArea, clTemp.getAsCString(), clSorted.getAsCString(),
                                                      usRecord, iv_usNewMaxLength);
    if (lResult != DuvEnReasonCode_Success)
        throwReason(static_cast<DuvEnReasonCode>(lResult), clSorted.getAsCString(), DUV_HERE);
    refuseRepeatedNames(clSorted.getAsCString(), usRecord, iv_usNewMaxLength);
    const uint32_t ulHeld = duvSortedRecordsHeld(stArea, clSorted.getAsCString(), usRecord);
    iv_clNewDex.mergeSortedEntries(clSorted.getAsCString(),
                                   duvDocMapWorkingFileName(getOwner(), DUV_EXT_MERGE_TEMP).getAsCString(),
                                   stArea.pbBuffer, ulHeld, 1);
    iv_clNewDix.closeFiles();
    clTrace.w64("documents in the new maps ", iv_clNewDex.getIndexCtlRecord().tyNumberDocs);
    iv_fProcessed = true;
}

void DuvClNameMapMigrationR3::commit() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    if (!iv_fProcessed) throwReason(DuvEnReasonCode_Invalid_calling_sequence, nullptr, DUV_HERE);
    // The work files are used up by this commit, whatever its outcome.
    iv_fProcessed = false;
    closeEverything();
    // The maps first, backups kept, then the configuration under the
    // marker: the configuration's replacement decides for a killed commit,
    // and a failed rewrite puts the old maps back, so maps and
    // configuration agree.
    const uint16_t usOldLength = iv_rclConfig.getMaxDocumentIdLength();
    const bool fOldFixed = iv_rclConfig.getDocumentIdSizeIsFix();
    duvSwitchMapsUnderMarker(
        getOwner(), *this,
        [this] {
            if (iv_fEmpty)
                commitEmptied();
            else
                DuvClDocNameMapping::commit();
        },
        [&] {
            try {
                iv_rclConfig.setMaxDocumentIdLength(iv_usNewMaxLength);
                iv_rclConfig.setDocumentIdSizeIsFix(iv_fFixedSize);
                iv_rclConfig.writeIniFile();
            } catch (...) {
                iv_rclConfig.setMaxDocumentIdLength(usOldLength);
                iv_rclConfig.setDocumentIdSizeIsFix(fOldFixed);
                throw;
            }
        });
    removeWorkFiles();
    removeMergeTemp();
    if (iv_pclIndex != nullptr)
        iv_pclIndex->forgetLoadedState();
    else if (iv_pclIndexMapping != nullptr)
        iv_pclIndexMapping->forgetLoadedState();
}

void DuvClNameMapMigrationR3::rollback() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    // Only what the migration made: the live maps and the configuration
    // (which is the index) stay, and a file already gone is no error.
    discardNewMaps(false);
    const ZolClFilename clNew(getOwner().getIndexDirectory(), getOwner().getBaseName(), "new");
    if (ZolClFile(clNew).isExistent()) removeFile(clNew);
}
