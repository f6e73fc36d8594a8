/* An index opened for retrieval.
 *
 * HvkOpenIndex holds, per index kind (full text, item), the two parts
 * (0 main, 1 supplementary), each with its documents' sub-part (sub-part 0)
 * and, where the part has one, its vocabulary sub-part (sub-part 1, the
 * index of sub-part 0's keys). Reopening the same kind of the same index
 * through the same record takes over the key block indexes of every
 * sub-part whose basic information on disk is unchanged: after a
 * successful open each sub-part's block index is also recorded as saved,
 * and a close keeps saved arrays for the next open. */
#ifndef HVKOPEN_H
#define HVKOPEN_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkkeyf.h"

/* One index kind of the record. */
struct HvkOpenKind {
    HvkOpenPart docs[2];  /* sub-part 0 of parts 0 and 1 */
    HvkOpenPart vocab[2]; /* sub-part 1 of parts 0 and 1 */
    HvkBasicInfo docsSaved[2];
    HvkBasicInfo vocabSaved[2];
    HvkKeyBlockEntry* docsBlocksSaved[2];
    HvkKeyBlockEntry* vocabBlocksSaved[2];
};

struct HvkOpenIndex {
    char indexName[HVK_IDX_TEXT];
    char indexDir[HVK_IDX_TEXT];
    char letters[4];
    HvkOpenKind full;
    int32_t partPresent[2];
    char workDir[HVK_IDX_TEXT];
    char lastName[HVK_IDX_TEXT];
    char lastDir[HVK_IDX_TEXT];
    char lastLetters[4];
    HvkOpenKind item;
    uint8_t openParts; /* 0x80 full text, 0x40 item */
};

/* Opens (or reopens) both parts of one kind; the status tells failure. */
int32_t hvk_SearchIndexOpen(HvkOpenIndex* oi, const char* name, const char* dir, const char* letters,
                            const char* partName, HvkOpenKind* kind, HvkStatus* status, int32_t keyOnly);
void hvk_SearchIndexClose(HvkOpenIndex* oi, int32_t keep);

/* partFlags bit 0 the full-text kind, bit 1 the item kind. The record is
 * stored back through *pp in every case, so the caller closes and frees it
 * also after a failure. */
void hvk_IndexOpenForSearch(HvkOpenIndex** pp, const char* name, const char* dir, const char* fullLetters,
                            const char* itemLetters, const char* fullPart, const char* itemPart,
                            const char* workDir, HvkIndexInfo* fullInfo, HvkIndexInfo* itemInfo,
                            int32_t partFlags, HvkStatus* status, int32_t keyOnly);
void hvk_IndexCloseForSearch(HvkOpenIndex** pp, HvkStatus* status, int32_t keep);
void hvk_IndexFreeForSearch(HvkOpenIndex** pp, HvkStatus* status);

#endif
