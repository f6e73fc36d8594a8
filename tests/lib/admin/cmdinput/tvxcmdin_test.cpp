// The parsed command as a value: its initial state, the text it hands out,
// copy and reset, syntax errors, the password's safe form, and the lists and
// pair the scanners collect.
#include <gtest/gtest.h>

#include <string>

#include "tests/lib/admin/cmdinput/cmdin_test_util.h"

namespace {

using cmdintest::allTexts;
using cmdintest::Input;
using cmdintest::inserts;
using cmdintest::outcome;

// The piece size must not exceed 64, the size of the buffer. The loop ends at the first 0 from
// getCommand, which moves the read position of the object itself, so a second readAll gives an
// empty text unless reset comes between.
std::string readAll(TvxCommandInput& in, uint64_t piece) {
    std::string out;
    char buffer[64];
    for (uint64_t n; (n = in.getCommand(piece, buffer)) != 0;) {
        EXPECT_LE(n, piece);
        out.append(buffer, n);
    }
    return out;
}

// Fills every kind of member: names, options, schedule, pair, list, error.
void fill(Input& in) {
    in.mapIndexName(5, "myidx");
    in.setPassword(6, "Secret");
    in.ivCommandIdentifier = TVX_CMD_CREATE_INDEX;
    in.ivCommandKey = 8;
    in.setReasonCode(3, "123");
    in.setCommitCount(3, "500");
    in.setCachePercentageFree(2, "10");
    in.setFormat(4, "html");
    in.ivForce = 1;
    in.ivUserClauseOffset = 12;
    in.setDay(1, "3");
    in.setHour(1, "4");
    in.setMinute(2, "30");
    // Builds the text from the values counted above, so it has to follow setDay, setHour and
    // setMinute.
    in.setUpdateFrequency();
    in.setConfigurationName("UpdateDelay");
    in.setConfigurationValue("30");
    in.setConfiguration();
    // Selects the list for appendExpression; with none selected the fragment would be dropped.
    // Both pointers lead into the object itself, so they are of no use to a copy.
    in.ivExpressionCount = &in.ivAttributeCount;
    in.ivExpressionList = &in.ivAttributes;
    in.appendFragment("a");
    in.appendExpression();
    // Left without an appendExpression, as the name below is left without a setConfiguration, so
    // that copy and reset meet pending text.
    in.appendFragment("pending");
    in.setConfigurationName("pendingName");
    in.ivNamePartCount = 2;
    in.ivControlCount = 1;
    in.ivParenthesisDepth = 3;
    in.setSyntaxError("TABLE");
    char buffer[8];
    // Moves the read position off the start. A copy or reset that kept it would lose the first
    // eight bytes of the text.
    in.getCommand(sizeof buffer, buffer);
}

TEST(CommandInput, StartsWithEveryValueNotGiven) {
    Input in("create index x on t (c) for text", 819);
    EXPECT_EQ(in.ivCommandCcsid, 819u);
    EXPECT_EQ(in.ivCommandIdentifier, 0);
    EXPECT_EQ(in.ivCommandKey, 0);
    // These start at -1 because 0 can be a real value, as in a commit count of 0. CCSIDs, flags
    // and counts start at 0.
    for (int32_t v :
         {in.ivUpdateMinimum, in.ivCommitCount, in.ivReasonCode, in.ivReorganizationMode, in.ivCacheLocation,
          in.ivCacheMaximumSize, in.ivCachePercentageFree, in.ivParenthesisDepth})
        EXPECT_EQ(v, -1);
    EXPECT_EQ(in.ivModelCcsid, 0u);
    EXPECT_EQ(in.ivDocumentCcsid, 0u);
    for (int32_t v : {in.ivAutogrant, in.ivForce, in.ivReorganize, in.ivRecreate, in.ivUsingUpdateMinimum,
                      in.ivCacheOptions, in.ivPasswordToken})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(in.ivAttributeCount + in.ivCacheTableCount + in.ivResultOrderCount + in.ivKeyColumnCount, 0u);
    EXPECT_EQ(in.ivDayCount + in.ivHourCount + in.ivMinuteCount, 0u);
    EXPECT_EQ(in.ivExpressionCount, nullptr);
    EXPECT_EQ(in.ivExpressionList, nullptr);
    EXPECT_TRUE(in.ivConfiguration.empty());
    EXPECT_EQ(outcome(in.ivError), "");
    EXPECT_EQ(readAll(in, 64), "create index x on t (c) for text");
    char c;
    EXPECT_EQ(in.getCommand(1, &c), 0u);
}

TEST(CommandInput, HandsOutTheTextInPiecesOfTheSizeAsked) {
    const std::string text = "clear index events idx for text";  // 31 characters
    // The 31 characters divide unevenly by 5 and 8, so the last piece is shorter than asked (1 and
    // 7 bytes). 31 takes the text in one piece, and 64 asks for more than there is.
    for (uint64_t piece : {1u, 5u, 8u, 31u, 64u}) {
        Input in(text);
        EXPECT_EQ(readAll(in, piece), text) << piece;
    }
    Input in(text);
    EXPECT_EQ(in.getCommand(8, nullptr), 0u);
    EXPECT_EQ(in.ivReadPosition, 0u);  // a null buffer takes nothing
    char buffer[8];
    EXPECT_EQ(in.getCommand(8, buffer), 8u);
    EXPECT_EQ(in.getCommand(0, buffer), 0u);
    EXPECT_EQ(in.ivReadPosition, 8u);
}

TEST(CommandInput, CopyKeepsTheResultAndRestartsTheWorkingState) {
    Input filled("create index myidx on t (c) for text");
    fill(filled);
    // Holds a text and a password of its own, so that the assignment has something to replace.
    Input assigned("other");
    assigned.setPassword(3, "old");
    // The first pass checks copy construction, the second assignment. The second goes through
    // assigned, so its checks run on a copy of a copy, and whatever one assignment lost would be
    // missing at the end.
    for (int form = 0; form < 2; ++form) {
        TvxCommandInput copy = filled;
        if (form == 1) {
            static_cast<TvxCommandInput&>(assigned) = filled;
            copy = assigned;
        }
        EXPECT_EQ(copy.ivIndexName, "MYIDX");
        EXPECT_EQ(copy.ivPassword, "Secret");
        EXPECT_EQ(copy.ivCommandIdentifier, TVX_CMD_CREATE_INDEX);
        EXPECT_EQ(copy.ivCommandKey, 8);
        EXPECT_EQ(copy.ivReasonCode, 123);
        EXPECT_EQ(copy.ivCommitCount, 500);
        EXPECT_EQ(copy.ivCachePercentageFree, 10);
        EXPECT_EQ(copy.ivFormat, "HTML");
        EXPECT_EQ(copy.ivForce, 1);
        EXPECT_EQ(copy.ivUpdateFrequency, "D(3)H(4)M(30)");
        EXPECT_EQ(copy.ivConfiguration.at("UPDATEDELAY"), "30");
        EXPECT_EQ(copy.ivAttributes, "a");
        EXPECT_EQ(copy.ivAttributeCount, 1u);
        EXPECT_EQ(copy.ivUserClauseOffset, 12u);
        EXPECT_EQ(outcome(copy.ivError), "151/88");  // the error object is copied whole
        EXPECT_EQ(inserts(copy.ivError), std::vector<std::string>{"TABLE"});
        // Working state: from the start, nothing pending, no list selected.
        EXPECT_EQ(readAll(copy, 64), "create index myidx on t (c) for text");
        EXPECT_EQ(copy.ivExpression, "");
        EXPECT_EQ(copy.ivConfigurationName, "");
        EXPECT_EQ(copy.ivConfigurationValue, "");
        // The pointers in filled lead to its own attribute list and count. Taken over as they are,
        // they would send expressions appended to the copy into filled.
        EXPECT_EQ(copy.ivExpressionCount, nullptr);
        EXPECT_EQ(copy.ivExpressionList, nullptr);
        EXPECT_EQ(copy.ivDayCount + copy.ivHourCount + copy.ivMinuteCount, 0u);
        // The indexes are the day, hour and minute that fill gave. The finished frequency text is
        // copied, but the counters behind it start again at zero.
        EXPECT_EQ(copy.ivDays[3] + copy.ivHours[4] + copy.ivMinutes[30], 0u);
        EXPECT_EQ(copy.ivNamePartCount + copy.ivControlCount, 0u);
        EXPECT_EQ(copy.ivParenthesisDepth, -1);
    }
}

// A reset keeps less than a copy does: commit count, cache percentage, force flag, configuration
// and error survive a copy but not a reset. The names and the finished frequency and attribute
// texts survive both.
TEST(CommandInput, ResetReadsAgainAndKeepsTheNames) {
    Input in("create index myidx on t (c) for text");
    fill(in);
    in.reset();
    EXPECT_EQ(readAll(in, 5), "create index myidx on t (c) for text");
    EXPECT_EQ(outcome(in.ivError), "");
    // Kept: names, identifier, key, reason code, format, frequency, lists.
    EXPECT_EQ(in.ivIndexName, "MYIDX");
    EXPECT_EQ(in.ivCommandIdentifier, TVX_CMD_CREATE_INDEX);
    EXPECT_EQ(in.ivCommandKey, 8);
    EXPECT_EQ(in.ivReasonCode, 123);
    EXPECT_EQ(in.ivFormat, "HTML");
    EXPECT_EQ(in.ivUpdateFrequency, "D(3)H(4)M(30)");
    EXPECT_EQ(in.ivAttributes, "a");
    // Back to not given.
    EXPECT_EQ(in.ivCommitCount, -1);
    EXPECT_EQ(in.ivCachePercentageFree, -1);
    EXPECT_EQ(in.ivParenthesisDepth, -1);
    EXPECT_EQ(in.ivForce, 0);
    EXPECT_EQ(in.ivNamePartCount + in.ivControlCount, 0u);
    EXPECT_TRUE(in.ivConfiguration.empty());
    EXPECT_EQ(in.ivExpression, "");
    EXPECT_EQ(in.ivDayList + in.ivHourList + in.ivMinuteList, "");
    EXPECT_EQ(in.ivDayCount + in.ivHourCount + in.ivMinuteCount, 0u);
    EXPECT_EQ(in.ivDays[3] + in.ivHours[4] + in.ivMinutes[30], 0u);
    // The schedule can be given again without a repetition error.
    EXPECT_EQ(in.setDay(1, "3"), 0u);
}

TEST(CommandInput, SyntaxErrors) {
    Input in("x");
    in.setSyntaxError("");
    EXPECT_EQ(outcome(in.ivError), "150/99");
    EXPECT_TRUE(inserts(in.ivError).empty());
    // An error already recorded is not replaced by a syntax error, so without this reset 150/99
    // would still be the outcome below.
    in.reset();
    in.setSyntaxError("TABLE");
    EXPECT_EQ(outcome(in.ivError), "151/88");
    EXPECT_EQ(inserts(in.ivError), std::vector<std::string>{"TABLE"});
    // The caller's error object receives the entry in full.
    TvxError caller;
    // Gives the caller an error beforehand. Afterwards the current index is 0 and the entry is
    // 151, so the earlier error was replaced and not added to.
    caller.setTvxError(105, 0x1B000001, 1);
    EXPECT_EQ(in.getErrorInformation(caller), 0u);
    EXPECT_EQ(caller.currentEntry().errorCode, 151);
    EXPECT_EQ(inserts(caller), std::vector<std::string>{"TABLE"});
    EXPECT_EQ(caller.ivErrorInfo.current, 0);

    // An error already recorded (a scanner's failure) is the parse's error.
    in.reset();
    in.ivError.setTvxError(105, 0x1B000550, 1);
    in.setSyntaxError("TABLE");
    EXPECT_EQ(outcome(in.ivError), "105/1");
    EXPECT_EQ(in.ivError.ivErrorInfo.current, 0);
}

TEST(CommandInput, APasswordIsNeverAnInsertOrTraceText) {
    const std::string password = "pa(ss),word";
    Input in("connect to db user joe using " + password);
    // The mark makes setSyntaxError treat its token as the password. The insert is eight asterisks
    // for a password of eleven characters, so it does not show the length either.
    in.markPasswordToken(true);
    in.setSyntaxError(password);
    EXPECT_EQ(outcome(in.ivError), "151/88");
    EXPECT_EQ(inserts(in.ivError), std::vector<std::string>{"********"});
    in.reset();
    EXPECT_EQ(in.ivPasswordToken, 0);
    // The reset took the mark back; had it stayed, this ordinary token would be masked as well.
    in.setSyntaxError("joe");
    EXPECT_EQ(inserts(in.ivError), std::vector<std::string>{"joe"});

    // An over-long password gives the same 152/44 as an over-long name, but without the insert,
    // which for a name is the whole text as typed. As with names, the member holds the full value
    // although the call returns 1.
    const std::string longPassword(129, 'p');
    EXPECT_EQ(in.setPassword(longPassword.size(), longPassword.data()), 1u);
    EXPECT_EQ(outcome(in.ivError), "152/44");
    EXPECT_TRUE(inserts(in.ivError).empty());
    EXPECT_EQ(in.ivPassword, longPassword);
    for (const std::string& text : allTexts(in.ivError)) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        // Three letters in a row are enough to find a shortened password, which a search for all
        // 129 would miss.
        EXPECT_EQ(text.find("ppp"), std::string::npos) << text;
    }
    TvxError caller;
    in.getErrorInformation(caller);
    for (const std::string& text : allTexts(caller)) EXPECT_EQ(text.find("ppp"), std::string::npos);
}

// A buffer that a shorter password or text reuses holds no byte of the old
// one behind the new contents.
TEST(CommandInput, OldPasswordBytesAreOverwritten) {
    const std::string old(100, 'S');
    Input in(std::string(100, 'C'));
    in.setPassword(old.size(), old.data());
    // The checks on leftover bytes mean something only if the shorter value went into the same
    // buffer. An unchanged capacity stands for that, and the test stops if it differs.
    const size_t capacity = in.ivPassword.capacity();
    in.setPassword(3, "new");
    ASSERT_EQ(in.ivPassword.capacity(), capacity);
    // The new password takes bytes 0 to 2 and its terminator byte 3, so bytes 4 to 99 are the 96
    // that held the old one.
    EXPECT_EQ(std::string(in.ivPassword.data() + 4, 96), std::string(96, '\0'));

    Input shorter("short");
    shorter.setPassword(2, "pw");
    const size_t textCapacity = in.ivCommandString.capacity();
    in = shorter;
    ASSERT_EQ(in.ivCommandString.capacity(), textCapacity);
    // The same count for the assignment: short and its terminator take 6 of the 100 bytes and
    // leave 94, while pw takes 3 and leaves 97.
    EXPECT_EQ(std::string(in.ivCommandString.data() + 6, 94), std::string(94, '\0'));
    ASSERT_EQ(in.ivPassword.capacity(), capacity);
    EXPECT_EQ(std::string(in.ivPassword.data() + 3, 97), std::string(97, '\0'));
}

TEST(CommandInput, ExpressionsGoToTheSelectedList) {
    Input in("x");
    // No list selected: the expression is dropped, nothing counted.
    in.appendFragment("lost");
    // The call succeeds and still clears the pending text, so a dropped expression cannot run into
    // the next one.
    EXPECT_EQ(in.appendExpression(), 0u);
    EXPECT_EQ(in.ivExpression, "");
    EXPECT_EQ(in.ivAttributes, "");

    in.ivExpressionCount = &in.ivCacheTableCount;
    in.ivExpressionList = &in.ivCacheTable;
    // Fragments are joined without a separator; blanks appear only where a fragment brings them.
    in.appendFragment("cast(");
    in.appendFragment("c1 as varchar(10))");
    in.appendExpression();
    // The separator goes into the list with its blanks as given. It does not count as an
    // expression, so the count below is 2.
    in.setComma(" , ");
    EXPECT_EQ(in.appendComma(), 0u);
    in.appendFragment("c2");
    in.appendExpression();
    EXPECT_EQ(in.ivCacheTable, "cast(c1 as varchar(10)) , c2");
    EXPECT_EQ(in.ivCacheTableCount, 2u);
    EXPECT_EQ(in.ivAttributes, "");
}

}  // namespace
