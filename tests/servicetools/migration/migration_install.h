// The migration kit with an installation that stops the instance as a run
// does: its bin/ holds xdq_all and the recording stand-in of the control
// programs (tests/lib/admin/dbcmd) as tvxprisc and tvxcsdem, its msg/ the
// build's messages, and the test's own account owns the test's instance,
// as STOP asks. The catalog of the kit's database is made for every test
// (ixtest::Catalog), so programs on this fixture hold the lock "xdqext".
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tests/servicetools/migration/core/migration_kit.h"

namespace migtest {

using Lines = std::vector<std::string>;

class MigrationInstall : public MigrationKit<ixtest::Catalog> {
protected:
    void SetUp() override {
        MigrationKit::SetUp();
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        const std::string bin = install_.path() + "/bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(work().c_str(), 0700), 0);
        fs::create_symlink(TVX_TEST_XDQALL, bin + "/xdq_all");
        fs::create_symlink(TVX_TEST_STANDIN, bin + "/tvxprisc");
        fs::create_symlink(TVX_TEST_STANDIN, bin + "/tvxcsdem");
        fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/msg", install_.path() + "/msg");
        // The distribution's work folder of the test's own instance.
        fs::remove(instance_ + "/tmp");
        ASSERT_EQ(::mkdir((instance_ + "/tmp").c_str(), 0700), 0);
        env_.set("XDQ_INSTALL", install_.path());
        env_.set("TVX_DBCMD_TEST_DIR", work());
        env_.unset("XDQNODE");
        const passwd* own = ::getpwuid(::geteuid());
        ASSERT_NE(own, nullptr);
        std::istringstream settings(readFile(instance_ + "/instance.cfg"));
        std::string kept;
        for (std::string line; std::getline(settings, line);)
            if (line.rfind("OWNER", 0) != 0) kept += line + "\n";
        hosttest::writeFile(instance_ + "/instance.cfg", kept + "OWNER = " + own->pw_name + "\n");
    }

    // The folder of the stand-in's record.
    std::string work() const { return root_.path() + "/work"; }
    // The control programs the run started: name, partition, parameters.
    Lines controlRuns() {
        std::ifstream in(work() + "/record");
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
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

    utiltest::EnvGuard env_;
};

}  // namespace migtest
