// The merge object: the engine merge of an index's two parts and the
// document maps that follow it.
#define DUV_SOURCE "duv_index/duv_index_merge"

#include "duv_index_merge.h"

#include "duv_commitmarker.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index.h"
#include "duv_indexfile.h"
#include "duv_kernel_interface.h"
#include "duv_trace.h"

namespace {

enum : uint32_t { MSG_MERGE_OPERATION = 60 };

}  // namespace

DuvClIndexMerge::DuvClIndexMerge(DuvClIndex& index, DuvClErrorInfo* pclErrorInfo)
    : iv_pclErrorInfo(pclErrorInfo),
      iv_rclIndex(index),
      iv_pclFileManager(index.getFileManager()),
      iv_pclKernel(index.getKernelInterface()),
      iv_fFailed(false),
      iv_fOpen(false) {}

DuvClIndexMerge::~DuvClIndexMerge() {
    if (!iv_fOpen) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    // The engine forgets its merge in the first attempt, whatever it
    // answered; a second one reaches the components.
    for (int iAttempt = 0; iAttempt < 2 && iv_fOpen; ++iAttempt) {
        try {
            rollback();
        } catch (DuvClException& clCaught) {
            if (iAttempt == 0 && iv_pclErrorInfo != nullptr) iv_pclErrorInfo->setFromException(clCaught);
        } catch (...) {
            if (iAttempt == 0 && iv_pclErrorInfo != nullptr) iv_pclErrorInfo->storeUnexpectedError(DUV_HERE);
        }
    }
}

void DuvClIndexMerge::fail(const DuvClException& clCaught) {
    iv_fFailed = true;
    DuvClException clException(clCaught);
    clException.addMessage(MSG_MERGE_OPERATION);
    throw clException;
}

void DuvClIndexMerge::process() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fFailed) {
        DuvClException clException(DuvEnReasonCode_Index_rollback_required, nullptr);
        DUV_THROW(clException);
    }
    iv_fOpen = true;
    try {
        iv_pclFileManager->prepareMergeAll();
        iv_pclKernel->mergeIndex();
        iv_pclFileManager->processMergeAll();
    } catch (const DuvClException& clCaught) {
        fail(clCaught);
    }
}

void DuvClIndexMerge::commit() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    if (iv_fFailed) {
        DuvClException clException(DuvEnReasonCode_Index_rollback_required, nullptr);
        DUV_THROW(clException);
    }
    DuvStMarkedCommitSteps steps;
    steps.commitComponents = [this] { iv_pclFileManager->commitMergeAll(); };
    steps.commitEngine = [this] { iv_pclKernel->commitMerge(); };
    // A failure before the engine took the commit leaves its merge running,
    // for the rollback or the handle's deletion to end.
    steps.engineFailed = [this] { iv_fOpen = iv_pclKernel->isMergeRunning(); };
    steps.engineCommitted = [this] { iv_fOpen = false; };
    try {
        // Without an engine merge this is reason 6, before anything moves.
        if (!iv_pclKernel->isMergeRunning()) iv_pclKernel->commitMerge();
        duvCommitUnderMarker(iv_rclIndex.getIdentity(), *iv_rclIndex.getDocNameMapping(), steps);
    } catch (const DuvClException& clCaught) {
        fail(clCaught);
    }
}

void DuvClIndexMerge::rollback() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_UPDATE);
    try {
        iv_pclKernel->rollbackMerge();
        iv_pclFileManager->rollbackMergeAll();
    } catch (const DuvClException& clCaught) {
        fail(clCaught);
    }
    iv_fOpen = false;
}
