/* Ranking and proximity: whether the compiled condition holds in one
 * reported document, which hits take part in the match, how closely the
 * words of a proximity node stand, and the document's score.
 *
 * Records are indexed as the condition indexes them: words 0 .. word
 * count - 1, then one record per operator node at the node's own index.
 * The list builder fills the per-document fields of the word records
 * (weighted frequency, average hit factor, longest hit) before each
 * evaluation; the evaluation writes the node records.
 *
 * All weights and scores are single precision and computed in the order
 * the comments state; the build never uses fast-math, so results are
 * reproducible bit for bit. */
#ifndef HVKRANK_H
#define HVKRANK_H

#include <stddef.h>
#include <stdint.h>

#include "hvkapi.h"
#include "hvkdelim.h"
#include "hvkrout.h"

/* The ranking request of a search, made from the caller's HvkRankInfo. */
struct HvkRankRequest {
    uint8_t flags; /* 0x01 hit weights, 0x10 length norm, 0x20 document frequency */
    uint8_t way;   /* 'S', 'F' or 'P' */
    HvkRankDoc* rankdoc;
    int32_t rankcount;         /* 0x7fffffff: all */
    HvkRankCallback* callback; /* or null */
    const float* prox;         /* [0] order penalty, [1] proximity share */
};

#define HVK_RANK_SCORING 0x31

/* A node suffix that lets the node hold with operands missing. */
inline bool hvk_FuzzySuffix(uint8_t s) { return s == 'F' || s == 'P'; }

/* State of one collected hit, beside the hit list. */
struct HvkHitState {
    int32_t unit;  /* delimiter unit a 'D' node put the hit in; -1 none */
    int16_t owner; /* record that owns the hit: its word, or the node that claimed it */
    int16_t spare;
    int32_t active;
    int32_t pending;
    int32_t in_unit;
    int32_t surviving;
    float weight; /* highest pass weight under which the hit was pending */
    float unit_factor;
    float carried;
};

/* The evaluation's view of one word or node result. */
struct HvkEvalRec {
    uint8_t type; /* word type letter ('W', 'B', 'D', 'E', 'F', 'S'); 0 for nodes */
    float wfreq;  /* weighted frequency; a node's truth (0 or 1) */
    float unit_weight;
    int32_t gap;  /* positions of dropped words that follow the word */
    float weight; /* document-frequency weight */
    float score;
    float avg_factor; /* average hit factor */
    int32_t longest;  /* longest hit length in the document */
    int32_t overflow;
    int32_t part_docs;             /* documents of the part the word's hits fell in */
    int32_t doc, pos;              /* nodes: the lowest or highest operand (document, position) */
    const HvkFieldWeights* fields; /* nodes: field table, or null for one default pass */
    float prox;                    /* nodes: proximity score */
};

/* One evaluation node (one surviving operator of the condition). */
struct HvkOpNode {
    uint8_t op;       /* 'A', 'O', 'N', 'D' */
    uint8_t suffix;   /* 0 or 'S' strict, 'F', 'P' */
    int16_t distance; /* 'D': the delimiter list number */
    int32_t count;    /* operands */
    int32_t own;      /* index of the node's own record */
    int32_t* opnd;    /* operand record indexes, ascending; 'N': the positive one first */
    float weight_sum;
    int32_t found;      /* 'D': most operands found in one unit */
    void* delim_reader; /* 'D': reader of the node's delimiter list */
};

class HvkInterrupt;

/* A growable array of the evaluation's, in the search's memory. */
struct HvkEvalBuf {
    int32_t* p = nullptr;
    size_t cap = 0;
};

/* What the full evaluation keeps from one document to the next: the lists
 * of the hits each record owns, one after another in `pool` (a record's at
 * start[r], length[r] of them), the hits of the node being evaluated, the
 * operands' slots by record, a mark per hit for the merge of many lists,
 * and what the delimiter-unit walk reads of a document's hits. */
struct HvkEvalScratch {
    HvkEvalBuf pool, start, length, cand, slot, heap, mark, endMax;
    size_t used = 0;
    HvkEvalScratch() = default;
    HvkEvalScratch(const HvkEvalScratch&) = delete;
    HvkEvalScratch& operator=(const HvkEvalScratch&) = delete;
    ~HvkEvalScratch();
};

/* What the evaluation asks of the part: field membership of a hit and the
 * delimiter unit around a position; the scratch it keeps between documents
 * (null: its own for one document) and the search's interrupt test (or
 * null), asked by the work of each node. */
struct HvkEvalEnv {
    const HvkRankRequest* req; /* or null */
    int32_t doc;               /* the document cursor's reported document */
    int32_t seg_start;         /* segment start of the document */
    int32_t from_word;         /* the cursor's from-word flag */
    /* A field pass of node for field u: every hit's active flag becomes 1
     * when it lies inside field u, else 0; reader failures in status. */
    void (*mark_field)(void* ctx, const HvkOpNode* node, uint16_t u, const HvkResultEntry* hits,
                       HvkHitState* hs, int32_t count, HvkStatus* status);
    void* field_ctx;
    /* The unit of node's delimiter list around absolute position pos of
     * document doc (start and end absolute; end 0x3fffffff unbounded). */
    void (*unit_at)(void* ctx, const HvkOpNode* node, int32_t doc, int32_t pos, HvkDelimUnit* unit,
                    HvkStatus* status);
    void* unit_ctx;
    HvkEvalScratch* scratch;
    HvkInterrupt* interrupt;
};

int hvk_HitOwnedByNode(const HvkOpNode* node, const HvkHitState* hs);
void hvk_NotDeactivate(const HvkOpNode* node, HvkHitState* hs, int32_t count);

int hvk_EvalDelimUnits(HvkOpNode* node, const HvkResultEntry* hits, HvkHitState* hs, int32_t count,
                       HvkEvalRec* recs, const HvkEvalEnv* env, HvkStatus* status);

/* Best proximity value of node's operands, at least start. The interrupt
 * test, when given, is asked as the windows are valued; once it answers,
 * the status holds why and the value is the best one found so far. */
float hvk_ProxScore(const HvkEvalRec* recs, const HvkResultEntry* hits, const HvkHitState* hs, int32_t count,
                    const HvkOpNode* node, const HvkRankRequest* req, float start,
                    HvkInterrupt* intr = nullptr, HvkStatus* status = nullptr);

/* Full evaluation. *count is reduced to the kept hits, moved to the front.
 * Returns 1 when the document matches. Each node visits the hits its
 * operands own and no other. */
int hvk_EvalDoc(HvkOpNode* nodes, int32_t node_count, HvkResultEntry* hits, HvkHitState* hs, int32_t* count,
                HvkEvalRec* recs, int32_t word_count, int32_t* target, const HvkEvalEnv* env,
                HvkStatus* status);

/* part_docs: documents of the part (basic information). */
void hvk_WordWeightsSet(HvkEvalRec* recs, int32_t word_count, int32_t part_docs, const HvkRankRequest* req);

/* Word and node scores of a matching document; the document's score is
 * the last node's. last_pos, last_len: the last kept hit. */
void hvk_RankScore(const HvkOpNode* nodes, int32_t node_count, HvkEvalRec* recs, int32_t word_count,
                   const HvkRankRequest* req, int32_t last_pos, int32_t last_len);

/* The score hvk_RankScore gives a document of one AND node without a
 * proximity suffix, its words' records as hvk_WordWeightsSet left them,
 * where word w has hits[w] hits (at most 2^24 / 100) of weight 100 each
 * (its average hit factor and the node's 1) and every word has one: what
 * the counts read before any position tell. */
float hvk_RankScoreCounted(const HvkOpNode* node, const HvkEvalRec* recs, const int32_t* hits,
                           const HvkRankRequest* req, int32_t last_pos, int32_t last_len);

#endif
