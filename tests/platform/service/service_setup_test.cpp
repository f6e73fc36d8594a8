// What lies around the manager: the kit's instance names, which service
// names spell, and the wall clock that tests can move.
#include <sys/stat.h>

#include <ctime>

#include "tests/platform/service/service_test_util.h"
#include "tests/support/child_process.h"
#include "win/win_kernel.h"

namespace {

using tvxtest::ChildProcess;

// Runs the kit's create command on unacceptable instance names, expecting a failing exit, a
// message and no root folder, then compares winWallClock() with time() under several values of
// XDQ_TEST_CLOCK_OFFSET. Neither test uses the service fixture.
TEST(KitInstanceName, CreateRefusesANameTheHostWouldNotGiveAndMakesNothing) {
    tvxtest::ScratchDir scratch("tvxsvckit");
    const std::string root = scratch.file("root");
    for (const char* name : {"inst1", "Inst1", "INSTa", "1INST", "_INST", "INST12345", "INST-1"}) {
        // Error output is joined to standard output so that line() can read the message from
        // either. The values go in as shell arguments, so they need no quoting of their own.
        ChildProcess kit("/bin/bash",
                         {"-c", "\"$0\" create \"$1\" --instance \"$2\" 2>&1", TVX_TEST_KIT, root, name});
        const std::string message = kit.line();
        EXPECT_NE(kit.wait(), 0) << name;
        EXPECT_NE(message.find("instance name"), std::string::npos) << name << ": " << message;
        struct stat st;
        EXPECT_NE(stat(root.c_str(), &st), 0) << name;
    }
}

TEST(WallClock, MovesByTheTestOffsetInABuildWithTheTestClock) {
#ifdef TVX_TEST_CLOCK
    const int64_t shift = 1;
#else
    const int64_t shift = 0;
#endif
    // An offset must be a number to its end: "12x" counts as none, not as 12. Without the test
    // clock shift is 0, so each case expects real time.
    const struct {
        const char* offset;
        int64_t seconds;
    } cases[] = {{"3600", 3600 * shift},
                 {"-86400", -86400 * shift},
                 {"+60", 60 * shift},
                 {"", 0},
                 {"12x", 0},
                 {"x", 0}};
    for (const auto& c : cases) {
        setenv("XDQ_TEST_CLOCK_OFFSET", c.offset, 1);
        const int64_t before = static_cast<int64_t>(time(nullptr));
        const int64_t clock = winWallClock();
        const int64_t after = static_cast<int64_t>(time(nullptr));
        EXPECT_GE(clock, before + c.seconds) << c.offset;
        EXPECT_LE(clock, after + c.seconds) << c.offset;
    }
    // Unset is a case of its own, apart from the empty value above.
    unsetenv("XDQ_TEST_CLOCK_OFFSET");
    const int64_t before = static_cast<int64_t>(time(nullptr));
    EXPECT_GE(winWallClock(), before);
}

}  // namespace
