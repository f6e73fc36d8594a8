/* Word evaluation by type: every word of a condition becomes a cursor over
 * its hits in one index part, by the path its type and text choose, with a
 * document count; in estimate mode the paths only count. */
#ifndef HVKWTYPE_H
#define HVKWTYPE_H

#include <stdint.h>

#include "hvkexact.h"
#include "hvkitext.h"
#include "hvknitem.h"

/* A compiled word as the paths read it. */
struct HvkSearchWord {
    uint8_t first;        /* the condition element's kind: 'N' turns anchoring off */
    uint8_t type;         /* 'W', 'B', 'D', 'E', 'F', 'S' */
    int16_t precision;    /* 1..100 */
    uint32_t search_flag; /* bit 0: the mask characters are active */
    int32_t cond_index;
    HvkExactWord ex;      /* text, width, options and code-page routines */
    HvkItemRange range;   /* 'F': the bounds as numeric item keys */
    HvkItemTextWord item; /* 'E': the item's markers, number and slot layout */
};

/* A word that no scanner cuts into segments: its keys as its length, its
 * alternatives and its precision take them (prefix, pieces, key sets or
 * windows). */
void hvk_PlainWordOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkResultOut* ctx,
                       HvkStatus* status, int estimate);

/* A word by the road its text chooses, the masks beside run characters
 * aside (hvkrunm): segmented words to exact or fuzzy matching, the others
 * as hvk_PlainWordOpen takes them. */
void hvk_WordRoadOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part0, HvkOpenPart* part1,
                      HvkResultOut* ctx, HvkStatus* status, int estimate);

/* 1 when a segmented word goes to fuzzy matching, 0 for exact matching. */
int hvk_WordNeedsFuzzy(const HvkSearchWord* word, int32_t width, HvkStatus* status);

/* Document counts over pieces: per piece the largest (Max) or the capped
 * sum (Sum) of its readers' counts, then the smallest over the pieces. */
int32_t hvk_WordCountMax(const HvkWordPiece* pieces, int32_t count);
int32_t hvk_WordCountSum(const HvkWordPiece* pieces, int32_t count);

/* Exact key-set pieces: a word with per-character alternatives or the
 * start option, cut as exact pieces, each piece a key set. */
void hvk_KeySetPiecesOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                          HvkStatus* status, int estimate);
/* The state an estimate left. */
void hvk_KeySetPiecesStateFree(HvkWordResult* w, HvkStatus* status);

void hvk_SearchWords(HvkOpenPart* full0, HvkOpenPart* full1, HvkOpenPart* item0, HvkOpenPart* item1,
                     int32_t count, const HvkSearchWord* words, HvkWordResult* results, HvkResultOut* ctx,
                     HvkStatus* status, int estimate);

#endif
