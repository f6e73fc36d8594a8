// The index-search handle exports: an index made ready for reading, for
// the search side's lookups.
#define DUV_SOURCE "duv_api/duv_api_index_search"

#include "duv_api_index_internal.h"
#include "duv_context.h"
#include "duv_frame.h"
#include "duv_index.h"
#include "duv_index_search.h"

DuvEnReturnCode duvHandleNewIndexSearch(DuvTyIndexHandle hIndex, DuvTyIndexSearchHandle* phIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    clTrace.address("DuvTyIndexHandle", hIndex);
    return duvFrame(duvIndexErrorInfo(hIndex), DUV_FRAME_CLEARING, DUV_AT(93), [&](DuvClErrorInfo& info) {
        if (phIndexSearch == nullptr) return duvRefuse(info, DUV_AT(69), DuvEnReasonCode_Invalid_argument);
        *phIndexSearch = nullptr;
        DuvTyOwned<DuvClIndexSearch> search = duvMakeOwned<DuvClIndexSearch>(hIndex);
        // The warning may reach the threshold and throw reason 38: the
        // handle is then freed and none is returned.
        search->warnIfEmpty();
        *phIndexSearch = search.release();
    });
}

DuvEnReturnCode duvHandleDeleteIndexSearch(DuvTyIndexSearchHandle* phIndexSearch) {
    DuvClFunctionTrace clTrace(DUV_HERE);
    DuvClErrorInfo* pclInfo = phIndexSearch != nullptr ? duvErrorInfoOf(*phIndexSearch) : nullptr;
    return duvFrame(pclInfo, DUV_FRAME_CLEARING, DUV_AT(128), [&](DuvClErrorInfo&) {
        duvDelete(*phIndexSearch);
        *phIndexSearch = nullptr;
    });
}
