// STOP FORCE and START of the step frame against the instance service of a
// kit instance of the test program's own: its installation's bin/ holds the
// build's control programs, xdq_all and tvxlock, which runs as the
// instance's service through the service control manager.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/services/service_kit.h"
#include "tests/servicetools/migration/core/migration_log.h"
#include "tvxmigelem.h"
#include "tvxmigmsg.h"
#include "tvxmigrec.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Stops and starts a registered service through a migration element and compares the returned
// text, the service's state and the log. Element only makes the abstract base usable; the test
// calls the inherited startInstance and stopInstance directly. The fixture builds the installation
// and instance once for the suite, then registers tvxlock as a service in SetUp. The steps share
// one record and one element, and each begins in the state that the one before it left.
class Element : public TvxMigrationElement {
public:
    using TvxMigrationElement::TvxMigrationElement;
    bool isResponsible() override { return false; }
    uint32_t migrate() override { return 1; }
};

class InstanceServices : public servicekit::KitServiceTest {
protected:
    static void SetUpTestSuite() {
        // The programs, lib and msg are links to the build's installation, but xdqext is a real
        // folder, so the log is written inside the kit.
        makeKit([] {
            fs::create_directories(install_ + "/bin");
            fs::create_directories(install_ + "/xdqext");
            for (const char* program : {"tvxprisc", "tvxcsdem", "tvxlock", "xdq_all"})
                fs::create_symlink(std::string(TVX_TEST_INSTALL) + "/bin/" + program,
                                   install_ + "/bin/" + program);
            fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/lib", install_ + "/lib");
            fs::create_directory_symlink(std::string(TVX_TEST_INSTALL) + "/msg", install_ + "/msg");
        });
        // The test's own account owns the instance, as STOP and START ask.
        const passwd* own = ::getpwuid(::geteuid());
        // The settings are read into memory in full before the same file is opened for writing,
        // which truncates it.
        std::istringstream settings(servicekit::readFile(instanceDir() + "/instance.cfg"));
        std::string kept;
        for (std::string line; std::getline(settings, line);)
            if (line.rfind("OWNER", 0) != 0) kept += line + "\n";
        // Lines beginning with OWNER were left out above, so the file ends with a single one:
        // "OWNER = a", "X = 1" becomes "X = 1", "OWNER = me".
        std::ofstream(instanceDir() + "/instance.cfg") << kept << "OWNER = " << own->pw_name << "\n";
        // And its namespace of named objects, in the group that the kit gave it.
        ASSERT_EQ(::chown(("/dev/shm/tvx-" + instance_).c_str(), own->pw_uid, static_cast<gid_t>(-1)), 0);
    }
    void SetUp() override {
        KitServiceTest::SetUp();
        // The last argument 1 replaces a value already in the environment, so the ODBC driver
        // manager reads the instance's files.
        setenv("ODBCINI", (instanceDir() + "/odbc.ini").c_str(), 1);
        setenv("ODBCSYSINI", instanceDir().c_str(), 1);
        unsetenv("XDQNODE");
        const std::string program = install_ + "/bin/tvxlock";
        // A demand-start service is registered but not running, which the first step of the test
        // relies on.
        SC_HANDLE s = CreateServiceA(manager_, service().c_str(), nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                     program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr) << GetLastError();
        // Closing the handle does not remove the service; it stays registered under its name.
        CloseServiceHandle(s);
    }

    static std::string service() { return "XDQEXT - " + instance_; }
    static std::string logFile() { return install_ + "/xdqext/xdqextmtvxdb.log"; }
    static std::string outcome(const std::string& command, const std::string& code) {
        return TvxMigrationMessage(928, &command, &code, nullptr).getText() + "\n";
    }
};

TEST_F(InstanceServices, StopAndStartLeaveTheStateAskedForWhateverTheyFind) {
    struct Step {
        bool start;
        const char* code;
        unsigned long state;  // of the service afterwards
    };
    // The order matters: stopping the stopped service gives 184, starting it 1, starting it again
    // 185, and the final stop 1.
    const std::vector<Step> steps = {
        {false, "184", SERVICE_STOPPED},
        {true, "1", SERVICE_RUNNING},
        {true, "185", SERVICE_RUNNING},
        {false, "1", SERVICE_STOPPED},
    };
    // A record appends to an existing log, and the comparison at the end is exact.
    fs::remove(logFile());
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    Element element(&record);
    Lines texts;
    for (const Step& s : steps) {
        const std::string command = s.start ? "START" : "STOP FORCE";
        SCOPED_TRACE(command + " ending with " + s.code);
        TvxError error;
        std::string text;
        // Finding the service already in the wanted state still counts as success: 0 is expected
        // for 184 and 185 too.
        EXPECT_EQ(s.start ? element.startInstance(&text, &error) : element.stopInstance(&text, &error), 0u)
            << text;
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << text;
        EXPECT_EQ(error.currentEntry().errorCode, 1) << text;
        // rfind at position 0 is a prefix test: the text must begin with the outcome line and may
        // go on after it.
        EXPECT_EQ(text.rfind(outcome(command, s.code), 0), 0u) << text;
        EXPECT_EQ(status(service()).dwCurrentState, s.state);
        texts.push_back(text);
    }
    // Read while the record is alive, so there is no end banner yet. Without the first entry, the
    // log must equal the returned texts in order.
    Lines logged = migtest::entriesOf(servicekit::readFile(logFile()));
    ASSERT_FALSE(logged.empty());
    logged.erase(logged.begin());
    EXPECT_EQ(logged, texts);
}

}  // namespace
