/* The names an update numbered, until its commit or rollback.
 *
 * DEX learns an update's new names only when the update is processed, so
 * the mapping keeps them here: a name, its current number, and 0 as the
 * number of a name removed again. Open addressing with linear probing
 * over a slot array (8 bytes a slot: the record's offset + 1, 0 for an
 * empty slot) kept at most half full; records (number 8, length 2, the
 * name) are packed in an arena that only grows. All memory comes from the
 * base library's callbacks.
 *
 * A name that receives a second number leaves two records of it in the
 * update's new entries; duvKeepHighestNumbers then rewrites the entries
 * sorted by name so that each name is left once, with its highest number
 * (DIX keeps every number, DEX one per name). */
#ifndef DUV_DOCMAPPENDING_H
#define DUV_DOCMAPPENDING_H

#include <stdint.h>

#include "duv_extsort.h"
#include "duvapi.h"

class DuvClDocMapPending {
public:
    DuvClDocMapPending();
    ~DuvClDocMapPending();
    DuvClDocMapPending(const DuvClDocMapPending&) = delete;
    DuvClDocMapPending& operator=(const DuvClDocMapPending&) = delete;

    /* The name's current number, 0 when it was removed again; false for a
     * name this update did not number. */
    bool find(const uint8_t* pbName, uint16_t usLength, DuvTyDocumentNumber& tyNumber) const;
    /* Records the name's number (0: removed). A name numbered before that
     * gets a new number is counted as repeated. */
    void set(const uint8_t* pbName, uint16_t usLength, DuvTyDocumentNumber tyNumber);
    /* Some name received more than one number. */
    bool hasRepeats() const { return iv_fRepeats; }
    uint64_t getCount() const { return iv_ullCount; }
    /* Forgets every name and frees the memory. */
    void reset();

private:
    uint64_t* slotOf(const uint8_t* pbName, uint16_t usLength) const;
    void grow();

    uint64_t* iv_pullSlots;
    uint64_t iv_ullSlotCount; /* a power of two, or 0 */
    uint64_t iv_ullCount;
    uint8_t* iv_pbArena;
    uint64_t iv_ullArenaSize;
    uint64_t iv_ullArenaUsed;
    bool iv_fRepeats;
};

/* Rewrites the file of new-entry records sorted by name (records of
 * usRecordSize bytes, names of at most usNameSize) so that each name is
 * left once with its highest number, names that differ only by trailing
 * zero bytes ordered shorter first, and refills the work area's buffer
 * with the first records; the number of records it holds comes back in
 * ulHeld. Results as the external sort's: 0, 17, 18, 19. */
int32_t duvKeepHighestNumbers(DuvStSortWorkArea& stArea, const char* pszSortedFile, uint16_t usRecordSize,
                              uint16_t usNameSize, uint32_t& ulHeld);

/* The records of a sorted file that the work area's buffer holds: the
 * whole file up to the buffer's capacity. */
uint32_t duvSortedRecordsHeld(const DuvStSortWorkArea& stArea, const char* pszSortedFile,
                              uint16_t usRecordSize);

#endif
