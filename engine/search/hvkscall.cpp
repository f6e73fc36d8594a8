/* Search entry points: the ranking request and HVKsearchIndex_Release. */
#include "hvkscall.h"

#include <stdlib.h>
#include <string.h>

#include "hvkframe.h"
#include "hvkopen.h"
#include "hvkstatus.h"

// Turns a caller's ranking settings into a checked request, and frees the open index behind a
// search handle. The request only borrows the caller's array, callback and parameter pointers, so
// these must stay valid until the search has ended.
#define LOC HVK_LOC("hvkscall.cpp")

int32_t hvk_RankRequestMake(const HvkRankInfo* rinfp, HvkRankRequest* req, float** defaults,
                            HvkStatus* status) {
    memset(req, 0, sizeof *req);
    *defaults = nullptr;
    auto fail = [&](int32_t rc, int32_t ec) {
        if (status->retcode == 0) hvk_StatusSet(status, rc, ec, nullptr, nullptr, 0);
        return status->retcode;
    };
    if (rinfp->rankcount < 0) return fail(HVK_RC_PARAM, 1104);
    // Option bits 0x02, 0x04, 0x08, 0x40 and 0x80 need a callback; 0x01, 0x10 and 0x20 pass
    // without one.
    if ((rinfp->weight_option & 0xce) != 0 && rinfp->rank_callback == nullptr)
        return fail(HVK_RC_PARAM, 1105);
    uint8_t way = rinfp->howto_operate;
    if (way == 0) way = 'S';
    if (way != 'S' && way != 'F' && way != 'P') return fail(HVK_RC_PARAM, 1106);
    int32_t count = rinfp->rankcount;
    // Zero asks for no limit and becomes 0x7fffffff, which is refused together with a rankdoc
    // array.
    if (count == 0) {
        if (rinfp->rankdoc != nullptr) return fail(HVK_RC_PARAM, 1713);
        count = 0x7fffffff;
    }
    const float* prox = rinfp->rank_param;
    if (prox == nullptr) {
        // The request and *defaults share this block, so it may be freed only after the request's
        // last use.
        float* block = static_cast<float*>(malloc(2 * sizeof(float)));
        if (block == nullptr) return fail(HVK_RC_MEMORY, 1776);
        block[0] = 0.2f;
        block[1] = 0.5f;
        *defaults = block;
        prox = block;
    }
    req->flags = rinfp->weight_option;
    req->way = way;
    req->rankdoc = rinfp->rankdoc;
    req->rankcount = count;
    req->callback = rinfp->rank_callback;
    req->prox = prox;
    return 0;
}

HVK_CAPI void HVKsearchIndex_Release(void** search_handle_ptr, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchIndex_Release start", "HVKsearchIndex_Release end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "search_handle_ptr", search_handle_ptr);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        if (search_handle_ptr == nullptr) return;
        auto** pp = reinterpret_cast<HvkOpenIndex**>(search_handle_ptr);
        // The caller's pointer is nulled afterwards, so a second release finds nothing to free.
        if (*pp != nullptr) hvk_IndexFreeForSearch(pp, gsp);
        *pp = nullptr;
        f.end(LOC);
        f.endStatus(LOC);
    });
}
