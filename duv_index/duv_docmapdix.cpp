// Maps document numbers to document names through data blocks plus an index that keeps the highest
// number of each block. A lookup goes from findBlock, which searches the index in memory, to
// loadBlock, which brings that block into the block object in use (iv_pclBlockSeq or, if that is
// null, iv_pclBlockFix), and then searches inside it. An update collects entries in a buffer and a
// temp file, and mergeSortedEntries turns them into blocks and index entries in the work files.
// The buffer has to be written out and the temp file stand at its start before that merge.
// iv_ulCurrentBlock tells which block the block object holds, with 0 for none.
#define DUV_SOURCE "duv_index/duv_docmapdix"

#include "duv_docmapdix.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "duv_docmapdel.h"
#include "duv_docmapnames.h"
#include "duv_exception.h"
#include "duv_msgtab.h"

namespace {

const uint32_t DUV_MSG_DOCUMENT_NUMBER = 12;
const uint32_t INDEX_ENTRY_SIZE = sizeof(DuvStDixIndexEntry);

// Numbers in texts are written as their low 32 bits, signed.
int32_t low32(DuvTyDocumentNumber tyNumber) { return static_cast<int32_t>(static_cast<uint32_t>(tyNumber)); }

// Only the low half of the number reaches the text: 4294967301 is shown as 5, so a message about a
// very large number must be read with care.
[[noreturn]] void throwNumberError(DuvEnReasonCode enReason, DuvTyDocumentNumber tyNumber,
                                   const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    clException.addMessage(DUV_MSG_DOCUMENT_NUMBER) << ": " << low32(tyNumber);
    duvThrow(clException, pszOrigin);
}

// The error code is a parameter so that it is read at the call, before building the exception can
// change errno.
[[noreturn]] void throwReadError(const ZolClFilename& name, int iErrno, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Io_read_error, name.getAsCString());
    clException.setContext(nullptr);
    clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": " << iErrno;
    duvThrow(clException, pszOrigin);
}

[[noreturn]] void throwWriteError(const ZolClFilename& name, int iErrno, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Io_write_error, name.getAsCString());
    clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": " << iErrno;
    duvThrow(clException, pszOrigin);
}

// Reports whichever file has the bad content, not just the index: callers also pass the data work
// file and the temp file.
[[noreturn]] void throwDamagedIndex(const ZolClFilename& name, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
    clException.addMessage(DUV_MSG_FILE_NAME) << ": " << name.getAsCString();
    duvThrow(clException, pszOrigin);
}

// Takes up the space of the control record at the head of both work files, so that blocks and
// index entries are placed behind it.
const uint8_t ZERO_RECORD[DUV_CONTROL_RECORD_SIZE] = {};

}  // namespace

// A handle of -1 means the temp file is not open, and the null index pointers make findBlock
// reject every number until adoptIndexEntries supplies an array. The temp file's name is kept
// apart from the four names given to the base class, so setWorkingDirectory and setBaseName must
// change it as well.
DuvClDocMapDix::DuvClDocMapDix(const DuvClIndexIdentity& paths)
    : DuvClDocMapFiles(paths, duvDocMapExtension(DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_LIVE),
                       duvDocMapExtension(DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_WORK),
                       duvDocMapExtension(DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_LIVE),
                       duvDocMapExtension(DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_WORK)),
      iv_pIndexCursor(nullptr),
      iv_pIndexEntries(nullptr),
      iv_clTempFile(duvDocMapWorkingFileName(paths, DUV_EXT_NEW_ENTRIES)),
      iv_iTempFileHandle(-1),
      iv_aTempBuffer(),
      iv_pTempBufferPos(iv_aTempBuffer),
      iv_tyEntriesInTempBuffer(0),
      iv_bRewriteLastBlock(0),
      iv_stSearchKey() {
    setSignatures(duvDocMapSignature(DUV_DOCMAP_DIX_DATA), duvDocMapSignature(DUV_DOCMAP_DIX_INDEX));
}

// Uses the quiet form of close because an exception leaving a destructor would end the program.
DuvClDocMapDix::~DuvClDocMapDix() {
    if (iv_iTempFileHandle >= 0) closeFileQuietly(iv_iTempFileHandle, iv_clTempFile.getAsCString());
    if (iv_pIndexEntries != nullptr) ZolClMemoryManager::free(iv_pIndexEntries);
}

// Closes up to four descriptors and sets each variable to -1. A live and a work variable may hold
// the same descriptor.
void duvCloseMapDescriptors(int32_t& lDataFd, const ZolClFilename& data, int32_t& lDataWorkFd,
                            const ZolClFilename& dataWork, int32_t& lIndexFd, const ZolClFilename& index,
                            int32_t& lIndexWorkFd, const ZolClFilename& indexWork) {
    const auto closeOne = [](int32_t& lFd, const ZolClFilename& name) {
        if (lFd < 0) return;
        const int32_t lOpen = lFd;
        // Cleared before the close, so that if the close throws, a second call does not close the
        // same number again, by then perhaps in use for another file.
        lFd = -1;
        DuvClFileAccess::closeFile(lOpen, name.getAsCString());
    };
    // With data and work both at 7, the live variable is dropped and 7 is closed once, under the
    // work file's name.
    if (lDataFd == lDataWorkFd) lDataFd = -1;
    if (lIndexFd == lIndexWorkFd) lIndexFd = -1;
    closeOne(lDataFd, data);
    closeOne(lDataWorkFd, dataWork);
    closeOne(lIndexFd, index);
    closeOne(lIndexWorkFd, indexWork);
}

// Entries still in the temp buffer are discarded here. The temp file itself stays open until
// closeTempFile, and the index array stays in memory.
void DuvClDocMapDix::closeFiles() {
    iv_clKeep.drop();
    duvCloseMapDescriptors(iv_lDataFd, iv_clDataFile, iv_lDataWorkFd, iv_clDataWorkFile, iv_lIndexFd,
                           iv_clIndexFile, iv_lIndexWorkFd, iv_clIndexWorkFile);
    if (iv_pclBlockSeq != nullptr) iv_pclBlockSeq->reset();
    if (iv_pclBlockFix != nullptr) iv_pclBlockFix->reset();
    iv_ulCurrentBlock = 0;
    emptyTempBuffer();
}

// Takes ownership of the array, which is later released through ZolClMemoryManager and so must
// come from there. It must not be the array already held, since that one is freed first. The
// cursor has to move along with it, as it points into the array.
void DuvClDocMapDix::adoptIndexEntries(DuvStDixIndexEntry* pstEntries) {
    iv_clKeep.drop();
    if (iv_pIndexEntries != nullptr) ZolClMemoryManager::free(iv_pIndexEntries);
    iv_pIndexEntries = pstEntries;
    iv_pIndexCursor = pstEntries;
}

// Position and count describe the same fill level and must be reset together.
void DuvClDocMapDix::emptyTempBuffer() {
    memset(iv_aTempBuffer, 0, sizeof iv_aTempBuffer);
    iv_pTempBufferPos = iv_aTempBuffer;
    iv_tyEntriesInTempBuffer = 0;
}

// Does not write what is still buffered: call writeTempBuffer first if those entries are needed.
void DuvClDocMapDix::closeTempFile() {
    if (iv_iTempFileHandle >= 0) {
        const int32_t lFd = iv_iTempFileHandle;
        iv_iTempFileHandle = -1;
        closeFile(lFd, iv_clTempFile.getAsCString());
    }
    emptyTempBuffer();
}

// Returns the number, from 1, of the block whose range covers tyNumber; whether the document
// exists is only known after a search in that block. The entry found last is kept as cursor, which
// makes repeated or ascending lookups short. A number above the last entry's highest ends in an
// exception.
uint32_t DuvClDocMapDix::findBlock(DuvTyDocumentNumber tyNumber) {
    iv_stSearchKey.tyHighestDocNumber = tyNumber;
    const uint32_t ulEntries = iv_stIndexCtlRec.tyNumberEntries;
    if (iv_pIndexEntries == nullptr || iv_pIndexCursor == nullptr || ulEntries == 0)
        throwNumberError(DuvEnReasonCode_Docmap_invalid_docnumber, tyNumber, DUV_HERE);
    const DuvStDixIndexEntry* pstEntries = iv_pIndexEntries;
    // Entry p (from 0) holds x when x is not above its highest number and,
    // unless it is the first, above the highest of the entry before it.
    const auto matches = [&](uint32_t p) {
        return tyNumber <= pstEntries[p].tyHighestDocNumber &&
               (p == 0 || tyNumber > pstEntries[p - 1].tyHighestDocNumber);
    };
    uint32_t ulCursor = static_cast<uint32_t>(iv_pIndexCursor - pstEntries);
    // The entry count can have shrunk since the cursor was set, so a cursor past the end starts
    // again at the first entry.
    if (ulCursor >= ulEntries) ulCursor = 0;
    uint32_t ulLow;
    uint32_t ulHigh;
    // The cursor narrows the search. With highest numbers 10, 20, 30 and the cursor on 20, number
    // 15 is settled at once as block 2, number 5 searches entries 0 to 1, and number 25 searches
    // entries 1 to 2.
    if (tyNumber < pstEntries[ulCursor].tyHighestDocNumber) {
        if (ulCursor == 0 || tyNumber > pstEntries[ulCursor - 1].tyHighestDocNumber) {
            ulLow = ulHigh = ulCursor;
        } else {
            ulLow = 0;
            ulHigh = ulCursor;
        }
    } else {
        ulLow = ulCursor;
        ulHigh = ulEntries - 1;
    }
    int64_t llLow = ulLow;
    int64_t llHigh = ulHigh;
    while (llLow <= llHigh) {
        const uint32_t p = static_cast<uint32_t>((llLow + llHigh) / 2);
        if (matches(p)) {
            // Entry p describes block p + 1; anything else is a damaged index.
            if (pstEntries[p].ulBlock != p + 1 || p + 1 > iv_stDataCtlRec.tyNumberBlocks)
                throwDamagedIndex(iv_clIndexFile, DUV_HERE);
            iv_pIndexCursor = iv_pIndexEntries + p;
            return p + 1;
        }
        if (tyNumber > pstEntries[p].tyHighestDocNumber)
            llLow = p + 1;
        else
            llHigh = static_cast<int64_t>(p) - 1;
    }
    throwNumberError(DuvEnReasonCode_Docmap_invalid_docnumber, tyNumber,
                     DUV_ORIGIN("duv_index/include/duv_docmapdix", 483));
}

void DuvClDocMapDix::seekData(int32_t lFd, uint32_t ulBlock, const ZolClFilename& name) {
    // Cleared so that a seek which ends at the wrong place without an error is not reported with
    // an old code.
    errno = 0;
    if (duvFileCalls().pfuSeek(lFd, duvBlockOffset(ulBlock), SEEK_SET) != duvBlockOffset(ulBlock))
        throwReadError(name, errno, DUV_HERE);
}

// Reads at the current file position, so the caller seeks first; calls in a row read blocks in a
// row, which copySurvivingEntries relies on.
void DuvClDocMapDix::readBlockInto(int32_t lFd, const ZolClFilename& name) {
    if (iv_pclBlockSeq != nullptr)
        iv_pclBlockSeq->loadBlockChecked(lFd, name.getAsCString());
    else
        iv_pclBlockFix->loadBlockChecked(lFd);
}

// Does nothing if the block is already loaded. The position inside it is then where the previous
// lookup left it, so callers cannot assume the first entry.
void DuvClDocMapDix::loadBlock(uint32_t ulBlock) {
    if (ulBlock == iv_ulCurrentBlock) return;
    // Reset before the read: if it fails, the half-filled block object must not pass for the old
    // block on the next call.
    iv_ulCurrentBlock = 0;
    // An update reads and rewrites its work copies: nothing of them is kept.
    const bool fLive = iv_lDataWorkFd < 0;
    if (!fLive) iv_clKeep.drop();
    DuvClDocMapBlock& clBlock =
        iv_pclBlockSeq != nullptr ? static_cast<DuvClDocMapBlock&>(*iv_pclBlockSeq) : *iv_pclBlockFix;
    if (fLive && iv_clKeep.restore(ulBlock, clBlock)) {
        if (iv_pclBlockSeq != nullptr)
            iv_pclBlockSeq->rewind();
        else
            iv_pclBlockFix->rewind();
    } else {
        // Room is made before the read overwrites the block object, and the block is recorded as
        // held only once the read has succeeded.
        if (fLive) iv_clKeep.makeRoom(clBlock);
        seekData(iv_lDataFd, ulBlock, iv_clDataFile);
        readBlockInto(iv_lDataFd, iv_clDataFile);
        if (fLive) iv_clKeep.held(ulBlock);
    }
    iv_ulCurrentBlock = ulBlock;
}

// Copies the name without a terminator and sets usLength to its length. No buffer size is passed,
// so the caller must provide room for the longest possible name.
template <>
void DuvClDocMapDix::obtainDocName<DuvClDocMapBlockSeq>(const DuvTyDocumentNumber& tyNumber,
                                                        uint16_t& usLength, uint8_t* pbName) {
    DuvClDocMapBlockSeq& clBlock = *iv_pclBlockSeq;
    loadBlock(findBlock(tyNumber));
    bool fFound = clBlock.seekNumber(tyNumber);
    if (!fFound) {
        // Entries can only be walked forward, so a position past the wanted number, or past the
        // end, goes back to the start. If even the first number is higher, the scan is skipped.
        if (!clBlock.hasEntry() || clBlock.getNumber() > tyNumber) clBlock.rewind();
        if (clBlock.hasEntry() && clBlock.getNumber() <= tyNumber) {
            while (clBlock.hasEntry() && clBlock.getNumber() != tyNumber) clBlock.next();
            fFound = clBlock.hasEntry();
            if (!fFound) clBlock.rewind();
        }
    }
    if (!fFound) throwNumberError(DuvEnReasonCode_Docmap_docnumber_not_found, tyNumber, DUV_HERE);
    usLength = clBlock.getNameLength();
    memcpy(pbName, clBlock.getName(), usLength);
}

// Guesses the slot from the distance to the first number and falls back to find when gaps make the
// guess miss. The same rule for the caller's buffer holds as in the other variant.
template <>
void DuvClDocMapDix::obtainDocName<DuvClDocMapBlockFix>(const DuvTyDocumentNumber& tyNumber,
                                                        uint16_t& usLength, uint8_t* pbName) {
    DuvClDocMapBlockFix& clBlock = *iv_pclBlockFix;
    loadBlock(findBlock(tyNumber));
    // In a block with 500, 502, 503, 504, number 503 gives slot 3, which holds 504, so find takes
    // over and ends at slot 2. A number below the first wraps to a huge value and fails the
    // capacity test.
    const uint64_t ullProbe = tyNumber - clBlock.getNumberAt(0);
    bool fFound = false;
    if (ullProbe < clBlock.getCapacity()) {
        clBlock.setIndex(static_cast<uint32_t>(ullProbe));
        fFound = clBlock.hasEntry() && clBlock.getNumber() == tyNumber;
    }
    if (!fFound) fFound = find(tyNumber);
    if (!fFound) throwNumberError(DuvEnReasonCode_Docmap_docnumber_not_found, tyNumber, DUV_HERE);
    usLength = clBlock.getNameSize();
    memcpy(pbName, clBlock.getName(), usLength);
}

// Binary search in the loaded block, which needs its numbers in ascending order. On success the
// block is positioned on the entry, as obtainDocName then reads the name from there.
bool DuvClDocMapDix::find(DuvTyDocumentNumber tyNumber) {
    DuvClDocMapBlockFix& clBlock = *iv_pclBlockFix;
    const uint32_t ulCount = clBlock.getCount();
    if (ulCount == 0) return false;
    if (!clBlock.hasEntry()) clBlock.rewind();
    const uint32_t ulCurrent = clBlock.getIndex();
    // Signed 64-bit bounds let the upper one reach -1 when the number lies below slot 0; an
    // unsigned bound would wrap and keep the loop going.
    int64_t llLow = 0;
    int64_t llHigh = static_cast<int64_t>(ulCount) - 1;
    if (tyNumber < clBlock.getNumber())
        llHigh = ulCurrent;
    else
        llLow = ulCurrent;
    while (llLow <= llHigh) {
        const uint32_t p = static_cast<uint32_t>((llLow + llHigh) / 2);
        const uint64_t ullHere = clBlock.getNumberAt(p);
        if (ullHere == tyNumber) {
            clBlock.setIndex(p);
            return true;
        }
        if (ullHere < tyNumber)
            llLow = p + 1;
        else
            llHigh = static_cast<int64_t>(p) - 1;
    }
    return false;
}

// Refused while the temp file is open, because its handle would no longer belong to the stored
// name.
void DuvClDocMapDix::setWorkingDirectory(const char* pszDirectory) {
    iv_clKeep.drop();
    if (iv_iTempFileHandle >= 0) {
        DuvClException clException(DuvEnReasonCode_Operation_not_supported, nullptr);
        DUV_THROW(clException);
    }
    // The change is made on a copy and stored last, so a failure here or in the base class leaves
    // the old temp file name in place.
    ZolClFilename clTemp(iv_clTempFile);
    if (!clTemp.setNewPath(pszDirectory)) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        clException.addMessage(DUV_MSG_DIRECTORY) << ": " << pszDirectory;
        DUV_THROW(clException);
    }
    DuvClDocMapFiles::setWorkingDirectory(pszDirectory);
    iv_clTempFile = clTemp;
}

// Each entry takes iv_usEntrySize bytes whatever the name's length, which lets readers find
// records by division. The flush comes before the store: with 100 entries per block, 99 held
// entries are written out and the next one starts an empty buffer. So after an append the buffer
// holds at least one entry.
void DuvClDocMapDix::appendRecord(DuvTyDocumentNumber tyNumber, const uint8_t* pbName, uint16_t usLength) {
    if (iv_tyEntriesInTempBuffer + 1 >= iv_ullEntriesPerBlock) writeTempBuffer(0);
    duvPutNewEntry(iv_pTempBufferPos, iv_usEntrySize, tyNumber, pbName, usLength);
    iv_pTempBufferPos += iv_usEntrySize;
    ++iv_tyEntriesInTempBuffer;
}

// Raises the highest number and uses the result, so 41 becomes 42 and 42 is handed out.
// NUMBER_LIMIT itself is already refused, and tyNumber is set only after the entry has been
// stored.
void DuvClDocMapDix::assignNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber) {
    const DuvTyDocumentNumber tyCandidate = ++iv_stDataCtlRec.tyHighestDocNumber;
    if (tyCandidate >= NUMBER_LIMIT) {
        DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
        clTrace.w64("assignNumber failed, highest used number  ", tyCandidate);
        throwNumberError(DuvEnReasonCode_Docmap_docnumber_overflow, tyCandidate, DUV_AT(463));
    }
    appendRecord(tyCandidate, stId.pbName, stId.usLength);
    tyNumber = tyCandidate;
}

// Opens the temp file at the first flush and keeps it open, so later flushes follow on. With
// fReopen it is opened again for reading from its start, as mergeSortedEntries needs. An empty
// buffer returns at once, without opening or reopening anything.
void DuvClDocMapDix::writeTempBuffer(uint8_t fReopen) {
    const uint32_t ulCount = iv_tyEntriesInTempBuffer;
    if (ulCount == 0) return;
    if (iv_iTempFileHandle < 0) openFile(iv_clTempFile.getAsCString(), "wb", 0, iv_iTempFileHandle);
    const uint64_t ullBytes = static_cast<uint64_t>(ulCount) * iv_usEntrySize;
    errno = 0;
    const int64_t llWritten = duvWriteFull(iv_iTempFileHandle, iv_aTempBuffer, ullBytes);
    // Counts whole records only: with entries of 40 bytes, 3990 of 4000 bytes written make 99
    // records instead of 100, and the write is reported as failed.
    const uint64_t ullRecords = llWritten < 0 ? 0 : static_cast<uint64_t>(llWritten) / iv_usEntrySize;
    if (llWritten < 0 || ullRecords != ulCount) {
        // Saved before the exception is built, since that may change errno.
        const int iErrno = errno;
        DuvClException clException(DuvEnReasonCode_Io_write_error, iv_clTempFile.getAsCString());
        clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": " << iErrno;
        clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": iv_tyEntriesInTempBuffer " << ulCount;
        clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": uiNumberWrite " << ullRecords;
        clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": iv_lTempDixSize " << iv_usEntrySize;
        duvThrow(clException, DUV_AT(365));
    }
    emptyTempBuffer();
    if (fReopen) {
        const int32_t lFd = iv_iTempFileHandle;
        iv_iTempFileHandle = -1;
        closeFile(lFd, iv_clTempFile.getAsCString());
        openFile(iv_clTempFile.getAsCString(), "r+b", 0, iv_iTempFileHandle);
    }
}

// Copies the entries not listed in clDeleted from the data work file to the temp buffer and file,
// in block order, so that a rebuild can write them anew. The last entries may still be in the
// buffer afterwards. The deleted numbers must be sorted the way duvCompareDocumentNumbers orders
// them, or bsearch misses some.
void DuvClDocMapDix::copySurvivingEntries(const DuvClDocMapDel& clDeleted) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    const uint32_t ulBlocks = iv_stIndexCtlRec.tyNumberEntries;
    clTrace.w32("iv_stIndexCtlRec.tyNumberEntries  ", ulBlocks);
    iv_clKeep.drop();
    if (ulBlocks == 0) return;
    const uint64_t* pullListed = clDeleted.getArray();
    // The array length is in bytes: 24 bytes are 3 numbers.
    const size_t ulListed = static_cast<size_t>(clDeleted.getArrayLength() / sizeof(uint64_t));
    const auto listed = [&](uint64_t ullNumber) {
        return pullListed != nullptr && ulListed > 0 &&
               bsearch(&ullNumber, pullListed, ulListed, sizeof(uint64_t), duvCompareDocumentNumbers) !=
                   nullptr;
    };
    // One seek is enough, as the blocks are then read one after the other. The index has one entry
    // per block, so its count is also the number of blocks to read.
    seekData(iv_lDataWorkFd, 1, iv_clDataWorkFile);
    iv_ulCurrentBlock = 0;
    for (uint32_t ulBlock = 1; ulBlock <= ulBlocks; ++ulBlock) {
        // Every block the index counts must be there whole.
        readBlockInto(iv_lDataWorkFd, iv_clDataWorkFile);
        if (iv_pclBlockSeq != nullptr) {
            for (DuvClDocMapBlockSeq& clBlock = *iv_pclBlockSeq; clBlock.hasEntry(); clBlock.next())
                if (!listed(clBlock.getNumber()))
                    appendRecord(clBlock.getNumber(), clBlock.getName(), clBlock.getNameLength());
        } else {
            for (DuvClDocMapBlockFix& clBlock = *iv_pclBlockFix; clBlock.hasEntry(); clBlock.next())
                if (!listed(clBlock.getNumber()))
                    appendRecord(clBlock.getNumber(), clBlock.getName(), clBlock.getNameSize());
        }
    }
    if (iv_pclBlockSeq != nullptr) iv_pclBlockSeq->reset();
    if (iv_pclBlockFix != nullptr) iv_pclBlockFix->reset();
    iv_ulCurrentBlock = 0;
}

// Reads the temp file from its current position and packs the entries into blocks, either behind
// the existing ones or, with fRebuild, into emptied work files. Entries must arrive in ascending
// order, because the lookups search by halves. Documents are counted here only in a rebuild.
void DuvClDocMapDix::mergeSortedEntries(uint8_t fRebuild, uint8_t fWorkFilesClosed) {
    iv_clKeep.drop();
    DuvTyDocumentNumber tyHighestBefore = 0;
    if (!fRebuild) {
        prepareAppend();
    } else {
        // Kept because writeBlock replaces it with the highest number of the block it writes. If
        // 90 was in use and 80 to 90 were removed, the last block ends at 79, but 90 is restored
        // and the next number is 91.
        tyHighestBefore = iv_stDataCtlRec.tyHighestDocNumber;
        if (!fWorkFilesClosed) {
            if (iv_lDataWorkFd >= 0) closeWorkFile(iv_lDataWorkFd, iv_lDataFd, iv_clDataWorkFile);
            if (iv_lIndexWorkFd >= 0) closeWorkFile(iv_lIndexWorkFd, iv_lIndexFd, iv_clIndexWorkFile);
        }
        // Opening with "w+b" empties the files and puts them at position 0, which makes writeBlock
        // lay down the control records again.
        openFile(iv_clDataWorkFile.getAsCString(), "w+b", 0, iv_lDataWorkFd);
        openFile(iv_clIndexWorkFile.getAsCString(), "w+b", 0, iv_lIndexWorkFd);
        iv_stDataCtlRec.tyHighestDocNumber = 0;
        iv_stDataCtlRec.tyNumberBlocks = 0;
        iv_stIndexCtlRec.tyNumberEntries = 0;
        iv_stIndexCtlRec.tyNumberDocs = 0;
        if (iv_pclBlockSeq != nullptr) iv_pclBlockSeq->reset();
        if (iv_pclBlockFix != nullptr) iv_pclBlockFix->reset();
        iv_ulCurrentBlock = 0;
        iv_bRewriteLastBlock = 0;
    }
    const uint64_t ullChunk = iv_ullEntriesPerBlock * iv_usEntrySize;
    for (;;) {
        errno = 0;
        const int64_t llRead = duvReadFull(iv_iTempFileHandle, iv_aTempBuffer, ullChunk);
        if (llRead < 0) throwReadError(iv_clTempFile, errno, DUV_HERE);
        // With entries of 40 bytes, a last read of 120 bytes gives 3 records, and the next read
        // gives 0 and ends the loop.
        const uint64_t ullRecords = static_cast<uint64_t>(llRead) / iv_usEntrySize;
        if (ullRecords == 0) break;
        for (uint64_t r = 0; r < ullRecords; ++r) {
            const uint8_t* pbRecord = iv_aTempBuffer + r * iv_usEntrySize;
            const DuvTyDocumentNumber tyNumber = duvNewEntryNumber(pbRecord);
            const uint16_t usLength = duvNewEntryLength(pbRecord);
            if (iv_pclBlockSeq != nullptr) {
                // The length comes from the file, so it is checked before it decides how much is
                // copied into the block.
                if (usLength > iv_usMaxDocumentIDLength) throwDamagedIndex(iv_clTempFile, DUV_HERE);
                if (!iv_pclBlockSeq->hasRoom(usLength)) writeBlock();
                iv_pclBlockSeq->appendEntry(tyNumber, duvNewEntryName(pbRecord), usLength);
            } else {
                if (!iv_pclBlockFix->hasRoom(usLength)) writeBlock();
                iv_pclBlockFix->appendEntry(tyNumber, duvNewEntryName(pbRecord), usLength);
            }
            if (fRebuild) ++iv_stIndexCtlRec.tyNumberDocs;
        }
    }
    // Entries are written only when a block runs full, so the last, partly filled block is still
    // in memory here.
    const uint32_t ulHeld =
        iv_pclBlockSeq != nullptr ? iv_pclBlockSeq->getCount() : iv_pclBlockFix->getCount();
    if (ulHeld > 0) writeBlock();
    // Numbers of removed documents are never handed out again.
    if (fRebuild)
        iv_stDataCtlRec.tyHighestDocNumber = std::max(iv_stDataCtlRec.tyHighestDocNumber, tyHighestBefore);
    emptyTempBuffer();
}

// Decides whether new entries go on filling the last block or start a new one. To continue, the
// block is loaded and positioned behind its last entry, and iv_bRewriteLastBlock tells writeBlock
// to put it back in the same place.
void DuvClDocMapDix::prepareAppend() {
    iv_clKeep.drop();
    iv_bRewriteLastBlock = 0;
    const uint32_t ulBlocks = iv_stDataCtlRec.tyNumberBlocks;
    if (iv_stIndexCtlRec.tyNumberEntries != 0) {
        if (ulBlocks == 0) throwDamagedIndex(iv_clDataWorkFile, DUV_HERE);
        seekData(iv_lDataWorkFd, ulBlocks, iv_clDataWorkFile);
        readBlockInto(iv_lDataWorkFd, iv_clDataWorkFile);
        if (iv_pclBlockSeq != nullptr) {
            iv_pclBlockSeq->moveToEnd();
            // With a maximum name length of 32, the last block is continued only if its room is at
            // least 84.
            iv_bRewriteLastBlock = iv_pclBlockSeq->getRoom() >= 2u * iv_usMaxDocumentIDLength + 20u;
        } else {
            // Entries in this kind of block have one fixed name size, so a block with another size
            // cannot be continued.
            if (iv_pclBlockFix->getNameSize() != iv_usMaxDocumentIDLength)
                duvThrowBlockError(DuvEnReasonCode_Docmap_invalid_docid, nullptr,
                                   DUV_ORIGIN("duv_index/include/duv_fixblockaccess", 233));
            iv_pclBlockFix->moveToEnd();
            iv_bRewriteLastBlock = iv_pclBlockFix->hasRoom(iv_usMaxDocumentIDLength);
        }
    }
    // The entries just loaded are already in the file; left in the block object, they would be
    // written a second time as part of the new block.
    if (!iv_bRewriteLastBlock) {
        if (iv_pclBlockSeq != nullptr) iv_pclBlockSeq->reset();
        if (iv_pclBlockFix != nullptr) iv_pclBlockFix->reset();
        iv_ulCurrentBlock = 0;
    }
}

// Writes the block in memory to the data work file and its matching entry to the index work file,
// and keeps the counts of both in step.
void DuvClDocMapDix::writeBlock() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    iv_clKeep.drop();
    errno = 0;
    const off_t llAt = duvFileCalls().pfuSeek(iv_lDataWorkFd, 0, SEEK_CUR);
    if (llAt < 0) throwWriteError(iv_clDataWorkFile, errno, DUV_HERE);
    // Position 0 means the data work file has neither been read nor written yet. When blocks
    // exist, prepareAppend has read the last one and moved the position on, so existing control
    // records are not overwritten with zeros.
    if (llAt == 0) {
        if (duvWriteFull(iv_lIndexWorkFd, ZERO_RECORD, sizeof ZERO_RECORD) != sizeof ZERO_RECORD)
            throwWriteError(iv_clIndexWorkFile, errno, DUV_HERE);
        if (duvWriteFull(iv_lDataWorkFd, ZERO_RECORD, sizeof ZERO_RECORD) != sizeof ZERO_RECORD)
            throwWriteError(iv_clDataWorkFile, errno, DUV_HERE);
    }
    // With 4 blocks and the rewrite flag set, block 4 is overwritten and the counts stay. Without
    // it this becomes block 5, and its index entry goes behind the control record and 4 other
    // entries.
    if (!iv_bRewriteLastBlock) ++iv_stDataCtlRec.tyNumberBlocks;
    const uint32_t ulBlock = iv_stDataCtlRec.tyNumberBlocks;
    if (duvFileCalls().pfuSeek(iv_lDataWorkFd, duvBlockOffset(ulBlock), SEEK_SET) != duvBlockOffset(ulBlock))
        throwWriteError(iv_clDataWorkFile, errno, DUV_HERE);
    uint64_t ullHighest = 0;
    if (iv_pclBlockSeq != nullptr)
        iv_pclBlockSeq->writeBlock(iv_lDataWorkFd, iv_clDataWorkFile.getAsCString(), ullHighest);
    else
        iv_pclBlockFix->writeBlock(iv_lDataWorkFd, iv_clDataWorkFile.getAsCString(), ullHighest);
    iv_stDataCtlRec.tyHighestDocNumber = ullHighest;
    clTrace.w32("index: block number ", ulBlock);
    clTrace.w64("index: highest document number ", ullHighest);
    iv_ulCurrentBlock = 0;
    if (!iv_bRewriteLastBlock) ++iv_stIndexCtlRec.tyNumberEntries;
    // A rewritten block needs its index entry written again too, because its highest number has
    // usually grown; findBlock would otherwise not reach the added documents.
    DuvStDixIndexEntry stEntry = {};
    stEntry.ulBlock = ulBlock;
    stEntry.tyHighestDocNumber = ullHighest;
    const off_t llEntry = DUV_CONTROL_RECORD_SIZE + static_cast<off_t>(ulBlock - 1) * INDEX_ENTRY_SIZE;
    errno = 0;
    if (duvFileCalls().pfuSeek(iv_lIndexWorkFd, llEntry, SEEK_SET) != llEntry ||
        duvWriteFull(iv_lIndexWorkFd, &stEntry, INDEX_ENTRY_SIZE) != INDEX_ENTRY_SIZE)
        throwWriteError(iv_clIndexWorkFile, errno, DUV_AT(165));
    // The flag is good for one block only: if it stayed set, the next block would overwrite this
    // one.
    iv_bRewriteLastBlock = 0;
}

// Follows the same steps as setWorkingDirectory: refused while the temp file is open, tried on a
// copy, stored last. A null name is rejected as an invalid argument.
void DuvClDocMapDix::setBaseName(const char* pszBaseName) {
    iv_clKeep.drop();
    if (iv_iTempFileHandle >= 0) {
        DuvClException clException(DuvEnReasonCode_Operation_not_supported, nullptr);
        DUV_THROW(clException);
    }
    ZolClFilename clTemp(iv_clTempFile);
    if (pszBaseName == nullptr || !clTemp.setNewBaseName(pszBaseName)) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        DUV_THROW(clException);
    }
    DuvClDocMapFiles::setBaseName(pszBaseName);
    iv_clTempFile = clTemp;
}
