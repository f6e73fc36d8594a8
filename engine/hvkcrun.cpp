#include "hvkcrun.h"

#include <stdlib.h>
#include <string.h>

#include "hvkpatt.h"
#include "hvkstatus.h"
#include "hvkstop.h"

namespace {

void fail(HvkStatus* st, int32_t rc, int32_t ec) { hvk_StatusSet(st, rc, ec, nullptr, nullptr, 0); }

bool listRoom(HvkWorkArea* wa, int32_t need, int32_t grow, int32_t ec, HvkStatus* status)
{
    if (need <= wa->doclist_cap) return true;
    int32_t cap = need + grow;
    auto* l = static_cast<int32_t*>(realloc(wa->doclist, sizeof(int32_t) * static_cast<size_t>(cap)));
    if (l == nullptr) {
        fail(status, HVK_RC_MEMORY, ec);
        return false;
    }
    wa->doclist = l;
    wa->doclist_cap = cap;
    return true;
}

void insertAt(HvkWorkArea* wa, int32_t at, int32_t docno)
{
    int32_t n = wa->doc_ends;
    if (at < n) memmove(wa->doclist + at + 1, wa->doclist + at, sizeof(int32_t) * static_cast<size_t>(n - at));
    wa->doclist[at] = docno;
}

void charKeyRecord(HvkWorkArea* wa, uint16_t number, int32_t docno, int32_t pos, HvkStatus* status)
{
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if (pos < 1 || pos > HVK_DOCLEN_MAX) {
        fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    if ((wa->patt_limit - wa->patt_fill) < HVK_PATT_SIZE && hvk_PattMakeRoom(wa, docno, 1, 'D', status) != 0)
        return;
    auto* rec = reinterpret_cast<HvkPattern*>(wa->patt_fill);
    memset(rec, 0, sizeof *rec);
    rec->b[0] = 'D';
    rec->b[1] = static_cast<uint8_t>(number >> 8);
    rec->b[2] = 14;
    rec->b[3] = static_cast<uint8_t>(number);
    rec->b[4] = 14;
    rec->b[7] = ')';
    memcpy(rec->b + 8, &docno, 4);
    memcpy(rec->b + 12, &pos, 4);
    rec->b[16] = 1;
    wa->patt_fill += HVK_PATT_SIZE;
    if (docno < wa->buf_high) wa->out_of_order = 1;
    if (docno > wa->buf_high) wa->buf_high = docno;
    if (docno < wa->buf_low) wa->buf_low = docno;
}

}  // namespace

HvkWorkArea* hvk_WorkAreaNew(const char* tag)
{
    auto* wa = static_cast<HvkWorkArea*>(calloc(1, sizeof(HvkWorkArea)));
    if (wa == nullptr) return nullptr;
    if (tag) strncpy(wa->tag, tag, sizeof wa->tag - 1);
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_open = -1;
    wa->prev_flush_doc = -1;
    wa->plain_kind = 'D';
    wa->run_low = HVK_NO_DOC;
    wa->run_high = -1;
    wa->display = 'N';
    wa->cell_size = 2;
    wa->unit_size = 2;
    wa->key_chars = 2;
    wa->head_units = 3;
    wa->fixed_len = 4;
    return wa;
}

void hvk_CreateBuffersAlloc(HvkWorkArea* wa, int32_t pool, int32_t step, HvkStatus* status)
{
    int32_t size = pool / HVK_PATT_SIZE * HVK_PATT_SIZE;
    if (size < HVK_PATT_SIZE) size = HVK_PATT_SIZE;
    wa->patt_start = static_cast<uint8_t*>(malloc(static_cast<size_t>(size)));
    if (wa->patt_start == nullptr) {
        fail(status, HVK_RC_MEMORY, 519);
        return;
    }
    wa->patt_limit = wa->patt_start + size;
    wa->patt_fill = wa->patt_start;
    wa->patt_size = size;
    wa->patt_step = step > 0 ? step / HVK_PATT_SIZE * HVK_PATT_SIZE : 0;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
    wa->doc_open = -1;
}

void hvk_WorkBuffersFree(HvkWorkArea* wa)
{
    if (wa == nullptr) return;
    free(wa->patt_start);
    wa->patt_start = wa->patt_limit = wa->patt_fill = nullptr;
    free(wa->sort);
    wa->sort = nullptr;
    wa->sort_cap = 0;
    free(wa->doclist);
    wa->doclist = nullptr;
    wa->doclist_cap = 0;
    hvk_StopListsFree(wa);
}

void hvk_WorkAreaFree(HvkWorkArea* wa)
{
    if (wa == nullptr) return;
    hvk_WorkBuffersFree(wa);
    free(wa);
}

void hvk_DocStateSet(HvkWorkArea* wa, int32_t docno, int32_t lastpos, int32_t words)
{
    wa->doc_open = docno;
    wa->doc_lastpos = lastpos;
    wa->doc_words = words;
}

void hvk_DocStateGet(const HvkWorkArea* wa, int32_t* docno, int32_t* lastpos, int32_t* words)
{
    if (docno) *docno = wa->doc_open;
    if (lastpos) *lastpos = wa->doc_lastpos;
    if (words) *words = wa->doc_words;
}

int32_t hvk_DocnoAdd(HvkWorkArea* wa, int32_t docno, HvkStatus* status)
{
    if (docno < wa->run_low) {
        if (wa->doclist_built) {
            if (!listRoom(wa, wa->doc_ends + 1, 100, 2105, status)) return 0;
            insertAt(wa, 0, docno);
        }
        wa->run_low = docno;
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
    if (!wa->out_of_order && (docno < wa->buf_low || docno > wa->buf_high)) return 0;
    if (!wa->doclist_built) {
        if (wa->doclist == nullptr || wa->doclist_cap < wa->doc_ends + 1) {
            free(wa->doclist);
            wa->doclist_cap = 0;
            wa->doclist = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(wa->doc_ends + 100)));
            if (wa->doclist == nullptr) {
                fail(status, HVK_RC_MEMORY, 2106);
                return 0;
            }
            wa->doclist_cap = wa->doc_ends + 100;
        }
        int32_t n = 0;
        auto* p = reinterpret_cast<const HvkPattern*>(wa->patt_start);
        auto* end = reinterpret_cast<const HvkPattern*>(wa->patt_fill);
        while (p < end && n < wa->doc_ends) {
            uint32_t recs = p->b[0] == 'V' && p->b[7] > 0 ? p->b[7] : 1;
            if (p->b[0] != 'V' && p->b[0] != 'C' && p->b[7] == HVK_PATT_DOCEND) {
                int32_t d;
                memcpy(&d, p->b + 8, 4);
                wa->doclist[n++] = d;
            }
            p += recs;
        }
        wa->doc_ends = n;
        hvk_SortInts(wa->doclist, n);
        wa->doclist_built = 1;
    }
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

void hvk_PattDelimiter(HvkWorkArea* wa, int32_t dlmno, int32_t docno, int32_t pos, HvkStatus* status)
{
    charKeyRecord(wa, static_cast<uint16_t>(dlmno), docno, pos, status);
}

void hvk_PattFieldMark(HvkWorkArea* wa, int16_t fldno, int32_t docno, int32_t pos, HvkStatus* status)
{
    charKeyRecord(wa, static_cast<uint16_t>(fldno), docno, pos, status);
}
