/* The DEX map: document name to document number.
 *
 * Files ".ded"/".dei" (live), ".xed"/".xei" (work). Entries are in name
 * order (memcmp over the shorter length, the shorter name first), within
 * and across blocks. Index entry i (from 1), E = L + 4 bytes at
 * 48 + (i - 1) * E of the index file:
 *   0  4  block number i
 *   4  L  the highest name of block i, zero-padded
 * Index entries compare by their padded names, so a name and its twin
 * with trailing zero bytes look alike there: a name not found in a block
 * whose highest name is its padded twin is looked for in the next block.
 *
 * Lookups read the data work file with the index entries loaded by the
 * owner (tyNumberEntries + 1 entries, the last zero); every number found
 * passes the deleted-documents list. An update's names come in the log's
 * order, not the map's, so the blocks they read stay in a keep (up to
 * KEEP_BLOCKS, 8 MiB) until the files close or the index entries are
 * loaded again; only the merge writes the data work file, after closing. The merge rewrites both work files
 * from the existing entries and the update's new entries sorted by name;
 * the sort takes twins for equal keys, so the merge orders them.
 *
 * Raises DuvClException (return code 8, action Inform): 17 for a block
 * the map counts that cannot be read whole, 18 for failed writes, 7 for a
 * re-added name whose new number is not above the old one, 22/23 for the
 * rename and removal of the merge, 300 for damaged entries, 302 for a name
 * size other than L in a fixed-size map. */
#ifndef DUV_DOCMAPDEX_H
#define DUV_DOCMAPDEX_H

#include <stdint.h>

#include "duv_docmapblockkeep.h"
#include "duv_docmapdix.h"
#include "duv_docmapfiles.h"

class DuvClDocMapDel;

class DuvClDocMapDex : public DuvClDocMapFiles {
public:
    enum : uint32_t { KEEP_BLOCKS = 256 };

    explicit DuvClDocMapDex(const DuvClIndexIdentity& paths);
    ~DuvClDocMapDex() override;

    /* E, the highest-name buffer and the search key for the map's name
     * size (after setNameSize). */
    void prepareBuffers();
    uint16_t getIndexEntrySize() const { return iv_usIndexEntrySize; }
    /* Takes ownership of the loaded index entries (from duvAllocate,
     * tyNumberEntries + 1 of E bytes, the last zero); the current entry
     * becomes the first. */
    void adoptIndexEntries(uint8_t* pbEntries);

    /* Closes the four descriptors (a shared one once) and empties the
     * accessor and the highest-name buffer. */
    void closeFiles();
    void obtainNumberOfDocuments(uint64_t& ullCount);
    /* The number of the name, 0 when it is not in the map or removed. */
    void obtainDocNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber,
                         const DuvClDocMapDel& clDeleted);
    /* Merges the sorted new entries (pbBuffer holds the first ulRecords
     * records of pszSortedFile, and is refilled from it) with the data
     * work file into pszOutputFile, which replaces it; fRecount recounts
     * the documents and the highest number. */
    void mergeSortedEntries(const char* pszSortedFile, const char* pszOutputFile, uint8_t* pbBuffer,
                            uint32_t ulRecords, uint8_t fRecount);

private:
    struct MergeState;
    template <class Block>
    void mergeEntries(MergeState& st, Block& clOut);
    template <class Block>
    void copyOldEntry(MergeState& st, Block& clOut);
    template <class Block>
    void appendNewEntry(MergeState& st, Block& clOut);
    /* The current new record; stepping on reads the sorted file as needed
     * and gathers the twins of the record that becomes current. */
    const uint8_t* newRecord(const MergeState& st) const;
    void stepNewEntry(MergeState& st);
    void takeTwins(MergeState& st);
    void readNewRecords(MergeState& st);
    template <class Block>
    void stepOldEntry(MergeState& st, Block& clIn);
    template <class Block>
    void writeBlock(int32_t lOutFd, Block& clOut, const char* pszOutputFile);
    template <class Block>
    bool searchBlock(const uint8_t* pbName, uint16_t usLength);
    /* Position (from 0) of the index entry whose range holds the padded key,
     * searched from the current entry; -1 when the key lies above the map. */
    int64_t findIndexEntry() const;
    const uint8_t* entryName(uint32_t ulPosition) const {
        return iv_pbIndexEntries + static_cast<uint64_t>(ulPosition) * iv_usIndexEntrySize + 4;
    }
    uint32_t entryBlock(uint32_t ulPosition) const;
    void setHighestName(const uint8_t* pbName, uint16_t usLength);
    void loadDataBlock(uint32_t ulBlock);

    uint8_t* iv_pbIndexEntries;
    uint8_t* iv_pbCurrentEntry;
    uint8_t* iv_pbHighestName;
    uint16_t iv_usIndexEntrySize;
    uint8_t* iv_pbSearchKey;
    DuvClDocMapBlockKeep iv_clKeep{KEEP_BLOCKS};
};

#endif
