/* The exported result cursor: reserved-argument checks, trace, and the
 * result-handle operations one to one. Occurrence entries are the result
 * entries' 16-byte image. */
#include "hvkframe.h"
#include "hvkrhdl.h"
#include "hvkstatus.h"

// Gives C callers a cursor over a finished search result. Each entry point runs inside an export
// guard, traces its arguments, clears the status, and then either refuses a non-null reserved
// pointer or passes the handle on to the matching result-handle operation. The position lives in
// the result set, so a get and a document look on the same handle move one shared cursor. A result
// with entries has to be opened before either of them, and release ends the handle's life.
#define LOC HVK_LOC("hvkrcur.cpp")

// The get and look calls cast between the two types instead of converting, so entries reach the
// caller unchanged. This checks the size only; field order and types must be kept equal as well.
static_assert(sizeof(HvkOccurrence) == sizeof(HvkResultEntry), "occurrences are result entries");

namespace {

HvkResultSet* setOf(void* h) { return static_cast<HvkResultSet*>(h); }

// Each entry point passes its own number, 2642 to 2645, so the status tells which call was given
// the non-null reserved argument.
void rsvFail(HvkStatus* gsp, int32_t sub) { hvk_StatusSet(gsp, HVK_RC_RSV_PARM, sub, nullptr, nullptr, 0); }

}  // namespace

HVK_CAPI void HVKsearchIndex_OpenResult(void* result_handle, void* rsv_ptr, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchIndex_OpenResult start", "HVKsearchIndex_OpenResult end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "result_handle", result_handle);
        HvkFrame::argPtr(LOC, "rsv_ptr", rsv_ptr);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        // The check follows clearStatus, which would otherwise wipe the error, and a refused call
        // leaves the result set untouched.
        if (rsv_ptr != nullptr)
            rsvFail(gsp, 2642);
        else
            hvk_ResultOpen(setOf(result_handle), gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}

// Returns the cursor's entry index after the call, which the caller can pass back as occ_offset;
// an offset of -1 continues from the current position.
HVK_CAPI int32_t HVKsearchIndex_GetResult(void* result_handle, int32_t occ_offset, int32_t occnum,
                                          HvkOccurrence* occ, void* rsv_ptr1, void* rsv_ptr2,
                                          HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HvkFrame f("HVKsearchIndex_GetResult start", "HVKsearchIndex_GetResult end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "result_handle", result_handle);
        HvkFrame::argI32(LOC, "occ_offset", occ_offset);
        HvkFrame::argI32(LOC, "occnum", occnum);
        HvkFrame::argPtr(LOC, "occ", occ);
        HvkFrame::argPtr(LOC, "rsv_ptr1", rsv_ptr1);
        HvkFrame::argPtr(LOC, "rsv_ptr2", rsv_ptr2);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        // Stays -1 when a reserved pointer is refused, the same value the operation returns for a
        // bad handle or parameter.
        int32_t cur = -1;
        if (rsv_ptr1 != nullptr || rsv_ptr2 != nullptr) {
            rsvFail(gsp, 2643);
        } else {
            cur = hvk_ResultGet(setOf(result_handle), occ_offset, occnum,
                                reinterpret_cast<HvkResultEntry*>(occ), gsp);
        }
        f.end(LOC);
        if (f.traced()) HvkFrame::argI32(LOC, "current_occ_offset", cur, HVK_TRC_LOW);
        f.endStatus(LOC);
        return cur;
    });
}

// Hands out a pointer into the result set's own buffer, not a copy for the caller to free. The
// next document look overwrites those entries and closing the result frees them.
HVK_CAPI int32_t HVKsearchIndex_LookResult_Doc(void* result_handle, int32_t doc_offset, HvkOccurrence** occ,
                                               int32_t* occnum, float* score, void* rsv_ptr1,
                                               HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HvkFrame f("HVKsearchIndex_LookResult_Doc start", "HVKsearchIndex_LookResult_Doc end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "result_handle", result_handle);
        HvkFrame::argI32(LOC, "doc_offset", doc_offset);
        HvkFrame::argPtr(LOC, "occ", occ);
        HvkFrame::argPtr(LOC, "occnum", occnum);
        HvkFrame::argPtr(LOC, "score", score);
        HvkFrame::argPtr(LOC, "rsv_ptr1", rsv_ptr1);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        int32_t cur = -1;
        if (rsv_ptr1 != nullptr) {
            rsvFail(gsp, 2644);
        } else {
            cur = hvk_ResultLookDoc(setOf(result_handle), doc_offset, reinterpret_cast<HvkResultEntry**>(occ),
                                    occnum, score, gsp);
        }
        f.end(LOC);
        if (f.traced()) HvkFrame::argI32(LOC, "current_doc_offset", cur, HVK_TRC_LOW);
        f.endStatus(LOC);
        return cur;
    });
}

// Ends reading but keeps the result set, so the same handle can be opened again.
HVK_CAPI void HVKsearchIndex_CloseResult(void* result_handle, void* rsv_ptr, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchIndex_CloseResult start", "HVKsearchIndex_CloseResult end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "result_handle", result_handle);
        HvkFrame::argPtr(LOC, "rsv_ptr", rsv_ptr);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        if (rsv_ptr != nullptr)
            rsvFail(gsp, 2645);
        else
            hvk_ResultClose(setOf(result_handle), gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}

// Has no reserved argument to check. A null handle is accepted with a zero status; any other
// handle must not be used afterwards.
HVK_CAPI void HVKsearchIndex_ReleaseResult(void* result_handle, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKsearchIndex_ReleaseResult start", "HVKsearchIndex_ReleaseResult end", gsp);
        f.start(LOC);
        HvkFrame::argPtr(LOC, "result_handle", result_handle);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        hvk_ResultRelease(setOf(result_handle), gsp);
        f.end(LOC);
        f.endStatus(LOC);
    });
}
