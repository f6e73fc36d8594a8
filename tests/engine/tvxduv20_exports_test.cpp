#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// The shared library shows the HVK functions and hides the engine's inside.
TEST(Tvxduv20, ExportsOnlyTheHvkFunctions) {
    void* h = dlopen(TVXDUV20_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, h) << dlerror();
    for (const char* name : {"HVKinit", "HVKterm", "HVKinitThread", "HVKtermThread", "HVKgetMessage"})
        EXPECT_NE(nullptr, dlsym(h, name)) << name;
    for (const char* name : {"hvk_TraceDump", "hvk_PathJoin", "_Z13hvk_StatusSetP9HvkStatusiiPKcS2_i"})
        EXPECT_EQ(nullptr, dlsym(h, name)) << name;
    dlclose(h);
}

}  // namespace
