// The attribute-name lookup on an index-search handle.
#define DUV_SOURCE "duv_api/duv_api_attrib_map"

#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_search.h"
#include "duv_namemap.h"

namespace {

bool isAttributeType(DuvEnAttributeType enType) {
    return enType == DuvEnAttributeType_String || enType == DuvEnAttributeType_Number ||
           enType == DuvEnAttributeType_Date;
}

}  // namespace

DuvEnReturnCode duvAttributeMapNameToNumber(DuvTyIndexSearchHandle hIndexSearch, const char* pszAttributeName,
                                            DuvEnAttributeType enType, uint16_t* pusNumber) {
    DuvClFunctionTrace clTrace(DUV_AT(67));
    clTrace.address("DuvTyIndexSearchHandle", hIndexSearch);
    clTrace.string("attribute name", pszAttributeName);
    clTrace.i32("attribute type", enType);
    clTrace.address("attribute number", pusNumber);
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (pszAttributeName == nullptr) return duvRefuse(info, DUV_AT(86), DuvEnReasonCode_Invalid_argument);
        if (pusNumber == nullptr) return duvRefuse(info, DUV_AT(90), DuvEnReasonCode_Invalid_argument);
        // The maps consult nothing for another type and would give no number.
        if (!isAttributeType(enType)) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        hIndexSearch->getIndex()->getAttributeNameMaps()->lookUpNumber(pszAttributeName, enType, *pusNumber);
    });
}
