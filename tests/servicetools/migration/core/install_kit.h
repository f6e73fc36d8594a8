// The migration kit with an installation that stops the instance as a run
// does: its bin/ holds xdq_all and the recording stand-in of the control
// programs (tests/lib/admin/dbcmd) as tvxprisc and tvxcsdem, its msg/ the
// build's messages, and the test's own account owns the test's instance,
// as STOP asks. A test program on it defines TVX_TEST_XDQALL and
// TVX_TEST_STANDIN.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/servicetools/migration/core/migration_kit.h"

namespace migtest {

using Lines = std::vector<std::string>;

// Base: the kit fixture under the migration kit (hosttest::HostDb, or the
// catalog of the kit's database).
template <class Base>
class InstallKit : public MigrationKit<Base> {
protected:
    void SetUp() override {
        MigrationKit<Base>::SetUp();
        if (this->HasFatalFailure()) return;
        namespace fs = std::filesystem;
        const std::string bin = this->install_.path() + "/bin";
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(work().c_str(), 0700), 0);
        fs::create_symlink(TVX_TEST_XDQALL, bin + "/xdq_all");
        fs::create_symlink(TVX_TEST_STANDIN, bin + "/tvxprisc");
        fs::create_symlink(TVX_TEST_STANDIN, bin + "/tvxcsdem");
        fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/msg", this->install_.path() + "/msg");
        // The distribution's work folder of the test's own instance.
        fs::remove(this->instance_ + "/tmp");
        ASSERT_EQ(::mkdir((this->instance_ + "/tmp").c_str(), 0700), 0);
        env_.set("XDQ_INSTALL", this->install_.path());
        env_.set("TVX_DBCMD_TEST_DIR", work());
        env_.unset("XDQNODE");
        owner("");
    }

    // The folder of the stand-in's record.
    std::string work() const { return this->root_.path() + "/work"; }
    // The owner of the test's instance: the test's own account when empty.
    void owner(const std::string& account) {
        const passwd* own = ::getpwuid(::geteuid());
        ASSERT_NE(own, nullptr);
        std::istringstream settings(readFile(this->instance_ + "/instance.cfg"));
        std::string kept;
        for (std::string line; std::getline(settings, line);)
            if (line.rfind("OWNER", 0) != 0) kept += line + "\n";
        hosttest::writeFile(this->instance_ + "/instance.cfg",
                            kept + "OWNER = " + (account.empty() ? own->pw_name : account) + "\n");
    }
    // The control programs the run started: name, partition, parameters.
    Lines controlRuns() {
        std::ifstream in(work() + "/record");
        Lines lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    utiltest::EnvGuard env_;
};

}  // namespace migtest
