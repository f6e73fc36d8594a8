/*
 * Checks the exact text that a failed assertion writes to standard error and that the process then
 * ends by SIGABRT. The fixture fixes the process ID and switches the extra notice off, so the
 * expected strings are constant; the last test changes that switch itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/win/win_kernel.h"
#include "zol_assert.h"

namespace {

uint32_t fakePid() { return 4321; }

const std::string kTail =
    "\n***             LINE: 7\n***           MODULE: mod.cpp\n***       PROCESS ID: 4321\n\n\n";
const std::string kNotice = "Internal error occured: Assertion failed!: ";

class AssertReport : public ::testing::Test {
protected:
    void SetUp() override {
        // The threadsafe style starts the test binary anew for each death test, so the child runs
        // SetUp too and gets the same fake process ID and variable.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        winSetProcessIdSource(fakePid);
        setenv("ZOL_NO_ASSERT_POPUP", "yes", 1);
    }
    void TearDown() override {
        winSetProcessIdSource(nullptr);
        unsetenv("ZOL_NO_ASSERT_POPUP");
    }
};

TEST_F(AssertReport, PlainConditionAndAbnormalEnd) {
    EXPECT_EXIT(zol__assert("p != 0", "mod.cpp", 7), ::testing::KilledBySignal(SIGABRT),
                ::testing::Eq("\n*** INTERNAL ERROR OCCURED ***\n*** ASSERTION FAILED: p != 0" + kTail));
}

TEST_F(AssertReport, MessageAndFunctionLines) {
    EXPECT_EXIT(
        zol__assert_msg("n < 3", "mod.cpp", 7, "f()", "bad count"), ::testing::KilledBySignal(SIGABRT),
        ::testing::Eq("\n*** INTERNAL ERROR OCCURED ***\n*** bad count ***\n***         FUNCTION: f()\n"
                      "*** ASSERTION FAILED: n < 3" +
                      kTail));
    // A null message drops the function line as well, although "f()" is passed.
    EXPECT_EXIT(zol__assert_msg("n < 3", "mod.cpp", 7, "f()", nullptr), ::testing::KilledBySignal(SIGABRT),
                ::testing::Eq("\n*** INTERNAL ERROR OCCURED ***\n*** ASSERTION FAILED: n < 3" + kTail));
}

TEST_F(AssertReport, NoticeUnlessTheSwitchIsEnabled) {
    const std::string report = "\n*** INTERNAL ERROR OCCURED ***\n*** ASSERTION FAILED: c" + kTail;
    // The notice repeats the report on one line: inner line ends become single blanks, the outer
    // ones go, and one "\n" closes it.
    const std::string notice =
        kNotice +
        "*** INTERNAL ERROR OCCURED *** *** ASSERTION FAILED: c ***             LINE: 7 "
        "***           MODULE: mod.cpp ***       PROCESS ID: 4321\n";
    // "0", "no" and an unset variable leave the notice on; "yes" from SetUp and "ON" below
    // suppress it.
    const char* shown[] = {"0", "no", nullptr};
    for (const char* value : shown) {
        if (value != nullptr)
            setenv("ZOL_NO_ASSERT_POPUP", value, 1);
        else
            unsetenv("ZOL_NO_ASSERT_POPUP");
        EXPECT_EXIT(zol__assert("c", "mod.cpp", 7), ::testing::KilledBySignal(SIGABRT),
                    ::testing::Eq(report + notice))
            << (value != nullptr ? value : "unset");
    }
    setenv("ZOL_NO_ASSERT_POPUP", "ON", 1);
    EXPECT_EXIT(zol__assert("c", "mod.cpp", 7), ::testing::KilledBySignal(SIGABRT), ::testing::Eq(report));
}

}  // namespace
