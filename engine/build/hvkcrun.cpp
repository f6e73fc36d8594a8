/*
 * Carries one index kind through a run on a single work area that the calls here share.
 * HVK_createIndexInit checks the parameters, sizes the key buffer, names ten part descriptors and
 * picks the one that takes the new sections. During the run hvk_DocnoAdd tests new document
 * numbers against the buffer and keeps them as ranges, from which hvk_OwnDocsDelete tells the
 * run's own documents from others. HVK_createIndexTerm then swaps the new part in by moving the
 * live one aside first, or cancels, and given a work area it ends in hvk_ReleaseAll, which frees
 * it and removes the run's unplaced files.
 */
#include "hvkcrun.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "hvkdel.h"
#include "hvkextend.h"
#include "hvkfiler.h"
#include "hvkfset.h"
#include "hvkintk.h"
#include "hvklmrg.h"
#include "hvkpatt.h"
#include "hvkprog.h"
#include "hvkpsbr.h"
#include "hvksort.h"
#include "hvkstatus.h"
#include "hvkstop.h"
#include "hvksys.h"
#include "hvktrace.h"

/* The run's numbers as ranges of consecutive ones, in intake order until
 * a lookup sorts them. */
struct HvkOwnDocs {
    std::vector<std::pair<int32_t, int32_t>> taken;
    // Goes false when ownDocAdd appends a range that begins below the last one; holds() sorts
    // again on the next lookup, so a run with ascending numbers pays for no sort.
    bool sorted = true;
    // Owned here until hvk_OwnDeletedSave takes it out; a list still held at the end of the run is
    // deleted unsaved.
    CHvkDelList* deleted = nullptr;
    ~HvkOwnDocs() { delete deleted; }
    // Tests the last range that begins at or before docno. Pairing docno with the highest number
    // makes upper_bound step past a range that begins at docno itself: with (1,5) and (8,9), 8
    // finds (8,9) and holds, while 6 finds (1,5) and does not.
    bool holds(int32_t docno) {
        if (!sorted) std::sort(taken.begin(), taken.end());
        sorted = true;
        auto after = std::upper_bound(taken.begin(), taken.end(), std::make_pair(docno, HVK_NO_DOC));
        return after != taken.begin() && (after - 1)->second >= docno;
    }
};

namespace {

// Capacity is counted in numbers, not bytes. When realloc fails the old list stays in place with
// its old capacity, and hvk_WorkBuffersFree still frees it. The extra grow entries save a realloc
// on each following insert.
bool listRoom(HvkWorkArea* wa, int32_t need, int32_t grow, int32_t ec, HvkStatus* status) {
    if (need <= wa->doclist_cap) return true;
    int32_t cap = need + grow;
    auto* l = static_cast<int32_t*>(realloc(wa->doclist, sizeof(int32_t) * static_cast<size_t>(cap)));
    if (l == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, ec);
        return false;
    }
    wa->doclist = l;
    wa->doclist_cap = cap;
    return true;
}

// The caller must have made room for doc_ends + 1 entries with listRoom. doc_ends itself is not
// raised here: it counts the '&' records of the buffer, not the inserts.
void insertAt(HvkWorkArea* wa, int32_t at, int32_t docno) {
    int32_t n = wa->doc_ends;
    if (at < n)
        memmove(wa->doclist + at + 1, wa->doclist + at, sizeof(int32_t) * static_cast<size_t>(n - at));
    wa->doclist[at] = docno;
}

}  // namespace

HvkWorkArea* hvk_WorkAreaNew(const char* tag) {
    auto* wa = static_cast<HvkWorkArea*>(calloc(1, sizeof(HvkWorkArea)));
    if (wa == nullptr) return nullptr;
    // Copying one byte less than the field holds leaves the zero from calloc as terminator, so a
    // long tag is cut and still ends properly.
    if (tag) strncpy(wa->tag, tag, sizeof wa->tag - 1);
    // Empty ranges are marked by a high of -1 and a low of HVK_NO_DOC, so that the first document
    // number is both a new low and a new high without a special case.
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_open = -1;
    wa->prev_flush_doc = -1;
    wa->plain_kind = 'D';
    wa->run_low = HVK_NO_DOC;
    wa->run_high = -1;
    wa->main_exists = wa->supp_exists = 'N';
    wa->curr_max = wa->main_max = -1;
    wa->exist_post_max = -1;
    wa->display = 'N';
    // The default key shape must agree with itself: key_chars 2 times cell_size 2 gives fixed_len
    // 4. HVK_createIndexInit replaces all of these with the create parameters.
    wa->cell_size = 2;
    wa->unit_size = 2;
    wa->key_chars = 2;
    wa->head_units = 3;
    wa->fixed_len = 4;
    return wa;
}

void hvk_CreateBuffersAlloc(HvkWorkArea* wa, int32_t pool, int32_t step, HvkStatus* status) {
    // Whole records only: a pool of 100 bytes becomes 96, and a pool of 10 would become 0 and is
    // raised to 24.
    int32_t size = pool / HVK_PATT_SIZE * HVK_PATT_SIZE;
    if (size < HVK_PATT_SIZE) size = HVK_PATT_SIZE;
    wa->patt_size = size;
    if (!hvk_PattTableAlloc(wa)) {
        hvk_Fail(status, HVK_RC_MEMORY, 519);
        return;
    }
    // The step is rounded down as well, so 50 becomes 48 and a step below 24 becomes 0.
    wa->patt_step = step > 0 ? step / HVK_PATT_SIZE * HVK_PATT_SIZE : 0;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
    wa->doc_open = -1;
}

// Each pointer is cleared once freed and the work area stays usable as a handle, since
// hvk_WorkAreaFree and hvk_ReleaseAll go on reading it afterwards. The intake and the filer, which
// feed the key table, go before the table.
void hvk_WorkBuffersFree(HvkWorkArea* wa) {
    if (wa == nullptr) return;
    hvk_IntakeFree(wa->intake);
    wa->intake = nullptr;
    hvk_FilerFree(wa->filer);
    wa->filer = nullptr;
    hvk_PattTableFree(wa);
    wa->patt_used = 0;
    free(wa->doclist);
    wa->doclist = nullptr;
    wa->doclist_cap = 0;
    delete wa->own_docs;
    wa->own_docs = nullptr;
    // Deletion lists the run did not save go unwritten.
    HvkStatus scratch{};
    for (int n = 0; n < 4; ++n) {
        hvk_DelListSave(wa->desc[n].delList, nullptr, &scratch);
        wa->desc[n].delList = nullptr;
    }
    hvk_StopListsFree(wa);
}

// Releases memory without touching the run's files on disk; hvk_ReleaseAll is the call that
// removes those as well.
void hvk_WorkAreaFree(HvkWorkArea* wa) {
    if (wa == nullptr) return;
    hvk_WorkBuffersFree(wa);
    hvk_MergeLevelsFree(wa);
    free(wa);
}

void hvk_DocStateSet(HvkWorkArea* wa, int32_t docno, int32_t lastpos, int32_t words) {
    wa->doc_open = docno;
    wa->doc_lastpos = lastpos;
    wa->doc_words = words;
}

// A null output pointer is skipped, so a caller may ask for a single value.
void hvk_DocStateGet(const HvkWorkArea* wa, int32_t* docno, int32_t* lastpos, int32_t* words) {
    if (docno) *docno = wa->doc_open;
    if (lastpos) *lastpos = wa->doc_lastpos;
    if (words) *words = wa->doc_words;
}

namespace {

// Returns 1 when the number is already in the buffer, else 0, also on failure. The cheap tests
// come first: a number outside the run's range is new at once, and the sorted doclist is built
// only when a number falls inside the range and may be buffered.
int32_t docnoAdd(HvkWorkArea* wa, int32_t docno, HvkStatus* status) {
    if (docno < wa->run_low) {
        // A built list has to follow every accepted number, or later searches would miss this one.
        // As the new lowest number it goes to the front, which keeps the list sorted.
        if (wa->doclist_built) {
            if (!listRoom(wa, wa->doc_ends + 1, 100, 2105, status)) return 0;
            insertAt(wa, 0, docno);
        }
        wa->run_low = docno;
        // Needed for the first document, which meets the initial run_low of HVK_NO_DOC and so
        // takes this branch while run_high is still -1.
        if (docno > wa->run_high) wa->run_high = docno;
        return 0;
    }
    if (docno > wa->run_high) {
        if (wa->doclist_built) {
            if (!listRoom(wa, wa->doc_ends + 1, 100, 2105, status)) return 0;
            insertAt(wa, wa->doc_ends, docno);
        }
        wa->run_high = docno;
        return 0;
    }
    // While documents came in order, a number outside the buffer's range cannot be in it. With a
    // run of 1 to 100 and a buffer holding 90 to 100, number 50 returns 0 here without a list
    // being built.
    if (!wa->out_of_order && (docno < wa->buf_low || docno > wa->buf_high)) return 0;
    if (!wa->doclist_built) {
        // The old content is of no use because the list is filled anew from the key table, so a
        // list that is too small is freed and allocated again rather than resized. The 100 spare
        // entries leave room for inserts.
        if (wa->doclist == nullptr || wa->doclist_cap < wa->doc_ends + 1) {
            free(wa->doclist);
            wa->doclist_cap = 0;
            wa->doclist =
                static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(wa->doc_ends + 100)));
            if (wa->doclist == nullptr) {
                hvk_Fail(status, HVK_RC_MEMORY, 2106);
                return 0;
            }
            wa->doclist_cap = wa->doc_ends + 100;
        }
        int32_t held = 0;
        const int32_t* ends = hvk_PattDocEnds(wa, &held);
        // Takes the smaller of the table's count and doc_ends, so the copy stays within both;
        // doc_ends is then set to the number really copied.
        int32_t n = held < wa->doc_ends ? held : wa->doc_ends;
        if (n > 0) memcpy(wa->doclist, ends, sizeof(int32_t) * static_cast<size_t>(n));
        wa->doc_ends = n;
        // The binary search below and the positions given to insertAt both rely on ascending
        // order.
        hvk_SortInts(wa->doclist, n);
        wa->doclist_built = 1;
    }
    // Finds the first entry not below docno, which is either the number itself or the place to
    // insert it. With 3, 7, 9 a search for 8 ends at index 2, before the 9.
    int32_t lo = 0, hi = wa->doc_ends;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (wa->doclist[mid] < docno)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < wa->doc_ends && wa->doclist[lo] == docno) return 1;
    if (!listRoom(wa, wa->doc_ends + 1, 100, 2105, status)) return 0;
    insertAt(wa, lo, docno);
    return 0;
}

// Consecutive numbers extend the last range, so 5, 6, 7 are held as (5,7); a following 3 becomes a
// range (3,3) of its own and marks the ranges unsorted. Only the last range is tried, which keeps
// each call short.
void ownDocAdd(HvkWorkArea* wa, int32_t docno, HvkStatus* status) {
    try {
        if (wa->own_docs == nullptr) wa->own_docs = new HvkOwnDocs;
        auto& taken = wa->own_docs->taken;
        if (!taken.empty() && docno == taken.back().second + 1) {
            ++taken.back().second;
        } else {
            if (!taken.empty() && docno < taken.back().first) wa->own_docs->sorted = false;
            taken.emplace_back(docno, docno);
        }
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 2105);
    }
}

}  // namespace

// A number found in the buffer is not entered in own_docs a second time. Failure returns 0 just
// like a new number, so the caller has to look at status.
int32_t hvk_DocnoAdd(HvkWorkArea* wa, int32_t docno, HvkStatus* status) {
    const int32_t used = docnoAdd(wa, docno, status);
    if (used != 0 || hvk_Failed(status)) return used;
    ownDocAdd(wa, docno, status);
    return 0;
}

// Changes the run's range and own_docs but not doclist, so if the list were already built, the
// next search in docnoAdd would miss this number.
void hvk_DocnoAddOutside(HvkWorkArea* wa, int32_t docno, HvkStatus* status) {
    if (docno < wa->run_low) wa->run_low = docno;
    if (docno > wa->run_high) wa->run_high = docno;
    ownDocAdd(wa, docno, status);
}

// Numbers the run did not take are passed over without an error, and the list is created at the
// first match. Exceptions from the allocation and from the deletion list both end here as a status
// and do not reach the caller.
void hvk_OwnDocsDelete(HvkWorkArea* wa, int32_t n, const int32_t* docs, HvkStatus* status) {
    if (wa == nullptr || wa->own_docs == nullptr || docs == nullptr) return;
    std::vector<uint32_t> own;
    try {
        for (int32_t i = 0; i < n; ++i)
            if (wa->own_docs->holds(docs[i])) own.push_back(static_cast<uint32_t>(docs[i]));
        if (own.empty()) return;
        if (wa->own_docs->deleted == nullptr) wa->own_docs->deleted = new CHvkDelList;
        wa->own_docs->deleted->addDocs(own.data(), static_cast<uint32_t>(own.size()));
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 2105);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

void hvk_OwnDeletedSave(HvkWorkArea* wa, HvkIndexDesc* part, HvkStatus* status) {
    if (wa->own_docs == nullptr || wa->own_docs->deleted == nullptr) return;
    CHvkDelList* list = wa->own_docs->deleted;
    // Detached before the save, so that the HvkOwnDocs destructor does not delete the list too and
    // a second call finds nothing to save.
    wa->own_docs->deleted = nullptr;
    char dir[HVK_IDX_PATH], path[HVK_IDX_PATH];
    hvk_MakeIndexPath(dir, sizeof dir, part, HVK_K_DELDIR);
    hvk_MakeIndexPath(path, sizeof path, part, HVK_K_DEL);
    hvk_DelListSavePath(list, dir, path, status);
}

void hvk_PattDelimiter(HvkWorkArea* wa, int32_t dlmno, int32_t docno, int32_t pos, HvkStatus* status) {
    hvk_PattCharKey(wa, static_cast<uint16_t>(dlmno), docno, pos, status);
}

// Makes the same call as hvk_PattDelimiter, so the number alone tells a field mark from a
// delimiter. The cast maps a negative field number to the upper half of the range: -1 becomes
// 65535.
void hvk_PattFieldMark(HvkWorkArea* wa, int16_t fldno, int32_t docno, int32_t pos, HvkStatus* status) {
    hvk_PattCharKey(wa, static_cast<uint16_t>(fldno), docno, pos, status);
}

namespace {

// A part name longer than 63 characters is cut to fit the message, and a null name is shown as
// empty.
void show(HvkWorkArea* wa, const char* what) {
    char msg[64];
    snprintf(msg, sizeof msg, "%s", wa->part_name ? wa->part_name : "");
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    hvk_ShowProgress(&wa->timing, what, 1, 'N', wa->display);
}

// For cleanup, where a failed removal must not replace the status that the run is about to report.
void removeQuiet(HvkIndexDesc* d) {
    HvkStatus scratch{};
    hvk_PartRemoveFiles(d, &scratch);
}

/* Whether a live part of the index being extended is there, with its basic
 * information; a part that cannot be accessed fails the run (3/2302): it is
 * never taken for an absent one. */
bool livePart(HvkIndexDesc* d, HvkBasicInfo* info, HvkStatus* gsp) {
    d->formatFlags |= HVK_FMT_TAKE_INFO;
    return hvk_IndexCheckExists(d, info, gsp) == 'E' && gsp->retcode == 0;
}

/* The parts of the index kind being extended. The main part's key format
 * binds the run; the highest numbers in use bound its new documents. */
void existingParts(HvkWorkArea* wa, HvkStatus* gsp) {
    HvkBasicInfo mi;
    if (!livePart(&wa->desc[0], &mi, gsp)) return;
    wa->main_exists = 'E';
    wa->plain_kind = mi.specialKeys[0].kind;
    // The special key kinds are taken over from the main part before the comparison, so the new
    // part is written with the kinds the index already uses.
    for (int t = 0; t < HVK_SPECIAL_KEYS; ++t) wa->binfo.specialKeys[t].kind = mi.specialKeys[t].kind;
    hvk_BasicInfoCompare(&wa->binfo, &mi, gsp);
    if (gsp->retcode) return;
    // The list holds 16 entries, so a larger stored count is cut to 16 before the copy. The
    // parameters are updated along with binfo, which keeps the run and HVK_createIndexInfo in
    // agreement with the main part.
    uint8_t n = mi.specialNum > 16 ? 16 : mi.specialNum;
    wa->binfo.specialNum = n;
    memset(wa->binfo.special, 0, sizeof wa->binfo.special);
    memcpy(wa->binfo.special, mi.special, n);
    wa->cparm.special_alpha_num = n;
    memset(wa->cparm.special_alpha_list, 0, sizeof wa->cparm.special_alpha_list);
    memcpy(wa->cparm.special_alpha_list, mi.special, n);
    wa->curr_max = wa->main_max = mi.maxDoc;
    wa->exist_post_max = mi.maxPostDoc;
    wa->exist_group_fill = mi.groupFill;

    HvkBasicInfo si;
    // A supplementary part with a highest document below 0 holds no documents and counts as
    // absent; supp_exists stays 'N'.
    if (!livePart(&wa->desc[1], &si, gsp) || si.maxDoc < 0) return;
    wa->supp_exists = 'E';
    // The highest number in use comes from either part: main 100 and supplementary 140 give
    // curr_max 140, while main_max stays 100. The posting maximum and group fill below replace the
    // main part's values, since the supplementary part is then the one being extended.
    if (si.maxDoc > wa->curr_max) wa->curr_max = si.maxDoc;
    wa->exist_post_max = si.maxPostDoc;
    wa->exist_group_fill = si.groupFill;
    wa->supp_var_keys = si.varKeys;
}

}  // namespace

// Leaves out 4 and 9, the work-file sets. The number encodes both properties: 7 is sub-part 7 / 5
// = 1 and generation 7 % 5 = 2. The status must be clear on entry, because the loop stops on any
// code it finds there.
void hvk_WorkPartDescsSet(HvkWorkArea* wa, const char* idxname, const char* dir, const char* letters,
                          const char* partName, HvkStatus* status) {
    for (int n : {0, 1, 2, 3, 5, 6, 7, 8}) {
        hvk_IndexDescSet(&wa->desc[n], idxname, dir, 0, static_cast<uint8_t>(n / 5), letters, partName,
                         status);
        wa->desc[n].generation = n % 5;
        if (status->retcode != 0) return;
    }
}

// The two arrays are parallel: each live part stands at the same index as its replacement, 0 with
// 2, 1 with 3, 5 with 7 and 6 with 8. The descriptors must be named before this is called.
void hvk_WorkLeftoversRemove(HvkWorkArea* wa, HvkStatus* status) {
    HvkIndexDesc* const live[4] = {&wa->desc[0], &wa->desc[1], &wa->desc[5], &wa->desc[6]};
    HvkIndexDesc* const fresh[4] = {&wa->desc[2], &wa->desc[3], &wa->desc[7], &wa->desc[8]};
    hvk_PartLeftoversRemove(live, fresh, status);
}

// Does its work in a fixed order: check parameters, build the basic information, allocate, name
// the parts, clear leftovers, read the live parts, then choose and prepare the target. The handle
// is given out after the last step, so on any failure the caller gets null and has nothing to
// release.
void HVK_createIndexInit(HvkWorkArea** cwpp, const char* idxname, const char* outdir, const char* letters,
                         const char* partname, const char* wrkdir, uint8_t operation, uint8_t batchonline,
                         const HvkIndexInfo* cparm, const HvkSysParm* sysp, int32_t* currmaxdoc,
                         HvkStatus* gsp) {
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "HVK_createIndexInit start", "", 0);
        hvk_TraceFlush();
    }
    memset(gsp, 0, sizeof *gsp);
    *cwpp = nullptr;
    HvkWorkArea* wa = hvk_WorkAreaNew(HVK_CREATE_TAG);
    if (wa == nullptr) return (void)hvk_Fail(gsp, HVK_RC_MEMORY, 2101);
    // An rc of 0 means that gsp already holds the failure. The release reports into a scratch
    // status to keep that failure, and frees wa, so each use must return at once. Before the
    // descriptors are named their index names are empty, and the release then removes no files.
    auto failEnd = [&](int32_t rc, int32_t ec) {
        if (rc) hvk_Fail(gsp, rc, ec);
        HvkStatus scratch{};
        hvk_ReleaseAll(wa, &scratch);
        *cwpp = nullptr;
        if (hvk_TraceOn()) {
            hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "HVK_createIndexInit error end", gsp,
                          12);
            hvk_TraceFlush();
        }
    };
    wa->part_name = partname;
    if (operation != 'N' && operation != 'A') return failEnd(HVK_RC_PARAM, 4);
    if (batchonline != 'B' && batchonline != 'O') return failEnd(HVK_RC_PARAM, 5);
    // A pattern's head record has six bytes for the key, so 3 characters of 2 bytes fit and 4 do
    // not.
    int16_t fixed = static_cast<int16_t>(cparm->ngram_len * cparm->cell_size);
    if (fixed < 1 || fixed > 6) return failEnd(HVK_RC_PARAM, 6);
    // An aux_len of 0 selects 3 head units. Their bytes are bound by six as well: 3 units of 2
    // bytes pass, 4 units fail.
    int16_t heads = cparm->aux_len == 0 ? 3 : cparm->aux_len;
    if (heads < 1 || heads * cparm->unit_size > 6) return failEnd(HVK_RC_PARAM, 39);

    HvkSysSettings set{};
    int32_t group = 0;
    hvk_SysFileRead(static_cast<char>(batchonline), sysp, &set, cparm->vvglength, &group);
    wa->operation = operation;
    wa->display = set.display == 'D' ? 'D' : 'N';
    wa->line6 = static_cast<char>(set.sysswitch);
    wa->batchonline = static_cast<char>(batchonline);
    wa->cparm = *cparm;

    // The image that describes the new part. For an extension, existingParts compares it with the
    // live main part, so it has to be complete before that call.
    HvkBasicInfo& b = wa->binfo;
    memset(&b, 0, sizeof b);
    memcpy(b.version, HVK_VERSION_TAG, 4);
    b.keyChars = cparm->ngram_len;
    b.headUnits = heads;
    b.cellSize = cparm->cell_size;
    b.keyUnit = cparm->unit_size;
    memcpy(b.format, cparm->format, 4);
    b.codepage = cparm->codepage;
    b.purpose = cparm->purpose;
    b.disable = cparm->disable;
    b.wordRule = cparm->word_rule;
    b.parmInt = cparm->zero1;
    // A value of -1 asks for the default in this and the following block parameters. A threshold
    // of 0 leaves the block fields at zero and their parameters unchecked.
    int16_t thr = cparm->block_threshold == -1 ? 1500 : cparm->block_threshold;
    if (thr < -1) return failEnd(HVK_RC_PARAM, 2103);
    b.blockThreshold = thr;
    if (thr != 0) {
        b.blockParam2 = cparm->block_rsv2 == -1 ? 4 : cparm->block_rsv2;
        int16_t bs = cparm->block_size == -1 ? 4 : cparm->block_size;
        if (bs != 4 && bs != 8 && bs != 16) return failEnd(HVK_RC_PARAM, 2104);
        b.blockSize = bs;
        // Sizes 4 and 8 get a length of 32, size 16 gets 64.
        b.blockLength = bs < 16 ? 32 : 64;
    }
    b.stopList = cparm->stopword;
    b.specialNum = cparm->special_alpha_num;
    if (b.specialNum > 0) memcpy(b.special, cparm->special_alpha_list, 16);
    b.maxPostDoc = -1;
    wa->key_chars = cparm->ngram_len;
    wa->head_units = heads;
    wa->cell_size = cparm->cell_size;
    wa->unit_size = cparm->unit_size;
    wa->fixed_len = fixed;
    show(wa, " Start...");

    int32_t pool = set.poolsize;
    // Gives the run its share of the pool: of 1000 bytes, case 1 leaves 23 * 28 = 644, case 2 also
    // 644 and case 4 leaves 33; other values keep the whole pool. Case 1 divides before it
    // multiplies, so the product cannot overflow.
    switch (cparm->parts) {
        case 1:
            pool = pool / 42 * 28;
            break;
        case 2:
            pool = static_cast<int32_t>(static_cast<float>(pool) * 0.6440678f);
            break;
        case 4:
            pool = static_cast<int32_t>(static_cast<float>(pool) * 0.03389831f);
            break;
        default:
            break;
    }
    hvk_CreateBuffersAlloc(wa, pool, set.growth, gsp);
    if (gsp->retcode) return failEnd(0, 0);
    hvk_MergeLevelsAlloc(wa, gsp);
    if (gsp->retcode) return failEnd(0, 0);

    snprintf(wa->workdir, sizeof wa->workdir, "%s", wrkdir ? wrkdir : "");
    static const int32_t gens[5] = {HVK_GEN_MAIN, HVK_GEN_SUPP, HVK_GEN_NEW_MAIN, HVK_GEN_NEW_SUPP,
                                    HVK_GEN_WORK};
    // Descriptors 0 to 4 are the five generations of the first sub-part and 5 to 9 those of the
    // vocabulary. The last of each five lies in the work directory, the others in the output
    // directory.
    for (int n = 0; n < 10; ++n) {
        HvkIndexDesc& d = wa->desc[n];
        memset(&d, 0, sizeof d);
        hvk_IndexDescSet(&d, idxname, n % 5 == 4 ? wa->workdir : outdir, 0, static_cast<uint8_t>(n / 5),
                         letters, partname, gsp);
        if (gsp->retcode) return failEnd(0, 0);
        d.generation = gens[n % 5];
    }
    // Comes before the deletion lists are opened and the live parts are read, so that both see the
    // state after leftovers are settled.
    hvk_WorkLeftoversRemove(wa, gsp);
    if (gsp->retcode) return failEnd(0, 0);
    for (int n : {0, 1}) {
        wa->desc[n].delList = hvk_DelListOpen(&wa->desc[n], 0, gsp);
        if (gsp->retcode) return failEnd(0, 0);
    }

    if (operation == 'A') {
        existingParts(wa, gsp);
        if (gsp->retcode) return failEnd(0, 0);
    }
    // Without a main part an extension goes on as a new index: no existing documents are loaded
    // below, and the highest number in use stays -1.
    if (wa->main_exists != 'E') wa->operation = 'N';
    *currmaxdoc = wa->curr_max;
    // A new index is written under the new supplementary descriptor too; at the commit
    // HVK_createIndexTerm moves it to the main or the supplementary place, depending on whether a
    // main part exists.
    if (wa->main_exists != 'E') {
        wa->target = &wa->desc[3];
        if (wa->binfo.blockThreshold != 0) wa->target->formatFlags |= HVK_FMT_NEW_BLOCK;
    } else if (wa->supp_exists == 'E' && wa->batchonline == 'O' && wa->supp_var_keys > 0 &&
               wa->binfo.format[3] == 0) {
        // An online extension of a supplementary part with variable keys writes to the work-file
        // set, and live_supp stays null. In the other cases with such a part, live_supp names it
        // for the finish to take in.
        wa->target = &wa->desc[4];
    } else {
        wa->target = &wa->desc[3];
        if (wa->supp_exists == 'E') wa->live_supp = &wa->desc[1];
    }
    wa->run_low = HVK_NO_DOC;
    wa->run_high = -1;
    wa->doc_open = -1;
    wa->prev_flush_doc = -1;
    // Old files under the target's name go before its directories are made, so the run starts on
    // an empty part.
    hvk_PartRemoveFiles(wa->target, gsp);
    if (gsp->retcode) return failEnd(0, 0);
    memset(gsp, 0, sizeof *gsp);
    hvk_PartDirsMake(wa->target, gsp);
    if (gsp->retcode) return failEnd(0, 0);
    if (wa->operation == 'A') {
        HvkStatus st{};
        HvkIndexInfo scratch;
        memset(&scratch, 0, sizeof scratch);
        hvk_ExistingDocsLoad(&wa->existing, idxname, outdir, letters, partname, &scratch, &st);
        // A missing index is no failure here. The separate status keeps that code out of gsp,
        // which the caller would otherwise read as a failed begin.
        if (st.retcode != 0 && st.retcode != HVK_RC_NOINDEX) {
            *gsp = st;
            return failEnd(0, 0);
        }
    }
    *cwpp = wa;
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "HVK_createIndexInit end", cwpp,
                      sizeof *cwpp);
        hvk_TraceFlush();
    }
}

void HVK_createIndexInfo(HvkWorkArea* cwp, HvkIndexInfo* cparmp, HvkStatus* gsp) {
    // The tag is compared so that a work area of another kind of run, such as a merge, is refused.
    if (cwp == nullptr || strcmp(cwp->tag, HVK_CREATE_TAG) != 0)
        return (void)hvk_Fail(gsp, HVK_RC_HANDLE, 12);
    memset(cparmp, 0, sizeof *cparmp);
    const HvkIndexInfo& c = cwp->cparm;
    // Most values come from binfo and not from the caller's parameters, because an extension may
    // have taken some over from the main part. The marks have no place in binfo and are copied
    // from cparm.
    hvk_IndexInfoFromBasic(&cwp->binfo, cparmp);
    cparmp->unit_size = cwp->unit_size;
    cparmp->cell_mark = c.cell_mark;
    cparmp->set_mark = c.set_mark;
    cparmp->test_mark = c.test_mark;
    cparmp->special_alpha_num = cwp->binfo.specialNum;
    memcpy(cparmp->special_alpha_list, cwp->binfo.special, 16);
}

// Removes the new parts and the work-file sets but leaves the live descriptors 0, 1, 5 and 6
// alone. It can therefore follow a commit, a cancel or a failure alike: after a commit the new
// part has already left its temporary place. wa is freed, so the messages and timing come before
// that.
void hvk_ReleaseAll(HvkWorkArea* wa, HvkStatus* gsp) {
    if (wa == nullptr) return;
    HvkStatus scratch{};
    hvk_ExistingDocsFree(wa->existing, &scratch);
    wa->existing = nullptr;
    hvk_WorkBuffersFree(wa);
    hvk_MergeLevelsFree(wa);
    // The work-file sets go too: nothing of the run stays in the work
    // directory.
    for (int n : {2, 3, 4, 7, 8, 9})
        if (wa->desc[n].indexName[0]) removeQuiet(&wa->desc[n]);
    show(wa, " End");
    hvk_PrintTiming(&wa->timing, wa->display);
    free(wa);
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "RELEASE ALL", gsp, 12);
        hvk_TraceFlush();
    }
}

// Any non-null handle is invalid after this call, whatever the status says. The tests run from the
// cancel to the full commit, and each later branch relies on the earlier ones having been ruled
// out.
void HVK_createIndexTerm(HvkWorkArea* wa, uint8_t proc, HvkStatus* gsp) {
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "HVK_createIndexTerm", "", 0);
        hvk_TraceFlush();
    }
    memset(gsp, 0, sizeof *gsp);
    if (wa == nullptr) return (void)hvk_Fail(gsp, HVK_RC_HANDLE, 12);
    HvkStatus closing{};
    // The extended index's document numbers are released before any part is moved. A failure here
    // stops a commit, but not a cancel.
    hvk_ExistingDocsFree(wa->existing, &closing);
    wa->existing = nullptr;
    // Names under which the old parts wait during the swap: M and S for the main and supplementary
    // part, M1 and S1 for their vocabulary sub-parts.
    HvkIndexDesc M = hvk_IndexDescAside(&wa->desc[0], HVK_GEN_OLD_MAIN);
    HvkIndexDesc S = hvk_IndexDescAside(&wa->desc[1], HVK_GEN_OLD_SUPP);
    HvkIndexDesc M1 = hvk_IndexDescAside(&wa->desc[5], HVK_GEN_OLD_MAIN);
    HvkIndexDesc S1 = hvk_IndexDescAside(&wa->desc[6], HVK_GEN_OLD_SUPP);
    HvkIndexDesc* d = wa->desc;
    const bool hasMain = wa->main_exists == 'E';
    if (proc == 'C') {
        // Only what the run wrote is removed, together with its new deletion lists; the live parts
        // stay as they were.
        for (int n : {2, 3, 7, 8}) removeQuiet(&d[n]);
        hvk_DelListsRemove(&d[2], &d[3], gsp);
        hvk_StatusKeepFirst(gsp, &closing);
        show(wa, "Canceled");
    } else if (closing.retcode) {
        *gsp = closing;  // no commit; what the run wrote goes with the release
    } else if (proc != 'G') {
        hvk_Fail(gsp, HVK_RC_PARAM, 11);
    } else if (wa->finish_mark == 0 && (wa->sections_written == 'Y' || hasMain)) {
        // A run that was never finished: committing it would drop the live
        // supplementary part without a successor, or the deletion lists
        // that the finish writes.
        hvk_Fail(gsp, HVK_RC_CALLSEQ, 2122);
    } else if (wa->sections_written != 'Y') {
        // A finished run without sections has no new part to place. With no main part either, all
        // four live descriptors are emptied, then their deletion lists; the first failure ends the
        // sequence.
        if (!hasMain) {
            // Nothing of this index kind remains.
            for (int n : {0, 1, 5, 6})
                if (hvk_PartRemoveFiles(&d[n], gsp) != 0) break;
            if (gsp->retcode == 0) hvk_DelListsRemove(&d[0], &d[1], gsp);
        } else {
            // Only the deletion lists change.
            hvk_DelListMove(&d[0], &M, gsp);
            if (gsp->retcode == 0) hvk_DelListMove(&d[2], &d[0], gsp);
            if (gsp->retcode == 0) hvk_DelListsRemove(&M, &S, gsp);
        }
    } else {
        // The loop runs once and serves as a common exit: any failed step breaks out past the
        // later ones, so the old parts are not removed unless the new part is in place.
        do {
            if (hvk_PartRemoveFiles(&d[4], gsp) != 0) break;
            if (hvk_PartRemoveFiles(&d[9], gsp) != 0) break;
            hvk_PartDirMove(&d[1], &S, gsp);
            if (gsp->retcode) break;
            if (!hasMain) {
                // Has to come before the moves: the vocabulary files are read at their live place,
                // which the next step empties, and the copy in the new part then travels with it.
                if (wa->finish_mark == 'N' && hvk_PartCopyFiles(&d[5], &d[8], gsp) != 0) break;
                hvk_PartDirMove(&d[0], &M, gsp);
                if (gsp->retcode) break;
                hvk_DelListMove(&d[0], &M, gsp);
                if (gsp->retcode) break;
                // Without a main part the new part becomes the main one, and its deletion list
                // follows it. The old files under M and M1 go after both moves have succeeded.
                hvk_PartDirMove(&d[3], &d[0], gsp);
                if (gsp->retcode) break;
                hvk_DelListMove(&d[3], &d[0], gsp);
                if (gsp->retcode) break;
                if (hvk_PartRemoveFiles(&M, gsp) != 0) break;
                if (hvk_PartRemoveFiles(&M1, gsp) != 0) break;
            } else {
                // The live supplementary part's vocabulary index serves the
                // new one unchanged.
                if (wa->finish_mark == 'N') {
                    hvk_PartDirsMake(&d[8], gsp);
                    // Reads from S1 and not from the live descriptor, because the supplementary
                    // part was moved aside at the start of the sequence. The copy must be made
                    // before the new part moves into place.
                    if (hvk_PartCopyFiles(&S1, &d[8], gsp) != 0) break;
                }
                hvk_DelListMove(&d[1], &S, gsp);
                if (gsp->retcode) break;
                // With a main part present the new part replaces the supplementary one, and the
                // main part's files are not touched.
                hvk_PartDirMove(&d[3], &d[1], gsp);
                if (gsp->retcode) break;
                hvk_DelListMove(&d[3], &d[1], gsp);
                if (gsp->retcode) break;
            }
            hvk_DelListsRemove(&M, &S, gsp);
            if (gsp->retcode) break;
            if (hvk_PartRemoveFiles(&S, gsp) != 0) break;
            if (hvk_PartRemoveFiles(&S1, gsp) != 0) break;
            hvk_DelListsRemove(&M, &S, gsp);
        } while (false);
    }
    // The release gets a status of its own, so gsp still tells how the commit or cancel ended.
    HvkStatus scratch{};
    hvk_ReleaseAll(wa, &scratch);
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "HVK_createIndexTerm end", gsp, 12);
        hvk_TraceFlush();
    }
}
