/* Key and position iterators over an index opened for retrieval.
 *
 * Key numbers of a part's documents' sub-part: -41..-1 the special keys of
 * the basic information (key -41 first); 0 up to the character-key count
 * the numbered keys (shown as their 16-bit code in decimal); then the word
 * keys of the fixed-key region (cells of the part's cell size); then the
 * variable keys (cells of the key unit size). The position iterator walks
 * the postings of the key iterator's current key within a document range,
 * skipping the documents of the sub-part's deletion list. */
#ifndef HVKITER_H
#define HVKITER_H

#include <stdint.h>

#include "hvkcp.h"
#include "hvkopen.h"
#include "hvkpcur.h"

#define HVK_ITER_RECORDS 36
#define HVK_ITEM_STRING_MAX 768

struct HvkKeyIterator {
    HvkOpenIndex* openIndex;
    HvkIndexInfo partParm;
    HvkOpenPart* subPart;
    uint8_t codePage;
    uint8_t partPurpose;
    HvkWordCellScanner scanner;
    int16_t cellSize; /* text cell size of the code page */
    int32_t currentKey;
    int32_t nextKey;
    int32_t firstKey;
    int32_t lastKey;
    HvkKeyRec records[HVK_ITER_RECORDS];
    HvkKeyIterator* sibling; /* main iterator: the supplementary one it releases */
};

struct HvkPosIterator {
    HvkKeyIterator* keyIterator;
    HvkListReader cursorReader;
    HvkIndexDesc cursorDesc;
    HvkPostCursor cursor; /* segNo and relPos: the posting as the caller sees it */
    HvkListReader reader;
    int32_t hasEntry;
    const uint32_t* deleted;
    uint32_t deletedCount;
    uint32_t firstDoc;
    uint32_t lastDoc;
};

/* Counts of main and supplementary sub-part that can hold the word (key
 * cells); returns the number of key windows looked up. */
int32_t hvk_GetKeyInfo(HvkOpenIndex* oi, const uint8_t* cells, int32_t len, HvkWordCellScanner scanner,
                       int16_t textCell, uint32_t counts[2], HvkStatus* status);

void hvk_KeyIteratorInit(HvkKeyIterator** mainIt, HvkKeyIterator** suppIt, HvkOpenIndex* oi,
                         const HvkIndexInfo* parm, int32_t kind, int32_t firstKey, int32_t lastKey);
/* Frees the iterator (and the supplementary iterator made with it). */
void hvk_KeyIteratorTerm(HvkKeyIterator* it, HvkOpenIndex** oi);
int32_t hvk_KeyIteratorHasMoreKeys(const HvkKeyIterator* it);
int32_t hvk_KeyIteratorGetNextKey(HvkKeyIterator* it, HvkStatus* status);
int32_t hvk_KeyIteratorSearchKeyString(HvkKeyIterator* it, const uint8_t* text, int32_t len,
                                       HvkStatus* status);
void hvk_KeyIteratorGetKeyString(HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen,
                                 HvkStatus* status);
uint8_t hvk_KeyIteratorGetKeyType(const HvkKeyIterator* it);
int32_t hvk_KeyIteratorGetDocumentCount(const HvkKeyIterator* it);
int32_t hvk_KeyIteratorGetDocumentCountEx(HvkKeyIterator* it, HvkStatus* status);
int32_t hvk_KeyIteratorGetHitCount(HvkKeyIterator* it, HvkStatus* status);
/* The stored bytes, at most bufLen of them. */
void hvk_KeyIteratorGetItemString(const HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen);
void hvk_KeyIteratorGetItem(HvkKeyIterator* it, uint8_t* itemType, int32_t* itemNo, uint8_t* buf,
                            int32_t bufLen, int32_t* outLen, double* value, HvkStatus* status);

void hvk_KeyCellsToText(const uint8_t* key, int32_t n, int cp, int16_t keyCell, int16_t textCell,
                        uint8_t* buf, int32_t bufLen, int32_t* outLen, HvkStatus* status);
void hvk_ExpandKeyCells(const uint8_t* cells, int32_t n, uint8_t* buf, int32_t bufLen, int32_t* outLen);
void hvk_DecodeNumItemKey(const uint8_t* key, int32_t len, int32_t* itemNo, double* value);

void hvk_PosIteratorInit(HvkPosIterator** place, HvkKeyIterator* it, uint32_t firstDoc, uint32_t lastDoc,
                         HvkStatus* status);
void hvk_PosIteratorTerm(HvkPosIterator* pit, HvkStatus* status);
int32_t hvk_PosIteratorHasMorePoss(HvkPosIterator* pit, HvkStatus* status);
void hvk_PosIteratorGetNextPos(HvkPosIterator* pit, HvkStatus* status);
uint32_t hvk_PosIteratorGetDocumentNumber(const HvkPosIterator* pit);
uint32_t hvk_PosIteratorGetDocumentPosition(const HvkPosIterator* pit);

#endif
