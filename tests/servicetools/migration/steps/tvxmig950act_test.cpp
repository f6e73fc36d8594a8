// The 9.5 step's catalog actions on the catalog of the kit's database: the
// repair of the product routines (nothing, an ALTER of those fenced, or all
// functions and views made again for a missing one), the defaults repair
// with the target label, and their refusals.
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"

namespace steptest {
namespace {

class StepActionTest : public StepDb {
protected:
    int views(TvxCLIConnection& connection) {
        return static_cast<int>(
            column(connection, "SELECT TABNAME FROM SYSCAT.TABLES WHERE TABSCHEMA = 'XDQEXT' AND TYPE = 'V'")
                .size());
    }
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
        // The fenced one comes back from the script as it declares it.
        {"one missing, one fenced",
         {"DROP SPECIFIC FUNCTION XDQEXT.TVXU5", "ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED"},
         0,
         15,
         15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remakeRoutines();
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
        EXPECT_EQ(views(record.getConnection()), c.drops != 0 ? 4 : 0);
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
