/* Exact matching of a segmented word: word-class segments are looked up
 * in the X-index (exactly, by masks or by stem) and stand for the variable
 * keys found there; other segments are cut into key-length pieces looked
 * up in the main sub-part. A hit is a place where all pieces follow each
 * other without gap. */
#ifndef HVKEXACT_H
#define HVKEXACT_H

#include <stdint.h>

#include <vector>

#include "hvkcp.h"
#include "hvkkset.h"
#include "hvkweval.h"

#define HVK_EXACT_SEGMENT_MAX 768
#define HVK_EXACT_KEYTEXT 780

/* What exact matching reads of a compiled word. */
struct HvkExactWord {
    const uint8_t* text;  /* cells */
    int32_t len;          /* bytes */
    int16_t width;        /* bytes per character */
    uint8_t start_option; /* 'S': the word stands at the start of a text */
    uint8_t mask_any[6];  /* any run of characters; all zero: none */
    uint8_t mask_one[6];  /* exactly one character */
    int32_t lead;         /* leading mask allowance */
    int32_t trail;        /* trailing mask allowance */
    HvkWordCellScanner segmenter;
    int (*start_test)(const uint8_t* text); /* 'N': cannot stand at a start */
    HvkCellSetMarkFn set_mark;
    HvkCellTestMarkFn test_mark;
    const HvkCharAlt* alts; /* per character, or null */
    /* Stemming: the stem length in bytes of a text, and whether a key text
     * (with the key-form flag) matches the stem. Null: no stemmer. */
    int32_t (*stem_len)(void* ctx, const uint8_t* text, int32_t len);
    int (*stem_accept)(void* ctx, const uint8_t* key, int32_t len, int key_form);
    void* stem_ctx;
};

struct HvkExactMixState {
    HvkWordPiece* kept;
    int32_t lead;
    int32_t trail;
    int32_t kept_count;
    HvkWordPiece* all;
    int32_t all_count;
    int32_t* kept_index;
    /* The lists above and the offsets live in the state's own block.
     * Counting a document's hits: each kept piece's offset in the word and
     * its positions in the document (null until the first count). */
    int32_t* offsets;
    std::vector<int32_t>* rest;
    std::vector<int32_t>* merge; /* two scratch lists for pieces of several keys */
    int32_t distinct;            /* no two keys of a piece are one key: they never share a position */
    struct HvkCountAhead* ahead; /* counting whole documents: each key's documents counted ahead */
    int32_t ahead_count;
    int32_t ahead_low; /* the lowest of their next documents, when every key has one; else -1 */
    /* The kept cursors are on their first documents and positions: made so
     * at the word's first step, since a walk that reads its keys' entry
     * tables alone never steps them. */
    int32_t opened;
};

/* Whether every character of the word is one of its masks: such a word is
 * one masked word-class segment, which every vocabulary word of a length
 * the masks allow fits; never a run of literal mask characters. */
bool hvk_ExactWordAllMasks(const HvkExactWord* word, int32_t cw);

void hvk_ExactMix(const HvkExactWord* word, HvkWordResult* w, HvkOpenPart* main, HvkOpenPart* xpart,
                  HvkResultOut* ctx, HvkStatus* status, int estimate);
/* The state an estimate left; frees it and clears the word's state. */
void hvk_ExactMixStateFree(HvkWordResult* w, HvkStatus* status);

/* Closes a piece by its kind; a failure reaches status only while it holds
 * none. */
void hvk_PieceClose(HvkWordPiece* piece, HvkStatus* status);
/* Closes count pieces, each whatever became of the others; status keeps the
 * first failure. */
void hvk_PiecesClose(HvkWordPiece* pieces, int32_t count, HvkStatus* status);

/* Readers of the variable keys of count collected X-index entries (entry
 * number in doc, match position and length). filter: only entries with at
 * most lead characters before and trail after the match. accept: an
 * optional test of the key's text. */
void hvk_EntryKeysOpen(HvkWordPiece* piece, const HvkResultEntry* entries, int32_t count, HvkOpenPart* main,
                       int32_t lead, int32_t trail, int filter, const HvkExactWord* accept, HvkStatus* status,
                       int estimate);

#endif
