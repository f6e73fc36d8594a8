/* The deleted-documents list: numbers of removed documents.
 *
 * ".del" (live, index directory) and ".xel" (work, working directory) hold
 * nothing but 8-byte unsigned numbers, little-endian. A live list, and a
 * work list once its update is processed, is sorted ascending without
 * repeats; between flushes the work file's tail holds numbers in removal
 * order. Removals collect in a 32768-byte pending buffer (4096 numbers)
 * and reach the file at a flush, after which the whole list is loaded and
 * sorted again. Works on buffered streams, not on the maps' descriptors.
 *
 * Only a list file that does not exist is an empty list: any other
 * failing open is 16. Raises DuvClException (return code 8, action
 * Inform): 16 open, 17 size query or short read, 18 short write, 300 a
 * file shorter than one entry at a flush, 303 a name not in the DEX map or
 * already removed, 4 setWorkingDirectory while the stream is open. */
#ifndef DUV_DOCMAPDEL_H
#define DUV_DOCMAPDEL_H

#include <stdint.h>
#include <stdio.h>

#include <unordered_set>

#include "duv_docmapdix.h"
#include "duv_docmapnames.h"
#include "duv_exception.h"
#include "duv_indexfile.h"
#include "zol_filename.h"

#define DUV_DOCMAPDEL_HERE DUV_ORIGIN("duv_index/include/duv_docmapdel", __LINE__)

class DuvClDocMapDex;

/* Unsigned order of two document numbers: -1, 0 or 1. */
extern "C" int duvCompareDocumentNumbers(const void* pvFirst, const void* pvSecond);

class DuvClDocMapDel {
public:
    enum : uint64_t { PENDING_SIZE = 32768 };

    explicit DuvClDocMapDel(const DuvClIndexIdentity& paths);
    ~DuvClDocMapDel();
    DuvClDocMapDel(const DuvClDocMapDel&) = delete;
    DuvClDocMapDel& operator=(const DuvClDocMapDel&) = delete;

    /* The work list, left open for the flushes. */
    void loadWorkList();
    /* The live list, read only. */
    void loadLiveList();
    /* The list a reader's lookups filter by, read only and closed again:
     * the live one, the one of before an unsettled commit (its backup, its
     * live file where it has none) or none (duv_docmapnames.h). */
    void loadCommittedList(DuvEnLookupCopy enCopy);
    /* Adds the number of the name to the pending ones. */
    void removeDocument(DuvClDocMapDex& clDex, const DuvStDocumentId& stId);
    /* Adds a number to the pending ones (a document found by the caller). */
    void addNumber(DuvTyDocumentNumber tyNumber);
    /* Sets the number to 0 when it is listed or pending. */
    void filterDeleted(DuvTyDocumentNumber& tyNumber) const;
    /* Appends the pending numbers to the work file; the array becomes the
     * whole sorted list. */
    void flushPending();
    /* Rewrites the work file from the sorted array and closes it. */
    void writeSorted();
    /* Entries of the live file, from its size. */
    void obtainNumberOfEntries(uint64_t& ullEntries) const;
    void setWorkingDirectory(const char* pszDirectory) {
        if (iv_pStream != nullptr) {
            DuvClException clException(DuvEnReasonCode_Operation_not_supported, nullptr);
            duvThrow(clException, DUV_DOCMAPDEL_HERE);
        }
        ZolClFilename clWork(iv_clWorkFile);
        if (!clWork.setNewPath(pszDirectory)) {
            DuvClException clException(DuvEnReasonCode_Invalid_argument, pszDirectory);
            duvThrow(clException, DUV_DOCMAPDEL_HERE);
        }
        iv_clWorkFile = clWork;
    }
    /* Both names under another base name, or the live name in another
     * directory; 25 for a name too long, and then neither changes. */
    void setBaseName(const char* pszBaseName);
    void setLiveDirectory(const char* pszDirectory);
    /* Back to an empty list with no open stream (rollback, teardown). */
    void reset();

    const uint64_t* getArray() const { return iv_pullArray; }
    uint64_t getArrayLength() const { return iv_ullArrayLength; }
    uint64_t getPendingCount() const {
        return iv_pullPending == nullptr ? 0 : (PENDING_SIZE - iv_ullRoom) / sizeof(uint64_t);
    }
    const ZolClFilename& getLiveFileName() const { return iv_clLiveFile; }
    const ZolClFilename& getWorkFileName() const { return iv_clWorkFile; }
    bool isOpen() const { return iv_pStream != nullptr; }

private:
    void load(const ZolClFilename& name, const char* pszMode);
    void closeStream();

    ZolClFilename iv_clLiveFile;
    ZolClFilename iv_clWorkFile;
    FILE* iv_pStream;
    uint64_t iv_ullArrayLength;
    uint64_t* iv_pullArray;
    uint64_t* iv_pullPending;
    uint64_t iv_ullRoom;
    // The pending numbers again, for the test of every look-up of an update:
    // the buffer keeps their removal order, which the file takes.
    std::unordered_set<uint64_t> iv_clPendingSet;
};

#endif
