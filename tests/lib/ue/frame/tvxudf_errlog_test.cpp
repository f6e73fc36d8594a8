// The diagnostic log's gate of the search functions' failures: a failure
// is logged the first time it shows in a minute, at most
// kTvxLoggedPerMinute failures a minute.
#include <gtest/gtest.h>

#include "tvxudf_errlog.h"

namespace {

using Failure = TvxLogGate::Failure;

const Failure kSyntax{TVX_ERROR_TVX, 157, 0x1B001104, 2};

TEST(LogGate, AFailureIsLoggedOnceAMinute) {
    TvxLogGate gate;
    const struct {
        Failure failure;
        int64_t minute;
        bool logged;
    } steps[] = {
        {kSyntax, 7, true},
        {kSyntax, 7, false},
        // each field tells failures apart
        {{TVX_ERROR_TVX, 158, 0x1B001104, 2}, 7, true},
        {{TVX_ERROR_TVX, 157, 0x1B001103, 2}, 7, true},
        {{TVX_ERROR_TVX, 157, 0x1B001104, 3}, 7, true},
        {{TVX_ERROR_HVK, 157, 0x1B001104, 2}, 7, true},
        {{TVX_ERROR_TVX, 158, 0x1B001104, 2}, 7, false},
        // the next minute logs each again
        {kSyntax, 8, true},
        {kSyntax, 8, false},
        {{TVX_ERROR_TVX, 158, 0x1B001104, 2}, 8, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << s.failure.code << "/" << s.failure.reason << " in " << s.minute);
        EXPECT_EQ(gate.admits(s.failure, s.minute), s.logged);
    }
}

TEST(LogGate, AMinuteLogsABoundedNumberOfFailures) {
    TvxLogGate gate;
    for (int minute = 1; minute <= 3; ++minute) {
        int logged = 0;
        for (uint64_t reason = 0; reason < 1000; ++reason)
            logged += gate.admits({TVX_ERROR_TVX, 103, 0x1B001210, reason}, minute) ? 1 : 0;
        EXPECT_EQ(logged, kTvxLoggedPerMinute) << "minute " << minute;
    }
}

}  // namespace
