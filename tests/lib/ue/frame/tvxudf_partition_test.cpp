// The process's partition, XDQNODE and the partition switch of nickname
// searches.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/host.h"
#include "tvxudf_partition.h"

namespace {

// The host's partition as a test forces it (the host itself never gives a
// negative one), else the host's own.
std::atomic<bool> g_forced{false};
std::atomic<int32_t> g_forcedPartition{0};

}  // namespace

extern "C" int32_t hostPartitionNumber(void) {
    if (g_forced.load()) return g_forcedPartition.load();
    using Partition = int32_t (*)();
    static const auto host = reinterpret_cast<Partition>(::dlsym(RTLD_NEXT, "hostPartitionNumber"));
    return host();
}

namespace {

std::string xdqnode() {
    const char* v = std::getenv("XDQNODE");
    return v ? v : "(unset)";
}

TEST(Partition, NotYetKnownIsTakenFromXdqnode) {
    if (hostPartitionNumber() != HOST_PARTITION_UNSET) GTEST_SKIP() << "needs a fresh process";
    ::setenv("XDQNODE", "7", 1);
    EXPECT_EQ(TvxProcessPartition(), 7);
    EXPECT_EQ(hostPartitionNumber(), 7);
}

TEST(Partition, ChangeEnvSetsTheVariable) {
    EXPECT_EQ(changeEnvXDQNODE("12"), 0u);
    EXPECT_EQ(xdqnode(), "12");
}

TEST(Partition, SwitchFollowsAndComesBack) {
    ASSERT_EQ(hostSetPartitionNumber(2), 0);
    ::setenv("XDQNODE", "2", 1);
    int32_t seenByOther = -1;
    std::thread other;
    {
        TvxPartitionSwitch sw;
        ASSERT_EQ(sw.to("0005"), 0u);
        EXPECT_TRUE(sw.active());
        EXPECT_EQ(sw.previous(), 2);
        EXPECT_EQ(TvxProcessPartition(), 5);
        EXPECT_EQ(xdqnode(), "0005");
        // Another search waits for the switch to end and never sees it.
        other = std::thread([&] { seenByOther = TvxProcessPartition(); });
    }
    other.join();
    EXPECT_EQ(seenByOther, 2);
    EXPECT_EQ(TvxProcessPartition(), 2);
    EXPECT_EQ(xdqnode(), "2");
}

TEST(Partition, RefusedSwitchesChangeNothing) {
    ASSERT_EQ(hostSetPartitionNumber(4), 0);
    ::setenv("XDQNODE", "4", 1);
    for (const char* text : {"00x1", "1000", "-001"}) {
        TvxPartitionSwitch sw;
        EXPECT_EQ(sw.to(text), 1u) << text;
        EXPECT_FALSE(sw.active());
        EXPECT_EQ(TvxProcessPartition(), 4) << text;
        EXPECT_EQ(xdqnode(), "4") << text;
    }
    // A thread that reads under a shared hold cannot switch (it would wait
    // for itself).
    TvxPartitionReadLock hold;
    TvxPartitionSwitch sw;
    EXPECT_EQ(sw.to("0001"), 1u);
    EXPECT_EQ(changeEnvXDQNODE("0001"), 1u);
    EXPECT_EQ(TvxProcessPartition(), 4);
    EXPECT_EQ(xdqnode(), "4");
}

TEST(Partition, NegativeCountsAsZeroInNames) {
    ASSERT_EQ(hostSetPartitionNumber(0), 0);
    EXPECT_EQ(TvxPartitionForNames(), 0);
    ASSERT_EQ(hostSetPartitionNumber(999), 0);
    EXPECT_EQ(TvxPartitionForNames(), 999);
    for (const int32_t negative : {-1, -5, INT32_MIN}) {
        g_forcedPartition = negative;
        g_forced = true;
        EXPECT_EQ(TvxProcessPartition(), negative);
        EXPECT_EQ(TvxPartitionForNames(), 0) << negative;
        g_forced = false;
    }
    EXPECT_EQ(TvxPartitionForNames(), 999);
}

}  // namespace
