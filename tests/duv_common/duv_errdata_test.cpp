// Context texts: messages of the compiled-in table, their separation, the
// 512-character limit and the copy of error data.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "duv_errdata.h"
#include "duv_msgtab.h"

namespace {

TEST(DuvMessageTable, HoldsItsSignatureAndEveryMessage) {
    const char* const* table = duvMessageTable();
    // The signature takes entry 0, so a message number is used directly as the index, with no
    // offset.
    EXPECT_STREQ("[ZOL_MSGTAB_SIGNATURE] 147", table[0]);
    // Expectations do not stop the test, so every null entry is reported with its number in one
    // run.
    for (int i = 0; i < DUV_MESSAGE_COUNT; ++i) EXPECT_NE(nullptr, table[i]) << i;
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {1, "Context"},
        {24, "Name of Thesaurus definition file "},
        {25, "Currently used CCSID "},
        {35, "File write failed"},
        {37, "File write failed"},
        {62, "Stopword file '%1' contains invalid character(s) or multiple entries at line"},
        {78, "Field or attribute name to be mapped"},
        {93, "Thesaurus Compiler"},
        {102, "Parameter error: %1\n\tThe definition file does not exist.\n\n"},
        {117, "Unexpected end of file in %1"},
        {131, "Error in definition file %1 at line %2.\n."},
        {146, "Invalid CCSID specified"},
    };
    // Texts are compared whole, including trailing blanks, line ends and the %1 marks that
    // addMessage later fills. Numbers 35 and 37 share one text, so a text does not identify its
    // number.
    for (const Case& c : cases) EXPECT_STREQ(c.text, table[c.number]) << c.number;
    // The literal is exactly 30 characters long, so all of it is compared and whatever follows in
    // the entry is left open.
    EXPECT_EQ(0, strncmp(table[94], "(-f <definition file>)\n(-ccsid", 30));
    EXPECT_EQ('\n', table[95][strlen(table[95]) - 1]);
    EXPECT_NE(nullptr, strstr(table[98], "valid values:  UF(use for), RT (related to)"));
    // The literal has 20 characters; stepping back 20 from the terminator compares the very end of
    // the entry.
    EXPECT_EQ(0, strcmp(table[101] + strlen(table[101]) - 20, "\n\t-v verbose mode \n\n"));
}

// A fresh object has no status record, and reading the codes and the context does not make one.
TEST(DuvErrorData, StartsEmptyWithActionInform) {
    DuvClErrorData data;
    EXPECT_EQ(DuvEnReturnCode_Success, data.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Success, data.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Inform, data.getAction());
    EXPECT_STREQ("", data.getContext());
    EXPECT_FALSE(data.hasHvkStatus());
}

TEST(DuvErrorData, MessagesAreSeparatedByLineEnds) {
    DuvClErrorData data;
    data.addMessage(2) << ": " << 42;
    // The first message gets no line end before it, and values streamed into the result of
    // addMessage follow the message text directly.
    EXPECT_STREQ("Index name: 42", data.getContext());
    data.addMessage(4) << ": '"
                       << "/ix"
                       << "'";
    EXPECT_STREQ("Index name: 42\nDirectory: '/ix'", data.getContext());

    // After a text set as a whole, a message follows an empty line.
    data.setContext("first");
    // setContext has already closed its text with a line end and addMessage puts another before
    // its own text, hence the two in the result.
    data.addMessage(3);
    EXPECT_STREQ("first\n\nFile name", data.getContext());

    // Null empties the context completely, so the next message starts without a separator. The
    // empty string below is different: it still gets its closing line end.
    data.setContext(nullptr);
    data.addMessage(3);
    EXPECT_STREQ("File name", data.getContext());

    data.setContext("");
    EXPECT_STREQ("\n", data.getContext());

    // Replaces the lone line end left by the call before, appends the second argument as it stands
    // and adds no line end of its own.
    data.setContextMessage(23, ": (4096-8192)");
    EXPECT_STREQ("Memory Pool (InitialSize/GrowthSize): (4096-8192)", data.getContext());
}

TEST(DuvErrorData, InsertsAndMissingInserts) {
    DuvClErrorData data;
    data.addMessage(62, "stop.txt");
    EXPECT_STREQ("Stopword file 'stop.txt' contains invalid character(s) or multiple entries at line",
                 data.getContext());
    data.setContext(nullptr);
    data.addMessage(115, "a");  // "Could not rename file %1 to %2"
    EXPECT_STREQ("Could not rename file a to ???", data.getContext());
    data.setContext(nullptr);
    data.addMessage(500);  // not in the table
    // Only the first 22 characters, the fixed part, are compared; an unknown number gives a text
    // instead of a failure.
    EXPECT_EQ(0, strncmp(data.getContext(), "UNABLE TO LOAD MESSAGE", 22)) << data.getContext();
}

TEST(DuvErrorData, TextBeyondTheRoomIsCutAt512WithDots) {
    DuvClErrorData data;
    const std::string longText(500, 'x');
    data.setContext(longText.c_str());
    data.addMessage(62, "a-long-file-name");
    const std::string context = data.getContext();
    // Must be an ASSERT: substr throws when its start lies beyond the end of a shorter string.
    ASSERT_EQ(512u, context.size());
    EXPECT_EQ("...", context.substr(509));
    // 500 x, two line ends and "Stop" make 506 characters. Three more of the message follow, then
    // the dots take positions 509 to 511.
    EXPECT_EQ(longText + "\n\nStop", context.substr(0, 506));

    // Values after a cut are lost; a further message only renews the dots.
    data.addMessage(3) << ": " << 7;
    EXPECT_EQ(context, data.getContext());

    // A message that fills the room exactly also ends in dots.
    data.setContext(std::string(511 - strlen("File name") - 1, 'y').c_str());
    // 501 y, the line end of setContext, the separator and the 9 characters of "File name" make
    // 512, so the dots overwrite the last three characters of a text that was complete.
    data.addMessage(3);
    const std::string exact = data.getContext();
    ASSERT_EQ(512u, exact.size());
    EXPECT_EQ("...", exact.substr(509));
}

TEST(DuvErrorData, AContextOf512LeavesNoRoomForItsLineEnd) {
    DuvClErrorData data;
    const std::string full(512, 'z');
    data.setContext(full.c_str());
    EXPECT_EQ(full, data.getContext());
    // The text itself fits, but the line end after it fails the stream, which then reports -1. The
    // next setContext recovers from that: "short" and its line end give position 6.
    EXPECT_EQ(-1, data.getContextPosition());
    data.setContext("short");
    EXPECT_STREQ("short\n", data.getContext());
    EXPECT_EQ(6, data.getContextPosition());
}

TEST(DuvErrorData, CopyTakesCodesTextPositionAndStatus) {
    DuvClErrorData source;
    source.setCodes(DuvEnReturnCode_Error, DuvEnReasonCode_Io_open_error, DuvEnErrorAction_Rollback);
    source.addMessage(3) << ": a";
    HvkStatus status{};
    status.retcode = 3;
    source.setHvkStatus(status);

    DuvClErrorData copy(source);
    EXPECT_EQ(DuvEnReasonCode_Io_open_error, copy.getReasonCode());
    EXPECT_EQ(DuvEnErrorAction_Rollback, copy.getAction());
    EXPECT_STREQ("File name: a", copy.getContext());
    ASSERT_TRUE(copy.hasHvkStatus());
    EXPECT_EQ(3, copy.getHvkStatus().retcode);
    // The copy writes on at the source's position into its own buffer.
    copy.addMessage(4);
    EXPECT_STREQ("File name: a\nDirectory", copy.getContext());
    // Writing to the copy must leave the source alone, which holds only while each object has its
    // own buffer.
    EXPECT_STREQ("File name: a", source.getContext());

    // A failed source stream counts as position 512.
    DuvClErrorData full;
    full.setContext(std::string(512, 'q').c_str());
    DuvClErrorData copyOfFull(full);
    // The source itself would report -1 here; the copy gets a real position at the end of the
    // room, with the full text kept.
    EXPECT_EQ(512, copyOfFull.getContextPosition());
    EXPECT_EQ(std::string(512, 'q'), copyOfFull.getContext());

    // A source without status record clears the copy's own.
    DuvClErrorData plain;
    // Assignment this time, onto an object that already holds a status with retcode 3. The record
    // stays present and is zeroed, so hasHvkStatus remains true.
    copy = plain;
    ASSERT_TRUE(copy.hasHvkStatus());
    EXPECT_EQ(0, copy.getHvkStatus().retcode);
}

TEST(DuvErrorData, StatusRecordIsClearedWhileReturnCodeIsZero) {
    DuvClErrorData data;
    HvkStatus& first = data.getHvkStatus();
    // Written through the reference while the return code is still Success; the error code has to
    // be set before the next getHvkStatus, or the 9 would be lost.
    first.retcode = 9;
    data.setCodes(DuvEnReturnCode_Error, DuvEnReasonCode_Io_rename_error, DuvEnErrorAction_Inform);
    EXPECT_EQ(9, data.getHvkStatus().retcode);
    data.setReturnCode(DuvEnReturnCode_Success);
    HvkStatus& again = data.getHvkStatus();
    // The record is cleared in place, so a reference taken earlier stays valid but sees its
    // contents reset.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(0, again.retcode);
}

}  // namespace
