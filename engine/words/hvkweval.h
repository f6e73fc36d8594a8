/* Word evaluation: the evaluation record of one word in one index part,
 * its next-hit protocol, and the paths that stand on their own: BACKREF
 * files (earlier result files used as words), the approximate scoring of
 * windows, and the sorts of hit pairs and entries.
 *
 * A next-hit operation moves the word to its first hit whose (document,
 * position) is not below the target and stores it in the record; a
 * negative target document asks for the hit after the current one; target
 * document 0x7fffffff releases the word's state. With no hit left, or on a
 * failure, it releases the state, sets the current document to 0x7fffffff
 * and installs hvk_EndOfHits. */
#ifndef HVKWEVAL_H
#define HVKWEVAL_H

#include <stdint.h>

#include <vector>

#include "hvkapi.h"
#include "hvkdelim.h"
#include "hvkrout.h"

#define HVK_DOC_END INT32_C(0x7fffffff)
#define HVK_POS_ANY INT32_C(0x3fffffff)

struct HvkWordResult;
struct HvkOpenPart;
struct HvkListReader;
struct HvkHeldTable;

typedef void (*HvkNextHitFn)(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc,
                             int32_t pos, HvkStatus* status);

/* The hit values as the list builder sees them (8 bytes). */
struct HvkHitValues {
    uint16_t len;
    uint8_t sim;
    uint8_t tag;
    uint8_t spare[4];
};

/* A document and its hits, as count_doc gives them. */
struct HvkDocHits {
    int32_t doc;
    int32_t hits;
};

struct HvkWordResult {
    int32_t cand_share; /* entries this word added to the candidate counter */
    int32_t view_doc;   /* list view of the current hit */
    int32_t view_pos;
    HvkHitValues view_val;
    char end_flag; /* 'Y' after the last hit */
    int32_t rangenum;
    const HvkRange* range;
    int16_t range_dlmno;
    uint8_t type;
    uint8_t tag;
    int32_t cond_index;
    int32_t doc_hits;
    int32_t doc_count; /* -1 in estimate mode when the path cannot count */
    int32_t gap;
    HvkFieldWeights fw; /* field number, ranges, weights and their lists */
    int32_t lowest_range;
    int32_t highest_range;
    float hit_factor; /* current hit factor */
    float weighted_sum;
    int32_t counter_start;
    int32_t counter_end;
    int32_t check_doc; /* check target */
    int32_t check_pos;
    HvkListReader* own_boundary; /* type 'B' in a part with a boundary list */
    int32_t over_doc;            /* overflow pair */
    int32_t over_pos;
    int32_t tr_doc; /* translated hit */
    int32_t tr_pos;
    HvkHitValues tr_val;
    int32_t entry_cursor;
    HvkResultEntry* buf_start; /* the word's share of the context's read buffer */
    int32_t buf_entries;
    int32_t buf_count1;
    int32_t buf_count2;
    int32_t cur_doc; /* -1 before the first hit, 0x7fffffff after the last */
    int32_t cur_pos;
    HvkHitValues cur_val; /* hit length, similarity, tag */
    HvkNextHitFn next;
    int32_t resume_doc;
    int32_t resume_pos;
    HvkOpenPart* part;
    void* arg2;
    void* state;
    uint8_t void_flag;
    float factor;
    /* Counts without positions: the number of hits of the current document
     * from the current one on, or -1 on a failure. The word's positions in
     * the document are then spent: its next step must move it past the
     * document. Every such hit is its own entry, of length count_len (0:
     * the lengths differ, none is 0). Null: the word gives its hits one by
     * one only. */
    int32_t (*count_rest)(HvkWordResult* w, HvkStatus* status);
    uint16_t count_len;
    /* The positions of the hits count_rest counts, ascending, appended to
     * out: their number, or -1 on a failure. The word's positions in the
     * document are spent as count_rest leaves them. Null: not given. */
    int32_t (*rest_pos)(HvkWordResult* w, std::vector<int32_t>* out, HvkStatus* status);
    /* Counts without positions, a document at a time, from the word's open
     * on and instead of its hits: the first document from doc on where the
     * word has a hit, with *hits the hits there (as its first hit and then
     * count_rest give them), or HVK_DOC_END; -1 on a failure. The word is
     * then past that document. Null: the word does not count so. */
    int32_t (*count_doc)(HvkWordResult* w, int32_t doc, int32_t* hits, HvkStatus* status);
    /* What count_doc gives from doc on, call after call, up to max
     * documents into out: their number, 0 at the end, -1 on a failure. A
     * call stops before any step that could fail once it has a document,
     * so a failure strikes where count_doc would strike it. Null with
     * count_doc. */
    int32_t (*count_docs)(HvkWordResult* w, int32_t doc, HvkDocHits* out, int32_t max, HvkStatus* status);
    /* With count_doc, for a walk that reads the word's keys instead of
     * stepping the word (hvkwtab.h): the held entry tables of its keys'
     * lists into out, their number; -1 when a key's list has none, or the
     * word has more than max keys, or on a failure (status set). Null: not
     * given. */
    int32_t (*key_tables)(HvkWordResult* w, HvkHeldTable* out, int32_t max, HvkStatus* status);
    /* Counts without positions: nonzero when no hit of w ever stands where
     * one of other's of the same length stands, so the two words' counts
     * add up. Null: not known. */
    int (*count_apart)(const HvkWordResult* w, const HvkWordResult* other);
};

void hvk_WordResultClear(HvkWordResult* w);
/* The end-of-hits operation. */
void hvk_EndOfHits(HvkWordResult* w);
void hvk_EndOfHitsNext(HvkWordResult* w, HvkOpenPart* part, void* arg2, HvkResultOut* out, int32_t doc,
                       int32_t pos, HvkStatus* status);
/* The target of a next-hit call: a negative document resumes behind the
 * current hit. False when the current hit is not below the target: the word
 * stays on it. */
bool hvk_WordTarget(const HvkWordResult* w, int32_t* doc, int32_t* pos);

/* BACKREF words. name is the word's text: the bare name of a result file
 * in the engine's work directory (the context's); any other name is
 * refused with 107. The context's document range [low_doc, high_doc]
 * selects the entries of the part being searched. */
void hvk_BackrefOpen(const char* name, int32_t name_len, HvkWordResult* w, HvkResultOut* ctx,
                     HvkStatus* status);

/* Pairs and entries. */
struct HvkDocPos {
    int32_t doc;
    int32_t pos;
};
void hvk_SortDocPos(HvkDocPos* pairs, int32_t count, HvkStatus* status);
void hvk_BackrefSort16(HvkResultEntry* entries, int32_t count, HvkStatus* status);

/* Approximate scoring of windows on one document. Windows are ordered by
 * (position, character offset); credit is in percent of a character per
 * window character (100 for plain windows). Starting at window *from, finds
 * the next chain: returns its similarity (in percent) and fills first
 * position and span, or returns -1 when no chain can start; *from moves
 * behind the chain's first window. */
struct HvkWindowHit {
    int32_t pos;
    int32_t offset;        /* character offset of the window in the word */
    const int32_t* credit; /* per window character, percent; null: 100 each */
};
int32_t hvk_WindowChain(const HvkWindowHit* w, int32_t count, int32_t* from, int32_t n, int32_t key_len,
                        int32_t tolerance, int32_t* first_pos, int32_t* span);

/* The word's required coverage and tolerance: ceil(n p / 100) and n less it. */
int32_t hvk_WindowRequired(int32_t n, int32_t p);

/* What the key paths read of a compiled word. */
struct HvkEvalWord {
    const uint8_t* text; /* cells of the word */
    int32_t len;         /* bytes */
    int16_t width;       /* bytes per character of the text */
};

/* Key text of a piece in the part's cell size (three-byte cells packed
 * into two); returns its length in bytes. */
int32_t hvk_PieceKeyText(const uint8_t* piece, int32_t len, int32_t word_width, int32_t part_width,
                         uint8_t* key);

/* Exact pieces: the word cut into pieces of the fixed-key length, the last
 * one ending at the word's end. collect: every hit goes to out and the
 * word runs to its end. */
void hvk_PiecesOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                    HvkStatus* status, int collect, HvkResultOut* out);
/* The same readers, not moved (estimates); released by the next-hit
 * operation with target 0x7fffffff. */
void hvk_PiecesEstimateOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                            HvkStatus* status);
/* A word shorter than the fixed-key length: every key that begins with it. */
void hvk_PrefixWordOpen(const HvkEvalWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx,
                        HvkStatus* status, int collect, int count_only, HvkResultOut* out);
/* Every document of the part once: (document, 1), length 0. With block
 * grouping every reported document once, read from the boundary list:
 * (posting document, the segment's first position). */
void hvk_WholeDocOpen(HvkWordResult* w, HvkOpenPart* part, HvkResultOut* ctx, HvkStatus* status);

/* Approximate words: windows of the key length, one starting at every
 * character; hits carry the similarity of their chain (at least the word's
 * precision). */
void hvk_WindowsOpen(const HvkEvalWord* word, int16_t precision, HvkWordResult* w, HvkOpenPart* part,
                     HvkResultOut* ctx, HvkStatus* status);

/* Document counts of the readers of a path: the smallest count. */
int32_t hvk_WordCountMin(const HvkListReader* readers, int32_t count);

#endif
