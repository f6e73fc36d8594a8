// The scheduler file: update frequencies and schedule lines as tables, the
// reader over fixture files, and the rewrite of one index's record.
#include <gtest/gtest.h>
#include <string.h>

#include <cerrno>
#include <string>
#include <vector>

#include "demon_fixture.h"
#include "tvxdsched.h"

namespace {

using demontest::readFile;
using demontest::writeFile;

std::string list(unsigned from, unsigned to) {
    std::string text;
    for (unsigned v = from; v <= to; ++v) text += (v == from ? "" : ",") + std::to_string(v);
    return text;
}

std::vector<unsigned> selected(const bool* set, unsigned count) {
    std::vector<unsigned> values;
    for (unsigned v = 0; v < count; ++v)
        if (set[v]) values.push_back(v);
    return values;
}

// ---- Update frequencies

TEST(UpdateFrequency, IsParsedIntoTheFieldsOfAScheduleLine) {
    const struct {
        const char* frequency;
        std::string fields;
    } cases[] = {
        {"D(1,3) H(22) M(0,30)", "0,30 22 * * 1,3 "},
        {"D(*) H(*) M(0)", "0 " + list(0, 23) + " * * " + list(0, 6) + " "},
        // White space before every element, numbers apart by blanks, and
        // letters of either case.
        {" d ( 3 1 )\th(22)m( 30 ,0 )", "0,30 22 * * 1,3 "},
        {"D(6) H(0) M(59)", "59 0 * * 6 "},
        // Nothing after M's closing parenthesis is read.
        {"D(0) H(0) M(0) anything (", "0 0 * * 0 "},
        {"D(00) H(007) M(05)", "5 7 * * 0 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        TvxScheduleSets sets;
        TvxError error;
        ASSERT_EQ(parseUpdateFrequency(c.frequency, sets, error), 0u);
        std::string fields;
        EXPECT_EQ(formatScheduleFields(sets, fields), 0u);
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(UpdateFrequency, AnythingElseIs221WithTheWholeText) {
    const char* const cases[] = {
        "none",  // "NONE" is the caller's, compared exactly
        "NONE",
        "D(7) H(1) M(0)",
        "D(1) H(24) M(0)",
        "D(1) H(1) M(60)",
        "D(99999999999) H(1) M(0)",
        "D() H(1) M(0)",
        "D(1,) H(1) M(0)",
        "D(,1) H(1) M(0)",
        "D(1;2) H(1) M(0)",
        "D(*,1) H(1) M(0)",
        "D(1) M(0) H(1)",
        "D(1) H(1) M(0",
        "D(1) H(1)",
        "",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        TvxScheduleSets sets;
        TvxError error;
        EXPECT_NE(parseUpdateFrequency(text, sets, error), 0u);
        EXPECT_EQ(error.currentEntry().errorCode, 221);
        EXPECT_EQ(error.currentEntry().reason, 1u);
        // The error object keeps an empty insert as a blank.
        EXPECT_EQ(demontest::insert(error.currentEntry(), 0), *text ? text : " ");
    }
}

TEST(ScheduleKey, JoinsIdentifierChannelAndDatabase) {
    std::string key;
    EXPECT_EQ(buildScheduleKey("inst1", "DB1", "IX42", key), 0u);
    EXPECT_EQ(key, "#IX42inst1DB1\n");
}

// ---- Schedule lines

class ScheduleLine : public ::testing::Test {
protected:
    demontest::Instance instance_;  // the scheduler file's name in 222
};

TEST_F(ScheduleLine, SelectsTheValuesOfItsFieldsAndTakesTheCommand) {
    const std::string field177 = "0" + std::string(175, ',') + "7";
    const std::string field178 = "0" + std::string(176, ',') + "7";
    const struct {
        std::string line;
        std::vector<unsigned> minutes, hours, weekdays;
        const char* command;
    } cases[] = {
        {"0,30 22 * * 1,3 xdqtext update index X\n", {0, 30}, {22}, {1, 3}, "xdqtext update index X"},
        // Values out of range, "*" and negative numbers select 0; items are
        // cut to 16 bits first.
        {"75 1 * * 2 c\n", {0}, {1}, {2}, "c"},
        {"* * * * * c\n", {0}, {0}, {0}, "c"},
        {"5 1 * * 9 c\n", {5}, {1}, {0}, "c"},
        {"0,-1 1,24 * * 2,-3 c\n", {0}, {0, 1}, {0, 2}, "c"},
        {"65541 1 * * 2 c\n", {5}, {1}, {2}, "c"},
        // Empty items are skipped; a field starts at a digit or "*".
        {"5,,7, x1 * * 2 c\n", {5, 7}, {1}, {2}, "c"},
        // The command starts at a letter or digit and ends at the line end.
        {"5 1 * * 2 \t--9 lives here \n", {5}, {1}, {2}, "9 lives here "},
        {"5 1 * * 2 last", {5}, {1}, {2}, "last"},
        // The minutes field is read up to 177 characters.
        {field177 + " 1 * * 2 c\n", {0, 7}, {1}, {2}, "c"},
        {field178 + " 1 * * 2 c\n", {0}, {1}, {2}, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TvxScheduleSets sets;
        char* command = nullptr;
        TvxError error;
        ASSERT_EQ(parseScheduleLine(c.line.c_str(), sets, command, error), 0u);
        EXPECT_EQ(selected(sets.minutes, 60), c.minutes);
        EXPECT_EQ(selected(sets.hours, 24), c.hours);
        EXPECT_EQ(selected(sets.weekdays, 7), c.weekdays);
        EXPECT_STREQ(command, c.command);
        free(command);
    }
}

TEST_F(ScheduleLine, AMissingOrUnendedFieldOrCommandIs222) {
    const char* const cases[] = {
        "",
        "\n",
        "0 1 * *\n",     // four fields
        "0 1 * * 2\n",   // the fifth not followed by a blank
        "0 1 * * 2 \n",  // no command
        "0 1 * * 2 !!\n",
        "0 1\n* * 2 c\n",  // nothing is read past the line
    };
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        TvxScheduleSets sets;
        char* command = nullptr;
        TvxError error;
        EXPECT_EQ(parseScheduleLine(line, sets, command, error), 1u);
        EXPECT_EQ(command, nullptr);
        EXPECT_EQ(error.currentEntry().errorCode, 222);
        EXPECT_EQ(error.currentEntry().reason, 1u);
        EXPECT_EQ(demontest::insert(error.currentEntry(), 0), instance_.schedulerFile());
    }
}

// ---- The reader and the rewrite

class SchedulerFile : public ::testing::Test {
protected:
    void TearDown() override {
        table_.release();
        setDemonMoveFunction(nullptr);
    }
    unsigned read(uint32_t& count, TvxError& error) {
        TvxDemonResource channel(instance_.name());
        table_.clear();
        return readSchedulerFile(channel, table_, count, error);
    }
    unsigned update(const std::string& index, const std::string& frequency, const std::string& command,
                    TvxError& error, const std::string& database = "DB1") {
        return updateSchedulerEntry("inst", database, index, frequency, command, error);
    }
    demontest::Instance instance_;
    TvxScheduleTable table_;
};

TEST_F(SchedulerFile, AMissingFileIsCreatedEmptyByTheReader) {
    ASSERT_TRUE(table_.allocate(300));
    uint32_t count = 99;
    TvxError error;
    EXPECT_EQ(read(count, error), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(demontest::exists(instance_.schedulerFile()));
    EXPECT_EQ(readFile(instance_.schedulerFile()), "");
    EXPECT_EQ(demontest::mode(instance_.schedulerFile()), 0600u);
    EXPECT_EQ(error.currentEntry().errorCode, 1);
}

TEST_F(SchedulerFile, TheReaderMakesAnEntryForEverySelectedMinuteOfTheWeek) {
    writeFile(instance_.schedulerFile(),
              "#IX1instDB1\n"
              "0,30 22 * * 1,3 xdqtext update index IX1\n"
              "# a note\n"
              "5 1 * * 0 xdqtext update index # typed by hand\n"
              "59 23 * * 6 xdqtext update index IX2\n");
    ASSERT_TRUE(table_.allocate(300));
    uint32_t count = 0;
    TvxError error;
    ASSERT_EQ(read(count, error), 0u);
    ASSERT_EQ(count, 5u);
    const uint32_t minutes[] = {1 * 1440 + 22 * 60, 1 * 1440 + 22 * 60 + 30, 3 * 1440 + 22 * 60,
                                3 * 1440 + 22 * 60 + 30, 6 * 1440 + 23 * 60 + 59};
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(table_.ivEntries[i].minuteOfWeek, minutes[i]);
    EXPECT_STREQ(table_.ivEntries[0].commandLine, "xdqtext update index IX1");
    EXPECT_EQ(table_.ivEntries[3].commandLine, table_.ivEntries[0].commandLine);
    EXPECT_EQ(table_.ivEntries[0].owned, 1);
    EXPECT_EQ(table_.ivEntries[1].owned, 0);
    EXPECT_EQ(table_.ivEntries[4].owned, 1);
    EXPECT_EQ(table_.ivEntries[5].commandLine, nullptr);

    // A line that begins with a NUL ends the file.
    const char ended[] = "5 1 * * 0 a\n\0 1 * * 0 b\n7 1 * * 0 c\n";
    writeFile(instance_.schedulerFile(), std::string(ended, sizeof ended - 1));
    ASSERT_EQ(read(count, error), 0u);
    EXPECT_EQ(count, 1u);
}

// Every minute of Sunday: the table grows by 600 slots while fewer than 60
// are free, from the loop's 300 and from none.
TEST_F(SchedulerFile, TheTableGrowsBy600Slots) {
    writeFile(instance_.schedulerFile(), list(0, 59) + " " + list(0, 23) + " * * 0 c\n");
    for (const uint32_t start : {300u, 0u}) {
        SCOPED_TRACE(start);
        table_.release();
        if (start != 0) {
            ASSERT_TRUE(table_.allocate(start));
        }
        uint32_t count = 0;
        TvxError error;
        ASSERT_EQ(read(count, error), 0u);
        EXPECT_EQ(count, 1440u);
        EXPECT_EQ(table_.ivCapacity, start == 300 ? 1500u : 1800u);
        EXPECT_EQ(table_.ivEntries[1439].minuteOfWeek, 1439u);
        EXPECT_EQ(table_.ivEntries[1440].commandLine, nullptr);
    }
}

// A line the reader cannot take (longer than it reads, or no schedule line)
// is logged with 222 and passed over; the lines around it stand, so one bad
// line stops neither the service nor its next start.
TEST_F(SchedulerFile, AnUnreadableLineIsLoggedAndPassedOver) {
    const std::string longest = "0 0 * * 0 " + std::string(4095 - 11, 'c') + "\n";
    ASSERT_TRUE(table_.allocate(300));
    uint32_t count = 0;
    TvxError error;
    writeFile(instance_.schedulerFile(), longest);
    ASSERT_EQ(read(count, error), 0u);
    EXPECT_EQ(count, 1u);
    const std::string log = instance_.file("../xdqdiag.log");
    for (const std::string& bad :
         {"0 0 * * 0 c" + longest, std::string("\n"), std::string("0 1 * * 1\n"),
          std::string("5 1 * * 0 ") + "\n", "0 0 * * 0 c" + longest.substr(0, longest.size() - 1)}) {
        SCOPED_TRACE(bad.substr(0, 20));
        const bool last = bad.back() != '\n';
        writeFile(instance_.schedulerFile(),
                  "5 1 * * 0 a\n" + (last ? "7 1 * * 0 b\n" + bad : bad + "7 1 * * 0 b\n"));
        const size_t logged = readFile(log).size();
        TvxError reading;
        EXPECT_EQ(read(count, reading), 0u);
        EXPECT_EQ(reading.currentEntry().errorCode, 1);
        EXPECT_EQ(count, 2u);
        if (count == 2) {
            EXPECT_STREQ(table_.ivEntries[1].commandLine, "b");
        }
        EXPECT_NE(readFile(log).substr(logged).find("222"), std::string::npos) << "logged";
    }
}

TEST_F(SchedulerFile, EveryDayAtEveryHourGives168EntriesWhenReadBack) {
    TvxError error;
    writeFile(instance_.schedulerFile(), "");
    ASSERT_EQ(update("IX1", "D(*) H(*) M(0)", "xdqtext update index IX1", error), 0u);
    EXPECT_EQ(readFile(instance_.schedulerFile()),
              "#IX1instDB1\n0 " + list(0, 23) + " * * " + list(0, 6) + " xdqtext update index IX1\n");
    ASSERT_TRUE(table_.allocate(300));
    uint32_t count = 0;
    ASSERT_EQ(read(count, error), 0u);
    EXPECT_EQ(count, 168u);
}

const std::string kFixture =
    "#IX1instDB1\n5 1 * * 2 xdqtext update index IX1\n"
    "# a note\n# another note\n"
    "#IX2instDB1\n7 3 * * 4 xdqtext update index IX2\n"
    "9 9 * * 1 typed by hand\n";

// A change moves the index's record to the end, others keep their order;
// "NONE" removes it; an index without a record leaves the bytes as they were.
TEST_F(SchedulerFile, ARewriteReplacesOnlyTheIndexsTwoLines) {
    const std::string others =
        "# a note\n# another note\n"
        "#IX2instDB1\n7 3 * * 4 xdqtext update index IX2\n"
        "9 9 * * 1 typed by hand\n";
    const struct {
        const char* index;
        const char* database;
        const char* frequency;
        const char* command;
        std::string result;
    } cases[] = {
        {"IX1", "DB1", "D(1,3) H(22) M(0,30)", "xdqtext update index IX1 now",
         others + "#IX1instDB1\n0,30 22 * * 1,3 xdqtext update index IX1 now\n"},
        {"IX1", "DB1", "NONE", "", others},
        {"IX2", "DB1", "NONE", "",
         "#IX1instDB1\n5 1 * * 2 xdqtext update index IX1\n"
         "# a note\n# another note\n"
         "9 9 * * 1 typed by hand\n"},
        {"IX3", "DB1", "NONE", "", kFixture},
        // A key that a record's key only begins with: compared with its line
        // feed, it is not that record's.
        {"IX1", "DB", "NONE", "", kFixture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.database + " " + c.frequency);
        writeFile(instance_.schedulerFile(), kFixture);
        TvxError error;
        ASSERT_EQ(update(c.index, c.frequency, c.command, error, c.database), 0u);
        EXPECT_EQ(readFile(instance_.schedulerFile()), c.result);
        EXPECT_FALSE(demontest::exists(instance_.tempFile()));
        EXPECT_EQ(demontest::mode(instance_.schedulerFile()), 0600u);
        EXPECT_EQ(error.currentEntry().errorCode, 1);
    }
}

TEST_F(SchedulerFile, ARecordAfterALastLineWithoutLineFeedStartsALine) {
    writeFile(instance_.schedulerFile(), "#IX2instDB1\n7 3 * * 4 xdqtext update index IX2");
    TvxError error;
    ASSERT_EQ(update("IX1", "D(0) H(1) M(2)", "c1", error), 0u);
    EXPECT_EQ(readFile(instance_.schedulerFile()),
              "#IX2instDB1\n7 3 * * 4 xdqtext update index IX2\n#IX1instDB1\n2 1 * * 0 c1\n");
    // And the unended record is still the index's own.
    writeFile(instance_.schedulerFile(), "#IX1instDB1\n2 1 * * 0 c1");
    ASSERT_EQ(update("IX1", "D(0) H(1) M(3)", "c1", error), 0u);
    EXPECT_EQ(readFile(instance_.schedulerFile()), "#IX1instDB1\n3 1 * * 0 c1\n");
}

// A line of 4095 bytes is a line; one longer is refused, so that a pair is
// never split and an old record never survives beside its new one.
TEST_F(SchedulerFile, LongLinesAreCopiedWholeOrRefused) {
    const std::string longest = "0 0 * * 0 " + std::string(4095 - 11, 'c') + "\n";
    writeFile(instance_.schedulerFile(), "#IX1instDB1\n" + longest + "#IX2instDB1\n" + longest);
    TvxError error;
    ASSERT_EQ(update("IX1", "D(0) H(0) M(1)", "c", error), 0u);
    EXPECT_EQ(readFile(instance_.schedulerFile()), "#IX2instDB1\n" + longest + "#IX1instDB1\n1 0 * * 0 c\n");

    const std::string before = "#IX1instDB1\nx" + longest;
    writeFile(instance_.schedulerFile(), before);
    TvxError failure;
    EXPECT_EQ(update("IX1", "NONE", "", failure), 1u);
    EXPECT_EQ(failure.currentEntry().errorCode, 222);
    EXPECT_EQ(failure.currentEntry().reason, 1u);
    EXPECT_EQ(readFile(instance_.schedulerFile()), before);
    EXPECT_FALSE(demontest::exists(instance_.tempFile()));
}

TEST_F(SchedulerFile, RefusedRequestsLeaveTheFileUntouched) {
    // With its fields "0 1 * * 1 " the line would exceed what the reader reads.
    const std::string tooLong(4095 - 10, 'c');
    const struct {
        const char* index;
        std::string database;
        const char* frequency;
        const char* command;
        int code;
        uint64_t reason;
        const char* detail;  // the insert of 221, the trace of 103
    } cases[] = {
        {"IX1", "DB1", "D(7) H(1) M(0)", "c", 221, 1, "D(7) H(1) M(0)"},
        {"IX1", "DB1", "none", "c", 221, 1, "none"},
        {"IX1", "DB1\n5 1 * * 2 rm", "NONE", "", 103, 7, "database name"},
        {"IX#1", "DB1", "D(1) H(1) M(0)", "c", 103, 7, "index identifier"},
        {"IX1", "DB1", "D(1) H(1) M(0)", "c\rd", 103, 7, "command line"},
        {"IX1", "DB1", "D(1) H(1) M(0)", "", 103, 7, "command line"},
        {"IX1", "DB1", "D(1) H(1) M(0)", " - ", 103, 7, "command line"},
        {"IX1", "DB1", "D(1) H(1) M(0)", tooLong.c_str(), 103, 7, "command line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        writeFile(instance_.schedulerFile(), kFixture);
        TvxError error;
        EXPECT_EQ(update(c.index, c.frequency, c.command, error, c.database), 1u);
        EXPECT_EQ(error.currentEntry().errorCode, c.code);
        EXPECT_EQ(error.currentEntry().reason, c.reason);
        const std::vector<std::string> details = {c.detail};
        EXPECT_EQ(c.code == 221 ? std::vector<std::string>{demontest::insert(error.currentEntry(), 0)}
                                : demontest::traces(error.currentEntry()),
                  details);
        EXPECT_EQ(readFile(instance_.schedulerFile()), kFixture);
        EXPECT_FALSE(demontest::exists(instance_.tempFile()));
    }
}

// The copy stands complete beside the file when the move fails: the file
// keeps every byte, and the copy goes.
TEST_F(SchedulerFile, AFailedMoveLeavesTheOldFile) {
    writeFile(instance_.schedulerFile(), kFixture);
    static std::string copied;
    setDemonMoveFunction([](const char* source, const char*) {
        copied = readFile(source);
        return EIO;
    });
    TvxError error;
    EXPECT_EQ(update("IX1", "D(1) H(1) M(1)", "c", error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 224);
    EXPECT_EQ(error.currentEntry().reason, 1u);
    EXPECT_EQ(demontest::insert(error.currentEntry(), 0), instance_.tempFile());
    EXPECT_EQ(demontest::insert(error.currentEntry(), 1), instance_.schedulerFile());
    EXPECT_EQ(copied,
              "# a note\n# another note\n"
              "#IX2instDB1\n7 3 * * 4 xdqtext update index IX2\n"
              "9 9 * * 1 typed by hand\n"
              "#IX1instDB1\n1 1 * * 1 c\n");
    EXPECT_EQ(readFile(instance_.schedulerFile()), kFixture);
    EXPECT_FALSE(demontest::exists(instance_.tempFile()));

    // Without a scheduler file the rewrite does not start.
    setDemonMoveFunction(nullptr);
    ::unlink(instance_.schedulerFile().c_str());
    TvxError missing;
    EXPECT_EQ(update("IX1", "D(1) H(1) M(1)", "c", missing), 1u);
    EXPECT_EQ(missing.currentEntry().errorCode, 112);
    EXPECT_EQ(missing.currentEntry().reason, 3u);
    EXPECT_FALSE(demontest::exists(instance_.tempFile()));
}

}  // namespace
