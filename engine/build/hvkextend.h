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
struct HvkWorkArea;
class CHvkDelList;

/* Document types of HvkDocInfo.usDocType. */
#define HVK_DOC_NEW 1
#define HVK_DOC_REPLACED 2

struct HvkExistingPart {
    HvkOpenPart* part;       /* null when the part is absent */
    HvkListReader cursor;    /* over the part's document list */
    const uint32_t* deleted; /* ascending */
    uint32_t deletedLeft;    /* entries not yet passed */
    CHvkDelList* ownList;    /* a list loaded here, when the open kept none */
};

struct HvkExistingDocs {
    HvkOpenIndex* index;
    HvkExistingPart parts[2]; /* main, supplementary */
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

/* The number check of a document call of a run (errcode 1821 for text,
 * 1822 for item documents; the number in errvalue). A run that extends an
 * index takes every document above the index's highest number in use, and a
 * replaced one above the main part's highest: the supplementary part holds
 * only numbers above the main part's, and a number at or below the highest
 * could meet a document of the index that the forward test no longer sees.
 * Any other number fails with 153/errcode, a new document's after the test
 * of the numbers in use (whose read failure then stays). Returns the
 * status's return code. */
int32_t hvk_DocnoCheckExtend(HvkWorkArea* wa, int32_t docno, int16_t doctype, int32_t errcode,
                             HvkStatus* gsp);

/* A replaced document's number is marked deleted in the deletion lists of
 * the live main and supplementary part (loaded on first use). Nothing for a
 * new index. */
void hvk_DocReplaceMark(HvkWorkArea* wa, int32_t docno, HvkStatus* gsp);

#endif
