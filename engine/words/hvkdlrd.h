/* Delimiter readers and the hit check: the delimiter unit around a
 * position, the check of a word's hit against its ranges and fields, the
 * readers of a part's evaluation (delimiter readers of the words and of the
 * 'D' nodes, field tables) with their opening and release, and the
 * adaptor that gives the evaluation (hvkrank.h) its field passes and
 * units.
 *
 * Delimiter list n of a part is its special-key entry n (0..32): per
 * document the positions of that delimiter. Unit k of a document lies
 * between the (k-1)-th and the k-th delimiter position (a position equal
 * to a delimiter's opens the next unit); the last runs to the end.
 *
 * How the list builder uses this file, per part:
 *   1. hvk_DelimReadersOpen once the word cursors are prepared (it also
 *      opens the field tables and may end words that cannot match);
 *      hvk_DelimNodesOpen for the 'D' nodes' readers.
 *   2. hvk_EvalEnvSet once, with the builder's document cursor; for each
 *      node, recs[own].fields = &node_result.fw when the node's result has
 *      a field-range or a field-weight table (null otherwise).
 *   3. For every hit taken: hvk_HitCheck, then step the word as it answers.
 *   4. Before each evaluation of a document: hvk_EvalEnvDoc.
 *   5. At the end of the build: hvk_DelimNodesClose; when the part is done:
 *      hvk_EvalRelease. */
#ifndef HVKDLRD_H
#define HVKDLRD_H

#include <stdint.h>

#include "hvkbinf.h"
#include "hvkdmark.h"
#include "hvkfldt.h"
#include "hvkpcur.h"
#include "hvkrank.h"
#include "hvkweval.h"

#define HVK_DELIM_MAX 32

struct HvkDelimReader {
    HvkMarkList list;   /* the reader over the delimiter list */
    HvkIndexDesc* desc; /* the part's descriptor */
    int32_t seg;        /* segment number of the cached unit; -1 none */
    HvkDelimUnit unit;  /* the cached unit */
};

/* The readers of one part's evaluation besides the word cursors. */
struct HvkEvalReaders {
    HvkDelimReader* delim[HVK_SPECIAL_KEYS]; /* the words' readers by delimiter number */
    int32_t delim_end;                       /* the numbers from it on hold none */
    HvkFieldTable fields;                    /* the words' field table */
    HvkFieldTable* node_fields;              /* one table per node */
    int32_t node_count;
    /* set by hvk_EvalEnvSet for the evaluation's callbacks */
    HvkOpenPart* part;
    const HvkOpNode* nodes;
    const HvkPostCursor* cursor;
};

/* Clears r and initialises its reader on special-key entry dlmno. */
void hvk_DelimReaderOpen(HvkOpenPart* part, HvkDelimReader* r, int32_t dlmno, HvkStatus* status);
/* Frees the reader's buffers and closes it; failures are not reported. The
 * record itself is the caller's. */
void hvk_DelimReaderRelease(HvkDelimReader* r);

/* The unit of r's list around (doc, pos), absolute positions; the reader
 * caches it for the cursor's segment. In a part with a boundary list the
 * cursor names the segment: a list of kind 'D' holds reported documents
 * with positions relative to their segment, any other list posting
 * documents; the unit is cut to the segment. */
void hvk_DelimUnitAt(HvkOpenPart* part, HvkDelimReader* r, int32_t doc, int32_t pos, const HvkPostCursor* cur,
                     HvkDelimUnit* unit, HvkStatus* status);

/* The check of w's current hit: HVK_HIT_ACCEPT (w's current hit factor
 * set), HVK_HIT_SKIP (to w's check target, or to the next hit when the
 * check target's document is -1), HVK_HIT_FAIL (status set) or
 * HVK_HIT_SKIP_DOC (past the document). */
int32_t hvk_HitCheck(HvkOpenPart* part, HvkWordResult* w, HvkDelimReader* const* delim,
                     const HvkFieldTable* table, const HvkPostCursor* cur, HvkStatus* status);

/* Range bounds and delimiter readers of the words (11/259), then the field
 * weights and tables (hvk_FieldWeightsSet of hvkfldt.h). recs: words, then
 * node results; the caller has filled ranges, fields and weights. */
void hvk_DelimReadersOpen(HvkOpenPart* part, HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes,
                          int32_t node_count, HvkEvalReaders* rd, const HvkRankRequest* req,
                          HvkStatus* status);
/* A reader on the list of its distance number for every 'D' node (11/259). */
void hvk_DelimNodesOpen(HvkOpenPart* part, HvkOpNode* nodes, int32_t node_count, HvkStatus* status);
void hvk_DelimNodesClose(HvkOpNode* nodes, int32_t node_count);

/* Every delimiter reader, then hvk_NodesRelease. */
void hvk_EvalRelease(HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes, int32_t node_count,
                     HvkEvalReaders* rd, HvkStatus* status);
/* The field-weight lists of the words and nodes, the nodes' and the words'
 * field tables; the first failure is kept. */
void hvk_NodesRelease(HvkWordResult* recs, int32_t word_count, const HvkOpNode* nodes, int32_t node_count,
                      HvkEvalReaders* rd, HvkStatus* status);

/* Fills env's callbacks (field passes over the nodes' tables, units of the
 * 'D' nodes' readers) and its request; cur is the builder's document
 * cursor, read when a unit is asked for. nodes: the array the evaluation
 * gets. */
void hvk_EvalEnvSet(HvkEvalEnv* env, HvkEvalReaders* rd, HvkOpenPart* part, const HvkOpNode* nodes,
                    const HvkPostCursor* cur, const HvkRankRequest* req);
/* The document fields of env from the cursor that stands on the document. */
void hvk_EvalEnvDoc(HvkEvalEnv* env, const HvkPostCursor* cur);

#endif
