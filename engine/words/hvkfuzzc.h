/* Fuzzy candidates: scoring one vocabulary entry of the X-index against the
 * character groups of a word-class segment.
 *
 * The groups' positions in the entry are aligned in a small lattice (one
 * node per group position, edges to the nearest later groups), every path
 * from a start node is scored, and the paths that pass the threshold and
 * the limits become candidates. Scores count 4 points per matched
 * character; similarity is (score - penalty) * 100 / (4 * segment length).
 * All spans and counts are in characters. */
#ifndef HVKFUZZC_H
#define HVKFUZZC_H

#include <stdint.h>

#include "hvkapi.h"

/* One X-index character group of the segment, with its positions in the
 * entry being scored (none when the group is not in the entry). */
struct HvkFuzzyGroup {
    int16_t start;      /* first word character covered */
    int16_t end;        /* character after the last one */
    int16_t len;        /* characters in the group */
    const int32_t* pos; /* ascending positions in the entry (start marker at 1) */
    int32_t npos;
};

struct HvkFuzzyLimits {
    int32_t anchor;       /* -1 anchored search, else index of the segment's first group */
    int32_t before;       /* most vocabulary characters before the match */
    int32_t after;        /* most after it */
    int32_t before_kind2; /* before, for a path not starting at the segment's start */
    int32_t after_kind1;  /* after, for a path below the threshold */
};

/* 56 bytes. */
struct HvkFuzzyCand {
    char dropped; /* 'Y' when covered by a better candidate of the entry */
    uint8_t kind; /* 0 full start, reaches threshold; 1 below it; 2 inner start */
    uint8_t pad[2];
    int32_t entry;
    int16_t before;
    int16_t match_end;
    int16_t span_start;
    int16_t span_end;
    int16_t after;
    int16_t score; /* similarity times segment length */
    int16_t word_len;
    uint8_t pad2[2];
    int32_t anchor;
    uint8_t keyrec[28]; /* main sub-part key record of the entry, filled later */
};
static_assert(sizeof(HvkFuzzyCand) == 56, "HvkFuzzyCand is 56 bytes");

struct HvkFuzzyCandList {
    int32_t count;
    int32_t capacity; /* grows by 1024 */
    HvkFuzzyCand* cand;
};

/* The lattice arrays, reused across entries. */
struct HvkFuzzyNode {
    int32_t group;
    int32_t pos;
    int32_t start; /* 1: a start node */
    int32_t skip;  /* word characters skipped before this group */
    int32_t first_edge;
    int32_t pad;
};
struct HvkFuzzyEdge {
    int32_t from;
    int32_t to; /* -1: no successor */
    int32_t score;
    int32_t penalty;
    int32_t start;
    int32_t next; /* next edge of the same node, -1 none */
    int32_t alive;
    int32_t pad;
};
struct HvkFuzzyLattice {
    HvkFuzzyNode* nodes;
    int32_t nnodes, cnodes;
    HvkFuzzyEdge* edges;
    int32_t nedges, cedges;
    int32_t* stack;
    int32_t cstack;
};

void hvk_FuzzyLatticeInit(HvkFuzzyLattice* lat);
void hvk_FuzzyLatticeFree(HvkFuzzyLattice* lat);

/* Swapped-group position test: 1 when the swapped key of the group starting
 * at word character start_char stands in the current entry at entry
 * position pos. */
typedef int (*HvkFuzzySwapFn)(void* ctx, int32_t start_char, int32_t pos);

/* Scores one entry. groups[0..ngroups-1] are the segment's full-length
 * groups in word order (h = groups[0].start, m = groups[ngroups-1].end);
 * key_len is the X-index key length in characters; end_pos is the entry's
 * end position (the end marker's position). Appends candidates (11/175
 * when the list cannot grow; lattice arrays 11/551..555). */
void hvk_FuzzyEntryScore(int32_t threshold, const HvkFuzzyGroup* groups, int32_t ngroups, int32_t key_len,
                         HvkFuzzySwapFn swap, void* swap_ctx, int32_t entry, int32_t end_pos,
                         const HvkFuzzyLimits* limits, HvkFuzzyLattice* lat, HvkFuzzyCandList* list,
                         HvkStatus* status);

/* One full-length X-index group of a segment: its text in the X-index's
 * cells and its span in the word. */
struct HvkFuzzyGroupKey {
    const uint8_t* text;
    int16_t start;
    int16_t end;
    int16_t len;
};

struct HvkOpenPart;

/* Finds the X-index entries that share groups with the segment and scores
 * each (hvk_FuzzyEntryScore), with the swapped groups of every full-length
 * group (their last two characters exchanged) as transpositions. An entry
 * the end-position list lacks is an integrity failure (16/174). */
void hvk_FuzzyLoopX(int32_t threshold, const HvkFuzzyGroupKey* groups, int32_t ngroups, HvkOpenPart* xpart,
                    const HvkFuzzyLimits* limits, HvkFuzzyCandList* list, HvkStatus* status);

/* One candidate, copied from the template with the entry filled in, per
 * X-index entry that holds text (cells, len bytes) as a whole word. */
void hvk_FuzzyShortLookup(const uint8_t* text, int32_t len, HvkOpenPart* xpart, HvkFuzzyCandList* list,
                          const HvkFuzzyCand* tmpl, HvkCellSetMarkFn set_mark, HvkStatus* status);

/* Appends one candidate; 0, or 11/errcode. */
int32_t hvk_FuzzyCandAdd(HvkFuzzyCandList* list, const HvkFuzzyCand* c, int32_t errcode, HvkStatus* status);
void hvk_FuzzyCandListFree(HvkFuzzyCandList* list);

/* Threshold of a segment of s characters in a word of l characters with
 * precision p: max(min(p, 50), (100 s - 100 l + p l) / s). */
int32_t hvk_FuzzySegmentThreshold(int32_t p, int32_t s, int32_t l);

/* Candidate order and dropping of covered candidates of one entry. */
void hvk_FuzzyCandSortByEntry(HvkFuzzyCand* c, int32_t n);
void hvk_FuzzyCandSortBySpan(HvkFuzzyCand* c, int32_t n);
/* Sorts by entry, marks and removes the candidates that an earlier kept
 * candidate of the same entry covers with a score at least as high;
 * returns the new count. */
int32_t hvk_FuzzyCandDropCovered(HvkFuzzyCand* c, int32_t n);

#endif
