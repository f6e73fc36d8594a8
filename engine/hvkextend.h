/* The existing documents of an index kind that a creation run extends: a
 * document cursor over each part's document list with the part's deletion
 * list, so that a new document number can be tested against the numbers in
 * use. The test is a forward merge: both cursors and the deletion pointers
 * only move forward, so it relies on ascending document numbers. */
#ifndef HVKEXTEND_H
#define HVKEXTEND_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkplrd.h"

struct HvkOpenIndex;
struct HvkOpenPart;
class CHvkDelList;

struct HvkExistingPart {
    HvkOpenPart* part;           /* null when the part is absent */
    HvkListReader cursor;        /* over the part's document list */
    const uint32_t* deleted;     /* ascending */
    uint32_t deletedLeft;        /* entries not yet passed */
    CHvkDelList* ownList;        /* a list loaded here, when the open kept none */
};

struct HvkExistingDocs {
    HvkOpenIndex* index;
    HvkExistingPart parts[2];    /* main, supplementary */
    char indexName[2075];
    char indexDir[2075];
    char letters[4];
    char partName[16];
    HvkIndexInfo cparm;
};

/* Opens the kind (letters "KPLQ" full text, else item) of the index. A
 * missing index leaves *rec null with return code 20 in the status; any
 * failure leaves *rec null. cparm (may be null) receives the existing
 * kind's create parameters. */
void hvk_ExistingDocsLoad(HvkExistingDocs** rec, const char* idxname, const char* idxdir, const char* letters,
                          const char* partName, HvkIndexInfo* cparm, HvkStatus* gsp);
/* Steps each cursor to its end, closes and frees; null does nothing. A
 * failure reaches gsp only when it holds none. */
void hvk_ExistingDocsFree(HvkExistingDocs* rec, HvkStatus* gsp);
/* 1 when docno exists, undeleted, in the index. Without a record 0. A
 * failing cursor step frees the record (*rec null, later answers 0) and
 * answers 1 with the step's failure in gsp. */
int32_t hvk_DocnoIsUsed(HvkExistingDocs** rec, int32_t docno, HvkStatus* gsp);

#endif
