/* Section files and their writers.
 *
 * A part or section is a main file (from its base offset: the basic
 * information, the fixed-key records, the variable-key records, then the key
 * block index) and its postings in the part's posting store. Several
 * sections may share one main file and one store; a section's posting
 * offsets are absolute positions in the shared store.
 *
 * Postings: per key one list of document entries in ascending document
 * order, each a header (document delta, for the first entry document + 1;
 * and the byte length of the position bytes) and the positions as deltas in
 * the position code (both codes in hvkcoder.h). Entries are batched in a
 * block of at most 4095 bytes; an entry of 4096 bytes or more bypasses it.
 * The descriptor's store position counts batched bytes as written. */
#ifndef HVKSECT_H
#define HVKSECT_H

#include <stdint.h>

#include "hvkbinf.h"
#include "hvkidesc.h"

#define HVK_ENCODER_STEP 65530
#define HVK_DOC_BLOCK 4096

/* Position bytes of one document of one key. */
struct HvkPostEncoder {
    uint8_t* base;
    uint8_t* end;
    uint8_t* cursor;
    int32_t lastPos;
};

/* 11/222 when the first buffer cannot be had. */
void hvk_EncoderInit(HvkPostEncoder* enc, HvkStatus* status);
void hvk_EncoderFree(HvkPostEncoder* enc);
void hvk_EncoderReset(HvkPostEncoder* enc);
/* Appends the difference to the last position (growth: 129/296, 11/222). */
void hvk_EncodePosition(HvkPostEncoder* enc, int32_t position, HvkStatus* status);
/* One document entry with the encoder's bytes; nothing for an empty encoder. */
void hvk_DocEntryEmit(HvkIndexDesc* d, HvkPostEncoder* enc, uint32_t delta, uint8_t* block, int32_t* fill,
                      HvkStatus* status);
/* The same with len position bytes of the posting code. */
void hvk_DocEntryEmitBytes(HvkIndexDesc* d, uint32_t delta, const uint8_t* codes, uint32_t len,
                           uint8_t* block, int32_t* fill, HvkStatus* status);
/* Entries as they are: n bytes behind the entries before them. */
void hvk_DocBytesEmit(HvkIndexDesc* d, const uint8_t* bytes, uint32_t n, uint8_t* block, int32_t* fill,
                      HvkStatus* status);
/* Writes what the block holds (the section's end). */
void hvk_DocBlockFlush(HvkIndexDesc* d, uint8_t* block, int32_t* fill, HvkStatus* status);

/* Writes one key at the main file's position (rec: head then, for 'V', its
 * continuations, host order) or files it in the special-key table. */
void hvk_KeyWrite(HvkIndexDesc* d, HvkBasicInfo* b, const HvkKeyRec* rec, uint8_t type, HvkStatus* status);
/* Writes b (converted, stamped) at the base offset; position left behind it. */
void hvk_BasicInfoWrite(HvkIndexDesc* d, const HvkBasicInfo* b, HvkStatus* status);
void hvk_MainFileCheckSize(HvkIndexDesc* d, HvkBasicInfo* b, HvkStatus* status);
/* Opens the finished part's main file "rb+", appends its key block index
 * and closes it. */
void hvk_KeyBlockIndexBuild(HvkIndexDesc* d, HvkStatus* status);
/* The bytes of d's sequential store (its position is left at the end), and
 * the integrity check of a list at offset against them: for readers of
 * stores that do not change while they read, so that no list read seeks
 * to the end and drops the read buffer. */
int64_t hvk_StoreEnd(HvkIndexDesc* d, HvkStatus* status);
bool hvk_StoreHolds(int64_t end, int64_t offset, int32_t len, HvkStatus* status);
/* Copies the source section behind the target's contents. */
void hvk_SectionAppend(HvkIndexDesc* target, HvkIndexDesc* source, HvkStatus* status);

#endif
