// The cost function's statistics over a real index and a running lock
// service: the engine's estimate bounds H, a held exclusive lock (another
// process) leaves the defaults, and the plan it writes decodes and drives
// the table function's filters and key look-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/lm/lm_process_util.h"
#include "tests/lib/ue/cost/tvxcp_test_util.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tvxcp_cost.h"
#include "tvxcp_memo.h"
#include "tvxudf_props.h"
#include "tvxudf_testmode.h"
#include "tvxue_search.h"

namespace {

using cptest::count;
using cptest::key;
using cptest::Optimization;
using cptest::Planned;
using cptest::planOf;
using uetest::Binary;

constexpr int32_t GT = 3;
constexpr int32_t EQ = 0;

class CostStatistics : public uetest::FruitWorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(world->ok());
        ASSERT_EQ(hostSetPartitionNumber(0), 0);
    }
    void TearDown() override { EXPECT_EQ(world->locksHeld(), 0u); }

    Optimization optimization(const std::string& argument) const {
        return cptest::optimizationOver(*world, argument);
    }
};

TEST_F(CostStatistics, TheEnginesEstimateBoundsH) {
    Optimization o = optimization("\"apple\"");
    // The names as the host may pass them: the database name in lower case
    // with blanks after it, the instance name with trailing blanks.
    o.database = "sample  ";
    o.instance = std::string(world->instance()) + "   ";
    o.record.partitions = 2;
    Planned p = o.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.cardinality, 3.0f);
    EXPECT_FLOAT_EQ(p.tcardinality, 6.0f);
    EXPECT_FLOAT_EQ(p.firstIo, 13.0f);
    EXPECT_FLOAT_EQ(p.firstCpu, 1030000.0f);
    EXPECT_FLOAT_EQ(p.recpu, 40000.0f);
    EXPECT_EQ(p.maxRows, -1);
    const TvxSearchPlan& plan = planOf(p);
    EXPECT_GT(std::strlen(plan.condition), 0u);
    EXPECT_EQ(p.plan.size(), kTvxPlanFixedSize + std::strlen(plan.condition));

    // The result limit lowers H and sets the maximum rows.
    o.argument = "RESULT LIMIT 2 \"apple\"";
    p = o.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.cardinality, 2.0f);
    EXPECT_EQ(p.maxRows, 2);
    EXPECT_EQ(planOf(p).resultLimit, 2);

    // An index of two partitions: the maximum rows count both, and the plan
    // carries no condition text, so the table function compiles the
    // argument on its own partition.
    o.properties[8] = 2;
    p = o.run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.maxRows, 4);
    EXPECT_FLOAT_EQ(p.cardinality, 2.0f);
    EXPECT_EQ(p.plan.size(), kTvxPlanFixedSize);
    o.argument = "RESULT LIMIT 2147483646 \"apple\"";
    EXPECT_EQ(o.run().maxRows, 2147483647);  // the product does not wrap
    o.properties = world->props();

    // A word in no document: H = 0, the cardinality MINCARDINALITY.
    o.argument = "\"zebra\"";
    p = o.run();
    EXPECT_FLOAT_EQ(p.cardinality, 0.0f);
    EXPECT_FLOAT_EQ(p.firstIo, 10.0f);

    // Names the lock service cannot take: no estimate, the defaults apply.
    for (const std::string& instance : {std::string(), std::string(129, 'I')}) {
        Optimization bad = optimization("\"apple\"");
        bad.instance = instance;
        p = bad.run();
        ASSERT_EQ(p.rc, 0);
        EXPECT_FLOAT_EQ(p.firstIo, 11.0f) << instance.size();
    }
    // A compile failure: no estimate and no condition text.
    p = optimization("\"apple\" AND").run();
    ASSERT_EQ(p.rc, 0);
    EXPECT_FLOAT_EQ(p.firstIo, 11.0f);
    EXPECT_EQ(p.plan.size(), kTvxPlanFixedSize);
}

// An instance without a lock service: no estimate, and a failed attach
// gives back everything it took (it kept about 0.5 KB a call).
TEST_F(CostStatistics, NoLockServiceLeavesNothingBehind) {
    Optimization o = optimization("\"apple\"");
    o.instance = "TVXNOSVC";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(o.run().rc, 0);
    const size_t before = uetest::heapInUse();
    for (int i = 0; i < 400; ++i) {
        const Planned p = o.run();
        ASSERT_EQ(p.rc, 0);
        ASSERT_FLOAT_EQ(p.firstIo, 11.0f);  // the defaults: no estimate
    }
    const size_t after = uetest::heapInUse();
    EXPECT_LT(after, before + 16384) << after - before << " bytes more after 400 optimizations";
}

TEST_F(CostStatistics, TheTestFileGetsTheEnginesAnswer) {
    const tvxtest::ScratchDir dir("tvxcp-stats");
    ASSERT_TRUE(dir.made());
    ::setenv(TVX_TESTFILE_DIR_VARIABLE, dir.path().c_str(), 1);
    const Planned p = optimization("@FILE=stats@\"kiwi\"").run();
    ::unsetenv(TVX_TESTFILE_DIR_VARIABLE);
    std::stringstream text;
    text << std::ifstream(dir.file("stats.0000")).rdbuf();
    ASSERT_EQ(p.rc, 0);
    EXPECT_NE(text.str().find("HVK Selectivity-Function: expected 4, total nb 7\n"), std::string::npos)
        << text.str();
    EXPECT_FLOAT_EQ(p.cardinality, 4.0f);
}

TEST_F(CostStatistics, AnExclusiveLockElsewhereLeavesTheDefaults) {
    {
        lmproc::Child holder(TVXCP_LOCK_CHILD, {world->instance(), uetest::kDatabase, uetest::kIndexName});
        ASSERT_EQ(holder.line(), "held");
        const Planned p = optimization("\"apple\"").run();
        ASSERT_EQ(p.rc, 0);
        EXPECT_FLOAT_EQ(p.firstIo, 11.0f);
        EXPECT_FLOAT_EQ(p.io, 11.001f);
        EXPECT_FLOAT_EQ(p.firstCpu, 1010000.0f);
        // The argument compiled before the lock was asked for: the plan
        // carries its condition text.
        EXPECT_GT(std::strlen(planOf(p).condition), 0u);
        holder.closeInput();
        EXPECT_EQ(holder.wait(), 0);
    }
    EXPECT_FLOAT_EQ(optimization("\"apple\"").run().firstIo, 13.0f);
}

// The engine's hits for "cherry" as the cost function reports them, or -1.
float cherryHits(const uetest::SearchWorld& world) {
    const std::string props = world.props();
    const std::string instance = world.instance();
    char* condition = nullptr;
    int32_t limit = 0, expansion = 0, total = 0, stop = 0, flags = 0;
    float hits = -1;
    TvxIndexProps front{};
    TvxTestRecord record{};
    const uint32_t rc = TvxTextCostGetSelectivity(
        "\"cherry\"", &record, 0, reinterpret_cast<const unsigned char*>(props.data()), props.size(),
        uetest::kIndexName, instance.data(), static_cast<int32_t>(instance.size()), uetest::kDatabase,
        static_cast<int32_t>(std::strlen(uetest::kDatabase)), 1208, &condition, &limit, &expansion, &hits,
        &total, &stop, &flags, &front);
    hostMemFree(condition);
    return rc == 0 ? hits : -1.0f;
}

// An estimate serves the next optimization of the argument without the
// engine (whose word files are moved away meanwhile) until the index's files
// change: then the engine is asked again. (The statistics of the tests'
// own copy of the cost function, whose stamps the test may trust at once.)
TEST_F(CostStatistics, AnEstimateServesAgainUntilTheIndexsFilesChange) {
    namespace fs = std::filesystem;
    TvxSetIndexStampUnsureWindow(0);
    TvxSetCostMemoTrustWindow(0);
    uetest::SearchWorld mine({{"c1", "cherry"}, {"c2", "cherry kiwi"}});
    ASSERT_TRUE(mine.ok());
    TvxForgetEstimates();
    EXPECT_FLOAT_EQ(cherryHits(mine), 2.0f);
    const std::string words = mine.indexDirectory() + uetest::kIndexName + "/Fullmain/hvk.KEY";
    fs::rename(words, words + ".away");
    EXPECT_FLOAT_EQ(cherryHits(mine), 2.0f);
    fs::rename(words + ".away", words);
    ASSERT_TRUE(mine.add({{"c3", "cherry melon"}}));
    EXPECT_FLOAT_EQ(cherryHits(mine), 3.0f);
    EXPECT_EQ(TvxForgetEstimates(), 1u);
    TvxSetCostMemoTrustWindow(1000000000);
    TvxSetIndexStampUnsureWindow(100000000);
}

// Once a stamp has confirmed an estimate, the estimate serves for the trust
// window without a look at the files: a change within it is seen when the
// window has passed. A first recall always stamps.
TEST_F(CostStatistics, AConfirmedEstimateHoldsForTheTrustWindowOnly) {
    TvxSetIndexStampUnsureWindow(0);
    TvxSetCostMemoTrustWindow(INT64_MAX / 2);
    uetest::SearchWorld mine({{"c1", "cherry"}, {"c2", "cherry kiwi"}});
    ASSERT_TRUE(mine.ok());
    TvxForgetEstimates();
    EXPECT_FLOAT_EQ(cherryHits(mine), 2.0f);
    ASSERT_TRUE(mine.add({{"c3", "cherry melon"}}));
    EXPECT_FLOAT_EQ(cherryHits(mine), 3.0f);  // kept but never confirmed: stamped
    EXPECT_FLOAT_EQ(cherryHits(mine), 3.0f);  // the stamp holds: confirmed
    ASSERT_TRUE(mine.add({{"c4", "cherry plum"}}));
    EXPECT_FLOAT_EQ(cherryHits(mine), 3.0f);  // within the window
    TvxSetCostMemoTrustWindow(0);
    EXPECT_FLOAT_EQ(cherryHits(mine), 4.0f);
    TvxForgetEstimates();
    TvxSetCostMemoTrustWindow(1000000000);
    TvxSetIndexStampUnsureWindow(100000000);
}

// Version 1, not local, partition text and count 1, key length 256, then
// the four counted texts.
std::string propsOn(const std::string& root, const char* partition, const char* instance) {
    auto counted = [](const std::string& s) {
        const size_t n = s.size() + 1;
        return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} + s + '\0';
    };
    std::string p("\x01\x00 ", 3);
    p += partition;
    p += std::string("\x00\x01", 2) + std::string(7, '\0') + std::string("\x00\x00\x01\x00", 4);
    return p + counted(root + "/work") + counted(root + "/idx") + counted(root) + counted(instance);
}

TEST_F(CostStatistics, AnEngineFailureIsRetriedOnTheIndexsPartition) {
    namespace fs = std::filesystem;
    const tvxtest::ScratchDir scratch("tvxcp-retry");
    ASSERT_TRUE(scratch.made());
    const std::string& root = scratch.path();
    // Partition 1 holds the index; here on partition 0 the index library
    // opens it but the engine's word file is gone.
    fs::create_directories(root + "/idx");
    fs::create_directories(root + "/work");
    fs::copy(world->indexDirectory(), root + "/idx/NODE0001", fs::copy_options::recursive);
    fs::copy(world->indexDirectory(), root + "/idx/NODE0000", fs::copy_options::recursive);
    fs::remove_all(root + "/idx/NODE0000/" + uetest::kIndexName + "/Fullmain/hvk.KEY");
    // Every partition has a lock service of its own.
    std::ofstream(root + "/xdqextlm.cfg") << "<DEFAULT SWAIT=\"1\" SATTEMPT=\"2\"/>\r\n";
    void* partitionOne = nullptr;
    TVXLM_LOCK_ERROR e{0, 0};
    ASSERT_EQ(hostSetPartitionNumber(1), 0);
    ASSERT_EQ(TvxStartLockingService(world->instance(), "TEXT", (root + "/xdqextlm.cfg").c_str(),
                                     &partitionOne, &e),
              TVXLM_RC_OK)
        << e.reasonCode;
    ASSERT_EQ(hostSetPartitionNumber(0), 0);

    ::setenv(TVX_TESTFILE_DIR_VARIABLE, root.c_str(), 1);
    Optimization o = optimization("@FILE=retry@\"apple\"");
    o.properties = propsOn(root, "0001", world->instance());
    // The server's instance is the one these properties name.
    uetest::TestServer& server = uetest::TestServer::get();
    const std::string ownPath = server.instancePath;
    server.instancePath = root;
    const Planned p = o.run();
    server.instancePath = ownPath;
    ::unsetenv(TVX_TESTFILE_DIR_VARIABLE);
    std::stringstream text;
    text << std::ifstream(root + "/retry.0000").rdbuf();
    EXPECT_EQ(hostPartitionNumber(), 0);
    ASSERT_EQ(hostSetPartitionNumber(1), 0);
    EXPECT_EQ(TvxStopLockingService(TVXLM_STOP_FORCE{1}, &partitionOne, &e), TVXLM_RC_OK);
    TvxDiscardLockingService(&partitionOne, &e);
    ASSERT_EQ(hostSetPartitionNumber(0), 0);
    ASSERT_EQ(p.rc, 0);
    EXPECT_NE(text.str().find("Cost-Function: Get Statistics from node 0001 instead 0 returns 0\n"),
              std::string::npos)
        << text.str();
    EXPECT_FLOAT_EQ(p.cardinality, 3.0f);
    const char* node = ::getenv("XDQNODE");
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node, "0");
}

// The host's side of one table-function statement over a plan.
std::vector<std::pair<std::string, int32_t>> tableRows(const std::string& props, const std::string& argument,
                                                       const std::string& plan, const char* key) {
    uetest::Statement st;
    st.columns({1, 3});
    Binary p(props);
    Binary planArgument(plan);
    Binary k(key != nullptr ? key : "");
    std::vector<std::pair<std::string, int32_t>> rows;
    auto call = [&](HostCallType type) {
        Binary keyOut("", 300);
        int32_t match = 0, matches = 0;
        double score = 0;
        const int16_t n = 0, keyNull = key != nullptr ? 0 : -1;
        int16_t keyOutNull = 0, matchNull = 0, countNull = 0, scoreNull = 0;
        st.resetState();
        TvxTextSearchTF(uetest::kIndexName, "", p.get(), argument.c_str(), planArgument.get(), k.get(),
                        keyOut.get(), &match, &matches, &score, &n, &n, &n, &n, &n, &keyNull, &keyOutNull,
                        &matchNull, &countNull, &scoreNull, st.sqlstate, "TVX.TEXTSEARCH", "TVXTF1",
                        st.message, st.scratchpad(), &type, &st.dbinfo);
        if (type == HOST_CALL_TABLE_FETCH && st.state() == "00000") rows.emplace_back(keyOut.str(), matches);
    };
    call(HOST_CALL_TABLE_FIRST);
    call(HOST_CALL_TABLE_OPEN);
    EXPECT_EQ(st.state(), "00000") << st.message;
    for (int i = 0; i < 20 && st.state() == "00000"; ++i) call(HOST_CALL_TABLE_FETCH);
    call(HOST_CALL_TABLE_CLOSE);
    call(HOST_CALL_TABLE_FINAL);
    return rows;
}

TEST_F(CostStatistics, ThePlanDrivesTheTableFunction) {
    Optimization o = optimization("\"apple\"");
    o.requirements = {count(GT, 1)};
    const Planned filtered = o.run();
    ASSERT_EQ(filtered.rc, 0);
    EXPECT_EQ(filtered.accepted, std::vector<int32_t>{0});

    Binary argument(filtered.plan);
    TvxSearchPlan* decoded = nullptr;
    TvxError error;
    ASSERT_EQ(TvxDecodePlan(argument.get(), &decoded, &error.ivErrorInfo), 0u);
    ASSERT_NE(decoded, nullptr);
    EXPECT_STREQ(decoded->indexName, uetest::kIndexName);
    EXPECT_EQ(decoded->primaryKey, 'N');
    EXPECT_EQ(decoded->matchLower.active, 1);
    EXPECT_EQ(decoded->matchLower.comparison, GT);
    EXPECT_EQ(decoded->matchLower.bound, 1);
    EXPECT_EQ(decoded->expansionLimit, 0);
    EXPECT_EQ(std::string(decoded->condition), std::string(planOf(filtered).condition));
    hostMemFree(decoded);

    const std::string props = world->props();
    const auto rows = tableRows(props, "\"apple\"", filtered.plan, nullptr);
    const std::map<std::string, int32_t> found(rows.begin(), rows.end());
    EXPECT_EQ(found, (std::map<std::string, int32_t>{{"abc", 2}, {"d1", 3}}));

    o.requirements = {key(EQ), count(GT, 2)};
    const Planned byKey = o.run();
    ASSERT_EQ(byKey.rc, 0);
    EXPECT_EQ(byKey.accepted, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(planOf(byKey).primaryKey, 'Y');
    EXPECT_EQ(tableRows(props, "\"apple\"", byKey.plan, "d1"),
              (std::vector<std::pair<std::string, int32_t>>{{"d1", 3}}));
    EXPECT_TRUE(tableRows(props, "\"apple\"", byKey.plan, "abc").empty());  // 2 matches fail > 2
}

}  // namespace
