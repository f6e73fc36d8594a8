// The context exports: making and deleting a context and registering the
// caller's search callbacks on it.
#define DUV_SOURCE "duv_api/duv_api_context"

#include "duv_context.h"
#include "duv_frame.h"

namespace {

// Date and number callbacks are always registered as kind 1.
const int32_t s_lCallbackKind = 1;

DuvClErrorInfo* errorInfoOf(DuvTyContextHandle hContext) {
    return hContext != nullptr ? hContext->getErrorInfo() : nullptr;
}

}  // namespace

DuvEnReturnCode duvHandleNewContext(DuvTyContextHandle* phContext, DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(hErrorInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phContext == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phContext = nullptr;
        *phContext = duvNew<DuvClContext>(&info);
    });
}

DuvEnReturnCode duvHandleDeleteContext(DuvTyContextHandle* phContext) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phContext != nullptr ? errorInfoOf(*phContext) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phContext);
        *phContext = nullptr;
    });
}

DuvEnReturnCode duvContextRegisterDateCallback(DuvTyContextHandle hContext, DuvPfuDateCallback pfuCallback,
                                               void* pvUserData) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hContext), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pfuCallback == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hContext->setDateCallback(pfuCallback, s_lCallbackKind, pvUserData);
    });
}

DuvEnReturnCode duvContextRegisterNumberCallback(DuvTyContextHandle hContext,
                                                 DuvPfuNumberCallback pfuCallback, void* pvUserData) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hContext), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pfuCallback == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hContext->setNumberCallback(pfuCallback, s_lCallbackKind, pvUserData);
    });
}

DuvEnReturnCode duvContextRegisterSkipDocumentSetCallback(DuvTyContextHandle hContext,
                                                          DuvPfuSkipDocumentSetCallback pfuCallback,
                                                          void* pvUserData) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hContext), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hContext->setSkipDocumentSetCallback(pfuCallback, pvUserData); });
}

DuvEnReturnCode duvContextRegisterRankingCallback(DuvTyContextHandle hContext,
                                                  DuvPfuRankingCallback pfuCallback,
                                                  DuvEnSortOrder enSortOrder, void* pvUserData) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnSortOrder", enSortOrder);
    return duvFrame(errorInfoOf(hContext), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (enSortOrder != 0 && enSortOrder != 1)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hContext->setRankingCallback(pfuCallback, enSortOrder, pvUserData);
    });
}

double duvIndexSearchGetTimes(DuvTyIndexSearchHandle, DuvEnTimingSearchType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnTimingSearchType", enType);
    return 0.0;
}
