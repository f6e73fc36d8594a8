// The code-page converter exports.
#define DUV_SOURCE "duv_api/duv_api_cp_cnvrt"

#include "duv_context.h"
#include "duv_cpconverter.h"
#include "duv_frame.h"
#include "zol_ccsid.h"

namespace {

bool isValidCCSID(DuvTyCCSID usNumber) {
    return ZolClCCSID(static_cast<ZolClCCSID::ZolEnCCSID>(usNumber)).isValid();
}

}  // namespace

DuvEnReturnCode duvHandleNewCpConverter(DuvTyContextHandle hContext, DuvTyCCSID usSourceCCSID,
                                        DuvTyCCSID usTargetCCSID, DuvTyCpConverterHandle* phConverter) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("source CCSID", usSourceCCSID);
    clTrace.i32("target CCSID", usTargetCCSID);
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phConverter == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_handle);
        *phConverter = nullptr;
        if (!isValidCCSID(usSourceCCSID)) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_ccsid);
        if (!isValidCCSID(usTargetCCSID)) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_ccsid);
        DuvTyOwned<DuvClCpConverterHandle> converter =
            duvMakeOwned<DuvClCpConverterHandle>(usSourceCCSID, usTargetCCSID, &info);
        if (!converter->isSupported())
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Operation_not_supported);
        *phConverter = converter.release();
    });
}

DuvEnReturnCode duvCpConverterConvert(DuvTyCpConverterHandle hConverter, const char* pSource,
                                      uint64_t ullSourceSize, char* pTarget, uint64_t* pullTargetSize) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w64("size of source", ullSourceSize);
    if (pullTargetSize != nullptr) clTrace.w64("size of target", *pullTargetSize);
    DuvClErrorInfo* pclInfo = hConverter != nullptr ? hConverter->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pSource == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pTarget == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pullTargetSize == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hConverter->convert(pSource, ullSourceSize, pTarget, *pullTargetSize, *pullTargetSize);
    });
}

DuvEnReturnCode duvHandleDeleteCpConverter(DuvTyCpConverterHandle* phConverter) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo =
        phConverter != nullptr && *phConverter != nullptr ? (*phConverter)->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phConverter);
        *phConverter = nullptr;
    });
}
