/* Verification of an engine index: every key and posting list of the main
 * part ("primary"), its X-index, the supplementary part ("secondary") and
 * its X-index, cross-checked against each other and the basic information;
 * the documents present and not deleted are reported. Reads only; the one
 * file written is the output file of document numbers (4-byte little-endian
 * integers, primary then secondary). The first failed check stops the run. */
#ifndef HVKVERIFY_H
#define HVKVERIFY_H

#include <stdint.h>

#include "hvkapi.h"

struct HvkIndexDesc;
struct HvkBasicInfo;

struct HvkVerifyResult {
    char version[4];
    int32_t pLowest, pHighest, pCount;
    int32_t sLowest, sHighest, sCount;
    int16_t keyChars;
    int16_t headUnits;
    int16_t cellSize;
    uint8_t pad[2];
    int32_t groupSize;
    uint8_t createBytes[8];
};
static_assert(sizeof(HvkVerifyResult) == 48, "HvkVerifyResult size");

/* One document-table entry; found in postings: (document, document, 1);
 * under block grouping (document, first position, last position) of one
 * segment of the boundary list. */
struct HvkDocEntry {
    int32_t doc, a, b;
};

void HVKcheckDocno(const char* idxname, const char* idxdir, const char* letters, const char* partName,
                   const char* outfn, char disp, HvkVerifyResult* result, HvkCellTestMarkFn classTest,
                   HvkStatus* gsp);
void hvk_VerifyPart(HvkIndexDesc* d, const char* outfn, const char* mode, char disp, HvkVerifyResult* result,
                    HvkCellTestMarkFn classTest, HvkStatus* gsp);
void hvk_VerifyXIndex(HvkIndexDesc* d, char disp, HvkStatus* gsp);
void hvk_VerifyEntryTable(HvkIndexDesc* d, const HvkBasicInfo* b, HvkStatus* gsp);
void hvk_VerifyBlockIndex(HvkIndexDesc* d, const HvkBasicInfo* b, HvkStatus* gsp);
void hvk_SortDocTable(HvkDocEntry* table, int32_t count);

#endif
