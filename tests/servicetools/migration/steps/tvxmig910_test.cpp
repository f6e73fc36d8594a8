// The 9.1 step on the catalog of the kit's database: its responsibility
// (its own label only), the widening of the function-name columns under the
// product's views, and a migration whose first own action is refused.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/servicetools/migration/steps/step_kit.h"
#include "tvxmig910.h"

namespace steptest {
namespace {

const std::string kWidenFormats =
    "ALTER TABLE \"XDQEXT\".\"TFORMATS\" ALTER COLUMN \"FUNCTIONNAME\" SET DATA TYPE VARCHAR(128)";
const std::string kWidenColumns =
    "ALTER TABLE \"XDQEXT\".\"TTEXTCOLUMNS\" ALTER COLUMN \"FUNCTIONNAME\" SET DATA TYPE VARCHAR(128)";

using Step910Test = StepDb;

TEST_F(Step910Test, OnlyItsOwnLabelMakesItResponsible) {
    const struct {
        const char* label;
        bool fencedRoutine;
        bool responsible;
    } cases[] = {
        {"KQV V9.1.0", false, true},
        {"kqv v9.1.0", false, false},
        {"KQV V9.5.0", false, false},
        // The 9.5 step's repair of a migrated database is not this step's.
        {"KQV V9.7.0", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        remakeRoutines();
        if (c.fencedRoutine) run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU5 FENCED");
        version(c.label);
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        TvxMigrationVersion910 step(&record, nullptr);
        EXPECT_EQ(step.getLabel(), "KQV V9.1.0");
        EXPECT_EQ(step.isResponsible(), c.responsible);
        EXPECT_EQ(record.getStatus(), 0u) << record.getMessage();
    }
}

TEST_F(Step910Test, TheFunctionNameColumnsAreWidenedUnderTheViewsTheFormatsTableFirst) {
    narrowFunctionNames();
    struct Case {
        const char* what;
        std::string marker, from, to;  // a text the host then refuses
        unsigned result;
        Names sent;   // as the step built them
        Names after;  // in the open unit of work
    };
    const std::vector<Case> cases = {
        {"both", "", "", "", 0, {kWidenFormats, kWidenColumns}, {"TFORMATS 128", "TTEXTCOLUMNS 128"}},
        {"the formats table's refused",
         "\"TFORMATS\"",
         "\"FUNCTIONNAME\"",
         "\"NOSUCHCOLUMN\"",
         1,
         {kWidenFormats},
         {"TFORMATS 18", "TTEXTCOLUMNS 18"}},
        {"the columns table's refused",
         "\"TTEXTCOLUMNS\" ALTER",
         "\"FUNCTIONNAME\"",
         "\"NOSUCHCOLUMN\"",
         1,
         {kWidenFormats, kWidenColumns},
         {"TFORMATS 128", "TTEXTCOLUMNS 18"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TvxMigrationRecord record(hosttest::kAlias);
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        TvxMigrationVersion910 step(&record, nullptr);
        Injection injection;
        injection.table().SQLPrepare = &FailingTurn::prepare;
        FailingTurn::arm(c.marker, 1, c.from, c.to);
        TvxError error;
        std::string text = "unset";
        EXPECT_EQ(step.widenFunctionNameColumns(&text, &error) != 0, c.result != 0) << describe(error);
        EXPECT_EQ(text, errorText(error));
        EXPECT_EQ(FailingTurn::starting("ALTER TABLE"), c.sent);
        EXPECT_EQ(functionNames(record.getConnection()), c.after);
        EXPECT_EQ(views(record.getConnection()).size(), 4u);
    }
    // Columns that are wide already are altered all the same.
    TvxMigrationRecord record(hosttest::kAlias);
    TvxMigrationVersion910 step(&record, nullptr);
    Injection injection;
    injection.table().SQLPrepare = &FailingTurn::prepare;
    for (int pass = 0; pass < 2; ++pass) {
        FailingTurn::arm("", 0, "", "");
        TvxError error;
        std::string text;
        EXPECT_EQ(step.widenFunctionNameColumns(&text, &error), 0u) << describe(error);
        EXPECT_EQ(FailingTurn::starting("ALTER TABLE"), (Names{kWidenFormats, kWidenColumns}));
    }
    // Without its arguments, a record or a connection nothing runs.
    TvxMigrationVersion910 alone(nullptr, nullptr);
    FailingTurn::arm("", 0, "", "");
    TvxError error;
    std::string text = "unset";
    EXPECT_EQ(step.widenFunctionNameColumns(nullptr, &error), 1u);
    EXPECT_EQ(step.widenFunctionNameColumns(&text, nullptr), 1u);
    EXPECT_EQ(alone.widenFunctionNameColumns(&text, &error), 1u);
    EXPECT_EQ(FailingTurn::texts, Names{});
    EXPECT_EQ(text, "unset");
}

// The first own action refused: the columns table is left alone, nothing
// after it runs, everything is rolled back and the record holds the
// failure; the label stays.
TEST_F(Step910Test, AMigrationWhoseFormatsWideningIsRefusedKeepsItsLabel) {
    narrowFunctionNames();
    olderTextIndexCatalog();
    version("KQV V9.1.0");
    threeLanguageRows();
    TvxMigrationRecord record(hosttest::kAlias);
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Stopped<TvxMigrationVersion910> step(&record, nullptr);
    ASSERT_TRUE(step.isResponsible());
    Injection injection;
    injection.table().SQLPrepare = &FailingTurn::prepare;
    FailingTurn::arm("\"TFORMATS\"", 1, "\"FUNCTIONNAME\"", "\"NOSUCHCOLUMN\"");
    EXPECT_EQ(step.migrate(), 1u);
    EXPECT_EQ(record.getStatus(), 1u);
    EXPECT_NE(record.getMessage().find("nosuchcolumn"), std::string::npos) << record.getMessage();
    EXPECT_EQ(record.getMessage(), errorText(record.getError()));
    EXPECT_EQ(FailingTurn::count("\"TTEXTCOLUMNS\" ALTER"), 0);
    EXPECT_EQ(FailingTurn::count("ADD COLUMN"), 0);
    EXPECT_EQ(FailingTurn::count("ALTER SPECIFIC"), 0);
    EXPECT_EQ(FailingTurn::count("ROW_NUMBER"), 0);
    EXPECT_EQ(FailingTurn::count("SET \"VALUE\""), 0);
    EXPECT_EQ(versionRows(), Names{"KQV V9.1.0"});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 18", "TTEXTCOLUMNS 18"}));
    EXPECT_EQ(auxLogColumns(*conn_), 0);
}

}  // namespace
}  // namespace steptest
