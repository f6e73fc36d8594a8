/* The partition of a row on a partitioned instance, the one rule that the
 * server (NODENUMBER, DBPARTITIONNUM: pg/xdqadapter_partition.c) and the
 * search functions (the partition of a text key, hostKeyPartition) share.
 *
 * The row's distribution key is taken in the form SYSTARQ.PACK_TEXT_KEY
 * gives it: per value a 2-byte little-endian length and the value's packed
 * bytes (a value PACK_TEXT_KEY does not take: its text form); a null value
 * is the one byte 0xFF. Its 32-bit FNV-1a picks the partition at index
 * hash mod count of the partition list in ascending order. So a text key
 * packed from the columns of the distribution key, in their order, lies on
 * the partition of its row, and so do the log rows its triggers write.
 *
 * Plain C: the server module includes it too. */
#ifndef PLATFORM_HOST_KEYHASH_H
#define PLATFORM_HOST_KEYHASH_H

#include <stddef.h>
#include <stdint.h>

#define HOST_KEYHASH_BASIS 2166136261u
#define HOST_KEYHASH_NULL 0xFFu

/* The hash so far, continued over n bytes. */
static inline uint32_t hostKeyHashStep(uint32_t hash, const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

/* The index into an ascending partition list of count entries. */
static inline uint32_t hostKeyHashSlot(uint32_t hash, uint32_t count) { return count > 0 ? hash % count : 0; }

#endif
