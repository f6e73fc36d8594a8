// xdqextmdb with the build's version steps, as a child process, on a
// database as releases 8.2.2, 8.2.7 and 8.2 left it: every function made
// again, the foreign key of the text columns replaced by the delete trigger
// (also where either is done already), and a function script missing from
// the installation, which leaves everything as it was.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/servicetools/migration/entry/road_kit.h"

namespace migtest {
namespace {

class Road82Test : public RoadKit {
protected:
    // The 9.5 database with the function-name columns narrow, at `label`;
    // the text columns linked to their index by the foreign key and the
    // delete trigger as given.
    void release82(const char* label, bool foreignKey, bool trigger) {
        narrowFunctionNames();
        release95();
        version(label);
        threeLanguageRows();
        linkTextColumns(foreignKey, trigger);
    }
    void remake() {
        remakeCatalog();
        remakeRoutines();
    }
    // A run that migrates the database at `label`: exit 0, everything
    // migrated, the function names wide, every function there before made
    // again and its drop logged, the trigger in place of the key, 923 and
    // 936. The step's log entries.
    Names migrateFrom(const char* label) {
        const std::map<std::string, std::string> before = functionTimes(*conn_);
        EXPECT_EQ(before.size(), 16u);
        const Outcome got = migrate();
        EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
        EXPECT_NE(got.out.find(opened(label) + "\n"), std::string::npos) << got.out;
        expectMigrated();
        EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 128", "TTEXTCOLUMNS 128"}));
        const std::map<std::string, std::string> after = functionTimes(*conn_);
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [name, time] : before)
            EXPECT_GT(after.count(name) == 1 ? after.at(name) : "", time) << name;
        EXPECT_EQ(textColumnsLink(), Names{"ttcfkeydel"});
        const Names entries = stepEntries();
        EXPECT_EQ(entries.empty() ? "" : entries[0], opened(label));
        EXPECT_EQ(containing(entries, "TVX0931I"), 16) << testing::PrintToString(entries);
        EXPECT_EQ(outcome(), messageText(936, "TVXDB"));
        return entries;
    }
};

TEST_F(Road82Test, An822AndAn827DatabaseGetEveryFunctionMadeAgain) {
    for (const char* label : {"KQV V8.2.2", "KQV V8.2.7"}) {
        SCOPED_TRACE(label);
        remake();
        release82(label, false, true);
        migrateFrom(label);
    }
}

// The foreign key replaced by the trigger, which then deletes exactly the
// deleted index's column row; a key gone already (42704) and a trigger there
// already (42710) are logged and passed over.
TEST_F(Road82Test, An82DatabaseHasItsForeignKeyReplacedByTheDeleteTrigger) {
    const struct {
        const char* what;
        bool foreignKey, trigger;
        int keyGone, triggerThere;  // entries of 42704 beside the view's, of 42710
    } cases[] = {
        {"the key and no trigger", true, false, 0, 0},
        {"the key gone already", false, false, 1, 0},
        {"the trigger there already", true, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        release82("KQV V8.2", c.foreignKey, c.trigger);
        const Names entries = migrateFrom("KQV V8.2");
        EXPECT_EQ(containing(entries, "42704"), 1 + c.keyGone) << testing::PrintToString(entries);
        EXPECT_EQ(containing(entries, "42710"), c.triggerThere) << testing::PrintToString(entries);
        run("DELETE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = 'IX000001'");
        EXPECT_EQ(column(*conn_, "SELECT INDEXIDENTIFIER FROM XDQEXT.TTEXTCOLUMNS"), Names{"IX000002"});
    }
}

// The function script missing from the installation: the run fails with
// its name once the functions are dropped, and everything the step changed
// before is undone: the key, the narrow columns, the functions, the label.
TEST_F(Road82Test, WithoutTheFunctionScriptAnEightTwoDatabaseStaysAsItWas) {
    release82("KQV V8.2", true, false);
    const std::map<std::string, std::string> before = functionTimes(*conn_);
    const Names attributesBefore = attributes(*conn_);
    expectFailingWithout("tvxcudf.ddl");
    EXPECT_EQ(containing(stepEntries(), "TVX0931I"), 16) << testing::PrintToString(stepEntries());
    EXPECT_EQ(versionRows(), Names{"KQV V8.2"});
    EXPECT_EQ(textColumnsLink(), Names{"textcolumnsix0"});
    EXPECT_EQ(functionNames(*conn_), (Names{"TFORMATS 18", "TTEXTCOLUMNS 18"}));
    EXPECT_EQ(auxLogColumns(*conn_), 0);
    EXPECT_EQ(functionTimes(*conn_), before);
    EXPECT_EQ(attributes(*conn_), attributesBefore);
    EXPECT_EQ(views(*conn_), (Names{"INDEXCONFIGURATION", "TEXTCOLUMNS", "TEXTINDEXFORMATS"}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'LANGUAGE'"), 3);
}

}  // namespace
}  // namespace migtest
