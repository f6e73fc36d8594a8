/* Whole-word fuzzy matching of a segmented search word.
 *
 * The word is cut into pieces, each a key-set cursor with its span in the
 * word (characters, end exclusive; every span and count here is in
 * characters of the word's segments, blanks between segments not counted,
 * as document positions count them):
 * - groups of the first kind: in segments that are not word-class, one
 *   group of the main key length starting at every character (a segment
 *   shorter than one key gives one short group), each a key set over the
 *   group's characters and their alternatives;
 * - candidate pieces: the vocabulary words that the X-index search finds
 *   similar to a word-class segment (or to its head or tail), one piece per
 *   span and kind, each a key set over the words' variable keys. A piece of
 *   kind 1 (a head word) and one of kind 2 (a tail word) are linked and
 *   only ever stand together; a run of kind 0 covering the whole word is
 *   the whole-word cursor, whose hits are delivered as they stand.
 *
 * A document is swept only when the pieces present cover the precision's
 * share of the word (100 per character against L x P). Chains of pieces in
 * position order are scored by hvk_FuzzyLinkAdd; a chain hit carries
 * (-100 cost + 5400 coverage) / (54 L) percent. Pieces all of whose keys
 * are stop words are dropped; their characters count as covered (inside
 * the word through the chain, at its edges through the stop-word
 * coverage). */
#ifndef HVKFMIX_H
#define HVKFMIX_H

#include <stdint.h>

#include "hvkfuzzc.h"
#include "hvkwtype.h"

/* What the matcher keeps of a piece beside its cursor. */
struct HvkFuzzyPieceInfo {
    int32_t span_start;
    int32_t span_end;
    int32_t text_offset;   /* groups of the first kind: first character in the word's text */
    int32_t anchor;        /* candidate pieces: greatest anchor of their candidates */
    int32_t partner_first; /* linked pieces: first and last partner among the kept pieces, -1 none */
    int32_t partner_last;
    int8_t cand_kind; /* 0, 1 or 2; -1 for a group of the first kind */
    char used;        /* 'Y': its current position may not start or join a chain */
    char gone;        /* 'Y': no document left */
    char in_sweep;
};

struct HvkFuzzyHit {
    int32_t doc;
    int32_t pos;
    int32_t len;
    int32_t sim;
};

/* The pieces of one word, as hvk_FuzzyMix builds them. */
struct HvkFuzzyPieces {
    HvkWordPiece* all; /* groups of the first kind, then candidate pieces */
    HvkFuzzyPieceInfo* all_info;
    int32_t all_count;
    HvkWordPiece* kept; /* copies of the pieces that are not all stop words */
    HvkFuzzyPieceInfo* info;
    int32_t* kept_index;
    int32_t kept_count;
    HvkWordPiece whole;
    char has_whole;     /* 1: a whole-word cursor with postings */
    char built_whole;   /* 1: whole holds readers to close */
    int32_t L;          /* the word's length */
    int32_t U;          /* its units: one per group of the first kind, one per word-class segment */
    int32_t misses;     /* characters a chain may leave out at the start */
    int32_t stop_cov;   /* 100 per edge character of dropped stop-word pieces */
    int32_t cover_from; /* [cover_from, cover_to): the characters inside the edges */
    int32_t cover_to;
    uint8_t* stop_chars; /* per character: 1 inside the edges under a dropped stop-word piece */
};

struct HvkFuzzyState {
    HvkFuzzyPieces p;
    HvkWordPiece* begin; /* with the start option: per kept piece, or null */
    uint8_t* has_begin;
    int32_t precision;
    int32_t needed;    /* L x P */
    int32_t* coverage; /* per character */
    int32_t* sweep;    /* the kept pieces present in the current document, by position */
    int32_t sweep_count;
    HvkFuzzyHit pending; /* a chain hit behind whole-word hits */
    HvkFuzzyHit last;    /* the hit delivered last */
    char has_pending;
    char has_last;
    char in_doc; /* the sweep of doc goes on */
    char pieces_done;
    int32_t doc;
    int32_t next_doc;
    int32_t sweep_pos;
};

/* Sets up the fuzzy matching of the word in the part (main and X-index
 * sub-parts): installs hvk_FuzzyMixNext, or ends the word at once (no
 * hits, a failure), or, when every piece is a stop-word piece, makes it
 * void with the whole-document list. */
void hvk_FuzzyMix(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* main, HvkOpenPart* xpart,
                  HvkResultOut* ctx, HvkStatus* status);
/* Documents of the word: hvk_WordCountMax over its pieces, or over the
 * whole-word cursor when that is all it has. */
int32_t hvk_FuzzyDocCount(const HvkWordResult* w);

/* Takes the pieces over (they are released on a failure too), starts the
 * cursors and installs the next-hit operation. */
void hvk_FuzzyMixStart(const HvkSearchWord* word, HvkFuzzyPieces* pieces, HvkOpenPart* main, HvkWordResult* w,
                       HvkStatus* status);
void hvk_FuzzyMixNext(HvkWordResult* w, HvkOpenPart* main, void* arg2, HvkResultOut* out, int32_t doc,
                      int32_t pos, HvkStatus* status);

/* Copies the main sub-part's key record of each candidate's entry into it;
 * the candidates are in entry order. Records are read in runs of at most
 * 292. */
void hvk_FuzzyCandKeys(HvkFuzzyCandList* list, HvkOpenPart* main, HvkStatus* status);
/* One reader per candidate (key length the vocabulary word's, mark the
 * candidate's score, the characters before and after the match), stop
 * words split off, the cursor opened. */
void hvk_FuzzyCandReadersOpen(HvkWordPiece* piece, const HvkFuzzyCand* cand, int32_t count, HvkOpenPart* main,
                              HvkStatus* status);
/* Releases everything the pieces hold (kept copies written back first). */
void hvk_FuzzyPiecesFree(HvkFuzzyPieces* pieces, HvkStatus* status);
/* The whole-word cursor's next hit at or after (doc, pos) (doc < 0: no
 * target) that lies before (doc_limit, pos_limit): 1 and the hit, the
 * cursor moved past it; else 0. */
int hvk_FuzzyWholeWordHit(HvkFuzzyState* s, HvkOpenPart* main, int32_t doc, int32_t pos, int32_t doc_limit,
                          int32_t pos_limit, HvkFuzzyHit* hit, HvkStatus* status);

#endif
