// The installation that stops the instance as a run does
// (core/install_kit.h) over the catalog of the kit's database, made for
// every test (ixtest::Catalog), so programs on this fixture hold the lock
// "xdqext".
#pragma once

#include <string>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/servicetools/migration/core/install_kit.h"

namespace migtest {

class MigrationInstall : public InstallKit<ixtest::Catalog> {
protected:
    // The VERSION row of the database defaults: none, or one value.
    void version(const char* value) {
        run("DELETE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'");
        if (value != nullptr)
            run(std::string("INSERT INTO XDQEXT.TDBDEFAULTS (NAME, VALUE, TYPE) VALUES ('VERSION', '") +
                value + "', 1)");
    }
    // The committed VERSION value; "none" without the row.
    std::string installedVersion() {
        TvxError error;
        TvxCLIVarchar value(512, error);
        TvxCLISelectRowFetch select(*conn_, "SELECT VALUE FROM XDQEXT.TDBDEFAULTS WHERE NAME = 'VERSION'",
                                    error);
        EXPECT_EQ(value.bindOutputColumn(&select, error), 0u);
        EXPECT_EQ(select.execute(error), 0u) << utiltest::describe(error);
        bool end = false;
        EXPECT_EQ(select.fetch(&end, error), 0u);
        const std::string read = end ? "none" : reinterpret_cast<const char*>(value.getValue());
        conn_->rollback(error);
        return read;
    }
    Lines logged() { return entriesOf(readFile(logFile())); }
    // The product level as a run logs it.
    static std::string level() {
        TvxMigrationRecord record("NOSUCHDB");
        std::string text;
        TvxError error;
        EXPECT_EQ(record.getLevel(&text, &error), 0u) << errorText(error);
        return text;
    }
    // Message 923 of the 9.5 step.
    static std::string opened950() {
        const std::string step = "KQV V9.5.0";
        return TvxMigrationMessage(923, &step, &cvTargetLabel(), nullptr).getText();
    }
    // The log of a run that migrated TVXDB from "KQV V9.5.0", the stand-in
    // answering STOP FORCE with code 1.
    void expectMigratedLog() {
        const std::string stop = "STOP FORCE", code = "1";
        const std::string stopped = TvxMigrationMessage(928, &stop, &code, nullptr).getText();
        const Lines entries = logged();
        ASSERT_EQ(entries.size(), 6u) << testing::PrintToString(entries);
        EXPECT_EQ(entries[0], firstEntry("TVXDB"));
        EXPECT_EQ(entries[1], level());
        EXPECT_EQ(entries[2], opened950());
        EXPECT_EQ(entries[3].rfind(stopped + "\n", 0), 0u) << entries[3];
        EXPECT_EQ(entries[4], messageText(936, "TVXDB"));
        EXPECT_EQ(entries[5], cvEndBanner());
    }
    static std::string text(uint32_t number) {
        return TvxMigrationMessage(number, nullptr, nullptr, nullptr).getText();
    }
    // A product catalog table dropped: the database is partly enabled.
    void dropOneCatalogTable() {
        run("DROP TABLE XDQEXT.TCOMMANDLOCKS");
        TvxUtilities::resetEnablementStatus();
    }
};

}  // namespace migtest
