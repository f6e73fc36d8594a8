// The 9.5 step's catalog actions on the catalog of the kit's database: the
// repair of the product routines (nothing, an ALTER of those fenced, or all
// functions and views made again for a missing one), the defaults repair
// with the target label, and their refusals.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"

namespace steptest {
namespace {

std::string sqlState(const TvxError& error) { return reinterpret_cast<const char*>(error.XDQCLISQLState()); }

class StepActionTest : public StepDb {
protected:
    Names defaults(TvxCLIConnection& connection, const std::string& name) {
        return column(connection, "SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = '" + name + "'");
    }
};

TEST_F(StepActionTest, TheRoutinesAreAlteredOrMadeAgainAsTheCountAsks) {
    struct Case {
        const char* what;
        std::vector<std::string> changes;
        int alters, drops;  // statements sent
        int dropEntries;    // 931 in the log
    };
    const std::vector<Case> cases = {
        {"nothing to repair", {}, 0, 0, 0},
        {"two fenced",
         {"ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED", "ALTER SPECIFIC FUNCTION XDQEXT.TVX4D2 FENCED"},
         2,
         0,
         0},
        // The fenced one comes back from the script as it declares it; the
        // catalog's own function is dropped with the schema's and made
        // again by the catalog script.
        {"one missing, one fenced",
         {"DROP SPECIFIC FUNCTION XDQEXT.TVXU5", "ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED"},
         0,
         16,
         16},
    };
    const std::string catalogFunction =
        "SELECT FUNCNAME FROM SYSCAT.FUNCTIONS WHERE FUNCSCHEMA = 'XDQEXT' AND FUNCNAME = 'CONFLICTINDEXES'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeRoutines();
        TvxError made;
        ASSERT_EQ(TvxUtilities::executeDDL(script(), false, *conn_, made), 0u) << describe(made);
        ASSERT_EQ(conn_->commit(made), 0u) << describe(made);
        for (const std::string& change : c.changes) run(change);
        std::filesystem::remove(logFile());
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        TvxMigrationVersion950 step(&record, nullptr);
        Injection injection;
        injection.table().SQLPrepare = &FailingTurn::prepare;
        FailingTurn::arm("", 0, "", "");
        TvxError error;
        std::string text = "unset";
        EXPECT_EQ(step.recreateFunctionsAndViews(&text, &error), 0u) << describe(error);
        EXPECT_EQ(text, errorText(error));
        EXPECT_EQ(static_cast<int>(FailingTurn::starting("ALTER SPECIFIC").size()), c.alters);
        EXPECT_EQ(static_cast<int>(FailingTurn::starting("DROP SPECIFIC").size()), c.drops);
        EXPECT_EQ(static_cast<int>(logged().size()), c.dropEntries);
        EXPECT_EQ(attributes(record.getConnection()), attributesBut({}));
        EXPECT_EQ(views(record.getConnection()).size(), c.drops != 0 ? 4u : 0u);
        EXPECT_EQ(column(record.getConnection(), catalogFunction), Names{"CONFLICTINDEXES"});
    }
}

TEST_F(StepActionTest, AFailingCountEndsTheRepairWithItsMessage) {
    run("DROP SPECIFIC FUNCTION XDQEXT.TVXU5");
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion950 step(&record, nullptr);
    Injection injection;
    injection.table().SQLPrepare = &FailingTurn::prepare;
    FailingTurn::arm("\"ROUTINES\"", 2, "\"THREADSAFE\" FROM", "\"NOSUCH\" FROM");
    TvxError error;
    std::string text;
    EXPECT_EQ(step.recreateFunctionsAndViews(&text, &error), 1u);
    EXPECT_EQ(text, errorText(error));
    EXPECT_NE(text.find("nosuch"), std::string::npos) << text;
    EXPECT_TRUE(FailingTurn::starting("DROP").empty());
}

TEST_F(StepActionTest, TheDefaultsAreRepairedBeforeTheTargetLabelIsWritten) {
    struct Case {
        const char* what;
        std::string marker, from, to;  // the change of the failing text
        unsigned result;
        const char* label;  // on the step's connection afterwards
        int languageRows;
        bool updateSent;
    };
    const std::vector<Case> cases = {
        {"both succeed", "", "", "", 0, "KQV V9.7.0", 1, true},
        {"the repair fails", "ROW_NUMBER", "\"TDBDEFAULTS\"", "\"TNOSUCHDEFAULTS\"", 1, "KQV V9.5.0", 3,
         false},
        {"the label cannot be written", "SET \"VALUE\"", "\"TDBDEFAULTS\"", "\"TNOSUCHDEFAULTS\"", 1,
         "KQV V9.5.0", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        version("KQV V9.5.0");
        threeLanguageRows();
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            TvxMigrationVersion950 step(&record, nullptr);
            Injection injection;
            injection.table().SQLPrepare = &FailingTurn::prepare;
            FailingTurn::arm(c.marker, 1, c.from, c.to);
            TvxError error;
            std::string text = "unset";
            EXPECT_EQ(step.writeInstalledVersion(&text, &error), c.result) << describe(error);
            EXPECT_EQ(text, errorText(error));
            if (c.result != 0) {
                EXPECT_NE(text.find("tnosuchdefaults"), std::string::npos) << text;
            }
            EXPECT_EQ(FailingTurn::count("SET \"VALUE\"") != 0, c.updateSent);
            EXPECT_EQ(defaults(record.getConnection(), "VERSION"), Names{c.label});
            EXPECT_EQ(static_cast<int>(defaults(record.getConnection(), "LANGUAGE").size()), c.languageRows);
        }
        // Nothing was committed: the record's end rolled it all back.
        EXPECT_EQ(versionRows(), Names{"KQV V9.5.0"});
        EXPECT_EQ(defaults(*conn_, "LANGUAGE").size(), 3u);
    }
}

// The catalog update over the states a run may find: a 9.5 catalog, one a
// run already brought to this release, one that has one of the columns,
// and failures the host answers otherwise. Nothing is committed.
TEST_F(StepActionTest, TheTextIndexCatalogIsUpdatedWhateverAnEarlierRunLeft) {
    const Names all = {"INDEXCONFIGURATION", "TEXTCOLUMNS", "TEXTINDEXES", "TEXTINDEXFORMATS"};
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::string marker, from, to;  // a text the host then refuses
        unsigned result;
        std::vector<std::string> logged;  // SQLSTATEs of the failures passed over
        int columns;                      // afterwards, in the open unit of work
        bool viewScriptRun;
    };
    const std::vector<Case> cases = {
        {"a 9.5 catalog", [&] { olderTextIndexCatalog(); }, "", "", "", 0, {"42704"}, 5, true},
        {"brought to this release already",
         [&] { makeViews(); },
         "",
         "",
         "",
         0,
         {"42711", "42711", "42711", "42711", "42711"},
         5,
         true},
        {"one column there",
         [&] { olderTextIndexCatalog({"AUXLOGVIEWNAME"}); },
         "",
         "",
         "",
         0,
         {"42711", "42704"},
         5,
         true},
        {"a column addition refused otherwise",
         [&] { olderTextIndexCatalog(); },
         "\"AUXLOGTABLENAME\"",
         "\"TTEXTINDEXES\"",
         "\"TNOSUCHINDEXES\"",
         1,
         {},
         1,
         false},
        {"the view's drop refused otherwise",
         [&] { makeViews(); },
         "DROP VIEW",
         "\"TEXTINDEXES\"",
         "\"TDBDEFAULTS\"",
         1,
         {"42711", "42711", "42711", "42711", "42711"},
         5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeCatalog();
        c.setUp();
        insertIndex("IX000001", "S", "ONE");
        insertIndex("IX000002", "S", "TWO");
        std::filesystem::remove(logFile());
        {
            TvxMigrationRecord record(hosttest::kAlias);
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            TvxMigrationVersion950 step(&record, nullptr);
            Injection injection;
            injection.table().SQLPrepare = &FailingTurn::prepare;
            FailingTurn::arm(c.marker, 1, c.from, c.to);
            TvxError error;
            std::string text = "unset";
            EXPECT_EQ(step.updateTextIndexesCatalog(&text, &error), c.result) << describe(error);
            const Names entries = logged();
            Names states;
            for (const std::string& entry : entries)
                for (const char* state : {"42704", "42711"})
                    if (entry.find(state) != std::string::npos) states.push_back(state);
            EXPECT_EQ(states, c.logged) << testing::PrintToString(entries);
            // The text is the last failure passed over, else (and after a
            // failure) the error's.
            EXPECT_EQ(text, c.result == 0 && !entries.empty() ? entries.back() : errorText(error));
            if (c.result == 0) {
                EXPECT_TRUE(holdsNoError(error)) << describe(error);
            }
            EXPECT_EQ(FailingTurn::count("CREATE VIEW") != 0, c.viewScriptRun);
            TvxCLIConnection& connection = record.getConnection();
            EXPECT_EQ(auxLogColumns(connection), c.columns);
            if (c.result == 0) {
                EXPECT_EQ(views(connection), all);
                EXPECT_EQ(column(connection,
                                 "SELECT COUNT(*) FROM XDQEXT.TEXTINDEXES WHERE INDEXIDENTIFIER LIKE 'IX%'"),
                          Names{"2"});
            }
            // Where all five were added, the rows there got the empty text.
            if (c.logged == Names{"42704"}) {
                EXPECT_EQ(column(connection,
                                 "SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE AUXLOGTABLESCHEMA = '' AND "
                                 "AUXLOGTABLENAME = '' AND AUXLOGVIEWSCHEMA = '' AND AUXLOGVIEWNAME = '' AND "
                                 "MQTTABLENAME = ''"),
                          Names{"2"});
            }
        }
    }
}

TEST_F(StepActionTest, TheCatalogUpdateWithoutTheViewScriptFailsWithItsName) {
    olderTextIndexCatalog();
    std::filesystem::remove(installed("tvxcview.ddl"));
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion950 step(&record, nullptr), alone(nullptr, nullptr);
    TvxError error;
    std::string text;
    EXPECT_EQ(step.updateTextIndexesCatalog(&text, &error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{112, {installed("tvxcview.ddl")}}));
    // The drop's 42704 was passed over before it, and logged; the text is
    // the failure's.
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("42704"), std::string::npos) << logged()[0];
    EXPECT_EQ(text, errorText(error));
    // Without its arguments, a record or a connection nothing is set.
    TvxError untouched;
    std::string kept = "unset";
    EXPECT_EQ(step.updateTextIndexesCatalog(nullptr, &untouched), 1u);
    EXPECT_EQ(step.updateTextIndexesCatalog(&kept, nullptr), 1u);
    EXPECT_EQ(alone.updateTextIndexesCatalog(&kept, &untouched), 1u);
    EXPECT_TRUE(holdsNoError(untouched)) << describe(untouched);
    EXPECT_EQ(kept, "unset");
}

// A function that a user's view stands on stays through the full
// re-creation (its failure logged), the script's CREATE passes it as there,
// and the routines counted afterwards are altered: all sixteen end not
// fenced and threadsafe.
TEST_F(StepActionTest, AFunctionOthersStandOnIsKeptAndAlteredAfterTheReCreation) {
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVX1A1 FENCED NOT THREADSAFE");
    run("DROP SPECIFIC FUNCTION XDQEXT.TVXU5");
    userViewOverTextMatch();
    std::filesystem::remove(logFile());
    {
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        TvxMigrationVersion950 step(&record, nullptr);
        Injection injection;
        injection.table().SQLPrepare = &FailingTurn::prepare;
        FailingTurn::arm("", 0, "", "");
        TvxError error;
        std::string text;
        EXPECT_EQ(step.recreateFunctionsAndViews(&text, &error), 0u) << describe(error);
        const Names entries = logged();
        ASSERT_EQ(entries.size(), 16u) << testing::PrintToString(entries);
        int kept = 0;
        for (const std::string& entry : entries) kept += entry.find("42893") != std::string::npos ? 1 : 0;
        EXPECT_EQ(kept, 1) << testing::PrintToString(entries);
        EXPECT_EQ(FailingTurn::starting("ALTER SPECIFIC"),
                  Names{"ALTER SPECIFIC FUNCTION \"XDQEXT\".\"TVX1A1\" NOT FENCED THREADSAFE"});
        EXPECT_EQ(attributes(record.getConnection()), attributesBut({}));
        EXPECT_EQ(column(record.getConnection(), sqlIn("SELECT COUNT(*) FROM {S}.MATCHING")), Names{"0"});

        // Any other failure of a drop is passed on, and nothing is logged.
        std::filesystem::remove(logFile());
        const std::string schema = "XDQEXT", name = "NOSUCH";
        EXPECT_NE(step.dropSpecificFunction(&schema, &name, &error), 0u);
        EXPECT_EQ(sqlState(error), "42704") << describe(error);
        EXPECT_EQ(logged(), Names{});
    }
    run("DROP VIEW {S}.MATCHING");
}

TEST_F(StepActionTest, WithoutArgumentsRecordOrConnectionTheActionsRefuse) {
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion950 step(&record, nullptr), alone(nullptr, nullptr);
    std::string text = "unset";
    struct Case {
        const char* what;
        TvxMigrationVersion950* step;
        bool withText;
    };
    for (const Case& c : std::vector<Case>{{"no text", &step, false}, {"no record", &alone, true}}) {
        SCOPED_TRACE(c.what);
        TvxError error;
        EXPECT_EQ(c.step->recreateFunctionsAndViews(c.withText ? &text : nullptr, &error), 1u);
        EXPECT_EQ(refusalOf(error), (Refusal{step103(0x463, 33), "this object is not responsible"}));
        error.reset();
        EXPECT_EQ(c.step->writeInstalledVersion(c.withText ? &text : nullptr, &error), 1u);
        EXPECT_EQ(refusalOf(error), (Refusal{step103(0x464, 95), ""}));
        EXPECT_EQ(c.step->recreateFunctionsAndViews(&text, nullptr), 1u);
        EXPECT_EQ(c.step->writeInstalledVersion(&text, nullptr), 1u);
    }
    EXPECT_EQ(text, "unset");
    EXPECT_EQ(versionRows(), Names{}) << "nothing written";
}

}  // namespace
}  // namespace steptest
