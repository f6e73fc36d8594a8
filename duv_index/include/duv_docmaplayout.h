/* The bytes of the document-map files that the block accessors and the
 * merges share. All integers are unsigned and little-endian.
 *
 * A data file is a 48-byte control record followed by blocks; block n
 * (from 1) lies at 48 + (n - 1) * 32768 and is read and written whole.
 *
 * Block: names from the front, 8-byte document numbers from the back.
 * Entry k's number lies in the slot at 32760 - 8k; 0 marks an unused slot
 * (no document has number 0). Entries are in key order.
 *   variable-length: entry k is a 2-byte length m and m name bytes, the
 *     entries packed from offset 0; the first zero slot ends the block.
 *     An entry of m bytes is appended only while
 *       f = (next free slot + 8) - next free name byte >= 2m + 20,
 *     which always leaves a zero slot between names and numbers.
 *   fixed-size (name size L): name k is the L bytes at k * L; capacity
 *     C = 32768 / (L + 8); the count is found from the slots alone,
 *     scanning from slot C - 1 (at 32768 - 8C) up to slot 0.
 *
 * New-entry record (the ".tdm" and ".sdm" files, the merges' input),
 * L + 10 bytes: number (8), name length m (2), the m name bytes, zeros to
 * the end. Names are counted bytes of any value, never C strings. The
 * files are read in chunks of K = 32768 / (L + 10) records. */
#ifndef DUV_DOCMAPLAYOUT_H
#define DUV_DOCMAPLAYOUT_H

#include <stdint.h>
#include <string.h>

#include <bit>

enum : uint32_t {
    DUV_BLOCK_SIZE = 32768,
    DUV_CONTROL_RECORD_SIZE = 48,
    DUV_SLOT_SIZE = 8,
    DUV_FIRST_SLOT = DUV_BLOCK_SIZE - DUV_SLOT_SIZE, /* slot 0 */
    DUV_MAX_SLOTS = DUV_BLOCK_SIZE / DUV_SLOT_SIZE,  /* no scan looks further */
    DUV_NEW_ENTRY_HEADER = 10
};

inline uint64_t duvLoad64(const uint8_t* pb) {
    uint64_t ull;
    memcpy(&ull, pb, sizeof ull);
    if constexpr (std::endian::native == std::endian::big) ull = __builtin_bswap64(ull);
    return ull;
}

inline uint16_t duvLoad16(const uint8_t* pb) { return static_cast<uint16_t>(pb[0] | (pb[1] << 8)); }

inline void duvStore64(uint8_t* pb, uint64_t ull) {
    if constexpr (std::endian::native == std::endian::big) ull = __builtin_bswap64(ull);
    memcpy(pb, &ull, sizeof ull);
}

inline void duvStore16(uint8_t* pb, uint16_t us) {
    pb[0] = static_cast<uint8_t>(us);
    pb[1] = static_cast<uint8_t>(us >> 8);
}

/* Where block n (from 1) of a data file begins. */
inline int64_t duvBlockOffset(uint32_t ulBlock) {
    return DUV_CONTROL_RECORD_SIZE + (static_cast<int64_t>(ulBlock) - 1) * DUV_BLOCK_SIZE;
}

/* The offset of number slot k. */
inline uint32_t duvSlotOffset(uint32_t ulSlot) { return DUV_FIRST_SLOT - DUV_SLOT_SIZE * ulSlot; }

/* C: the entries of a fixed-size block. */
inline uint32_t duvFixBlockCapacity(uint16_t usNameSize) {
    return DUV_BLOCK_SIZE / (usNameSize + DUV_SLOT_SIZE);
}

/* The new-entry record of names up to usNameSize bytes, and K. */
inline uint16_t duvNewEntrySize(uint16_t usNameSize) {
    return static_cast<uint16_t>(usNameSize + DUV_NEW_ENTRY_HEADER);
}
inline uint32_t duvNewEntriesPerChunk(uint16_t usNameSize) {
    return DUV_BLOCK_SIZE / (usNameSize + DUV_NEW_ENTRY_HEADER);
}

/* Fills one record of usRecordSize bytes; the name must fit. */
inline void duvPutNewEntry(uint8_t* pbRecord, uint16_t usRecordSize, uint64_t ullNumber,
                           const uint8_t* pbName, uint16_t usLength) {
    duvStore64(pbRecord, ullNumber);
    duvStore16(pbRecord + 8, usLength);
    memcpy(pbRecord + DUV_NEW_ENTRY_HEADER, pbName, usLength);
    memset(pbRecord + DUV_NEW_ENTRY_HEADER + usLength, 0, usRecordSize - DUV_NEW_ENTRY_HEADER - usLength);
}

inline uint64_t duvNewEntryNumber(const uint8_t* pbRecord) { return duvLoad64(pbRecord); }
inline uint16_t duvNewEntryLength(const uint8_t* pbRecord) { return duvLoad16(pbRecord + 8); }
inline const uint8_t* duvNewEntryName(const uint8_t* pbRecord) { return pbRecord + DUV_NEW_ENTRY_HEADER; }

#endif
