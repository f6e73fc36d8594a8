/* The list descriptor a key record carries for its posting list. */
#ifndef HVKPOSTD_H
#define HVKPOSTD_H

#include <stddef.h>
#include <stdint.h>

/* kind: 1 small, 2 medium, 0 sequential; a B-tree root 4 (leaf) or 8 (branch).
 * For a sequential list address and blkOffset hold the 48-bit file offset
 * and size with sizeHigh the 40-bit byte size. */
struct HvkListDesc {
    uint32_t address;   /* SB block, or offset bits 0..31; 0xffffffff: no storage */
    uint16_t blkOffset; /* slot offset in the block, or offset bits 32..47 */
    uint8_t kind;
    uint8_t pad0;
    uint32_t size; /* stored bytes, bits 0..31 */
    int32_t docCount;
    int32_t lastDoc;  /* -1 for an empty list */
    uint8_t sizeHigh; /* stored bytes, bits 32..39 */
    uint8_t pad1[3];
};
static_assert(sizeof(HvkListDesc) == 24, "HvkListDesc size");
static_assert(offsetof(HvkListDesc, blkOffset) == 4 && offsetof(HvkListDesc, size) == 8 &&
                  offsetof(HvkListDesc, lastDoc) == 16 && offsetof(HvkListDesc, sizeHigh) == 20,
              "HvkListDesc layout");

/* A document of a list and the count of its positions (countDocs): those
 * in the range asked for, and those at or above its end. */
struct HvkDocCount {
    int32_t doc;
    int32_t in;
    int32_t beyond;
};

/* One entry of a held list, as its reader would decode it: its document,
 * the offset behind it (where the next entry's header starts), the number
 * of its positions (HVK_HELD_FIRST_ZERO set: its first position is 0) and
 * the last of them, clamped as a reader clamps it. */
struct HvkHeldEntry {
    uint32_t doc, end, count, last;
};
#define HVK_HELD_FIRST_ZERO UINT32_C(0x80000000)
/* A held list's entry table as a reader reads it in place: entry i's
 * header and positions lie in bytes from entries[i - 1].end (0 for the
 * first) to entries[i].end, its positions the list's plus offset. */
struct HvkHeldTable {
    const HvkHeldEntry* entries;
    uint32_t count;
    const uint8_t* bytes;
    int32_t offset;
};
/* Where a counted document's positions lie in a list read in place (bytes
 * that stay put while the list is read): len bytes of position codes at
 * codes (none: null), the first counted from base, after pre, a position
 * taken before them (0: none); or, with head set, the whole entry (len
 * bytes, its header first). A reader's positions are the list's plus
 * offset, pre already among them. count and last: the entry's record of a
 * held list (HvkHeldEntry), or count HVK_WHERE_UNTOLD. */
struct HvkDocWhere {
    const uint8_t* codes;
    const uint8_t* head;
    uint32_t len;
    int32_t base;
    int32_t pre;
    int32_t offset;
    uint32_t count;
    uint32_t last;
};
#define HVK_WHERE_UNTOLD UINT32_C(0xffffffff)

#define HVK_NO_ADDRESS UINT32_C(0xffffffff)
enum { HVK_LIST_SEQ = 0, HVK_LIST_SMALL = 1, HVK_LIST_MEDIUM = 2, HVK_LIST_TREE_LEAF = 4, HVK_LIST_TREE = 8 };

inline uint64_t hvk_DescSize(const HvkListDesc& d) { return (uint64_t)d.sizeHigh << 32 | d.size; }
inline void hvk_DescSetSize(HvkListDesc& d, uint64_t n) {
    d.size = (uint32_t)n;
    d.sizeHigh = (uint8_t)(n >> 32);
}
inline uint64_t hvk_DescOffset(const HvkListDesc& d) { return (uint64_t)d.blkOffset << 32 | d.address; }
inline void hvk_DescSetOffset(HvkListDesc& d, uint64_t off) {
    d.address = (uint32_t)off;
    d.blkOffset = (uint16_t)(off >> 32);
}

/* A run of entries handed to a B-tree list (appendChunk): its first gap
 * counts from prevDoc. */
class CHvkLeafCursor;
struct HvkChunk {
    int32_t prevDoc;
    int32_t length;
    const uint8_t* bytes;
    CHvkLeafCursor* cursor;
    int32_t lastDoc;
};

#endif
