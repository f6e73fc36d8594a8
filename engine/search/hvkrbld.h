/* Result list building: the list builders' main loops. A builder walks the
 * word cursors of one index part in document order, collects every word's
 * hits of one reported document, lets the condition decide whether the
 * document matches and which hits it keeps, drops deleted documents and
 * documents outside the scope, asks the skip callback, scores the document
 * of a ranked search and hands the kept hits to the result output or to
 * the ranking heap.
 *
 * Records are indexed as the condition indexes them: words 0 .. word count
 * - 1, then one per node at its own index. While a build runs, a word's
 * doc_hits counts its hits in the current document (the frequency output
 * reads it); when the build ends it holds the number of documents whose
 * hits the word gave.
 *
 * Limits are tested only for a document that is about to be taken, after
 * the deleted-document and skip filters, so that a search whose last
 * matching documents are all filtered out is not reported as cut. The
 * ranking heap is finished by the search driver once all parts are built
 * (a heap sorted after one part would no longer be a heap for the next). */
#ifndef HVKRBLD_H
#define HVKRBLD_H

#include "hvkrank.h"
#include "hvkweval.h"

struct HvkOpenPart;
struct HvkEvalReaders;
struct HvkScope;

/* What a build reads of the part beyond its words. */
struct HvkBuildPart {
    HvkOpenPart* part0;      /* the documents' sub-part */
    HvkOpenPart* part1;      /* the vocabulary sub-part, or null */
    HvkEvalReaders* readers; /* the words' delimiter readers and field tables */
    HvkScope* scope;         /* the scope reader, or null */
};

/* The general builder over any condition. */
void hvk_ResultListBuild(HvkWordResult* recs, int32_t word_count, const HvkRankRequest* req, HvkOpNode* nodes,
                         int32_t node_count, const HvkBuildPart* part, HvkResultOut* out, int32_t* docnum,
                         int32_t* occnum, const HvkSkipCallback* skip, HvkStatus* status);

/* The single-word builder: one word (record 0) and one node without fields;
 * a document with an accepted hit matches. */
void hvk_ResultListBuildOne(HvkWordResult* recs, const HvkRankRequest* req, HvkOpNode* node,
                            const HvkBuildPart* part, HvkResultOut* out, int32_t* docnum, int32_t* occnum,
                            const HvkSkipCallback* skip, HvkStatus* status);

#endif
