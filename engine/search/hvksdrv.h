/* Search driver: one compiled condition run against an index opened for
 * retrieval. Checks the request, opens the result output, walks the parts
 * (the main part, then the supplementary part when present), has every
 * word evaluated and the condition evaluated over each part, and writes the
 * result in the form the caller's result record asks for. In estimate mode
 * no result is built: each part's estimate comes from the words' document
 * counts alone.
 *
 * Both parts share one result output and one word-evaluation context, so
 * the hit limit and the candidate limit count over the whole search. */
#ifndef HVKSDRV_H
#define HVKSDRV_H

#include "hvkhcomm.h"
#include "hvkopen.h"
#include "hvkrank.h"
#include "hvkwtype.h"

/* The words of a compiled condition as the word paths read them, with the
 * buffers they point into (alternatives, stemming records). */
struct HvkSearchWordSet {
    HvkSearchWord* words;
    int32_t count;
    void* owned; /* alternatives and stemming records, in the block of words (freed with it) */
};

/* Fills set from the compiled words (11/1404 without memory). */
void hvk_SearchWordsMake(const HvkWordInfo* words, int32_t count, uint8_t codepage, HvkSearchWordSet* set,
                         HvkStatus* status);
void hvk_SearchWordsFree(HvkSearchWordSet* set);
/* The code page the open's words are made for. */
uint8_t hvk_SearchCodepage(const HvkOpenIndex* oi);

/* Releases every record's word path; the first failure reaches status only
 * when it holds none. */
void hvk_WordResultsClose(HvkWordResult* recs, int32_t count, HvkStatus* status);

/* freq_file: a bare name is the frequency file in the open index's work
 * directory. part_docs and part_est (estimate mode): documents and
 * estimated matches of the main and the supplementary part. made (or
 * null): the words already made of words for this open
 * (hvk_SearchWordsMake, hvk_SearchCodepage), else they are made and freed
 * here. */
void HVK_Search(HvkOpenIndex** oip, HvkResult* resp, int32_t word_count, HvkWordInfo* words,
                int32_t node_count, HvkCondNode* nodes, const HvkRankRequest* req, HvkResult* scope,
                int32_t hit_limit, int32_t cand_limit, int32_t passon, int32_t wordnum_max,
                const char* freq_file, const HvkSkipCallback* skip, const int32_t* part_docs,
                int32_t* part_est, HvkStatus* status, int32_t estimate, HvkSearchWordSet* made = nullptr);

/* Opens the kinds in mask for retrieval (keyOnly: for counting). */
void hvk_CondIndexOpen(HvkOpenIndex** oi, const char* idxname, const char* idxdir, const char* workDir,
                       int mask, HvkIndexInfo* full, HvkIndexInfo* item, int32_t keyOnly, HvkStatus* st);
/* Closes the index files and keeps the record in the handle, or frees it;
 * failures reach st only when it holds none. */
void hvk_CondIndexDone(HvkOpenIndex** oi, void** handle, int32_t keep, HvkStatus* st);

/* The road of a search or of an estimate from the caller's condition to the
 * retrieval and back: the parts mask, the index open (the handle's record
 * reused), preparation, compilation, word set-up, HVK_Search, the document
 * frequencies written back, then the index closed (its record back into
 * *handle, or freed without a handle) and everything released. */
struct HvkSearchRoad {
    void** handle;
    const char* idxname;
    const char* idxdir;
    const char* outdir;
    HvkSearchCond* cond;
    const HvkRankInfo* rinfp;
    HvkResult* resp;
    int32_t estimate;         /* counts only, for the selectivity */
    int32_t badKind;          /* sub-code of an unknown condition kind */
    const int32_t* partCodes; /* the four sub-codes of the part check */
    int32_t docfreqMax;
    const char* freqFile;
    int32_t partDocs[2]; /* estimate: the parts' document counts */
    int32_t partEst[2];  /* estimate: the parts' estimates */
    bool noIndex;        /* the index does not exist (20) */
};
void hvk_SearchRoadRun(HvkSearchRoad* r, HvkStatus* gsp);

#endif
