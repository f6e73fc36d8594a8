// UPDATE INDEX's client half on the kit's database, over the index that
// CREATE INDEX's object steps make ({S}.IDXC on {S}.DOCS), with the update
// tests' recording program as the update worker: the authority rule on
// connections of login roles, and client execution on the road from the
// command text (the owner's DBADM and DATAACCESS asked first, the server
// half built through the hook for the session's user and run on the
// client's connection at level 0 under its own command lock) and a session
// that the host reports as another user than the owner the USER clause
// named, which is sent the stored-procedure way.
//
// The instance's owner is what the service manager's seam names, the owner
// the database reports what the test rewrites its statement to answer. The
// administration procedure's CALL is rewritten to one of no procedure, so
// that a command sent that way reaches no procedure of the database.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "host/hostcli_entry.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "tvxupd_kit.h"
#include "win/win_service.h"

namespace {

using namespace upd;
using namespace ixcmdtest;
using cmdtest::Entry;
using namespace host::cli;
using utiltest::Injection;

const char* const kPassword = "Upd-121-pw";
const char* const kControl = "TVXUCCTL";     // CONTROL on DOCS
const char* const kData = "TVXUCDA";         // DATAACCESS
const char* const kNone = "TVXUCNONE";       // neither; the schema of IDXN
const char* const kImpostor = "TVXUCIMP";    // CONTROL on DOCS; connects for kOwnerNamed
const char* const kOwnerNamed = "TVXUCOWN";  // the owner a USER clause names

const std::string kProcedureCall = "CALL \"XDQEXT\".\"TVXSRVSP\"(?,?,?,?)";
const std::string kOwnerQuery = "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()";

// The host as the test shapes it: the owner the database reports, the
// authority queries and procedure calls counted (the call sent to no
// procedure), and a connect call for kOwnerNamed that authenticates as
// kImpostor with its password.
struct Host {
    static inline std::string databaseOwner;
    static inline int authorityQueries = 0;
    static inline int procedureCalls = 0;

    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
        const char* chars = reinterpret_cast<const char*>(text);
        std::string sql = length == SQL_NTS ? std::string(chars) : std::string(chars, length);
        if (sql.find("AUTH_LIST_AUTHORITIES_FOR_AUTHID") != std::string::npos) ++authorityQueries;
        if (sql == kOwnerQuery) sql = "VALUES CAST('" + databaseOwner + "' AS VARCHAR(128))";
        if (sql == kProcedureCall) {
            ++procedureCalls;
            sql = "CALL \"XDQEXT\".\"TVXUCNOSUCH\"(?,?,?,?)";
        }
        return Injection::real().SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
    }
    static SQLRETURN connect(SQLHDBC h, SQLCHAR* server, SQLSMALLINT serverLength, SQLCHAR* user,
                             SQLSMALLINT userLength, SQLCHAR* password, SQLSMALLINT passwordLength) {
        if (user == nullptr || std::strcmp(reinterpret_cast<const char*>(user), kOwnerNamed) != 0)
            return Injection::real().SQLConnect(h, server, serverLength, user, userLength, password,
                                                passwordLength);
        std::string role = kImpostor, secret = kPassword;
        return Injection::real().SQLConnect(h, server, serverLength, reinterpret_cast<SQLCHAR*>(role.data()),
                                            SQL_NTS, reinterpret_cast<SQLCHAR*>(secret.data()), SQL_NTS);
    }
};

struct Client : TvxClientUpdateCommand {
    using TvxClientUpdateCommand::callProcedure;
    using TvxClientUpdateCommand::checkCmdAuthority;
    using TvxClientUpdateCommand::clientExecution;
    using TvxClientUpdateCommand::getConnection;
    using TvxClientUpdateCommand::ivClientExecution;
    using TvxClientUpdateCommand::setConnection;
    using TvxClientUpdateCommand::TvxClientUpdateCommand;
};

// The client factory's parse of a text, made into the test's client.
struct ClientFactory : TvxClientCommandFactory {
    TvxCommand* createObject(const TvxCommandInput& input, TvxError&) override { return new Client(input); }
};

// What the hook was asked for and where the server half ran.
struct Seen {
    int made = 0;
    std::string database, user, text;
    uint32_t ccsid = 0;
    TvxCLIConnection* connection = nullptr;
    uint32_t level = 99;
};

// The server half the client builds through the hook, made by the test's
// server factory: what it was made for, where and at which level it ran,
// what another session saw while its worker ran; its work with the test's
// installation in place.
struct Watched : Update {
    Watched(const TvxCommandInput& in, const std::string& user, TvxError& error) : Update(in, user, error) {
        beforeRun = duringRun;
    }
    uint32_t execute(TvxError& error) override {
        seen.connection = getConnection();
        seen.level = getCommandLevel();
        return around([&] { return Update::execute(error); });
    }

    static inline Seen seen;
    // 1: the hook makes nothing; 2: nothing, with the refusal of a parse.
    static inline int refuse = 0;
    static inline std::function<void(const TvxArguments&)> duringRun;
    static inline std::function<uint32_t(const std::function<uint32_t()>&)> around;
};

struct WatchingFactory : TvxServerCommandFactory {
    WatchingFactory(const std::string& database, const std::string& user)
        : TvxServerCommandFactory(database, user), user_(user) {}
    TvxCommand* createObject(const TvxCommandInput& input, TvxError& error) override {
        return new Watched(input, user_, error);
    }
    std::string user_;
};

TvxCommand* watchedHook(const std::string& database, const std::string& user, uint32_t ccsid,
                        const std::string& text, uint32_t& result, TvxError& error) {
    Watched::seen = Seen{Watched::seen.made + 1, database, user, text, ccsid};
    if (Watched::refuse != 0) {
        if (Watched::refuse == 2) error.setTvxError(154, 0x1B000001, 44);
        result = Watched::refuse == 2 ? 1 : 0;
        return nullptr;
    }
    WatchingFactory factory(database, user);
    return factory.createCommand(ccsid, text, result, error);
}

std::optional<std::string> codePageVariable() {
    const char* value = std::getenv("XDQCODEPAGE");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

class ClientUpdate : public UpdateIndex {
protected:
    static void SetUpTestSuite() {
        UpdateIndex::SetUpTestSuite();
        for (const char* role : {kControl, kData, kNone, kImpostor}) ASSERT_TRUE(loginRole(role, kPassword));
    }
    void SetUp() override {
        UpdateIndex::SetUp();
        if (HasFatalFailure()) return;
        makeIndex();
        if (HasFatalFailure()) return;
        // The kit's databases through the test's instance folder: the
        // server half reads the database's code page under it.
        const std::string inst = hosttest::kitRoot() + "/" + hosttest::kInstance;
        for (const char* name : {"dbdir", "db"})
            ASSERT_EQ(
                ::symlink((inst + "/" + name).c_str(), scratch_.file(std::string("IXI/") + name).c_str()), 0);
        for (const char* role : {kControl, kData, kNone, kImpostor})
            for (const char* table : {"TTEXTINDEXES", "TTEXTCOLUMNS"})
                run("GRANT SELECT ON TABLE XDQEXT." + std::string(table) + " TO USER " + role);
        for (const char* role : {kControl, kImpostor})
            run("GRANT CONTROL ON TABLE {S}.DOCS TO USER " + std::string(role));
        owner_ = schema_ + "OWN";
        ASSERT_TRUE(hosttest::admin("INSERT INTO xdqhost.dbauth VALUES ('" + std::string(kData) +
                                    "', 'DATAACCESS'), ('" + owner_ + "', 'DBADM'), ('" + owner_ +
                                    "', 'DATAACCESS') ON CONFLICT DO NOTHING;"));
        Host::databaseOwner = owner_;
        Host::authorityQueries = Host::procedureCalls = 0;
        injection_.table().SQLPrepare = &Host::prepare;
        injection_.table().SQLConnect = &Host::connect;
        ownerIs(processUser());
        Watched::seen = Seen{};
        Watched::refuse = 0;
        Watched::duringRun = nullptr;
        Watched::around = [this](const std::function<uint32_t()>& work) { return installed(work); };
        hook_ = tvxCreateServerCommand;
        tvxCreateServerCommand = watchedHook;
        codePage_ = codePageVariable();
        ::unsetenv("XDQCODEPAGE");  // a fresh process
    }
    void TearDown() override {
        tvxCreateServerCommand = hook_;
        Watched::around = nullptr;
        Watched::duringRun = nullptr;
        winSetServiceList(nullptr, 0);
        if (codePage_)
            ::setenv("XDQCODEPAGE", codePage_->c_str(), 1);
        else
            ::unsetenv("XDQCODEPAGE");
        hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee IN ('" + std::string(kData) + "', '" +
                        kOwnerNamed + "', '" + owner_ + "');");
        UpdateIndex::TearDown();
    }

    static std::string processUser() {
        TvxError error;
        std::string user;
        TvxUtilities::getUserIDOfProcess(user, error);
        return user;
    }
    // The instance, by the name of the process's instance and the name the
    // connection reports, is owned by `account`.
    void ownerIs(const std::string& account) {
        account_ = ".\\" + account;
        instanceNames_ = {hosttest::kInstance, conn_->getInstanceName()};
        services_ = {{instanceNames_[0].c_str(), account_.c_str(), 0},
                     {instanceNames_[1].c_str(), account_.c_str(), 0}};
        winSetServiceList(services_.data(), static_cast<uint32_t>(services_.size()));
    }

    // The client half of the text as the client factory makes it.
    std::unique_ptr<Client> fromText(const std::string& text) {
        ClientFactory factory;
        uint32_t result = 9;
        TvxError error;
        std::unique_ptr<TvxCommand> made(factory.createCommand(1208, text, result, error));
        EXPECT_EQ(result, 0u) << describe(error);
        auto* client = dynamic_cast<Client*>(made.get());
        if (client != nullptr) made.release();
        return std::unique_ptr<Client>(client);
    }
    std::unique_ptr<TvxCLIConnection> as(const char* role) {
        TvxError error;
        auto connection = std::make_unique<TvxCLIConnection>(hosttest::kAlias, role, kPassword, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
        return connection;
    }
    std::string updateText() const { return "UPDATE INDEX " + schema_ + ".IDXC FOR TEXT CONNECT TO TVXDB"; }

    Injection injection_;
    TvxCreateServerCommandFunction hook_ = nullptr;
    std::optional<std::string> codePage_;
    std::string owner_, account_;
    std::vector<std::string> instanceNames_;
    std::vector<WinServiceEntry> services_;
};

// CONTROL on the index's table or DATAACCESS on the database; the refusal
// names the user, the schema as the command wrote it and the index.
TEST_F(ClientUpdate, ControlOnTheTableOrDataAccess) {
    insertIndex("IX000077", kNone, "IDXN", {},
                {{"TABLESCHEMA", "'" + schema_ + "'"},
                 {"TABLENAME", "'DOCS'"},
                 {"ALIASSCHEMA", "'" + schema_ + "'"},
                 {"ALIASNAME", "'DOCS'"}});
    struct Case {
        const char* what;
        const char* role;
        std::string schema, name;
        uint32_t result;
        Entry entry;
        int authorityQueries;
    };
    const std::vector<Case> cases = {
        {"CONTROL only: DATAACCESS never asked", kControl, schema_, "IDXC", 0, Entry{}, 0},
        {"DATAACCESS only", kData, schema_, "IDXC", 0, Entry{}, 1},
        {"neither", kNone, schema_, "IDXC", 1, product(302, 660, 10, {kNone, schema_, "IDXC"}), 1},
        // the error object keeps an empty insert as one blank
        {"neither, no schema written: the user's index", kNone, "", "IDXN", 1,
         product(302, 660, 10, {kNone, " ", "IDXN"}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto connection = as(c.role);
        Client client(input(TVX_CMD_UPDATE_INDEX, c.schema, c.name));
        TvxError error;
        ASSERT_EQ(client.setConnection(connection.get(), error), 0u);
        Host::authorityQueries = 0;
        EXPECT_EQ(client.checkCmdAuthority(error), c.result) << describe(error);
        EXPECT_EQ(entryOf(error), c.entry);
        EXPECT_EQ(Host::authorityQueries, c.authorityQueries);
    }
}

// The owner's command in a fresh process: chosen for client execution, the
// server half made for the connection's alias and the session's user, run
// on the client's connection at level 0 under its own command lock, the
// procedure never called.
TEST_F(ClientUpdate, TheOwnersCommandRunsTheServerHalfOnItsOwnConnection) {
    std::vector<locktest::Row> duringRun;
    Watched::duringRun = [&](const TvxArguments&) { duringRun = rows(); };
    auto client = fromText(updateText());
    ASSERT_NE(client, nullptr);
    TvxError error;
    EXPECT_EQ(client->executeCommand(error), 0u) << describe(error);
    EXPECT_TRUE(client->clientExecution());
    EXPECT_EQ(codePageVariable(), "1208");
    EXPECT_EQ(Host::procedureCalls, 0);
    EXPECT_EQ(Watched::seen.made, 1);
    EXPECT_EQ(Watched::seen.database, hosttest::kAlias);
    EXPECT_EQ(Watched::seen.user, conn_->getUserIdentifier());  // the host's name of this process's user
    EXPECT_EQ(Watched::seen.text, updateText());
    EXPECT_EQ(Watched::seen.ccsid, 1208u);
    EXPECT_NE(Watched::seen.connection, nullptr);
    EXPECT_EQ(Watched::seen.connection, client->getConnection());
    EXPECT_EQ(Watched::seen.level, 0u);
    ASSERT_EQ(duringRun.size(), 1u);
    EXPECT_EQ(duringRun[0].scope, 0);
    EXPECT_EQ(duringRun[0].identifier, id_);
    EXPECT_EQ(duringRun[0].command, TVX_CMD_UPDATE_INDEX);
    EXPECT_EQ(duringRun[0].process, ::getpid());
    EXPECT_EQ(calls(), "tvxprupx 0 update\n");
    EXPECT_EQ(updateState().substr(0, 2), "1 ");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// An owner without DBADM or DATAACCESS: 301, no server half made, nothing
// run, the index as it was.
TEST_F(ClientUpdate, AnOwnerWithoutDbadmOrDataAccessRunsNothing) {
    for (const auto& [authority, reason] :
         {std::pair<std::string, uint64_t>{"DBADM", 10}, {"DATAACCESS", 20}}) {
        SCOPED_TRACE(authority);
        ASSERT_TRUE(hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee = '" + owner_ +
                                    "'; INSERT INTO xdqhost.dbauth VALUES ('" + owner_ + "', '" +
                                    (authority == "DBADM" ? "DATAACCESS" : "DBADM") + "');"));
        ::unsetenv("XDQCODEPAGE");
        const std::string before = updateState();
        auto client = fromText(updateText());
        ASSERT_NE(client, nullptr);
        TvxError error;
        EXPECT_EQ(client->executeCommand(error), 1u);
        EXPECT_TRUE(client->clientExecution());
        EXPECT_EQ(error.currentEntry().errorCode, 301);
        EXPECT_EQ(error.currentEntry().reason, reason);
        EXPECT_EQ(Watched::seen.made, 0);
        EXPECT_EQ(Host::procedureCalls, 0);
        EXPECT_EQ(calls(), "");
        EXPECT_EQ(updateState(), before);
        EXPECT_EQ(triggers(), 0);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

// The USER clause names the owner, the session is another role's: client
// execution was chosen for the name, but the command goes the stored
// procedure's way, never into this process.
TEST_F(ClientUpdate, ASessionOfAnotherUserThanTheOwnerNamedTakesTheProcedure) {
    ownerIs(kOwnerNamed);
    // The client's checks ask about the user named: the owner holds
    // DATAACCESS.
    ASSERT_TRUE(hosttest::admin("INSERT INTO xdqhost.dbauth VALUES ('" + std::string(kOwnerNamed) +
                                "', 'DATAACCESS') ON CONFLICT DO NOTHING;"));
    auto client = fromText(updateText() + " USER " + kOwnerNamed + " USING " + kPassword);
    ASSERT_NE(client, nullptr);
    TvxError error;
    const std::string state = updateState();
    EXPECT_EQ(client->executeCommand(error), 1u) << describe(error);  // the CALL of no procedure
    EXPECT_TRUE(client->clientExecution());
    ASSERT_NE(client->getConnection(), nullptr);
    EXPECT_EQ(client->getConnection()->getUserIdentifier(), kOwnerNamed);  // as it was asked to open
    EXPECT_EQ(Host::procedureCalls, 1) << describe(error);
    EXPECT_EQ(Watched::seen.made, 0);
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(updateState(), state);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

// No server half from the hook: 105/5, unless the hook's parse refused the
// text, whose error then stays.
TEST_F(ClientUpdate, NoServerHalfMadeRunsNothing) {
    struct Case {
        const char* what;
        int refuse;
        Entry entry;
    };
    for (const Case& c :
         {Case{"nothing made", 1, product(105, 659, 5)}, Case{"the parse refused", 2, product(154, 1, 44)}}) {
        SCOPED_TRACE(c.what);
        Watched::refuse = c.refuse;
        Watched::seen = Seen{};
        Client client(input(TVX_CMD_UPDATE_INDEX, schema_, "IDXC"));
        TvxError error;
        ASSERT_EQ(client.setConnection(conn_.get(), error), 0u);
        client.ivClientExecution = 1;
        EXPECT_EQ(client.callProcedure(error), 1u);
        EXPECT_EQ(entryOf(error), c.entry);
        EXPECT_EQ(Watched::seen.made, 1);
        EXPECT_EQ(Host::procedureCalls, 0);
        EXPECT_EQ(calls(), "");
    }
}

}  // namespace
