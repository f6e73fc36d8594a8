/* Delimiter ranges and field weights: the range test of a word's hit
 * against the delimiter unit around it, and the field-weight lists of word
 * and operator results with their normalised weights.
 *
 * Units of delimiter list n in a document are numbered from 1: unit k lies
 * between the (k-1)-th and the k-th delimiter position. */
#ifndef HVKDELIM_H
#define HVKDELIM_H

#include <stdint.h>

#include "hvkapi.h"

#define HVK_FIELD_MAX 65535

/* Answers of the hit checks. */
enum {
    HVK_HIT_ACCEPT = 0,
    HVK_HIT_SKIP = 4, /* to the check target, or the next hit */
    HVK_HIT_FAIL = 8,
    HVK_HIT_SKIP_DOC = 16 /* past the document */
};

/* The unit around a position. */
struct HvkDelimUnit {
    int32_t unit;
    int32_t start;
    int32_t end; /* 0x3fffffff: to the end of the document */
};

/* Lowest range start and highest range end over the ranges whose end is
 * not below their start (0x7ffffffe and 1 when there are none). */
void hvk_RangeBounds(int32_t rangenum, const HvkRange* range, int32_t* lowest, int32_t* highest);

/* The range test of a hit (doc, pos, len) in unit u. rangenum -1 accepts
 * the even units (between a delimiter pair); n > 0 the units inside one of
 * the n ranges. A hit must end inside its unit. seg_end is the segment end
 * of a part with a boundary list, 0 without one. On HVK_HIT_SKIP for a unit
 * the test does not accept, the check target is set where an accepted unit
 * can next begin: the end of this unit, or past the highest range the
 * segment end (without a boundary list, position 1 of the next document).
 * A hit skipped only because it runs past the end of its unit leaves the
 * target as it was. */
int32_t hvk_RangeCheck(int32_t rangenum, const HvkRange* range, int32_t lowest, int32_t highest,
                       const HvkDelimUnit* u, int32_t doc, int32_t pos, int32_t len, int32_t seg_end,
                       int32_t* target_doc, int32_t* target_pos);

/* One entry of a field-weight list: 8 bytes. */
struct HvkFieldWeightEntry {
    uint16_t field;
    int16_t weight; /* 0..100 */
    float norm;     /* normalised weight */
};

/* The field restriction and weights of one word or operator result. The
 * first five fields are the inputs (copied from the word or node); the rest
 * is built. */
struct HvkFieldWeights {
    uint16_t fld_number; /* 0, a field, or the pFieldRange count */
    const HvkFieldRange* fld_range;
    const HvkFieldWeight* fld_weight; /* entry count: weight */
    int16_t weight;                   /* plain weight, or the pFieldWeight count;
                                         replaced by the built default weight */
    float factor;                     /* 1.0 */
    HvkFieldWeightEntry* list;        /* sorted by field */
    int32_t count;
    int32_t default_pass;
    int16_t largest;
    float default_w; /* normalised default weight */
    float weight_factor;
    float max_operand;    /* operator results: largest (largest x factor) of the operands */
    uint8_t cannot_match; /* no field of its list in the part and no default weight */
};

/* An operator node as the field weights see it: operand indexes into the
 * record array (words first, then one record per node at its own index). */
struct HvkFieldNode {
    int32_t count;
    const int32_t* opnd;
    int32_t own;
};

/* Builds one record's list (11/862). */
void hvk_FieldListBuild(HvkFieldWeights* r, int weighted, HvkStatus* status);

/* Whether a field has postings in the part being searched. */
typedef int (*HvkFieldPresentFn)(void* ctx, uint16_t field);

/* The three steps of hvk_FieldWeightsSet, for callers that open the
 * part's field tables between them: the lists of every operand of every
 * node and of the last node's own result with the nodes' largest operand
 * values and factors; one list reduced to the fields present (marking a
 * record that cannot match); the normalised weights from the root back. */
void hvk_FieldListsBuild(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count, int weighted,
                         HvkStatus* status);
void hvk_FieldListReduce(HvkFieldWeights* r, HvkFieldPresentFn present, void* ctx);
void hvk_FieldWeightsNormalise(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count,
                               int weighted);

/* Lists for every operand of every node and the last node's own result,
 * the nodes' largest operand values and factors, the reduction of each
 * list to the fields present (present null: all are), and the normalised
 * weights from the root back. weighted: the ranking request's flag 0x01. */
void hvk_FieldWeightsSet(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count, int weighted,
                         HvkFieldPresentFn present, void* ctx, HvkStatus* status);

/* Whether the hit lies inside an occurrence of the field; later: whether
 * the field occurs after the hit in the document. */
typedef int (*HvkFieldInsideFn)(void* ctx, uint16_t field, int* later);

/* The field check of a hit; *factor receives the hit's weight factor on
 * acceptance. *found the field taken, 0 none. */
int32_t hvk_HitFieldDecide(const HvkFieldWeights* r, int weighted, HvkFieldInsideFn inside, void* ctx,
                           float* factor, uint16_t* found);

void hvk_FieldWeightsRelease(HvkFieldWeights* recs, int32_t count);

#endif
