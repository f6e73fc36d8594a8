// The keys of the rows a bulk search finds, for the search functions'
// tests over a SearchWorld.
#ifndef TESTS_LIB_UE_FUNCTIONS_TVXUE_SEARCH_KEYS_H
#define TESTS_LIB_UE_FUNCTIONS_TVXUE_SEARCH_KEYS_H

#include <set>
#include <string>
#include <vector>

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

// Further lines of the index configuration's sections IndexV4 and Index.
struct IndexLines {
    std::string indexV4;
    std::string index;
};

// A SearchWorld searched by its property string: the keys of the rows an
// argument finds.
class KeyWorld {
public:
    explicit KeyWorld(const std::vector<Doc>& docs, const IndexLines& lines = {})
        : world_(docs, 1, lines.indexV4, lines.index) {}
    bool ok() {
        if (!world_.ok()) return false;
        propBytes_ = world_.props();
        TvxError e;
        if (TvxDecodeProps(reinterpret_cast<const unsigned char*>(propBytes_.data()), propBytes_.size(),
                           &props_, &e.ivErrorInfo) != 0)
            return false;
        props_.indexName = kIndexName;
        props_.databaseName = database_;
        props_.ccsid = 1208;
        return true;
    }
    std::set<std::string> rows(const std::string& argument) {
        std::set<std::string> keys = searchKeys(&props_, argument.c_str());
        EXPECT_TRUE(keys.empty() || keys.begin()->rfind("failed: ", 0) != 0)
            << argument << " " << *keys.begin();
        return keys;
    }

private:
    SearchWorld world_;
    std::string propBytes_;
    char database_[16] = "SAMPLE";
    TvxIndexProps props_{};
};

}  // namespace uetest

#endif
