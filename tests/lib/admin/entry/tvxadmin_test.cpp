// TvxAdministration: what a run leaves for the getters and what printResult
// writes, for a failed parse, HELP through the factory, and the test's own
// commands (no lines, lines with entries left in the error object, a
// failure, a visual command).
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "tests/lib/admin/entry/entry_test_util.h"

using entrytest::printed;
using entrytest::Script;
using entrytest::ScriptedEntry;
using entrytest::text;

namespace {

using Lines = std::list<std::string>;

TEST(Administration, FailedParseRunsNothingAndPrintsTheErrorText) {
    TvxAdministration administration(0, "FOO");
    EXPECT_EQ(administration.executeCommand(), 1u);
    EXPECT_EQ(administration.getReason(), 151u);
    const std::string expected = text(151, {"FOO"});
    EXPECT_EQ(administration.getMessage(), expected);
    EXPECT_EQ(printed(administration), expected + "\n");
    std::string joined;
    administration.getMessage(joined);
    EXPECT_EQ(joined, expected);
}

TEST(Administration, HelpThroughTheFactory) {
    TvxAdministration administration(0, "HELP");
    EXPECT_EQ(administration.executeCommand(), 0u);
    EXPECT_EQ(administration.getReason(), 1u);
    EXPECT_EQ(administration.getMessageList(), Lines{text(511)});
    EXPECT_EQ(printed(administration), text(511) + "\n");
}

TEST(Administration, SuccessWithoutLinesPrintsTheGeneratedTextAndOneLineEnd) {
    ScriptedEntry entry(Script{});
    EXPECT_EQ(entry.executeCommand(), 0u);
    EXPECT_EQ(entry.getMessageList(), Lines{text(1)});
    EXPECT_EQ(printed(entry), text(1) + "\n");
    // A second run empties the output first: the list keeps one line.
    EXPECT_EQ(entry.executeCommand(), 0u);
    EXPECT_EQ(entry.runs, 2);
    EXPECT_EQ(entry.getMessageList(), Lines{text(1)});
}

TEST(Administration, LinesThenTheTextsOfTheEntriesLeftBesideThem) {
    struct Case {
        const char* name;
        Script script;
        std::string output;
    };
    const std::string two = text(2), three = text(3);
    const Case cases[] = {
        {"clean", Script{.lines = {"a\n", "", "b"}}, "a\nb\n"},
        {"oldest first", Script{.lines = {"a\n", "b"}, .informational = {2, 3}, .oldestFirst = true},
         "a\nb\n" + two + "\n" + three + "\n"},
        {"newest first", Script{.lines = {"a\n", "b"}, .informational = {2, 3}},
         "a\nb\n" + three + "\n" + two + "\n"},
        // Without lines of its own the list printed is the text already.
        {"no lines", Script{.informational = {2, 3}, .oldestFirst = true}, two + "\n" + three + "\n"},
    };
    for (const Case& c : cases) {
        ScriptedEntry entry(c.script);
        EXPECT_EQ(entry.executeCommand(), 0u) << c.name;
        EXPECT_EQ(printed(entry), c.output) << c.name;
    }
    ScriptedEntry entry(cases[1].script);
    entry.executeCommand();
    EXPECT_EQ(entry.getMessage(), two + "\n" + three);
    EXPECT_EQ(entry.getMessageList(), (Lines{"a\n", "b"}));
}

TEST(Administration, GetMessageJoinsTheLinesWithoutSeparators) {
    ScriptedEntry entry(Script{.lines = {"a", "b\n", "c"}});
    entry.executeCommand();
    std::string joined = "old";
    entry.getMessage(joined);
    EXPECT_EQ(joined, "ab\nc");
    ScriptedEntry empty(Script{});
    empty.executeCommand();
    empty.getMessage(joined);
    EXPECT_EQ(joined, text(1));
}

TEST(Administration, FailedRunPrintsTheErrorTextAndRunsNoMore) {
    ScriptedEntry entry(Script{.result = 1, .lines = {"line\n"}, .error = 105});
    EXPECT_EQ(entry.executeCommand(), 1u);
    EXPECT_EQ(entry.getReason(), 105u);
    EXPECT_EQ(printed(entry), text(105) + "\n");
    EXPECT_EQ(entry.getMessageList(), Lines{text(105)});
    EXPECT_EQ(entry.executeCommand(), 1u);
    EXPECT_EQ(entry.runs, 1);
}

TEST(Administration, VisualCommandPrintsItsOwnOutputOnly) {
    ScriptedEntry entry(
        Script{.lines = {"listed\n"}, .informational = {2}, .visual = true, .printed = "listed\n"});
    testing::internal::CaptureStdout();
    EXPECT_EQ(entry.executeCommand(), 0u);
    entry.printResult();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "listed\n");
    EXPECT_EQ(entry.getMessage(), "");
}

TEST(Administration, GetErrorCopiesTheEntriesAndTheirOrder) {
    ScriptedEntry entry(Script{.informational = {2, 3}, .oldestFirst = true});
    entry.executeCommand();
    TvxError copy;
    entry.getError(copy);
    EXPECT_EQ(copy.ivErrorInfo.current, 1);
    EXPECT_EQ(copy.ivErrorInfo.entries[0].errorCode, 2);
    EXPECT_EQ(copy.currentEntry().errorCode, 3);
    EXPECT_TRUE(copy.ivOldestFirst);
    EXPECT_EQ(entry.getReason(), 3u);
}

// The whole object: function ids, reasons and trace texts too, over what
// the caller's object held before.
TEST(Administration, GetErrorCopiesReasonsAndTraceTexts) {
    ScriptedEntry entry(Script{.result = 1, .informational = {2}, .error = 105, .trace = "step"});
    entry.executeCommand();
    TvxError copy;
    copy.setTvxError(103, 0x1B000002, 9);
    copy.addTrace("held before");
    entry.getError(copy);
    ASSERT_EQ(copy.ivErrorInfo.current, 1);
    const TvxErrorEntry& first = copy.ivErrorInfo.entries[0];
    EXPECT_EQ(first.kind, TVX_ERROR_INFORMATIONAL);
    EXPECT_EQ(first.errorCode, 2);
    EXPECT_EQ(first.functionId, 0x1B000001u);
    EXPECT_EQ(first.reason, 1u);
    EXPECT_EQ(first.traceCount, 0);
    const TvxErrorEntry& current = copy.currentEntry();
    EXPECT_EQ(current.errorCode, 105);
    EXPECT_EQ(current.functionId, 0x1B000001u);
    EXPECT_EQ(current.reason, 2u);
    ASSERT_EQ(current.traceCount, 1);
    EXPECT_STREQ(current.traceFirst->text, "step");
    EXPECT_EQ(entry.getReason(), 105u);
}

// What keeps a command out says what to do: a lock service without a free
// index entry says so (reason 11), and a lock whose holder cannot be told
// names CONTROL CLEAR ALL LOCKS.
TEST(Administration, TheTextsOfLocksLeftBehindSayWhatStandsInTheWay) {
    TvxError full;
    const TVXLM_LOCK_ERROR noSlot = {11, 0};
    TvxErrorSetLockMgrError(&noSlot, 0x1B000000, 1, &full.ivErrorInfo);
    char buffer[2049] = {};
    const uint32_t length =
        TvxErrorGenerateMessage("tvxadm.mo", &full.ivErrorInfo, sizeof buffer, buffer, false);
    EXPECT_EQ(std::string(buffer, length),
              "TVX0118E Every index entry of the database in the lock service is in use: reason code 11, "
              "system code 0.");
    EXPECT_EQ(
        text(235, {"4711", "3"}),
        "TVX0235E A command of process 4711 on partition 3 holds a lock that keeps this command out, and "
        "whether it still runs cannot be told from here. If it has ended, CONTROL CLEAR ALL LOCKS FOR "
        "DATABASE releases its lock.");
}

TEST(Administration, PrintHelpers) {
    testing::internal::CaptureStdout();
    TvxAdministration::printMessage("");
    TvxAdministration::printMessage("one");
    TvxAdministration::printMessageList({});
    TvxAdministration::printMessageList({"", "a", "b\n"});
    TvxAdministration::printMessageList({""});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\nab\n\n\n");
}

}  // namespace
