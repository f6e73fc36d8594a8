/* Frequency output: one record per document whose hits a list builder
 * collected, appended to the search's frequency file.
 *
 * Record (little-endian, no file header): document int32 (the reported
 * document), length int32 (word positions; 0 when unknown), 8 zero bytes,
 * pair count int32 n >= 1, then n pairs of word ordinal int32 and
 * frequency float32 (the word's hits in the document), in ascending
 * ordinal; words with equal ordinals keep their order. Documents in which
 * no counted word has a hit get no record. */
#ifndef HVKFREQ_H
#define HVKFREQ_H

#include "hvkkeyf.h"
#include "hvkpcur.h"
#include "hvkplrd.h"
#include "hvkweval.h"

#define HVK_DOCLEN_KEY 38

struct HvkFreqReader {
    HvkListReader lengths; /* the document-length list of sub-part 0 */
    uint8_t* buf;          /* 8 bytes of pair, then 4 of order, per word */
    int32_t counted;
    int32_t* order;
};

void hvk_FreqSetup(HvkFreqReader* fr, const HvkWordResult* words, int32_t count, HvkOpenPart* part0,
                   HvkStatus* status);
void hvk_FreqWrite(HvkFreqReader* fr, const HvkWordResult* words, int32_t count, HvkOpenPart* part0,
                   const HvkPostCursor* cursor, HvkBufFile* file, HvkStatus* status);
int32_t hvk_DocLengthGet(HvkFreqReader* fr, const HvkPostCursor* cursor, HvkOpenPart* part0,
                         HvkStatus* status);
void hvk_FreqReaderRelease(HvkFreqReader* fr);

#endif
