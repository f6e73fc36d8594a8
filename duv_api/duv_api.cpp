// Library-wide exports: identification texts, the library's trace switches
// and the base library's memory callbacks. The trace and memory exports
// write their trace records only once the switch they make is in place
// (an enabled trace, a registered callback, new memory callbacks).
#define DUV_SOURCE "duv_api/duv_api"

#include <atomic>

#include "duv_frame.h"

namespace {

const char s_szTraceKey[] = "tvx";
const char s_szTraceInstance[] = "TARQ_PX5_HVK";

const char s_szApiName[] = "TARQ DUV API (PFX:tvx)";
const char s_szVersion[] = "20";
const char s_szBuildLabel[] = "duvR3-89";
const char s_szBuildDate[] = "Oct  8 2009";
const char s_szTraceBanner[] = "20-duvR3-89-Oct  8 2009";
// Which engine the library runs on.
const char s_szEngineMarker[] = "DUV_ENGINE_HVK_ONLY";

// Seven lines of a blank and text padded to 54 characters, each with a newline.
const char s_szLegalNotice[] =
    " Text index library tvxduv20                          \n"
    " TARQ DUV API (PFX:tvx), version 20, build duvR3-89   \n"
    " Licensed material. All rights reserved.              \n"
    " Use, copying and distribution of this library are    \n"
    " subject to the terms of the licence agreement that   \n"
    " came with the product; no other rights are granted.  \n"
    " Built Oct  8 2009.                                   \n";
static_assert(sizeof s_szLegalNotice == 7 * 55 + 1, "seven lines of 54 characters");

// Ten lines of 37 characters framed by asterisks, each with a newline.
const char s_szBanner[] =
    "*************************************\n"
    "*                                   *\n"
    "*   TARQ DUV API (PFX:tvx)          *\n"
    "*   Text index library tvxduv20     *\n"
    "*   Version 20                      *\n"
    "*   Build duvR3-89                  *\n"
    "*   Built Oct  8 2009               *\n"
    "*                                   *\n"
    "*                                   *\n"
    "*************************************\n";
static_assert(sizeof s_szBanner == 10 * 38 + 1, "ten lines of 37 characters");

ZolClTraceInstance* traceInstance() {
    return ZolClTraceInstance::createInstance(s_szTraceKey, s_szTraceInstance);
}

// The caller's trace callback, reached from the base library's record
// callback (whose parameter types are the base library's enumerations).
struct TraceForward {
    std::atomic<DuvPfuTraceCallback> pfuCallback{nullptr};
    std::atomic<void*> pvUserData{nullptr};
};
TraceForward s_stTraceForward;

void forwardTraceRecord(void* pvForward, ZolEnTraceDetail enDetail, uint16_t usComponentId,
                        ZolEnTraceDataType enType, const char* pszLocation, const char* pszLabel,
                        const void* pvData, size_t ulLength) {
    auto* pstForward = static_cast<TraceForward*>(pvForward);
    DuvPfuTraceCallback pfuCallback = pstForward->pfuCallback.load(std::memory_order_acquire);
    if (pfuCallback != nullptr)
        pfuCallback(pstForward->pvUserData.load(std::memory_order_acquire), enDetail, usComponentId, enType,
                    pszLocation, pszLabel, pvData, ulLength);
}

}  // namespace

const char* duvGetInfo(DuvEnInfoType enType) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i32("DuvEnInfoType", enType);
    switch (static_cast<int32_t>(enType)) {
        case DuvEnInfoType_ApiName:
            return s_szApiName;
        case DuvEnInfoType_Version:
            return s_szVersion;
        case DuvEnInfoType_BuildLabel:
            return s_szBuildLabel;
        case DuvEnInfoType_BuildDate:
            return s_szBuildDate;
        case DuvEnInfoType_LegalNotice:
            return s_szLegalNotice;
        case DuvEnInfoType_EngineMarker:
            return s_szEngineMarker;
        case DuvEnInfoType_Banner:
            return s_szBanner;
        default:
            return nullptr;
    }
}

DuvEnReturnCode duvTraceRegisterCallback(DuvPfuTraceCallback pfuCallback, void* pvUserData,
                                         DuvTyErrorInfoHandle hErrorInfo) {
    return duvFrame(hErrorInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pfuCallback == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        ZolClTraceInstance* pclTrace = traceInstance();
        s_stTraceForward.pvUserData.store(pvUserData, std::memory_order_release);
        s_stTraceForward.pfuCallback.store(pfuCallback, std::memory_order_release);
        pclTrace->registerUserCallback(&forwardTraceRecord, &s_stTraceForward);
        DuvClFunctionTrace clTrace(DUV_HERE);
    });
}

DuvEnReturnCode duvTraceEnable(DuvTyErrorInfoHandle hErrorInfo) {
    return duvFrame(hErrorInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        ZolClTraceInstance* pclTrace = traceInstance();
        if (!pclTrace->usesZolBackEnd()) pclTrace->activate();
        pclTrace->enable();
        DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW);
        clTrace.data(s_szApiName, ZOL_TRACE_CSTRING, s_szTraceBanner, sizeof s_szTraceBanner - 1);
    });
}

DuvEnReturnCode duvTraceDisable(DuvTyErrorInfoHandle hErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(hErrorInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo&) {
        clTrace.exit();
        traceInstance()->disable();
    });
}

DuvEnReturnCode duvMemoryHandlerRegisterCallback(DuvPfuAllocator pfuAllocator,
                                                 DuvPfuReallocator pfuReallocator,
                                                 DuvPfuDeallocator pfuDeallocator,
                                                 DuvTyErrorInfoHandle hErrorInfo) {
    return duvFrame(hErrorInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pfuAllocator == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (pfuDeallocator == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        ZolClMemoryManager::setNewMemoryManager(pfuAllocator, pfuReallocator, pfuDeallocator);
        DuvClFunctionTrace clTrace(DUV_HERE);
        const uint8_t fUserDefined = ZolClMemoryManager::hasUserDefinedMgr() ? 1 : 0;
        clTrace.data("User-defined memmgr", ZOL_TRACE_BOOL, &fUserDefined, 1);
    });
}
