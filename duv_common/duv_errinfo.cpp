// Records errors in the error information: origin and codes are stored, traced and reported
// through the callback, and warnings are counted. Both exception paths fill the context first and
// then go through setError, so that the context is in place when the callback is invoked. The path
// for unexpected errors stores origin and codes only.
#define DUV_SOURCE "duv_common/duv_errinfo"

#include "duv_errinfo.h"

#include "duv_exception.h"
#include "duv_origin.h"
#include "duv_trace.h"

DuvClErrorInfo::DuvClErrorInfo()
    : iv_pszOrigin(nullptr),
      iv_ullWarningCount(0),
      iv_pfuCallback(nullptr),
      iv_pvCallbackUserData(nullptr),
      iv_ullWarningThreshold(0) {}

DuvClErrorInfo::~DuvClErrorInfo() = default;

DuvEnReturnCode DuvClErrorInfo::setError(const char* pszOrigin, DuvEnReasonCode enReason,
                                         DuvEnReturnCode enReturnCode, DuvEnErrorAction enAction) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_ERROR);
    iv_pszOrigin = pszOrigin;
    setCodes(enReturnCode, enReason, enAction);
    if (clTrace.isOn()) {
        clTrace.string("origin", pszOrigin);
        clTrace.i32("return code", enReturnCode);
        clTrace.i32("reason code", enReason);
        clTrace.i32("action code", enAction);
        clTrace.string("current context", enReturnCode != DuvEnReturnCode_Success ? getContext() : "");
        clTrace.address("callback", reinterpret_cast<const void*>(iv_pfuCallback));
        clTrace.address("callback user data", iv_pvCallbackUserData);
    }
    invokeCallback();
    if (enReturnCode == DuvEnReturnCode_Warning) {
        ++iv_ullWarningCount;
        clTrace.w64("number of warnings", iv_ullWarningCount);
        clTrace.w64("warning threshold", iv_ullWarningThreshold);
        // The callback has already been invoked for the warning that reaches the threshold. With
        // threshold 3, two warnings return normally and the third throws; 0 means no limit.
        if (iv_ullWarningThreshold != 0 && iv_ullWarningCount >= iv_ullWarningThreshold) {
            // The warning's own context and codes give way to the exception, which carries the
            // error to whoever catches it.
            setContext(nullptr);
            clearForCall();
            DuvClException clTooMany(DuvEnReturnCode_Error, DuvEnReasonCode_Too_many_warnings,
                                     DuvEnErrorAction_Inform, nullptr);
            clTrace.disarm();
            DUV_THROW(clTooMany);
        }
    }
    return enReturnCode;
}

DuvEnReturnCode DuvClErrorInfo::setFromException(DuvClException& exception) {
    const DuvEnReturnCode enReturnCode = exception.getReturnCode();
    // An exception that carries Success is stored with an empty context, reason Success and action
    // Ignore, whatever else it holds.
    const bool fFailed = enReturnCode != DuvEnReturnCode_Success;
    setContext(fFailed ? exception.getContext() : "");
    return setError(exception.getModule(), fFailed ? exception.getReasonCode() : DuvEnReasonCode_Success,
                    enReturnCode, fFailed ? exception.getAction() : DuvEnErrorAction_Ignore);
}

DuvEnReturnCode DuvClErrorInfo::setFromZolException(ZolClException& exception) {
    const DuvClZolStatus clStatus(exception.getErrorId(), exception.getErrorClass());
    const DuvEnReasonCode enReason = clStatus.getReasonCode();
    setContext(exception.getCause());
    // This has to follow setContext, which empties the context. Only errors without a more
    // specific reason get their id and class written out.
    if (enReason == DuvEnReasonCode_Unexpected_zol_rc) duvAddZolErrorMessages(*this, clStatus);
    return setError(exception.getModule(), enReason, clStatus.getReturnCode(), clStatus.getErrorAction());
}

// Must not throw, so it neither touches the context nor invokes the callback.
void DuvClErrorInfo::storeUnexpectedError(const char* pszOrigin) noexcept {
    iv_pszOrigin = pszOrigin;
    setCodes(DuvEnReturnCode_Error, DuvEnReasonCode_Unexpected_error, DuvEnErrorAction_Inform);
}
