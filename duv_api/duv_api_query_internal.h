/* What the query and the query-estimate exports share: making either on
 * an index search, and deleting either. */
#ifndef DUV_API_QUERY_INTERNAL_H
#define DUV_API_QUERY_INTERNAL_H

#include "duv_frame.h"
#include "duv_index_search.h"
#include "duv_qc_convert.h"
#include "duv_query.h"

/* A query or an estimate made on an index search; language and CCSID are
 * checked once it exists, so that it stays in the variable when they are
 * refused. */
template <class Query>
DuvEnReturnCode duvCreateQuery(DuvTyIndexSearchHandle hIndexSearch, const char* pszLanguage,
                               DuvTyCCSID usCCSID, Query** ppclQuery, const char* pszHandler) {
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, pszHandler, [&](DuvClErrorInfo& info) {
        if (ppclQuery == nullptr || pszLanguage == nullptr)
            return duvRefuse(info, pszHandler, DuvEnReasonCode_Invalid_argument);
        *ppclQuery = nullptr;
        Query* pclQuery = duvNew<Query>(hIndexSearch, pszLanguage, usCCSID);
        *ppclQuery = pclQuery;
        if (!duvQcLanguageIsSet(pclQuery->getLanguage()))
            return duvRefuse(info, pszHandler, DuvEnReasonCode_Invalid_language);
        if (!pclQuery->getCCSID().isValid())
            return duvRefuse(info, pszHandler, DuvEnReasonCode_Invalid_ccsid);
    });
}

/* Freed and the variable cleared even when the engine's release fails,
 * which is then reported. */
template <class Query>
DuvEnReturnCode duvDeleteQuery(Query** ppclQuery, DuvEnFrameMode enMode, const char* pszHandler) {
    if (ppclQuery == nullptr || *ppclQuery == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame((*ppclQuery)->getErrorInfo(), enMode, pszHandler, [&](DuvClErrorInfo&) {
        const HvkStatus stStatus = (*ppclQuery)->releaseEngineHandles();
        duvDelete(*ppclQuery);
        *ppclQuery = nullptr;
        if (stStatus.retcode != 0) duvThrowOnHvkError(pszHandler, 0, stStatus);
    });
}

#endif
