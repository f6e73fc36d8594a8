// The migration record on the kit's database: the first and last entries of
// a run, one log per database whatever the case of its name, the failures of
// construction, the rollback at the end, and the outcome message.
#include <stdio.h>
#include <sys/stat.h>

#include <memory>

#include "tests/servicetools/migration/core/migration_kit.h"

namespace migtest {
namespace {

using RecordTest = MigrationDb;

// Builds migration records on the kit's database and compares what each leaves behind: status,
// message, error object and log file. A record connects, opens its log and writes the first entry
// while it is constructed; its destruction adds the end banner and rolls back. Checks on the
// finished log or on table rows therefore stand after the inner scope that holds the record. The
// write failures are produced by exchanging the global tvxMigrationLogOpener, which has to be put
// back for later records.
TEST_F(RecordTest, ARunFramesItsEntriesWithTheBannersInAnOwnerOnlyFile) {
    {
        TvxMigrationRecord record("TVXDB");
        ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
        EXPECT_EQ(record.getLogFileName(), logFile());
        EXPECT_NE(record.getLogFile(), nullptr);
        EXPECT_EQ(record.getMessage(), firstEntry("TVXDB"));
        EXPECT_TRUE(utiltest::holdsNoError(record.getError()));
        EXPECT_EQ(entriesOf(readFile(logFile())), std::vector<std::string>{firstEntry("TVXDB")});
        struct stat st {};
        ASSERT_EQ(::stat(logFile().c_str(), &st), 0);
        // The mask 0777 drops the file type bits, so 0600 is compared with the permissions alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(entriesOf(readFile(logFile())), (std::vector<std::string>{firstEntry("TVXDB"), cvEndBanner()}));
}

// The entry upper-cases the name it is given; the log's own name is lower
// case, so both spellings meet in one file, each run framed.
TEST_F(RecordTest, TwoRunsAppendToOneFileWhateverTheCaseOfTheName) {
    // The record is destroyed at the end of each pass, so the first run's end banner is in the
    // file before the second run begins.
    for (const char* name : {"TVXDB", "tvxdb"}) {
        TvxMigrationRecord record(name);
        ASSERT_EQ(record.getStatus(), 0u) << name << ": " << record.getMessage();
        EXPECT_EQ(record.getLogFileName(), logFile());
    }
    EXPECT_EQ(entriesOf(readFile(logFile())), (std::vector<std::string>{firstEntry("TVXDB"), cvEndBanner(),
                                                                        firstEntry("tvxdb"), cvEndBanner()}));
    // The default-constructed iterator is the end of a directory listing, so the distance is the
    // number of entries; a second file for the other spelling would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logDir()), {}), 1);
}

TEST_F(RecordTest, ADatabaseThatCannotBeConnectedLeavesItsErrorAndNoFile) {
    {
        TvxMigrationRecord record("NOSUCHDB");
        EXPECT_EQ(record.getStatus(), 1u);
        EXPECT_EQ(record.getError().currentEntry().kind, TVX_ERROR_XDQ);
        EXPECT_EQ(record.getMessage(), errorText(record.getError()));
        EXPECT_FALSE(record.getMessage().empty());
        // An empty name and a null stream show that the failed connection ended the construction
        // before there was a log.
        EXPECT_EQ(record.getLogFileName(), "");
        EXPECT_EQ(record.getLogFile(), nullptr);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logDir()), {}), 0);
}

TEST_F(RecordTest, WithoutTheXdqextFolderItIs112Reason7AndNothingIsCreated) {
    // rmdir removes only an empty directory, so this also asserts that no log is there yet.
    ASSERT_EQ(::rmdir(logDir().c_str()), 0);
    {
        TvxMigrationRecord record("TVXDB");
        EXPECT_EQ(record.getStatus(), 1u);
        // The error names the full path of the log, although the file could not be opened.
        EXPECT_EQ(failureOf(record.getError()), (Failure{112, {logFile()}}));
        EXPECT_EQ(record.getError().currentEntry().reason, 7u);
        EXPECT_EQ(record.getMessage(), errorText(record.getError()));
        EXPECT_EQ(record.getLogFile(), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(logDir()));
}

// A stream whose writes fail: unbuffered, the write itself reports it
// (reason 15); buffered, the flush does (reason 17).
FILE* failingStream(bool buffered) {
    // Value initialisation leaves the read, seek and close callbacks null; only writing is
    // replaced.
    cookie_io_functions_t io{};
    io.write = [](void*, const char*, size_t) -> ssize_t { return -1; };
    FILE* stream = fopencookie(nullptr, "a+", io);
    // A cookie stream is buffered by default, which would hide the failure until the flush.
    // setvbuf has to come before any other operation on the stream.
    if (stream != nullptr && !buffered) setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

TEST_F(RecordTest, AFailedFirstWriteKeepsTheFirstEntryAsMessageWithStatus1) {
    struct Case {
        FILE* (*opener)(const std::string&);
        uint64_t reason;
    };
    const Case cases[] = {
        {[](const std::string&) { return failingStream(false); }, 15},
        {[](const std::string&) { return failingStream(true); }, 17},
    };
    FILE* (*const fileOpener)(const std::string&) = tvxMigrationLogOpener;
    for (const Case& c : cases) {
        // Set before the record exists, because the constructor is what opens the log.
        tvxMigrationLogOpener = c.opener;
        {
            TvxMigrationRecord record("TVXDB");
            EXPECT_EQ(record.getStatus(), 1u) << c.reason;
            // Unlike a failed connection or a failed open, a failed write does not turn the
            // message into the error's text.
            EXPECT_EQ(record.getMessage(), firstEntry("TVXDB"));
            EXPECT_EQ(failureOf(record.getError()), (Failure{227, {logFile()}}));
            EXPECT_EQ(record.getError().currentEntry().reason, c.reason);
        }
        tvxMigrationLogOpener = fileOpener;
    }
}

// Work a step left uncommitted is gone after the record; committed work stays.
TEST_F(RecordTest, DestroyingTheRecordRollsBackWhatIsUncommitted) {
    ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ + ".work (n integer);"));
    // The uncommitted pass comes first: it must leave 0 rows, so that the committed one then finds
    // exactly 1.
    for (bool commit : {false, true}) {
        {
            TvxMigrationRecord record("TVXDB");
            ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
            TvxError error;
            // The insert runs on the record's own connection and so belongs to the transaction
            // that the record ends.
            TvxCLIOtherStmt insert(record.getConnection(),
                                   hosttest::compose("INSERT INTO {S}.WORK VALUES (1)", schema_), error);
            ASSERT_EQ(insert.execute(error), 0u) << errorText(error);
            if (commit) {
                ASSERT_EQ(record.getConnection().commit(error), 0u);
            }
        }
        std::string errors;
        // Counted through psql after the record is gone, not through its connection, so only
        // committed rows are seen.
        const auto rows = hosttest::psqlRows("SELECT count(*) FROM " + pg_ + ".work", &errors);
        ASSERT_EQ(rows.size(), 1u) << errors;
        EXPECT_EQ(rows[0][0], commit ? "1" : "0");
    }
}

TEST_F(RecordTest, TheOutcomeMessageIsReplacedExtendedAndPrintedUnlessQuiet) {
    TvxMigrationRecord record("TVXDB");
    ASSERT_EQ(record.getStatus(), 0u) << record.getMessage();
    const std::string first = record.getMessage();
    // The casts choose between the two pointer overloads; a null of either type leaves the message
    // alone.
    EXPECT_EQ(record.setMessage(static_cast<const std::string*>(nullptr)), first);
    EXPECT_EQ(record.setMessage(static_cast<const TvxError*>(nullptr)), first);
    const std::string empty;
    // An empty text, unlike a null pointer, does clear the message, so the next append starts
    // without a newline.
    record.setMessage(&empty);
    EXPECT_EQ(record.appendMessage("one"), "one");
    EXPECT_EQ(record.appendMessage("two"), "one\ntwo");
    // The newline depends on the message being non-empty, not on the addition: "one\ntwo" plus ""
    // ends in a newline.
    EXPECT_EQ(record.appendMessage(""), "one\ntwo\n");
    TvxError error;
    error.setTvxError(112, 0x1B000414, 7);
    error.addMsgParameter("f");
    EXPECT_EQ(record.setMessage(&error), errorText(error));
    record.setError(error);
    EXPECT_EQ(failureOf(record.getError()), (Failure{112, {"f"}}));

    testing::internal::CaptureStdout();
    record.printMessage("shown");
    // An empty text prints nothing, not even its newline, which is why the captured output is just
    // "shown\n".
    record.printMessage("");
    EXPECT_TRUE(record.setQuiet());
    EXPECT_TRUE(record.isQuiet());
    record.printMessage("hidden");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_EQ(record.getNewline(), "\n");
    EXPECT_EQ(record.getStartBanner(), cvStartBanner());
    EXPECT_EQ(record.getEndBanner(), cvEndBanner());
}

}  // namespace
}  // namespace migtest
