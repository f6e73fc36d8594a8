// The server process in the test process over blocks the test makes, on the
// kit instance of the server procedure's tests (whose namespace of named
// objects is its owner's): commands run through the server factory on the
// process's own connection and their replies replace the request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/hostdb_fixture.h"
#include "tests/lib/admin/process/process_test_util.h"
#include "tests/support/child_process.h"

namespace {

using proctest::Message;
using proctest::ServerProcessProbe;
using trtest::entryOf;

class ServerProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hosttest::useTestInstance()); }

    // Runs the request through a server process over a new block: the
    // result of execute, the block's parts afterwards.
    uint32_t run(const Message& request, Message& after, TvxError& error) {
        TvxProcedureMemory block(1024, 32000, 0, error);
        std::string key;
        EXPECT_EQ(block.getMemoryKey(key, error), 0u);
        proctest::place(block, request, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
        uint32_t result = 1;
        {
            ServerProcessProbe process(key, hosttest::kAlias, error);
            EXPECT_EQ(error.status(), TVX_ERROR_NONE);
            EXPECT_NE(process.ivConnection, nullptr);
            result = process.execute(error);
        }
        after = proctest::blockParts(block);
        return result;
    }
};

// The client's handle values are read and dropped: values that name no
// handle of this process change nothing.
TEST_F(ServerProcess, TheReplyReplacesTheRequestWhateverTheHandles) {
    for (const auto& [environment, connection] : {std::pair{0u, 0u}, std::pair{0xDEADBEEFu, 0x12345678u}}) {
        TvxError error;
        Message after;
        EXPECT_EQ(run(proctest::request("HELP", "TVXDB", "ROOT", environment, connection), after, error), 0u);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
        // the block holds the reply alone: its first item is the result
        ASSERT_GE(after.binary.size(), 9u);
        EXPECT_EQ((after.binary[2] << 8) | after.binary[3], TVX_CP_RESULT_CODE);
        TvxError replied;
        EXPECT_EQ(proctest::readReply(after, replied), 0u);
        EXPECT_EQ(replied.status(), TVX_ERROR_NONE);
        EXPECT_EQ(after.character.find("HELP"), std::string::npos);
    }
}

// A command the server's parse refuses: the reply and execute give the
// same result, the reply the parse's error.
TEST_F(ServerProcess, AFailedCommandIsRepliedWithItsError) {
    TvxError error;
    Message after;
    const uint32_t result = run(proctest::request("NOT A COMMAND"), after, error);
    EXPECT_NE(result, 0u);
    TvxError replied;
    EXPECT_EQ(proctest::readReply(after, replied), result);
    EXPECT_EQ(entryOf(replied).code, 151);
    EXPECT_EQ(entryOf(replied).code, entryOf(error).code);
}

// The holder record of a killed server goes at the next command, also at
// one that fails before it would lock.
TEST_F(ServerProcess, EveryCommandRemovesWhatKilledRunsLeft) {
    const pid_t child = tvxtest::endedProcessId();
    ASSERT_GT(child, 0);
    const std::string folder = hosttest::kitRoot() + "/" + hosttest::kInstance + "/tmp";
    std::filesystem::create_directories(folder);
    const std::string record = folder + "/0." + std::to_string(child) + ".holder";
    std::ofstream(record) << "1\n";
    ASSERT_TRUE(std::filesystem::exists(record));
    TvxError error;
    Message after;
    EXPECT_NE(run(proctest::request("NOT A COMMAND"), after, error), 0u);
    EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
