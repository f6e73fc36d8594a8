/* A word read from its keys' held entry tables: for a walk that decides
 * documents by who stands in them, the word's documents, its hits in each
 * and where their positions lie, straight from the tables of its keys'
 * lists (each list held whole and read in place, hvkcoder.h), with no step
 * of the word's own.
 *
 * It gives what the word's count_doc gives of a word of one piece whose
 * keys never share a position: a document is the word's when one of its
 * keys has a position from 1 on there; the hits are those below the end
 * mark (HVK_ANY_POS - 1), summed over the keys; where they lie is one
 * record for each key that has an entry for the document. The tables were
 * decoded whole when they were made, so walking them cannot fail; only the
 * count of an entry whose record cannot tell it decodes its positions. */
#ifndef HVKWTAB_H
#define HVKWTAB_H

#include <stdint.h>

#include "hvkcoder.h"
#include "hvkpostd.h"
#include "hvkweval.h"

#define HVK_TABLE_KEYS 16

/* The keys not yet at their end come first (live of them); each one's
 * first entry not passed, with a hit, and that entry's document. */
struct HvkWordTables {
    HvkHeldTable keys[HVK_TABLE_KEYS];
    uint32_t at[HVK_TABLE_KEYS];
    uint32_t next[HVK_TABLE_KEYS];
    int32_t live;
    int32_t doc; /* the document the word stands on; HVK_DOC_END at its end */
};

/* The tables of w's keys, the word before its first document; false when
 * the word gives none (key_tables null, a key's list without a table, or
 * more keys than HVK_TABLE_KEYS) or on a failure (status set). */
bool hvk_WordTablesOpen(HvkWordResult* w, HvkWordTables* t, HvkStatus* status);
/* The word on its first document from doc on; that document, or
 * HVK_DOC_END. */
int32_t hvk_WordTablesTo(HvkWordTables* t, int32_t doc);
/* The hits of the document the word stands on, with *last (may be null)
 * the last of them (left alone when none); -1 on a failure (status set). */
int32_t hvk_WordTablesCount(const HvkWordTables* t, int32_t* last, HvkStatus* status);
/* What count_doc gives from doc on, one document after another, into out:
 * the documents and their hits, a window of 64 documents at a time while
 * max leaves room for one (max at least 64); their number, 0 at the end,
 * -1 on a failure (status set). The word then stands on the document after
 * the last one given. */
int32_t hvk_WordTablesCountDocs(HvkWordTables* t, int32_t doc, HvkDocHits* out, int32_t max,
                                HvkStatus* status);
/* Where the positions of that document lie, one record for each key that
 * has it, into out (HVK_TABLE_KEYS records): their number. */
int32_t hvk_WordTablesWhere(const HvkWordTables* t, HvkDocWhere* out);

#endif
