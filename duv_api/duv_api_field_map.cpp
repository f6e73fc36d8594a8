// The field-name lookup on an index-search handle.
#define DUV_SOURCE "duv_api/duv_api_field_map"

#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_search.h"
#include "duv_namemap.h"

DuvEnReturnCode duvFieldMapNameToNumber(DuvTyIndexSearchHandle hIndexSearch, const char* pszFieldName,
                                        DuvTyFieldNumber* pusNumber) {
    DuvClFunctionTrace clTrace(DUV_AT(62));
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.string("field name", pszFieldName);
    clTrace.address("DuvTyFieldNumber", pusNumber);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszFieldName == nullptr) return duvRefuse(info, DUV_AT(80), DuvEnReasonCode_Invalid_argument);
        if (pusNumber == nullptr) return duvRefuse(info, DUV_AT(84), DuvEnReasonCode_Invalid_argument);
        hIndexSearch->getIndex()->getFieldNameMap()->lookUpNumber(pszFieldName, *pusNumber);
    });
}
