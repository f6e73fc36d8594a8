// What the kit tests of who may search share: login roles that connect
// with a password (TVXSRCH and TVXDACC, made once per suite), and the
// test's DOCS indexed as an index of the product's catalog (its
// TTEXTINDEXES and TTEXTCOLUMNS rows over DOCS, the property string the
// hand registration gave, the registration dropped), with the statements
// every search function answers and their outcomes in a role's session.
#ifndef TESTS_LIB_UE_FUNCTIONS_TVXUE_CATALOG_SERVER_FIXTURE_H
#define TESTS_LIB_UE_FUNCTIONS_TVXUE_CATALOG_SERVER_FIXTURE_H

#include "tests/lib/ue/functions/tvxue_sqlfunc_server_fixture.h"
#include "tests/support/hex_text.h"
#include "tests/support/scratch_dir.h"

namespace sqlfunctest {

inline constexpr const char* kPassword = "s3arch-Pw";

inline std::string shellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A session of a login role that connects with its password.
class RoleSession {
public:
    explicit RoleSession(const std::string& user) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                          SQL_NTS);
        connected_ = SQLConnect(dbc_, sqlText(kAlias), SQL_NTS, sqlText(user), SQL_NTS, sqlText(kPassword),
                                SQL_NTS) == SQL_SUCCESS;
        if (!connected_) error_ = diag(SQL_HANDLE_DBC, dbc_).message;
    }
    ~RoleSession() {
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    RoleSession(const RoleSession&) = delete;
    RoleSession& operator=(const RoleSession&) = delete;

    bool connected() const { return connected_; }
    const std::string& error() const { return error_; }
    SQLHDBC dbc() const { return dbc_; }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    bool connected_ = false;
    std::string error_;
};

class SearchAuthority : public SearchFromSql {
protected:
    static void SetUpTestSuite() {
        SearchFromSql::SetUpTestSuite();
        secrets = new tvxtest::ScratchDir("tvxsqlfn-role");
        const std::string file = secrets->file("password");
        std::ofstream(file) << kPassword << "\n";
        rolesMade = true;
        for (const char* role : {kReader, kDataAccess})
            rolesMade = rolesMade && run(kKit + " role" + kitArgs() + role + " --password-file " + file +
                                         " >/dev/null") == 0;
    }
    static void TearDownTestSuite() {
        delete secrets;
        secrets = nullptr;
        SearchFromSql::TearDownTestSuite();
    }

    // The index's catalog rows, its hand registration dropped; the property
    // string the catalog holds is the one its registration gave.
    void SetUp() override {
        SearchFromSql::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(rolesMade);
        base_ = world->dir + "/" + index_;
        const KitRun dropped = kitSql(catalogDrops());
        const KitRun made = kitScript("tvxctbl.ddl");
        ASSERT_EQ(made.exitCode, 0) << made.errors << dropped.errors;
        catalog_ = true;
        props_ = textProps(dbc_, index_);
        ASSERT_FALSE(props_.empty());
        ASSERT_EQ(kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + index_ + "');\n").exitCode, 0);
        registered_ = false;
        sql("INSERT INTO XDQEXT.TTEXTINDEXES (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME, INDEXDIRECTORY, "
            "WORKDIRECTORY, MAXIMUMKEYLENGTH, EXPRESSIONLISTS, EXPRESSIONNUMBERS) VALUES ('" +
            index_ + "', '{S}', 'DOCIX', '" + base_ + "/idx', '" + base_ +
            "/work', 256, '', X'0000000000000000')");
        sql("INSERT INTO XDQEXT.TTEXTCOLUMNS (INDEXIDENTIFIER, TABLESCHEMA, TABLENAME, TABLETYPE, "
            "COLUMNNAME, "
            "INDEXPROPERTIES) VALUES ('" +
            index_ + "', '{S}', 'DOCS', 'T', 'BODY', X'" + tvxtest::hexText(props_) + "')");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    }
    void TearDown() override {
        for (const std::string& name : handRegistered_)
            kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + name + "');\n");
        if (catalog_) kitSql(catalogDrops());
        SearchFromSql::TearDown();
    }

    static std::string catalogDrops() {
        std::string script;
        for (const char* trigger : {"TTCFKEYDEL", "TTRFKEYDEL", "TCFFKEYDEL", "TMOFKEYDEL"})
            script += std::string("DROP TRIGGER XDQEXT.") + trigger + ";\n";
        for (const char* table : {"TTEXTINDEXES", "TTEXTCOLUMNS", "TTEXTREPLICATION", "TDBDEFAULTS",
                                  "TCONFIGURATION", "TFORMATS", "TMODELS", "TCOMMANDLOCKS"})
            script += std::string("DROP TABLE XDQEXT.") + table + ";\n";
        return script + "DROP FUNCTION XDQEXT.CONFLICTINDEXES;\n";
    }

    // An index registered by hand; its property string.
    std::string registerByHand(const std::string& name, const std::string& index, const std::string& work) {
        const KitRun r = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name + "',\n'" + index + "',\n'" +
                                work + "', 256);\n");
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        handRegistered_.push_back(name);
        return textProps(dbc_, name);
    }

    // The statements every search function answers with, for an index name
    // and a property string (bytes, or the expression that gives them).
    std::vector<std::string> statements(const std::string& name, const std::string& props) const {
        const std::string args = "'" + name + "', '', " + props + ", '\"apple\"'";
        const std::string key = "SYSTARQ.PACK_TEXT_KEY(1)";
        return {"SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCH(" + args + ", NULL, NULL)) AS T",
                "SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCHROWS(" + args + ", NULL, NULL, 0, 0, 9)) AS T",
                "VALUES XDQEXT.TEXTMATCH(" + key + ", " + args + ")",
                "VALUES XDQEXT.TEXTMATCHCOUNT(" + key + ", " + args + ")",
                "VALUES XDQEXT.TEXTSCORE(" + key + ", " + args + ")"};
    }
    std::string bytes(const std::string& props) const { return "X'" + tvxtest::hexText(props) + "'"; }

    // The outcome of each statement as the role's session gets it: the
    // first row's first value, or the SQLSTATE and message of its failure.
    std::vector<std::string> outcomes(RoleSession& session, const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const std::string& text : texts) {
            const Outcome o = execute(text, session.dbc());
            if (o.rc == SQL_SUCCESS && !o.rows.empty())
                out.push_back(o.rows[0][0]);
            else
                out.push_back(o.diags.empty() ? "rc " + std::to_string(o.rc)
                                              : o.diags[0].state + " " + o.diags[0].message);
        }
        return out;
    }
    static bool refusedFor(const std::string& outcome, const std::string& user) {
        return outcome.rfind("42501 ", 0) == 0 && outcome.find("\"" + user + "\"") != std::string::npos;
    }

    // A role's PostgreSQL name.
    static std::string pgName(const char* hostName) {
        std::string n = hostName;
        for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return n;
    }

    // A script in PostgreSQL's form ({S}: the test's schema) run by this
    // process's role, a superuser, through psql, to its first failure
    // (unless it says otherwise): what it printed, and the failure with its
    // SQLSTATE.
    std::string asSuperuser(const std::string& script) {
        std::string got = hosttest::superuserScript(compose(script, pg_), world->dir + "/super");
        while (!got.empty() && got.back() == '\n') got.pop_back();
        return got;
    }

    // The occurrence positions of the first row the row-range function gives
    // for "apple", in hexadecimal (empty, with a failure, when it gives none).
    std::string firstPositions() {
        std::string errors;
        const Rows positions =
            psqlRows("SELECT encode(t.positions, 'hex') FROM xdqext.textsearchrows('" + index_ +
                         "', '', xdqhost.text_props('" + index_ + "'), '\"apple\"', NULL, NULL, 0, 1, 9) t",
                     &errors);
        EXPECT_EQ(positions.size(), 1u) << errors;
        return positions.size() == 1 && !positions[0].empty() ? positions[0][0] : "";
    }

    // The first row's first value of a statement in PostgreSQL's form, run
    // by the instance owner through psql; the error text when it fails.
    std::string asInstanceOwner(const std::string& text) {
        const std::string out = world->dir + "/owner.out";
        const int rc = run(kKit + " exec" + kitArgs() + "-- /usr/lib/postgresql/15/bin/psql -X -q -tA -h " +
                           socketDir() + " -p 5432 -d tvxdb -v ON_ERROR_STOP=1 -c " +
                           shellQuote(inPostgres(compose(text, pg_))) + " >" + out + " 2>&1");
        std::string got = readFile(out);
        std::remove(out.c_str());
        if (!got.empty() && got.back() == '\n') got.pop_back();
        return rc == 0 ? got : "failed " + got;
    }

    static constexpr const char* kReader = "TVXSRCH";
    static constexpr const char* kDataAccess = "TVXDACC";
    inline static tvxtest::ScratchDir* secrets = nullptr;
    inline static bool rolesMade = false;
    std::string base_;
    std::string props_;
    bool catalog_ = false;
    std::vector<std::string> handRegistered_;
};

}  // namespace sqlfunctest

#endif
