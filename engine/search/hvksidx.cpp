/* The search entry point HVKsearchIndex: argument checks, the index open,
 * the condition's preparation and compilation, the retrieval and the
 * clean-up.
 *
 * Result files and the frequency file are created by the engine in the
 * work directory (outdir): their names must be bare names, and a search
 * that writes a file needs a work directory. */
#include <stdlib.h>
#include <string.h>

#include "hvkframe.h"
#include "hvkpath.h"
#include "hvkscall.h"
#include "hvkscomp.h"
#include "hvksdrv.h"
#include "hvksrch.h"
#include "hvkstatus.h"
#include "hvkstrc.h"

#define LOC HVK_LOC("hvkhcall")

namespace {

// The argument checks before anything is opened.
void checkArgs(const char* idxname, const char* idxdir, const char* outdir, const HvkSearchCond& cond,
               const HvkRankInfo* rinfp, void* rsv1, void* rsv2, const HvkResult* resp, HvkStatus* gsp) {
    if (hvk_CheckCondReserved(&cond, gsp) || hvk_CheckResultReserved(cond.scope, gsp) ||
        hvk_CheckCondExtReserved(cond.skip_callback, gsp))
        return;
    if (cond.kind == HVK_COND_ITEMS && rinfp != nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2553);
    if (hvk_CheckRankReserved(rinfp, gsp)) return;
    if (hvk_CheckResultReserved(resp, gsp)) return;
    if (rsv1 != nullptr || rsv2 != nullptr) return (void)hvk_Fail(gsp, HVK_RC_RSV_PARM, 2554);
    if (idxname == nullptr || idxdir == nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2555);
    if (strlen(idxname) + strlen(idxdir) > 2046 || (outdir != nullptr && strlen(outdir) > 2047))
        return (void)hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2556);
    if (cond.retrieve_limit < -1) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2557);
    if (cond.codepage == 0 || cond.codepage > 37) return (void)hvk_Fail(gsp, HVK_RC_CODEPAGE, 2558);
    const bool workDir = outdir != nullptr && outdir[0] != '\0';
    if ((resp->res_type == HVK_RES_FILE || resp->res_type == HVK_RES_FILE_HEADER) &&
        resp->res_fname[0] != '\0' && (!workDir || !hvk_PathIsBareName(resp->res_fname)))
        return (void)hvk_Fail(gsp, HVK_RC_PARAM, 1406);
    if (cond.kind == HVK_COND_STRUCT && cond.freq_fname != nullptr && cond.freq_fname[0] != '\0' &&
        (!workDir || !hvk_PathIsBareName(cond.freq_fname)))
        return (void)hvk_Fail(gsp, HVK_RC_PARAM, 1409);
}

}  // namespace

HVK_CAPI void HVKsearchIndex(void** search_handle_ptr, const char* idxname, const char* idxdir,
                             const char* outdir, HvkSearchCond cond, HvkRankInfo* rinfp, void* rsv_ptr1,
                             void* rsv_ptr2, HvkResult* resp, HvkStatus* gsp) {
    HvkFrame f("HVKsearchIndex start", "HVKsearchIndex end", gsp);
    f.start(LOC);
    hvk_TraceIndexArgs(LOC, "search_handle_ptr", "*search_handle_ptr", search_handle_ptr, idxname, idxdir);
    HvkFrame::argPtr(LOC, "outdir", outdir);
    HvkFrame::argText(LOC, "outdir", outdir);
    hvk_TraceCondDump(LOC, &cond);
    hvk_TraceRankDump(LOC, rinfp);
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, LOC, "rsv_ptr1", &rsv_ptr1, sizeof rsv_ptr1);
        hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, LOC, "rsv_ptr2", &rsv_ptr2, sizeof rsv_ptr2);
    }
    hvk_TraceResultDump(LOC, resp);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();
    f.clearStatus();
    if (resp == nullptr) {
        hvk_Fail(gsp, HVK_RC_PARAM, 2552);
        return;
    }
    resp->res_handle = nullptr;
    resp->result_docnum = 0;
    resp->result_occnum = 0;

    checkArgs(idxname, idxdir, outdir, cond, rinfp, rsv_ptr1, rsv_ptr2, resp, gsp);
    HvkOpenIndex* oi =
        search_handle_ptr != nullptr ? static_cast<HvkOpenIndex*>(*search_handle_ptr) : nullptr;
    HvkCompiledCond cc{};
    HvkRankRequest req{};
    float* defaults = nullptr;
    bool opened = false;
    if (!hvk_Failed(gsp)) {
        HvkCpDesc d = hvk_CondDesc(cond.codepage);
        int mask = hvk_CondPartsMask(d, &cond, rinfp);
        HvkIndexInfo full{}, item{};
        hvk_CondIndexOpen(&oi, idxname, idxdir, outdir, mask, &full, &item, 0, gsp);
        opened = oi != nullptr;
        if (gsp->retcode == HVK_RC_NOINDEX) {
            HvkStatus own{};
            hvk_ResultMakeEmpty(oi, resp, &own);
        } else if (!hvk_Failed(gsp)) {
            if ((mask & HVK_PARTS_FULL) && full.codepage != cond.codepage && full.codepage == 37 &&
                cond.codepage == 34)
                d = hvk_CondDesc(cond.codepage = 37);
            hvk_CondPrepare(d, &cond, &full, &item, &mask, rinfp, 2559, &cc, gsp);
            if (!hvk_Failed(gsp) && rinfp != nullptr) hvk_RankRequestMake(rinfp, &req, &defaults, gsp);
            if (!hvk_Failed(gsp)) hvk_CondCompile(&cc, rinfp, 0, cond.discon_count, gsp);
            static const int32_t kParts[4] = {2560, 2561, 2562, 2563};
            if (!hvk_Failed(gsp)) hvk_CondWordsSetUp(&cc, d, mask, cond.codepage, &full, &item, kParts, gsp);
            if (!hvk_Failed(gsp)) {
                int32_t counts[2] = {0, 0}, est[2] = {0, 0};
                HVK_Search(&oi, resp, cc.wordCount, cc.words, cc.nodeCount, cc.nodes,
                           rinfp != nullptr ? &req : nullptr, cond.scope, cond.discon_count,
                           cond.retrieve_limit, cond.passon_value, resp->res_docfreq_max,
                           cond.kind == HVK_COND_STRUCT ? cond.freq_fname : nullptr, cond.skip_callback,
                           counts, est, gsp, 0);
                if (!hvk_Failed(gsp)) hvk_CondDocfreqBack(&cc, &cond);
            }
        }
    }
    if (opened) hvk_CondIndexDone(&oi, search_handle_ptr, 0, gsp);
    free(defaults);
    gsp->processed_index = HVK_PART_FULL;
    if (cond.kind == HVK_COND_ITEMS) gsp->processed_index = HVK_PART_ITEM;
    hvk_CondRelease(&cc);
    f.end(LOC);
    HvkFrame::argPtr(LOC, "search_handle_ptr", search_handle_ptr);
    if (search_handle_ptr != nullptr) HvkFrame::argPtr(LOC, "*search_handle_ptr", *search_handle_ptr);
    HvkFrame::argRecord(LOC, "*resp", resp, sizeof *resp);
    f.endStatus(LOC);
}
