/* The DIX map: document number to document name.
 *
 * Files ".did"/".dii" (live), ".xid"/".xii" (work) and the update's
 * new-entries file ".tdm". Within a block the entries ascend by number,
 * and every number of block n lies above every number of block n - 1.
 *
 * Index entry i (from 1) at 48 + (i - 1) * 16 of the index file:
 *   0  4  block number i        4  4  padding, zero
 *   8  8  highest number of block i
 * Block i holds the numbers above the highest of entry i - 1 up to its own.
 *
 * Lookups read through the read descriptors (the work files during an
 * update) with the index entries loaded by the owner. The blocks they read
 * from the live files stay in memory (duv_docmapblockkeep.h) until the
 * files are closed, rewritten or renamed or new index entries are adopted;
 * an update's work copies are never kept. iv_pIndexEntries
 * holds tyNumberEntries entries and one zero entry behind them, the cursor
 * on one of them. Updates buffer new-entry records (duv_docmaplayout.h)
 * in a 32768-byte buffer that spills to ".tdm" every K - 1 records; the
 * merge appends them to the work files or rebuilds them.
 *
 * Raises DuvClException (return code 8, action Inform): 301 for a number
 * above the map, 304 for a number without an entry, 305 when the numbers
 * are exhausted, 17 for a block or new-entries read that fails or comes
 * back short, 18 for a failed write, 300 for damaged index entries, 302
 * for a name size other than L in a fixed-size map, 4 from
 * setWorkingDirectory while ".tdm" is open. */
#ifndef DUV_DOCMAPDIX_H
#define DUV_DOCMAPDIX_H

#include <stddef.h>
#include <stdint.h>

#include "duv_docmapblockkeep.h"
#include "duv_docmapfiles.h"
#include "duvapi.h"

struct DuvStDixIndexEntry {
    uint32_t ulBlock;
    uint8_t abPadding[4];
    uint64_t tyHighestDocNumber;
};
static_assert(sizeof(DuvStDixIndexEntry) == 16);
static_assert(offsetof(DuvStDixIndexEntry, ulBlock) == 0);
static_assert(offsetof(DuvStDixIndexEntry, abPadding) == 4);
static_assert(offsetof(DuvStDixIndexEntry, tyHighestDocNumber) == 8);

class DuvClDocMapDel;

/* Closes the four descriptors of a map that are open, in the order data,
 * data work, index, index work, each set to -1 first; a live member that
 * shares its work descriptor is closed once. */
void duvCloseMapDescriptors(int32_t& lDataFd, const ZolClFilename& data, int32_t& lDataWorkFd,
                            const ZolClFilename& dataWork, int32_t& lIndexFd, const ZolClFilename& index,
                            int32_t& lIndexWorkFd, const ZolClFilename& indexWork);

class DuvClDocMapDix : public DuvClDocMapFiles {
public:
    /* The highest number that can be handed out is one below this. */
    static const DuvTyDocumentNumber NUMBER_LIMIT = 2147483645u;

    explicit DuvClDocMapDix(const DuvClIndexIdentity& paths);
    ~DuvClDocMapDix() override;

    /* Closes the four map descriptors (a shared one once), empties the
     * accessor, the kept blocks and the new-entry buffer; ".tdm" and the
     * loaded index entries stay. */
    void closeFiles();
    /* Takes ownership of the loaded index entries (from duvAllocate,
     * tyNumberEntries + 1 of them, the last zero) and puts the cursor on
     * the first; null drops them. */
    void adoptIndexEntries(DuvStDixIndexEntry* pstEntries);
    const DuvStDixIndexEntry* getIndexEntries() const { return iv_pIndexEntries; }

    /* The block whose range holds the number; 301 above the map. */
    uint32_t findBlock(DuvTyDocumentNumber tyNumber);
    /* Makes block n current, from the kept blocks or the file; 17 when it
     * cannot be read whole. */
    void loadBlock(uint32_t ulBlock);
    /* The name of a number: the variable-length form gives the stored
     * length and bytes, the fixed-size form L and L bytes. Block is the
     * accessor the map holds. */
    template <class Block>
    void obtainDocName(const DuvTyDocumentNumber& tyNumber, uint16_t& usLength, uint8_t* pbName);
    /* Fixed-size blocks: searches the loaded block from its current entry
     * for the number; found, the entry becomes current. */
    bool find(DuvTyDocumentNumber tyNumber);
    /* Points the work files and ".tdm" to another directory. */
    void setWorkingDirectory(const char* pszDirectory);
    /* The four names and ".tdm" under another base name; 4 while ".tdm"
     * is open. */
    void setBaseName(const char* pszBaseName);

    /* The next number for a new name (checked by the caller), its record
     * buffered. */
    void assignNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber);
    /* Writes the buffered records to ".tdm" (created by the first write);
     * with fReopen the file is left open for reading from its start. */
    void writeTempBuffer(uint8_t fReopen);
    /* Buffers a record for every entry of the data work file whose number
     * is not on the list. */
    void copySurvivingEntries(const DuvClDocMapDel& clDeleted);
    /* Adds the records of ".tdm" to the work files; with fRebuild both are
     * emptied first (fWorkFilesClosed: they are closed already) and the
     * documents recounted. */
    void mergeSortedEntries(uint8_t fRebuild, uint8_t fWorkFilesClosed);
    /* Reads the last block back when it can take more entries. */
    void prepareAppend();
    /* Writes the accessor's block and its index entry. */
    void writeBlock();

    /* Buffers a record for a number the caller chose (ascending, the name
     * checked by the caller), spilling to ".tdm" as assignNumber does. */
    void addNewEntry(DuvTyDocumentNumber tyNumber, const uint8_t* pbName, uint16_t usLength) {
        appendRecord(tyNumber, pbName, usLength);
    }
    /* The new-entry buffer, for the migration that fills it itself. */
    uint8_t* getTempBuffer() { return iv_aTempBuffer; }
    uint32_t getEntriesInTempBuffer() const { return iv_tyEntriesInTempBuffer; }
    int32_t getTempFileHandle() const { return iv_iTempFileHandle; }
    const ZolClFilename& getTempFileName() const { return iv_clTempFile; }
    /* Closes ".tdm" and empties the buffer (end of processing). */
    void closeTempFile();

private:
    void appendRecord(DuvTyDocumentNumber tyNumber, const uint8_t* pbName, uint16_t usLength);
    void emptyTempBuffer();
    void seekData(int32_t lFd, uint32_t ulBlock, const ZolClFilename& name);
    void readBlockInto(int32_t lFd, const ZolClFilename& name);

    DuvStDixIndexEntry* iv_pIndexCursor;
    DuvStDixIndexEntry* iv_pIndexEntries;
    ZolClFilename iv_clTempFile;
    int32_t iv_iTempFileHandle;
    uint8_t iv_aTempBuffer[DUV_BLOCK_SIZE];
    uint8_t* iv_pTempBufferPos;
    uint32_t iv_tyEntriesInTempBuffer;
    uint8_t iv_bRewriteLastBlock;
    DuvStDixIndexEntry iv_stSearchKey;
    DuvClDocMapBlockKeep iv_clKeep;
};

template <>
void DuvClDocMapDix::obtainDocName<DuvClDocMapBlockSeq>(const DuvTyDocumentNumber& tyNumber,
                                                        uint16_t& usLength, uint8_t* pbName);
template <>
void DuvClDocMapDix::obtainDocName<DuvClDocMapBlockFix>(const DuvTyDocumentNumber& tyNumber,
                                                        uint16_t& usLength, uint8_t* pbName);

#endif
