// The partition list read from the instance's "xdqnodes.cfg".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "dist_test_util.h"
#include "tvxdist.h"

namespace {

// Each row's file text is checked against every query. The full list keeps the file's order, the
// primary list holds the lowest number of each host in ascending order, and the scheduler is the
// lowest of those. For "3 b 0", "1 a 0", "2 b 1" the primaries are 1 and 2: host b gives 2,
// although its 3 comes first and has 0 in the third column.
TEST(PartitionListTest, ListsOfEveryFile) {
    struct Case {
        const char* what;
        std::string file;  // "-": no file
        TvxNodeList all;
        TvxNodeList primary;
        // A file that is there but has no usable line still gives one number here, 1000, while the
        // other two lists stay empty.
        TvxNodeList scheduler;
        bool available;
        bool local;
    };
    // The two long rows stand on either side of the length limit: 4 + 76 = 80 characters stop the
    // reading, so partition 2 on the next line is lost too; 4 + 75 = 79 pass, as the CR is not
    // counted.
    const Case cases[] = {
        {"no file", "-", {0}, {0}, {0}, false, true},
        {"one partition in capitals", "0 HOSTA 0\r\n", {0}, {0}, {0}, true, true},
        {"hosts A and B", "0 a 0\n1 a 1\n2 b 0\n3 b 1\n", {0, 1, 2, 3}, {0, 2}, {0}, true, false},
        {"file order 3, 1, 2", "3 b 0\n1 a 0\n2 b 1\n", {3, 1, 2}, {1, 2}, {1}, true, false},
        {"empty file", "", {}, {}, {1000}, true, true},
        {"no usable line", "x a\n7\n\n", {}, {}, {1000}, true, true},
        {"white space and signs", "  +4\ta\n-2 b\n", {4, -2}, {-2, 4}, {-2}, true, false},
        {"a line of 80 characters ends the reading",
         "0 a\n1 a " + std::string(76, 'x') + "\n2 b\n",
         {0},
         {0},
         {0},
         true,
         true},
        {"79 characters and CR LF are one line",
         "0 a " + std::string(75, 'x') + "\r\n1 b\n",
         {0, 1},
         {0, 1},
         {0},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disttest::Instance instance;
        if (c.file != "-") instance.nodes(c.file);
        EXPECT_EQ(c.all, TvxXDQNodesCfg::getAllNodesList());
        EXPECT_EQ(c.primary, TvxXDQNodesCfg::getPrimaryNodesList());
        EXPECT_EQ(c.scheduler, TvxXDQNodesCfg::getSchedulerNodeList());
        EXPECT_EQ(c.available, TvxXDQNodesCfg::isAvailable());
        // A plain member reads no file itself, so it is checked after the queries have loaded the
        // list.
        EXPECT_EQ(c.local, TvxXDQNodesCfg::cvIsLocal);
        EXPECT_TRUE(TvxXDQNodesCfg::cvChecked);
    }
}

// Without an instance the instance is partition 0 on "localhost", as
// without the file.
TEST(PartitionListTest, NoInstanceIsPartitionZero) {
    disttest::Instance instance;
    ::unsetenv("XDQINSTANCE");
    // Must follow the unsetenv and precede the first query, because a list once read is not read
    // again.
    TvxXDQNodesCfg::testForget();
    EXPECT_EQ(TvxNodeList{0}, TvxXDQNodesCfg::getAllNodesList());
    EXPECT_EQ(TvxNodeList{0}, TvxXDQNodesCfg::getSchedulerNodeList());
    EXPECT_FALSE(TvxXDQNodesCfg::isAvailable());
    EXPECT_TRUE(TvxXDQNodesCfg::cvIsLocal);
}

TEST(PartitionListTest, HostNamesAreKeptInLowerCase) {
    disttest::Instance instance;
    EXPECT_EQ("localhost", TvxXDQNodesCfg::getNodeInfo(0)->getHostname());
    instance.nodes("0 HostA 0 more columns\n1 hosta 1\n");
    ASSERT_NE(nullptr, TvxXDQNodesCfg::getNodeInfo(0));
    EXPECT_EQ("hosta", TvxXDQNodesCfg::getNodeInfo(0)->getHostname());
    EXPECT_EQ((TvxNodeList{0, 1}), TvxXDQNodesCfg::getAllNodesOnHostList("hosta"));
    // The lookup compares exactly: names are lowered when the file is read, not when they are
    // asked for, so callers must pass lower case.
    EXPECT_EQ(TvxNodeList{}, TvxXDQNodesCfg::getAllNodesOnHostList("HostA"));
    EXPECT_EQ(TvxNodeList{0}, TvxXDQNodesCfg::getPrimaryNodesList());
    EXPECT_EQ(nullptr, TvxXDQNodesCfg::getNodeInfo(2));
}

// Both lines stay in the full list and in the host lookup, but getNodeInfo takes the first line,
// and the primary list names 1 once although b and c both have it.
TEST(PartitionListTest, NumberOnTwoLines) {
    disttest::Instance instance;
    instance.nodes("1 b 0\n1 c 0\n0 a 0\n");
    EXPECT_EQ("b", TvxXDQNodesCfg::getNodeInfo(1)->getHostname());
    EXPECT_EQ((TvxNodeList{1, 1, 0}), TvxXDQNodesCfg::getAllNodesList());
    EXPECT_EQ((TvxNodeList{0, 1}), TvxXDQNodesCfg::getPrimaryNodesList());
    EXPECT_EQ(TvxNodeList{1}, TvxXDQNodesCfg::getAllNodesOnHostList("c"));
    EXPECT_FALSE(TvxXDQNodesCfg::cvIsLocal);
}

TEST(PartitionListTest, ReadOncePerProcess) {
    disttest::Instance instance;
    instance.nodes("0 a\n");
    EXPECT_EQ(TvxNodeList{0}, TvxXDQNodesCfg::getAllNodesList());
    // Written directly and not through instance.nodes(), after which the next query does see the
    // new text.
    disttest::writeFile(instance.path("xdqnodes.cfg"), "5 a\n6 b\n");
    EXPECT_EQ(TvxNodeList{0}, TvxXDQNodesCfg::getAllNodesList());
    EXPECT_TRUE(TvxXDQNodesCfg::cvIsLocal);
}

}  // namespace
