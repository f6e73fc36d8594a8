// Diagnostic log records and DIAGLEVEL filtering.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

using hosttest::readFile;
using hosttest::TempInstance;

namespace {
// Logs a label and the number it names. The 2 after the level counts the items, and each item is
// three arguments: kind, size, data. Sizes must have the type `size_t`, as a variadic call does
// not convert a plain `int`. The label has 11 characters, its trailing blank included.
int32_t logReason(uint32_t level, uint32_t reason) {
    uint32_t code = reason;
    return hostLogError(1, 0x1B000403, 0, 35, level, 2, HOST_LOG_LABEL, size_t{11}, "TVX reason ",
                        HOST_LOG_NUMBER, sizeof code, &code);
}
}  // namespace

TEST(HostDiagLog, WritesLabelledItemsOwnerOnly) {
    TempInstance inst;
    ASSERT_EQ(logReason(2, 103), 0);
    const char msg[] = "TVX0103E An internal error occurred.";
    // The size leaves out the terminating zero, which would otherwise end up in the log's text.
    ASSERT_EQ(hostLogError(1, 0x1B000403, 0, 35, 2, 2, HOST_LOG_LABEL, size_t{8}, "Message ", HOST_LOG_TEXT,
                           sizeof msg - 1, msg),
              0);
    // This item has no label before it, so the record names it by its position, "DATA #1".
    unsigned char raw[3] = {1, 0xAB, 0xFF};
    ASSERT_EQ(hostLogError(1, 7, 0, 1, 1, 1, HOST_LOG_HEX, sizeof raw, raw), 0);

    char path[1024];
    ASSERT_EQ(hostDiagLogPath(path, sizeof path), 0);
    struct stat st;
    ASSERT_EQ(::stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string t = readFile(path);
    EXPECT_NE(t.find("LEVEL: Error"), std::string::npos);
    EXPECT_NE(t.find("INSTANCE: TINST"), std::string::npos);
    EXPECT_NE(t.find("function 0x1B000403, probe 35"), std::string::npos);
    // A number appears in decimal and in hex: 103 is 0x67.
    EXPECT_NE(t.find("TVX reason : 103 (0x00000067)"), std::string::npos);
    EXPECT_NE(t.find("Message : TVX0103E An internal error occurred."), std::string::npos);
    EXPECT_NE(t.find("LEVEL: Severe"), std::string::npos);
    EXPECT_NE(t.find("DATA #1 : 01 AB FF"), std::string::npos);
}

TEST(HostDiagLog, DiagLevelFiltersRecords) {
    // A record is written when its level is not above DIAGLEVEL: with the default 3, level 3
    // passes and level 4 does not. At 0 even level 1 is dropped.
    struct Case {
        const char* cfg;
        uint32_t level;
        bool written;
    } cases[] = {
        {"", 3, true},  // default level 3
        {"", 4, false},
        {"DIAGLEVEL = 1\n", 2, false},
        {"DIAGLEVEL = 1\n", 1, true},
        {"64 = 4\n", 4, true},  // by token number
        {"DIAGLEVEL = 0\n", 1, false},
    };
    for (const auto& c : cases) {
        // A new instance for each case starts with an empty log, so what is found there comes from
        // this case's record.
        TempInstance inst(c.cfg);
        // A record that the filter drops still returns 0; callers can't see the difference.
        ASSERT_EQ(logReason(c.level, 5), 0);
        EXPECT_EQ(!readFile(inst.dir() + "/xdqdiag.log").empty(), c.written) << c.cfg << " level " << c.level;
    }
}

TEST(HostDiagLog, NoInstanceIsReported) {
    auto inst = hosttest::getEnv("XDQINSTANCE");
    hosttest::putEnv("XDQINSTANCE", std::nullopt);
    EXPECT_EQ(logReason(2, 1), HOST_RC_NO_INSTANCE);
    hosttest::putEnv("XDQINSTANCE", inst);
}
