/* Result output: collects the hits of a search document by document in the
 * form the caller's result record asks for (a result file, a memory list
 * that may spill into a temporary file, or counts only), and hands a memory
 * result over to a result set. The same record serves the matchers as a
 * plain memory collector and the search driver as the word-evaluation
 * context.
 *
 * Result files hold their integers in the machine's order (little-endian). */
#ifndef HVKROUT_H
#define HVKROUT_H

#include <stdint.h>

#include "hvkapi.h"
#include "hvkbuf.h"
#include "hvkparr.h"
#include "hvkpath.h"

/* One hit: the unit of the memory list, the temporary file and full-form
 * result files. */
struct HvkResultEntry {
    int32_t doc;    /* reported document number */
    int32_t pos;    /* 1 for a document-level hit */
    uint16_t len;   /* 0 for a document-level hit */
    uint8_t weight; /* 100 for an exact hit */
    uint8_t kind;   /* hit tag of the word; 0 for document-level hits */
    int16_t word;   /* word number while a document is evaluated; 0 stored */
    int16_t spare;
};
static_assert(sizeof(HvkResultEntry) == 16, "HvkResultEntry is 16 bytes");

/* One document of the ranking heap; the first 20 bytes are the caller's. */
struct HvkRankedDoc {
    int32_t doc;
    int32_t cbvalue;
    float score;
    int32_t first; /* first entry in the memory list, then in the result */
    int32_t count;
    uint32_t key; /* primary ranking key */
};
static_assert(sizeof(HvkRankedDoc) == 24, "HvkRankedDoc is 24 bytes");

#define HVK_RES_HEADER 128
#define HVK_RES_HDR_DOCONLY 0x40
#define HVK_RES_HDR_SORTED 0x80
#define HVK_RES_HIT_LIMIT_DEFAULT 0x0ffffff6
#define HVK_RES_DOC_LIMIT_DEFAULT 0x7ffffffd
#define HVK_RES_CAP_MAX 0x7fffffe
#define HVK_RES_STARTS_MAX 0x1ffffffe
#define HVK_WORD_BUFFER 4096

struct HvkResultOut {
    char form; /* 'F' file, 'M' memory, 'N' memory then file, '0' counts */
    uint8_t res_type;
    uint8_t dataform;
    char stop; /* 'Y' once someone stopped at a limit */
    int32_t hit_limit;
    int32_t doc_limit;
    int32_t hits;
    int32_t largest_append;
    int32_t mem_limit;
    int32_t first_capacity;
    int32_t in_memory;
    int32_t capacity;
    HvkPagedArray* entries;
    HvkBufFile* file;
    char path[HVK_WORKPATH];
    int32_t documents;
    HvkPagedArray* doc_starts;
    int32_t doc_start_count;
    int32_t doc_start_capacity;
    char workdir[HVK_WORKPATH];
    HvkPagedArray* ranked; /* of HvkRankedDoc */
    int32_t free_hits;
    int32_t rank_threshold;
    int32_t ranked_capacity;
    int32_t ranked_count;
    int32_t word_buf_size;
    HvkResultEntry* word_buf;
    int32_t last_doc;
    char freq_path[HVK_WORKPATH];
    HvkBufFile* freq_file;
    int32_t low_doc;
    int32_t high_doc;
    uint8_t out_of_order;
    uint32_t last_appended;
    uint8_t is_ranked; /* opened for a ranked search */
    /* As the word-evaluation context, hits is the candidate counter and
     * hit_limit the candidate limit; file_pos is the word cursors' read
     * position in the temporary file. */
    int64_t file_pos;
    /* As the word-evaluation context: pages of entries a word may take for
     * its temporaries and give back (a scratch array, its pages kept). */
    HvkPagedArray* scratch;
    /* As the word-evaluation context: the condition's skip callback record,
     * whose interrupt test the word paths ask between words. */
    const HvkSkipCallback* interrupt;
};

/* The memory result handed to the result handle. */
struct HvkResultSet {
    HvkPagedArray* entries; /* of HvkResultEntry, result order */
    int32_t in_memory;
    int32_t total;
    int32_t documents;
    int32_t largest_doc;           /* most entries of one document */
    char spill_path[HVK_WORKPATH]; /* empty: no spill file */
    HvkBufFile* spill_file;
    float* scores; /* ranked results: one per document */
    int32_t cur_hit;
    int32_t cur_doc;
    HvkResultEntry* cursor_buf;
    HvkResultEntry* window;
    int32_t win_first_hit;
    int32_t win_end_hit;
    int32_t win_first_doc;
    int32_t win_end_doc;
    HvkPagedArray* doc_starts; /* of int32: first entry of documents 0, 16, 32 ... */
    int32_t doc_start_count;
    int32_t largest_group;
};

void hvk_ResultOutOpen(HvkResultOut* out, const char* workdir, int32_t hit_limit, HvkResult* resp, int ranked,
                       const char* freq_path, HvkStatus* status);
void hvk_ResultAppend(HvkResultEntry* e, int32_t n, HvkResultOut* out, HvkStatus* status);
void hvk_ResultStoreAt(HvkResultEntry* e, int32_t n, int32_t index, HvkResultOut* out, HvkStatus* status);
/* hvk_ResultAppend and hvk_ResultStoreAt of n entries of document doc
 * whose records are written later (hvk_ResultFill): the counts, the room
 * and the order flag as those calls leave them. A memory list ('M') only,
 * and only for hits with a length (no record is made a document's). */
void hvk_ResultAppendLater(int32_t doc, int32_t n, HvkResultOut* out, HvkStatus* status);
void hvk_ResultStoreAtLater(int32_t n, int32_t index, HvkResultOut* out, HvkStatus* status);
/* The n records of such a range, at index. */
void hvk_ResultFill(const HvkResultEntry* e, int32_t n, int32_t index, HvkResultOut* out);
void hvk_ResultOutClose(HvkResultOut* out, HvkStatus* status);
void hvk_ResultOutDetach(HvkResultOut* out, HvkResult* resp, const HvkRankedDoc* ranked, HvkStatus* status);
/* rankdoc: the caller's array of ranked documents, or null; skip: the
 * search's interrupt test (or null), asked as the documents' hits are
 * copied. */
void hvk_ResultRankedWrite(HvkResultOut* out, const char* workdir, HvkResult* resp, HvkRankDoc* rankdoc,
                           int32_t* hits, HvkStatus* status, const HvkSkipCallback* skip = nullptr);
void hvk_ResultOutFree(HvkResultOut* out);

/* The entry at index i of the memory list; one in the first page without
 * the paged array's division (a ranked result seldom leaves it). */
inline HvkResultEntry* hvk_ResultEntryAt(const HvkResultOut* out, int32_t i) {
    const HvkPagedArray* a = out->entries;
    const uint64_t k = static_cast<uint64_t>(i);
    if (k < a->per_page) return reinterpret_cast<HvkResultEntry*>(a->pages[0] + k * a->elem_size);
    return static_cast<HvkResultEntry*>(hvk_PagedArrayAt(a, k));
}
/* Frees a result set and all it holds; files are not removed. */
void hvk_ResultSetFree(HvkResultSet* set);

#endif
