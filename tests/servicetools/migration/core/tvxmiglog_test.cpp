// The migration log's operations and the product-level report on the kit's
// database.
#include "tests/servicetools/migration/core/migration_kit.h"

namespace migtest {
namespace {

using LogTest = MigrationDb;

TEST_F(LogTest, EntriesAreAppendedOnlyWhileTheLogIsOpen) {
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    TvxError error;
    // An empty text is an entry too and shows up as "" in the list below.
    EXPECT_EQ(record.writeLog("", error), 0u);
    EXPECT_EQ(record.writeLog("two\nlines\n", error), 0u);
    // A second open keeps the file and its name.
    FILE* const stream = record.getLogFile();
    EXPECT_EQ(record.openLogFile(error), 0u);
    EXPECT_EQ(record.getLogFile(), stream);
    EXPECT_EQ(record.getLogFileName(), logFile());

    EXPECT_EQ(record.closeLogFile(error), 0u);
    EXPECT_EQ(record.getLogFile(), nullptr);
    EXPECT_EQ(record.closeLogFile(error), 0u);
    // Writing to a closed log reports success and drops the text: the result is 0, the error stays
    // empty, and "lost" is missing from the entries.
    EXPECT_EQ(record.writeLog("lost", error), 0u);
    EXPECT_TRUE(utiltest::holdsNoError(error));
    // The record is still alive here, so the list has no end banner, unlike in the tests that read
    // the log after the record's end.
    EXPECT_EQ(entriesOf(readFile(logFile())),
              (std::vector<std::string>{firstEntry("TVXDB"), "", "two\nlines\n"}));
}

TEST_F(LogTest, TheLevelIsLoggedAndPrintedUnlessQuiet) {
    for (bool quiet : {false, true}) {
        // Gives the quiet round a fresh log, so that both rounds can expect the same three
        // entries.
        std::filesystem::remove(logFile());
        std::string printed;
        std::string level;
        {
            // The record's end writes the end banner, so the log is read after this block.
            TvxMigrationRecord record("TVXDB");
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            if (quiet) record.setQuiet();
            TvxError error;
            // Fetched before the capture starts; it serves as the expected text for both the
            // printout and the log entry.
            ASSERT_EQ(record.getLevel(&level, &error), 0u) << errorText(error);
            testing::internal::CaptureStdout();
            EXPECT_EQ(record.reportLevel(), 0u);
            printed = testing::internal::GetCapturedStdout();
            EXPECT_EQ(record.getStatus(), 0u);
        }
        EXPECT_NE(level.find("TVX0380I"), std::string::npos) << level;
        EXPECT_LT(level.find("TVX0380I"), level.find("TVX0350I")) << level;
        // Quiet silences standard output alone; the entry is logged in both rounds.
        EXPECT_EQ(printed, quiet ? "" : level + "\n");
        EXPECT_EQ(entriesOf(readFile(logFile())),
                  (std::vector<std::string>{firstEntry("TVXDB"), level, cvEndBanner()}))
            << quiet;
    }
}

// HELP LEVEL failing: its code, error and text go into the record; nothing
// is logged or printed.
struct FailingLevel : TvxMigrationRecord {
    using TvxMigrationRecord::TvxMigrationRecord;
    // reportLevel() reaches this override through the virtual call. It leaves both a text and an
    // error, so the test can tell which one the record keeps.
    uint32_t getLevel(std::string* text, TvxError* error) override {
        *text = "partial";
        error->setTvxError(228, 0x1B00041A, 4);
        error->addMsgParameter("xdqinst");
        return 228;
    }
};

TEST_F(LogTest, AFailingLevelLeavesItsCodeErrorAndTextAndNoEntry) {
    {
        FailingLevel record("TVXDB");
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        testing::internal::CaptureStdout();
        EXPECT_EQ(record.reportLevel(), 228u);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(record.getStatus(), 228u);
        EXPECT_EQ(failureOf(record.getError()), (Failure{228, {"xdqinst"}}));
        // The message is composed from the error; the "partial" text is discarded.
        EXPECT_EQ(record.getMessage(), errorText(record.getError()));
        // A record that failed already reports nothing more.
        EXPECT_EQ(record.reportLevel(), 228u);
    }
    // The start and end entries frame nothing: a failed report adds no entry, on the first call or
    // the second.
    EXPECT_EQ(entriesOf(readFile(logFile())), (std::vector<std::string>{firstEntry("TVXDB"), cvEndBanner()}));
}

TEST_F(LogTest, GetLevelWithANullArgumentChangesNothing) {
    TvxMigrationRecord record("TVXDB");
    std::string text = "kept";
    TvxError error;
    // A missing argument gives 0 and no error, so the caller cannot tell it from success by the
    // result; the other argument keeps its value.
    EXPECT_EQ(record.getLevel(nullptr, &error), 0u);
    EXPECT_EQ(record.getLevel(&text, nullptr), 0u);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(utiltest::holdsNoError(error));
}

}  // namespace
}  // namespace migtest
