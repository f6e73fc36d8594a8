// The index-merge exports.
#define DUV_SOURCE "duv_api/duv_api_index_merge"

#include "duv_api_index_internal.h"
#include "duv_frame.h"
#include "duv_index_merge.h"
#include "duvapi.h"

namespace {

// Runs an index merge through a handle: create it on an index, process, then commit or roll back,
// and delete it. Each step is a thin call on the merge object inside duvFrame, which clears the
// error information first. The step bodies use the handle untested and rely on duvFrame not
// running them when errorInfoOf returns null.
DuvClErrorInfo* errorInfoOf(DuvTyIndexMergeHandle hIndexMerge) {
    return hIndexMerge != nullptr ? hIndexMerge->getErrorInfo() : nullptr;
}

}  // namespace

DuvEnReturnCode duvHandleNewIndexMerge(DuvTyIndexHandle hIndex, DuvTyIndexMergeHandle* phIndexMerge) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phIndexMerge == nullptr) return duvRefuse(info, DUV_AT(78), DuvEnReasonCode_Invalid_argument);
        *phIndexMerge = nullptr;
        // The document map files are prepared before the merge object is built on the index; if
        // this throws, no object exists and the caller's variable stays null.
        hIndex->prepareDocMapFiles();
        *phIndexMerge = duvNew<DuvClIndexMerge>(*hIndex, &info);
    });
}

DuvEnReturnCode duvHandleDeleteIndexMerge(DuvTyIndexMergeHandle* phIndexMerge) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    // A null pointer and a null handle both end up as null error information, so the body may
    // dereference phIndexMerge only because duvFrame does not run it then.
    DuvClErrorInfo* pclInfo = phIndexMerge != nullptr ? errorInfoOf(*phIndexMerge) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        // The destructor never throws: it records a failed rollback.
        duvDelete(*phIndexMerge);
        *phIndexMerge = nullptr;
    });
}

DuvEnReturnCode duvIndexMergeProcess(DuvTyIndexMergeHandle hIndexMerge) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hIndexMerge), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hIndexMerge->process(); });
}

DuvEnReturnCode duvIndexMergeCommit(DuvTyIndexMergeHandle hIndexMerge) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hIndexMerge), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hIndexMerge->commit(); });
}

// Takes the handle by value, so the merge object stays with the caller after a rollback and still
// has to be deleted.
DuvEnReturnCode duvIndexMergeRollback(DuvTyIndexMergeHandle hIndexMerge) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hIndexMerge), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hIndexMerge->rollback(); });
}

double duvIndexMergeGetTimes(DuvTyIndexMergeHandle hIndexMerge, DuvEnTimingMergeType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnTimingMergeType", enType);
    // There is no return code here, so a null handle is signalled by 16.0, the number of the
    // handle error elsewhere in this interface. The error information is neither cleared nor set.
    return hIndexMerge == nullptr ? 16.0 : 0.0;
}

double duvIndexMergeGetStatistics(DuvTyIndexMergeHandle hIndexMerge, DuvEnStatisticsMergeType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnStatisticsMergeType", enType);
    // Signals a null handle in the same way as duvIndexMergeGetTimes.
    return hIndexMerge == nullptr ? 16.0 : 0.0;
}
