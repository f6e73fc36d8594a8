/* The frame of every exported duv function.
 *
 * An export, in this order: makes its trace guard (entry record) and traces
 * its input arguments; finds the error information of its handle tree
 * (none: return 16, nothing recorded); clears its return code and warning
 * count unless the export keeps them; runs its checks and its body inside
 * duvFrame; returns the return code the error information then holds.
 *
 *   DuvClFunctionTrace clTrace(DUV_HERE);
 *   clTrace.string("name", pszName);
 *   return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
 *       if (pszName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
 *       DuvTyOwned<DuvClThing> thing = duvMakeOwned<DuvClThing>(&info, pszName);
 *       *phResult = thing.release();   // stored only once fully made
 *   });
 *
 * Handlers, in order: a DuvClException is recorded with its codes and
 * context, a base-library exception with the reason its error id maps to,
 * anything else as reason 7 at the handler's origin. A half-made object
 * held in DuvTyOwned is destroyed and freed before the handler records.
 * Nothing leaves an export: when recording itself throws (an error
 * callback that throws, a warning that reaches the threshold while a
 * handler records), reason 7 is stored without calling the callback again. */
#ifndef DUV_FRAME_H
#define DUV_FRAME_H

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_origin.h"
#include "duv_trace.h"

enum DuvEnFrameMode {
    DUV_FRAME_CLEARING, /* return code and warning count cleared at entry */
    DUV_FRAME_KEEPING   /* they carry over from the call before */
};

/* A check that failed: the reason at the check's origin, return code 8,
 * action Inform. Only inside duvFrame's body. */
void duvRefuse(DuvClErrorInfo& info, const char* pszOrigin, DuvEnReasonCode enReason);

void duvFrameRecord(DuvClErrorInfo& info, DuvClException& exception, const char* pszHandler) noexcept;
void duvFrameRecord(DuvClErrorInfo& info, ZolClException& exception, const char* pszHandler) noexcept;
void duvFrameRecordUnexpected(DuvClErrorInfo& info, const char* pszHandler) noexcept;

template <class Body>
DuvEnReturnCode duvFrame(DuvClErrorInfo* pclInfo, DuvEnFrameMode enMode, const char* pszHandler,
                         Body&& body) noexcept {
    if (pclInfo == nullptr) return DuvEnReturnCode_Error_Handle;
    if (enMode == DUV_FRAME_CLEARING) pclInfo->clearForCall();
    try {
        body(*pclInfo);
    } catch (DuvClException& exception) {
        duvFrameRecord(*pclInfo, exception, pszHandler);
    } catch (ZolClException& exception) {
        duvFrameRecord(*pclInfo, exception, pszHandler);
    } catch (...) {
        duvFrameRecordUnexpected(*pclInfo, pszHandler);
    }
    return pclInfo->getReturnCode();
}

#endif
