// Search entry points: the ranking request and the search handle release.
#include "engine/search/hvkscall.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/index/hvkopen.h"

namespace {

TEST(RankRequest, FromRankInfo) {
    HvkRankDoc docs[3];
    HvkRankCallback cb{};
    float mine[2] = {0.1f, 0.9f};
    struct Case {
        const char* name;
        int32_t count;
        bool withDocs, withCb, withParam;
        uint8_t option, way;
        int32_t rc, sub;
        int32_t wantCount;
        uint8_t wantWay;
    } cases[] = {
        {"defaults", 3, true, false, false, 0x31, 0, 0, 0, 3, 'S'},
        {"all documents", 0, false, false, true, 0, 'P', 0, 0, 0x7fffffff, 'P'},
        {"all documents with an array", 0, true, false, false, 0, 0, 2, 1713, 0, 0},
        {"negative count", -1, false, false, false, 0, 0, 2, 1104, 0, 0},
        {"option without callback", 1, false, false, false, 0x40, 0, 2, 1105, 0, 0},
        {"option with callback", 1, false, true, false, 0x40, 'F', 0, 0, 1, 'F'},
        {"unknown way", 1, false, false, false, 0, 'X', 2, 1106, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HvkRankInfo ri{};
        ri.rankcount = c.count;
        ri.rankdoc = c.withDocs ? docs : nullptr;
        ri.rank_callback = c.withCb ? &cb : nullptr;
        ri.rank_param = c.withParam ? mine : nullptr;
        ri.weight_option = c.option;
        ri.howto_operate = c.way;
        HvkRankRequest req{};
        float* defaults = nullptr;
        HvkStatus st{};
        EXPECT_EQ(c.rc, hvk_RankRequestMake(&ri, &req, &defaults, &st));
        EXPECT_EQ(c.sub, st.errcode);
        if (c.rc == 0) {
            EXPECT_EQ(c.wantCount, req.rankcount);
            EXPECT_EQ(c.wantWay, req.way);
            EXPECT_EQ(c.option, req.flags);
            ASSERT_NE(nullptr, req.prox);
            if (c.withParam) {
                EXPECT_EQ(mine, req.prox);
                EXPECT_EQ(nullptr, defaults);
            } else {
                EXPECT_EQ(0.2f, req.prox[0]);
                EXPECT_EQ(0.5f, req.prox[1]);
            }
        }
        free(defaults);
    }
}

TEST(SearchHandle, Release) {
    HvkStatus st{};
    st.retcode = 9;
    HVKsearchIndex_Release(nullptr, &st);
    EXPECT_EQ(0, st.retcode);
    void* handle = nullptr;
    HVKsearchIndex_Release(&handle, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, handle);
    handle = calloc(1, sizeof(HvkOpenIndex));
    HVKsearchIndex_Release(&handle, &st);
    EXPECT_EQ(0, st.retcode);
    EXPECT_EQ(nullptr, handle);
}

}  // namespace
