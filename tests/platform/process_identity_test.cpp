// Process identity: a start time's stamp at a record's width, and what the
// id and the stamp together tell of a recorded process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "win/win_process.h"

extern char** environ;

namespace {

// A child that runs until it is killed, and whether it has been reaped.
struct Child {
    // 0 means there is no child, either because the spawn failed or because it has been reaped.
    // The guard in reap() relies on this, since kill with pid 0 would signal the test's whole
    // process group.
    pid_t pid = 0;
    Child() {
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
        if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, argv, environ) != 0) pid = 0;
    }
    // Safe to call twice: the destructor calls it again after an explicit call, and the cleared
    // pid keeps it from signalling an id the system may have given to another process.
    void reap() {
        if (pid == 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waiting frees the id; a kill alone would leave a zombie that still holds it.
        waitpid(pid, &status, 0);
        pid = 0;
    }
    ~Child() { reap(); }
};

TEST(ProcessIdentity, TheStampAtAWidth) {
    struct Case {
        uint64_t start;
        unsigned bits;
        uint64_t stamp;
    };
    // A stamp is the low bits of the start, but 0 is kept for a start not known. 0x120000 at 16
    // bits would leave 0, so 1 is expected instead. A width above 64, such as 99, keeps the whole
    // value.
    const Case cases[] = {
        {0, 16, 0},  // not known: the one start that stamps as 0
        {0, 64, 0},
        {0x123456789AULL, 16, 0x789A},
        {0x123456789AULL, 24, 0x56789A},
        {0x123456789AULL, 64, 0x123456789AULL},
        {0x120000, 16, 1},  // lowest bits all 0
        {0x1000000, 24, 1},
        {1, 24, 1},
        {0xFFFF, 16, 0xFFFF},
        {0x123456789AULL, 0, 0x123456789AULL},  // 0 bits counts as 64
        {0x123456789AULL, 99, 0x123456789AULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winStartStamp(c.start, c.bits), c.stamp)
            << std::hex << c.start << " at " << std::dec << c.bits;
}

TEST(ProcessIdentity, TheIdAndTheStampTogether) {
    const uint32_t self = static_cast<uint32_t>(getpid());
    const uint64_t start = winCurrentProcessStartTime();
    ASSERT_NE(start, 0u);
    EXPECT_EQ(winProcessStartTime(self), start);

    Child zombie;
    ASSERT_NE(zombie.pid, 0);
    const uint32_t child = static_cast<uint32_t>(zombie.pid);
    // Read while the child still runs, because the case table needs this start after the kill.
    const uint64_t childStart = winProcessStartTime(child);
    ASSERT_NE(childStart, 0u);
    // The signal takes effect some time after kill returns, hence the polling below, up to 20000
    // sleeps of 1 ms.
    ASSERT_EQ(::kill(zombie.pid, SIGKILL), 0);
    // Killed but not reaped: a zombie, whose start can no longer be read.
    for (int wait = 0; wait < 20000 && winProcessStartTime(child) != 0; ++wait) usleep(1000);
    ASSERT_EQ(winProcessStartTime(child), 0u);
    // Started while the zombie still holds its id, so the two children have different ids.
    Child reaped;
    const uint32_t gone = static_cast<uint32_t>(reaped.pid);
    ASSERT_NE(gone, 0u);
    const uint64_t goneStart = winProcessStartTime(gone);
    reaped.reap();

    struct Case {
        const char* what;
        uint32_t id;
        uint64_t stamp;
        unsigned bits;
        int fate;
    };
    // A stamp of 0 leaves only the id to decide: self runs, gone has ended. INT_MAX + 1 is
    // 2147483648, beyond what a positive pid_t holds, so its fate is unknown rather than ended.
    const Case cases[] = {
        {"this process", self, winStartStamp(start, 64), 64, WIN_PROCESS_RUNS},
        {"low bits only", self, winStartStamp(start, 16), 16, WIN_PROCESS_RUNS},
        {"24 bits", self, winStartStamp(start, 24), 24, WIN_PROCESS_RUNS},
        {"another start: the id given again", self, start + 1, 64, WIN_PROCESS_ENDED},
        {"another start at 16 bits", self, winStartStamp(start + 1, 16), 16, WIN_PROCESS_ENDED},
        {"no start recorded: the id runs", self, 0, 24, WIN_PROCESS_RUNS},
        {"a zombie has ended", child, winStartStamp(childStart, 64), 64, WIN_PROCESS_ENDED},
        {"an ended process", gone, winStartStamp(goneStart, 24), 24, WIN_PROCESS_ENDED},
        {"no start recorded: no process holds the id", gone, 0, 24, WIN_PROCESS_ENDED},
        {"id 0", 0, winStartStamp(start, 64), 64, WIN_PROCESS_UNKNOWN},
        {"no process id so large", static_cast<uint32_t>(INT_MAX) + 1, 1, 64, WIN_PROCESS_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(winProcessFate(c.id, c.stamp, c.bits), c.fate) << c.what;
}

}  // namespace
