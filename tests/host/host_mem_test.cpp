// Host allocator.
#include "host/host.h"

#include <gtest/gtest.h>

TEST(HostMem, BlocksAreCountedClearedAndCanBeMadeToFail) {
    // The counter may already stand above zero, so the test measures from here: two blocks add 2,
    // freeing both takes it back, and freeing null changes nothing.
    int64_t before = hostMemBlocksInUse();
    void* a = hostMemAlloc(100, __FILE__, __LINE__);
    auto* b = static_cast<unsigned char*>(hostGetMemoryBlock(6144, "tvxerror", 1538));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    bool cleared = true;
    for (int i = 0; i < 6144; ++i) cleared = cleared && b[i] == 0;
    EXPECT_TRUE(cleared);
    EXPECT_EQ(hostMemBlocksInUse(), before + 2);
    hostMemFree(a);
    hostMemFree(b);
    hostMemFree(nullptr);
    EXPECT_EQ(hostMemBlocksInUse(), before);

    // With 1, one more allocation succeeds and the next fails, though another function asks; -1
    // ends this, so SIZE_MAX fails by its size alone.
    hostMemSetFailAfter(1);
    void* ok = hostMemAlloc(8, __FILE__, __LINE__);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(hostGetMemoryBlock(8, "t", 1), nullptr);
    hostMemSetFailAfter(-1);
    hostMemFree(ok);
    EXPECT_EQ(hostMemAlloc(SIZE_MAX, __FILE__, __LINE__), nullptr);
}
