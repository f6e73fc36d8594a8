/* Mark lists: a delimiter list or a field list read through its list
 * reader, with the positions of the document the reader stands on kept as
 * they are read.
 *
 * Units and field occurrences are decided by counting the positions that
 * lie at or before a hit (the k-th delimiter closes unit k; field marks
 * alternate start and end). The list reader's own step counts calls across
 * documents and skips positions below its target uncounted, so the count
 * is kept here instead, one position per step. Field passes and proximity
 * units walk a document's hits more than once; the kept positions answer a
 * position below the last one read without reading the list again, and a
 * document below the last one asked for starts the reader over. */
#ifndef HVKDMARK_H
#define HVKDMARK_H

#include <stdint.h>

#include "hvkplrd.h"

struct HvkMarkList {
    HvkListReader reader;
    int32_t doc;   /* document whose positions are kept; -1 none */
    int32_t asked; /* highest document asked for; -1 none */
    int32_t* pos;  /* ascending, duplicates kept */
    int32_t count;
    int32_t cap;
    uint8_t done; /* every position of doc is kept */
};

/* The reader initialised on key with position offset 0, nothing kept. */
void hvk_MarkListInit(HvkMarkList* m, const HvkKeyRec* key);
/* 1 when the list holds doc, 0 when it does not or on a failure (status). */
int hvk_MarkListSeek(HvkMarkList* m, HvkIndexDesc* d, int32_t doc, HvkStatus* status);
/* After a successful seek: index of the first kept position above p,
 * reading on as far as needed; m->count when there is none. errcode is
 * reported with 11 when the kept positions cannot grow. */
int32_t hvk_MarkListAbove(HvkMarkList* m, HvkIndexDesc* d, int32_t p, int32_t errcode, HvkStatus* status);
/* Auxiliary buffer and kept positions freed, reader closed; failures go to
 * status. */
void hvk_MarkListRelease(HvkMarkList* m, HvkStatus* status);

#endif
