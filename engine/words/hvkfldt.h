/* Field tables: the fields a search reads in one part, each with a reader
 * over its list, and what is decided with them: whether a hit lies inside
 * a field occurrence, the field passes of the evaluation, and the
 * field-weight lists of the word and node results reduced to the fields
 * the part holds.
 *
 * Field f is the key of kind 'D' with character code f. Per document its
 * positions alternate the start of an occurrence (its first position) and
 * its end (the position after its last), so a hit (p, len) lies inside an
 * occurrence when the first field position above p is the 2k-th of the
 * document, the one before it is not above p, and p + len does not pass
 * it. */
#ifndef HVKFLDT_H
#define HVKFLDT_H

#include <stdint.h>

#include "hvkdmark.h"
#include "hvkkeyf.h"
#include "hvkrank.h"
#include "hvkweval.h"

/* One entry: 16 bytes. */
struct HvkFieldEntry {
    uint16_t field;
    HvkMarkList* reader; /* null until the table is opened */
};

struct HvkFieldTable {
    HvkMarkList* readers; /* one per entry once opened */
    int32_t count;
    int32_t cap;
    HvkFieldEntry* entries; /* ascending field numbers, each once */
    uint8_t weighted;       /* the ranking request's flag 0x01 */
};

void hvk_FieldTableInit(HvkFieldTable* t, uint8_t weighted);
/* Adds a field not yet in the table (11/860). */
void hvk_FieldTableAdd(HvkFieldTable* t, uint16_t field, HvkStatus* status);
/* Opens a reader per entry (11/861) and drops the fields without postings
 * in the part. On a failure the table is emptied. */
void hvk_FieldTableOpen(HvkFieldTable* t, HvkOpenPart* part, HvkStatus* status);
/* 1 when field is in the table. *next: the field number after it, or
 * where the search ended when it is absent; -1 past the end. */
int hvk_FieldTablePresent(const HvkFieldTable* t, uint16_t field, int32_t* next);
/* Opens r on field's list, moved to its first document; 1 when the field
 * has postings. Otherwise 0 and *next is the next field of the part (the
 * code of the next key of kind 'D'), or -1. */
int hvk_FieldReaderOpen(HvkMarkList* r, HvkOpenPart* part, uint16_t field, int32_t* next, HvkStatus* status);
/* Readers closed (the first failure kept), arrays freed, table emptied. */
void hvk_FieldTableRelease(HvkFieldTable* t, HvkStatus* status);

/* One field pass: every hit inactive, then active when it lies inside
 * field. The hits all belong to one document. */
void hvk_FieldPassMark(HvkOpenPart* part, const HvkFieldTable* t, uint16_t field, const HvkResultEntry* hits,
                       HvkHitState* hs, int32_t count, HvkStatus* status);

/* The field check of a hit (doc, pos, len) against a field-weight list:
 * HVK_HIT_ACCEPT with *factor, HVK_HIT_SKIP when one of its fields occurs
 * later in the document, HVK_HIT_SKIP_DOC when none does, HVK_HIT_FAIL on a
 * reader failure. *found: the field taken, 0 for none. */
int32_t hvk_HitFieldFind(HvkOpenPart* part, const HvkFieldTable* t, const HvkFieldWeights* fw, int32_t doc,
                         int32_t pos, int32_t len, float* factor, uint16_t* found, HvkStatus* status);
/* The same for w's current hit; an accepted hit sets w's current hit factor. */
int32_t hvk_HitFieldCheck(HvkOpenPart* part, const HvkFieldTable* t, HvkWordResult* w, HvkStatus* status);

/* The records of a search's results: the words, then the nodes' own
 * results up to the highest own index. */
int32_t hvk_FieldRecordCount(const HvkOpNode* nodes, int32_t node_count, int32_t word_count);

/* The field weights of a search in one part. recs: the word results, then
 * the node results at the nodes' own indexes, with the five inputs of
 * their fw filled. Builds every list, fills and opens the words' table
 * from the words' lists and each node's table (node_tables[i], one per
 * node) from its own result's list, reduces each list to its table, and
 * normalises. A word left without fields and without default weight cannot
 * match: its next-hit operation is released and replaced by end-of-hits. */
void hvk_FieldWeightsSet(HvkOpenPart* part, const HvkOpNode* nodes, int32_t node_count, HvkWordResult* recs,
                         int32_t word_count, HvkFieldTable* words_table, HvkFieldTable* node_tables,
                         const HvkRankRequest* req, HvkStatus* status);

#endif
