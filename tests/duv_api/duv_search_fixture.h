// Index-search handles on the indexes of an IndexApiTest, deleted before
// the index handles they were made on.
#ifndef DUV_SEARCH_FIXTURE_H
#define DUV_SEARCH_FIXTURE_H

#include <vector>

#include <gtest/gtest.h>

#include "duvapi.h"
#include "tests/duv_api/duv_index_fixture.h"

namespace duvtest {

class SearchApiTest : public IndexApiTest {
protected:
    void TearDown() override {
        for (DuvTyIndexSearchHandle& h : searches) {
            if (h != nullptr) {
                EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&h));
            }
        }
        IndexApiTest::TearDown();
    }

    // An index-search handle kept until the test ends; an index without
    // documents gives warning 374 and a usable handle.
    DuvTyIndexSearchHandle search(DuvTyIndexHandle hIndex) {
        DuvTyIndexSearchHandle h = nullptr;
        const DuvEnReturnCode rc = duvHandleNewIndexSearch(hIndex, &h);
        EXPECT_TRUE(rc == DuvEnReturnCode_Success || rc == DuvEnReturnCode_Warning) << rc;
        EXPECT_NE(nullptr, h);
        searches.push_back(h);
        return h;
    }

    std::vector<DuvTyIndexSearchHandle> searches;
};

}  // namespace duvtest

#endif
