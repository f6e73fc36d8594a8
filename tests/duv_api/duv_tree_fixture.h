// A test's handle tree: an error information and a context on it, made
// through the exports and deleted again (a test may delete the context).
#ifndef DUV_TREE_FIXTURE_H
#define DUV_TREE_FIXTURE_H

#include <gtest/gtest.h>

#include "duvapi.h"

class DuvTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewErrorInfo(&m_info));
        ASSERT_EQ(DuvEnReturnCode_Success, duvHandleNewContext(&m_context, m_info));
    }
    void TearDown() override {
        if (m_context != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteContext(&m_context));
        }
        EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteErrorInfo(&m_info));
    }
    DuvTyErrorInfoHandle m_info = nullptr;
    DuvTyContextHandle m_context = nullptr;
};

#endif
