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
#include "hvkprep.h"
#include "hvksdrv.h"
#include "hvksrch.h"
#include "hvkstatus.h"
#include "hvkstrc.h"

// Runs a full search for a caller: it traces the arguments, resets the result record, validates
// the request, and hands a filled HvkSearchRoad to hvk_SearchRoadRun, which does the work from
// index open to clean-up. checkArgs reports through gsp, and the road is entered only while gsp
// holds no failure. The caller's handle goes along, so an open index record can be reused by a
// later search.
#define LOC HVK_LOC("hvkhcall.cpp")

namespace {

// The argument checks before anything is opened.
void checkArgs(const char* idxname, const char* idxdir, const char* outdir, const HvkSearchCond& cond,
               const HvkRankInfo* rinfp, void* rsv1, void* rsv2, const HvkResult* resp, HvkStatus* gsp) {
    if (hvk_CheckCondReserved(&cond, gsp) || hvk_CheckResultReserved(cond.scope, gsp) ||
        hvk_CheckCondExtReserved(cond.skip_callback, gsp))
        return;
    // A rank request cannot be combined with an items condition.
    if (cond.kind == HVK_COND_ITEMS && rinfp != nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2553);
    if (hvk_CheckRankReserved(rinfp, gsp)) return;
    if (hvk_CheckResultReserved(resp, gsp)) return;
    if (rsv1 != nullptr || rsv2 != nullptr) return (void)hvk_Fail(gsp, HVK_RC_RSV_PARM, 2554);
    if (idxname == nullptr || idxdir == nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2555);
    // Name and directory share one limit: 46 characters plus 2000 make 2046 and pass, one more
    // fails. The null test above must stay ahead of these strlen calls.
    if (strlen(idxname) + strlen(idxdir) > 2046 || (outdir != nullptr && strlen(outdir) > 2047))
        return (void)hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2556);
    if (cond.retrieve_limit < -1) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2557);
    if (cond.codepage == 0 || cond.codepage > 37) return (void)hvk_Fail(gsp, HVK_RC_CODEPAGE, 2558);
    // An empty outdir counts as no work directory, just like a null one.
    const bool workDir = outdir != nullptr && outdir[0] != '\0';
    // An empty file name passes here; hvk_ResultRecCheck rejects it with the same sub-code, 1406.
    if ((resp->res_type == HVK_RES_FILE || resp->res_type == HVK_RES_FILE_HEADER) &&
        resp->res_fname[0] != '\0' && (!workDir || !hvk_PathIsBareName(resp->res_fname)))
        return (void)hvk_Fail(gsp, HVK_RC_PARAM, 1406);
    // freq_fname is examined for struct conditions only, the one kind for which it is handed on
    // below.
    if (cond.kind == HVK_COND_STRUCT && cond.freq_fname != nullptr && cond.freq_fname[0] != '\0' &&
        (!workDir || !hvk_PathIsBareName(cond.freq_fname)))
        return (void)hvk_Fail(gsp, HVK_RC_PARAM, 1409);
}

}  // namespace

HVK_CAPI void HVKsearchIndex(void** search_handle_ptr, const char* idxname, const char* idxdir,
                             const char* outdir, HvkSearchCond cond, HvkRankInfo* rinfp, void* rsv_ptr1,
                             void* rsv_ptr2, HvkResult* resp, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchIndex start", "HVKsearchIndex end", gsp);
        f.start(LOC);
        hvk_TraceIndexArgs(LOC, "search_handle_ptr", "*search_handle_ptr", search_handle_ptr, idxname,
                           idxdir);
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
        // Comes before the resets and checkArgs, both of which dereference resp. This return also
        // skips setting processed_index.
        if (resp == nullptr) {
            hvk_Fail(gsp, HVK_RC_PARAM, 2552);
            return;
        }
        // Reset ahead of the checks so that a rejected request leaves no counts from an earlier
        // search. The old res_handle is overwritten without being freed, so a caller reusing the
        // record must have saved or released it.
        resp->res_handle = nullptr;
        resp->result_docnum = 0;
        resp->result_occnum = 0;

        checkArgs(idxname, idxdir, outdir, cond, rinfp, rsv_ptr1, rsv_ptr2, resp, gsp);
        if (!hvk_Failed(gsp)) {
            // The zeroed record leaves estimate at 0, which selects a real retrieval.
            HvkSearchRoad r{};
            r.handle = search_handle_ptr;
            r.idxname = idxname;
            r.idxdir = idxdir;
            r.outdir = outdir;
            r.cond = &cond;
            r.rinfp = rinfp;
            r.resp = resp;
            r.badKind = 2559;
            static const int32_t kParts[4] = {2560, 2561, 2562, 2563};
            r.partCodes = kParts;
            r.docfreqMax = resp->res_docfreq_max;
            r.freqFile = cond.kind == HVK_COND_STRUCT ? cond.freq_fname : nullptr;
            hvk_SearchRoadRun(&r, gsp);
        }
        // Set after checks and road alike, so it is filled in for failed searches too.
        gsp->processed_index = HVK_PART_FULL;
        if (cond.kind == HVK_COND_ITEMS) gsp->processed_index = HVK_PART_ITEM;
        f.end(LOC);
        HvkFrame::argPtr(LOC, "search_handle_ptr", search_handle_ptr);
        if (search_handle_ptr != nullptr) HvkFrame::argPtr(LOC, "*search_handle_ptr", *search_handle_ptr);
        HvkFrame::argRecord(LOC, "*resp", resp, sizeof *resp);
        f.endStatus(LOC);
    });
}
