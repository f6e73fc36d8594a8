// The search-term exports: a word or phrase of a query with its matching
// options and field lists, reporting into the error information given at
// its creation.
#define DUV_SOURCE "duv_api/duv_api_search_term"

#include "duv_frame.h"
#include "duv_qc_search_term.h"

namespace {

DuvClErrorInfo* errorInfoOf(const DuvClQcSearchTerm* pclTerm) {
    return pclTerm != nullptr ? pclTerm->getErrorInfo() : nullptr;
}

// The value that a flag setter stores: true only for 1.
DuvEnReturnCode setFlag(DuvTySearchTermHandle hSearchTerm, DuvTyFlag f, const char* pszHandler,
                        void (DuvClQcSearchTerm::*pfuSet)(bool)) {
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, pszHandler,
                    [&](DuvClErrorInfo&) { (hSearchTerm->*pfuSet)(f == 1); });
}

}  // namespace

DuvEnReturnCode duvHandleNewSearchTerm(DuvTySearchStringHandle hSearchString,
                                       DuvTySearchTermHandle* phSearchTerm,
                                       DuvTyErrorInfoHandle* phErrorInfo) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phErrorInfo != nullptr ? *phErrorInfo : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phSearchTerm != nullptr) *phSearchTerm = nullptr;
        if (hSearchString == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (phSearchTerm == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phSearchTerm = duvNew<DuvClQcSearchTerm>(*hSearchString, &info);
    });
}

DuvEnReturnCode duvHandleDeleteSearchTerm(DuvTySearchTermHandle* phSearchTerm) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phSearchTerm != nullptr ? errorInfoOf(*phSearchTerm) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phSearchTerm);
        *phSearchTerm = nullptr;
    });
}

DuvEnReturnCode duvSearchTermSetNewSearchString(DuvTySearchTermHandle hSearchTerm,
                                                DuvTySearchStringHandle hSearchString) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hSearchString == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hSearchTerm->setSearchString(*hSearchString); });
}

DuvEnReturnCode duvSearchTermRespectKoreanWordBoundary(DuvTySearchTermHandle hSearchTerm,
                                                       DuvTyFlag fRespect) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("respect korean word boundary", fRespect);
    return setFlag(hSearchTerm, fRespect, DUV_HERE, &DuvClQcSearchTerm::respectKoreanWordBoundary);
}

DuvEnReturnCode duvSearchTermCompareStemForms(DuvTySearchTermHandle hSearchTerm, DuvTyFlag fCompare) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("compare stems", fCompare);
    return setFlag(hSearchTerm, fCompare, DUV_HERE, &DuvClQcSearchTerm::compareStemForms);
}

DuvEnReturnCode duvSearchTermPreferMasks(DuvTySearchTermHandle hSearchTerm, DuvTyFlag fPrefer) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.flag("prefer wildcards", fPrefer);
    return setFlag(hSearchTerm, fPrefer, DUV_HERE, &DuvClQcSearchTerm::preferMasks);
}

DuvEnReturnCode duvSearchTermSetPrecision(DuvTySearchTermHandle hSearchTerm, DuvTyPrecision usPrecision) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.w16("DuvTyPrecision", usPrecision);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (usPrecision == 0 || usPrecision > DuvClQcSearchTerm::PRECISION_EXACT)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchTerm->setPrecision(usPrecision);
    });
}

DuvEnReturnCode duvSearchTermSetWeight(DuvTySearchTermHandle hSearchTerm, DuvTyRankWeight sWeight) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.i16("DuvTyRankWeight", sWeight);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (sWeight < 0) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchTerm->setWeight(sWeight);
    });
}

DuvEnReturnCode duvSearchTermSetField(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("field name", pszFieldName);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszFieldName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchTerm->setField(pszFieldName);
    });
}

DuvEnReturnCode duvSearchTermSetFieldWeight(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName,
                                            DuvTyRankWeight sWeight) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("field name", pszFieldName);
    clTrace.i16("DuvTyRankWeight", sWeight);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszFieldName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hSearchTerm->setFieldWeight(pszFieldName, sWeight);
    });
}

DuvEnReturnCode duvSearchTermAddField(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("field name", pszFieldName);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszFieldName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (!hSearchTerm->addField(pszFieldName)) {
            info.setContext(pszFieldName);
            duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_call_to_add_field_name);
        }
    });
}

DuvEnReturnCode duvSearchTermAddFieldWeight(DuvTySearchTermHandle hSearchTerm, const char* pszFieldName,
                                            DuvTyRankWeight sWeight) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("field name", pszFieldName);
    clTrace.i16("DuvTyRankWeight", sWeight);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszFieldName == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        if (!hSearchTerm->addFieldWeight(pszFieldName, sWeight)) {
            info.setContext(pszFieldName);
            duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_call_to_add_field_name);
        }
    });
}

DuvEnReturnCode duvSearchTermResetToDefault(DuvTySearchTermHandle hSearchTerm) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hSearchTerm), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hSearchTerm->resetToDefault(); });
}
