// Processes (posix_spawn, with and without waiting) and threads.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <atomic>

// Backslashes count only before a quote: a\\b keeps both, while in "a\\" the pair becomes one and
// the quote closes. A doubled quote inside quotes gives one quote, an empty pair gives an empty
// argument, and quotes within a word join its parts.
TEST(HostProcess, CommandLineSplitsByWindowsRules) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"x\"y z\"w", {"xy zw"}},
    };
    for (const auto& c : cases) EXPECT_EQ(hostSplitCommandLine(c.line), c.args) << c.line;
}

TEST(HostProcess, WaitsAndReturnsTheExitCode) {
    // Argument block: each argument zero-terminated, an empty one closes it.
    const char block[] = "-c\0exit 7\0";
    // The literal's own NUL after the written one is the empty argument that ends the block.
    // ARGS_BY_MODE reads a block here, where the caller waits, and a command line in the NOWAIT
    // test below.
    HostProcessParam p{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>("/bin/sh"),
                       reinterpret_cast<uint64_t>(block), HOST_PROCESS_ARGS_BY_MODE, HOST_PROCESS_WAIT};
    HostProcess proc;
    // Starts at 9, so that both values checked below must have been written by create.
    HostProcessStatus st{9, 9};
    uint32_t pid = 0;
    ASSERT_EQ(proc.create(&p, &pid, &st), 0);
    EXPECT_NE(pid, 0u);
    EXPECT_EQ(st.state, static_cast<uint32_t>(HOST_PROCESS_EXITED));
    EXPECT_EQ(st.exitCode, 7u);
}

TEST(HostProcess, StartsWithoutWaitingAndCanBeWaitedForLater) {
    hosttest::TempInstance inst;
    std::string out = inst.dir() + "/child.out";
    // Splits into -c, the script, prog and a b. The shell takes the last two as $0 and $1, so the
    // file shows how the arguments arrived.
    std::string line = "-c \"echo \\\"$0 $1\\\" > '" + out + "'\" prog \"a b\"";
    HostProcessParam p{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>("/bin/sh"),
                       reinterpret_cast<uint64_t>(line.c_str()), HOST_PROCESS_ARGS_BY_MODE,
                       HOST_PROCESS_NOWAIT};
    HostProcess proc;
    HostProcessStatus st{};
    uint32_t pid = 0;
    ASSERT_EQ(proc.create(&p, &pid, &st), 0);
    EXPECT_EQ(st.state, static_cast<uint32_t>(HOST_PROCESS_RUNNING));
    ASSERT_EQ(proc.wait(&st), 0);
    EXPECT_EQ(st.exitCode, 0u);
    // No shell ever sees the argument text: "a b" arrives as one argument.
    EXPECT_EQ(hosttest::readFile(out), "prog a b\n");
    // The first wait has collected the child, so a second one is refused.
    EXPECT_EQ(proc.wait(&st), HOST_RC_BAD_ARGUMENT);
}

TEST(HostProcess, FailuresAreReported) {
    HostProcess proc;
    HostProcessStatus st{};
    // Not zero, to show that a failed create clears it.
    uint32_t pid = 5;
    HostProcessParam missing{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>("/nonexistent/prog"), 0,
                             HOST_PROCESS_ARGS_BY_MODE, HOST_PROCESS_WAIT};
    EXPECT_EQ(proc.create(&missing, &pid, &st), HOST_RC_NOT_FOUND);
    EXPECT_EQ(pid, 0u);
    HostProcessParam badVersion{1, reinterpret_cast<uint64_t>("/bin/true"), 0, 0, HOST_PROCESS_WAIT};
    EXPECT_EQ(proc.create(&badVersion, &pid, &st), HOST_RC_BAD_ARGUMENT);
    // The shell puts its own process id for $$ and kills itself. The signal shows in the state,
    // and the exit code is 128 plus the signal number, 137 here.
    HostProcessParam killed{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>("/bin/sh"),
                            reinterpret_cast<uint64_t>("-c\0kill -9 $$\0"), HOST_PROCESS_ARGS_BLOCK,
                            HOST_PROCESS_WAIT};
    ASSERT_EQ(proc.create(&killed, &pid, &st), 0);
    EXPECT_EQ(st.state, static_cast<uint32_t>(HOST_PROCESS_SIGNALED));
    EXPECT_EQ(st.exitCode, 128u + 9u);
}

TEST(HostThread, RunsTheBodyAndReturnsItsResult) {
    std::atomic<int> ran{0};
    HostThreadParam tp{HOST_INTERFACE_VERSION, 1, 0, 0};
    HostThread t;
    uint64_t id = 0;
    // The body gets its data through the pointer alone. ran lives on this stack, so the thread
    // must be waited for before the test ends.
    ASSERT_EQ(t.create(
                  [](void* a) -> uint32_t {
                      static_cast<std::atomic<int>*>(a)->store(1);
                      return 42;
                  },
                  &ran, &tp, &id),
              0);
    EXPECT_NE(id, 0u);
    uint32_t result = 0;
    ASSERT_EQ(t.wait(&result), 0);
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(ran.load(), 1);
    // The result can be fetched once; close still succeeds after that.
    EXPECT_EQ(t.wait(), HOST_RC_BAD_ARGUMENT);
    EXPECT_EQ(t.close(), 0);
}
