/*
 * Reads the marks of one document at a time and keeps them in order, so an index into the kept
 * array is also the number of marks passed. hvk_MarkListSeek chooses the document and empties the
 * array when it changes. hvk_MarkListAbove then reads on only as far as its question needs.
 */
#include "hvkdmark.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

void hvk_MarkListInit(HvkMarkList* m, const HvkKeyRec* key) {
    memset(m, 0, sizeof *m);
    hvk_ListReaderInit(&m->reader, key, 0);
    m->doc = -1;
    m->asked = -1;
}

int hvk_MarkListSeek(HvkMarkList* m, HvkIndexDesc* d, int32_t doc, HvkStatus* status) {
    if (doc == m->doc) return 1;
    HvkListReader& r = m->reader;
    // After a request for 7, a request for 4 starts the reader over while 9 steps on. The key is
    // copied out because it lies in the reader being reset.
    if (doc < m->asked) {
        HvkKeyRec key = r.key;
        if (hvk_ListReaderReset(&r, &key, 0, status) != 0) return 0;
    }
    m->asked = doc;
    m->doc = -1;
    m->count = 0;
    m->done = 0;
    if (r.doc < doc) hvk_ListReaderNextDoc(d, &r, doc, status);
    if (status->retcode != 0 || r.docEnd == 'Y' || r.doc != doc) return 0;
    m->doc = doc;
    return 1;
}

int32_t hvk_MarkListAbove(HvkMarkList* m, HvkIndexDesc* d, int32_t p, int32_t errcode, HvkStatus* status) {
    // With 5, 9, 9, 14 kept and p = 9 the search gives 3: both nines count as passed.
    if (m->count > 0 && m->pos[m->count - 1] > p) {
        // Kept already: the first kept position above p.
        int32_t lo = 0, hi = m->count - 1;
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (m->pos[mid] > p)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }
    HvkListReader& r = m->reader;
    while (!m->done) {
        // Target 0 yields the very next position, so none goes uncounted.
        hvk_ListReaderNextPos(d, &r, 0, status);
        if (status->retcode != 0) return m->count;
        if (r.posEnd == 'Y') {
            m->done = 1;
            break;
        }
        if (m->count == m->cap) {
            int32_t cap = m->cap == 0 ? 16 : m->cap * 2;
            auto* grown =
                static_cast<int32_t*>(hvk_SearchRealloc(m->pos, sizeof(int32_t) * static_cast<size_t>(cap)));
            if (grown == nullptr) {
                hvk_StatusSet(status, HVK_RC_MEMORY, errcode, nullptr, nullptr, 0);
                return m->count;
            }
            m->pos = grown;
            m->cap = cap;
        }
        m->pos[m->count++] = r.pos;
        // The positions kept earlier are all at or below p here, so the one just added is the
        // first above it.
        if (r.pos > p) return m->count - 1;
    }
    return m->count;
}

void hvk_MarkListRelease(HvkMarkList* m, HvkStatus* status) {
    hvk_ListReaderFreeAux(&m->reader);
    hvk_ListReaderClose(&m->reader, status);
    hvk_SearchFree(m->pos);
    m->pos = nullptr;
    m->count = m->cap = 0;
    m->doc = -1;
    m->done = 0;
}
