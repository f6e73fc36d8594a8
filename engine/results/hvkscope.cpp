#include "hvkscope.h"

#include <stdlib.h>
#include <string.h>

#include "hvkqsort.h"
#include "hvkrhdl.h"
#include "hvkstatus.h"

namespace {

struct DocIndex {
    int32_t index;
    int32_t doc;
};

// The result handle clears the status it is given: its failures reach the
// caller's record only where that holds none yet.
void keep(HvkStatus* status, const HvkStatus& st) {
    if (st.retcode != 0) hvk_StatusKeepFirst(status, &st);
}

void closeCopy(HvkScope* sc, HvkStatus* status) {
    HvkStatus st{};
    hvk_ResultClose(sc->set, &st);
    keep(status, st);
}

// The document at index of the result (-1: its next one) into *doc: 1, or
// 0 at the result's end, -1 on a failure (kept in status).
int docAt(HvkScope* sc, int32_t index, int32_t* doc, HvkStatus* status) {
    HvkResultEntry* e = nullptr;
    int32_t occ = 0;
    HvkStatus st{};
    hvk_ResultLookDoc(sc->set, index, &e, &occ, nullptr, &st);
    if (st.retcode == HVK_RC_END_OF_RESULT) return 0;
    if (st.retcode != 0) {
        keep(status, st);
        return -1;
    }
    *doc = e[0].doc;
    return 1;
}

// The order array: the result's document indexes by ascending document
// number (numbers are unique within a result). Documents the result ends
// before n are left out.
bool buildOrder(HvkScope* sc, int32_t n, HvkStatus* status) {
    size_t want = n > 0 ? (size_t)n : 1;
    auto* pairs = static_cast<DocIndex*>(malloc(sizeof(DocIndex) * want));
    if (pairs == nullptr) return hvk_Fail(status, HVK_RC_MEMORY, 289);
    int32_t got = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t doc = 0;
        const int r = docAt(sc, i, &doc, status);
        if (r == 0) break;
        if (r < 0) {
            free(pairs);
            return false;
        }
        pairs[got++] = DocIndex{i, doc};
    }
    hvk_QuickSort(pairs, got, [](const DocIndex& a, const DocIndex& b) { return a.doc < b.doc; });
    sc->order = static_cast<int32_t*>(malloc(sizeof(int32_t) * want));
    if (sc->order == nullptr) {
        free(pairs);
        return hvk_Fail(status, HVK_RC_MEMORY, 290);
    }
    for (int32_t i = 0; i < got; ++i) sc->order[i] = pairs[i].index;
    sc->orderCount = got;
    free(pairs);
    return true;
}

}  // namespace

void hvk_ScopeLoad(HvkResult* scope, HvkScope* sc, HvkStatus* status) {
    memset(sc, 0, sizeof *sc);
    sc->cur = -1;
    auto* src = scope != nullptr ? static_cast<const HvkResultSet*>(scope->res_handle) : nullptr;
    if (src == nullptr) {
        sc->end = 'Y';
        return;
    }
    sc->copy = *src;
    // The caller's cursor (open file, buffers, positions) stays the caller's.
    sc->copy.spill_file = nullptr;
    sc->copy.cursor_buf = nullptr;
    sc->copy.window = nullptr;
    sc->copy.cur_hit = sc->copy.cur_doc = 0;
    sc->copy.win_first_hit = sc->copy.win_end_hit = sc->copy.win_first_doc = sc->copy.win_end_doc = 0;
    sc->set = &sc->copy;
    HvkStatus st{};
    hvk_ResultOpen(sc->set, &st);
    if (st.retcode != 0) {
        keep(status, st);
        return hvk_ScopeClose(sc, status);
    }
    if (scope->res_flags & 0x80) return;
    if (!buildOrder(sc, scope->result_docnum, status)) return hvk_ScopeClose(sc, status);
    // Back to the start: the lookups moved the copy's cursor.
    closeCopy(sc, status);
    hvk_ResultOpen(sc->set, &st);
    if (st.retcode != 0) {
        keep(status, st);
        hvk_ScopeClose(sc, status);
    }
}

int32_t hvk_ScopeNext(HvkScope* sc, int32_t target, HvkStatus* status) {
    if (sc->end == 'Y') return -1;
    if (sc->cur >= target) return sc->cur;
    for (;;) {
        int32_t index = -1;  // without an order: the result's next document
        if (sc->order != nullptr) {
            if (sc->orderPos >= sc->orderCount) {
                sc->end = 'Y';
                return -1;
            }
            index = sc->order[sc->orderPos++];
        }
        const int r = docAt(sc, index, &sc->cur, status);
        if (r == 0) sc->end = 'Y';
        if (r <= 0) return -1;
        if (sc->cur >= target) return sc->cur;
    }
}

void hvk_ScopeClose(HvkScope* sc, HvkStatus* status) {
    if (sc == nullptr) return;
    if (sc->set != nullptr) closeCopy(sc, status);
    sc->set = nullptr;
    free(sc->order);
    sc->order = nullptr;
    sc->orderCount = sc->orderPos = 0;
    sc->end = 'Y';
}
