// Manages the list of removed document numbers, stored as 8-byte values in a live file and a work
// file. New removals gather in a pending buffer, flushPending appends them to the work file, and
// writeSorted finally puts that file in ascending order. Lookups pass their result through
// filterDeleted, which searches the loaded array and the pending set. Sizes such as
// iv_ullArrayLength and iv_ullRoom are in bytes, not entries.
#define DUV_SOURCE "duv_index/duv_docmapdel"

#include "duv_docmapdel.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "duv_docmapdex.h"
#include "duv_docmapnames.h"
#include "duv_memory.h"

namespace {

const uint64_t ENTRY = sizeof(uint64_t);

// With fNameAsContext false the file name is taken out of the exception's context again.
[[noreturn]] void throwFileError(DuvEnReasonCode enReason, const ZolClFilename& name, bool fNameAsContext,
                                 const char* pszOrigin) {
    DuvClException clException(enReason, name.getAsCString());
    if (!fNameAsContext) clException.setContext(nullptr);
    duvThrow(clException, pszOrigin);
}

uint64_t* allocateZeroed(uint64_t ullBytes) {
    void* pv = duvAllocate(static_cast<size_t>(ullBytes));
    memset(pv, 0, static_cast<size_t>(ullBytes));
    return static_cast<uint64_t*>(pv);
}

// The size of an open stream's file; false when it cannot be queried.
bool streamSize(FILE* pStream, uint64_t& ullSize) {
    struct stat stStatus;
    if (::fstat(fileno(pStream), &stStatus) != 0 || stStatus.st_size < 0) return false;
    ullSize = static_cast<uint64_t>(stStatus.st_size);
    return true;
}

}  // namespace

extern "C" int duvCompareDocumentNumbers(const void* pvFirst, const void* pvSecond) {
    uint64_t ullFirst;
    uint64_t ullSecond;
    memcpy(&ullFirst, pvFirst, sizeof ullFirst);
    memcpy(&ullSecond, pvSecond, sizeof ullSecond);
    // Compares instead of subtracting, because the difference of two 64-bit numbers does not fit
    // the int result.
    return ullFirst < ullSecond ? -1 : (ullFirst > ullSecond ? 1 : 0);
}

DuvClDocMapDel::DuvClDocMapDel(const DuvClIndexIdentity& paths)
    : iv_clLiveFile(duvDocMapFileName(paths, DUV_DOCMAP_DEL_LIST, DUV_DOCMAP_LIVE)),
      iv_clWorkFile(duvDocMapFileName(paths, DUV_DOCMAP_DEL_LIST, DUV_DOCMAP_WORK)),
      iv_pStream(nullptr),
      iv_ullArrayLength(0),
      iv_pullArray(nullptr),
      iv_pullPending(nullptr),
      iv_ullRoom(PENDING_SIZE) {}

DuvClDocMapDel::~DuvClDocMapDel() {
    if (iv_pStream != nullptr) fclose(iv_pStream);
    if (iv_pullArray != nullptr) ZolClMemoryManager::free(iv_pullArray);
    if (iv_pullPending != nullptr) ZolClMemoryManager::free(iv_pullPending);
}

void DuvClDocMapDel::closeStream() {
    if (iv_pStream == nullptr) return;
    FILE* pStream = iv_pStream;
    iv_pStream = nullptr;
    fclose(pStream);
}

void DuvClDocMapDel::reset() {
    closeStream();
    if (iv_pullPending != nullptr) memset(iv_pullPending, 0, PENDING_SIZE);
    iv_ullRoom = PENDING_SIZE;
    iv_clPendingSet.clear();
    if (iv_pullArray != nullptr) ZolClMemoryManager::free(iv_pullArray);
    iv_pullArray = nullptr;
    iv_ullArrayLength = 0;
}

// Reads the whole file into the array without sorting it, so the file must already be in ascending
// order for the binary search in filterDeleted. A missing or empty file leaves an earlier array in
// place, which is why loadCommittedList resets first. After a successful read the stream stays
// open.
void DuvClDocMapDel::load(const ZolClFilename& name, const char* pszMode) {
    closeStream();
    iv_pStream = fopen(name.getAsCString(), pszMode);
    if (iv_pStream == nullptr) {
        // Only a missing list is an empty one.
        if (errno == ENOENT) return;
        throwFileError(DuvEnReasonCode_Io_open_error, name, true, DUV_HERE);
    }
    uint64_t ullSize = 0;
    if (!streamSize(iv_pStream, ullSize)) throwFileError(DuvEnReasonCode_Io_read_error, name, true, DUV_HERE);
    if (ullSize == 0) {
        closeStream();
        return;
    }
    if (iv_pullArray != nullptr) ZolClMemoryManager::free(iv_pullArray);
    iv_pullArray = nullptr;
    iv_ullArrayLength = 0;
    iv_pullArray = allocateZeroed(ullSize);
    iv_ullArrayLength = ullSize;
    if (fread(iv_pullArray, static_cast<size_t>(ullSize), 1, iv_pStream) != 1)
        throwFileError(DuvEnReasonCode_Io_read_error, name, false, DUV_HERE);
}

void DuvClDocMapDel::loadWorkList() { load(iv_clWorkFile, "r+b"); }

void DuvClDocMapDel::loadLiveList() { load(iv_clLiveFile, "rb"); }

// Before the commit is finished the old list may sit under its backup name, so that one is tried
// first. An existing but empty backup also counts as an answer; falling through to the live list
// would then bring in numbers of the other state.
void DuvClDocMapDel::loadCommittedList(DuvEnLookupCopy enCopy) {
    reset();
    if (enCopy == DUV_LOOKUP_NONE) return;
    if (enCopy == DUV_LOOKUP_BEFORE_COMMIT) {
        ZolClFilename clBackup(iv_clLiveFile);
        if (clBackup.setNewExtension(duvDocMapExtension(DUV_DOCMAP_DEL_LIST, DUV_DOCMAP_BACKUP))) {
            load(clBackup, "rb");
            // Missing now, it was settled back to the live name meanwhile.
            struct stat stBackup;
            if (iv_pullArray != nullptr || ::stat(clBackup.getAsCString(), &stBackup) == 0) {
                closeStream();
                return;
            }
        }
    }
    load(iv_clLiveFile, "rb");
    // The array alone serves the lookups, so the stream is not kept.
    closeStream();
}

void DuvClDocMapDel::removeDocument(DuvClDocMapDex& clDex, const DuvStDocumentId& stId) {
    DuvTyDocumentNumber tyNumber = 0;
    // The lookup filters through this same list, so a document that was already removed comes back
    // as 0 and is reported as not found instead of being listed twice.
    clDex.obtainDocNumber(stId, tyNumber, *this);
    if (tyNumber == 0) {
        const std::string name(reinterpret_cast<const char*>(stId.pbName), stId.usLength);
        DuvClException clException(DuvEnReasonCode_Docmap_docid_not_found, name.c_str());
        DUV_THROW(clException);
    }
    addNumber(tyNumber);
}

void DuvClDocMapDel::addNumber(DuvTyDocumentNumber tyNumber) {
    if (iv_pullPending == nullptr) {
        iv_pullPending = allocateZeroed(PENDING_SIZE);
        iv_ullRoom = PENDING_SIZE;
        iv_clPendingSet.reserve(PENDING_SIZE / ENTRY);
    }
    // Flush before the insert: flushPending empties the pending set and would take the new number
    // with it.
    if (iv_ullRoom < ENTRY) flushPending();
    iv_clPendingSet.insert(tyNumber);
    // The bytes in use give the index: after three numbers 24 bytes are taken, and 24 / 8 puts the
    // next one at index 3.
    iv_pullPending[(PENDING_SIZE - iv_ullRoom) / ENTRY] = tyNumber;
    iv_ullRoom -= ENTRY;
}

void DuvClDocMapDel::filterDeleted(DuvTyDocumentNumber& tyNumber) const {
    // The division drops an incomplete entry at the end, so bsearch sees whole numbers.
    const size_t ulCount = static_cast<size_t>(iv_ullArrayLength / ENTRY);
    if (iv_pullArray != nullptr && ulCount > 0 &&
        bsearch(&tyNumber, iv_pullArray, ulCount, ENTRY, duvCompareDocumentNumbers) != nullptr) {
        tyNumber = 0;
        return;
    }
    // The pending buffer is in order of arrival and can't be searched by bsearch; the set answers
    // for it.
    if (tyNumber != 0 && iv_clPendingSet.count(tyNumber) != 0) tyNumber = 0;
}

// Appends the pending numbers to the work file and brings the array up to the file's new content.
// It leaves the file open for update, which writeSorted needs. With nothing pending it does
// nothing.
void DuvClDocMapDel::flushPending() {
    if (iv_pullPending == nullptr || iv_ullRoom == PENDING_SIZE) return;
    const uint64_t ullPendingBytes = PENDING_SIZE - iv_ullRoom;
    if (iv_pStream == nullptr) {
        iv_pStream = fopen(iv_clWorkFile.getAsCString(), "ab");
        if (iv_pStream == nullptr)
            throwFileError(DuvEnReasonCode_Io_open_error, iv_clWorkFile, true, DUV_HERE);
    }
    // The size before the append is both the write position and the test for whether the array
    // still mirrors the file.
    uint64_t ullBefore = 0;
    if (!streamSize(iv_pStream, ullBefore))
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clWorkFile, false, DUV_HERE);
    if (fseeko(iv_pStream, static_cast<off_t>(ullBefore), SEEK_SET) != 0 ||
        fwrite(iv_pullPending, static_cast<size_t>(ullPendingBytes), 1, iv_pStream) != 1 ||
        fflush(iv_pStream) != 0)
        throwFileError(DuvEnReasonCode_Io_write_error, iv_clWorkFile, false, DUV_HERE);
    // The loaded array is the sorted image of the file before the append:
    // merging the sorted pending numbers into it gives the sorted file.
    const bool fMerge = iv_ullArrayLength == ullBefore && ullBefore % ENTRY == 0;
    const uint64_t ullPendingCount = ullPendingBytes / ENTRY;
    // Sorted only after the write, so the file holds the numbers in order of arrival until
    // writeSorted runs. Example: array {3, 9} and pending {7, 5} give 3, 9, 7, 5 in the file and
    // {3, 5, 7, 9} in memory.
    std::sort(iv_pullPending, iv_pullPending + ullPendingCount);
    uint64_t* pullSorted = nullptr;
    if (fMerge) {
        pullSorted = allocateZeroed(ullBefore + ullPendingBytes);
        const uint64_t ullOld = ullBefore / ENTRY;
        std::merge(iv_pullArray, iv_pullArray + ullOld, iv_pullPending, iv_pullPending + ullPendingCount,
                   pullSorted);
    }
    // The numbers are in the file now; emptying the buffer here keeps a later flush from appending
    // them again if one of the next steps throws.
    iv_ullRoom = PENDING_SIZE;
    memset(iv_pullPending, 0, PENDING_SIZE);
    iv_clPendingSet.clear();

    closeStream();
    // Reopened for update because a stream in append mode writes at the end whatever its position,
    // and writeSorted has to overwrite from the start.
    iv_pStream = fopen(iv_clWorkFile.getAsCString(), "r+b");
    if (iv_pStream == nullptr) {
        // pullSorted belongs to no member yet, so each error exit up to the hand-over must free
        // it.
        if (pullSorted != nullptr) ZolClMemoryManager::free(pullSorted);
        throwFileError(DuvEnReasonCode_Io_open_error, iv_clWorkFile, true, DUV_HERE);
    }
    uint64_t ullSize = 0;
    if (!streamSize(iv_pStream, ullSize) || (fMerge && ullSize != ullBefore + ullPendingBytes)) {
        if (pullSorted != nullptr) ZolClMemoryManager::free(pullSorted);
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clWorkFile, false, DUV_HERE);
    }
    if (iv_pullArray != nullptr) ZolClMemoryManager::free(iv_pullArray);
    iv_pullArray = nullptr;
    iv_ullArrayLength = ullSize;
    if (ullSize == 0) return;
    if (fMerge) {
        iv_pullArray = pullSorted;
        return;
    }
    // The array did not match the file, so the whole file is read back and sorted from scratch.
    iv_pullArray = allocateZeroed(ullSize);
    if (fread(iv_pullArray, static_cast<size_t>(ullSize), 1, iv_pStream) != 1)
        throwFileError(DuvEnReasonCode_Io_read_error, iv_clWorkFile, false, DUV_HERE);
    const uint64_t ullEntries = ullSize / ENTRY;
    if (ullEntries == 0) {
        DuvClException clException(DuvEnReasonCode_Docmap_corrupted, nullptr);
        DUV_THROW(clException);
    }
    std::sort(iv_pullArray, iv_pullArray + ullEntries);
}

// Overwrites the work file in place with the sorted array. The array is as long as the file, so no
// old bytes remain behind it. It relies on the update stream left by loadWorkList or flushPending;
// an array without a stream ends in a write error.
void DuvClDocMapDel::writeSorted() {
    if (iv_ullArrayLength == 0) return;
    if (iv_pStream == nullptr || fseeko(iv_pStream, 0, SEEK_SET) != 0 ||
        fwrite(iv_pullArray, static_cast<size_t>(iv_ullArrayLength), 1, iv_pStream) != 1 ||
        fflush(iv_pStream) != 0)
        throwFileError(DuvEnReasonCode_Io_write_error, iv_clWorkFile, true, DUV_HERE);
    closeStream();
}

// Counts by the size of the live file, so pending numbers and the work file are not included; a
// file that is missing counts as 0.
void DuvClDocMapDel::obtainNumberOfEntries(uint64_t& ullEntries) const {
    ullEntries = 0;
    struct stat stStatus;
    if (::stat(iv_clLiveFile.getAsCString(), &stStatus) == 0 && stStatus.st_size > 0)
        ullEntries = static_cast<uint64_t>(stStatus.st_size) / ENTRY;
}

void DuvClDocMapDel::setBaseName(const char* pszBaseName) {
    // Both names are changed on copies first, so a failure in either leaves the members as they
    // were.
    ZolClFilename clLive(iv_clLiveFile);
    ZolClFilename clWork(iv_clWorkFile);
    if (pszBaseName == nullptr || !clLive.setNewBaseName(pszBaseName) ||
        !clWork.setNewBaseName(pszBaseName)) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, pszBaseName);
        DUV_THROW(clException);
    }
    iv_clLiveFile = clLive;
    iv_clWorkFile = clWork;
}

void DuvClDocMapDel::setLiveDirectory(const char* pszDirectory) {
    ZolClFilename clLive(iv_clLiveFile);
    if (pszDirectory == nullptr || !clLive.setNewPath(pszDirectory)) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, pszDirectory);
        DUV_THROW(clException);
    }
    iv_clLiveFile = clLive;
}
