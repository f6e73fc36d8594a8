// RESET PENDING on the kit's database: the auxiliary log tables are real
// staging tables of materialized query tables over the indexed table, in
// schema SYSTARQTS, made pending before each run; the client's request
// check on the same database.
#include "ixcmd_kit.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;

// A name as a delimited identifier, inner quotes doubled.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The host keeps a name with its case swapped.
std::string pgName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out += static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return out;
}

class ResetPending : public IndexDb {
protected:
    void TearDown() override {
        for (const std::string& name : made_)
            hosttest::admin(
                "DROP TABLE IF EXISTS systarqts." + quoted(pgName(name)) +
                " CASCADE; DELETE FROM xdqhost.tables WHERE relschema = 'systarqts' AND relname = " + "'" +
                pgName(name) + "';");
        IndexDb::TearDown();
    }

    // The staging table SYSTARQTS.<name> of a materialized query table
    // SYSTARQTS.<name>_M over {S}.T, left integrity pending.
    void auxLog(const std::string& name) {
        made_.insert(made_.end(), {name, name + "_M"});
        const std::string table = "SYSTARQTS." + quoted(name), mqt = "SYSTARQTS." + quoted(name + "_M");
        run("CREATE TABLE " + mqt + " AS (SELECT K, D FROM {S}.T) DATA INITIALLY DEFERRED REFRESH DEFERRED");
        run("CREATE TABLE " + table + " FOR " + mqt + " PROPAGATE IMMEDIATE");
        run("SET INTEGRITY FOR " + table + " OFF");
        EXPECT_EQ(pending(name), "t");
    }
    // "t" or "f" as the host records the staging table's state.
    std::string pending(const std::string& name) {
        std::string errors;
        const auto found = hosttest::psqlRows(
            "SELECT pending FROM xdqhost.tables WHERE relschema = 'systarqts' AND relname = '" +
                pgName(name) + "'",
            &errors);
        EXPECT_EQ(errors, "");
        return found.size() == 1 && found[0].size() == 1 ? found[0][0] : "?";
    }
    // Indexes on {S}.T, one a name: "" for one without auxiliary log.
    void indexes(const std::vector<std::string>& auxLogNames) {
        run("DELETE FROM XDQEXT.TTEXTINDEXES");
        run("DELETE FROM XDQEXT.TTEXTCOLUMNS");
        int n = 0;
        for (const std::string& aux : auxLogNames) {
            ++n;
            addIndex("IX00000" + std::to_string(n), "IDX" + std::to_string(n),
                     {{"AUXLOGTABLENAME", aux.empty() ? "NULL" : "'" + aux + "'"}});
        }
    }
    uint32_t reset(TvxError& error, const std::string& user = kUser) {
        auto command = this->command<Reset>(input(TVX_CMD_RESET_PENDING, schema_, "T"), user);
        return command->execute(error);
    }
    static Entry warning(int code, std::vector<std::string> inserts = {}) {
        return product(code, TVX_FN_RESET_SET_INTEGRITY, 4, std::move(inserts));
    }

    std::vector<std::string> made_;
};

TEST_F(ResetPending, NoStatementToRunIsWarning15) {
    for (const std::vector<std::string>& names : {std::vector<std::string>{}, {"", ""}}) {
        SCOPED_TRACE(names.size());
        indexes(names);
        TvxError error;
        EXPECT_EQ(reset(error), 4u);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_WARNING);
        EXPECT_EQ(entryOf(error), warning(15));
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

TEST_F(ResetPending, EveryAuxiliaryLogTableLeavesThePendingState) {
    auxLog("A1");
    auxLog("A2");
    // the statement names the table as a delimited identifier
    auxLog("Q\"1");
    indexes({"A1", "", "A2", "Q\"1"});
    TvxError error;
    EXPECT_EQ(reset(error), 0u) << describe(error);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    for (const char* name : {"A1", "A2", "Q\"1"}) EXPECT_EQ(pending(name), "f") << name;
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ResetPending, FailingStatementsAreWarnings16And17AndTheOthersStand) {
    auxLog("B1");
    auxLog("B3");
    struct Case {
        std::vector<std::string> names;
        Entry expected;
    };
    // A name without its table fails for real on this host.
    const std::vector<Case> cases = {
        {{"B1", "GONE1", "B3"}, warning(16, {"SYSTARQTS", "GONE1"})},
        {{"GONE1", "B1", "GONE2", "B3"}, warning(17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        run("SET INTEGRITY FOR SYSTARQTS.B1 OFF");
        run("SET INTEGRITY FOR SYSTARQTS.B3 OFF");
        indexes(c.names);
        TvxError error;
        EXPECT_EQ(reset(error), 4u);
        EXPECT_EQ(entryOf(error), c.expected);
        EXPECT_EQ(pending("B1"), "f");
        EXPECT_EQ(pending("B3"), "f");
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

TEST_F(ResetPending, LocksAndAuthorityRefuseBeforeAnyStatement) {
    auxLog("C1");
    indexes({"C1"});
    struct Case {
        const char* what;
        int lockScope;  // of another command's row, -1 for none
        std::string user;
        int reason;
    };
    const std::vector<Case> cases = {
        {"the database held", 1, kUser, 233},
        {"an index held", 0, kUser, 234},
        // the server checks the request's user itself
        {"neither DBADM nor CONTROL", -1, kNobody, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deleteLocks();
        if (c.lockScope >= 0) insertLock(c.lockScope, c.lockScope == 0 ? kIndex : "");
        TvxError error;
        EXPECT_EQ(reset(error, c.user), 1u);
        EXPECT_EQ(entryOf(error).reason, c.reason);
        EXPECT_EQ(pending("C1"), "t");
        EXPECT_EQ(rows().size(), c.lockScope >= 0 ? 1u : 0u);
    }
}

// The client's own check, on the test's connection.
struct ClientReset : TvxClientResetPendingCommand {
    using TvxClientResetPendingCommand::checkRequest;
    using TvxClientResetPendingCommand::getIndexName;
    using TvxClientResetPendingCommand::getIndexSchema;
    using TvxClientResetPendingCommand::setConnection;
    using TvxClientResetPendingCommand::TvxClientResetPendingCommand;
};

TEST_F(ResetPending, TheClientChecksTheNamedTable) {
    struct Case {
        std::string schema, name;
        uint32_t result;
        Entry expected;
    };
    const std::vector<Case> cases = {
        {schema_, "", 1, fault(677, 2, "mandatory parameter missing")},
        {schema_, "NOSUCH", 1, product(135, 677, 7, {schema_, "NOSUCH"})},
        {schema_, "T", 0, Entry{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientReset client(input(TVX_CMD_RESET_PENDING, c.schema, c.name));
        TvxError error;
        ASSERT_EQ(client.setConnection(conn_.get(), error), 0u);
        EXPECT_EQ(client.checkRequest(error), c.result) << describe(error);
        EXPECT_EQ(entryOf(error), c.expected);
        // the index accessors keep the base forms
        EXPECT_EQ(client.getIndexName(), "");
        EXPECT_EQ(client.getIndexSchema(), conn_->getUserIdentifier());
    }
}

}  // namespace
