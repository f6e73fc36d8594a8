// The index-search handle: made on an index with and without documents,
// on a missing index, and with the warning of an empty index at the
// warning threshold.
#include <string>

#include <gtest/gtest.h>

#include "tests/duv_search/duv_search_fixture.h"

namespace {

class IndexSearchTest : public duvtest::SearchFixture {};

TEST_F(IndexSearchTest, AHandleOnAnIndexWithDocuments) {
    makeIndex("RespectCase=ON\n", {"<doc><title>one</title></doc>"});
    DuvTyIndexSearchHandle h = reinterpret_cast<DuvTyIndexSearchHandle>(this);
    ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewIndexSearch(index, &h));
    EXPECT_EQ(index, h->getIndex());
    EXPECT_EQ(m_context, h->getContext());
    EXPECT_EQ(m_info, h->getErrorInfo());
    // Independent of the fixture's handle on the same index.
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(index, hSearch->getIndex());
}

TEST_F(IndexSearchTest, AnEmptyIndexWarnsAndStillGivesAHandle) {
    makeIndex("RespectCase=ON\n");
    DuvTyIndexSearchHandle h = nullptr;
    EXPECT_EQ(DuvEnReturnCode_Warning, duvHandleNewIndexSearch(index, &h));
    EXPECT_EQ(DuvEnReasonCode_Empty_index, reason());
    EXPECT_EQ("duv_index/duv_index_search:46", origin());
    ASSERT_NE(nullptr, h);
    // Usable: the name maps answer through it (an empty index knows no
    // field: number 1 and the warning 403).
    DuvTyFieldNumber usNumber = 0;
    h->getIndex()->getFieldNameMap()->lookUpNumber("title", usNumber);
    EXPECT_EQ(1, usNumber);
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, reason());
    EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&h));

    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexSearch(index, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ("duv_api/duv_api_index_search:69", origin());

    // At the warning threshold the warning becomes reason 38 and the handle
    // is freed, not returned.
    duvErrorInfoSetWarningThreshold(m_info, 1);
    h = reinterpret_cast<DuvTyIndexSearchHandle>(this);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexSearch(index, &h));
    EXPECT_EQ(DuvEnReasonCode_Too_many_warnings, reason());
    EXPECT_EQ(nullptr, h);
}

TEST_F(IndexSearchTest, AMissingIndexGivesNoHandle) {
    DuvTyIndexHandle missing = open("nothere");
    DuvTyIndexSearchHandle h = reinterpret_cast<DuvTyIndexSearchHandle>(this);
    EXPECT_EQ(DuvEnReturnCode_Error, duvHandleNewIndexSearch(missing, &h));
    EXPECT_EQ(DuvEnReasonCode_Index_not_found, reason());
    EXPECT_EQ(nullptr, h);
}

}  // namespace
