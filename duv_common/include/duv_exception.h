/* The library exception, and the conversion of base-library and engine
 * failures into it.
 *
 * Errors travel inside the library as DuvClException, thrown by value:
 * the codes and context text the caller finally reads from its error
 * information. A throw follows one convention (DUV_THROW): construct with
 * the codes, append messages and values to the context, set the origin
 * (the static "folder/source:line" of the throw), write one trace record,
 * throw. duvThrowOnZolError and duvThrowOnHvkError turn a base-library
 * error record or an engine status record into such an exception right
 * after the failing call (without the trace record). */
#ifndef DUV_EXCEPTION_H
#define DUV_EXCEPTION_H

#include <stdint.h>

#include "duv_errdata.h"
#include "duv_origin.h"
#include "zol_error.h"

class DUV_EXPORT DuvClException : public ZolClExceptionABase, public DuvClErrorData {
public:
    /* Return code 8, action Inform. A text becomes the context (with a line
     * end) and the cause. */
    DuvClException(DuvEnReasonCode enReason, const char* pszText);
    DuvClException(DuvEnReturnCode enReturnCode, DuvEnReasonCode enReason, DuvEnErrorAction enAction,
                   const char* pszText);
    /* Cause, origin and line are shared; the error data is copied. */
    DuvClException(const DuvClException& other);
    ~DuvClException() override;

    bool isZolException() const override { return false; }
};

/* Sets origin and line, writes the throw's trace record, throws a copy. */
[[noreturn]] DUV_EXPORT void duvThrow(DuvClException& exception, const char* pszOrigin, int32_t lLine);
/* The same at the line the origin names. */
[[noreturn]] inline void duvThrow(DuvClException& exception, const char* pszOrigin) {
    duvThrow(exception, pszOrigin, duvOriginLine(pszOrigin));
}
#define DUV_THROW(exception) duvThrow((exception), DUV_HERE)

/* The library's view of the engine's status record. */
class DUV_EXPORT DuvClHvkStatus {
public:
    explicit DuvClHvkStatus(const HvkStatus& stStatus) : iv_rstStatus(stStatus) {}
    DuvEnReturnCode getReturnCode() const {
        return iv_rstStatus.retcode != 0 ? DuvEnReturnCode_Error : DuvEnReturnCode_Success;
    }
    /* 27 for an engine return code without a reason of its own. */
    DuvEnReasonCode getReasonCode() const;

private:
    const HvkStatus& iv_rstStatus;
};

/* The library's view of a base-library error record. */
class DUV_EXPORT DuvClZolStatus {
public:
    DuvClZolStatus(uint32_t ulErrorId, int32_t lErrorClass)
        : iv_ulErrorId(ulErrorId), iv_lErrorClass(lErrorClass) {}
    explicit DuvClZolStatus(const _ZolStError& stError)
        : DuvClZolStatus(stError.ulErrorId, stError.enErrorClass) {}
    bool isError() const { return iv_ulErrorId != 0; }
    DuvEnReturnCode getReturnCode() const {
        return isError() ? DuvEnReturnCode_Error : DuvEnReturnCode_Success;
    }
    DuvEnReasonCode getReasonCode() const;
    DuvEnErrorAction getErrorAction() const { return DuvEnErrorAction_Inform; }
    uint32_t getErrorId() const { return iv_ulErrorId; }
    int32_t getErrorClass() const { return iv_lErrorClass; }

private:
    uint32_t iv_ulErrorId;
    int32_t iv_lErrorClass;
};

/* The reason of a base-library error id: 0 for no error, 28 for an id
 * without a reason of its own. */
DUV_EXPORT DuvEnReasonCode duvMapZolErrorId(uint32_t ulErrorId);

/* Appends the two lines "ZOL Error Id: <id>" and "ZOL Error class: <class>". */
DUV_EXPORT void duvAddZolErrorMessages(DuvClErrorData& data, const DuvClZolStatus& status);

/* False when the record holds no error; otherwise throws. */
DUV_EXPORT bool duvThrowOnZolError(const char* pszOrigin, int32_t lLine, const _ZolStError& stError);
/* 0 when the engine call succeeded; otherwise throws, with a copy of the
 * status record in the exception and its fields in the context. */
DUV_EXPORT int32_t duvThrowOnHvkError(const char* pszOrigin, int32_t lLine, const HvkStatus& stStatus);
/* The same at the line the origin names. */
inline bool duvThrowOnZolError(const char* pszOrigin, const _ZolStError& stError) {
    return stError.ulErrorId != 0 && duvThrowOnZolError(pszOrigin, duvOriginLine(pszOrigin), stError);
}
inline int32_t duvThrowOnHvkError(const char* pszOrigin, const HvkStatus& stStatus) {
    return stStatus.retcode != 0 ? duvThrowOnHvkError(pszOrigin, duvOriginLine(pszOrigin), stStatus) : 0;
}

#endif
