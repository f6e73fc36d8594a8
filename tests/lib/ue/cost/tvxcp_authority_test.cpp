// The cost function's estimate tells what the index holds, so it is made
// only for a caller the host lets search the index through the index's own
// property string: anyone else gets the estimate of the optimizer's
// defaults, the same for a word the index holds and one it does not.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "tests/lib/ue/cost/tvxcp_test_util.h"
#include "tests/lib/ue/tvxue_search_fixture.h"
#include "tvxcp_memo.h"

namespace {

using uetest::TestServer;

class CostAuthority : public uetest::FruitWorldTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(world->ok());
        TvxForgetEstimates();
    }
    void TearDown() override {
        TestServer::get().reset();
        TvxForgetEstimates();
        EXPECT_EQ(world->locksHeld(), 0u);
    }
    // The first I/O estimate of an optimization of the argument: 13 for
    // "apple" from the engine's estimate, 10 for a word in no document, 11
    // for the defaults.
    float firstIo(const std::string& argument) const {
        return cptest::optimizationOver(*world, argument).run().firstIo;
    }
};

TEST_F(CostAuthority, OnlyACallerWhoMaySearchGetsTheIndexsEstimate) {
    TestServer& server = TestServer::get();
    const struct {
        const char* name;
        HostTextIndexAccess answer;
        const char* instancePath;
        float apple, zebra;
    } cases[] = {
        {"every index", TestServer::made(HOST_ACCESS_ANY, "", ""), nullptr, 13.0f, 10.0f},
        {"this index", TestServer::made(HOST_ACCESS_BOUND, world->indexBase(), world->workBase()), nullptr,
         13.0f, 10.0f},
        {"refused", TestServer::made(HOST_ACCESS_REFUSED, "", ""), nullptr, 11.0f, 11.0f},
        {"row security", TestServer::made(HOST_ACCESS_ROW_SECURITY, "", ""), nullptr, 11.0f, 11.0f},
        {"another index", TestServer::made(HOST_ACCESS_BOUND, "/elsewhere/idx", world->workBase()), nullptr,
         11.0f, 11.0f},
        {"another instance", TestServer::made(HOST_ACCESS_ANY, "", ""), "/etc", 11.0f, 11.0f},
    };
    const std::string own = server.instancePath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        server.answer = c.answer;
        server.instancePath = c.instancePath != nullptr ? c.instancePath : own;
        EXPECT_FLOAT_EQ(firstIo("\"apple\""), c.apple);
        EXPECT_FLOAT_EQ(firstIo("\"zebra\""), c.zebra);
        EXPECT_EQ(server.lastName, uetest::kIndexName);
        TvxForgetEstimates();
    }
    server.instancePath = own;
}

}  // namespace
