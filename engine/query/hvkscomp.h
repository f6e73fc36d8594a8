/* A search condition on its way to retrieval, as the search and the
 * selectivity estimate take it: the parts mask, the preparation by kind,
 * windows, optimisation and the evaluation form, and the release of all of
 * it. The steps follow the order the preparation requires; each stops at
 * the first failure and leaves what it made for hvk_CondRelease. */
#ifndef HVKSCOMP_H
#define HVKSCOMP_H

#include "hvkhcomm.h"
#include "hvkprep.h"

struct HvkCompiledCond {
    uint8_t kind;
    uint8_t* text; /* classified query text */
    uint8_t* conv; /* converted word texts and item values */
    char* orderCopy;
    HvkPostfixElem* postfix;
    int32_t count;
    HvkCondBuffers reg;
    int32_t wordCount;
    HvkWordInfo* words; /* inside the evaluation form */
    int32_t nodeCount;
    HvkCondNode* nodes;
};

/* Code page descriptor of a condition's code page number. */
HvkCpDesc hvk_CondDesc(uint8_t codepage);

/* The parts mask a condition needs (HVK_PARTS_...). A fault met here is
 * left for the preparation to report: the status is not touched. */
int hvk_CondPartsMask(const HvkCpDesc& d, const HvkSearchCond* cond, const HvkRankInfo* rinfp);

/* Preparation by kind with the index information of the parts open; kinds
 * 5 and 6 may change *mask. badKind: the sub-code of an unknown kind. */
void hvk_CondPrepare(const HvkCpDesc& d, const HvkSearchCond* cond, const HvkIndexInfo* full,
                     const HvkIndexInfo* item, int* mask, const HvkRankInfo* rinfp, int32_t badKind,
                     HvkCompiledCond* c, HvkStatus* st);

/* Windows (estimate: 'F' and 'P' operators count as OR), optimisation and
 * the evaluation form. */
void hvk_CondCompile(HvkCompiledCond* c, const HvkRankInfo* rinfp, int estimate, int32_t discon,
                     HvkStatus* st);

/* The parts in mask must carry the condition's code page and their kind:
 * subs[0..3] are the sub-codes of the full-text code page and kind, then of
 * the item part's. */
void hvk_CondPartCheck(int mask, uint8_t codepage, const HvkIndexInfo* full, const HvkIndexInfo* item,
                       const int32_t subs[4], HvkStatus* st);

/* The part check, then the word entries set up against the parts in mask. */
void hvk_CondWordsSetUp(HvkCompiledCond* c, const HvkCpDesc& d, int mask, uint8_t codepage,
                        const HvkIndexInfo* full, const HvkIndexInfo* item, const int32_t subs[4],
                        HvkStatus* st);

/* After retrieval of a struct-word condition: each word's document
 * frequency into docfreq of the caller's word record it came from. */
void hvk_CondDocfreqBack(const HvkCompiledCond* c, const HvkSearchCond* cond);

void hvk_CondRelease(HvkCompiledCond* c);

#endif
