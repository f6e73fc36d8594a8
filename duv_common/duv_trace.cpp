// Reports function entry, exit and data to the installed trace instance, and does nothing if there
// is none. A DuvClFunctionTrace loads the instance once on construction and sends its later
// records there, while duvTraceData looks it up at each call. Exceptions of the trace are
// swallowed, because these functions are noexcept and one that escaped would end the program.
#define DUV_SOURCE "duv_common/duv_trace"

#include "duv_trace.h"

#include <string.h>

DuvClFunctionTrace::DuvClFunctionTrace(const char* pszFunction, ZolEnTraceDetail enDetail,
                                       uint16_t usComponentId) noexcept
    : iv_pclInstance(gs_pclZolTraceInstance.load(std::memory_order_acquire)),
      iv_enDetail(enDetail),
      iv_usComponentId(usComponentId),
      iv_pszFunction(pszFunction) {
    if (iv_pclInstance == nullptr) return;
    try {
        iv_pclInstance->dumpFunction(iv_enDetail, iv_usComponentId, ZOL_TRACE_FUNCTION_ENTRY, iv_pszFunction);
    } catch (...) {
    }
}

// The pointer is cleared before the record is written, so a second call does nothing and data sent
// after the exit is dropped.
void DuvClFunctionTrace::exit() noexcept {
    ZolClTraceInstance* pclInstance = iv_pclInstance;
    iv_pclInstance = nullptr;
    if (pclInstance == nullptr) return;
    try {
        pclInstance->dumpFunction(iv_enDetail, iv_usComponentId, ZOL_TRACE_FUNCTION_EXIT, iv_pszFunction);
    } catch (...) {
    }
}

void DuvClFunctionTrace::data(const char* pszLabel, ZolEnTraceDataType enType, const void* pvData,
                              size_t ulLength) noexcept {
    if (iv_pclInstance == nullptr) return;
    try {
        iv_pclInstance->m_pfuDump(iv_pclInstance->m_pvUserData, iv_enDetail, iv_usComponentId, enType,
                                  iv_pszFunction, pszLabel, pvData, ulLength);
    } catch (...) {
    }
}

void DuvClFunctionTrace::string(const char* pszLabel, const char* psz) noexcept {
    // A null string is passed on with length 0, as strlen must not see it.
    data(pszLabel, ZOL_TRACE_CSTRING, psz, psz != nullptr ? strlen(psz) : 0);
}

void DuvClFunctionTrace::bytes(const char* pszLabel, const void* pv, uint64_t ullLength) noexcept {
    data(pszLabel, ZOL_TRACE_DATA, pv, ullLength);
}

void DuvClFunctionTrace::unicode(const char* pszLabel, const DuvTyUTF16Unit* pText,
                                 uint64_t ullUnits) noexcept {
    // The length is in bytes: 5 units give 10.
    data(pszLabel, ZOL_TRACE_UNICODE, pText, ullUnits * 2);
}

void duvTraceData(ZolEnTraceDetail enDetail, uint16_t usComponentId, ZolEnTraceDataType enType,
                  const char* pszOrigin, const char* pszLabel, const void* pvData, size_t ulLength) noexcept {
    // Spares the call below when tracing is off.
    if (gs_pclZolTraceInstance.load(std::memory_order_acquire) == nullptr) return;
    try {
        zolTraceDump(enDetail, usComponentId, enType, pszOrigin, pszLabel, pvData, ulLength);
    } catch (...) {
    }
}
