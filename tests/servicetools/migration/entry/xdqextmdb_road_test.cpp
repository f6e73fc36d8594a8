// xdqextmdb with the build's version steps, as a child process, on the
// catalog and routines of the kit's database shaped as releases 9.5 and 9.1
// left them: what a whole migration changes, logs and exits with, what a
// second run finds, the repair of a migrated database, a function a user's
// view stands on, and a view script missing from the installation.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/servicetools/migration/entry/road_kit.h"

namespace migtest {
namespace {

using MigrationRoadTest = RoadKit;

TEST_F(MigrationRoadTest, A95DatabaseIsMigratedOnceAndASecondRunChangesNothing) {
    release95();
    Outcome got = migrate();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    expectMigrated();
    const std::string migrated = messageText(936, "TVXDB");
    const Names entries = stepEntries();
    // 923, 928, the view's drop passed over (42704), 936 with the name.
    ASSERT_EQ(entries.size(), 3u) << testing::PrintToString(entries);
    EXPECT_EQ(entries[0], opened("KQV V9.5.0"));
    const std::string stop = "STOP FORCE", code = "1";
    EXPECT_EQ(entries[1].rfind(TvxMigrationMessage(928, &stop, &code, nullptr).getText(), 0), 0u)
        << entries[1];
    EXPECT_NE(entries[2].find("42704"), std::string::npos) << entries[2];
    EXPECT_EQ(outcome(), migrated);
    EXPECT_NE(got.out.find(migrated + "\n"), std::string::npos) << got.out;

    got = migrate();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    EXPECT_EQ(stepEntries(), Names{});
    EXPECT_EQ(outcome(), text(921));
    EXPECT_TRUE(controlRuns().size() == 2u) << testing::PrintToString(controlRuns());
    expectMigrated();
}

// A migrated database whose routine was fenced again: the 9.5 step runs
// again, its column additions are refused as done and logged one by one.
TEST_F(MigrationRoadTest, AMigratedDatabaseWithAFencedRoutineIsRepaired) {
    release95();
    ASSERT_EQ(migrate().exitCode, 0);
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU5 FENCED");
    const Outcome got = migrate();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    const Names entries = stepEntries();
    EXPECT_EQ(containing(entries, "-612"), 5) << testing::PrintToString(entries);
    EXPECT_EQ(outcome(), messageText(936, "TVXDB"));
    expectMigrated();
}

// TVXU5 gone and TEXTMATCH under a user's view: the functions are made
// again around the one kept, which is then altered with the others.
TEST_F(MigrationRoadTest, AFunctionAUsersViewStandsOnIsKeptThroughTheReCreation) {
    release95();
    run("ALTER SPECIFIC FUNCTION XDQEXT.TVX1A1 FENCED");
    run("DROP SPECIFIC FUNCTION XDQEXT.TVXU5");
    userViewOverTextMatch();
    const Outcome got = migrate();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    const Names entries = stepEntries();
    EXPECT_EQ(containing(entries, "42893"), 1) << testing::PrintToString(entries);
    EXPECT_EQ(containing(entries, "TVX0931I"), 15) << testing::PrintToString(entries);
    expectMigrated();
    EXPECT_EQ(rows(sqlIn("SELECT COUNT(*) FROM {S}.MATCHING")), 0);
    run("DROP VIEW {S}.MATCHING");
}

// The view script missing from the installation: the run fails with its
// name and nothing it changed stays.
TEST_F(MigrationRoadTest, WithoutTheViewScriptTheRunFailsAndChangesNothing) {
    release95();
    // 112 with the script's name, not the view's drop passed over before it.
    expectFailingWithout("tvxcview.ddl");
    EXPECT_EQ(containing(stepEntries(), "42704"), 1) << testing::PrintToString(stepEntries());
    EXPECT_EQ(versionRows(), Names{"KQV V9.5.0"});
    EXPECT_EQ(auxLogColumns(*conn_), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'LANGUAGE'"), 3);
    EXPECT_EQ(attributes(*conn_), attributesBut({{"TVXU1", "YY"}, {"TVX4D2", "NN"}}));
    EXPECT_EQ(views(*conn_), (Names{"INDEXCONFIGURATION", "TEXTCOLUMNS", "TEXTINDEXFORMATS"}));
}

TEST_F(MigrationRoadTest, A91DatabaseGetsWideFunctionNamesAndTheRestOfThe95Migration) {
    release95();
    narrowFunctionNames();
    version("KQV V9.1.0");
    threeLanguageRows();
    const Outcome got = migrate();
    EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
    expectMigrated();
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 128", "TTEXTCOLUMNS 128"}));
    for (const char* table : {"TFORMATS", "TTEXTCOLUMNS"}) {
        SCOPED_TRACE(table);
        TvxError error;
        TvxCLISelectRowFetch select(*conn_, std::string("SELECT FUNCTIONNAME FROM XDQEXT.") + table, error);
        TvxSQLTypeInfo info;
        EXPECT_EQ(select.getTypeInfo(1, info, error), 0u) << utiltest::describe(error);
        EXPECT_EQ(info.ivCLITypeInfo.columnSize, 128u);
    }
    const Names entries = stepEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], opened("KQV V9.1.0"));
    EXPECT_EQ(outcome(), messageText(936, "TVXDB"));
}

}  // namespace
}  // namespace migtest
