/* The search variants: a condition of one kind built from plain arguments,
 * the hits written to the result file outfn in the directory outpath, and
 * the counts handed back. outpath is also the search's work directory, so
 * the result file (and HVKsearch's frequency file) is a bare name in it. */
#include <stdio.h>
#include <string.h>

#include "hvkframe.h"
#include "hvkstatus.h"

// Four exported searches each turn plain arguments into an HvkSearchCond of one kind and pass it
// to HVKsearchIndex, with the hits going to a named file. All follow one path: trace the arguments
// through an HvkFrame, let prepare check the names and fill the result record, set the members for
// the kind, then call run. When prepare refuses, the status is already set and the caller's counts
// are left untouched. Condition and result are locals of the call, while the words, items and
// strings stay the caller's and must live until it returns.
#define LOC HVK_LOC("hvkhcall.cpp")

namespace {

// The variant's own sub-codes: a reserved pointer given, a missing name, a
// name too long.
struct Codes {
    // rsv is 0 in the variants that have no reserved parameter; they pass a null rsvptr to
    // prepare, so that code is never reported.
    int32_t rsv, missing, tooLong;
};

// The checks and set-up shared by the four: the reserved pointer, the
// names, the result record. False (status set) when the variant returns at
// once.
bool prepare(const void* rsvptr, const char* outfn, const char* outpath, const char* frqfn, const Codes& c,
             HvkResult* res, HvkSearchCond* cond, HvkStatus* gsp) {
    // The reserved pointer is checked first, so its code wins when a name is missing as well.
    if (rsvptr != nullptr) return hvk_Fail(gsp, HVK_RC_RSV_PARM, c.rsv);
    // This must stay ahead of the length check, which calls strlen on both names.
    if (outpath == nullptr || outfn == nullptr) return hvk_Fail(gsp, HVK_RC_NAME_LENGTH, c.missing);
    res->res_type = HVK_RES_FILE;
    res->res_dataform = 1;
    // The composed name outpath/outfn, separator included.
    if (strlen(outpath) + 1 + strlen(outfn) > 2047 ||
        (frqfn != nullptr && strlen(outpath) + strlen(frqfn) > 2074))
        return hvk_Fail(gsp, HVK_RC_NAME_LENGTH, c.tooLong);
    // By now outpath, separator and outfn together are at most 2047 characters: an outpath of 2000
    // leaves 46 for outfn, and 47 is refused as too long. Only the bare name is stored, without
    // outpath. Passing it through "%s" keeps a percent sign in the name from being read as a
    // format.
    snprintf(res->res_fname, sizeof res->res_fname, "%s", outfn);
    // Only HVKsearch passes a frqfn; for the others the member keeps its initial value. Its own
    // limit counts no separator: an outpath of 2000 characters leaves 74 for frqfn.
    if (frqfn != nullptr) cond->freq_fname = frqfn;
    return true;
}

// The search, its counts handed back and traced.
void run(const HvkFrame& f, const char* idxname, const char* idxpath, const char* outpath,
         const HvkSearchCond& cond, HvkRankInfo* rinfp, HvkResult* res, int32_t* ansdocnum,
         int32_t* ansoccnum, HvkStatus* gsp) {
    // The index is given by name and directory, so the first argument is null. outpath goes in as
    // the work directory.
    HVKsearchIndex(nullptr, idxname, idxpath, outpath, cond, rinfp, nullptr, nullptr, res, gsp);
    // The counts are copied without looking at the status, so after a failed search the caller
    // gets whatever the result record holds then. Either pointer may be null when the caller does
    // not want that count.
    if (ansdocnum != nullptr) *ansdocnum = res->result_docnum;
    if (ansoccnum != nullptr) *ansoccnum = res->result_occnum;
    f.end(LOC);
    // The traces read back through the caller's pointers, so they must follow the assignments
    // above and repeat the null tests.
    if (ansdocnum != nullptr) HvkFrame::argI32(LOC, "*ansdocnum", *ansdocnum);
    if (ansoccnum != nullptr) HvkFrame::argI32(LOC, "*ansoccnum", *ansoccnum);
    f.endStatus(LOC);
}

// Traces both the pointer and the record behind it. sizeof *rinfp is worked out from the type
// without reading memory, so a null rinfp reaches argRecord as null.
void traceRank(const HvkRankInfo* rinfp) {
    HvkFrame::argPtr(LOC, "rinfp", rinfp);
    HvkFrame::argRecord(LOC, "rinfp", rinfp, sizeof *rinfp);
}

}  // namespace

// Searches by item conditions alone. It takes no ranking request and hands back only the document
// count.
HVK_CAPI void HVKitemSearch(int32_t item_num, HvkItemCond* item, const char* order, void* rsvptr,
                            const char* idxname, const char* idxpath, const char* outfn, const char* outpath,
                            uint8_t codepage, int32_t discon_count, int32_t* ansdocnum, HvkStatus* gsp) {
    // The body is a lambda run by hvk_ExportGuard, so a return inside it leaves the lambda and
    // hands control back to the guard, not straight to the caller.
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKitemSearch start", "HVKitemSearch end", gsp);
        f.start(LOC);
        HvkFrame::argI32(LOC, "item_num", item_num);
        // The test for a positive count protects the multiplication: an item_num of -1 cast to
        // size_t would become the largest size_t value. It guards the trace only; item and
        // item_num go into the condition as given.
        if (item != nullptr && item_num > 0)
            HvkFrame::argField(LOC, "item", item,
                               static_cast<uint32_t>(sizeof *item * static_cast<size_t>(item_num)));
        HvkFrame::argText(LOC, "order", order);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxpath", idxpath);
        HvkFrame::argText(LOC, "outfn", outfn);
        HvkFrame::argText(LOC, "outpath", outpath);
        HvkFrame::argU8(LOC, "codepage", codepage);
        HvkFrame::argPtr(LOC, "ansdocnum", ansdocnum);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        // The empty braces initialise every member, so those this variant does not set hold their
        // defaults and not stack garbage.
        HvkSearchCond cond{};
        HvkResult res{};
        if (!prepare(rsvptr, outfn, outpath, nullptr, Codes{2564, 2565, 2566}, &res, &cond, gsp)) return;
        // kind tells readers of the condition which members count, as the switch in
        // hvk_TraceCondDump shows; it must match the item members set below.
        cond.kind = HVK_COND_ITEMS;
        cond.item_num = item_num;
        cond.item = item;
        cond.item_order = order;
        cond.discon_count = discon_count;
        cond.codepage = codepage;
        // The two nulls stand for the ranking request and the occurrence count, which this variant
        // does not offer.
        run(f, idxname, idxpath, outpath, cond, nullptr, &res, ansdocnum, nullptr, gsp);
    });
}

// Passes the query text on unparsed, with optional pointers for both counts.
HVK_CAPI void HVKsearchQuery(const char* query, const char* idxname, const char* idxpath, const char* outfn,
                             const char* outpath, uint8_t codepage, HvkRankInfo* rinfp, int32_t discon_count,
                             int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchQuery start", "HVKsearchQuery end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "(char *)query", query);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxpath", idxpath);
        HvkFrame::argText(LOC, "outpath", outpath);
        HvkFrame::argText(LOC, "outfn", outfn);
        HvkFrame::argU8(LOC, "codepage", codepage);
        traceRank(rinfp);
        HvkFrame::argI32(LOC, "discon_count", discon_count);
        HvkFrame::argPtr(LOC, "ansdocnum", ansdocnum);
        HvkFrame::argPtr(LOC, "ansoccnum", ansoccnum);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        HvkSearchCond cond{};
        HvkResult res{};
        // With no reserved parameter, the null and the 0 switch off the first check; only a
        // missing or overlong name can fail here.
        if (!prepare(nullptr, outfn, outpath, nullptr, Codes{0, 2567, 2568}, &res, &cond, gsp)) return;
        cond.kind = HVK_COND_QUERY;
        cond.query = query;
        cond.discon_count = discon_count;
        cond.codepage = codepage;
        run(f, idxname, idxpath, outpath, cond, rinfp, &res, ansdocnum, ansoccnum, gsp);
    });
}

HVK_CAPI void HVKsimpleSearch(const char* query, const HvkSimpleOption* options, const char* idxname,
                              const char* idxpath, const char* outfn, const char* outpath, uint8_t codepage,
                              HvkRankInfo* rinfp, int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsimpleSearch start", "HVKsimpleSearch end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "(char *)query", query);
        // Only the pointer is traced here, not the option fields.
        HvkFrame::argPtr(LOC, "options", options);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxpath", idxpath);
        HvkFrame::argText(LOC, "outfn", outfn);
        HvkFrame::argText(LOC, "outpath", outpath);
        traceRank(rinfp);
        HvkFrame::argU8(LOC, "codepage", codepage);
        HvkFrame::argPtr(LOC, "ansdocnum", ansdocnum);
        HvkFrame::argPtr(LOC, "ansoccnum", ansoccnum);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        HvkSearchCond cond{};
        HvkResult res{};
        if (!prepare(nullptr, outfn, outpath, nullptr, Codes{0, 2569, 2570}, &res, &cond, gsp)) return;
        cond.kind = HVK_COND_SIMPLE;
        cond.simple_query = query;
        // Without options the preparation refuses the case setting.
        if (options != nullptr) {
            // The options are copied into the condition, so the caller's record is not changed
            // through it.
            cond.simple_option = *options;
            // This variant has no discon_count parameter; the value travels inside the options,
            // and without options the member keeps its initial value.
            cond.discon_count = options->Operator.op_discon;
        }
        cond.codepage = codepage;
        run(f, idxname, idxpath, outpath, cond, rinfp, &res, ansdocnum, ansoccnum, gsp);
    });
}

// The fullest of the four: structured words with an order string, a ranking request, a frequency
// file name and a reserved pointer that must be null.
HVK_CAPI void HVKsearch(int32_t wordnum, HvkWordCond* orgword, const char* order, const char* idxname,
                        const char* idxpath, const char* outfn, const char* frqfn, const char* outpath,
                        uint8_t codepage, HvkRankInfo* rinfp, int32_t discon_count, void* rsvptr,
                        int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearch start", "HVKsearch end", gsp);
        f.start(LOC);
        HvkFrame::argI32(LOC, "wordnum", wordnum);
        // As with the items, a zero or negative count must not reach the size calculation.
        if (orgword != nullptr && wordnum > 0)
            HvkFrame::argField(LOC, "orgword", orgword,
                               static_cast<uint32_t>(sizeof *orgword * static_cast<size_t>(wordnum)));
        HvkFrame::argText(LOC, "order", order);
        HvkFrame::argText(LOC, "idxname", idxname);
        HvkFrame::argText(LOC, "idxpath", idxpath);
        HvkFrame::argText(LOC, "outfn", outfn);
        HvkFrame::argText(LOC, "frqfn", frqfn);
        HvkFrame::argText(LOC, "outpath", outpath);
        HvkFrame::argU8(LOC, "codepage", codepage);
        traceRank(rinfp);
        HvkFrame::argPtr(LOC, "rsvptr", rsvptr);
        HvkFrame::argI32(LOC, "discon_count", discon_count);
        HvkFrame::argPtr(LOC, "ansdocnum", ansdocnum);
        HvkFrame::argPtr(LOC, "ansoccnum", ansoccnum);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        HvkSearchCond cond{};
        HvkResult res{};
        // The only call that gives prepare both a reserved pointer and a frequency name, so each
        // of its checks can apply here.
        if (!prepare(rsvptr, outfn, outpath, frqfn, Codes{2571, 2572, 2573}, &res, &cond, gsp)) return;
        cond.kind = HVK_COND_STRUCT;
        // The count and the array belong together: readers such as hvk_TraceCondDump index
        // struct_word up to struct_num, so orgword must hold at least wordnum entries.
        cond.struct_num = wordnum;
        cond.struct_word = orgword;
        cond.struct_order = order;
        cond.discon_count = discon_count;
        cond.codepage = codepage;
        run(f, idxname, idxpath, outpath, cond, rinfp, &res, ansdocnum, ansoccnum, gsp);
    });
}
