// Test support of the index configuration and stop words.
#ifndef DUV_INDEX_TEST_H
#define DUV_INDEX_TEST_H

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index_config.h"
#include "tests/duv_common/duv_test_dir.h"
#include "tests/duv_index/duv_raised.h"

namespace duvtest {

// A configuration of the index of that name in a private directory, which
// is also its working directory.
class ConfigFixture : public ::testing::Test {
protected:
    explicit ConfigFixture(const char* pszName = "idx")
        : identity(pszName, dir.path().c_str(), dir.path().c_str()), config(identity, errorInfo) {}

    TempDir dir;
    DuvClIndexIdentity identity;
    DuvClErrorInfo errorInfo;
    DuvClIndexConfig config;
};

}  // namespace duvtest

#endif
