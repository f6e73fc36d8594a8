/* The work area of a creation, merge or deletion run, and one kind's run
 * from its begin to its finish.
 *
 * One zero-filled allocation per run, owned by the run: the key table
 * that buffers the key occurrences, the create parameters and settings, the document
 * state and the run's document numbers, the stop lists, the part
 * descriptors with the target and its basic information, the section
 * writing and the merge levels, and what an extension knows of the index it
 * extends. The calls here allocate and free it, record delimiter and
 * field-mark patterns, and begin, finish and release a run. */
#ifndef HVKCRUN_H
#define HVKCRUN_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkbinf.h"
#include "hvkidesc.h"
#include "hvkprog.h"
#include "hvksect.h"

#define HVK_MERGE_TAG "MERGEWRK"
#define HVK_PATT_SIZE 24
#define HVK_NO_DOC INT32_C(0x7fffffff)

struct HvkStopList;
struct HvkKeyTable;
struct HvkFiler;
struct HvkIntake;
struct HvkFlusher;
struct HvkMergeLevel;
struct HvkExistingDocs;
struct HvkOwnDocs;
class HvkSectionSink;

/* One key occurrence as a pattern record: a head record (0 kind, 1-6
 * first key bytes, 7 record count or type character, 8-11 document, 12-15
 * position) and for a variable key its continuation records ('C', bytes
 * held, up to 22 key bytes). The buffer counts its occurrences in these
 * records; the pool bounds the key table's bytes (hvkpatt.h). */
struct HvkPattern {
    uint8_t b[HVK_PATT_SIZE];
};
static_assert(sizeof(HvkPattern) == HVK_PATT_SIZE, "pattern record size");

struct HvkWorkArea {
    char tag[16];
    uint8_t sections_written; /* 'Y' once a flush wrote a section */

    /* the buffer: the key table, bounded by patt_size (hvkpatt.h), and
     * the thread that writes a spread run's flushes, or null */
    HvkKeyTable* keys;
    HvkFlusher* flusher;
    int32_t patt_used; /* bytes of the records it holds, multiple of 24 */
    int32_t patt_size; /* bytes the key table may take, multiple of 24 */
    int32_t patt_step; /* growth step in bytes, multiple of 24 */
    int32_t buf_high;  /* -1 when empty */
    int32_t buf_low;   /* 0x7fffffff when empty */
    int32_t doc_ends;  /* '&' records in the buffer */
    /* the thread that files a text run's occurrences (hvkfiler.h), or
     * null; filer_none once the run files them itself */
    HvkFiler* filer;
    uint8_t filer_none;
    /* a text run's spread intake (hvkintk.h), or null; intake_none once
     * the run takes none */
    HvkIntake* intake;
    uint8_t intake_none;
    int32_t doclist_cap;
    int32_t* doclist; /* sorted document numbers */
    uint8_t doclist_built;
    uint8_t out_of_order;

    /* key shape (copied from the create parameters) */
    int16_t key_chars; /* characters per fixed key */
    int16_t head_units;
    int16_t cell_size; /* f */
    int16_t unit_size; /* e */
    int16_t fixed_len; /* key_chars * cell_size */
    uint8_t format[4];
    uint8_t codepage;
    uint8_t purpose;
    uint8_t disable;
    uint8_t word_rule;
    uint8_t special_num;
    uint8_t special[16];
    /* hvk_CpKoreanMarkLeads of code page mark_leads_cp (0: not learnt) */
    uint8_t mark_leads_cp;
    uint8_t mark_leads[256];

    /* the run's create parameters, as HVK_createIndexInfo returns them */
    HvkIndexInfo cparm;

    /* settings */
    uint8_t operation; /* 'N' or 'A' */
    char display;      /* 'D' or 'N' */
    char line6;
    char batchonline;
    const char* part_name;
    HvkTiming timing;

    /* document state */
    int32_t doc_open; /* -1 when none */
    int32_t doc_lastpos;
    int32_t doc_words;

    /* flush bookkeeping */
    int32_t prev_flush_doc; /* -1 at start */
    uint8_t plain_kind;     /* 'D' for a new index */

    /* stop lists */
    uint8_t stop_count;
    uint8_t stop_pending; /* 1 after hvk_StopListsSort */
    HvkStopList* stop_lists;

    /* run totals */
    int32_t run_low;  /* 0x7fffffff at start */
    int32_t run_high; /* -1 at start */
    int32_t run_docs;
    /* the numbers the run took in, and those of them a deletion of the run
     * marked again; null before the first document */
    HvkOwnDocs* own_docs;

    /* index files of the run: descriptors 0..4 (main, supplementary, '#'
     * main, '#' supplementary, work-file set) and 5..9 the same for the
     * vocabulary sub-part; the target; the basic-information image */
    HvkIndexDesc desc[10];
    HvkIndexDesc* target;
    HvkBasicInfo binfo;
    char workdir[HVK_IDX_PATH];
    char finish_mark; /* 'D', 'N', 'R' or 'T' */

    /* section writing and the merge tree */
    HvkPostEncoder enc;
    uint8_t* block; /* HVK_DOC_BLOCK bytes */
    int32_t block_fill;
    HvkMergeLevel* levels;
    int16_t levels_used;
    int16_t levels_alloc;

    /* where flushed sections go: the run's own section writer unless a
     * test replaces it */
    HvkSectionSink* sink;
    HvkSectionSink* own_sink;
    char target_xindex;   /* 'Y': the target is an X-index */
    int32_t merge_inputs; /* a merge's inputs: 0 nothing to merge, 1 or 2 */

    /* the index being extended ('A' over a present main part) */
    HvkExistingDocs* existing; /* its document numbers; null for a new index */
    HvkIndexDesc* live_supp;   /* the live supplementary part the finish takes in, or null */
    char main_exists;          /* 'E' present, else 'N' */
    char supp_exists;
    int32_t supp_var_keys;    /* variable keys of the live supplementary part */
    int32_t curr_max;         /* highest document number in use, -1 for a new index */
    int32_t main_max;         /* highest document number of the main part, -1 without one */
    int32_t exist_post_max;   /* the extended part's highest posting document */
    int32_t exist_group_fill; /* and its block grouping fill */
};

/* Allocates a zeroed work area with the tag and the run defaults (no
 * buffers). Null when memory runs out. */
HvkWorkArea* hvk_WorkAreaNew(const char* tag);

/* The buffer (pool rounded down to 24 bytes, at least one record) and
 * document state. 11/519 when memory runs out. */
void hvk_CreateBuffersAlloc(HvkWorkArea* wa, int32_t pool, int32_t step, HvkStatus* status);
/* Frees the buffers and the stop lists; the work area itself stays. */
void hvk_WorkBuffersFree(HvkWorkArea* wa);
/* Frees everything, the work area too; null is ignored. */
void hvk_WorkAreaFree(HvkWorkArea* wa);

void hvk_DocStateSet(HvkWorkArea* wa, int32_t docno, int32_t lastpos, int32_t words);
void hvk_DocStateGet(const HvkWorkArea* wa, int32_t* docno, int32_t* lastpos, int32_t* words);

/* Records the number of a new document of the run; 1 when the run already
 * holds it in its pattern buffer, else 0. */
int32_t hvk_DocnoAdd(HvkWorkArea* wa, int32_t docno, HvkStatus* status);
/* A number above or below every number the run took, its number list not
 * built: recorded as hvk_DocnoAdd records it, without the key table. */
void hvk_DocnoAddOutside(HvkWorkArea* wa, int32_t docno, HvkStatus* status);
/* Of the n numbers, those the run took in so far are its own deleted
 * documents, which no live part's list reaches. 11/2105 when memory runs
 * out. */
void hvk_OwnDocsDelete(HvkWorkArea* wa, int32_t n, const int32_t* docs, HvkStatus* status);
/* Saves the run's own deleted documents as the deletion list of part, the
 * new part of the run; nothing without any. */
void hvk_OwnDeletedSave(HvkWorkArea* wa, HvkIndexDesc* part, HvkStatus* status);

/* Delimiter (1..32) and field-mark records: a 'D' record whose key is the
 * number as a character key. */
void hvk_PattDelimiter(HvkWorkArea* wa, int32_t dlmno, int32_t docno, int32_t pos, HvkStatus* status);
void hvk_PattFieldMark(HvkWorkArea* wa, int16_t fldno, int32_t docno, int32_t pos, HvkStatus* status);

/* Begins a run of one index kind: a new index ('N'), or documents added to
 * an existing one ('A'), whose new part is written beside the live parts
 * and takes the live supplementary part in at the finish. 'A' without a
 * main part runs as 'N'; *currmaxdoc receives the highest number in use. */
void HVK_createIndexInit(HvkWorkArea** cwpp, const char* idxname, const char* outdir, const char* letters,
                         const char* partname, const char* wrkdir, uint8_t operation, uint8_t batchonline,
                         const HvkIndexInfo* cparm, const HvkSysParm* sysp, int32_t* currmaxdoc,
                         HvkStatus* gsp);
void HVK_createIndexInfo(HvkWorkArea* cwp, HvkIndexInfo* cparmp, HvkStatus* gsp);
/* 'G' commits, 'C' cancels, anything else 2/11; the work area is freed on
 * every path. */
void HVK_createIndexTerm(HvkWorkArea* cwp, uint8_t proc, HvkStatus* gsp);
void hvk_ReleaseAll(HvkWorkArea* wa, HvkStatus* gsp);
void hvk_WorkLeftoversRemove(HvkWorkArea* wa, HvkStatus* status);
/* Names the live and new parts of both sub-parts (descriptors 0-3 and 5-8,
 * generation n % 5) in dir; stops at the first failure. */
void hvk_WorkPartDescsSet(HvkWorkArea* wa, const char* idxname, const char* dir, const char* letters,
                          const char* partName, HvkStatus* status);

#endif
