// Index-library return codes into the error object; the release of the
// handles of one use of the library.
#include "tvxudf_px5.h"

#include "tvxudf_errlog.h"

namespace {

constexpr uint64_t kFnDeleteHandles = 0x1B00100A;
constexpr int32_t kReasonIndexNotFound = 100;

void traceFailedDelete(DuvTyErrorInfoHandle errorInfo, uint64_t reason) {
    TvxError local;
    TvxErrorSetPX5Error(errorInfo, kFnDeleteHandles, reason, &local.ivErrorInfo);
    TvxTraceSearchFailure(&local.ivErrorInfo);
}

}  // namespace

uint32_t handlePx5Error(int32_t returnCode, DuvTyErrorInfoHandle errorInfo, uint64_t functionId,
                        uint64_t reason, TvxErrorInfo* error) {
    switch (returnCode) {
        case DuvEnReturnCode_Success:
            return 0;
        case DuvEnReturnCode_Warning:
            TvxErrorAddTraceString("PX5 WARNING", error);
            TvxTraceSearchFailure(error);
            return 0;
        case DuvEnReturnCode_Error:
        case DuvEnReturnCode_Error_Handle:
            if (duvErrorInfoGetReasonCode(errorInfo) == kReasonIndexNotFound)
                TvxErrorSetTvxError(198, functionId, reason, error);
            else
                TvxErrorSetPX5Error(errorInfo, functionId, reason, error);
            TvxTraceSearchFailure(error);
            return 1;
        default:
            TvxErrorSetTvxError(103, functionId, 1, error);
            TvxErrorAddTraceString("HVK Error:", error);
            TvxErrorAddTraceLong(returnCode, error);
            TvxTraceSearchFailure(error);
            return 1;
    }
}

uint32_t TvxUdfDeletePX5Handles(DuvTyErrorInfoHandle* errorInfo, DuvTyContextHandle* context,
                                DuvTyIndexHandle* index, DuvTyIndexSearchHandle* indexSearch) {
    const DuvTyErrorInfoHandle info = errorInfo ? *errorInfo : nullptr;
    if (indexSearch != nullptr && *indexSearch != nullptr &&
        duvHandleDeleteIndexSearch(indexSearch) != DuvEnReturnCode_Success)
        traceFailedDelete(info, 1);
    if (index != nullptr && *index != nullptr && duvHandleDeleteIndex(index) != DuvEnReturnCode_Success)
        traceFailedDelete(info, 2);
    if (context != nullptr && *context != nullptr &&
        duvHandleDeleteContext(context) != DuvEnReturnCode_Success)
        traceFailedDelete(info, 3);
    if (errorInfo != nullptr && *errorInfo != nullptr &&
        duvHandleDeleteErrorInfo(errorInfo) != DuvEnReturnCode_Success)
        traceFailedDelete(nullptr, 3);
    return 0;
}
