// DDL scripts, drops, index identifiers and partition discovery on the
// kit's database, each test in a schema of its own. The scratch tables of
// partition discovery live in XDQEXT, named after the test's process.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/scratch_dir.h"
#include "tvxcat.h"
#include "tvxutil.h"

namespace {

using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;

class DdlScripts : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir_.made());
        Prepared::clear();
        injection_.table().SQLPrepare = &Prepared::prepare;
    }
    void TearDown() override {
        TvxUtilities::setIdentifierClock(nullptr, nullptr);
        UtilDb::TearDown();
    }

    // A script of `text` with {S} as the test's schema, written as given
    // (no line ends added).
    std::string script(const std::string& text) {
        const std::string path = dir_.file("s" + std::to_string(files_++) + ".ddl");
        std::ofstream(path, std::ios::binary) << sqlIn(text);
        return path;
    }

    // The statements the layer prepared, in order.
    std::vector<std::string> prepared() const { return Prepared::texts; }

    bool exists(const std::string& schema, const std::string& name) {
        TvxXDQCatalog* catalog = nullptr;
        TvxError error;
        EXPECT_EQ(conn_->getXDQCatalog(catalog, error), 0u);
        bool found = false;
        unsigned char type = 0;
        EXPECT_EQ(catalog->checkTable(schema, name, found, type, error), 0u) << utiltest::describe(error);
        return found;
    }

    Injection injection_;
    tvxtest::ScratchDir dir_{"tvxutil-ddl"};
    int files_ = 0;
};

using Texts = std::vector<std::string>;

TEST_F(DdlScripts, ScriptLinesAreJoinedIntoStatementsEndedByALastSemicolon) {
    struct Case {
        const char* name;
        std::string text;
        Texts statements;  // prepared, {S} as the schema
        unsigned rc = 0;
    };
    const std::vector<Case> cases = {
        {"joined lines", "CREATE TABLE {S}.T1\n   (A INTEGER);\n", {"CREATE TABLE {S}.T1 (A INTEGER) "}},
        {"comments, blanks and tabs",
         "-- a comment;\n\n   -- indented;\nCREATE\tTABLE   {S}.T2 (A INTEGER);\n"
         "CREATE VIEW {S}.V2 AS SELECT '--' AS C FROM {S}.T2;\n",
         {"CREATE TABLE {S}.T2 (A INTEGER) ", "CREATE VIEW {S}.V2 AS SELECT '--' AS C FROM {S}.T2 "}},
        {"CRLF",
         "CREATE TABLE {S}.T4\r\n (A INTEGER);\r\nCREATE TABLE {S}.T5 (A INTEGER);\r\n",
         {"CREATE TABLE {S}.T4 (A INTEGER) ", "CREATE TABLE {S}.T5 (A INTEGER) "}},
        // A tab is no leading blank: it is kept, as one blank.
        {"leading tabs", "\tCREATE TABLE {S}.T6\n\t(A INTEGER);\n", {" CREATE TABLE {S}.T6 (A INTEGER) "}},
        {"a last statement without its semicolon",
         "CREATE TABLE {S}.T7 (A INTEGER);\nCREATE TABLE {S}.T8 (A INTEGER)\n",
         {"CREATE TABLE {S}.T7 (A INTEGER) "}},
        {"comments only", "-- nothing\n  --\n", {}},
        {"empty", "", {}},
        // The line's blank is kept and the joining blank added: the host
        // refuses the two statements as one.
        {"a semicolon before a blank goes on",
         "CREATE TABLE {S}.T3 (A INTEGER); \nDROP TABLE {S}.T3;\n",
         {"CREATE TABLE {S}.T3 (A INTEGER);  DROP TABLE {S}.T3 "},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepared::clear();
        TvxError error;
        EXPECT_EQ(TvxUtilities::executeDDL(script(c.text), false, *conn_, error), c.rc)
            << utiltest::describe(error);
        EXPECT_EQ(holdsNoError(error), c.rc == 0) << utiltest::describe(error);
        Texts expected;
        for (const std::string& s : c.statements) expected.push_back(sqlIn(s));
        EXPECT_EQ(prepared(), expected);
    }
    EXPECT_TRUE(exists(schema_, "V2"));
    EXPECT_TRUE(exists(schema_, "T6"));
    EXPECT_TRUE(exists(schema_, "T7"));
    EXPECT_FALSE(exists(schema_, "T8"));
}

// Lines of any length are read whole: a one-line statement of 100, 300 or
// 2,000 characters runs, and so does one whose middle line is long.
TEST_F(DdlScripts, LinesOfAnyLengthAreReadWhole) {
    const auto padded = [this](const std::string& table, size_t length) {
        std::string line = sqlIn("CREATE TABLE {S}." + table + " (A INTEGER");
        line.append(length - line.size() - 2, ' ');
        return line + ");";
    };
    for (const auto& [table, length] :
         {std::pair<const char*, size_t>{"L1", 99}, {"L2", 100}, {"L3", 300}, {"L4", 2000}}) {
        SCOPED_TRACE(table);
        TvxError error;
        Prepared::clear();
        const std::string line = padded(table, length);
        ASSERT_EQ(line.size(), length);
        EXPECT_EQ(TvxUtilities::executeDDL(script(line + "\r\n"), false, *conn_, error), 0u)
            << utiltest::describe(error);
        EXPECT_EQ(prepared(), (Texts{sqlIn("CREATE TABLE {S}." + std::string(table) + " (A INTEGER ) ")}));
        EXPECT_TRUE(exists(schema_, table));
    }

    TvxError error;
    Prepared::clear();
    const std::string columns = "A INTEGER," + std::string(280, ' ') + "B INTEGER";
    EXPECT_EQ(TvxUtilities::executeDDL(script("CREATE TABLE {S}.L5\n (" + columns + ",\n C INTEGER);\n"),
                                       false, *conn_, error),
              0u)
        << utiltest::describe(error);
    EXPECT_EQ(prepared(), (Texts{sqlIn("CREATE TABLE {S}.L5 (A INTEGER, B INTEGER, C INTEGER) ")}));
    EXPECT_TRUE(exists(schema_, "L5"));
}

TEST_F(DdlScripts, ListedStatesAreToleratedTheFlagToleratesAllOthersEndTheRun) {
    run("CREATE TABLE {S}.T (A INTEGER)");
    TvxError error;
    // 42710: T exists already.
    EXPECT_EQ(
        TvxUtilities::executeDDL(script("CREATE TABLE {S}.T (A INTEGER);\nCREATE TABLE {S}.U (A INTEGER);\n"),
                                 false, *conn_, error),
        0u)
        << utiltest::describe(error);
    EXPECT_TRUE(holdsNoError(error));
    EXPECT_TRUE(exists(schema_, "U"));

    // 42704 is not listed: the run ends with the host's error, V is not made.
    Prepared::clear();
    const std::string drops =
        script("DROP TABLE {S}.NONE1;\nCREATE TABLE {S}.V (A INTEGER);\nDROP TABLE {S}.NONE2;\n");
    EXPECT_EQ(TvxUtilities::executeDDL(drops, false, *conn_, error), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5), "42704");
    EXPECT_EQ(prepared(), (Texts{sqlIn("DROP TABLE {S}.NONE1 ")}));
    EXPECT_FALSE(exists(schema_, "V"));

    // The flag: every statement runs, the result is 0 and no error stays.
    conn_->rollback(error);
    error.reset();
    Prepared::clear();
    EXPECT_EQ(TvxUtilities::executeDDL(drops, true, *conn_, error), 0u);
    EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
    EXPECT_EQ(prepared().size(), 3u);
    EXPECT_TRUE(exists(schema_, "V"));

    const std::string missing = dir_.file("missing.ddl");
    EXPECT_EQ(TvxUtilities::executeDDL(missing, true, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{112, {missing}}));
}

TEST_F(DdlScripts, DropsQuoteTheirNamesAndReturnTheFailure) {
    run("CREATE TABLE {S}.T (A INTEGER)");
    run("CREATE VIEW {S}.V AS SELECT A FROM {S}.T");
    TvxError error;
    EXPECT_EQ(TvxUtilities::dropView(schema_, "V", *conn_, error), 0u) << utiltest::describe(error);
    EXPECT_EQ(TvxUtilities::dropTable(schema_, "T", *conn_, error), 0u) << utiltest::describe(error);
    EXPECT_FALSE(exists(schema_, "T"));
    EXPECT_NE(TvxUtilities::dropTable(schema_, "T", *conn_, error), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5), "42704");
    // Inner double quotes are doubled: the name stays one identifier.
    error.reset();
    Prepared::clear();
    EXPECT_NE(TvxUtilities::dropTable(schema_, "X\".\"Y", *conn_, error), 0u);
    EXPECT_EQ(prepared(), (Texts{"DROP TABLE \"" + schema_ + "\".\"X\"\".\"\"Y\""}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5), "42704");

    // An error held on entry: the statement is still prepared, and a failed
    // preparation leaves the error as it was.
    Prepared::changes = {{"DROP VIEW", "DROP VIEWX"}};
    const TvxErrorEntry held = error.currentEntry();
    EXPECT_EQ(TvxUtilities::dropView(schema_, "V", *conn_, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, held.errorCode);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5), "42704");
}

// The fake clock: milliseconds since 1970 at 00:00:05.250 UTC, moved on by
// each wait.
struct FakeClock {
    static inline int64_t now = 0;
    static inline std::vector<uint32_t> waits;
    static int64_t clock() { return now; }
    static void sleep(uint32_t milliseconds) {
        waits.push_back(milliseconds);
        now += milliseconds;
    }
    static void start() {
        now = 5 * 1000 + 250;
        waits.clear();
        TvxUtilities::setIdentifierClock(&clock, &sleep);
    }
};

TEST_F(DdlScripts, TheIdentifierOfTheFirstFreeSecond) {
    run("CREATE TABLE {S}.TTEXTINDEXES (INDEXIDENTIFIER VARCHAR(18))");
    Prepared::clear();
    Prepared::changes = {{"XDQEXT.TTEXTINDEXES", schema_ + ".TTEXTINDEXES"}};
    FakeClock::start();
    TvxError error;
    std::string identifier;
    EXPECT_EQ(TvxUtilities::generateIndexIdentifier(identifier, *conn_, error), 0u)
        << utiltest::describe(error);
    EXPECT_EQ(identifier, "IX050000");
    EXPECT_TRUE(FakeClock::waits.empty());
    EXPECT_EQ(prepared(),
              (Texts{"SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER=? FOR READ ONLY"}));

    // Taken: one wait to the next second.
    run("INSERT INTO {S}.TTEXTINDEXES VALUES ('IX050000')");
    FakeClock::start();
    EXPECT_EQ(TvxUtilities::generateIndexIdentifier(identifier, *conn_, error), 0u)
        << utiltest::describe(error);
    EXPECT_EQ(identifier, "IX060000");
    EXPECT_EQ(FakeClock::waits, (std::vector<uint32_t>{750}));

    // Every identifier of a day taken (each count 1): 103 after 86,400
    // attempts, one prepared statement.
    Prepared::clear();
    Prepared::changes = {{"XDQEXT.TTEXTINDEXES", schema_ + ".TTEXTINDEXES"}, {"COUNT(*)", "1+0*COUNT(*)"}};
    FakeClock::start();
    identifier = "old";
    EXPECT_EQ(TvxUtilities::generateIndexIdentifier(identifier, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error).code, 103);
    EXPECT_EQ(identifier, "old");
    EXPECT_EQ(FakeClock::waits.size(), 86399u);
    EXPECT_EQ(FakeClock::now - 5250, 86399 * 1000 - 250);
    EXPECT_EQ(prepared().size(), 1u);
}

class NodeInfo : public DdlScripts {
protected:
    void SetUp() override {
        DdlScripts::SetUp();
        if (HasFatalFailure()) return;
        // Made as the host makes a schema implicitly, open to every user: a
        // schema made here without that grant would stay closed to the
        // other tests' roles for the whole run.
        ASSERT_TRUE(hosttest::admin("SELECT xdqhost.implicit_schema('xdqext');"));
        scratch_ = "N" + std::to_string(::getpid());
    }
    void TearDown() override {
        DdlScripts::TearDown();
        hosttest::admin("DROP TABLE IF EXISTS xdqext.n" + std::to_string(::getpid()) + ";");
    }
    std::string scratch_;
};

TEST_F(NodeInfo, TheHostsTableSpaceAndPartitionsAndNoScratchTableLeft) {
    TvxError error;
    std::string tableSpace, nodeGroup;
    std::vector<int32_t> partitions;
    EXPECT_EQ(TvxUtilities::getNodeInfo(scratch_, tableSpace, *conn_, partitions, nodeGroup, error), 0u)
        << utiltest::describe(error);
    EXPECT_EQ(tableSpace, "USERSPACE");
    EXPECT_EQ(nodeGroup, "DEFAULTGROUP");
    EXPECT_EQ(partitions, (std::vector<int32_t>{0}));
    EXPECT_EQ(prepared().front(), "CREATE TABLE XDQEXT." + scratch_ + " ( pk integer)  NOT LOGGED INITIALLY");
    EXPECT_EQ(prepared().back(), "DROP TABLE XDQEXT." + scratch_);
    EXPECT_FALSE(exists("XDQEXT", scratch_));

    // A table space named: its IN clause, and the same answer.
    Prepared::clear();
    EXPECT_EQ(TvxUtilities::getNodeInfo(scratch_, tableSpace, *conn_, partitions, nodeGroup, error), 0u)
        << utiltest::describe(error);
    EXPECT_EQ(prepared().front(),
              "CREATE TABLE XDQEXT." + scratch_ + " ( pk integer) IN USERSPACE  NOT LOGGED INITIALLY");
    EXPECT_EQ(partitions, (std::vector<int32_t>{0}));

    // A failed lookup still drops the scratch table, so the next call works.
    Prepared::changes = {{"SYSCAT.NODEGROUPDEF", "SYSCAT.NOSUCHVIEW"}};
    EXPECT_EQ(TvxUtilities::getNodeInfo(scratch_, tableSpace, *conn_, partitions, nodeGroup, error), 1u);
    EXPECT_FALSE(holdsNoError(error));
    error.reset();
    Prepared::changes.clear();
    EXPECT_FALSE(exists("XDQEXT", scratch_));
    EXPECT_EQ(TvxUtilities::getNodeInfo(scratch_, tableSpace, *conn_, partitions, nodeGroup, error), 0u)
        << utiltest::describe(error);
}

TEST_F(NodeInfo, NamesThatAreNoOrdinaryIdentifiersRunNoStatement) {
    struct Case {
        std::string scratch, tableSpace;
        int code;
    };
    for (const Case& c : {
             Case{scratch_, "USERSPACE IN X", 137},
             Case{scratch_, "1TS", 137},
             Case{scratch_, std::string(129, 'T'), 137},
             Case{scratch_ + "; DROP", "", 103},
             Case{"", "", 103},
         }) {
        SCOPED_TRACE(c.scratch + "/" + c.tableSpace);
        TvxError error;
        std::string tableSpace = c.tableSpace, nodeGroup;
        std::vector<int32_t> partitions;
        EXPECT_EQ(TvxUtilities::getNodeInfo(c.scratch, tableSpace, *conn_, partitions, nodeGroup, error), 1u);
        EXPECT_EQ(failureOf(error).code, c.code);
        if (c.code == 137) {
            EXPECT_EQ(failureOf(error), (Failure{137, {c.tableSpace}}));
        }
    }
    EXPECT_TRUE(prepared().empty());
}

}  // namespace
