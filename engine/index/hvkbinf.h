/* The basic-information record of an index part or section, and the 28-byte
 * key record it shares its layout with.
 *
 * HvkBasicInfo is 1296 bytes at the part's base offset in its main file:
 *   0 "V4_0" | 4 key characters | 6 cell size | 8 code page, purpose,
 *   disable, word rule | 12 create-parameter int (unconverted) | 16 format
 *   bytes | 20 reserved | 30 head units | 32..88 fifteen int32 counts |
 *   92 key unit (0 on disk, 2 in memory) | 94 block length | 96 second block
 *   parameter | 98 block size | 100 block threshold | 102 format flags |
 *   103 stop-list flag | 104 special count | 105 special characters |
 *   121 reserved | 148 41 special-key entries of 28 bytes.
 * On disk the int16/int32 fields (and in each entry bytes 10..27) are
 * big-endian; every reader converts right after reading, so memory images
 * are in host order.
 *
 * Main file layout behind it: 1296 + 28 n key record n (F fixed then V
 * variable records), then B key block index entries of 16 bytes, then E
 * entries of 24 bytes. */
#ifndef HVKBINF_H
#define HVKBINF_H

#include <stddef.h>
#include <stdint.h>

#include "hvkapi.h"

struct HvkIndexDesc;

#define HVK_BINF_SIZE 1296
#define HVK_KEYREC 28
#define HVK_SPECIAL_KEYS 41
#define HVK_SPECIAL_ALL_DOCS 38 /* '&': every document of the part */
#define HVK_SPECIAL_BOUNDARY 40 /* '(': the boundary list */
#define HVK_FORM_NO_POSTINGS 16

/* Head record of a key (continuation records share the 28 bytes). */
struct HvkKeyRec {
    uint8_t kind;    /* 'D' character, 'F' fixed, 'V' variable, 'C' continuation */
    uint8_t records; /* 'V': records of the key, 1..255 */
    uint8_t head[6];
    uint8_t form; /* storage form; 16 no postings */
    uint8_t rsv;
    uint16_t offHigh;
    uint32_t offLow;
    int32_t length;
    int32_t lastDoc;
    int32_t docCount;
};
static_assert(sizeof(HvkKeyRec) == HVK_KEYREC, "HvkKeyRec size");
static_assert(offsetof(HvkKeyRec, offHigh) == 10 && offsetof(HvkKeyRec, offLow) == 12 &&
                  offsetof(HvkKeyRec, length) == 16 && offsetof(HvkKeyRec, docCount) == 24,
              "HvkKeyRec layout");

inline int64_t hvk_KeyOffset(const HvkKeyRec& k) { return (int64_t)k.offHigh << 32 | k.offLow; }
inline void hvk_KeySetOffset(HvkKeyRec& k, int64_t off) {
    k.offHigh = (uint16_t)((uint64_t)off >> 32);
    k.offLow = (uint32_t)off;
}

struct HvkKeyBlockEntry {
    uint8_t prefix[4];
    int32_t firstRecord;
    int32_t postingBytes;
    int32_t rank;
};
static_assert(sizeof(HvkKeyBlockEntry) == 16, "HvkKeyBlockEntry size");

struct HvkBasicInfo {
    char version[4];
    int16_t keyChars;
    int16_t cellSize;
    uint8_t codepage;
    uint8_t purpose;
    uint8_t disable;
    uint8_t wordRule;
    int32_t parmInt; /* unconverted */
    uint8_t format[4];
    uint8_t rsv1[10];
    int16_t headUnits;
    int32_t maxPostDoc;                      /* 32 */
    int32_t maxDoc;                          /* 36 */
    int32_t groupFill;                       /* 40 */
    int32_t groupSize;                       /* 44 */
    int32_t fixedKeys;                       /* 48 */
    int32_t fixedRecords;                    /* 52 */
    int32_t varKeys;                         /* 56 */
    int32_t varRecords;                      /* 60 */
    int32_t blockEntries;                    /* 64 */
    int32_t postingMB;                       /* 68 */
    int32_t docCount;                        /* 72 */
    int32_t classKeys;                       /* 76 */
    int32_t charKeys;                        /* 80 */
    int32_t table24;                         /* 84 */
    int32_t writeTime;                       /* 88 */
    int16_t keyUnit;                         /* 92 */
    int16_t blockLength;                     /* 94 */
    int16_t blockParam2;                     /* 96 */
    int16_t blockSize;                       /* 98 */
    int16_t blockThreshold;                  /* 100 */
    uint8_t formatFlags;                     /* 102 */
    uint8_t stopList;                        /* 103 */
    uint8_t specialNum;                      /* 104 */
    uint8_t special[16];                     /* 105 */
    uint8_t rsv2[27];                        /* 121 */
    HvkKeyRec specialKeys[HVK_SPECIAL_KEYS]; /* 148 */
};
static_assert(sizeof(HvkBasicInfo) == HVK_BINF_SIZE, "HvkBasicInfo size");
static_assert(offsetof(HvkBasicInfo, parmInt) == 12 && offsetof(HvkBasicInfo, headUnits) == 30 &&
                  offsetof(HvkBasicInfo, maxPostDoc) == 32 && offsetof(HvkBasicInfo, writeTime) == 88 &&
                  offsetof(HvkBasicInfo, keyUnit) == 92 && offsetof(HvkBasicInfo, blockThreshold) == 100 &&
                  offsetof(HvkBasicInfo, formatFlags) == 102 && offsetof(HvkBasicInfo, special) == 105 &&
                  offsetof(HvkBasicInfo, specialKeys) == 148,
              "HvkBasicInfo layout");

/* Big-endian helpers of the index files. */
inline uint16_t hvk_Swap16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t hvk_Swap32(uint32_t v) { return __builtin_bswap32(v); }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint16_t hvk_Be16(uint16_t v) { return hvk_Swap16(v); }
inline uint32_t hvk_Be32(uint32_t v) { return hvk_Swap32(v); }
#else
inline uint16_t hvk_Be16(uint16_t v) { return v; }
inline uint32_t hvk_Be32(uint32_t v) { return v; }
#endif

/* Converts the numeric fields of a key head record (bytes 10..27) between
 * disk and host order (the same swap both ways). */
void hvk_KeyRecSwap(HvkKeyRec* k);
/* Converts a basic-information image between disk and host order. */
void hvk_BasicInfoSwap(HvkBasicInfo* b);

struct HvkOpenPart;

const char* hvk_GetVersion();
/* Reads the record at the descriptor's base offset (through the shared
 * source's main file when there is one) and converts it; key unit set to 2.
 * With blockIndex, a non-empty key block index is read into *blockIndex. */
void hvk_BasicInfoRead(HvkIndexDesc* d, HvkBasicInfo* b, HvkKeyBlockEntry** blockIndex, HvkStatus* status);
/* Key characters, or -1 with 23/232 (part image untouched). */
int32_t hvk_CheckVersion(HvkOpenPart* part, const HvkBasicInfo* b, HvkStatus* status);
void hvk_BasicInfoCompare(const HvkBasicInfo* fresh, const HvkBasicInfo* existing, HvkStatus* status);
/* The create parameters a part records in its basic information (key and
 * cell sizes, format, code page, purpose, flags, word rule, grouping); the
 * other fields of *out are left as they are. */
void hvk_IndexInfoFromBasic(const HvkBasicInfo* b, HvkIndexInfo* out);
/* The array is the caller's (free()); null when empty or after a failure. */
void hvk_KeyBlockIndexRead(HvkIndexDesc* d, const HvkBasicInfo* b, HvkKeyBlockEntry** out, HvkStatus* status);
/* Key record n (host order) and its key length in bytes. */
void hvk_KeyRecordLoad(HvkIndexDesc* d, HvkKeyRec* rec, int16_t keyUnit, int16_t* keyLen, int32_t n,
                       HvkStatus* status);

#endif
