// Message texts, SQLSTATEs, and the current entry in the trace and the
// diagnostic log of a private instance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/host.h"
#include "hvkapi.h"
#include "tests/host/host_test_util.h"
#include "tvxerror.h"

namespace {

using hosttest::readFile;
using hosttest::TempInstance;

// Catalogue of this test: 901 "A", 902 "B", 903 "C", 904 "AB", 905 "D%1".
const char* const kCatalogue = TVX_ERROR_TEST_CATALOGUE;

// A record whose entries carry the given message numbers, oldest first.
void fill(TvxError& err, std::initializer_list<int> codes) {
    // Each product error opens a further entry, so the last code in the list becomes the current
    // one. A record holds five entries, and a sixth error would replace the fifth.
    for (int code : codes) err.setTvxError(code, 0x1B000001, 1);
}

TEST(Sqlstate, MapsTheCurrentEntry) {
    // Errors read as 38600 plus the code: 183 gives 38783 and 399 gives 38999, while 400 no longer
    // fits and falls back to 38600. Warnings and informational entries put the code into the last
    // two digits of 01H00, so warning 150 falls back to 01H00 itself.
    const struct {
        const char* name;
        char kind;  // 'N' none, 'W' warning, 'I' informational, 'E' error, 'L' lock error
        // For 'L' this is the lock manager's reason, not an error code: reason 20 is first mapped
        // to error 105 and then to 38705. For 'N' no setter runs and the value is unused.
        int32_t code;
        const char* state;
    } cases[] = {
        {"fresh record", 'N', 1, "00000"},  {"warning 7", 'W', 7, "01H07"},
        {"warning 150", 'W', 150, "01H00"}, {"informational 3", 'I', 3, "01H03"},
        {"error 183", 'E', 183, "38783"},   {"error 400", 'E', 400, "38600"},
        {"error 399", 'E', 399, "38999"},   {"lock reason 20 (105)", 'L', 20, "38705"},
    };
    for (const auto& c : cases) {
        TvxError err;
        const TVXLM_LOCK_ERROR lock = {c.code, 0};
        if (c.kind == 'W') TvxErrorSetTvxWarning(c.code, 1, 1, &err.ivErrorInfo);
        if (c.kind == 'I') TvxErrorSetTvxInformational(c.code, 1, 1, &err.ivErrorInfo);
        if (c.kind == 'E') err.setTvxError(c.code, 1, 1);
        if (c.kind == 'L') TvxErrorSetLockMgrError(&lock, 1, 1, &err.ivErrorInfo);
        char state[6];
        // The state needs five characters and a terminator, which is the whole buffer. The fill
        // makes sure that the zero byte at the end was written by the call.
        std::memset(state, 'x', sizeof state);
        EXPECT_EQ(TvxErrorMapToSQLSTATE(&err.ivErrorInfo, state, sizeof state), state);
        EXPECT_STREQ(state, c.state) << c.name;
    }
    TvxError err;
    err.setTvxError(183, 1, 1);
    // Room for three characters and the terminator: 38783 is cut to 387 instead of running over
    // the end.
    char small[4];
    TvxErrorMapToSQLSTATE(&err.ivErrorInfo, small, sizeof small);
    EXPECT_STREQ(small, "387");
}

TEST(MessageWalk, OrdersAndSeparators) {
    TvxError err;
    fill(err, {901, 902, 903});
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    // The last argument is the order: false walks from the newest entry to the oldest, true the
    // other way. The result 5 is three one-letter texts and two line feeds, without the
    // terminator.
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false), 5u);
    // Six bytes are compared, one more than the result, so that the terminator is checked too.
    EXPECT_EQ(std::string(buffer, 6), std::string("C\nB\nA\0", 6));
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, true), 5u);
    EXPECT_EQ(std::string(buffer, 6), std::string("A\nB\nC\0", 6));
    // This form and the code page form below put nothing between the texts and start with the
    // newest entry, hence 3 and not 5.
    EXPECT_EQ(TvxErrorGenerateMessageNoConv(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer), 3u);
    EXPECT_STREQ(buffer, "CBA");
    EXPECT_EQ(TvxErrorGenerateMessageWithCodepage(kCatalogue, &err.ivErrorInfo, 819, sizeof buffer, buffer),
              3u);
    EXPECT_STREQ(buffer, "CBA");
}

TEST(MessageWalk, ShortBuffers) {
    TvxError err;
    fill(err, {904, 903});  // older "AB", newest "C"
    char buffer[3];
    // The full text "C\nAB" needs four characters and a terminator. Three bytes hold "C\n" and the
    // zero byte, and the result is then the buffer size, 3, not the two characters stored.
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false), 3u);
    EXPECT_EQ(std::string(buffer, 3), std::string("C\n\0", 3));
    char two[2];
    // The same rule without separators: of "CAB" only "C" and the terminator fit, and the result
    // is the buffer size, 2.
    EXPECT_EQ(TvxErrorGenerateMessageNoConv(kCatalogue, &err.ivErrorInfo, sizeof two, two), 2u);
    EXPECT_EQ(std::string(two, 2), std::string("C\0", 2));
}

TEST(MessageWalk, InsertsFillTheText) {
    TvxError err;
    err.setTvxError(905, 1, 1);
    err.addMsgParameter("xyz");
    char buffer[32];
    // The first insert takes the place of %1 in "D%1", so the length is one plus the three
    // characters of "xyz".
    EXPECT_EQ(TvxErrorGenerateMessageNoConv(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer), 4u);
    EXPECT_STREQ(buffer, "Dxyz");
}

class Utf8Mode : public ::testing::Test {
protected:
    // Code page 819 fixes what the byte E9 in the inserts means, whatever locale the test runs in.
    void SetUp() override { ::setenv("XDQCODEPAGE", "819", 1); }
    void TearDown() override {
        // The switch and the allocation failure outlive a test body, also one that ends early, so
        // both are put back here for the tests that follow.
        TvxError::cvGenerateMessageInUTF8 = false;
        ::unsetenv("XDQCODEPAGE");
        hostMemSetFailAfter(-1);
    }
};

TEST_F(Utf8Mode, TextsArriveInUtf8AndTheWorkBlockIsFreed) {
    TvxError err;
    err.setTvxError(905, 1, 1);
    err.addMsgParameter("\xE9");  // e acute in code page 819
    err.setTvxError(901, 1, 1);
    TvxError::cvGenerateMessageInUTF8 = true;
    // Counted after the record is filled, so that only blocks taken by the message call can change
    // the number.
    const int64_t blocks = hostMemBlocksInUse();
    char buffer[32];
    // The result counts bytes, not characters: "A", the line feed, "D" and the two bytes C3 A9
    // make 5.
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false), 5u);
    EXPECT_STREQ(buffer, "A\nD\xC3\xA9");
    EXPECT_EQ(hostMemBlocksInUse(), blocks);

    std::memset(buffer, 'x', sizeof buffer);
    // From here the next allocation fails. The conversion cannot get its work block, so the call
    // answers 0 and leaves the buffer as it was, which the 'x' shows.
    hostMemSetFailAfter(0);
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false), 0u);
    EXPECT_EQ(buffer[0], 'x');
}

// The switch belongs to the thread that sets it: a thread that asks for
// UTF-8 leaves the texts of every other thread in the process's code page.
TEST_F(Utf8Mode, TheSwitchIsTheThreadsOwn) {
    TvxError err;
    err.setTvxError(905, 1, 1);
    err.addMsgParameter("\xE9");
    std::string other;
    // The record is shared by reference without a lock; the join directly after the lambda keeps
    // the two threads from using it at the same time.
    std::thread([&] {
        TvxError::cvGenerateMessageInUTF8 = true;
        char buffer[32];
        TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false);
        // Copied into a string of the outer function, because the buffer ends with the thread.
        other = buffer;
    }).join();
    EXPECT_EQ(other, "D\xC3\xA9");
    EXPECT_FALSE(TvxError::cvGenerateMessageInUTF8);
    char buffer[32];
    // The same record read here stays in code page 819, where the accented letter is one byte: 2
    // bytes instead of 3.
    EXPECT_EQ(TvxErrorGenerateMessage(kCatalogue, &err.ivErrorInfo, sizeof buffer, buffer, false), 2u);
    EXPECT_STREQ(buffer, "D\xE9");
}

// A private instance whose trace and log are read back.
class TraceAndLog : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
        // Starts with tracing off, so a test that wants trace records sets the mask itself.
        hostTraceSetMask(0);
    }
    void TearDown() override { hostTraceSetMask(0); }

    static std::string tracePath() {
        char path[1024] = {0};
        hostTraceFilePath(path, sizeof path);
        return path;
    }
    static std::string logPath() {
        char path[1024] = {0};
        hostDiagLogPath(path, sizeof path);
        return path;
    }

    // As a member it is built before SetUp and removed after TearDown, so the instance exists
    // during both.
    TempInstance m_instance{"DIAGLEVEL = 3\n"};
};

TEST_F(TraceAndLog, SilentWithMaskZeroAndNoLog) {
    TvxError err;
    err.setTvxError(105, 0x1B000062, 3);
    err.addMsgParameter("insert");
    // The trace file may already hold text, so it is compared with its earlier content, whereas
    // the log has to be empty.
    const std::string traceBefore = readFile(tracePath());
    EXPECT_EQ(err.trace(false), 0u);
    EXPECT_EQ(readFile(tracePath()), traceBefore);
    EXPECT_EQ(readFile(logPath()), "");
}

TEST_F(TraceAndLog, WritesTheItemsOfTheCurrentEntry) {
    TvxError err;
    const TVXLM_LOCK_ERROR lock = {20, 33};
    TvxErrorSetLockMgrError(&lock, 0x1B000062, 3, &err.ivErrorInfo);
    err.addTrace(std::string("lock trace text"));
    // Set only after the record is filled, so that the setters add nothing to the trace that is
    // examined.
    ASSERT_EQ(hostTraceSetMask(0x20000), 0);
    const std::string before = readFile(tracePath());
    EXPECT_EQ(err.trace(true), 0u);
    // Only what was appended since the snapshot is searched.
    const std::string trace = readFile(tracePath()).substr(before.size());
    EXPECT_NE(trace.find("DATA  0x1B000062 point=3"), std::string::npos) << trace;
    EXPECT_NE(trace.find("text=\"lock trace text\""), std::string::npos) << trace;
    // The data items are the integers' bytes in memory order, lowest byte first: 20 is 0x14 and 33
    // is 0x21.
    EXPECT_NE(trace.find("#1 len=4 hex=14000000"), std::string::npos) << trace;  // the reason code 20
    EXPECT_NE(trace.find("#2 len=4 hex=21000000"), std::string::npos) << trace;  // the system code 33

    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("LEVEL: Error"), std::string::npos) << log;
    EXPECT_NE(log.find("function 0x1B000062, probe 3"), std::string::npos) << log;
    // The log shows the mapped product error, 105, while the lock manager's own reason 20 appears
    // among its data below.
    EXPECT_NE(log.find("TVX reason : 105"), std::string::npos) << log;
    EXPECT_NE(log.find("Message : TVX0105E"), std::string::npos) << log;
    EXPECT_NE(log.find("Lock-Mgr data : 20"), std::string::npos) << log;
    EXPECT_NE(log.find("Lock-Mgr data : 33"), std::string::npos) << log;
}

TEST_F(TraceAndLog, EngineEntryLogsItsCodes) {
    HvkStatus status{};
    status.retcode = 11;
    status.errcode = 4;
    TvxError err;
    TvxErrorSetHVKError(&status, 0x1B000063, 2, &err.ivErrorInfo);
    // The mask is still 0 here: the argument true is enough for the log entry, independent of the
    // trace.
    err.trace(true);
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("TVX reason : 103"), std::string::npos) << log;
    // Function 99 is the low part of 0x1B000063, and the point is the reason 2 given to the
    // setter.
    EXPECT_NE(log.find("Message : TVX0103E An internal error occurred in function 99 at point 2."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("HVK data : 11"), std::string::npos) << log;
    EXPECT_NE(log.find("HVK data : 4"), std::string::npos) << log;
}

}  // namespace
