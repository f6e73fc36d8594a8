// xdqextmdb as an administrator runs it, as a child process on the kit's
// database: the console frame's answers to its command line, and whole
// runs of the program with the test-double version steps in its factory
// (xdqextmdb_doubles): what it prints, logs, stops and changes, and its
// exit code.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/servicetools/migration/entry/program_run.h"
#include "tests/servicetools/migration/handler/step_doubles.h"
#include "tests/servicetools/migration/migration_install.h"

namespace migtest {
namespace {

namespace fs = std::filesystem;

class MigrationProgramTest : public MigrationInstall {
protected:
    // The program under the name xdqextmdb, with the words after it and
    // the environment of the test and `env`.
    Outcome run(const char* program, const Lines& words, const Lines& env = {}) {
        return runProgram(program, words, env, root_.file("out.txt"), root_.file("err.txt"));
    }
    Outcome withDoubles(const Lines& words, Lines env = {}) {
        env.push_back("TVX_MIGTEST_NOTES=" + notesFile());
        return run(TVX_MDB_DOUBLES, words, env);
    }
    std::string notesFile() const { return root_.file("notes"); }
    Lines notes() { return takeNotes(notesFile()); }
    // A fresh log, stand-in record and enablement answer before a run.
    void fresh() {
        fs::remove(logFile());
        fs::remove(work() + "/record");
        fs::remove(notesFile());
    }
};

TEST_F(MigrationProgramTest, TheConsoleFrameAnswersTheCommandLineBeforeAnythingConnects) {
    const struct {
        Lines words;
        int exitCode;
        Lines named, unseen;  // in what the frame printed
    } cases[] = {
        {{}, 201, {"-database"}, {}},
        {{"-database"}, 203, {"-database"}, {}},
        {{"-quiet", "-quiet", "tvxdb"}, 201, {"-quiet"}, {}},
        {{"tvxdb", "one", "two", "three", "four", "five", "six"},
         201,
         {"one", "two", "three", "four"},
         {"five", "six"}},
        {{"-copyright", "tvxdb"}, 201, {}, {}},
        {{"-h", "tvxdb"}, 201, {text(905)}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        fresh();
        const Outcome got = run(TVX_XDQEXTMDB, c.words);
        EXPECT_EQ(got.exitCode, c.exitCode) << got.out << got.err;
        const std::string printed = got.out + got.err;
        for (const std::string& word : c.named) EXPECT_NE(printed.find(word), std::string::npos) << printed;
        for (const std::string& word : c.unseen) EXPECT_EQ(printed.find(word), std::string::npos) << printed;
        EXPECT_FALSE(fs::exists(logFile()));
    }
    // The usage text as the frame shows it, without its outer parentheses.
    const Outcome help = run(TVX_XDQEXTMDB, {"-?"});
    EXPECT_NE(help.out.find(" [-database] <" + text(904) + ">\n"), std::string::npos) << help.out;
}

TEST_F(MigrationProgramTest, ARunMigratesWithTheStepThatClaimsTheLabelAndLogsEveryStage) {
    const std::string begun = opened950();
    const std::string migrated = messageText(936, "TVXDB");
    const std::string title = "\nXDQEXTMDB - " + text(903) + "\n\n";
    Outcome first;
    // The database name is upper-cased, with or without its switch.
    for (const Lines& words : {Lines{"tvxdb"}, Lines{"-database", "tvxdb"}}) {
        SCOPED_TRACE(testing::PrintToString(words));
        fresh();
        version("KQV V9.5.0");
        const Outcome got = withDoubles(words);
        EXPECT_EQ(got.exitCode, 0) << got.out << got.err;
        EXPECT_EQ(got.out, title + messageText(922, logFile()) + "\n" + level() + "\n" + begun + "\n" +
                               migrated + "\n");
        EXPECT_EQ(notes(), (Lines{"create 8.1", "delete 8.1", "create 8.2", "delete 8.2", "create 8.2.2",
                                  "delete 8.2.2", "create 8.2.7", "delete 8.2.7", "create 9.1", "delete 9.1",
                                  "create 9.5", "migrate 9.5", "delete 9.5"}));
        expectMigratedLog();
        // STOP FORCE stopped the instance service and the scheduler.
        const Lines stops = controlRuns();
        ASSERT_EQ(stops.size(), 2u) << testing::PrintToString(stops);
        EXPECT_EQ(stops[0].rfind("tvxprisc 0 ", 0), 0u) << stops[0];
        EXPECT_EQ(stops[1].rfind("tvxcsdem 0 ", 0), 0u) << stops[1];
        for (const std::string& run : stops) {
            EXPECT_NE(run.find(" -f stop"), std::string::npos) << run;
            EXPECT_NE(run.find(" -fo"), std::string::npos) << run;
        }
        EXPECT_EQ(installedVersion(), "KQV V9.7.0");
        if (first.exitCode < 0) first = got;
        EXPECT_EQ(got.out, first.out);
    }
}

TEST_F(MigrationProgramTest, QuietPrintsNothingOfTheRunAndStillLogsIt) {
    version("KQV V9.5.0");
    fresh();
    const Outcome got = withDoubles({"-quiet", "tvxdb"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "");
    expectMigratedLog();
}

TEST_F(MigrationProgramTest, TheOutcomeOfARunIsPrintedLoggedAndItsStatusIsTheExitCode) {
    const std::string nothing = text(921);
    struct Case {
        const char* what;
        std::function<void()> setUp;
        Lines env;
        int exitCode;
        std::function<bool(const std::string&)> outcome;
        const char* versionAfter;
    };
    const auto is = [](const std::string& expected) {
        return [expected](const std::string& got) { return got == expected; };
    };
    const std::vector<Case> cases = {
        {"at the target label", [&] { version("KQV V9.7.0"); }, {}, 0, is(nothing), "KQV V9.7.0"},
        {"no VERSION row", [&] { version(nullptr); }, {}, 0, is(nothing), "none"},
        {"the enablement query fails",
         [&] { version(nullptr); },
         {"TVX_MIGTEST_STEPS=none", "TVX_MIGTEST_QUERY=fail"},
         1,
         [](const std::string& got) {
             return got.rfind("TVX0100E", 0) == 0 && got.find("nosuch") != std::string::npos;
         },
         "none"},
        {"the retained step fails after its changes",
         [&] { version("KQV V9.5.0"); },
         {"TVX_MIGTEST_FAIL=1"},
         static_cast<int>(kOwnFailureStatus),
         is(kOwnFailureText),
         "KQV V9.5.0"},
        // These two take the catalog apart.
        {"partly enabled",
         [&] {
             version(nullptr);
             dropOneCatalogTable();
         },
         {},
         1,
         is(messageText(267, "TVXDB")),
         "none"},
        {"not enabled",
         [&] { dropCatalog(); },
         {},
         0,
         is(messageText(141, "TVXDB") + "\n" + nothing),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        c.setUp();
        const Outcome got = withDoubles({"tvxdb"}, c.env);
        EXPECT_EQ(got.exitCode, c.exitCode) << got.out << got.err;
        const Lines entries = logged();
        ASSERT_GE(entries.size(), 4u) << testing::PrintToString(entries);
        const std::string outcome = entries[entries.size() - 2];
        EXPECT_TRUE(c.outcome(outcome)) << outcome;
        EXPECT_EQ(got.out.substr(got.out.size() - std::min(got.out.size(), outcome.size() + 1)),
                  outcome + "\n");
        if (c.versionAfter != nullptr) {
            EXPECT_EQ(installedVersion(), c.versionAfter);
        }
    }
}

TEST_F(MigrationProgramTest, ARecordThatCannotBeSetUpAndAnExceptionArePrintedEvenWhenQuiet) {
    const std::string unreachable = [] {
        TvxMigrationRecord record("NOSUCHDB");
        return record.getMessage();
    }();
    ASSERT_FALSE(unreachable.empty());
    TvxError caught;
    caught.setTvxError(103, 0x1B00047F, 111);
    fresh();
    Outcome got = run(TVX_XDQEXTMDB, {"-quiet", "nosuchdb"});
    EXPECT_EQ(got.exitCode, 1) << got.err;
    EXPECT_EQ(got.out, unreachable + "\n");
    got = withDoubles({"-quiet", "tvxdb"}, {"TVX_MIGTEST_CONNECT=throw"});
    EXPECT_EQ(got.exitCode, 1) << got.err;
    EXPECT_EQ(got.out, errorText(caught) + "\n");
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_FALSE(fs::exists(logDir() + "/xdqextmnosuchdb.log"));
}

}  // namespace
}  // namespace migtest
