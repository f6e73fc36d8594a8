#include "duv_frame.h"

void duvRefuse(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason) {
    info.setError(pszOrigin, enReason, DuvEnReturnCode_Error, DuvEnErrorAction_Inform);
}

void duvFrameRecord(DuvClErrorInfo& info, DuvClException& exception, const char* pszHandler) noexcept {
    try {
        info.setFromException(exception);
    } catch (...) {
        info.storeUnexpectedError(pszHandler);
    }
}

void duvFrameRecord(DuvClErrorInfo& info, ZolClException& exception, const char* pszHandler) noexcept {
    try {
        info.setFromZolException(exception);
    } catch (...) {
        info.storeUnexpectedError(pszHandler);
    }
}

void duvFrameRecordUnexpected(DuvClErrorInfo& info, const char* pszHandler) noexcept {
    try {
        info.setError(pszHandler, DuvEnReasonCode_Unexpected_error, DuvEnReturnCode_Error,
                      DuvEnErrorAction_Inform);
    } catch (...) {
        info.storeUnexpectedError(pszHandler);
    }
}
