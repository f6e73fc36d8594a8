// The search functions' binding: the text index registry that only the
// instance owner writes, the property string of a registered index, and
// `xdqkit sql`, which runs DDL scripts as the instance owner.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/hosttextindex_test.h"

namespace hosttest {
namespace {

std::string be16(int n) { return {static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)}; }
std::string be32(int n) { return be16(n >> 16) + be16(n & 0xFFFF); }
std::string counted(const std::string& text) { return be16(static_cast<int>(text.size()) + 1) + text + '\0'; }
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class TextIndex : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        name_ = "IX" + std::to_string(::getpid());
    }
    void TearDown() override {
        admin("DELETE FROM xdqhost.text_indexes WHERE name = '" + name_ + "';");
        HostDb::TearDown();
    }

    std::string call(const std::string& procedure, const std::string& args) {
        return "CALL XDQHOST." + procedure + "(" + args + ");\n";
    }
    std::string registerCall(const std::string& index, const std::string& work, const std::string& keyLength,
                             const std::string& name = "") {
        return call("REGISTER_TEXT_INDEX",
                    "'" + (name.empty() ? name_ : name) + "', '" + index + "', '" + work + "', " + keyLength);
    }

    // Runs SQL through psql in a session of the instance owner.
    bool asOwner(const std::string& sqlText) {
        return admin(
            "DO $$BEGIN EXECUTE format('SET SESSION AUTHORIZATION %I', "
            "(SELECT xdqhost.host_name(owner) FROM xdqhost.instance)); END$$; " +
            sqlText);
    }

    using Rows = std::vector<std::vector<std::string>>;
    Rows rows(const std::string& text) { return query(compose(text, schema_)); }

    // The first return code of a statement that is not SQL_SUCCESS, with its
    // diagnostics; the unit of work is rolled back.
    SQLRETURN outcome(const std::string& text, Diag& d) {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        const SQLRETURN rc = SQLExecDirect(h, sqlText(text), SQL_NTS);
        d = diag(SQL_HANDLE_STMT, h);
        SQLFreeStmt(h, SQL_CLOSE);
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        return rc;
    }

    std::string name_;
};

TEST_F(TextIndex, OwnerRegistersAndThePropertiesDescribeTheIndex) {
    const KitRun reg = kitSql(registerCall("/var/tvx/idx", "/var/tvx/work", "14"));
    ASSERT_EQ(reg.exitCode, 0) << reg.errors;
    EXPECT_EQ(rows("SELECT DBNAME, INDEX_DIR, WORK_DIR, KEY_LENGTH FROM XDQHOST.TEXT_INDEXES WHERE NAME = '" +
                   name_ + "'"),
              (Rows{{"TVXDB", "/var/tvx/idx", "/var/tvx/work", "14"}}));

    // Version 1, local, no nickname, partition 0000 of one, 7 bytes not
    // read, the key length, then work directory, index directory, instance
    // path and instance name.
    const std::string expected = std::string("\x01\x01\x00", 3) + "0000" + be16(1) + std::string(7, '\0') +
                                 be32(14) + counted("/var/tvx/work") + counted("/var/tvx/idx") +
                                 counted(kitRoot() + "/" + kInstance) + counted(kInstance);
    EXPECT_EQ(textProps(dbc_, name_), expected);

    const KitRun unreg = kitSql(call("UNREGISTER_TEXT_INDEX", "'" + name_ + "'"));
    ASSERT_EQ(unreg.exitCode, 0) << unreg.errors;
    std::string state;
    EXPECT_EQ(textProps(dbc_, name_, &state), "");
    EXPECT_EQ(state, "42704");
}

// The properties are cached in the server process, and every change of the
// tables they come from is seen by the next statement (a registration made
// by another process, the instance changed and rolled back in the process
// itself); a statement's rows all get the same string; the partition is the
// session's at every call.
TEST_F(TextIndex, ThePropertiesFollowTheirTables) {
    ASSERT_EQ(kitSql(registerCall("/var/tvx/idx", "/var/tvx/work", "14")).exitCode, 0);
    const std::string tail = counted(kitRoot() + "/" + kInstance) + counted(kInstance);
    auto expected = [&](const char* partition, int key, const std::string& work, const std::string& index,
                        const std::string& instanceTail) {
        return std::string("\x01\x01\x00", 3) + partition + be16(1) + std::string(7, '\0') + be32(key) +
               counted(work) + counted(index) + instanceTail;
    };
    EXPECT_EQ(textProps(dbc_, name_), expected("0000", 14, "/var/tvx/work", "/var/tvx/idx", tail));

    ASSERT_EQ(kitSql(call("UNREGISTER_TEXT_INDEX", "'" + name_ + "'") +
                     registerCall("/var/tvx/idx2", "/var/tvx/work2", "30"))
                  .exitCode,
              0);
    EXPECT_EQ(textProps(dbc_, name_), expected("0000", 30, "/var/tvx/work2", "/var/tvx/idx2", tail));

    // The instance, which every test of the kit instance reads, changes in a
    // transaction that never commits: its own statements see the change, and
    // once it is rolled back the string is as before.
    const std::string props = "SELECT encode(xdqhost.text_props('" + name_ + "'), 'hex');\n";
    const std::string moved = counted(kitRoot() + "/" + kInstance + "/moved") + counted(kInstance);
    EXPECT_EQ(superuserScript("BEGIN;\n" + props + "UPDATE xdqhost.instance SET path = path || '/moved';\n" +
                                  props + "ROLLBACK;\n" + props,
                              kitRoot() + "/moved." + std::to_string(::getpid())),
              hex(expected("0000", 30, "/var/tvx/work2", "/var/tvx/idx2", tail)) + "\n" +
                  hex(expected("0000", 30, "/var/tvx/work2", "/var/tvx/idx2", moved)) + "\n" +
                  hex(expected("0000", 30, "/var/tvx/work2", "/var/tvx/idx2", tail)) + "\n");
    EXPECT_EQ(textProps(dbc_, name_), expected("0000", 30, "/var/tvx/work2", "/var/tvx/idx2", tail));

    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECT_NODE, reinterpret_cast<SQLPOINTER>(3), SQL_NTS),
              SQL_SUCCESS);
    const std::string third = expected("0003", 30, "/var/tvx/work2", "/var/tvx/idx2", tail);
    EXPECT_EQ(textProps(dbc_, name_), third);
    const Rows each = rows("SELECT XDQHOST.TEXT_PROPS('" + name_ + "') FROM (VALUES 1, 2, 3) AS T(N)");
    ASSERT_EQ(each.size(), 3u);
    EXPECT_EQ(each[0], each[1]);
    EXPECT_EQ(each[0], each[2]);
    EXPECT_EQ(rows("VALUES XDQHOST.TEXT_PROPS('" + name_ + "')"), (Rows{each[0]}));

    // The setting as a session sets, resets and rolls it back; text that is
    // no number fails the call.
    const std::string partition =
        "SELECT CONVERT_FROM(SUBSTR(XDQHOST.TEXT_PROPS('" + name_ + "'), 4, 4), 'UTF8');\n";
    std::string errors;
    EXPECT_EQ(psqlRows(partition + "SET xdqhost.partition TO 7;\n" + partition +
                           "BEGIN;\nSET LOCAL xdqhost.partition TO 9;\n" + partition + "ROLLBACK;\n" +
                           partition + "RESET xdqhost.partition;\n" + partition +
                           "SET xdqhost.partition TO 'seven';\n" + partition,
                       &errors),
              (Rows{{"0000"}, {"0007"}, {"0009"}, {"0007"}, {"0000"}}));
    EXPECT_NE(errors.find("invalid input syntax for type integer"), std::string::npos) << errors;
}

// Any other user, a superuser among them, is refused by both procedures,
// the registry itself is read-only to ordinary users, and an ordinary user
// gets no property string of a registered index.
TEST_F(TextIndex, OnlyTheInstanceOwnerWritesTheRegistry) {
    Diag d;
    EXPECT_EQ(
        outcome("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name_ + "', '/var/tvx/idx', '/var/tvx/work', 8)", d),
        SQL_ERROR);
    EXPECT_EQ(d.state, "42501") << d.message;
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQHOST.TEXT_INDEXES WHERE NAME = '" + name_ + "'"), (Rows{{"0"}}));

    ASSERT_EQ(kitSql(registerCall("/var/tvx/idx", "/var/tvx/work", "8")).exitCode, 0);
    EXPECT_EQ(outcome("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + name_ + "')", d), SQL_ERROR);
    EXPECT_EQ(d.state, "42501") << d.message;

    const std::string role = "tvxplain" + std::to_string(::getpid());
    ASSERT_TRUE(admin("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + ";"));
    EXPECT_FALSE(admin("SET SESSION AUTHORIZATION " + role + "; INSERT INTO xdqhost.text_indexes VALUES ('" +
                       name_ + "X', 'TVXDB', '/a', '/b', 4);"));
    EXPECT_FALSE(admin("SET SESSION AUTHORIZATION " + role + "; DELETE FROM xdqhost.text_indexes;"));
    EXPECT_FALSE(admin("SET SESSION AUTHORIZATION " + role + "; CALL xdqhost.unregister_text_index('" +
                       name_ + "');"));
    // nor read the property string: an index registered by hand answers the owner only
    EXPECT_FALSE(
        admin("SET SESSION AUTHORIZATION " + role + "; SELECT xdqhost.text_props('" + name_ + "');"));
    admin("DROP ROLE IF EXISTS " + role + ";");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQHOST.TEXT_INDEXES WHERE NAME = '" + name_ + "'"), (Rows{{"1"}}));
}

TEST_F(TextIndex, RegistrationChecksItsArguments) {
    struct Case {
        const char* what;
        std::string script;
        const char* state;
    };
    const Case cases[] = {
        {"relative index directory", registerCall("var/idx", "/w", "8"), "22023"},
        {"relative work directory", registerCall("/i", "w", "8"), "22023"},
        {"dot-dot component", registerCall("/var/../etc", "/w", "8"), "22023"},
        {"dot component", registerCall("/var/./idx", "/w", "8"), "22023"},
        {"trailing dot-dot in the work directory", registerCall("/i", "/var/..", "8"), "22023"},
        {"key length 0", registerCall("/i", "/w", "0"), "22023"},
        {"key length 4097", registerCall("/i", "/w", "4097"), "22023"},
        {"name of 20 bytes", registerCall("/i", "/w", "8", "IXABCDEFGHIJKLMNOPQR"), "22023"},
        {"unregistering an unknown name", call("UNREGISTER_TEXT_INDEX", "'" + name_ + "'"), "42704"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const KitRun r = kitSql(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find(std::string("SQLSTATE ") + c.state), std::string::npos) << r.errors;
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQHOST.TEXT_INDEXES WHERE NAME = '" + name_ + "'"), (Rows{{"0"}}));

    // Control characters and directories too long for the partition suffix
    // do not fit a script's lines: the owner calls the procedure directly.
    const std::string proc = "CALL xdqhost.register_text_index('" + name_ + "', ";
    EXPECT_FALSE(asOwner(proc + "E'/var/i\\tdx', '/w', 8);"));
    EXPECT_FALSE(asOwner(proc + "'/i', E'/var/\\nw', 8);"));
    EXPECT_FALSE(asOwner(proc + "'/" + std::string(246, 'd') + "', '/w', 8);"));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQHOST.TEXT_INDEXES WHERE NAME = '" + name_ + "'"), (Rows{{"0"}}));
    ASSERT_TRUE(asOwner(proc + "'/" + std::string(245, 'd') + "', '/w', 4096);"));
    ASSERT_EQ(kitSql(call("UNREGISTER_TEXT_INDEX", "'" + name_ + "'")).exitCode, 0);

    // Components that merely begin with dots.
    ASSERT_EQ(kitSql(registerCall("/var/..idx/.x", "/w/...", "1")).exitCode, 0);
    const KitRun again = kitSql(registerCall("/i", "/w", "8"));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.errors.find("SQLSTATE 42710"), std::string::npos) << again.errors;
}

// The script format: comment and empty lines skipped, statements over
// several lines joined by one blank, tabs and runs of blanks collapsed (in
// literals too), a ";" ending a statement only as the last character of a
// line, CRLF lines; text after the last terminator is not run.
TEST_F(TextIndex, KitSqlRunsAScriptStatementByStatement) {
    const std::string script = compose(
        "-- a comment line\n"
        "\n"
        "    -- an indented comment line\n"
        "CREATE TABLE {S}.RUN\n"
        "   (N INTEGER,\n"
        "\tV VARCHAR(40));\n"
        "INSERT INTO {S}.RUN VALUES (1, 'a;b');\n"
        "INSERT INTO {S}.RUN VALUES (2, 'c\t \td  e');\n"
        "INSERT INTO {S}.RUN VALUES (3,\r\n"
        "  'f');\r\n"
        "INSERT INTO {S}.RUN VALUES (4, 'never'); \n"
        "  -- the blank after the last \";\" leaves the statement open\n",
        schema_);
    const KitRun r = kitSql(script);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.errors.find("line 11: text without a terminating \";\" was not run"), std::string::npos)
        << r.errors;
    EXPECT_EQ(rows("SELECT N, V FROM {S}.RUN ORDER BY N"), (Rows{{"1", "a;b"}, {"2", "c d e"}, {"3", "f"}}));
}

TEST_F(TextIndex, KitSqlStopsAtTheFirstFailingStatement) {
    const std::string script = compose(
        "CREATE TABLE {S}.STOP (N INTEGER);\n"
        "INSERT INTO {S}.STOP VALUES (1);\n"
        "INSERT INTO {S}.MISSING VALUES (2);\n"
        "INSERT INTO {S}.STOP VALUES (3);\n",
        schema_);
    const KitRun r = kitSql(script);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("line 3"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("SQLSTATE 42704, native code -204"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("MISSING"), std::string::npos) << r.errors;
    // The statements before it are committed, none after it ran.
    EXPECT_EQ(rows("SELECT N FROM {S}.STOP"), (Rows{{"1"}}));

    // A line longer than 99 characters: nothing runs.
    const KitRun longLine = kitSql(compose("INSERT INTO {S}.STOP VALUES (4);\n", schema_) + "VALUES 1" +
                                   std::string(92, ' ') + ";\n");
    EXPECT_EQ(longLine.exitCode, 1);
    EXPECT_NE(longLine.errors.find("longer than 99"), std::string::npos) << longLine.errors;
    EXPECT_EQ(rows("SELECT N FROM {S}.STOP"), (Rows{{"1"}}));

    // The kit's own refusals.
    EXPECT_EQ(kitSql("VALUES 1;\n", "--database NOSUCHDB").exitCode, 1);
    const int rc = run("bash " TVX_TEST_KIT " sql " + kitRoot() + " --instance " + kInstance + " " +
                       kitRoot() + "/no-such-script.ddl 2>/dev/null");
    EXPECT_NE(WEXITSTATUS(rc), 0);
}

}  // namespace
}  // namespace hosttest
