#define DUV_SOURCE "duv_index/duv_docmapfiles"

#include "duv_docmapfiles.h"

#include <errno.h>
#include <string.h>

#include <memory>

#include "duv_exception.h"
#include "duv_msgtab.h"

namespace {

const uint32_t RECORD = DUV_CONTROL_RECORD_SIZE;
static_assert(sizeof(DuvStDataCtlRecord) == DUV_CONTROL_RECORD_SIZE);

void traceText(DuvClFunctionTrace& trace, const char* pszLabel, const ZolClFilenameABase& name) {
    trace.string(pszLabel, name.getAsCString());
}

// A control record that cannot be read whole: 300, message 31 with the
// error number, then what the caller adds.
DuvClException unreadableRecord(int iErrno) {
    DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
    clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": " << iErrno;
    return clException;
}

// Writes one control record at offset 0: a failed seek or a short write is
// 18, message 37 with the error number, the file name as the text.
void writeRecord(int32_t lFd, const void* pvRecord, const ZolClFilenameABase& name) {
    errno = 0;
    if (duvFileCalls().pfuSeek(lFd, 0, SEEK_SET) != 0 || duvWriteFull(lFd, pvRecord, RECORD) != RECORD) {
        const int iErrno = errno;
        DuvClException clException(DuvEnReasonCode_Io_write_error, name.getAsCString());
        clException.setContext(nullptr);
        clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": " << iErrno;
        DUV_THROW(clException);
    }
}

struct BytesFree {
    void operator()(uint8_t* pb) const { ZolClMemoryManager::free(pb); }
};
using DuvTyOwnedBytes = std::unique_ptr<uint8_t, BytesFree>;

void copySignature(char* pachTarget, const char* pszSignature) {
    memset(pachTarget, 0, DUV_SIGNATURE_SIZE);
    if (pszSignature != nullptr) strncpy(pachTarget, pszSignature, DUV_SIGNATURE_SIZE - 1);
}

}  // namespace

DuvClDocMapFiles::DuvClDocMapFiles(const DuvClIndexIdentity& paths, const char* pszDataExtension,
                                   const char* pszDataWorkExtension, const char* pszIndexExtension,
                                   const char* pszIndexWorkExtension)
    : iv_clDataFile(paths.getIndexDirectory(), paths.getBaseName(), pszDataExtension),
      iv_lDataFd(-1),
      iv_clDataWorkFile(paths.getWorkingDirectory(), paths.getBaseName(), pszDataWorkExtension),
      iv_lDataWorkFd(-1),
      iv_stDataCtlRec(),
      iv_clIndexFile(paths.getIndexDirectory(), paths.getBaseName(), pszIndexExtension),
      iv_lIndexFd(-1),
      iv_clIndexWorkFile(paths.getWorkingDirectory(), paths.getBaseName(), pszIndexWorkExtension),
      iv_lIndexWorkFd(-1),
      iv_stIndexCtlRec(),
      iv_ulCurrentBlock(0),
      iv_pclBlockSeq(nullptr),
      iv_pclBlockFix(nullptr),
      iv_usMaxDocumentIDLength(0),
      iv_usEntrySize(0),
      iv_ullEntriesPerBlock(0),
      iv_enLookupCopy(DUV_LOOKUP_LIVE),
      iv_pszDataBackupExtension(nullptr),
      iv_pszIndexBackupExtension(nullptr) {}

DuvClDocMapFiles::~DuvClDocMapFiles() {
    // A live member that shares its work descriptor is closed once.
    if (iv_lDataFd >= 0 && iv_lDataFd != iv_lDataWorkFd)
        closeFileQuietly(iv_lDataFd, iv_clDataFile.getAsCString());
    if (iv_lDataWorkFd >= 0) closeFileQuietly(iv_lDataWorkFd, iv_clDataWorkFile.getAsCString());
    if (iv_lIndexFd >= 0 && iv_lIndexFd != iv_lIndexWorkFd)
        closeFileQuietly(iv_lIndexFd, iv_clIndexFile.getAsCString());
    if (iv_lIndexWorkFd >= 0) closeFileQuietly(iv_lIndexWorkFd, iv_clIndexWorkFile.getAsCString());
    duvDelete(iv_pclBlockFix);
    duvDelete(iv_pclBlockSeq);
}

void DuvClDocMapFiles::setSignatures(const char* pszDataSignature, const char* pszIndexSignature) {
    copySignature(iv_stDataCtlRec.acSignature, pszDataSignature);
    copySignature(iv_stIndexCtlRec.acSignature, pszIndexSignature);
}

void DuvClDocMapFiles::closeWorkFile(int32_t& lWorkFd, int32_t& lLiveFd, const ZolClFilename& name) {
    if (lLiveFd == lWorkFd) lLiveFd = -1;
    const int32_t lFd = lWorkFd;
    lWorkFd = -1;
    closeFile(lFd, name.getAsCString());
}

void DuvClDocMapFiles::writeControlRecords(int32_t lExtraFd) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    clTrace.w32("index control number of entries", iv_stIndexCtlRec.tyNumberEntries);
    clTrace.w64("index control number of docs", iv_stIndexCtlRec.tyNumberDocs);
    clTrace.w32("data control number of blocks", iv_stDataCtlRec.tyNumberBlocks);
    clTrace.w64("data control highest doc number", iv_stDataCtlRec.tyHighestDocNumber);
    // A map without documents is removed at commit.
    if (iv_stIndexCtlRec.tyNumberDocs == 0) return;
    writeRecord(iv_lIndexWorkFd, &iv_stIndexCtlRec, iv_clIndexWorkFile);
    closeWorkFile(iv_lIndexWorkFd, iv_lIndexFd, iv_clIndexWorkFile);
    if (iv_lDataWorkFd >= 0) {
        writeRecord(iv_lDataWorkFd, &iv_stDataCtlRec, iv_clDataWorkFile);
        closeWorkFile(iv_lDataWorkFd, iv_lDataFd, iv_clDataWorkFile);
    }
    if (lExtraFd != -1) writeRecord(lExtraFd, &iv_stDataCtlRec, iv_clDataWorkFile);
}

void DuvClDocMapFiles::openWorkFiles() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    traceText(clTrace, "data work file", iv_clDataWorkFile);
    traceText(clTrace, "index work file", iv_clIndexWorkFile);
    if (iv_lDataFd >= 0 && iv_lDataFd != iv_lDataWorkFd) closeFile(iv_lDataFd, iv_clDataFile.getAsCString());
    iv_lDataFd = -1;
    if (iv_lIndexFd >= 0 && iv_lIndexFd != iv_lIndexWorkFd)
        closeFile(iv_lIndexFd, iv_clIndexFile.getAsCString());
    iv_lIndexFd = -1;
    // Work files opened by an earlier call are opened afresh.
    if (iv_lDataWorkFd >= 0) closeWorkFile(iv_lDataWorkFd, iv_lDataFd, iv_clDataWorkFile);
    if (iv_lIndexWorkFd >= 0) closeWorkFile(iv_lIndexWorkFd, iv_lIndexFd, iv_clIndexWorkFile);

    openFile(iv_clDataWorkFile.getAsCString(), "r+b", 1, iv_lDataWorkFd);
    bool fDataRead = false;
    if (iv_lDataWorkFd >= 0) {
        DuvStDataCtlRecord stRecord;
        errno = 0;
        const int64_t llRead = duvReadFull(iv_lDataWorkFd, &stRecord, RECORD);
        if (llRead == RECORD) {
            iv_stDataCtlRec = stRecord;
            fDataRead = true;
        } else if (llRead != 0) {
            DuvClException clException = unreadableRecord(errno);
            clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": uiBytesRead " << (llRead < 0 ? 0 : llRead);
            clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": sizeof(DuvStDataCtlRecord) " << RECORD;
            DUV_THROW(clException);
        } else {
            closeWorkFile(iv_lDataWorkFd, iv_lDataFd, iv_clDataWorkFile);
        }
    }
    if (!fDataRead) {
        iv_stDataCtlRec.tyHighestDocNumber = 0;
        iv_stDataCtlRec.tyNumberBlocks = 0;
        openFile(iv_clDataWorkFile.getAsCString(), "wb", 0, iv_lDataWorkFd);
        writeRecord(iv_lDataWorkFd, &iv_stDataCtlRec, iv_clDataWorkFile);
    }

    if (readIndexControlRecord("r+b", true) == 0 || iv_lIndexWorkFd < 0) {
        // A short or empty work file is closed before it is made again.
        if (iv_lIndexWorkFd >= 0) closeWorkFile(iv_lIndexWorkFd, iv_lIndexFd, iv_clIndexWorkFile);
        iv_stIndexCtlRec.tyNumberEntries = 0;
        iv_stIndexCtlRec.tyNumberDocs = 0;
        openFile(iv_clIndexWorkFile.getAsCString(), "wb", 0, iv_lIndexWorkFd);
        writeRecord(iv_lIndexWorkFd, &iv_stIndexCtlRec, iv_clIndexWorkFile);
    }
}

void DuvClDocMapFiles::openForLookup(const ZolClFilename& live, const char* pszBackupExtension,
                                     int32_t& lFd) const {
    lFd = -1;
    if (iv_enLookupCopy == DUV_LOOKUP_NONE) return;
    if (iv_enLookupCopy == DUV_LOOKUP_BEFORE_COMMIT) {
        // A settle beside this reader renames the backup back to the live
        // name: the same bytes either way.
        ZolClFilename clBackup(live);
        if (pszBackupExtension != nullptr && clBackup.setNewExtension(pszBackupExtension))
            openFile(clBackup.getAsCString(), "rb", 1, lFd);
        if (lFd >= 0) return;
    }
    openFile(live.getAsCString(), "rb", 1, lFd);
}

int32_t DuvClDocMapFiles::readIndexControlRecord(const char* pszMode, bool fUseWorkFile) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    int32_t& lFd = fUseWorkFile ? iv_lIndexWorkFd : iv_lIndexFd;
    const ZolClFilename& name = fUseWorkFile ? iv_clIndexWorkFile : iv_clIndexFile;
    if (lFd >= 0) return 1;
    // A live index file read-only is a lookup's.
    if (!fUseWorkFile && strcmp(pszMode, "rb") == 0)
        openForLookup(name, iv_pszIndexBackupExtension, lFd);
    else
        openFile(name.getAsCString(), pszMode, 1, lFd);
    if (lFd < 0) {
        traceText(clTrace, "empty index file ", name);
        return 0;
    }
    DuvStIndexCtlRecord stRecord;
    const int64_t llRead = duvReadFull(lFd, &stRecord, RECORD);
    if (llRead < 0) {
        DuvClException clException = unreadableRecord(errno);
        clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": uiUnitsRead" << 0;
        clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": sizeof(DuvStIndexCtlRecord) " << RECORD;
        DUV_THROW(clException);
    }
    if (llRead < RECORD) return 0;
    iv_stIndexCtlRec = stRecord;
    clTrace.w32("index control number of entries", iv_stIndexCtlRec.tyNumberEntries);
    clTrace.w64("index control number of docs", iv_stIndexCtlRec.tyNumberDocs);
    if (iv_stIndexCtlRec.usMaxDocumentIDLength != 0 &&
        iv_stIndexCtlRec.usMaxDocumentIDLength != iv_usMaxDocumentIDLength) {
        DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
        clException.addMessage(DUV_MSG_CONFIGURATION_CONFLICT);
        clException.addMessage(DUV_MSG_FILE_NAME) << ": " << iv_clIndexFile.getAsCString();
        clException.addMessage(DUV_MSG_OPTION) << ": MaxDocumentIDLength";
        DUV_THROW(clException);
    }
    return 1;
}

void DuvClDocMapFiles::openFiles(uint8_t& fExists) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    traceText(clTrace, "data work file", iv_clDataWorkFile);
    traceText(clTrace, "index work file", iv_clIndexWorkFile);
    fExists = 1;
    if (iv_lDataWorkFd >= 0) {
        iv_lDataFd = iv_lDataWorkFd;
        iv_lIndexFd = iv_lIndexWorkFd;
        traceText(clTrace, "using open work files", iv_clIndexWorkFile);
        return;
    }
    // Opened for lookups before: the descriptor is kept, not opened again.
    if (iv_lDataFd < 0) {
        openForLookup(iv_clDataFile, iv_pszDataBackupExtension, iv_lDataFd);
        if (iv_lDataFd >= 0) {
            DuvStDataCtlRecord stRecord;
            errno = 0;
            const int64_t llRead = duvReadFull(iv_lDataFd, &stRecord, RECORD);
            if (llRead == 0) {
                fExists = 0;
                const int32_t lFd = iv_lDataFd;
                iv_lDataFd = -1;
                closeFile(lFd, iv_clDataFile.getAsCString());
                traceText(clTrace, "empty index file ", iv_clDataFile);
                return;
            }
            if (llRead != RECORD) {
                DuvClException clException = unreadableRecord(errno);
                clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": " << iv_clDataFile.getAsCString();
                DUV_THROW(clException);
            }
            iv_stDataCtlRec = stRecord;
        }
    }
    if (readIndexControlRecord("rb", false) == 0) fExists = 0;
}

void DuvClDocMapFiles::setWorkingDirectory(const char* pszDirectory) {
    if (iv_lDataWorkFd >= 0 || iv_lIndexWorkFd >= 0) {
        DuvClException clException(DuvEnReasonCode_Operation_not_supported, nullptr);
        DUV_THROW(clException);
    }
    // Both names or neither: a directory too long for a file name is refused.
    ZolClFilename clDataWorkFile(iv_clDataWorkFile);
    ZolClFilename clIndexWorkFile(iv_clIndexWorkFile);
    if (!clDataWorkFile.setNewPath(pszDirectory) || !clIndexWorkFile.setNewPath(pszDirectory)) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        clException.addMessage(DUV_MSG_DIRECTORY) << ": " << pszDirectory;
        DUV_THROW(clException);
    }
    iv_clDataWorkFile = clDataWorkFile;
    iv_clIndexWorkFile = clIndexWorkFile;
}

uint8_t* DuvClDocMapFiles::readIndexEntries(uint16_t usEntrySize) {
    const uint32_t ulEntries = iv_stIndexCtlRec.tyNumberEntries;
    if (ulEntries == 0) return nullptr;
    const int32_t lFd = iv_lIndexWorkFd >= 0 ? iv_lIndexWorkFd : iv_lIndexFd;
    const ZolClFilename& name = iv_lIndexWorkFd >= 0 ? iv_clIndexWorkFile : iv_clIndexFile;
    const uint64_t ullBytes = static_cast<uint64_t>(ulEntries) * usEntrySize;
    DuvTyOwnedBytes pbEntries(
        static_cast<uint8_t*>(duvAllocate(static_cast<size_t>(ullBytes + usEntrySize))));
    memset(pbEntries.get(), 0, static_cast<size_t>(ullBytes + usEntrySize));
    errno = 0;
    // A partly read array would misdirect every lookup: all or nothing.
    if (lFd < 0 || duvFileCalls().pfuSeek(lFd, RECORD, SEEK_SET) != RECORD ||
        duvReadFull(lFd, pbEntries.get(), static_cast<size_t>(ullBytes)) != static_cast<int64_t>(ullBytes)) {
        DuvClException clException = unreadableRecord(errno);
        clException.addMessage(DUV_MSG_FILE_NAME) << ": " << name.getAsCString();
        DUV_THROW(clException);
    }
    return pbEntries.release();
}

void DuvClDocMapFiles::readDataBlock(uint32_t ulBlock) {
    const bool fFollows = iv_ulCurrentBlock != 0 && ulBlock == iv_ulCurrentBlock + 1;
    iv_ulCurrentBlock = 0;
    errno = 0;
    if (iv_lDataFd < 0 || (!fFollows && duvFileCalls().pfuSeek(iv_lDataFd, duvBlockOffset(ulBlock),
                                                               SEEK_SET) != duvBlockOffset(ulBlock))) {
        DuvClException clException(DuvEnReasonCode_Io_read_error, iv_clDataFile.getAsCString());
        clException.setContext(nullptr);
        clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": " << errno;
        DUV_THROW(clException);
    }
    if (iv_pclBlockSeq != nullptr)
        iv_pclBlockSeq->loadBlockChecked(iv_lDataFd, iv_clDataFile.getAsCString());
    else
        iv_pclBlockFix->loadBlockChecked(iv_lDataFd);
    iv_ulCurrentBlock = ulBlock;
}

namespace {

// The names changed together or not at all.
template <class Change>
void changeNames(ZolClFilename* const* ppclNames, size_t ulCount, const char* pszValue, Change change) {
    ZolClFilename aclNew[4];
    for (size_t i = 0; i < ulCount; ++i) {
        aclNew[i] = *ppclNames[i];
        if (pszValue == nullptr || !change(aclNew[i], pszValue)) {
            DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
            clException.addMessage(DUV_MSG_FILE_NAME) << ": " << (pszValue != nullptr ? pszValue : "");
            DUV_THROW(clException);
        }
    }
    for (size_t i = 0; i < ulCount; ++i) *ppclNames[i] = aclNew[i];
}

}  // namespace

void DuvClDocMapFiles::setBaseName(const char* pszBaseName) {
    ZolClFilename* const apclNames[] = {&iv_clDataFile, &iv_clDataWorkFile, &iv_clIndexFile,
                                        &iv_clIndexWorkFile};
    changeNames(apclNames, 4, pszBaseName,
                [](ZolClFilename& name, const char* psz) { return name.setNewBaseName(psz); });
}

void DuvClDocMapFiles::setLiveDirectory(const char* pszDirectory) {
    ZolClFilename* const apclNames[] = {&iv_clDataFile, &iv_clIndexFile};
    changeNames(apclNames, 2, pszDirectory,
                [](ZolClFilename& name, const char* psz) { return name.setNewPath(psz); });
}
