// The server procedure and the server process without a database: the
// program started from the installation's bin folder of a private instance
// (the stub records what it saw), the replies without an object and of a
// failed construction, and the server process over blocks the tests make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/host_test_util.h"
#include "tests/lib/admin/process/process_test_util.h"
#include "tests/support/scratch_dir.h"

namespace {

using proctest::Message;
using proctest::ServerProcedureProbe;
using proctest::ServerProcessProbe;
using trtest::entryOf;
using trtest::product;
using Texts = std::vector<std::string>;

const std::vector<std::string> kArguments = {"-i",   "INST", "-d", "TVXDB", "-c",
                                             "1208", "-n",   "0",  "-m",    "17"};

// A private instance whose installation's bin folder holds the stub as
// tvxadmsv; the stub keeps its files in the installation folder.
class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.made());
        ::mkdir((dir_.path() + "/bin").c_str(), 0700);
        ASSERT_EQ(::symlink(TVX_TEST_STUB, (dir_.path() + "/bin/tvxadmsv").c_str()), 0);
        instance_ = std::make_unique<hosttest::TempInstance>("INSTALLPATH = " + dir_.path() + "\n");
        ::setenv("TVXADMSV_STUB_DIR", dir_.path().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TVXADMSV_STUB_DIR");
        instance_.reset();
    }
    void mode(const std::string& word) { hosttest::writeFile(dir_.path() + "/admsv.mode", word + "\n"); }
    std::string seenFile() const { return dir_.path() + "/admsv.seen"; }

    // A server procedure of no request, for its start of programs.
    uint32_t start(const std::string& program, uint32_t& exitCode, TvxError& error) {
        TvxError ignored;
        ServerProcedureProbe procedure(0, nullptr, 0, nullptr, ignored);
        return procedure.startProcess(program, kArguments, exitCode, error);
    }

    tvxtest::ScratchDir dir_{"tvxadmsv"};
    std::unique_ptr<hosttest::TempInstance> instance_;
};

// The block "-i\0INST\0...-m\017\0\0" reaches the program as its ten
// arguments; an empty one, which would end the block early, is refused.
TEST_F(Installation, TheProgramGetsTheTenArgumentsAndItsExitCodeComesBack) {
    mode("exit3");
    uint32_t exitCode = 0;
    TvxError error;
    EXPECT_EQ(start("tvxadmsv", exitCode, error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(exitCode, 3u);
    const auto seen = proctest::seen(seenFile());
    EXPECT_EQ(seen.at("argc"), Texts{"11"});
    EXPECT_EQ(seen.at("arg"), kArguments);
    EXPECT_EQ(seen.at("XDQINSTANCE"), Texts{"INST"});
    EXPECT_EQ(seen.at("XDQCODEPAGE"), Texts{"1208"});
    EXPECT_EQ(seen.at("XDQNODE"), Texts{"0"});
    // an absolute path that exists is taken as it is
    mode("noreply");
    EXPECT_EQ(start(TVX_TEST_STUB, exitCode, error), 0u);
    EXPECT_EQ(exitCode, 0u);
    std::remove(seenFile().c_str());
    TvxError ignored;
    ServerProcedureProbe procedure(0, nullptr, 0, nullptr, ignored);
    std::vector<std::string> withEmpty = kArguments;
    withEmpty[1] = "";
    EXPECT_EQ(procedure.startProcess("tvxadmsv", withEmpty, exitCode, error), 1u);
    EXPECT_EQ(entryOf(error), product(103, {"548", "13"}, {"mandatory parameter is zero"}));
    EXPECT_EQ(proctest::readFile(seenFile()), "");
}

// Only an absolute path or the installation's bin folder: a program on
// PATH, in the current directory or under a relative path is not found.
TEST_F(Installation, AProgramNotThereIs189WithTheNameAsPassed) {
    ASSERT_EQ(::symlink(TVX_TEST_STUB, (dir_.path() + "/tvxadmsv.here").c_str()), 0);
    char cwd[4096] = {0};
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    for (const std::string name : {"/nonexistent/tvxadmsv", "nosuchprogram", "true", "tvxadmsv.here",
                                   "bin/tvxadmsv", "../bin/tvxadmsv"}) {
        uint32_t exitCode = 7;
        TvxError error;
        EXPECT_EQ(start(name, exitCode, error), 1u) << name;
        EXPECT_EQ(entryOf(error), product(189, {name})) << name;
        EXPECT_EQ(exitCode, 7u);
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(Installation, AKilledProgramEndsWithAFailingExitCode) {
    mode("kill");
    uint32_t exitCode = 0;
    TvxError error;
    EXPECT_EQ(start("tvxadmsv", exitCode, error), 0u);
    EXPECT_EQ(exitCode, 128u + 9u);
}

// A null input writes no reply: returnItems has nothing to give and leaves
// the caller's error alone.
TEST(ServerProcedure, ANullInputLeavesNoReply) {
    const unsigned char byte = 0;
    for (int form = 0; form < 3; ++form) {
        TvxError error;
        std::unique_ptr<ServerProcedureProbe> p(
            form == 0   ? new ServerProcedureProbe(1, &byte, 0, nullptr, error)
            : form == 1 ? new ServerProcedureProbe(0, nullptr, 1, &byte, 1208, error)
                        : new ServerProcedureProbe(0, nullptr, 1, &byte, 1208, "TVXDB", "ROOT", error));
        EXPECT_EQ(entryOf(error), product(103,
                                          {"536", form == 0   ? "11"
                                                  : form == 1 ? "33"
                                                              : "35"},
                                          {"mandatory parameter is zero"}));
        std::vector<unsigned char> binary(4096, 0xAA), characters(32000, 0xAA);
        uint32_t b = 9, c = 9;
        EXPECT_EQ(p->returnItems(b, binary.data(), c, characters.data(), error), 1u);
        EXPECT_EQ(b, 0u);
        EXPECT_EQ(c, 0u);
        EXPECT_EQ(binary[0], 0);
        EXPECT_EQ(characters[0], 0);
        EXPECT_EQ(entryOf(error).code, 103);
        EXPECT_EQ(entryOf(error).inserts, (Texts{"536", form == 0 ? "11" : form == 1 ? "33" : "35"}));
    }
}

// A request without reply sizes fails its construction with an error reply;
// execute then answers that reply's result and writes nothing more.
TEST(ServerProcedure, ExecuteAfterAFailedConstructionKeepsTheOneReply) {
    TvxError error;
    TvxWriteItems w(64, 64, error);
    trtest::ProcedureProbe::reference(w, TVX_CP_COMMAND_TEXT, std::string("HELP") + '\0');
    const Message m = trtest::ProcedureProbe::used(w);
    ServerProcedureProbe p(static_cast<uint32_t>(m.binary.size()), m.binary.data(),
                           static_cast<uint32_t>(m.character.size()),
                           reinterpret_cast<const unsigned char*>(m.character.data()), error);
    EXPECT_EQ(entryOf(error).code, 103);
    EXPECT_EQ(p.ivResultCode, 1u);
    EXPECT_EQ(p.ivProcedureMemory, nullptr);
    EXPECT_EQ(p.execute(error), 1u);
    std::vector<unsigned char> binary(4096), characters(32000);
    uint32_t b = 0, c = 0;
    ASSERT_EQ(p.returnItems(b, binary.data(), c, characters.data(), error), 0u);
    // one result item, one error group
    trtest::ProcedureProbe reader;
    reader.receive({trtest::Bytes(binary.begin(), binary.begin() + b),
                    std::string(reinterpret_cast<char*>(characters.data()), c)});
    TvxError replied;
    EXPECT_EQ(reader.readServerItems(replied), 1u);
    // the flat form carries no trace texts
    EXPECT_EQ(entryOf(replied), product(103, {"526", "5"}));
    uint32_t results = 0;
    for (uint32_t at = 0; at + 4 <= b; at += (binary[at] << 8) | binary[at + 1])
        if (((binary[at + 2] << 8) | binary[at + 3]) == TVX_CP_RESULT_CODE) ++results;
    EXPECT_EQ(results, 1u);
}

// A reply larger than the outputs is refused and the static reply of
// result 1 written in its place.
TEST(ServerProcedure, AReplyLargerThanTheOutputsIsRefused) {
    TvxError error;
    ServerProcedureProbe p(0, nullptr, 0, nullptr, error);
    error.reset();
    p.ivWriter = new TvxWriteItems(8192, 512, error);
    while (trtest::ProcedureProbe::used(*p.ivWriter).binary.size() <= TvxStoredProcedure::cvBinaryOutputSize)
        p.ivWriter->writeUlongItem(TVX_CP_RESULT_CODE, 0);
    std::vector<unsigned char> binary(4096), characters(32000);
    uint32_t b = 0, c = 0;
    EXPECT_EQ(p.returnItems(b, binary.data(), c, characters.data(), error), 1u);
    EXPECT_EQ(entryOf(error).code, 103);
    EXPECT_EQ(entryOf(error).inserts, (Texts{"541", "3"}));
    TvxError replied;
    EXPECT_EQ(proctest::readReply({trtest::Bytes(binary.begin(), binary.begin() + b),
                                   std::string(reinterpret_cast<char*>(characters.data()), c)},
                                  replied),
              1u);
    EXPECT_EQ(entryOf(replied).inserts, (Texts{"541", "3"}));
}

TEST(ServerProcedure, TheStaticReplyCarriesTheResultAndTheError) {
    TvxError reported;
    reported.setTvxError(301, 0x1B000000u, 20);
    std::vector<unsigned char> binary(4096, 0xAA), characters(32000, 0xAA);
    uint32_t b = 0, c = 0;
    TvxError error;
    EXPECT_EQ(TvxServerProcedure::returnItems(5, reported, 4096, 32000, b, binary.data(), c,
                                              characters.data(), error),
              0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_LE(b, 1024u);
    EXPECT_LE(c, 512u);
    TvxError replied;
    EXPECT_EQ(proctest::readReply({trtest::Bytes(binary.begin(), binary.begin() + b),
                                   std::string(reinterpret_cast<char*>(characters.data()), c)},
                                  replied),
              5u);
    EXPECT_EQ(entryOf(replied).code, 301);
    // a size of 0: nothing is written
    uint32_t untouched = 77;
    for (const auto& [bs, cs] : {std::pair{0u, 32000u}, std::pair{4096u, 0u}}) {
        binary[0] = 0xAA;
        EXPECT_EQ(TvxServerProcedure::returnItems(5, reported, bs, cs, untouched, binary.data(), untouched,
                                                  characters.data(), error),
                  0u);
        EXPECT_EQ(untouched, 77u);
        EXPECT_EQ(binary[0], 0xAA);
    }
    // room too small for the two items: 103/5 reaches the caller
    EXPECT_EQ(
        TvxServerProcedure::returnItems(5, reported, 8, 32000, b, binary.data(), c, characters.data(), error),
        1u);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(entryOf(error).code, 103);
    EXPECT_EQ(entryOf(error).inserts, (Texts{"541", "5"}));
}

class Block : public ::testing::Test {
protected:
    hosttest::TempInstance instance_;
};

// The constructor's error reply has no block to go to.
TEST_F(Block, AKeyThatOpensNothingLeavesNoReply) {
    TvxError error;
    ServerProcessProbe process("99999999", "TVXDB", error);
    EXPECT_NE(error.status(), TVX_ERROR_NONE);
    EXPECT_EQ(process.ivResultCode, 1u);
    TvxError again;
    EXPECT_EQ(process.returnItems(again), 1u);
    EXPECT_EQ(again.status(), TVX_ERROR_NONE);  // traced and dropped
}

// The program's set-up failed and the request reads cleanly: the reply in
// the block carries the set-up's error, which is back in the error object.
TEST_F(Block, ASetUpErrorWithACleanRequestIsReplied) {
    TvxError error;
    TvxProcedureMemory block(1024, 32000, 0, error);
    std::string key;
    ASSERT_EQ(block.getMemoryKey(key, error), 0u);
    proctest::place(block, proctest::request("HELP"), error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE);
    error.setTvxError(240, 0x1B000000u, 11);
    error.addMsgParameter("XDQNODE");
    {
        ServerProcessProbe process(key, "TVXDB", error);
        EXPECT_EQ(entryOf(error), product(240, {"XDQNODE"}));
        EXPECT_EQ(process.ivConnection, nullptr);
    }
    TvxError replied;
    EXPECT_EQ(proctest::readReply(proctest::blockParts(block), replied), 1u);
    EXPECT_EQ(entryOf(replied), product(240, {"XDQNODE"}));
}

}  // namespace
