/* The selectivity entry points: HVKgetSelectivity runs the search's checks,
 * preparation and compilation, opens the index for counting and lets the
 * retrieval combine the words' document counts into an estimate;
 * HVKreleaseSelectivity frees the handle's record. */
#include <string.h>

#include "hvkframe.h"
#include "hvkprep.h"
#include "hvksdrv.h"
#include "hvkstatus.h"
#include "hvkstrc.h"

// Gives a caller a match estimate for a condition without building a result, and frees the handle
// that such calls keep. The exported call rejects null pointers it must read, then passes to
// estimate(), which validates the rest, fills a HvkSearchRoad with estimate set, runs it and adds
// up the per-part figures. The handle carries the open index record from one call to the next, so
// the release call belongs after the last estimate.
#define LOC HVK_LOC("hvkhcall.cpp")

namespace {

void estimate(void** sel_handle_ptr, const char* idxname, const char* idxdir, void* rsv_ptr1,
              HvkSearchCond* cond, HvkSelectivity* selp, HvkStatus* gsp) {
    if (hvk_CheckCondReserved(cond, gsp) || hvk_CheckResultReserved(cond->scope, gsp) ||
        hvk_CheckCondExtReserved(cond->skip_callback, gsp))
        return;
    if (rsv_ptr1 != nullptr) return (void)hvk_Fail(gsp, HVK_RC_RSV_PARM, 2719);
    if (idxname == nullptr) return (void)hvk_Fail(gsp, HVK_RC_PARAM, 2720);
    // The null test above has to come first because strlen reads the name; idxdir was already
    // tested by HVKgetSelectivity.
    if (strlen(idxname) > 2047) return (void)hvk_Fail(gsp, HVK_RC_INDEXNAME, 2713);
    if (strlen(idxdir) > 1791) return (void)hvk_Fail(gsp, HVK_RC_NAME_LENGTH, 2721);
    if (cond->codepage == 0 || cond->codepage > 37) return (void)hvk_Fail(gsp, HVK_RC_CODEPAGE, 2722);
    // Value-initialisation matters: outdir, rinfp and freqFile stay null, and the partDocs and
    // partEst entries start at zero, so a part that is not filled in adds nothing to the sums.
    HvkSearchRoad r{};
    r.handle = sel_handle_ptr;
    r.idxname = idxname;
    r.idxdir = idxdir;
    r.cond = cond;
    // An estimate writes no file: the frequency file of a struct-word
    // condition is not made, its counts are zero.
    HvkResult res{};
    res.res_type = HVK_RES_MEMORY;
    res.res_dataform = 1;
    r.resp = &res;
    r.estimate = 1;
    r.badKind = 2723;
    static const int32_t kParts[4] = {2724, 2725, 2726, 2727};
    r.partCodes = kParts;
    hvk_SearchRoadRun(&r, gsp);
    // Tested before the status, so a missing index gives zero counts. On other failures selp keeps
    // what the caller had in it.
    if (r.noIndex) {
        selp->sel_hitnum = 0;
        selp->sel_docnum = 0;
    } else if (!hvk_Failed(gsp)) {
        // Main and supplementary part are summed: 1000 and 200 documents with estimates 40 and 5
        // give sel_docnum 1200 and sel_hitnum 45.
        selp->sel_docnum = r.partDocs[0] + r.partDocs[1];
        selp->sel_hitnum = r.partEst[0] + r.partEst[1];
    }
}

}  // namespace

HVK_CAPI void HVKgetSelectivity(void** sel_handle_ptr, const char* idxname, const char* idxdir,
                                void* rsv_ptr1, HvkSearchCond* cond, HvkSelectivity* selp, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        // Must precede the tracing and estimate(), which work on cond and take the length of
        // idxdir.
        if (idxdir == nullptr || cond == nullptr || selp == nullptr) {
            gsp->retcode = HVK_RC_PARAM;
            gsp->errcode = 2716;
            return;
        }
        HvkFrame f("HVKgetSelectivity start", "HVKgetSelectivity", gsp);
        f.start(LOC);
        hvk_TraceIndexArgs(LOC, "sel_handle_ptr", "*sel_handle_ptr", sel_handle_ptr, idxname, idxdir);
        hvk_TraceCondDump(LOC, cond);
        HvkFrame::argPtr(LOC, "rsv_ptr1", rsv_ptr1);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        estimate(sel_handle_ptr, idxname, idxdir, rsv_ptr1, cond, selp, gsp);
        gsp->processed_index = cond->kind == HVK_COND_ITEMS ? HVK_PART_ITEM : HVK_PART_FULL;
        f.end(LOC);
        if (sel_handle_ptr != nullptr) HvkFrame::argPtr(LOC, "*sel_handle_ptr", *sel_handle_ptr);
    });
}

HVK_CAPI void HVKreleaseSelectivity(void** sel_handle_ptr, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKreleaseSelectivity start", "HVKreleaseSelectivity end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "sel_handle_ptr", sel_handle_ptr);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        if (sel_handle_ptr == nullptr) {
            gsp->retcode = HVK_RC_PARAM;
            gsp->errcode = 2717;
            return;
        }
        f.clearStatus();
        auto** pp = reinterpret_cast<HvkOpenIndex**>(sel_handle_ptr);
        // A handle that is already null leaves a cleared status and nothing to free, so releasing
        // twice is harmless. The handle ends up null even when the free reports a failure.
        if (*pp != nullptr) hvk_IndexFreeForSearch(pp, gsp);
        *pp = nullptr;
        f.end(LOC);
        f.endStatus(LOC);
    });
}
