/*
 * Checks how process objects build, quote and split command lines, and then how they launch and
 * kill real child processes. The text tests build a line, compare its exact spelling and split it
 * again with winCommandLineToArgv, so quoting and splitting are held to be inverse. The launch
 * tests run a helper whose first argument is its exit code; "--dump" and "--pause" make it record
 * its arguments or stay alive. What getResult() holds depends on the launch: an exit code, a
 * process id or, after a failure, an errno value.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/win_process.h"
#include "tests/support/read_file.h"
#include "zol_process.h"

namespace {

// The words are copied into strings before winFreeArgv releases the array, so the result does not
// depend on it. A count of 0 gives an empty vector, as the empty line in SplitRules expects.
std::vector<std::string> splitBack(const char* line) {
    int argc = 0;
    char** argv = winCommandLineToArgv(line, &argc);
    std::vector<std::string> words(argv, argv + argc);
    winFreeArgv(argv);
    return words;
}

// A NUL closes a word rather than separating two, so "a\0\0b\0" gives "a", "" and "b": empty
// arguments survive and the last NUL adds no extra word.
std::vector<std::string> nulSeparated(const std::string& data) {
    std::vector<std::string> words;
    for (size_t at = 0; at < data.size();) {
        size_t end = data.find('\0', at);
        words.push_back(data.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

using tvxtest::readFile;

TEST(CommandLine, QuotingAndNumbers) {
    ZolClExeFile exe{ZolClFilename("/opt/Program Files/t/x")};
    ZolClNewSyncProcess p(exe);
    // The program itself counts as the first argument.
    EXPECT_EQ(p.getArgumentCount(), 1);
    p.addArgument("-f");
    p.addArgument("a text");
    p.addArgument(static_cast<int32_t>(42));
    EXPECT_STREQ(p.getCommandLine(), "\"/opt/Program Files/t/x\" -f \"a text\" 42");

    const struct {
        const char* arg;
        const char* written;
    } cases[] = {
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        ZolClNewSyncProcess one(exe);
        one.addArgument(c.arg);
        EXPECT_EQ(std::string(one.getCommandLine()), std::string("\"/opt/Program Files/t/x\" ") + c.written);
        EXPECT_EQ(one.getArgumentCount(), 2);
        EXPECT_EQ(splitBack(one.getCommandLine()),
                  (std::vector<std::string>{"/opt/Program Files/t/x", c.arg}))
            << c.arg;
    }

    ZolClNewAsyncProcess n(exe);
    n.addArgument(static_cast<int32_t>(-5));
    // Above the int32_t range, so this has to be written as unsigned; treated as signed it would
    // come out as -1.
    n.addArgument(4294967295u);
    n.addArgument(static_cast<const char*>(nullptr));
    EXPECT_EQ(n.getArgumentCount(), 3) << "a null text does not count";
    EXPECT_STREQ(n.getCommandLine(), "\"/opt/Program Files/t/x\" -5 4294967295");
}

// An even run of backslashes before a quote is halved and the quote still groups, as in a\\"b c"
// giving a\b c; an odd run makes the quote literal. A closing quote does not end the word, so "a
// b"c is one word.
TEST(CommandLine, SplitRules) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"  a\tb  ", {"a", "b"}},
        {"\"a b\"c d", {"a bc", "d"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitBack(c.line), c.words) << c.line;
}

TEST(Processes, SyncLaunchGivesTheExitCode) {
    ZolClExeFile helper{ZolClFilename(ZOLT_HELPER)};
    ZolClNewSyncProcess p(helper);
    p.addArgument(static_cast<int32_t>(3));
    EXPECT_TRUE(p.launch());
    EXPECT_EQ(p.getResult(), 3u);
    EXPECT_EQ(p.getError().ulErrorId, 0u);

    // The same command line again; later arguments are not part of it.
    std::string before = p.getCommandLine();
    p.addArgument("--pause");
    EXPECT_EQ(p.getCommandLine(), before);
    // Had the late "--pause" been taken in, the helper would get it here, and this launch waits
    // for its exit.
    EXPECT_TRUE(p.launch());
    EXPECT_EQ(p.getResult(), 3u);
}

TEST(Processes, ArgumentsArriveIntact) {
    std::string dump = "/tmp/zolargs." + std::to_string(getpid());
    const std::vector<std::string> args = {"a b",       "say \"hi\" now",  "",     "C:\\my dir\\",
                                           "tab\there", "back\\\\slash\\", "\\\"", "plain"};
    ZolClExeFile helper{ZolClFilename("zoltesthelper")};
    ZolClNewSyncProcess p(helper);
    p.addArgument(static_cast<int32_t>(0));
    p.addArgument("--dump");
    p.addArgument(dump.c_str());
    for (const auto& a : args) p.addArgument(a.c_str());
    ASSERT_TRUE(p.launch());
    EXPECT_EQ(p.getResult(), 0u);
    EXPECT_EQ(nulSeparated(readFile(dump)), args);
    std::remove(dump.c_str());
}

TEST(Processes, MissingProgramFails) {
    ZolClExeFile missing{ZolClFilename("/nowhere/prog")};
    ZolClNewSyncProcess sync(missing);
    EXPECT_FALSE(sync.launch());
    // After a failed launch the result is the errno value, so a caller must look at the return
    // value of launch() before reading it.
    EXPECT_EQ(sync.getResult(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(sync.getError().ulErrorId, static_cast<uint32_t>(ZOL_PROCESS_COULD_NOT_LAUNCH));
    EXPECT_EQ(sync.getError().enErrorClass, ZOL_EC_UNKNOWN_PROCESS);

    ZolClExeFile bare{ZolClFilename("nosuchprogzz")};
    ZolClNewAsyncProcess async(bare);
    EXPECT_FALSE(async.launch());
    EXPECT_EQ(async.getResult(), static_cast<uint32_t>(ENOENT));
}

TEST(Processes, AsyncLaunchAndKill) {
    ZolClExeFile helper{ZolClFilename(ZOLT_HELPER)};
    ZolClNewAsyncProcess p(helper);
    p.addArgument(static_cast<int32_t>(0));
    p.addArgument("--pause");
    ASSERT_TRUE(p.launch());
    uint32_t pid = p.getResult();
    ASSERT_GT(pid, 0u);
    // Our child (its command line is only readable once its exec is done).
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    // The newline and tab around the number keep a process id such as 12 from matching 123.
    EXPECT_NE(status.find("\nPPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos) << status;

    ZolClProcess child(pid);
    EXPECT_TRUE(child.kill());
    EXPECT_EQ(child.getError().ulErrorId, 0u);
    // Signal 0 only probes. A killed but unreaped child would still be found, so ESRCH shows that
    // kill() also waited for it.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1) << "gone and reaped";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(child.kill()) << "a process that no longer exists";

    // To the system call, 0 means the caller's process group, and 0xFFFFFFFF cast to pid_t is -1,
    // every process it may signal. Both calls must report success and leave this process running.
    EXPECT_TRUE(ZolClProcess(0).kill()) << "never the process group";
    EXPECT_TRUE(ZolClProcess(0xFFFFFFFFu).kill());
    EXPECT_EQ(ZolClProcess().getId(), static_cast<uint32_t>(getpid()));
}

TEST(Processes, KillWithoutPermissionFails) {
    ZolClExeFile helper{ZolClFilename(ZOLT_HELPER)};
    ZolClNewAsyncProcess p(helper);
    p.addArgument(static_cast<int32_t>(0));
    p.addArgument("--pause");
    ASSERT_TRUE(p.launch());
    const bool root = geteuid() == 0;
    // As root, a child gives up its rights; otherwise init is out of reach.
    uint32_t target = root ? p.getResult() : 1;
    // Giving up root cannot be undone, so a forked copy does it and the parent keeps the right to
    // end the helper afterwards.
    pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // _exit skips the test framework's and stdio's cleanup in the copy. Status 3 means the
        // rights could not be dropped, 1 that kill() did not fail as expected, and 0 success.
        if (root && setuid(65534) != 0) _exit(3);
        ZolClProcess victim(target);
        bool killed = victim.kill();
        bool recorded = victim.getError().ulErrorId == ZOL_PROCESS_COULD_NOT_KILL &&
                        victim.getError().enErrorClass == ZOL_EC_INVALID_DATA;
        _exit(!killed && recorded ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(ZolClProcess(p.getResult()).kill());
}

}  // namespace
