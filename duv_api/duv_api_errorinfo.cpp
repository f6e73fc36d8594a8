// The error-information exports. They trace like every export but clear
// nothing and have no handlers of their own: a null handle gives the fixed
// result of each reader, and a reader that fails gives that result too.
#define DUV_SOURCE "duv_api/duv_api_errorinfo"

#include "duv_codes.h"
#include "duv_frame.h"

namespace {

const char s_szEmpty[] = "";

}  // namespace

DuvEnReturnCode duvHandleNewErrorInfo(DuvTyErrorInfoHandle* phErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (phErrorInfo == nullptr) return DuvEnReturnCode_Error;
    *phErrorInfo = nullptr;
    try {
        *phErrorInfo = duvNew<DuvClErrorInfo>();
    } catch (...) {
        return DuvEnReturnCode_Error;
    }
    return DuvEnReturnCode_Success;
}

DuvEnReturnCode duvHandleDeleteErrorInfo(DuvTyErrorInfoHandle* phErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (phErrorInfo == nullptr || *phErrorInfo == nullptr) return DuvEnReturnCode_Error;
    duvDelete(*phErrorInfo);
    *phErrorInfo = nullptr;
    return DuvEnReturnCode_Success;
}

DuvEnReturnCode duvErrorInfoGetReturnCode(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return hErrorInfo != nullptr ? hErrorInfo->getReturnCode() : DuvEnReturnCode_Error;
}

DuvEnReasonCode duvErrorInfoGetReasonCode(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return DuvEnReasonCode_Invalid_handle;
    return hErrorInfo->getReturnCode() != DuvEnReturnCode_Success ? hErrorInfo->getReasonCode()
                                                                  : DuvEnReasonCode_Success;
}

DuvEnErrorAction duvErrorInfoGetAction(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return DuvEnErrorAction_Inform;
    return hErrorInfo->getReturnCode() != DuvEnReturnCode_Success ? hErrorInfo->getAction()
                                                                  : DuvEnErrorAction_Ignore;
}

const char* duvErrorInfoGetContext(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return nullptr;
    return hErrorInfo->getReturnCode() != DuvEnReturnCode_Success ? hErrorInfo->getContext() : s_szEmpty;
}

const char* duvErrorInfoGetOrigin(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return hErrorInfo != nullptr ? hErrorInfo->getOrigin() : nullptr;
}

HvkStatus* duvErrorInfoGetHVKStatus(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return nullptr;
    try {
        return &hErrorInfo->getHvkStatus();
    } catch (...) {
        return nullptr;
    }
}

int32_t duvErrorInfoGetHVKCode(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr || hErrorInfo->getReturnCode() == DuvEnReturnCode_Success ||
        !hErrorInfo->hasHvkStatus())
        return 0;
    try {
        return hErrorInfo->getHvkStatus().retcode;
    } catch (...) {
        return 0;
    }
}

DuvEnReturnCode duvErrorInfoSetWarningThreshold(DuvTyErrorInfoHandle hErrorInfo,
                                                uint64_t ullNumberOfWarnings) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w64("uNumberOfWarnings", ullNumberOfWarnings);
    if (hErrorInfo == nullptr) return DuvEnReturnCode_Error;
    hErrorInfo->setWarningThreshold(ullNumberOfWarnings);
    return DuvEnReturnCode_Success;
}

DuvEnReturnCode duvErrorInfoRegisterCallback(DuvTyErrorInfoHandle hErrorInfo, DuvPfuErrorCallback pfuCallback,
                                             void* pvUserData) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return DuvEnReturnCode_Error;
    if (pfuCallback == nullptr)
        hErrorInfo->unregisterCallback();
    else
        hErrorInfo->registerCallback(pfuCallback, pvUserData);
    return DuvEnReturnCode_Success;
}

const char* duvErrorInfoGetReturnCodeAsCString(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return "DuvEnReturnCode_Error";
    return duvReturnCodeName(duvErrorInfoGetReturnCode(hErrorInfo));
}

const char* duvErrorInfoGetReasonCodeAsCString(DuvTyErrorInfoHandle hErrorInfo) {
    if (hErrorInfo == nullptr) return "DuvEnReasonCode_Invalid_handle";
    return duvReasonCodeName(duvErrorInfoGetReasonCode(hErrorInfo));
}

const char* duvErrorInfoGetActionAsCString(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hErrorInfo == nullptr) return "DuvEnErrorAction_Inform";
    return duvErrorActionName(duvErrorInfoGetAction(hErrorInfo));
}
