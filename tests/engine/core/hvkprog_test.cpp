/*
 * Drives the progress display and the timing report with a clock set by hand, so the seconds are
 * exact. The time between two displayed calls is charged to the phase named by the earlier one:
 * "sort" at 1010 and "write" at 1013 give Sort1 3 seconds.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/hvkprog.h"
#include "engine/core/hvkseam.h"

namespace {

class ProgressTest : public ::testing::Test {
protected:
    // The clock is global, so it is reset here to keep the fake one out of later tests.
    void TearDown() override { hvk_SetClock(nullptr); }
};

time_t g_now = 0;
time_t fakeNow() { return g_now; }

TEST_F(ProgressTest, ProgressAndTimingReport) {
    hvk_SetClock(fakeNow);
    HvkTiming t{};
    g_now = 1000;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1000, hvk_ShowProgress(&t, "start", 1, 'O', 'D'));
    g_now = 1010;
    hvk_ShowProgress(&t, "sort", 2, 'O', 'D');
    g_now = 1013;
    hvk_ShowProgress(&t, "write", 4, 'O', 'D');
    g_now = 1020;
    hvk_ShowProgress(&t, "done", 1, 'O', 'D');
    hvk_ShowProgress(&t, "quiet", 3, 'O', 'N');  // not displayed: nothing counted
    hvk_PrintTiming(&t, 'D');
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string("startsortwritedone") +
                  "\n-----------------------------------------------------------------------\n"
                  "Sort1                             3 (sec)\n"
                  "Sort2                             0 (sec)\n"
                  "Write                             7 (sec)\n"
                  "Other(including caller's time)   10 (sec)\n"
                  "Total                            20 (sec)\n",
              out);
    EXPECT_EQ(10, t.phase[0]);
    // The first report had no Merge line, as that phase was zero; a nonzero value makes it appear.
    t.phase[4] = 5;
    testing::internal::CaptureStdout();
    hvk_PrintTiming(&t, 'D');
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("Merge                             5 (sec)\n"));
}

}  // namespace
