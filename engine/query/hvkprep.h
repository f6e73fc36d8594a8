// Search-condition preparation: the six condition kinds into postfix form
// with complete word information, the parts mask of mixed conditions, the
// checks of the caller's records, window adjustment, word-entry set-up and
// the release of everything a preparation allocated.
//
// Order of use: reserved-field checks; the parts function (kinds 5, 6);
// the kind's preparation; hvk_SetWindows; hvk_OptimizePostfix and
// hvk_BuildCondNodes; hvk_SetupWordEntries; retrieval; then
// hvk_ReleaseWordEntries, hvk_FreeCondNodes, the kind's release and
// hvk_ReleaseCondBuffers. Operands point into the caller's condition and
// query text, which must stay unchanged until the release.
//
// Each function stops at the first failure (status set) and still hands
// out what it allocated, for the kind's release.
#pragma once

#include <cstdint>

#include "hvkhcomm.h"

enum { HVK_PARTS_FULL = 1, HVK_PARTS_ITEM = 2, HVK_PARTS_BOTH = 3 };

// ---------------------------------------------------------------- checks
// Each returns nonzero (status set) on failure; a null record passes.
int hvk_CheckCondReserved(const HvkSearchCond* cond, HvkStatus* st);           // 128/1700
int hvk_CheckSimpleOptionReserved(const HvkSimpleOption* opt, HvkStatus* st);  // 128/1701
int hvk_CheckResultReserved(const HvkResult* res, HvkStatus* st);              // 128/1703
int hvk_CheckCondExtReserved(const HvkSkipCallback* cb, HvkStatus* st);        // 128/1751
int hvk_CheckRankReserved(const HvkRankInfo* r, HvkStatus* st);                // 128/1702, 128/1752
int hvk_CheckFieldRangeEntry(const HvkFieldRange* e, HvkStatus* st);           // 128/1755, 120/1772
int hvk_CheckFieldWeightEntry(const HvkFieldWeight* e, HvkStatus* st);         // 128/1756, 112/1773
int hvk_CheckWordCond(const HvkWordCond* w, HvkStatus* st);                    // lists, then 128/1709
int hvk_CheckItemCond(const HvkItemCond* item, HvkStatus* st);                 // 128/1710
int hvk_CheckMixCond(const HvkMixCond* mix, HvkStatus* st);                    // 128/1754

// ---------------------------------------------------------------- parts
int hvk_MixParts(int32_t mixNum, const HvkMixCond* mix, const char* mixOrder, HvkStatus* st);
int hvk_QueryWithItemsParts(const HvkCpDesc& d, const char* query, const HvkRankInfo* rank,
                            HvkCondBuffers* reg, HvkStatus* st);

// ---------------------------------------------------------------- preparation
// info: the index information of the opened part (may be null).
void hvk_PrepSimpleQuery(const HvkCpDesc& d, const char* simpleQuery, const HvkSimpleOption* opt,
                         uint8_t** text, HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                         const HvkRankInfo* rank, HvkStatus* st);
void hvk_PrepQuery(const HvkCpDesc& d, const char* query, uint8_t** text, HvkPostfixElem** postfix,
                   int32_t* count, const HvkIndexInfo* info, const HvkRankInfo* rank, HvkCondBuffers* reg,
                   HvkStatus* st);
void hvk_PrepStructWords(const HvkCpDesc& d, int32_t num, const HvkWordCond* words, const char* order,
                         char** orderCopy, uint8_t** conv, HvkPostfixElem** postfix, int32_t* count,
                         const HvkIndexInfo* info, const HvkRankInfo* rank, HvkStatus* st);
void hvk_FillStructWords(HvkPostfixElem* postfix, int32_t count, const HvkWordCond* words, int32_t num,
                         const HvkCpDesc& d, uint8_t** conv, const HvkIndexInfo* info, HvkStatus* st);
void hvk_PrepItems(const HvkCpDesc& d, int32_t num, const HvkItemCond* items, const char* order,
                   char** orderCopy, uint8_t** conv, HvkPostfixElem** postfix, int32_t* count,
                   const HvkIndexInfo* info, const HvkRankInfo* rank, HvkStatus* st);
// Keys of a numeric-set item into wi; failures carry sub.
void hvk_PrepNumSet(const HvkItemCond* item, int32_t sub, HvkWordInfo* wi, HvkStatus* st);
int hvk_PrepMix(const HvkCpDesc& d, int32_t num, const HvkMixCond* mix, const char* order, char** orderCopy,
                uint8_t** conv, HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                const HvkRankInfo* rank, HvkStatus* st);
int hvk_PrepQueryWithItems(const HvkCpDesc& d, const char* query, uint8_t** text, uint8_t** conv,
                           HvkPostfixElem** postfix, int32_t* count, const HvkIndexInfo* info,
                           const HvkRankInfo* rank, HvkCondBuffers* reg, HvkStatus* st);

// ---------------------------------------------------------------- adjustment
void hvk_SetWindows(HvkPostfixElem* postfix, int32_t count, const HvkRankInfo* rank, int estimate);
void hvk_SetupWordEntries(HvkWordInfo* words, int32_t count, const HvkCpDesc& d, const HvkIndexInfo* fullInfo,
                          const HvkIndexInfo* itemInfo, HvkStatus* st);
void hvk_ReleaseWordEntries(HvkWordInfo* words, int32_t count);

// ---------------------------------------------------------------- release (null members accepted)
void hvk_ReleaseSimpleQuery(uint8_t* text, HvkPostfixElem* postfix);
void hvk_ReleaseQuery(uint8_t* text, HvkPostfixElem* postfix, int32_t count);
void hvk_ReleaseStructWords(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count);
void hvk_ReleaseQueryWithItems(uint8_t* text, uint8_t* conv, HvkPostfixElem* postfix, int32_t count);
void hvk_ReleaseItems(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count);
void hvk_ReleaseMix(char* orderCopy, uint8_t* conv, HvkPostfixElem* postfix, int32_t count);
