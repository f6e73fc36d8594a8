/* The blocks a lookup map has read, kept in memory for the lookups that
 * follow.
 *
 * A held index search maps the hits of statement after statement through
 * the same map object; without a keep each one reads and checks again the
 * blocks the last one read. An entry holds one checked block: its number,
 * its 32768-byte buffer and its entry count. Blocks change places with the
 * accessor's buffer, never copied: the block the accessor holds goes into
 * an entry when another one is made current. At most the capacity's blocks
 * are kept beside the accessor's (MAX_BLOCKS, 1 MiB, unless the owner asks
 * for more); the one used longest ago makes room. A drop keeps the memory
 * of MAX_BLOCKS entries and frees the rest.
 *
 * Rules (the owner keeps them):
 * - Only blocks the owner's lookups read from one file that nothing writes
 *   while they are kept; nothing else may change the accessor's buffer
 *   without a drop first.
 * - Anything that closes, rewrites or renames the map's files drops every
 *   entry first, so a kept block never outlives the file it came from. */
#ifndef DUV_DOCMAPBLOCKKEEP_H
#define DUV_DOCMAPBLOCKKEEP_H

#include <stdint.h>

#include <vector>

#include "duv_docmapblock.h"

class DuvClDocMapBlockKeep {
public:
    enum : uint32_t { MAX_BLOCKS = 32 };

    explicit DuvClDocMapBlockKeep(uint32_t ulCapacity = MAX_BLOCKS);
    ~DuvClDocMapBlockKeep();
    DuvClDocMapBlockKeep(const DuvClDocMapBlockKeep&) = delete;
    DuvClDocMapBlockKeep& operator=(const DuvClDocMapBlockKeep&) = delete;

    /* Makes block n the accessor's from the keep (its count set, its
     * positions left to the caller), the block it held kept in its place;
     * false, the accessor untouched, when n is not kept. */
    bool restore(uint32_t ulBlock, DuvClDocMapBlock& clBlock);
    /* Before block n is read into the accessor: the block it holds is kept
     * (the entry used longest ago giving way), and n is what it will hold
     * once the read succeeded (held(n)). */
    void makeRoom(DuvClDocMapBlock& clBlock);
    void held(uint32_t ulBlock) { iv_ulHeld = ulBlock; }
    /* Forgets every block, the accessor's too; the memory stays for the
     * next ones. */
    void drop();

private:
    struct Entry {
        uint32_t ulBlock;  // 0: free
        uint32_t ulCount;
        uint32_t ulShape;
        uint64_t ullLastUse;
        uint8_t* pbBytes;
    };

    uint32_t victim() const;
    /* Entry k takes the accessor's block and gives it its own buffer. */
    void exchange(uint32_t ulEntry, DuvClDocMapBlock& clBlock);
    void place(uint32_t ulBlock, uint32_t ulSlot);

    std::vector<Entry> iv_aEntries;
    std::vector<uint32_t> iv_aSlotOf;  // by block number: its entry + 1, 0: not kept
    uint64_t iv_ullUses = 0;
    uint32_t iv_ulHeld = 0;  // the block in the accessor's buffer, 0: none of ours
};

#endif
