// Maps document names to numbers through sorted data blocks and an index with one entry per block,
// made of the block number and the block's highest name padded with zeros. A lookup searches the
// index in memory, loads the block it points to, searches that block and filters the result
// through the list of removed documents. mergeSortedEntries rebuilds both work files by merging a
// sorted file of new entries into the old blocks. Current entry, current block and block cursor
// persist between lookups as starting points, so whatever replaces the index or the files must
// reset them.
#define DUV_SOURCE "duv_index/duv_docmapdex"

#include "duv_docmapdex.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "duv_docmapdel.h"
#include "duv_docmapnames.h"
#include "duv_exception.h"
#include "duv_msgtab.h"

namespace {

// Name order: bytewise over the shorter length, then the shorter first.
int compareNames(const uint8_t* pbFirst, uint16_t usFirst, const uint8_t* pbSecond, uint16_t usSecond) {
    // Names that agree up to the shorter length are told apart by length: "ab" comes before "abc",
    // and also before "ab" followed by a zero byte.
    const int iCmp = memcmp(pbFirst, pbSecond, std::min(usFirst, usSecond));
    if (iCmp != 0) return iCmp;
    return usFirst < usSecond ? -1 : (usFirst > usSecond ? 1 : 0);
}

// These overloads let the merge templates treat both kinds of block alike: one has a length per
// entry, the other one size for the whole block.
uint16_t nameLength(const DuvClDocMapBlockSeq& clBlock) { return clBlock.getNameLength(); }
uint16_t nameLength(const DuvClDocMapBlockFix& clBlock) { return clBlock.getNameSize(); }

void loadChecked(DuvClDocMapBlockSeq& clBlock, int32_t lFd, const char* pszName) {
    clBlock.loadBlockChecked(lFd, pszName);
}
void loadChecked(DuvClDocMapBlockFix& clBlock, int32_t lFd, const char*) { clBlock.loadBlockChecked(lFd); }

// iErrno is handed in as a value because building the exception may change errno.
[[noreturn]] void throwWriteError(const char* pszFile, int iErrno, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Io_write_error, pszFile);
    clException.setContext(nullptr);
    clException.addMessage(DUV_MSG_FILE_WRITE_FAILED) << ": " << iErrno;
    duvThrow(clException, pszOrigin);
}

[[noreturn]] void throwCorrupted(const char* pszFile, const char* pszOrigin) {
    DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
    clException.addMessage(DUV_MSG_FILE_NAME) << ": " << pszFile;
    duvThrow(clException, pszOrigin);
}

// Descriptors and the accessor of a merge, released on every path.
struct Closer {
    // A caller that closes the file itself sets this to -1 first, so the destructor won't close
    // the descriptor a second time.
    int32_t lFd = -1;
    const char* pszName = "";
    ~Closer() {
        if (lFd >= 0) DuvClFileAccess::closeFileQuietly(lFd, pszName);
    }
};

}  // namespace

// The state of one merge: where the new and the old side stand, and the name appended last, which
// becomes the highest name when the output block is written.
struct DuvClDocMapDex::MergeState {
    int32_t lSortedFd;
    int32_t lOutFd;
    const char* pszSortedFile;
    const char* pszOutputFile;
    uint8_t* pbBuffer;
    uint32_t ulBufferRecords; /* records the buffer holds */
    uint32_t ulChunkRecords;  /* records a refill asks for */
    uint32_t ulNext;          /* the current new record */
    bool fNew;                /* a current new entry remains */
    bool fOld;                /* a current existing entry remains */
    uint32_t ulOldBlock;      /* the existing block loaded */
    uint32_t ulOldBlocks;     /* the existing blocks the map counted */
    // The name most recently appended to the output block. setHighestName has to copy it before
    // that block is written out.
    const uint8_t* pbLastName;
    uint16_t usLastLength;
    uint8_t fRecount;

    // While twins are served, the current new record is one of them.
    std::vector<uint8_t> twins; /* new records of one padded name, shorter first */
    uint32_t ulTwins;           /* records in twins */
    uint32_t ulTwinNext;        /* the current one of them */
};

DuvClDocMapDex::DuvClDocMapDex(const DuvClIndexIdentity& paths)
    : DuvClDocMapFiles(paths, duvDocMapExtension(DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_LIVE),
                       duvDocMapExtension(DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_WORK),
                       duvDocMapExtension(DUV_DOCMAP_DEX_INDEX, DUV_DOCMAP_LIVE),
                       duvDocMapExtension(DUV_DOCMAP_DEX_INDEX, DUV_DOCMAP_WORK)),
      iv_pbIndexEntries(nullptr),
      iv_pbCurrentEntry(nullptr),
      iv_pbHighestName(nullptr),
      iv_usIndexEntrySize(0),
      iv_pbSearchKey(nullptr) {
    setSignatures(duvDocMapSignature(DUV_DOCMAP_DEX_DATA), duvDocMapSignature(DUV_DOCMAP_DEX_INDEX));
}

DuvClDocMapDex::~DuvClDocMapDex() {
    if (iv_pbIndexEntries != nullptr) ZolClMemoryManager::free(iv_pbIndexEntries);
    if (iv_pbHighestName != nullptr) ZolClMemoryManager::free(iv_pbHighestName);
    if (iv_pbSearchKey != nullptr) ZolClMemoryManager::free(iv_pbSearchKey);
}

void DuvClDocMapDex::prepareBuffers() {
    if (iv_pbHighestName != nullptr) ZolClMemoryManager::free(iv_pbHighestName);
    iv_pbHighestName = nullptr;
    if (iv_pbSearchKey != nullptr) ZolClMemoryManager::free(iv_pbSearchKey);
    iv_pbSearchKey = nullptr;
    // An index entry is a 4-byte block number followed by the padded name; a maximum length of 20
    // gives 24 bytes.
    iv_usIndexEntrySize = static_cast<uint16_t>(iv_usMaxDocumentIDLength + 4);
    iv_pbHighestName = static_cast<uint8_t*>(duvAllocate(iv_usMaxDocumentIDLength));
    memset(iv_pbHighestName, 0, iv_usMaxDocumentIDLength);
    // The key's name starts at byte 4. obtainDocNumber clears iv_usIndexEntrySize bytes from
    // there, 8 more than the maximum length counted from the start of the buffer, which the 12
    // extra bytes cover.
    iv_pbSearchKey = static_cast<uint8_t*>(duvAllocate(iv_usMaxDocumentIDLength + 12u));
    memset(iv_pbSearchKey, 0, iv_usMaxDocumentIDLength + 12u);
    const uint32_t ulEntrySize = iv_usIndexEntrySize;
    memcpy(iv_pbSearchKey, &ulEntrySize, 4);
}

// Takes ownership of pbEntries. The current entry pointed into the freed array, and kept blocks
// may belong to the former index, so both are reset.
void DuvClDocMapDex::adoptIndexEntries(uint8_t* pbEntries) {
    if (iv_pbIndexEntries != nullptr) ZolClMemoryManager::free(iv_pbIndexEntries);
    iv_pbIndexEntries = pbEntries;
    iv_pbCurrentEntry = pbEntries;
    iv_clKeep.drop();
}

void DuvClDocMapDex::closeFiles() {
    duvCloseMapDescriptors(iv_lDataFd, iv_clDataFile, iv_lDataWorkFd, iv_clDataWorkFile, iv_lIndexFd,
                           iv_clIndexFile, iv_lIndexWorkFd, iv_clIndexWorkFile);
    if (iv_pclBlockSeq != nullptr) iv_pclBlockSeq->reset();
    if (iv_pclBlockFix != nullptr) iv_pclBlockFix->reset();
    // 0 means no block is loaded; without it loadDataBlock would take its shortcut for a block of
    // the files just closed.
    iv_ulCurrentBlock = 0;
    iv_clKeep.drop();
    if (iv_pbHighestName != nullptr) memset(iv_pbHighestName, 0, iv_usMaxDocumentIDLength);
}

void DuvClDocMapDex::obtainNumberOfDocuments(uint64_t& ullCount) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    ullCount = 0;
    // With an index open the count in memory is used, as an update may have moved it ahead of the
    // file.
    if (iv_lIndexFd >= 0 || iv_lIndexWorkFd >= 0) {
        ullCount = iv_stIndexCtlRec.tyNumberDocs;
        clTrace.w64("count of docs in index ", ullCount);
        return;
    }
    if (readIndexControlRecord("rb", false) == 1) {
        ullCount = iv_stIndexCtlRec.tyNumberDocs;
        clTrace.w64("count of docs in index ", ullCount);
    } else {
        clTrace.w64("possible error, count of docs in index ", ullCount);
    }
}

uint32_t DuvClDocMapDex::entryBlock(uint32_t ulPosition) const {
    uint32_t ulBlock;
    // Entries follow one another at a stride of name length plus 4, so the number may be unaligned
    // and is copied out.
    memcpy(&ulBlock, iv_pbIndexEntries + static_cast<uint64_t>(ulPosition) * iv_usIndexEntrySize, 4);
    return ulBlock;
}

// Looks for the entry whose highest name is at or above the key while the one before it is below,
// as that block's range covers the key. With highest names f, m, t and the current entry at 0, key
// h probes entry 1 and returns it, while key z runs past t and gives -1.
int64_t DuvClDocMapDex::findIndexEntry() const {
    const uint32_t ulEntries = iv_stIndexCtlRec.tyNumberEntries;
    if (ulEntries == 0) return -1;
    const uint8_t* pbKey = iv_pbSearchKey + 4;
    const uint16_t usL = iv_usMaxDocumentIDLength;
    uint32_t ulCurrent = static_cast<uint32_t>((iv_pbCurrentEntry - iv_pbIndexEntries) / iv_usIndexEntrySize);
    if (ulCurrent >= ulEntries) ulCurrent = 0;
    int64_t llLow = 0;
    int64_t llHigh = static_cast<int64_t>(ulEntries) - 1;
    // The entry of the last lookup splits the range once before the search starts.
    if (memcmp(pbKey, entryName(ulCurrent), usL) < 0)
        llHigh = ulCurrent;
    else
        llLow = ulCurrent;
    while (llLow <= llHigh) {
        const uint32_t p = static_cast<uint32_t>((llLow + llHigh) / 2);
        if (memcmp(pbKey, entryName(p), usL) > 0) {
            llLow = p + 1;
        } else if (p > 0 && memcmp(pbKey, entryName(p - 1), usL) <= 0) {
            llHigh = static_cast<int64_t>(p) - 1;
        } else {
            return p;
        }
    }
    return -1;
}

void DuvClDocMapDex::loadDataBlock(uint32_t ulBlock) {
    if (ulBlock == iv_ulCurrentBlock) return;
    // Forget the current block first: if anything below throws, the next call must not take the
    // buffer for a loaded block.
    iv_ulCurrentBlock = 0;
    if (ulBlock == 0 || ulBlock > iv_stDataCtlRec.tyNumberBlocks)
        throwCorrupted(iv_clIndexWorkFile.getAsCString(), DUV_HERE);
    DuvClDocMapBlock& clBlock =
        iv_pclBlockSeq != nullptr ? static_cast<DuvClDocMapBlock&>(*iv_pclBlockSeq) : *iv_pclBlockFix;
    if (iv_clKeep.restore(ulBlock, clBlock)) {
        // The cursor still stands where the previous block left it, so it is set back for the
        // restored one.
        if (iv_pclBlockSeq != nullptr)
            iv_pclBlockSeq->rewind();
        else
            iv_pclBlockFix->rewind();
        iv_ulCurrentBlock = ulBlock;
        return;
    }
    // The load below reuses the accessor's buffer, so the block it holds is handed to the keep
    // beforehand.
    iv_clKeep.makeRoom(clBlock);
    // An update's work copy, else what the lookups opened.
    const bool fWork = iv_lDataWorkFd >= 0;
    const int32_t lFd = fWork ? iv_lDataWorkFd : iv_lDataFd;
    const ZolClFilename& name = fWork ? iv_clDataWorkFile : iv_clDataFile;
    errno = 0;
    if (lFd < 0 ||
        duvFileCalls().pfuSeek(lFd, duvBlockOffset(ulBlock), SEEK_SET) != duvBlockOffset(ulBlock)) {
        DuvClException clException(DuvEnReasonCode_Io_read_error, name.getAsCString());
        clException.setContext(nullptr);
        DUV_THROW(clException);
    }
    // A block the index names must be there whole: a short one is 17.
    if (iv_pclBlockSeq != nullptr)
        iv_pclBlockSeq->loadBlockChecked(lFd, name.getAsCString());
    else
        iv_pclBlockFix->loadBlockChecked(lFd);
    // Recorded only after the load succeeded, so a failed read never enters the keep under this
    // number.
    iv_clKeep.held(ulBlock);
    iv_ulCurrentBlock = ulBlock;
}

template <>
bool DuvClDocMapDex::searchBlock<DuvClDocMapBlockSeq>(const uint8_t* pbName, uint16_t usLength) {
    // If findByLength can't decide, the block is scanned from the cursor, or from the start when
    // the name lies before it. Only names of the same length are compared. Looking for bb in ab,
    // abc, b, cd skips abc and b and stops at cd, the first name of that length above it.
    DuvClDocMapBlockSeq& clBlock = *iv_pclBlockSeq;
    // Names of one length are in memcmp order: a binary search decides.
    bool fDecided = false;
    const bool fFound = clBlock.findByLength(pbName, usLength, fDecided);
    if (fDecided) return fFound;
    if (!clBlock.hasEntry() || compareNames(pbName, usLength, clBlock.getName(), clBlock.getNameLength()) < 0)
        clBlock.rewind();
    for (; clBlock.hasEntry(); clBlock.next()) {
        if (clBlock.getNameLength() != usLength) continue;
        const int iCmp = memcmp(clBlock.getName(), pbName, usLength);
        if (iCmp == 0) return true;
        if (iCmp > 0) break;
    }
    // Leaves the cursor on the first entry, so the next search does not begin past the end.
    clBlock.rewind();
    return false;
}

template <>
bool DuvClDocMapDex::searchBlock<DuvClDocMapBlockFix>(const uint8_t* pbName, uint16_t usLength) {
    // All names here have the size of usLength, which obtainDocNumber checks beforehand, so memcmp
    // over that length is the whole comparison. A hit moves the cursor to the entry, from which
    // the caller then reads the number; a miss leaves it alone.
    DuvClDocMapBlockFix& clBlock = *iv_pclBlockFix;
    clBlock.setSearchKey(pbName, usLength);
    const uint32_t ulCount = clBlock.getCount();
    if (ulCount == 0) return false;
    if (!clBlock.hasEntry()) clBlock.rewind();
    const uint32_t ulCurrent = clBlock.getIndex();
    const int iCurrent = memcmp(pbName, clBlock.getName(), usLength);
    if (iCurrent == 0) return true;
    int64_t llLow = 0;
    int64_t llHigh = static_cast<int64_t>(ulCount) - 1;
    if (iCurrent > 0)
        llLow = ulCurrent;
    else
        llHigh = static_cast<int64_t>(ulCurrent) - 1;
    while (llLow <= llHigh) {
        const uint32_t p = static_cast<uint32_t>((llLow + llHigh) / 2);
        const int iCmp = memcmp(pbName, clBlock.getNameAt(p), usLength);
        if (iCmp == 0) {
            clBlock.setIndex(p);
            return true;
        }
        if (iCmp > 0)
            llLow = p + 1;
        else
            llHigh = static_cast<int64_t>(p) - 1;
    }
    return false;
}

// Returns 0 in tyNumber for a name that isn't found, is too long, doesn't have the fixed size of a
// fixed-length map, or was removed. Contradictions between index and data blocks throw instead.
void DuvClDocMapDex::obtainDocNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber,
                                     const DuvClDocMapDel& clDeleted) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    tyNumber = 0;
    if (iv_pbIndexEntries == nullptr || iv_pbSearchKey == nullptr) {
        clTrace.w32("leaving obtainDocNumber, index pointer is NULL ", 0);
        return;
    }
    const uint16_t usL = iv_usMaxDocumentIDLength;
    if (stId.usLength > usL || (iv_pclBlockFix != nullptr && stId.usLength != usL)) return;
    // The index holds zero-padded names, so the rest of a longer earlier key must be wiped before
    // the new name goes in.
    memset(iv_pbSearchKey + 4, 0, iv_usIndexEntrySize);
    memcpy(iv_pbSearchKey + 4, stId.pbName, stId.usLength);
    int64_t llEntry = findIndexEntry();
    const uint32_t ulEntries = iv_stIndexCtlRec.tyNumberEntries;
    if (llEntry < 0) {
        // Puts the starting point in the middle, so the next search begins by halving the index.
        iv_pbCurrentEntry = iv_pbIndexEntries + static_cast<uint64_t>(ulEntries / 2) * iv_usIndexEntrySize;
        return;
    }
    bool fFound = false;
    for (;;) {
        const uint32_t ulPosition = static_cast<uint32_t>(llEntry);
        iv_pbCurrentEntry = iv_pbIndexEntries + static_cast<uint64_t>(ulPosition) * iv_usIndexEntrySize;
        const uint32_t ulBlock = entryBlock(ulPosition);
        // writeBlock numbers blocks from 1 in index order, so entry 0 must name block 1; anything
        // else is a damaged index.
        if (ulBlock != ulPosition + 1) throwCorrupted(iv_clIndexWorkFile.getAsCString(), DUV_HERE);
        loadDataBlock(ulBlock);
        fFound = iv_pclBlockSeq != nullptr ? searchBlock<DuvClDocMapBlockSeq>(stId.pbName, stId.usLength)
                                           : searchBlock<DuvClDocMapBlockFix>(stId.pbName, stId.usLength);
        // A twin that differs only by trailing zero bytes may have ended this
        // block under the same padded highest name: the name lies further on.
        if (fFound || iv_pclBlockSeq == nullptr || ulPosition + 1 >= ulEntries ||
            memcmp(iv_pbSearchKey + 4, entryName(ulPosition), usL) != 0)
            break;
        // Example: with a maximum length of 4, ab and ab plus one zero byte pad to the same key.
        // If ab ends block 1, the longer name is missed there, the key equals that block's highest
        // name, and the search goes on in block 2.
        llEntry = ulPosition + 1;
    }
    if (!fFound) {
        clTrace.string("document name not found ",
                       std::string(reinterpret_cast<const char*>(stId.pbName), stId.usLength).c_str());
        return;
    }
    tyNumber = iv_pclBlockSeq != nullptr ? iv_pclBlockSeq->getNumber() : iv_pclBlockFix->getNumber();
    // Turns the number into 0 if the document is on the list of removed ones.
    clDeleted.filterDeleted(tyNumber);
}

void DuvClDocMapDex::setHighestName(const uint8_t* pbName, uint16_t usLength) {
    memset(iv_pbHighestName, 0, iv_usMaxDocumentIDLength);
    memcpy(iv_pbHighestName, pbName, std::min(usLength, iv_usMaxDocumentIDLength));
}

template <class Block>
void DuvClDocMapDex::writeBlock(int32_t lOutFd, Block& clOut, const char* pszOutputFile) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    // A short write need not set errno, so it is cleared to keep an older value out of the
    // message.
    errno = 0;
    const off_t llAt = duvFileCalls().pfuSeek(lOutFd, 0, SEEK_CUR);
    if (llAt < 0) throwWriteError(pszOutputFile, errno, DUV_HERE);
    // At the very start of the output both files first get a control record, so that blocks and
    // entries begin behind it. The counts in it are not final yet; mergeSortedEntries writes the
    // records again at the end.
    if (llAt == 0) {
        if (duvWriteFull(iv_lIndexWorkFd, &iv_stIndexCtlRec, DUV_CONTROL_RECORD_SIZE) !=
            DUV_CONTROL_RECORD_SIZE)
            throwWriteError(iv_clIndexWorkFile.getAsCString(), errno, DUV_HERE);
        if (duvWriteFull(lOutFd, &iv_stDataCtlRec, DUV_CONTROL_RECORD_SIZE) != DUV_CONTROL_RECORD_SIZE)
            throwWriteError(pszOutputFile, errno, DUV_HERE);
    }
    clOut.writeBlock(lOutFd, pszOutputFile);
    // Counted before the number is taken for the index entry, which makes block numbers start at
    // 1.
    ++iv_stDataCtlRec.tyNumberBlocks;
    ++iv_stIndexCtlRec.tyNumberEntries;
    iv_ulCurrentBlock = 0;
    clTrace.w32("index: block number ", iv_stDataCtlRec.tyNumberBlocks);
    clTrace.string(
        "index: highest document name ",
        std::string(reinterpret_cast<const char*>(iv_pbHighestName), iv_usMaxDocumentIDLength).c_str());
    const uint32_t ulBlock = iv_stDataCtlRec.tyNumberBlocks;
    errno = 0;
    if (duvWriteFull(iv_lIndexWorkFd, &ulBlock, 4) != 4)
        throwWriteError(iv_clIndexWorkFile.getAsCString(), errno, DUV_HERE);
    if (duvWriteFull(iv_lIndexWorkFd, iv_pbHighestName, iv_usMaxDocumentIDLength) != iv_usMaxDocumentIDLength)
        throwWriteError(iv_clIndexWorkFile.getAsCString(), errno, DUV_HERE);
}

template <class Block>
void DuvClDocMapDex::copyOldEntry(MergeState& st, Block& clOut) {
    Block& clIn = *static_cast<Block*>(std::is_same_v<Block, DuvClDocMapBlockSeq>
                                           ? static_cast<DuvClDocMapBlock*>(iv_pclBlockSeq)
                                           : static_cast<DuvClDocMapBlock*>(iv_pclBlockFix));
    const uint16_t usLength = nameLength(clIn);
    if (!clOut.hasRoom(usLength)) {
        setHighestName(st.pbLastName, st.usLastLength);
        writeBlock(st.lOutFd, clOut, st.pszOutputFile);
    }
    const uint64_t ullNumber = clIn.getNumber();
    st.pbLastName = clOut.appendEntry(ullNumber, clIn.getName(), usLength);
    st.usLastLength = usLength;
    // On a recount the number of documents and the highest number are built up from the entries
    // that really reach the output.
    if (st.fRecount) {
        ++iv_stIndexCtlRec.tyNumberDocs;
        iv_stDataCtlRec.tyHighestDocNumber = std::max(iv_stDataCtlRec.tyHighestDocNumber, ullNumber);
    }
    stepOldEntry(st, clIn);
}

template <class Block>
void DuvClDocMapDex::stepOldEntry(MergeState& st, Block& clIn) {
    clIn.next();
    // Blocks of the old map are read by its recorded count.
    while (!clIn.hasEntry()) {
        // The recorded count ends the old side, not the end of the file. The loop also passes over
        // blocks without entries. Blocks are read one after another without a seek, so nothing
        // else may move iv_lDataWorkFd during the merge.
        if (st.ulOldBlock >= st.ulOldBlocks) {
            st.fOld = false;
            return;
        }
        ++st.ulOldBlock;
        loadChecked(clIn, iv_lDataWorkFd, iv_clDataWorkFile.getAsCString());
    }
}

// Twins come before the buffer, whose position already lies behind them. The pointer holds until
// the next step, which may refill the buffer or replace the twins.
const uint8_t* DuvClDocMapDex::newRecord(const MergeState& st) const {
    if (st.ulTwinNext < st.ulTwins) return st.twins.data() + uint64_t{st.ulTwinNext} * iv_usEntrySize;
    return st.pbBuffer + uint64_t{st.ulNext} * iv_usEntrySize;
}

void DuvClDocMapDex::readNewRecords(MergeState& st) {
    errno = 0;
    const int64_t llRead =
        duvReadFull(st.lSortedFd, st.pbBuffer, static_cast<size_t>(st.ulChunkRecords) * iv_usEntrySize);
    if (llRead < 0) {
        DuvClException clException(DuvEnReasonCode_Io_read_error, st.pszSortedFile);
        clException.setContext(nullptr);
        clException.addMessage(DUV_MSG_FILE_READ_FAILED) << ": " << errno;
        DUV_THROW(clException);
    }
    // Whole records only: an incomplete one at the end of the file is dropped. 0 records tell the
    // callers that the new side is used up.
    st.ulBufferRecords = static_cast<uint32_t>(static_cast<uint64_t>(llRead) / iv_usEntrySize);
    st.ulNext = 0;
}

void DuvClDocMapDex::stepNewEntry(MergeState& st) {
    if (st.ulTwinNext < st.ulTwins) {
        if (++st.ulTwinNext < st.ulTwins) return;
        // takeTwins has already moved ulNext past the group, so the buffer position must not
        // advance again here.
        st.ulTwins = st.ulTwinNext = 0;
    } else if (++st.ulNext >= st.ulBufferRecords) {
        readNewRecords(st);
    }
    takeTwins(st);
}

// The sort leaves names equal on their padded field (a name and its twins
// with trailing zero bytes) in any order; the map wants the shorter first.
void DuvClDocMapDex::takeTwins(MergeState& st) {
    st.fNew = st.ulNext < st.ulBufferRecords;
    if (!st.fNew) return;
    const uint16_t usField = static_cast<uint16_t>(iv_usEntrySize - DUV_NEW_ENTRY_HEADER);
    const auto sameField = [usField](const uint8_t* pbFirst, const uint8_t* pbSecond) {
        return memcmp(duvNewEntryName(pbFirst), duvNewEntryName(pbSecond), usField) == 0;
    };
    // Most names have no twin: the next record in the buffer tells.
    if (st.ulNext + 1 < st.ulBufferRecords && !sameField(newRecord(st), newRecord(st) + iv_usEntrySize))
        return;
    std::vector<uint8_t> group;
    do {
        const uint8_t* pbRecord = newRecord(st);
        // Copied, because a group can reach across a refill that overwrites the buffer.
        group.insert(group.end(), pbRecord, pbRecord + iv_usEntrySize);
        if (++st.ulNext >= st.ulBufferRecords) readNewRecords(st);
    } while (st.ulNext < st.ulBufferRecords && sameField(newRecord(st), group.data()));
    const uint32_t ulRecords = static_cast<uint32_t>(group.size() / iv_usEntrySize);
    std::vector<uint32_t> order(ulRecords);
    std::iota(order.begin(), order.end(), 0u);
    const auto record = [&](uint32_t ulAt) { return group.data() + uint64_t{ulAt} * iv_usEntrySize; };
    // Sorts positions, not records: lengths 3 and 2 give the order 1, 0, and the copy below
    // follows it. Records of equal length keep the order in which they came.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t ulFirst, uint32_t ulSecond) {
        return duvNewEntryLength(record(ulFirst)) < duvNewEntryLength(record(ulSecond));
    });
    st.twins.resize(group.size());
    for (uint32_t ul = 0; ul < ulRecords; ++ul)
        memcpy(st.twins.data() + uint64_t{ul} * iv_usEntrySize, record(order[ul]), iv_usEntrySize);
    st.ulTwins = ulRecords;
    st.ulTwinNext = 0;
    // The buffer may have run out while the group was gathered, yet the twins are still to be
    // served.
    st.fNew = true;
}

template <class Block>
void DuvClDocMapDex::appendNewEntry(MergeState& st, Block& clOut) {
    const uint8_t* pbRecord = newRecord(st);
    const uint16_t usLength = duvNewEntryLength(pbRecord);
    // The length comes from the file; 0 or more than the maximum can't be a valid name and would
    // spoil the block.
    if (usLength == 0 || usLength > iv_usMaxDocumentIDLength) throwCorrupted(st.pszSortedFile, DUV_HERE);
    if (!clOut.hasRoom(usLength)) {
        setHighestName(st.pbLastName, st.usLastLength);
        writeBlock(st.lOutFd, clOut, st.pszOutputFile);
    }
    const uint64_t ullNumber = duvNewEntryNumber(pbRecord);
    st.pbLastName = clOut.appendEntry(ullNumber, duvNewEntryName(pbRecord), usLength);
    st.usLastLength = usLength;
    if (st.fRecount) {
        ++iv_stIndexCtlRec.tyNumberDocs;
        iv_stDataCtlRec.tyHighestDocNumber = std::max(iv_stDataCtlRec.tyHighestDocNumber, ullNumber);
    }
    // Last, because the step may invalidate pbRecord.
    stepNewEntry(st);
}

template <class Block>
void DuvClDocMapDex::mergeEntries(MergeState& st, Block& clOut) {
    Block& clIn = *static_cast<Block*>(std::is_same_v<Block, DuvClDocMapBlockSeq>
                                           ? static_cast<DuvClDocMapBlock*>(iv_pclBlockSeq)
                                           : static_cast<DuvClDocMapBlock*>(iv_pclBlockFix));
    clIn.reset();
    st.fOld = false;
    if (iv_lDataWorkFd >= 0 && st.ulOldBlocks > 0) {
        errno = 0;
        if (duvFileCalls().pfuSeek(iv_lDataWorkFd, DUV_CONTROL_RECORD_SIZE, SEEK_SET) !=
            DUV_CONTROL_RECORD_SIZE) {
            DuvClException clException(DuvEnReasonCode_Io_read_error, iv_clDataWorkFile.getAsCString());
            DUV_THROW(clException);
        }
        // Finds the first old block that has an entry; if none has one, the old side starts out
        // finished.
        for (st.ulOldBlock = 1; st.ulOldBlock <= st.ulOldBlocks; ++st.ulOldBlock) {
            loadChecked(clIn, iv_lDataWorkFd, iv_clDataWorkFile.getAsCString());
            if (clIn.hasEntry()) break;
        }
        st.fOld = clIn.hasEntry();
    }
    while (st.fNew || st.fOld) {
        if (!st.fNew) {
            copyOldEntry(st, clOut);
            continue;
        }
        const uint8_t* pbRecord = newRecord(st);
        if (!st.fOld) {
            appendNewEntry(st, clOut);
            continue;
        }
        // Limited to the maximum so that the comparison stays inside the record's name field;
        // appendNewEntry rejects the bad length itself.
        const uint16_t usNew = std::min(duvNewEntryLength(pbRecord), iv_usMaxDocumentIDLength);
        const int iCmp = compareNames(duvNewEntryName(pbRecord), usNew, clIn.getName(), nameLength(clIn));
        if (iCmp < 0) {
            appendNewEntry(st, clOut);
        } else if (iCmp > 0) {
            copyOldEntry(st, clOut);
        } else if (clIn.getNumber() < duvNewEntryNumber(pbRecord)) {
            appendNewEntry(st, clOut);
            // Steps over the replaced old entry without copying it.
            stepOldEntry(st, clIn);
        } else {
            DuvClException clException(DuvEnReasonCode_Unexpected_error,
                                       "internal error, document numbers out of synch");
            clException.setContext(nullptr);
            DUV_THROW(clException);
        }
    }
    // The last block is rarely full and has not been written by the room checks. A merge without
    // entries writes no block.
    if (clOut.getCount() > 0) {
        setHighestName(st.pbLastName, st.usLastLength);
        writeBlock(st.lOutFd, clOut, st.pszOutputFile);
    }
}

void DuvClDocMapDex::mergeSortedEntries(const char* pszSortedFile, const char* pszOutputFile,
                                        uint8_t* pbBuffer, uint32_t ulRecords, uint8_t fRecount) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    Closer clSorted;
    Closer clOutput;
    clSorted.pszName = pszSortedFile;
    clOutput.pszName = pszOutputFile;
    openFile(pszSortedFile, "rb", 0, clSorted.lFd);
    // Skips what the buffer already holds; reading from the start would merge those records twice.
    const off_t llSkip = static_cast<off_t>(ulRecords) * iv_usEntrySize;
    if (duvFileCalls().pfuSeek(clSorted.lFd, llSkip, SEEK_SET) != llSkip) {
        DuvClException clException(DuvEnReasonCode_Io_read_error, pszSortedFile);
        DUV_THROW(clException);
    }
    openFile(pszOutputFile, "w+b", 0, clOutput.lFd);

    MergeState st = {};
    st.lSortedFd = clSorted.lFd;
    st.lOutFd = clOutput.lFd;
    st.pszSortedFile = pszSortedFile;
    st.pszOutputFile = pszOutputFile;
    st.pbBuffer = pbBuffer;
    // Without a buffer there are no new records and the refill size is 0 too, so the merge just
    // copies the old entries.
    st.ulBufferRecords = pbBuffer != nullptr ? ulRecords : 0;
    st.ulChunkRecords = st.ulBufferRecords;
    // May already refill the buffer, so descriptor, buffer and chunk size must be set before it.
    takeTwins(st);
    st.fRecount = fRecount;
    // Saved before the count is set to 0 below, as writeBlock counts the new blocks in the same
    // field.
    st.ulOldBlocks = iv_stDataCtlRec.tyNumberBlocks;

    closeFiles();
    if (fRecount) iv_stIndexCtlRec.tyNumberDocs = 0;
    openFile(iv_clDataWorkFile.getAsCString(), "rb", 1, iv_lDataWorkFd);
    // Without an old data file there is nothing to read, whatever the control record says.
    if (iv_lDataWorkFd < 0) st.ulOldBlocks = 0;
    openFile(iv_clIndexWorkFile.getAsCString(), "w+b", 0, iv_lIndexWorkFd);
    iv_stIndexCtlRec.tyNumberEntries = 0;
    iv_stDataCtlRec.tyHighestDocNumber = 0;
    iv_stDataCtlRec.tyNumberBlocks = 0;

    // The output accessor is of the map's kind and freed on every path.
    if (iv_pclBlockSeq != nullptr)
        mergeEntries(st, *duvMakeOwned<DuvClDocMapBlockSeq>(iv_usMaxDocumentIDLength));
    else
        mergeEntries(st, *duvMakeOwned<DuvClDocMapBlockFix>(iv_pclBlockFix->getNameSize()));
    // The old data work file was only read: the records go to the output.
    if (iv_lDataWorkFd >= 0) closeWorkFile(iv_lDataWorkFd, iv_lDataFd, iv_clDataWorkFile);
    // The counts are complete only now. This has to happen while the output and index files are
    // still open.
    writeControlRecords(clOutput.lFd);
    if (iv_lIndexWorkFd >= 0) closeWorkFile(iv_lIndexWorkFd, iv_lIndexFd, iv_clIndexWorkFile);
    const int32_t lOut = clOutput.lFd;
    // Given up before closeFile, so that clOutput doesn't close the descriptor again if that call
    // throws.
    clOutput.lFd = -1;
    closeFile(lOut, pszOutputFile);

    struct stat stStatus;
    // A failed unlink matters only if the file is still there; in a first merge there may have
    // been none.
    if (::unlink(iv_clDataWorkFile.getAsCString()) != 0 &&
        ::stat(iv_clDataWorkFile.getAsCString(), &stStatus) == 0) {
        DuvClException clException(DuvEnReasonCode_Io_remove_error, nullptr);
        clException.addMessage(DUV_MSG_FILE_NAME) << ": " << iv_clDataWorkFile.getAsCString();
        DUV_THROW(clException);
    }
    // Comes after the output was closed without an error, so an incomplete file doesn't take the
    // data work file's name.
    if (::rename(pszOutputFile, iv_clDataWorkFile.getAsCString()) != 0) {
        DuvClException clException(DuvEnReasonCode_Io_rename_error, nullptr);
        clException.addMessage(DUV_MSG_FILE_NAME) << ": " << pszOutputFile;
        DUV_THROW(clException);
    }
    const int32_t lSorted = clSorted.lFd;
    clSorted.lFd = -1;
    closeFile(lSorted, pszSortedFile);
}
