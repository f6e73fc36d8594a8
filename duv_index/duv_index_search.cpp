#define DUV_SOURCE "duv_index/duv_index_search"

#include "duv_index_search.h"

#include "duv_context.h"
#include "duv_docnamemapping.h"
#include "duv_errinfo.h"
#include "duv_index.h"

namespace {

// Where callers and logs know the warning of an empty index by.
const char s_szEmptyOrigin[] = DUV_AT(46);

// A search writes nothing of the index: it loads it for reading.
DuvClIndex* prepared(DuvClIndex* pclIndex) {
    pclIndex->prepareForReading();
    return pclIndex;
}

}  // namespace

DuvClIndexSearch::DuvClIndexSearch(DuvClIndex* pclIndex)
    : iv_pclIndex(prepared(pclIndex)),
      iv_pclErrorInfo(pclIndex->getContext()->getErrorInfo()),
      iv_pclContext(pclIndex->getContext()) {}

DuvClIndexSearch::~DuvClIndexSearch() = default;

void DuvClIndexSearch::warnIfEmpty() {
    uint64_t ullDocuments = 0;
    iv_pclIndex->getDocNameMapping()->getDex().obtainNumberOfDocuments(ullDocuments);
    if (ullDocuments == 0)
        iv_pclErrorInfo->setError(s_szEmptyOrigin, DuvEnReasonCode_Empty_index, DuvEnReturnCode_Warning,
                                  DuvEnErrorAction_Inform);
}
