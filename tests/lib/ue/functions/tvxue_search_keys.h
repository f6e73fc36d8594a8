// The keys of the rows a bulk search finds, for the search functions'
// tests over a SearchWorld.
#ifndef TESTS_LIB_UE_FUNCTIONS_TVXUE_SEARCH_KEYS_H
#define TESTS_LIB_UE_FUNCTIONS_TVXUE_SEARCH_KEYS_H

#include <set>
#include <string>

#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tvxudf_props.h"
#include "tvxudf_search.h"

namespace uetest {

// The keys a bulk search of the argument finds over the index props names;
// {"failed: " and the outcome} when it fails.
inline std::set<std::string> searchKeys(const TvxIndexProps* props, const char* argument) {
    TvxError e;
    const TvxSearchRequest request{.props = props,
                                   .searchArgument = argument,
                                   .serviceName = "TEXT",
                                   .firstRow = 0,
                                   .numberOfRows = 0,
                                   .resultMask = kTvxMaskMatch,
                                   .retrieval = 0,
                                   .keepStopSearch = false,
                                   .maxPositions = 0,
                                   .tableLayout = false,
                                   .plan = nullptr};
    TvxSearchResult result{};
    std::set<std::string> keys;
    if (TvxDoSearch(&request, &result, &e.ivErrorInfo) != 0) return {"failed: " + outcome(e.ivErrorInfo)};
    for (int32_t i = 0; i < result.count; ++i) {
        const TvxHitMatch& h = static_cast<const TvxHitMatch*>(result.hits)[i];
        keys.insert(std::string(reinterpret_cast<const char*>(h.keyRef), *h.lengthRef));
    }
    TvxFreeSearchResult(result.hits, result.keyBuffer, result.positionList);
    return keys;
}

}  // namespace uetest

#endif
