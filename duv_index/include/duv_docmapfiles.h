/* The file pair of one document map (DEX or DIX): a data file of 32768-byte
 * blocks and an index file of entries pointing into them, each live in the
 * index directory and as a work copy in the working directory, each
 * beginning with a 48-byte control record (little-endian):
 *
 *   DuvStDataCtlRecord                  DuvStIndexCtlRecord
 *    0  8  tyHighestDocNumber            0  4  tyNumberEntries (= blocks)
 *    8  4  tyNumberBlocks                4  4  padding, zero
 *   12 30  acSignature, NUL-padded       8  8  tyNumberDocs
 *   42  2  usMaxDocumentIDLength        16 30  acSignature, NUL-padded
 *   44  4  padding, zero                46  2  usMaxDocumentIDLength (0: none)
 *
 * Signatures are written, never checked. A stored maximum length other than
 * 0 must be the configured one.
 *
 * States: closed (all descriptors -1); open for lookups (openFiles: live
 * files read-only, or the copies of before an unsettled commit that the
 * lookup copy names); open for update (openWorkFiles: both work copies
 * read-write, created when missing; openFiles then reads through them, the
 * live members sharing the work descriptors). writeControlRecords ends an
 * update's writing: the records reach the work files and both are closed.
 * The counters in memory follow the update and reach the files only there.
 *
 * Raises DuvClException (return code 8, action Inform): 300 for a short or
 * unreadable control record or a maximum length of another configuration,
 * 18 for a failed seek or write of a record, 16 and 21 from the file access,
 * 4 from setWorkingDirectory while a work file is open (25 for a directory
 * too long for a file name). The destructor
 * closes what is open and never raises. */
#ifndef DUV_DOCMAPFILES_H
#define DUV_DOCMAPFILES_H

#include <stddef.h>
#include <stdint.h>

#include <bit>

#include "duv_docmapnames.h"
#include "duv_fileaccess.h"
#include "duv_fixblockaccess.h"
#include "duv_indexfile.h"
#include "duv_memory.h"
#include "duv_seqblockaccess.h"
#include "duv_trace.h"
#include "zol_filename.h"

static_assert(std::endian::native == std::endian::little,
              "the control records are stored as laid out in memory");

enum { DUV_SIGNATURE_SIZE = 30 };

struct DuvStDataCtlRecord {
    uint64_t tyHighestDocNumber;
    uint32_t tyNumberBlocks;
    char acSignature[DUV_SIGNATURE_SIZE];
    uint16_t usMaxDocumentIDLength;
    uint8_t abPadding[4];
};
static_assert(sizeof(DuvStDataCtlRecord) == 48);
static_assert(offsetof(DuvStDataCtlRecord, tyHighestDocNumber) == 0);
static_assert(offsetof(DuvStDataCtlRecord, tyNumberBlocks) == 8);
static_assert(offsetof(DuvStDataCtlRecord, acSignature) == 12);
static_assert(offsetof(DuvStDataCtlRecord, usMaxDocumentIDLength) == 42);
static_assert(offsetof(DuvStDataCtlRecord, abPadding) == 44);

struct DuvStIndexCtlRecord {
    uint32_t tyNumberEntries;
    uint8_t abPadding[4];
    uint64_t tyNumberDocs;
    char acSignature[DUV_SIGNATURE_SIZE];
    uint16_t usMaxDocumentIDLength;
};
static_assert(sizeof(DuvStIndexCtlRecord) == 48);
static_assert(offsetof(DuvStIndexCtlRecord, tyNumberEntries) == 0);
static_assert(offsetof(DuvStIndexCtlRecord, abPadding) == 4);
static_assert(offsetof(DuvStIndexCtlRecord, tyNumberDocs) == 8);
static_assert(offsetof(DuvStIndexCtlRecord, acSignature) == 16);
static_assert(offsetof(DuvStIndexCtlRecord, usMaxDocumentIDLength) == 46);

#define DUV_DOCMAPFILES_HERE DUV_ORIGIN("duv_index/include/duv_docmapfiles", __LINE__)

class DuvClDocMapFiles : public DuvClFileAccess {
public:
    /* Live names in the index directory, work names in the working
     * directory; the identity outlives the map. */
    DuvClDocMapFiles(const DuvClIndexIdentity& paths, const char* pszDataExtension,
                     const char* pszDataWorkExtension, const char* pszIndexExtension,
                     const char* pszIndexWorkExtension);
    virtual ~DuvClDocMapFiles();
    DuvClDocMapFiles(const DuvClDocMapFiles&) = delete;
    DuvClDocMapFiles& operator=(const DuvClDocMapFiles&) = delete;

    /* The name size N of the map's names: the sizes derived from it, the
     * block accessor (fixed-size or variable-length, replacing one made
     * before) and the maximum length of both control records. */
    void setNameSize(uint16_t usNameSize, bool fFixed) {
        iv_usMaxDocumentIDLength = usNameSize;
        iv_usEntrySize = duvNewEntrySize(usNameSize);
        iv_ullEntriesPerBlock = duvNewEntriesPerChunk(usNameSize);
        DuvClFunctionTrace clTrace(DUV_DOCMAPFILES_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
        duvDelete(iv_pclBlockFix);
        duvDelete(iv_pclBlockSeq);
        iv_pclBlockFix = nullptr;
        iv_pclBlockSeq = nullptr;
        if (fFixed) {
            iv_pclBlockFix = duvNew<DuvClDocMapBlockFix>(usNameSize);
            clTrace.w16("DuvClDocMapBlockFix used, name size  ", usNameSize);
        } else {
            iv_pclBlockSeq = duvNew<DuvClDocMapBlockSeq>(usNameSize);
            clTrace.w16("DuvClDocMapBlockSeq used, name size ", usNameSize);
        }
        iv_stDataCtlRec.usMaxDocumentIDLength = usNameSize;
        iv_stIndexCtlRec.usMaxDocumentIDLength = usNameSize;
    }

    /* Deletes the block accessor, so that the next setNameSize of its
     * owner sizes the map anew. */
    void dropBlockAccess() {
        duvDelete(iv_pclBlockFix);
        duvDelete(iv_pclBlockSeq);
        iv_pclBlockFix = nullptr;
        iv_pclBlockSeq = nullptr;
    }

    /* The signatures of the two control records (NUL-padded). */
    void setSignatures(const char* pszDataSignature, const char* pszIndexSignature);

    /* Writes the index control record to the index work file and closes
     * it, the data control record to the data work file when open and
     * closes it, and to lExtraFd unless it is -1 (left open). Nothing at
     * all while the map counts no documents. */
    void writeControlRecords(int32_t lExtraFd);
    /* Switches to the work copies: live descriptors closed, both work
     * files open (created with empty counts when missing or empty) and
     * their control records read. */
    void openWorkFiles();
    /* Opens the live index file (fUseWorkFile false) or its work copy in
     * pszMode, a missing file allowed, unless open already, and reads its
     * control record. 1: read, or open already; 0: missing or short. */
    int32_t readIndexControlRecord(const char* pszMode, bool fUseWorkFile);
    /* Opens the map for lookups; fExists cleared when it holds nothing. */
    void openFiles(uint8_t& fExists);
    /* What the next lookups open (the live files unless set): with
     * DUV_LOOKUP_BEFORE_COMMIT each file under the backup extension given
     * for it, its live one where that is missing. Opens and closes
     * nothing. */
    void setLookupCopy(DuvEnLookupCopy enCopy, const char* pszDataBackupExtension,
                       const char* pszIndexBackupExtension) {
        iv_enLookupCopy = enCopy;
        iv_pszDataBackupExtension = pszDataBackupExtension;
        iv_pszIndexBackupExtension = pszIndexBackupExtension;
    }
    /* Points both work names to pszDirectory; refused (4) while either work
     * file is open. */
    void setWorkingDirectory(const char* pszDirectory);
    /* The index entries of the open index file (the work copy while one
     * is open): tyNumberEntries of usEntrySize bytes from offset 48 into
     * zeroed memory from duvAllocate with one zero entry behind them, for
     * the map to adopt; null when the map has none. 300 when they cannot
     * be read whole. */
    uint8_t* readIndexEntries(uint16_t usEntrySize);
    /* Reads data block n (from 1) of the map open for lookups into the
     * block accessor, without a seek when it follows the block read last;
     * 17 when it cannot be read whole. */
    void readDataBlock(uint32_t ulBlock);
    /* The document count of the index control record in memory, changed
     * by one document added (+1) or removed (-1); it never drops below 0. */
    void countDocument(int32_t lDelta) {
        if (lDelta > 0)
            ++iv_stIndexCtlRec.tyNumberDocs;
        else if (iv_stIndexCtlRec.tyNumberDocs > 0)
            --iv_stIndexCtlRec.tyNumberDocs;
    }
    /* Raises the highest number handed out to at least tyFloor. */
    void raiseHighestDocNumber(uint64_t tyFloor) {
        if (iv_stDataCtlRec.tyHighestDocNumber < tyFloor) iv_stDataCtlRec.tyHighestDocNumber = tyFloor;
    }
    const ZolClFilename& getDataFileName() const { return iv_clDataFile; }
    const ZolClFilename& getDataWorkFileName() const { return iv_clDataWorkFile; }
    const ZolClFilename& getIndexFileName() const { return iv_clIndexFile; }
    const ZolClFilename& getIndexWorkFileName() const { return iv_clIndexWorkFile; }
    /* The four names under another base name (the index renamed); 25 for
     * a name too long, and then none changes. */
    void setBaseName(const char* pszBaseName);
    /* Both live names in another directory (the index moved); 25 as above. */
    void setLiveDirectory(const char* pszDirectory);
    /* A count known otherwise (a merge that keeps no document). */
    void setDocumentCount(uint64_t ullCount) { iv_stIndexCtlRec.tyNumberDocs = ullCount; }
    bool isWorkFileOpen() const { return iv_lDataWorkFd >= 0 || iv_lIndexWorkFd >= 0; }

    const DuvStDataCtlRecord& getDataCtlRecord() const { return iv_stDataCtlRec; }
    const DuvStIndexCtlRecord& getIndexCtlRecord() const { return iv_stIndexCtlRec; }
    uint16_t getMaxDocumentIDLength() const { return iv_usMaxDocumentIDLength; }
    uint16_t getEntrySize() const { return iv_usEntrySize; }
    uint64_t getEntriesPerBlock() const { return iv_ullEntriesPerBlock; }
    DuvClDocMapBlockSeq* getBlockSeq() const { return iv_pclBlockSeq; }
    DuvClDocMapBlockFix* getBlockFix() const { return iv_pclBlockFix; }

protected:
    /* Closes a work descriptor and every live member sharing it. */
    void closeWorkFile(int32_t& lWorkFd, int32_t& lLiveFd, const ZolClFilename& name);
    /* Opens a live file read-only for lookups, as the lookup copy says;
     * a missing file leaves lFd at -1. */
    void openForLookup(const ZolClFilename& live, const char* pszBackupExtension, int32_t& lFd) const;

    ZolClFilename iv_clDataFile;
    int32_t iv_lDataFd;
    ZolClFilename iv_clDataWorkFile;
    int32_t iv_lDataWorkFd;
    DuvStDataCtlRecord iv_stDataCtlRec;
    ZolClFilename iv_clIndexFile;
    int32_t iv_lIndexFd;
    ZolClFilename iv_clIndexWorkFile;
    int32_t iv_lIndexWorkFd;
    DuvStIndexCtlRecord iv_stIndexCtlRec;
    uint32_t iv_ulCurrentBlock;
    DuvClDocMapBlockSeq* iv_pclBlockSeq;
    DuvClDocMapBlockFix* iv_pclBlockFix;
    uint16_t iv_usMaxDocumentIDLength;
    uint16_t iv_usEntrySize;
    uint64_t iv_ullEntriesPerBlock;
    DuvEnLookupCopy iv_enLookupCopy;
    const char* iv_pszDataBackupExtension;
    const char* iv_pszIndexBackupExtension;
};

#endif
