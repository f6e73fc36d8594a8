// The name-map utility exports: the field and attribute name maps of an
// index printed, and written again in the wide layout.
#define DUV_SOURCE "duv_api/duv_int_api_index"

#include <stdio.h>

#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_search.h"
#include "duv_namemap.h"

namespace {

// The body on the index of the handle; 8 for a null handle.
template <class Body>
DuvEnReturnCode onNameMaps(DuvTyIndexSearchHandle hIndexSearch, const char* pszHandler, Body&& body) {
    // Both the error info and the index are reached through the handle, so this test has to come
    // before the frame.
    if (hIndexSearch == nullptr) return DuvEnReturnCode_Error;
    // The index is looked up inside the frame, so a failure there is handled like one in the body.
    return duvFrame(duvErrorInfoOf(hIndexSearch), DUV_FRAME_CLEARING, pszHandler,
                    [&](DuvClErrorInfo& info) { body(info, *hIndexSearch->getIndex()); });
}

}  // namespace

DuvEnReturnCode duvDisplayFieldNameMap(DuvTyIndexSearchHandle hIndexSearch, FILE* pFile) {
    return onNameMaps(hIndexSearch, DUV_HERE, [&](DuvClErrorInfo& info, DuvClIndex& index) {
        // The check runs inside the frame so that a refusal is recorded in the handle's error
        // info.
        if (pFile == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        index.getFieldNameMap()->display(pFile);
    });
}

DuvEnReturnCode duvDisplayAttributeNameMap(DuvTyIndexSearchHandle hIndexSearch, FILE* pFile) {
    return onNameMaps(hIndexSearch, DUV_HERE, [&](DuvClErrorInfo& info, DuvClIndex& index) {
        if (pFile == nullptr) return duvRefuse(info, DUV_HERE, DuvEnReasonCode_Invalid_argument);
        // Only the numeric attribute map is printed, although duv32To64AttributeNameMap writes the
        // string map as well.
        index.getAttributeNameMaps()->getNumericMap().display(pFile);
    });
}

DuvEnReturnCode duv32To64FieldNameMap(DuvTyIndexSearchHandle hIndexSearch) {
    return onNameMaps(hIndexSearch, DUV_HERE,
                      [&](DuvClErrorInfo&, DuvClIndex& index) { index.getFieldNameMap()->writeFile(); });
}

DuvEnReturnCode duv32To64AttributeNameMap(DuvTyIndexSearchHandle hIndexSearch) {
    return onNameMaps(hIndexSearch, DUV_HERE, [&](DuvClErrorInfo&, DuvClIndex& index) {
        DuvClAttributeNameMaps& clMaps = *index.getAttributeNameMaps();
        // The two maps are written one after the other, the numeric one first. If that write
        // throws, the string map is not written.
        clMaps.getNumericMap().writeFile();
        clMaps.getStringMap().writeFile();
    });
}
