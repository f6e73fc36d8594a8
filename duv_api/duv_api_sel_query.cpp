// The query-estimate exports. Unlike the other exports they trace nothing;
// their failures are recorded like the others'.
#define DUV_SOURCE "duv_api/duv_api_sel_query"

#include "duv_api_query_internal.h"

DuvEnReturnCode duvHandleNewQueryEstimate(DuvTyIndexSearchHandle hIndexSearch, const char* pszLanguage,
                                          DuvTyCCSID usCCSID, DuvTyQueryEstimateHandle* phEstimate) {
    return duvCreateQuery(hIndexSearch, pszLanguage, usCCSID, phEstimate, DUV_HERE);
}

DuvEnReturnCode duvHandleDeleteQueryEstimate(DuvTyQueryEstimateHandle* phEstimate) {
    return duvDeleteQuery(phEstimate, DUV_FRAME_KEEPING, DUV_HERE);
}

DuvEnReturnCode duvQueryEstimateProcess(DuvTyQueryEstimateHandle hEstimate, DuvTyDocumentCount tyLimit,
                                        DuvTyDocumentCount* ptyEstimate, DuvTyDocumentCount* ptyDocuments) {
    DuvClErrorInfo* pclInfo = hEstimate != nullptr ? hEstimate->getErrorInfo() : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (ptyEstimate == nullptr || ptyDocuments == nullptr)
            return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hEstimate->estimate(tyLimit, *ptyEstimate, *ptyDocuments);
    });
}
