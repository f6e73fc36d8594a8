/* The blocks a lookup map has read, kept in memory for the lookups that
 * follow.
 *
 * A held index search maps the hits of statement after statement through
 * the same map object; without a keep each one reads and checks again the
 * blocks the last one read. An entry holds one checked block: its number,
 * its 32768-byte buffer and its entry count. Blocks change places with the
 * accessor's buffer, never copied: the block the accessor holds goes into
 * an entry when another one is made current. At most MAX_BLOCKS are kept
 * beside the accessor's (1 MiB); the one used longest ago makes room.
 *
 * Rules (the owner keeps them):
 * - Only blocks the owner's lookups read from the live files are kept, and
 *   only while no work file is open; nothing else may change the accessor's
 *   buffer without a drop first.
 * - Anything that closes, rewrites or renames the map's files drops every
 *   entry first, so a kept block never outlives the file it came from. */
#ifndef DUV_DOCMAPBLOCKKEEP_H
#define DUV_DOCMAPBLOCKKEEP_H

#include <stdint.h>

#include "duv_docmapblock.h"

class DuvClDocMapBlockKeep {
public:
    enum : uint32_t { MAX_BLOCKS = 32 };

    DuvClDocMapBlockKeep() = default;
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
        uint64_t ullLastUse;
        uint8_t* pbBytes;
    };

    Entry& victim();
    /* The entry takes the accessor's block and gives it its own buffer. */
    void exchange(Entry& e, DuvClDocMapBlock& clBlock);

    Entry iv_aEntries[MAX_BLOCKS] = {};
    uint64_t iv_ullUses = 0;
    uint32_t iv_ulHeld = 0;  // the block in the accessor's buffer, 0: none of ours
};

#endif
