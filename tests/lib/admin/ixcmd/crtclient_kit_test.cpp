// The client half of CREATE INDEX on the kit's database: what it checks
// before the text is sent, on the test's connection (the user owns the
// test's tables) and on connections of login roles with no privilege on
// them, one of them a DBADM holder.
#include <unistd.h>

#include <memory>

#include "crtcmd_kit.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;
using Edit = std::function<void(TvxCommandInput&)>;

// Both roles log in with the same password and get the same SELECT grant in SetUp, so the DBADM
// grant made in the authority test is what tells them apart.
const char* const kPlain = "TVXCRNONE";
const char* const kAdministrator = "TVXCRDBA";
const char* const kPassword = "Crt-119-pw";

// The using declarations make the connection setter and the request check callable from a test, so
// the checks can run without the command being executed.
struct Client : TvxClientCreateCommand {
    using TvxClientCreateCommand::checkRequest;
    using TvxClientCreateCommand::setConnection;
    using TvxClientCreateCommand::TvxClientCreateCommand;
};

class ClientCreate : public CreateDb {
protected:
    static void SetUpTestSuite() {
        CreateDb::SetUpTestSuite();
        for (const char* role : {kPlain, kAdministrator}) ASSERT_TRUE(loginRole(role, kPassword));
    }
    void SetUp() override {
        CreateDb::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it has to be asked for
        // here before statements that need DOCS are run.
        if (HasFatalFailure()) return;
        run("CREATE VIEW {S}.DV AS SELECT K, D FROM {S}.DOCS");
        run("CREATE ALIAS {S}.DA FOR {S}.DOCS");
        // Dropping first clears what an interrupted run under the same process id may have left,
        // so the CREATE statements cannot fail on a name already taken.
        ASSERT_TRUE(hosttest::admin(dropForeign() + "CREATE FOREIGN DATA WRAPPER " + wrapper() +
                                    "; CREATE SERVER " + wrapper() + "s FOREIGN DATA WRAPPER " + wrapper() +
                                    "; CREATE FOREIGN TABLE " + pg_ + ".dn (k int, d varchar(100)) SERVER " +
                                    wrapper() + "s;"));
        // what the existence test reads
        for (const char* role : {kPlain, kAdministrator})
            run(std::string("GRANT SELECT ON TABLE XDQEXT.TTEXTINDEXES TO USER ") + role);
        TvxError error;
        // The login roles use connections of their own, which see the view, the alias and the
        // grants only once they are committed.
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    // A test may have committed the DBADM grant, which a rollback does not undo, hence the
    // explicit REVOKE and commit. The rollback comes first because a failed statement can leave
    // the transaction unusable. conn_ is null if SetUp did not get as far as connecting; the
    // wrapper is dropped even then.
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
            run(std::string("REVOKE DBADM ON DATABASE FROM USER ") + kAdministrator);
            conn_->commit(error);
        }
        CreateDb::TearDown();
        hosttest::admin(dropForeign());
    }
    // The nickname's wrapper and server, the test process's own.
    static std::string wrapper() { return "wcrt" + std::to_string(::getpid()); }
    // The server depends on the wrapper and so goes first, and CASCADE takes the foreign table
    // with it. For process 4242 the names are wcrt4242 and wcrt4242s. IF EXISTS lets SetUp call
    // this when neither is there.
    static std::string dropForeign() {
        return "DROP SERVER IF EXISTS " + wrapper() + "s CASCADE; DROP FOREIGN DATA WRAPPER IF EXISTS " +
               wrapper() + " CASCADE;";
    }

    // Each call builds a new Client, so no state passes from one check to the next. The result is
    // that of checkRequest: 0 when the request is accepted, otherwise nonzero with the reason in
    // `error`.
    uint32_t check(const TvxCommandInput& in, TvxCLIConnection& connection, TvxError& error) {
        Client client(in);
        EXPECT_EQ(client.setConnection(&connection, error), 0u);
        return client.checkRequest(error);
    }
    // A failed login is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the connection object is handed back in either case.
    std::unique_ptr<TvxCLIConnection> as(const char* role) {
        TvxError error;
        auto connection = std::make_unique<TvxCLIConnection>(hosttest::kAlias, role, kPassword, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << describe(error);
        return connection;
    }
};

TEST_F(ClientCreate, NamesTablesAndExistingIndexes) {
    const std::string me = conn_->getUserIdentifier();
    // One index lies in the test's schema and one in the user's, so the last two index cases can
    // tell a schema that was given from one filled in for an empty name.
    insertIndex("IX000091", schema_, "TAKEN");
    insertIndex("IX000092", me, "MINE");
    // The names are captured by value because the edit runs later, in the loop, when the arguments
    // of this call are gone.
    const auto table = [](const std::string& schema, const std::string& name) -> Edit {
        return [schema, name](TvxCommandInput& in) {
            in.ivTableSchema = schema;
            in.ivTableName = name;
        };
    };
    const auto index = [](const std::string& schema, const std::string& name) -> Edit {
        return [schema, name](TvxCommandInput& in) {
            in.ivIndexSchema = schema;
            in.ivIndexName = name;
        };
    };
    struct Case {
        const char* what;
        Edit edit;
        Entry expected;
    };
    const std::vector<Case> cases = {
        {"a table", {}, Entry{}},
        {"a view", table(schema_, "DV"), Entry{}},
        {"an alias", table(schema_, "DA"), Entry{}},
        {"a nickname", table(schema_, "DN"), Entry{}},
        {"a misspelt table", table(schema_, "DOSC"), product(135, 649, 7, {schema_, "DOSC"})},
        {"no table schema: the user's", table("", "DOCS"), product(135, 649, 7, {me, "DOCS"})},
        {"an existing index", index(schema_, "TAKEN"), product(133, 648, 5, {schema_, "TAKEN"})},
        {"no index schema: the user's", index("", "MINE"), product(133, 648, 5, {me, "MINE"})},
        // the server's to refuse
        {"column, function, CCSID, language and format",
         [](TvxCommandInput& in) {
             // All of these are wrong at once and the expected entry is still the empty one, so a
             // client check of any of them would show up here.
             in.ivColumnName = "NOSUCH";
             in.ivFunctionSchema = "NO";
             in.ivFunctionName = "SUCH";
             in.ivDocumentCcsid = 4711;
             in.ivLanguage = "XX_YY";
             in.ivFormat = "NOFORMAT";
         },
         Entry{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxError error;
        // Reason 1 is that of an empty Entry. A row expecting Entry{} therefore demands a return
        // of 0, and the misspelt table, with product(135, ...), a nonzero one.
        EXPECT_EQ(check(request(c.edit), *conn_, error) != 0, c.expected.reason != 1) << describe(error);
        EXPECT_EQ(entryOf(error), c.expected);
    }
}

TEST_F(ClientCreate, AMissingNameIsRefusedBeforeTheDatabaseIsAsked) {
    dropCatalog();  // the database check would refuse
    for (const Edit& edit : std::vector<Edit>{[](TvxCommandInput& in) { in.ivTableName.clear(); },
                                              [](TvxCommandInput& in) { in.ivIndexName.clear(); }}) {
        TvxError error;
        EXPECT_EQ(check(request(edit), *conn_, error), 1u);
        EXPECT_EQ(entryOf(error), fault(648, 5, "mandatory parameter missing"));
    }
    TvxError error;
    // The counter-check: a complete request fails as well, with a reason other than 103, so the
    // dropped catalog was there to be noticed in the two calls above.
    EXPECT_EQ(check(request(), *conn_, error), 1u);
    EXPECT_NE(entryOf(error).reason, 103);
}

TEST_F(ClientCreate, AuthorityIsDbadmOrThePrivilegesOnTheTable) {
    TvxError error;
    auto plain = as(kPlain);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(check(request(), *plain, error), 1u);
    EXPECT_EQ(entryOf(error).reason, 300);  // never the refusal of the DBADM test
    // The inserts name the user of the connection, then the schema and name of the table.
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{kPlain, schema_, "DOCS"}));

    run(std::string("GRANT DBADM ON DATABASE TO USER ") + kAdministrator);
    // The grant has to be committed before the administrator's connection looks for it.
    ASSERT_EQ(conn_->commit(error), 0u);
    auto administrator = as(kAdministrator);
    ASSERT_NE(administrator, nullptr);
    // `error` still holds the refusal of the plain user, which would spoil the comparison with an
    // empty entry below.
    error.reset();
    EXPECT_EQ(check(request(), *administrator, error), 0u) << describe(error);
    EXPECT_EQ(entryOf(error), Entry{});
    // the existence test comes last, for every caller
    insertIndex("IX000091", schema_, "IDXC");
    ASSERT_EQ(conn_->commit(error), 0u);
    // Connection and request are those accepted just before; the committed row for IDXC is all
    // that turns the 0 into a 1.
    EXPECT_EQ(check(request(), *administrator, error), 1u);
    EXPECT_EQ(entryOf(error), product(133, 648, 5, {schema_, "IDXC"}));
}

}  // namespace
