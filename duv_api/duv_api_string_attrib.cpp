// The string-attribute exports: a string attribute that must match a
// search string's value, reporting into the error information of the
// context it was made on.
#define DUV_SOURCE "duv_api/duv_api_string_attrib"

#include <string.h>

#include "duv_context.h"
#include "duv_frame.h"
#include "duv_qc_stringattribute.h"

namespace {

DuvClErrorInfo* errorInfoOf(const DuvClQcStringAttribute* pclAttribute) {
    return pclAttribute != nullptr ? pclAttribute->getErrorInfo() : nullptr;
}

// A name the 16-bit name capacity holds with its terminating zero; false
// once refused.
bool acceptName(DuvClErrorInfo& info, const char* pszName) {
    if (pszName == nullptr || strnlen(pszName, DuvClQcStringAttribute::MAX_NAME_LENGTH + 1) >
                                  DuvClQcStringAttribute::MAX_NAME_LENGTH) {
        duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        return false;
    }
    return true;
}

}  // namespace

DuvEnReturnCode duvHandleNewStringAttribute(DuvTySearchStringHandle hSearchString,
                                            const char* pszAttributeName,
                                            DuvTyStringAttributeHandle* phAttribute,
                                            DuvTyContextHandle hContext) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("attribute name", pszAttributeName);
    DuvClErrorInfo* pclInfo = hContext != nullptr ? hContext->getErrorInfo() : nullptr;
    if (pclInfo != nullptr && hSearchString == nullptr) {
        pclInfo->clearForCall();
        if (phAttribute != nullptr) *phAttribute = nullptr;
        return DuvEnReturnCode_Error_Handle;
    }
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (phAttribute == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        *phAttribute = nullptr;
        if (!acceptName(info, pszAttributeName)) return;
        *phAttribute = duvNew<DuvClQcStringAttribute>(*hSearchString, pszAttributeName, &info, hContext);
    });
}

DuvEnReturnCode duvHandleDeleteStringAttribute(DuvTyStringAttributeHandle* phAttribute) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phAttribute != nullptr ? errorInfoOf(*phAttribute) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_KEEPING, DUV_HERE, [&](DuvClErrorInfo&) {
        duvDelete(*phAttribute);
        *phAttribute = nullptr;
    });
}

DuvEnReturnCode duvStringAttributeReset(DuvTyStringAttributeHandle hAttribute) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    return duvFrame(errorInfoOf(hAttribute), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hAttribute->reset(); });
}

DuvEnReturnCode duvStringAttributeSetName(DuvTyStringAttributeHandle hAttribute,
                                          const char* pszAttributeName) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.string("attribute name", pszAttributeName);
    return duvFrame(errorInfoOf(hAttribute), DUV_FRAME_CLEARING, DUV_HERE, [&](DuvClErrorInfo& info) {
        if (!acceptName(info, pszAttributeName)) return;
        hAttribute->setName(pszAttributeName);
    });
}

DuvEnReturnCode duvStringAttributeSetSearchString(DuvTyStringAttributeHandle hAttribute,
                                                  DuvTySearchStringHandle hSearchString) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    if (hSearchString == nullptr) return DuvEnReturnCode_Error_Handle;
    return duvFrame(errorInfoOf(hAttribute), DUV_FRAME_CLEARING, DUV_HERE,
                    [&](DuvClErrorInfo&) { hAttribute->setSearchString(*hSearchString); });
}
