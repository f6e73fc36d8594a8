// Console output: the time-stamped message and the progress line on
// standard output, warnings on standard error, each switched by its option
// bit and on without options.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "cnet_console.h"
#include "cnet_seams.h"

namespace {

time_t fixedNow() { return 1700000000; }  // Tue Nov 14 22:13:20 2023 UTC

class Console : public ::testing::Test {
protected:
    // The expected stamps are in UTC, so the zone is set and tzset makes the C library take it
    // over; otherwise the result would depend on the machine's zone.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        CnetSeams seams{nullptr, fixedNow, nullptr, nullptr};
        cnet_SetSeams(&seams);
    }
    void TearDown() override { cnet_SetSeams(nullptr); }
    static HvkCNETOptions flags(uint16_t f) {
        HvkCNETOptions o{};
        o.flags = f;
        return o;
    }
};

// Bit 2 switches messages on; 5 sets the bits 1 and 4 around it and prints nothing. A null or an
// empty path leaves out the path and its colon.
TEST_F(Console, MessagesCarryTheLocalTime) {
    const HvkCNETOptions on = flags(2), off = flags(5);
    testing::internal::CaptureStdout();
    cnet_PrintMessage(nullptr, nullptr, "Regist start...\n");
    cnet_PrintMessage(&on, "/d/def.txt", "Step%d start...\n", 1);
    cnet_PrintMessage(&on, "", "x\n");
    cnet_PrintMessage(&off, nullptr, "hidden\n");
    EXPECT_EQ(
        "Tue Nov 14 22:13:20 2023: Regist start...\n"
        "Tue Nov 14 22:13:20 2023: /d/def.txt: Step1 start...\n"
        "Tue Nov 14 22:13:20 2023: x\n",
        testing::internal::GetCapturedStdout());
}

TEST_F(Console, ProgressLine) {
    const HvkCNETOptions on = flags(2), off = flags(4);
    testing::internal::CaptureStdout();
    cnet_Progress(nullptr, 1, 3);
    // 2000000000 times 100 doesn't fit in 32 bits, so this line fails if the percentage is
    // computed in that width.
    cnet_Progress(&on, 2000000000, 2000000000);
    // A total of 0 must print nothing rather than divide by it.
    cnet_Progress(&on, 5, 0);
    cnet_Progress(&off, 1, 2);
    EXPECT_EQ("          33%\r          100%\r", testing::internal::GetCapturedStdout());
}

// Bit 4 switches warnings on, while 3 leaves it out. Unlike messages, warnings carry no time.
TEST_F(Console, WarningsOnStandardError) {
    const HvkCNETOptions on = flags(4), off = flags(3);
    testing::internal::CaptureStderr();
    cnet_LogMessage(nullptr, "/d/def.txt", "hvkC701W: %s\n", "w");
    cnet_LogMessage(&on, nullptr, "plain\n");
    cnet_LogMessage(&off, "/d/def.txt", "hidden\n");
    EXPECT_EQ("/d/def.txt: hvkC701W: w\nplain\n", testing::internal::GetCapturedStderr());
}

}  // namespace
