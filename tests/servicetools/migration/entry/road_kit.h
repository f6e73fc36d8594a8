// What the road tests of xdqextmdb share: the real program as a child
// process on the catalog and routines of the kit's database, a database as
// release 9.5 left it, what a migrated database holds, and the log's
// entries of the step and the outcome.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/servicetools/migration/entry/program_run.h"
#include "tests/servicetools/migration/migration_install.h"
#include "tests/servicetools/migration/steps/step_kit.h"

namespace migtest {

using steptest::Names;

class RoadKit : public steptest::StepKit<MigrationInstall> {
protected:
    Outcome migrate() {
        std::filesystem::remove(logFile());
        return runProgram(TVX_XDQEXTMDB, {"tvxdb"}, {}, root_.file("out.txt"), root_.file("err.txt"));
    }
    // A database as release 9.5 left it: two text indexes, the catalog
    // without the auxiliary-log columns and the view TEXTINDEXES, two
    // fenced routines and three "LANGUAGE" rows.
    void release95() {
        olderTextIndexCatalog();
        insertIndex("IX000001", "S", "ONE");
        insertIndex("IX000002", "S", "TWO");
        version("KQV V9.5.0");
        threeLanguageRows();
        run("ALTER SPECIFIC FUNCTION XDQEXT.TVXU1 FENCED");
        run("ALTER SPECIFIC FUNCTION XDQEXT.TVX4D2 NOT THREADSAFE");
    }
    int rows(const std::string& text) { return count(text); }
    // What a migrated database holds: the label, the five columns with
    // the empty text in both rows, the four views, every routine not fenced
    // and threadsafe, one row a default.
    void expectMigrated() {
        EXPECT_EQ(versionRows(), Names{"KQV V9.7.0"});
        EXPECT_EQ(auxLogColumns(*conn_), 5);
        EXPECT_EQ(
            rows("SELECT COUNT(*) FROM XDQEXT.TTEXTINDEXES WHERE AUXLOGTABLESCHEMA = '' AND AUXLOGTABLENAME "
                 "= '' AND AUXLOGVIEWSCHEMA = '' AND AUXLOGVIEWNAME = '' AND MQTTABLENAME = ''"),
            2);
        EXPECT_EQ(views(*conn_),
                  (Names{"INDEXCONFIGURATION", "TEXTCOLUMNS", "TEXTINDEXES", "TEXTINDEXFORMATS"}));
        EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQEXT.TEXTINDEXES"), 2);
        EXPECT_EQ(attributes(*conn_), attributesBut({}));
        EXPECT_EQ(rows("SELECT COUNT(*) FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'LANGUAGE'"), 1);
        EXPECT_EQ(rows("SELECT COUNT(*) - COUNT(DISTINCT NAME) FROM XDQEXT.TDBDEFAULTS"), 0);
    }
    // The log's entries between the product level and the outcome.
    Names stepEntries() {
        Names entries = entriesOf(readFile(logFile()));
        return entries.size() < 5 ? Names{} : Names(entries.begin() + 2, entries.end() - 2);
    }
    std::string outcome() {
        const Names entries = entriesOf(readFile(logFile()));
        return entries.size() < 2 ? "" : entries[entries.size() - 2];
    }
    static std::string opened(const char* label) {
        const std::string step = label;
        return TvxMigrationMessage(923, &step, &cvTargetLabel(), nullptr).getText();
    }
    // A run without the installation's `script`: the script gone, the run
    // failed, its outcome 112 reason 1 with the script's path.
    void expectFailingWithout(const char* script) {
        std::filesystem::remove(installed(script));
        const Outcome got = migrate();
        EXPECT_NE(got.exitCode, 0) << got.out << got.err;
        TvxError missing;
        missing.setTvxError(112, 0x1B000128, 1);
        missing.addMsgParameter(installed(script));
        EXPECT_EQ(outcome(), errorText(missing));
    }
    static int containing(const Names& entries, const std::string& part) {
        int n = 0;
        for (const std::string& entry : entries) n += entry.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

}  // namespace migtest
