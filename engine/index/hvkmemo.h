/* What a held open learnt of one of its parts: the answers of walks over
 * the part's keys, each kept under the bytes that asked for it, so that the
 * same walk of a later search is answered without reading the part again.
 * Bounded in bytes (the oldest answers go first). It lives as long as the
 * part's open files: a reopen starts with none. */
#ifndef HVKMEMO_H
#define HVKMEMO_H

#include <stdint.h>

struct HvkPartMemo;

/* A memo of at most limit bytes (keys, answers and their bookkeeping); null
 * without memory, which only means nothing is kept. */
HvkPartMemo* hvk_PartMemoMake(uint64_t limit);
void hvk_PartMemoFree(HvkPartMemo* memo);
/* The answer kept under key (keyLen bytes) and its length, or null; a null
 * memo keeps nothing. The answer stays valid until the next keep or free. */
const uint8_t* hvk_PartMemoFind(const HvkPartMemo* memo, const uint8_t* key, uint32_t keyLen, uint32_t* len);
/* Keeps a copy of answer under key; a key kept already keeps its answer,
 * an answer that would take more than a quarter of the bound is not kept,
 * and without memory nothing is. */
void hvk_PartMemoKeep(HvkPartMemo* memo, const uint8_t* key, uint32_t keyLen, const void* answer,
                      uint32_t len);
/* Bytes the memo takes by its count (what the bound limits). */
uint64_t hvk_PartMemoBytes(const HvkPartMemo* memo);

#endif
