/* Fuzzy matching: the scores of a chain of word pieces in one document.
 *
 * A chain takes pieces in position order; each link costs by the gap or
 * overlap between the pieces and adds the next piece's covered characters
 * (100 per fully matched character). The chain's similarity is
 * (-100 cost + 54 * 100 coverage) / (L * 5400). Every count here is in
 * characters of the word. */
#ifndef HVKFUZZY_H
#define HVKFUZZY_H

#include <stdint.h>

#define HVK_FZ_GAP_GROUP 3      /* largest gap after a group of the first kind */
#define HVK_FZ_GAP_WORDCLASS 9  /* largest gap between word-class pieces */
#define HVK_FZ_COST_GROUP 18    /* per gap character after a group */
#define HVK_FZ_COST_WORDCLASS 6 /* per gap character between word-class pieces */
#define HVK_FZ_COST_OVERLAP 9   /* per unexpected overlap character */
#define HVK_FZ_COVERAGE_WEIGHT 54

/* One piece's current reader in a chain. */
struct HvkFuzzyLink {
    int32_t pos;            /* position in the document */
    int32_t start;          /* first word character of the piece */
    int32_t key_len;        /* key length of the current reader, in characters */
    int32_t before;         /* vocabulary characters before the match (word-class) */
    int32_t after;          /* vocabulary characters after it (word-class) */
    int32_t mark;           /* the reader's mark: sum of its character weights */
    const int32_t* weights; /* per-character weights (first kind), or null */
    uint8_t word_class;
};

/* Adds the link from prev to next to the chain's cost and coverage; g is
 * the number of characters of dropped stop-word pieces between them.
 * Returns 0 when the chain goes on, 1 when the gap ends it (nothing is
 * added then). *bound receives 1 when the link leaves no overlap (the
 * used-flag rule of the sweep). */
int hvk_FuzzyLinkAdd(const HvkFuzzyLink* prev, const HvkFuzzyLink* next, int32_t g, int32_t* cost,
                     int32_t* coverage, int* bound);

/* Similarity of a chain; cost and coverage as the links add them. */
int32_t hvk_FuzzyChainSimilarity(int32_t cost, int32_t coverage, int32_t l);

/* Coverage filter of a document: 100 per word character that some present
 * piece covers (spans [start, end) in covered) plus the stop-word
 * coverage, against l x p. Returns 1 when the document may hold a hit. */
int hvk_FuzzyCoverageEnough(const int32_t* span_start, const int32_t* span_end, int32_t count, int32_t l,
                            int32_t p, int32_t stop_coverage, int32_t* coverage);

/* Characters that a chain may leave out at the word's start:
 * L - ceil(L x P / 100). */
int32_t hvk_FuzzyAllowedMisses(int32_t l, int32_t p);

#endif
