// Points every host test at the kit's test instance and at the build's
// message files, whatever environment the test runs in.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
class HostTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("XDQ_ROOT", TVX_TEST_ROOT, 1);
        ::setenv("XDQINSTANCE", TVX_TEST_INSTANCE, 1);
        ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
        ::setenv("ODBCINI", TVX_TEST_ROOT "/" TVX_TEST_INSTANCE "/odbc.ini", 1);
        ::setenv("ODBCSYSINI", TVX_TEST_ROOT "/" TVX_TEST_INSTANCE, 1);
        ::unsetenv("XDQCODEPAGE");
        ::unsetenv("XDQNODE");
    }
};
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new HostTestEnvironment);
}  // namespace
