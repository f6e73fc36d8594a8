// What the migration kit tests share: the kit's database seen through an
// instance folder of the test's own (every entry of the kit instance's folder
// linked, but its own settings, with a scratch installation path holding
// xdqext/, its own diagnostic log and its own trace mask), so that each test
// has a log folder, a diagnostic log and a trace that no other test writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/hostdb_fixture.h"
#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/servicetools/migration/core/migration_log.h"
#include "tests/support/scratch_dir.h"
#include "tvxadmin.h"
#include "tvxerror.h"
#include "tvxmigmsg.h"
#include "tvxmigrec.h"

namespace migtest {

using hosttest::readFile;
using utiltest::Failure;
using utiltest::failureOf;

inline std::string messageText(uint32_t number, const std::string& insert) {
    return TvxMigrationMessage(number, &insert, nullptr, nullptr).getText();
}

inline std::string errorText(const TvxError& error) {
    std::string text;
    TvxAdministration::getMessage(error, text);
    return text;
}

// Base: the kit fixture the tests stand on (hosttest::HostDb, or one
// derived from it such as the catalog of the kit's database).
template <class Base>
class MigrationKit : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        ASSERT_TRUE(root_.made() && install_.made());
        namespace fs = std::filesystem;
        const std::string kitInstance = hosttest::kitRoot() + "/" + hosttest::kInstance;
        instance_ = root_.file(hosttest::kInstance);
        ASSERT_EQ(::mkdir(instance_.c_str(), 0700), 0);
        for (const auto& entry : fs::directory_iterator(kitInstance)) {
            const std::string name = entry.path().filename();
            if (name == "instance.cfg" || name == "xdqdiag.log" || name == "trace.ctl") continue;
            fs::create_symlink(entry.path(), instance_ + "/" + name);
        }
        std::istringstream settings(readFile(kitInstance + "/instance.cfg"));
        std::string own;
        for (std::string line; std::getline(settings, line);)
            if (line.rfind("INSTALLPATH", 0) != 0) own += line + "\n";
        own += "INSTALLPATH = " + install_.path() + "\n";
        hosttest::writeFile(instance_ + "/instance.cfg", own);
        ASSERT_EQ(::mkdir(logDir().c_str(), 0700), 0);
        oldRoot_ = hosttest::getEnv("XDQ_ROOT");
        hosttest::putEnv("XDQ_ROOT", root_.path());
    }
    void TearDown() override {
        if (oldRoot_) hosttest::putEnv("XDQ_ROOT", oldRoot_);
        Base::TearDown();
    }

    std::string logDir() const { return install_.path() + "/xdqext"; }
    std::string logFile() const { return logDir() + "/xdqextmtvxdb.log"; }
    std::string diagLog() const { return readFile(instance_ + "/xdqdiag.log"); }
    static std::string firstEntry(const std::string& database) {
        return cvStartBanner() + "\n" + messageText(937, database) + "\n" +
               messageText(938, std::string(hosttest::kInstance));
    }

    tvxtest::ScratchDir root_{"tvxmig-root"};
    tvxtest::ScratchDir install_{"tvxmig-install"};
    std::string instance_;
    std::optional<std::string> oldRoot_;
};

using MigrationDb = MigrationKit<hosttest::HostDb>;

}  // namespace migtest
