// The instance service's service name, partition roles and holder wait, in
// the test process on an instance of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "host/host_paths.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tvxdist.h"
#include "tvxlsvc.h"
#include "win/win_file.h"

namespace {

// An index past the stored inserts gives "", so a missing insert fails the comparison instead of
// reading beyond the count. The text is cut by its stored length, not by a terminator.
std::string insert(const TvxErrorEntry& e, int i) {
    return i < e.insertCount ? std::string(e.insertTexts[i], static_cast<size_t>(e.insertLengths[i])) : "";
}

TEST(InstanceServiceName, GivesInstanceAndPartition) {
    struct Case {
        const char* name;
        unsigned result;
        const char* instance;
        int32_t partition;
        bool given;
    };
    // Only the text after the last hyphen can be a partition, and only if it is digits: "0012"
    // gives 12, while the five digits of "12345" stay in the instance name, as does a hyphen with
    // nothing after it.
    const Case cases[] = {
        {"XDQEXT - INST1", 0, "INST1", 0, false},
        {"XDQEXT - inst1-3", 0, "INST1", 3, true},
        {"XDQEXT - INST1-0012", 0, "INST1", 12, true},
        {"XDQEXT - MY-INST", 0, "MY-INST", 0, false},
        {"XDQEXT - MY-INST-2", 0, "MY-INST", 2, true},
        {"XDQEXT - INST1-12345", 0, "INST1-12345", 0, false},
        {"XDQEXT - INST1-", 0, "INST1-", 0, false},
        {"XDQEXT-INST1", 1, "", 0, false},
        {"XDQEXT - ", 1, "", 0, false},
        {"XDQ - INST1", 1, "", 0, false},
    };
    for (const Case& c : cases) {
        TvxError error;
        std::string instance;
        // Both start at values the first row does not expect, so a successful parse that left them
        // unset would fail there.
        int32_t partition = -1;
        bool given = true;
        EXPECT_EQ(parseInstanceServiceName(c.name, instance, partition, given, error), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(instance, c.instance) << c.name;
            EXPECT_EQ(partition, c.partition) << c.name;
            EXPECT_EQ(given, c.given) << c.name;
        } else {
            EXPECT_EQ(error.currentEntry().errorCode, 103) << c.name;
            EXPECT_EQ(error.currentEntry().reason, 25u) << c.name;
        }
    }
}

class PartitionRoles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        // This has to precede the getenv below, because the instance directory takes its name from
        // XDQINSTANCE.
        tvxtest::useOwnInstance("LKS");
        directory_ = root_.file(getenv("XDQINSTANCE"));
        ::mkdir(directory_.c_str(), 0700);
        setenv("XDQ_ROOT", root_.path().c_str(), 1);
        TvxXDQNodesCfg::testForget();
    }
    void TearDown() override { TvxXDQNodesCfg::testForget(); }

    struct Roles {
        unsigned result;
        int scheduler;
        int primary;
    };
    static Roles roles(int32_t partition) {
        uint8_t scheduler = 0, primary = 0;
        TvxError error;
        const unsigned result = getPartitionRoles(partition, scheduler, primary, error);
        return {result, scheduler, primary};
    }

    tvxtest::ScratchDir root_{"tvxlock"};
    std::string directory_;
};

TEST_F(PartitionRoles, FourPartitionsOnTwoHosts) {
    // Partition 0 has both roles. Partition 2, the first on hostb, is primary without being
    // scheduler, and 1 and 3 are neither.
    std::ofstream(directory_ + "/xdqnodes.cfg") << "0 hosta 0\n1 hosta 1\n2 hostb 0\n3 hostb 1\n";
    struct Case {
        int32_t partition;
        int scheduler;
        int primary;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{2, 0, 1}, Case{3, 0, 0}}) {
        const Roles r = roles(c.partition);
        EXPECT_EQ(r.result, 0u) << c.partition;
        EXPECT_EQ(r.scheduler, c.scheduler) << c.partition;
        EXPECT_EQ(r.primary, c.primary) << c.partition;
    }
    EXPECT_EQ(roles(-1).result, 1u);
}

TEST_F(PartitionRoles, WithoutAListPartitionZeroHasBoth) {
    const Roles r = roles(0);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.scheduler, 1);
    EXPECT_EQ(r.primary, 1);
    EXPECT_FALSE(TvxXDQNodesCfg::cvIsAvailable);
}

// The tests share these with the captureless lambdas in SetUp: the sleeps counted so far, and the
// number of sleeps after which the holder counts as up. A negative g_upAfter means never.
int g_sleeps = 0;
int g_upAfter = 0;

class HolderWait : public ::testing::Test {
protected:
    void SetUp() override {
        g_sleeps = 0;
        // The replacement only counts, so a full wait of 100 sleeps of 100 ms takes no ten seconds
        // here.
        winSetSleepFunction([](uint32_t ms) {
            EXPECT_EQ(ms, 100u);
            ++g_sleeps;
        });
        setShmHolderProbe([](const char*) { return g_upAfter >= 0 && g_sleeps >= g_upAfter; });
    }
    void TearDown() override {
        winSetSleepFunction(nullptr);
        setShmHolderProbe(nullptr);
    }
};

TEST_F(HolderWait, UpAtOneOfTheHundredTests) {
    // The probe comes before each sleep. With 99 the hundredth probe still succeeds; with 100 the
    // holder would be up only after the last sleep, when no probe follows, so the wait fails.
    for (int upAfter : {0, 37, 99, 100}) {
        g_upAfter = upAfter;
        // SetUp runs once for the whole loop, so each round must clear the count itself.
        g_sleeps = 0;
        TvxError error;
        EXPECT_EQ(waitForShmHolder("INST", error), upAfter == 100 ? 1u : 0u) << upAfter;
        EXPECT_EQ(g_sleeps, upAfter) << upAfter;
    }
}

TEST_F(HolderWait, NeverUpFailsAfterAHundredSleeps) {
    g_upAfter = -1;
    TvxError error;
    EXPECT_EQ(waitForShmHolder("INST", error), 1u);
    EXPECT_EQ(g_sleeps, 100);
    EXPECT_EQ(error.currentEntry().errorCode, 218);
    EXPECT_EQ(error.currentEntry().reason, 30u);
    EXPECT_EQ(insert(error.currentEntry(), 0), "shmHolderIsUp(): shared memory holder start timeout");
    EXPECT_EQ(insert(error.currentEntry(), 1), "100");
}

}  // namespace
