// The migration driver on the kit's database, with the test-double version
// steps in the handler's factory: what one run prints and logs, in order;
// an empty outcome; a record that failed while it was set up; a failing or
// throwing level report and a chain without an answer, each logged once.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/servicetools/migration/handler/step_doubles.h"
#include "tests/servicetools/migration/migration_install.h"
#include "tvxmigdrv.h"

namespace migtest {
namespace {

using utiltest::describe;
using utiltest::holdsNoError;

// Runs the whole driver with a replaced step factory and compares its result, console output,
// final message and log. The fixture installs the step doubles through the global
// tvxMigrationStepFactory; one test puts a list of its own there, and Misbehaving overrides the
// level report and the handler instead. Finished logs are read after the driver's scope, because
// its destruction writes the end banner.
class MigrationDriverTest : public MigrationInstall {
protected:
    void SetUp() override {
        MigrationInstall::SetUp();
        // A fatal failure in the base's SetUp leaves only that function, so it has to be asked for
        // here.
        if (HasFatalFailure()) return;
        tvxMigrationStepFactory = &stepDoubles;
    }
    void TearDown() override {
        // This also undoes a factory that a test installed itself. The script is global too and
        // would otherwise reach the next test.
        tvxMigrationStepFactory = saved_;
        stepScript = StepScript{};
        MigrationInstall::TearDown();
    }

    // Initialised when the fixture is constructed, before SetUp replaces the factory, so it holds
    // the previous one.
    const TvxMigrationStepList& (*const saved_)() = tvxMigrationStepFactory;
};

TEST_F(MigrationDriverTest, ARunAnnouncesTheLogReportsTheLevelRunsTheStepAndLogsItsOutcome) {
    const std::string begun = opened950();
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        std::filesystem::remove(logFile());
        // The first pass leaves the label at 9.7.0; without setting it back, the quiet pass would
        // have nothing to migrate.
        version("KQV V9.5.0");
        std::string printed;
        {
            TvxMigration driver("TVXDB");
            ASSERT_EQ(driver.getStatus(), 0u) << driver.getMessage();
            if (quiet) {
                EXPECT_TRUE(driver.setQuiet());
            }
            // Capturing starts after the construction, so the comparison covers only what run
            // prints.
            testing::internal::CaptureStdout();
            EXPECT_EQ(driver.run(), 0u);
            printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(driver.getMessage(), messageText(936, "TVXDB"));
        }
        // Message 922 and what the step prints reach the console only; the
        // outcome is the entry's to print.
        EXPECT_EQ(printed, quiet ? "" : messageText(922, logFile()) + "\n" + level() + "\n" + begun + "\n");
        expectMigratedLog();
        EXPECT_EQ(installedVersion(), "KQV V9.7.0");
    }
}

// A step that claims every database and empties the outcome message.
class SilentStep : public TvxMigrationElement {
public:
    using TvxMigrationElement::TvxMigrationElement;
    bool isResponsible() override { return true; }
    uint32_t migrate() override {
        setMessage(std::string());
        // Success with an empty message: the driver has to supply the text without any failure
        // being involved.
        return 0;
    }
};

TEST_F(MigrationDriverTest, AnEmptyOutcomeBecomesTheTextOfTheRecordsErrorObject) {
    // Static, so that the lambda below can name it without a capture; only a captureless lambda
    // converts to the factory's function pointer.
    static const TvxMigrationStepList silent = {
        [](TvxMigrationRecord* record, TvxMigrationElement* successor) -> TvxMigrationElement* {
            return new SilentStep(record, successor);
        }};
    tvxMigrationStepFactory = []() -> const TvxMigrationStepList& { return silent; };
    {
        TvxMigration driver("TVXDB");
        driver.setQuiet();
        EXPECT_EQ(driver.run(), 0u);
        EXPECT_EQ(driver.getMessage(), errorText(TvxError()));
    }
    const Lines entries = logged();
    // The four are the first entry, the level, the outcome at index 2 and the end banner;
    // SilentStep logs nothing itself.
    ASSERT_EQ(entries.size(), 4u) << testing::PrintToString(entries);
    EXPECT_EQ(entries[2], errorText(TvxError()));
}

TEST_F(MigrationDriverTest, ARecordThatFailedAtItsSetUpRunsNothing) {
    TvxMigration driver("NOSUCHDB");
    ASSERT_EQ(driver.getStatus(), 1u);
    const std::string message = driver.getMessage();
    EXPECT_FALSE(message.empty());
    testing::internal::CaptureStdout();
    EXPECT_EQ(driver.run(), 1u);
    // The driver is not quiet here, so the empty output shows that not even the log was announced.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(driver.getMessage(), message);
    EXPECT_EQ(driver.getLogFileName(), "");
    EXPECT_FALSE(std::filesystem::exists(logDir() + "/xdqextmnosuchdb.log"));
}

// A driver whose level report or chain misbehaves, as the case says.
class Misbehaving : public TvxMigration {
public:
    enum Kind { LEVEL_FAILS, LEVEL_THROWS, NO_ELEMENT };
    explicit Misbehaving(Kind kind) : TvxMigration("TVXDB"), kind_(kind) {}
    // With NO_ELEMENT the real report runs, so that the run gets as far as the chain. LEVEL_FAILS
    // sets status, error and message to agree with the 228 it returns.
    uint32_t reportLevel() override {
        if (kind_ == LEVEL_THROWS) throw std::runtime_error("test");
        if (kind_ == NO_ELEMENT) return TvxMigration::reportLevel();
        TvxError error;
        error.setTvxError(228, 0x1B00041A, 4);
        error.addMsgParameter("nobody");
        setStatus(228);
        setError(error);
        setMessage(&error);
        return 228;
    }
    TvxMigrationElement& getHandler() override {
        return kind_ == NO_ELEMENT ? none_ : TvxMigration::getHandler();
    }

private:
    // An end of the chain that answers nobody while the status is 0.
    struct Nobody : TvxMigrationElement {
        using TvxMigrationElement::TvxMigrationElement;
        TvxMigrationElement* findResponsible() override { return nullptr; }
        bool isResponsible() override { return false; }
        uint32_t migrate() override { return 1; }
    };
    Kind kind_;
    // Base classes are constructed before members, so ivRecord exists when its address is taken,
    // and it is destroyed after none_.
    Nobody none_{&ivRecord};
};

TEST_F(MigrationDriverTest, FailuresOfTheRunEndInTheRecordAndAreLoggedOnce) {
    struct Case {
        const char* what;
        Misbehaving::Kind kind;
        uint32_t result;
        Failure failure;
    };
    // A failing report's own number comes through as the result, while an exception and a missing
    // answer both become 1 with message 103, told apart by its second parameter.
    const std::vector<Case> cases = {
        {"the level fails", Misbehaving::LEVEL_FAILS, 228, {228, {"nobody"}}},
        {"the level throws", Misbehaving::LEVEL_THROWS, 1, {103, {"1080", "11"}}},
        {"no element answers", Misbehaving::NO_ELEMENT, 1, {103, {"1080", "9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(logFile());
        std::string message;
        {
            Misbehaving driver(c.kind);
            ASSERT_EQ(driver.getStatus(), 0u) << driver.getMessage();
            driver.setQuiet();
            EXPECT_EQ(driver.run(), c.result);
            EXPECT_EQ(driver.getStatus(), c.result);
            EXPECT_EQ(failureOf(driver.getError()), c.failure);
            message = driver.getMessage();
            EXPECT_EQ(message, errorText(driver.getError()));
        }
        const Lines entries = logged();
        // Guards the index below: of three entries, the message must be at index 1, just before
        // the end banner.
        ASSERT_GE(entries.size(), 3u);
        EXPECT_EQ(entries[entries.size() - 2], message);
        // The position alone would not show a second copy earlier in the log.
        EXPECT_EQ(std::count(entries.begin(), entries.end(), message), 1);
        EXPECT_EQ(entries.back(), cvEndBanner());
    }
}

}  // namespace
}  // namespace migtest
