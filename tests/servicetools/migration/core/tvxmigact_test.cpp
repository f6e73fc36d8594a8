// The catalog change actions on the catalog of the kit's database: the
// statements as sent, the drop of the product schema's functions newest
// first with the list's cursor open, the re-creation from the installed
// scripts, and the target label.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/servicetools/migration/core/migration_kit.h"
#include "tvxmigelem.h"

namespace migtest {
namespace {

using namespace host::cli;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;
using utiltest::Prepared;
using Names = std::vector<std::string>;

// Runs the catalog change actions of a migration element against a real catalog and compares the
// statements sent, the catalog's contents, the log and the error text. Element makes the abstract
// base usable; its two overrides are fixed answers that no test calls. An action works on the
// connection of its TvxMigrationRecord and leaves the commit to the caller, while the fixture's
// conn_ prepares the catalog and cleans it up. A test can therefore look at the open unit of work
// through the record's connection and at the lasting state through the fixture.
class Element : public TvxMigrationElement {
public:
    using TvxMigrationElement::TvxMigrationElement;
    bool isResponsible() override { return false; }
    uint32_t migrate() override { return 1; }
};

std::string sqlState(const TvxError& error) { return reinterpret_cast<const char*>(error.XDQCLISQLState()); }

class ActionTest : public MigrationKit<ixtest::Catalog> {
protected:
    void SetUp() override {
        MigrationKit::SetUp();
        // A fatal assertion in the base only returns from the base's function, so the rest must be
        // skipped by hand.
        if (HasFatalFailure()) return;
        // Functions left in the schema would show up in the lists that the tests compare in full.
        dropProductFunctions();
        ASSERT_EQ(::mkdir((logDir() + "/ddl").c_str(), 0700), 0);
    }
    void TearDown() override {
        // There is no connection when the set-up failed early, and then nothing to clean.
        if (conn_) {
            // The view goes first, because a function that a view uses cannot be dropped. Most
            // tests never make the view, hence attempt(), which lets the failure pass.
            attempt("DROP VIEW {S}.FV");
            dropProductFunctions();
        }
        MigrationKit::TearDown();
    }

    // A statement that may fail, committed when it does not.
    void attempt(const std::string& text) {
        TvxError error;
        {
            // The inner block ends the statement before the commit. Its constructor already
            // reports through error, so the statement is executed only when that left no error.
            TvxCLIOtherStmt statement(*conn_, sqlIn(text), error);
            if (holdsNoError(error)) statement.execute(error);
        }
        conn_->commit(error);
    }

    // The installed script of that name in the test's installation.
    void install(const std::string& script) {
        // Only a link is made in the scratch installation, so a test can remove a script there
        // without touching the installed one. A second call with the same name in one test would
        // throw.
        std::filesystem::create_symlink(std::string(TVX_TEST_INSTALL) + "/xdqext/ddl/" + script,
                                        logDir() + "/ddl/" + script);
    }

    // The specific names of schema XDQEXT's functions, newest first.
    Names functions(TvxCLIConnection& connection) {
        // The answer depends on the connection given: the record's one shows its drops and
        // creations before they are committed.
        Names names;
        TvxError error;
        TvxCLISelectRowFetch select(connection,
                                    "SELECT SPECIFICNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'XDQEXT' "
                                    "ORDER BY CREATE_TIME DESC",
                                    error);
        TvxCLIVarchar name(128, error);
        EXPECT_EQ(name.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        bool end = false;
        // The fetch that reports the end brings no row, so end is tested before the name is taken.
        while (select.fetch(&end, error) == 0 && !end)
            names.push_back(reinterpret_cast<const char*>(name.getValue()));
        return names;
    }
    void dropProductFunctions() {
        // The whole list is read and its select closed before the first drop, so these drops do
        // not run under an open cursor as those of dropSchemaFunctions() do.
        for (const std::string& name : functions(*conn_)) run("DROP SPECIFIC FUNCTION XDQEXT." + name);
    }
    // XDQEXT.MIGF<n> with the specific name MIGS<n>, each in a statement
    // of its own, so that their creation times differ.
    void createFunctions(int count) {
        // Counting upwards makes the highest number the newest: with a count of 3, the list newest
        // first is MIGS3, MIGS2, MIGS1. A count of 0 creates nothing.
        for (int n = 1; n <= count; ++n)
            run("CREATE FUNCTION XDQEXT.MIGF" + std::to_string(n) +
                " (INTEGER) RETURNS INTEGER SPECIFIC XDQEXT.MIGS" + std::to_string(n) +
                " EXTERNAL NAME 'lib!f' LANGUAGE C PARAMETER STYLE SQL");
    }
    int views(TvxCLIConnection& connection) {
        TvxError error;
        TvxCLIInteger value(error);
        TvxCLISelectRowFetch select(
            connection, "SELECT COUNT(*) FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT' AND TYPE = 'V'",
            error);
        // Starts as true, so that a fetch that brings no row gives -1, which no expected count can
        // equal.
        bool end = true;
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << describe(error);
        EXPECT_EQ(select.fetch(&end, error), 0u) << describe(error);
        return end ? -1 : value.getValue();
    }
    // The log's entries after the record's first one.
    Names logged() {
        Names entries = entriesOf(readFile(logFile()));
        if (!entries.empty()) entries.erase(entries.begin());
        return entries;
    }
    // The expected entry is built with the same message class, so it follows the wording of the
    // messages in use.
    static std::string dropped(const std::string& name) {
        const std::string schema = "XDQEXT";
        return TvxMigrationMessage(931, &schema, &name, nullptr).getText();
    }
};

TEST_F(ActionTest, OneStatementActionsSendTheirTextWithDelimitedNames) {
    // Narrows the column first, so that the later change to 128 can be seen.
    run("ALTER TABLE XDQEXT.TFORMATS ALTER COLUMN FUNCTIONNAME SET DATA TYPE VARCHAR(18)");
    run("CREATE TABLE {S}.T (K INTEGER)");
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Element element(&record);
    // The quote inside A"B must be doubled within a delimited name, giving "A""B". The type is no
    // name and has to arrive in the statement without quotes.
    const std::string xdqext = "XDQEXT", formats = "TFORMATS", functionName = "FUNCTIONNAME",
                      type = "VARCHAR(128)", odd = "A\"B", integer = "INTEGER";
    Injection injection;
    // The replacement records each statement's text and still lets it take effect, as the catalog
    // checks below show.
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError error;
    std::string text = "unset";
    ASSERT_EQ(element.alterColumnType(&xdqext, &formats, &functionName, &type, &text, &error), 0u)
        << describe(error);
    EXPECT_EQ(text, errorText(error));
    // No table is called A"B, so the server refuses the statement; its text is recorded all the
    // same and is the second of the four expected.
    EXPECT_EQ(element.addColumn(&schema_, &odd, &odd, &integer, &text, &error), 1u);
    EXPECT_EQ(sqlState(error), "42704") << describe(error);
    EXPECT_EQ(text, errorText(error));
    // Without the reset the next action would find an error on entry and send nothing.
    error.reset();
    const std::string t = "T";
    EXPECT_EQ(element.addColumn(&schema_, &t, &odd, &integer, &text, &error), 0u) << describe(error);
    const std::string bigint = "BIGINT";
    EXPECT_EQ(element.alterColumnType(&schema_, &t, &odd, &bigint, &text, &error), 0u) << describe(error);
    // Compared before the counts below, which send statements of their own.
    EXPECT_EQ(
        Prepared::texts,
        (Names{"ALTER TABLE \"XDQEXT\".\"TFORMATS\" ALTER COLUMN \"FUNCTIONNAME\" SET DATA TYPE VARCHAR(128)",
               "ALTER TABLE \"" + schema_ + "\".\"A\"\"B\" ADD COLUMN \"A\"\"B\" INTEGER",
               "ALTER TABLE \"" + schema_ + "\".\"T\" ADD COLUMN \"A\"\"B\" INTEGER",
               "ALTER TABLE \"" + schema_ + "\".\"T\" ALTER COLUMN \"A\"\"B\" SET DATA TYPE BIGINT"}));
    // The fixture still reads 18 while the change to 128 is pending on the record's connection;
    // only the commit below makes it visible.
    EXPECT_EQ(count("SELECT LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = 'TFORMATS' "
                    "AND COLNAME = 'FUNCTIONNAME'"),
              18)
        << "not committed";
    ASSERT_EQ(record.getConnection().commit(error), 0u);
    EXPECT_EQ(count("SELECT LENGTH FROM SYSCAT.COLUMNS WHERE TABSCHEMA = 'XDQEXT' AND TABNAME = 'TFORMATS' "
                    "AND COLNAME = 'FUNCTIONNAME'"),
              128);
    // The table is empty, so the count is 0, but the query itself works only if the column was
    // added under exactly this name.
    EXPECT_EQ(count(sqlIn("SELECT COUNT(\"A\"\"B\") FROM {S}.T")), 0);
}

TEST_F(ActionTest, NothingRunsWithoutItsArgumentsOrWithAnErrorHeldOnEntry) {
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Element element(&record), alone(nullptr);
    // Gives the drop actions something to remove, so that the last check can show that they did
    // not.
    createFunctions(1);
    const std::string s = "XDQEXT", t = "TFORMATS", c = "FUNCTIONNAME", type = "VARCHAR(128)", f = "MIGS1";
    Injection injection;
    injection.table().SQLPrepare = &Prepared::prepare;
    Prepared::clear();
    TvxError held;
    // The values 0x1B000001 and 99 come back below as the inserts "1" and "99".
    held.setTvxError(103, 0x1B000001, 99);
    const std::string heldText = errorText(held);
    std::string text = "unset";
    // The trace is on for this one call only, so the entry looked for below comes from the first
    // action.
    ASSERT_EQ(hostTraceSetMask(0xFFFFFFFF), 0);
    char trace[1024] = {0};
    ASSERT_EQ(hostTraceFilePath(trace, sizeof trace), 0);
    EXPECT_EQ(element.alterColumnType(&s, &t, &c, &type, &text, &held), 1u);
    hostTraceSetMask(0);
    EXPECT_EQ(text, heldText);
    // The held entry is traced under the probe and reason that set it.
    EXPECT_NE(readFile(trace).find("DATA  0x1B000001 point=99 "), std::string::npos);
    text = "unset";
    EXPECT_EQ(element.addColumn(&s, &t, &c, &type, &text, &held), 1u);
    EXPECT_EQ(text, heldText);
    EXPECT_EQ(element.dropSpecificFunction(&s, &f, &held), 1u);
    EXPECT_EQ(element.dropSchemaFunctions(&text, &held), 1u);
    // Four refused actions later the error is still the one set above: they add nothing to it and
    // do not replace it.
    EXPECT_EQ(failureOf(held), (Failure{103, {"1", "99"}}));

    TvxError error;
    std::string untouched = "unset";
    // Without a record the single-column action still sets the text, here to that of an empty
    // error. The whole-schema actions further down leave theirs alone, so the string is set back
    // to "unset" before them.
    EXPECT_EQ(alone.alterColumnType(&s, &t, &c, &type, &untouched, &error), 1u);
    EXPECT_EQ(untouched, errorText(error)) << "set always";
    untouched = "unset";
    EXPECT_EQ(alone.dropSchemaFunctions(&untouched, &error), 1u);
    EXPECT_EQ(alone.recreateFunctionsAndViews(&untouched, &error), 1u);
    EXPECT_EQ(alone.writeInstalledVersion(&untouched, &error), 1u);
    EXPECT_EQ(alone.dropSpecificFunction(&s, &f, &error), 1u);
    EXPECT_EQ(untouched, "unset");
    // One missing argument is enough for a refusal. It shows only in the return value, as the
    // error object is still empty afterwards.
    EXPECT_EQ(element.alterColumnType(&s, &t, nullptr, &type, &text, &error), 1u);
    EXPECT_EQ(element.addColumn(&s, &t, &c, &type, &text, nullptr), 1u);
    EXPECT_EQ(element.dropSpecificFunction(&s, nullptr, &error), 1u);
    EXPECT_EQ(element.dropSchemaFunctions(nullptr, &error), 1u);
    EXPECT_EQ(element.recreateFunctionsAndViews(&text, nullptr), 1u);
    EXPECT_EQ(element.writeInstalledVersion(nullptr, &error), 1u);
    EXPECT_TRUE(holdsNoError(error)) << describe(error);
    // The first text is read only when the check fails, and then the list has one. The function
    // list comes after this check because it sends a select itself.
    EXPECT_TRUE(Prepared::texts.empty()) << Prepared::texts[0];
    EXPECT_EQ(functions(record.getConnection()), Names{"MIGS1"});
}

TEST_F(ActionTest, TheSchemaFunctionsAreDroppedNewestFirstUntilOneFails) {
    run("CREATE TABLE {S}.T (K INTEGER)");
    struct Case {
        const char* what;
        int functions;
        bool dependentView;  // on the second newest
        unsigned result;
        Names left;  // in the open unit of work
        Names logged;
    };
    // In the last case MIGS3 goes, MIGS2 is refused because the view uses MIGF2, and MIGS1 is not
    // tried any more. So two functions are left and one drop is logged.
    const std::vector<Case> cases = {
        {"empty schema", 0, false, 0, {}, {}},
        {"three", 3, false, 0, {}, {dropped("MIGS3"), dropped("MIGS2"), dropped("MIGS1")}},
        {"the second held by a view", 3, true, 1, {"MIGS2", "MIGS1"}, {dropped("MIGS3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the entries of the case before would still be in the log. Removing a file that
        // is not there is no error.
        std::filesystem::remove(logFile());
        createFunctions(c.functions);
        if (c.dependentView) run("CREATE VIEW {S}.FV AS SELECT XDQEXT.MIGF2(K) AS X FROM {S}.T");
        {
            // The record lives in this block only: its end rolls the drops back, which the check
            // after the block relies on.
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            Element element(&record);
            TvxError error;
            std::string text = "unset";
            // Only zero or not zero is compared; which error it was is checked through the state
            // and native code.
            EXPECT_EQ(element.dropSchemaFunctions(&text, &error) != 0, c.result != 0) << describe(error);
            EXPECT_EQ(text, errorText(error));
            if (c.result != 0) {
                EXPECT_EQ(sqlState(error), "42893") << describe(error);
                EXPECT_EQ(error.XDQCLINativeError(), -478);
            }
            // Read on the record's own connection, where the uncommitted drops already count.
            EXPECT_EQ(functions(record.getConnection()), c.left);
            EXPECT_EQ(logged(), c.logged);
        }
        // The record's rollback brings them back.
        EXPECT_EQ(functions(*conn_).size(), static_cast<size_t>(c.functions));
        attempt("DROP VIEW {S}.FV");
        dropProductFunctions();
    }
}

TEST_F(ActionTest, TheFunctionsAndViewsAreMadeAgainFromTheInstalledScripts) {
    for (const char* script : {"tvxdview.ddl", "tvxcudf.ddl", "tvxcview.ddl"}) install(script);
    TvxError error;
    // Runs the script once by itself to learn which functions it makes, instead of listing their
    // names here.
    ASSERT_EQ(TvxUtilities::executeDDL(logDir() + "/ddl/tvxcudf.ddl", false, *conn_, error), 0u)
        << describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    const Names scriptFunctions = functions(*conn_);
    ASSERT_FALSE(scriptFunctions.empty());
    dropProductFunctions();
    // A function that the script does not know. It must be gone after the action, or the
    // comparison with the script's names fails.
    createFunctions(1);
    // The order matters: the first round commits its functions and then drops the four views, so
    // the second finds functions but no views. A drop that fails because its view is missing must
    // not fail the action.
    for (const bool viewsThere : {true, false}) {
        SCOPED_TRACE(viewsThere ? "views there" : "no views: their drops all fail");
        if (viewsThere) {
            ASSERT_EQ(TvxUtilities::executeDDL(logDir() + "/ddl/tvxcview.ddl", false, *conn_, error), 0u)
                << describe(error);
            ASSERT_EQ(conn_->commit(error), 0u);
        }
        ASSERT_EQ(views(*conn_), viewsThere ? 4 : 0);
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        Element element(&record);
        std::string text = "unset";
        EXPECT_EQ(element.recreateFunctionsAndViews(&text, &error), 0u) << describe(error);
        EXPECT_EQ(text, errorText(error));
        Names made = functions(record.getConnection());
        // Both lists are sorted, since only the set of names counts and not the order of creation.
        std::sort(made.begin(), made.end());
        Names expected = scriptFunctions;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
        EXPECT_EQ(views(record.getConnection()), 4);
        // Makes the new views lasting, so that the fixture can drop them by name below.
        ASSERT_EQ(record.getConnection().commit(error), 0u);
        run("DROP VIEW XDQEXT.TEXTINDEXES");
        run("DROP VIEW XDQEXT.TEXTCOLUMNS");
        run("DROP VIEW XDQEXT.TEXTINDEXFORMATS");
        run("DROP VIEW XDQEXT.INDEXCONFIGURATION");
    }

    // Without the function script: 112 reason 1 with its path, and the
    // views are not made.
    std::filesystem::remove(logDir() + "/ddl/tvxcudf.ddl");
    TvxMigrationRecord record(hosttest::kAlias);
    Element element(&record);
    std::string text;
    EXPECT_EQ(element.recreateFunctionsAndViews(&text, &error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{112, {logDir() + "/ddl/tvxcudf.ddl"}}));
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_EQ(text, errorText(error));
    EXPECT_EQ(views(record.getConnection()), 0);
    // The old functions were dropped before the missing script was noticed. That stands only in
    // the record's open unit of work, so the caller must not commit after a failure.
    EXPECT_TRUE(functions(record.getConnection()).empty());
}

// Every statement refused as on a connection that is gone.
struct Gone {
    static inline std::vector<std::string> texts;
    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER) {
        texts.emplace_back(reinterpret_cast<const char*>(text));
        // Lists the handle with InjectedWarning, so that the state and native code set in the test
        // are reported for it. The real prepare is not called.
        utiltest::InjectedWarning::handles.push_back(h);
        return SQL_ERROR;
    }
};

TEST_F(ActionTest, ALostConnectionEndsTheActionAtTheViewDropThatMetIt) {
    for (const char* script : {"tvxdview.ddl", "tvxcudf.ddl", "tvxcview.ddl"}) install(script);
    // Connects before the replacement is in place, so that only the action's statements fail.
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Element element(&record);
    TvxError error;
    std::string text;
    {
        Injection injection;
        utiltest::InjectedWarning::install(injection);
        utiltest::InjectedWarning::sqlstate = "08003";
        utiltest::InjectedWarning::native = -900;
        // Set after install(), so that this function is the one in force whatever install() put
        // there.
        injection.table().SQLPrepare = &Gone::prepare;
        Gone::texts.clear();
        EXPECT_EQ(element.recreateFunctionsAndViews(&text, &error), 1u);
        // These values are static and outlive the injection, so they are set back before anything
        // else in the process uses them.
        utiltest::InjectedWarning::handles.clear();
        utiltest::InjectedWarning::sqlstate = "01602";
        utiltest::InjectedWarning::native = 437;
    }
    EXPECT_EQ(sqlState(error), "08003") << describe(error);
    EXPECT_EQ(text, errorText(error));
    // Neither the other view drops nor the function list are tried.
    ASSERT_EQ(Gone::texts.size(), 1u);
    EXPECT_EQ(Gone::texts[0].rfind("DROP VIEW", 0), 0u) << Gone::texts[0];
}

TEST_F(ActionTest, TheTargetLabelIsWritten) {
    // Starts from a different label, so that reading V9.7.0 afterwards proves the write.
    run("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', 'KQV V9.1.0', 1)");
    TvxMigrationRecord record(hosttest::kAlias);
    Element element(&record);
    TvxError error;
    std::string text = "unset", label;
    EXPECT_EQ(element.writeInstalledVersion(&text, &error), 0u) << describe(error);
    EXPECT_EQ(text, errorText(error));
    // Read back through the same element, so the new label is seen without a commit by the test.
    EXPECT_EQ(element.readInstalledVersion(label, error), 0u);
    EXPECT_EQ(label, "KQV V9.7.0");
}

}  // namespace
}  // namespace migtest
