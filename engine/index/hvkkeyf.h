/* Key file access: the reading side of a part's key dictionary.
 *
 * Behind the basic information lie F fixed-key records (first D character
 * keys, sorted by head; then the fixed keys, sorted by head over the
 * fixed-key length), then V variable-key records (a 'V' head and its 'C'
 * continuations, sorted by hvk_KeyCompare), then the key block index (one
 * entry per distinct first cell of the fixed keys). Record n lies at
 * base + 1296 + 28 n.
 *
 * A search never loads the dictionary: a block-index bisection, single
 * reads while the range holds 2340 records or more, then one run of at most
 * 65,492 bytes into a 64 KB buffer that each thread allocates once. The
 * buffer remembers the run it holds (the part's tag, its file, the record
 * range), so a later key within the same run of the same open part is found
 * without reading again. */
#ifndef HVKKEYF_H
#define HVKKEYF_H

#include <stdint.h>

#include "hvkbinf.h"
#include "hvkidesc.h"

#define HVK_KEY_MAX_RECORDS 255
#define HVK_KEY_RUN_LIMIT 2340

struct HvkPartMemo;

/* One index part opened for retrieval. */
struct HvkOpenPart {
    HvkBasicInfo info;            /* host order */
    HvkKeyBlockEntry* blockIndex; /* host order, or null */
    int16_t fixedLen;             /* key characters x cell size, 1..6 */
    HvkIndexDesc desc;
    uint64_t runTag;   /* 0, or this open's own tag: the key run last read under
                          it stays in the thread's run buffer for the next key */
    HvkPartMemo* memo; /* null, or what the held open learnt of the part
                          (hvkmemo.h); freed with the part's files */
};

/* A tag no open has had (never 0). */
uint64_t hvk_KeyRunTagNext(void);

/* First fixed-key record not less than key over the fixed-key length; its
 * record (host order; bytes 2..7 zero when it has no postings) and number.
 * -1 when the part has no fixed-key records. */
int32_t hvk_KeySeek(const uint8_t* key, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                    HvkStatus* status);
/* region 1: the character-key region; otherwise hvk_KeySeek. */
int32_t hvk_KeyFind(uint8_t region, const uint8_t* key, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                    HvkStatus* status);
int32_t hvk_KeyLookupChar(uint16_t code, uint8_t* key6, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                          HvkStatus* status);
/* 0 and the entry with exactly the key's first cell; -1 and the number of
 * entries with a smaller prefix. */
int32_t hvk_KeyBlockFind(const uint8_t* key, const HvkOpenPart* part, int32_t* entry);
/* Record n (n < 0: at the current position) with the continuations of a
 * variable key; buf holds 255 records. */
void hvk_KeyRead(HvkIndexDesc* d, HvkKeyRec* buf, int32_t n, HvkStatus* status);
/* Records the key headed by head takes in the key file: a variable key's
 * head and its continuations, one for any other key. */
static inline int32_t hvk_KeyRecordCount(const HvkKeyRec* head) {
    return head->kind == 'V' && head->records > 1 ? head->records : 1;
}
void hvk_KeyReadRun(HvkIndexDesc* d, HvkKeyRec* buf, int32_t first, int32_t count, uint8_t convert,
                    HvkStatus* status);
int hvk_KeyCompare(const HvkKeyRec* a, const HvkKeyRec* b);
/* The head and continuation records (host order, list fields zero) of a
 * variable key of len bytes spread over records records. */
void hvk_VarKeyRecordsBuild(const uint8_t* bytes, int32_t len, int32_t records, HvkKeyRec* out);
int hvk_MakeCharKey(uint8_t* buf, uint16_t code);
int hvk_GetCode16(const uint8_t* head);

#endif
