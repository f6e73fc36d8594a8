/* The on-disk format of a thesaurus dictionary and its records in memory.
 * Every integer on disk is big-endian.
 *
 * "wdf": an 80-byte header, then one 20-byte record per word n at
 *   80 + 20n: offset of its variable part in "wdv" (4), term length 1..192
 *   (4), related count (4), group count (4), flags (1; 0x80 skip), zero (3).
 * "wdv": per word, the term padded with zeros to a multiple of 4, its group
 *   numbers (4 each), its related entries (8 each: word number 4, relation
 *   kind 1, relation number 1, strength 1, zero 1).
 * "grf": one 20-byte record per group g at 20g: offset of its entries in
 *   "grv" (4), their length (4), plain members (4), relation members (4),
 *   relation kind (1), relation number (1), flags (1; 0x80 skip), zero (1).
 * "grv": per group, 8-byte entries, plain members first: word number (4),
 *   strength (1), zero (1), relation kind (1; 255 plain), number (1).
 *
 * Header: "CNET", version 00 00 01 00 (0 also read), word count, group
 * count, skipped words, skipped groups, most groups of a word, most related
 * entries of a word, most plain members of a group, most relation members
 * of a group (4 bytes each), code page number (1), zero (39).
 *
 * Readers trust nothing: every length, count, number and offset is checked
 * against the header and the file sizes before use (541/4305). */
#ifndef CNET_FORMAT_H
#define CNET_FORMAT_H

#include <stdint.h>

#define CNET_HEADER_SIZE 80
#define CNET_WORD_RECORD 20
#define CNET_GROUP_RECORD 20
#define CNET_ENTRY_SIZE 8
#define CNET_TERM_MAX 192
#define CNET_SKIP_FLAG 0x80
#define CNET_VERSION 256
/* Largest size a dictionary or work file may reach: its offsets are 32-bit. */
#define CNET_FILE_LIMIT INT64_C(0x7fffffff)

/* Relation kinds. */
enum {
    CNET_KIND_NONE = 0,
    CNET_KIND_HIGHER = 1,
    CNET_KIND_LOWER = 2,
    CNET_KIND_SYMMETRIC = 3,
    CNET_KIND_PLAIN = 255
};

struct HvkCNETRelation {
    uint8_t kind;
    uint8_t number;
};
static_assert(sizeof(HvkCNETRelation) == 2, "HvkCNETRelation size");

/* The header in host order. */
struct HvkCNETHeader {
    char magic[4];
    uint32_t version;
    int32_t wordCount;
    int32_t groupCount;
    int32_t skippedWords;
    int32_t skippedGroups;
    int32_t maxGroupsPerWord;
    int32_t maxRelatedPerWord;
    int32_t maxPlainMembers;
    int32_t maxRelationMembers;
    uint8_t codePage;
    uint8_t rsv[39];
};

/* A related entry of a word (the "wdv" layout; word number in host order
 * once read). */
struct HvkCNETRelated {
    int32_t word;
    HvkCNETRelation rel;
    uint8_t strength;
    uint8_t rsv;
};
static_assert(sizeof(HvkCNETRelated) == CNET_ENTRY_SIZE, "HvkCNETRelated size");

/* An entry of a group (the "grv" layout; word number in host order once read). */
struct HvkCNETMember {
    int32_t word;
    uint8_t strength;
    uint8_t rsv;
    HvkCNETRelation rel;
};
static_assert(sizeof(HvkCNETMember) == CNET_ENTRY_SIZE, "HvkCNETMember size");

/* A group's fixed record in host order. */
struct HvkCNETGroupRecord {
    int32_t offset;
    int32_t length;
    int32_t plainCount;
    int32_t relationCount;
    HvkCNETRelation rel;
    uint8_t flags;
    uint8_t rsv;
};

inline uint32_t cnet_Get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline void cnet_Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

#endif
