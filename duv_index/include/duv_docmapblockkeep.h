/* The blocks a lookup map has read, kept in memory for the lookups that
 * follow.
 *
 * A held index search maps the hits of statement after statement through
 * the same map object; without a keep each one reads and checks again the
 * blocks the last one read. An entry holds one checked block: its number,
 * its 32768 bytes and its entry count. At most MAX_BLOCKS are kept (1 MiB);
 * the one used longest ago makes room for a new one.
 *
 * Rules (the owner keeps them):
 * - Only blocks read from the live files open for lookups are kept, and
 *   only while no work file is open.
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

    /* Block n's bytes into the accessor (its count set, its positions left
     * to the caller); false, the accessor untouched, when n is not kept. */
    bool restore(uint32_t ulBlock, DuvClDocMapBlock& clBlock);
    /* Keeps a copy of the accessor's block as block n. */
    void keep(uint32_t ulBlock, const DuvClDocMapBlock& clBlock);
    /* Forgets every block; the memory stays for the next ones. */
    void drop();
    uint32_t getKeptCount() const;

private:
    struct Entry {
        uint32_t ulBlock;  // 0: free
        uint32_t ulCount;
        uint64_t ullLastUse;
        uint8_t* pbBytes;
    };

    Entry iv_aEntries[MAX_BLOCKS] = {};
    uint64_t iv_ullUses = 0;
};

#endif
