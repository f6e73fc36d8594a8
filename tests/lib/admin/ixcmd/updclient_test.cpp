// UPDATE INDEX's client half without a database: the choice of client
// execution that prepareConnection makes over an instance folder of the
// test's own (its owner, the application's code page, a directory with
// local and remote entries and the databases' code pages), and the client
// factory's row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cstdlib>
#include <optional>
#include <string>

#include "lib/admin/factory/tvxcmdfac.h"
#include "tests/host/host_test_util.h"
#include "tests/lib/admin/command/command_test_util.h"
#include "tvxcmdin.h"
#include "tvxixcmd.h"
#include "tvxutil.h"

namespace {

using cmdtest::entryOf;
using cmdtest::fault;
using hosttest::writeFile;

struct Client : TvxClientUpdateCommand {
    using TvxClientUpdateCommand::clientExecution;
    using TvxClientUpdateCommand::ivDatabaseCcsid;
    using TvxClientUpdateCommand::ivDatabaseName;
    using TvxClientUpdateCommand::prepareConnection;
    using TvxClientUpdateCommand::setConnection;
    using TvxClientUpdateCommand::TvxClientUpdateCommand;
};

std::string processUser() {
    TvxError error;
    std::string user;
    TvxUtilities::getUserIDOfProcess(user, error);
    return user;
}

std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::optional<std::string> codePageVariable() {
    const char* value = std::getenv("XDQCODEPAGE");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The instance, owned by the test's account, of application code page 1208:
// LOCALDB (1208) and OTHERCP (819) local, REMOTEDB remote, LONGALIAS local
// under a 9-character alias. XDQCODEPAGE unset at the start, as in a fresh
// process, and put back at the end.
class ClientExecution : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = codePageVariable();
        ::unsetenv("XDQCODEPAGE");
        owner(processUser());
        writeFile(instance_.dir() + "/dbdir",
                  "LOCALDB LOCALDB LOCALDB L /data/localdb\nOTHERCP OTHERCP OTHERCP L /data/othercp\n"
                  "REMOTEDB REMOTEDB REMOTEDB R\nLONGALIAS LONGALIAS LONGALIAS L /data/long\n");
        for (const auto& [alias, codePage] :
             {std::pair<std::string, int>{"LOCALDB", 1208}, {"OTHERCP", 819}, {"LONGALIAS", 1208}}) {
            ::mkdir((instance_.dir() + "/db").c_str(), 0700);
            ::mkdir((instance_.dir() + "/db/" + alias).c_str(), 0700);
            writeFile(instance_.dir() + "/db/" + alias + "/db.cfg",
                      "CODEPAGE = " + std::to_string(codePage) + "\n");
        }
    }
    void TearDown() override {
        if (saved_)
            ::setenv("XDQCODEPAGE", saved_->c_str(), 1);
        else
            ::unsetenv("XDQCODEPAGE");
    }
    // The instance's owner; none for an empty name.
    void owner(const std::string& account) {
        writeFile(instance_.dir() + "/instance.cfg",
                  (account.empty() ? std::string() : "OWNER = " + account + "\n") + "CODEPAGE = 1208\n");
    }

    // UPDATE INDEX S1.IX1 FOR TEXT on `database` for `user` ("" names
    // none), its database name settled as connect settles it.
    static std::unique_ptr<Client> command(const std::string& database, const std::string& user = "") {
        TvxCommandInput in(1208, "UPDATE INDEX S1.IX1 FOR TEXT");
        in.ivCommandIdentifier = TVX_CMD_UPDATE_INDEX;
        in.ivIndexSchema = "S1";
        in.ivIndexName = "IX1";
        in.ivUserIdentifier = user;
        auto made = std::make_unique<Client>(in);
        made->ivDatabaseName = database;
        return made;
    }

    hosttest::TempInstance instance_;
    std::optional<std::string> saved_;
};

TEST_F(ClientExecution, ChosenForTheOwnerOnALocalDatabaseInAFreshProcess) {
    struct Case {
        const char* what;
        std::string database, user;
        std::optional<std::string> codePageBefore;
        bool chosen;
        std::optional<std::string> codePageAfter;
    };
    const std::string me = processUser();
    const std::vector<Case> cases = {
        {"the owner, equal code pages: set", "LOCALDB", "", std::nullopt, true, "1208"},
        {"the owner named in USER, another letter case", "LOCALDB", upperCased(me), std::nullopt, true,
         "1208"},
        {"the owner, different code pages: unset", "OTHERCP", "", std::nullopt, true, std::nullopt},
        {"another user", "LOCALDB", me + "X", std::nullopt, false, std::nullopt},
        {"XDQCODEPAGE already set: a product process", "LOCALDB", "", "850", false, "850"},
        {"a remote entry", "REMOTEDB", "", std::nullopt, false, std::nullopt},
        {"a local entry of a 9-character alias", "LONGALIAS", "", std::nullopt, false, std::nullopt},
        {"not in the directory", "NOSUCHDB", "", std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.codePageBefore)
            ::setenv("XDQCODEPAGE", c.codePageBefore->c_str(), 1);
        else
            ::unsetenv("XDQCODEPAGE");
        auto client = command(c.database, c.user);
        EXPECT_FALSE(client->clientExecution());
        TvxError error;
        EXPECT_EQ(client->prepareConnection(error), 0u) << ::testing::PrintToString(entryOf(error));
        EXPECT_EQ(error.status(), TVX_ERROR_NONE);
        EXPECT_EQ(client->clientExecution(), c.chosen);
        EXPECT_EQ(codePageVariable(), c.codePageAfter);
        if (c.chosen) {
            EXPECT_EQ(client->ivDatabaseCcsid, c.database == "OTHERCP" ? 819u : 1208u);
        }
    }
}

// The variable set by the first command stays: the next command in the
// process is not client-executed.
TEST_F(ClientExecution, NeverChosenAgainOnceTheProcessHasItsCodePage) {
    TvxError error;
    auto first = command("LOCALDB");
    ASSERT_EQ(first->prepareConnection(error), 0u);
    ASSERT_TRUE(first->clientExecution());
    auto second = command("LOCALDB");
    EXPECT_EQ(second->prepareConnection(error), 0u);
    EXPECT_FALSE(second->clientExecution());
    EXPECT_EQ(codePageVariable(), "1208");
}

// A failing ownership check (an instance without an owner account) is
// traced and passed over: the stored procedure, and a clean error object.
TEST_F(ClientExecution, AFailingOwnershipCheckTakesTheStoredProcedure) {
    owner("");
    auto client = command("LOCALDB");
    TvxError error;
    EXPECT_EQ(client->prepareConnection(error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_FALSE(client->clientExecution());
    EXPECT_EQ(codePageVariable(), std::nullopt);
}

// A connection already there, or no database name: 103/77, nothing chosen.
TEST_F(ClientExecution, AConnectionOrNoDatabaseNameIsRefused) {
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "no database name");
        cmdtest::CountingConnection connection("LOCALDB");
        auto client = command(connected ? "LOCALDB" : "");
        TvxError error;
        if (connected) {
            ASSERT_EQ(client->setConnection(&connection, error), 0u);
        }
        EXPECT_EQ(client->prepareConnection(error), 1u);
        EXPECT_EQ(entryOf(error), fault(606, 77, "database connection already available"));
        EXPECT_FALSE(client->clientExecution());
        EXPECT_EQ(codePageVariable(), std::nullopt);
    }
}

// A refusal 142 of the common check without a connection to ask for
// DATAACCESS on: 103/20.
TEST(ClientUpdateAuthority, NoConnectionAfterAControlRefusalIs103) {
    struct NoControl : TvxClientUpdateCommand {
        using TvxClientUpdateCommand::checkCmdAuthority;
        using TvxClientUpdateCommand::TvxClientUpdateCommand;
        uint32_t commonCheckCmdAuthority(TvxError& error) override {
            error.setTvxError(142, 0x1B000001, 20);
            return 1;
        }
    };
    NoControl client(TvxCommandInput(1208, "UPDATE INDEX S1.IX1 FOR TEXT"));
    TvxError error;
    EXPECT_EQ(client.checkCmdAuthority(error), 1u);
    EXPECT_EQ(entryOf(error), fault(660, 20, "mandatory parameter missing"));
}

// The members of a client half the factory made.
struct Peek : TvxClientUpdateCommand {
    static std::string schema(const TvxClientUpdateCommand& c) { return (c.*(&Peek::getIndexSchema))(); }
    static std::string name(const TvxClientUpdateCommand& c) { return (c.*(&Peek::getIndexName))(); }
    static std::string writtenSchema(const TvxClientUpdateCommand& c) { return c.*(&Peek::ivIndexSchema); }
    static int32_t reorganize(const TvxClientUpdateCommand& c) { return c.*(&Peek::ivReorganize); }
    static int32_t commitCount(const TvxClientUpdateCommand& c) { return c.*(&Peek::ivCommitCount); }
    static bool chosen(const TvxClientUpdateCommand& c) { return (c.*(&Peek::clientExecution))(); }
};

// The client factory's row 9, from the real parse: the names and options
// copied, no client execution yet, an empty schema answered by the user.
TEST(ClientUpdateRow, TheClientFactoryMakesTheClientHalf) {
    struct Case {
        const char* text;
        std::string schema, writtenSchema;
        int32_t reorganize, commitCount;
    };
    for (const Case& c : {Case{"UPDATE INDEX S1.IX1 FOR TEXT REORGANIZE COMMITCOUNT 5", "S1", "S1", 1, 5},
                          Case{"UPDATE INDEX IX1 FOR TEXT CONNECT TO D USER U1 USING P1", "U1", "", 0, -1}}) {
        SCOPED_TRACE(c.text);
        TvxClientCommandFactory factory;
        uint32_t result = 9;
        TvxError error;
        std::unique_ptr<TvxCommand> made(factory.createCommand(1208, c.text, result, error));
        EXPECT_EQ(result, 0u);
        const auto* client = dynamic_cast<TvxClientUpdateCommand*>(made.get());
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(Peek::schema(*client), c.schema);
        EXPECT_EQ(Peek::writtenSchema(*client), c.writtenSchema);
        EXPECT_EQ(Peek::name(*client), "IX1");
        EXPECT_EQ(Peek::reorganize(*client), c.reorganize);
        EXPECT_EQ(Peek::commitCount(*client), c.commitCount);
        EXPECT_FALSE(Peek::chosen(*client));
    }
}

}  // namespace
