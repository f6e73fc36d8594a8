// Processes on POSIX: posix_spawn with an argument vector split from the
// command line; a table of the children whose handles were closed, reaped
// whenever this layer is called again.
#include "win/win_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win/win_library.h"

// Turns a command line into an argument vector, starts the program with posix_spawn and then
// handles the process by its plain id: wait, close, kill, or identify by start time. Both ways of
// starting go through spawn, and winCreateProcess splits the text and looks up a bare program name
// first. An id whose handle was closed goes into g_detached, which is swept under g_mutex by each
// later start, close and terminate, so that no thread has to wait for those children. The identity
// calls below read /proc and use neither the table nor the lock.
extern char** environ;

namespace {

// Guards g_detached, and is also held while a process is started or killed, so that reaping does
// not run in between.
std::mutex g_mutex;
std::set<pid_t> g_detached;  // started here, handle closed, not yet reaped

// The caller holds g_mutex. WNOHANG keeps the sweep from blocking: waitpid answers 0 for a child
// still running, which then stays in the table for the next sweep.
void reapDetachedLocked() {
    for (auto it = g_detached.begin(); it != g_detached.end();) {
        int status = 0;
        pid_t r = waitpid(*it, &status, WNOHANG);
        // Reaped, or someone else in the process reaped it.
        if (r == *it || (r < 0 && errno == ECHILD))
            it = g_detached.erase(it);
        else
            ++it;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> split(const char* line) {
    std::vector<std::string> words;
    const char* p = line;
    for (;;) {
        while (isBlank(*p)) ++p;
        if (*p == '\0') break;
        std::string word;
        bool quoted = false;
        while (*p != '\0' && (quoted || !isBlank(*p))) {
            if (*p == '\\') {
                // The run of backslashes is counted first, because its meaning depends on what
                // follows it. Three before a quote append one backslash and a literal quote; three
                // before a letter append all three.
                size_t n = 0;
                while (*p == '\\') ++n, ++p;
                if (*p == '"') {
                    word.append(n / 2, '\\');
                    // With an even count p still stands on the quote, and the next turn of the
                    // loop treats it as an opening or closing one.
                    if (n % 2 == 1) {
                        word += '"';
                        ++p;
                    }
                } else {
                    word.append(n, '\\');
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                word += *p++;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// posix_spawn with a clean signal state and no descriptors but the standard
// three (detached: on /dev/null, in a session of its own) and passFd as
// passAs.
int spawn(const char* program, char* const* argv, char* const* envp, bool detached, int passFd, int passAs,
          pid_t* pid) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child would otherwise inherit the calling thread's signal mask and the signals this
    // process ignores, both of which outlive an exec.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (detached) {
        flags |= POSIX_SPAWN_SETSID;
        for (int fd = 0; fd < 3; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // File actions run in the order they are added. The duplicate has to be made before the
    // closing below, which would close passFd when it lies above passAs.
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, passAs);
    posix_spawn_file_actions_addclosefrom_np(&actions, passFd >= 0 ? passAs + 1 : 3);  // no inherited handles
    int err;
    {
        // Ended children are reaped before the start and under the same lock: an outdated id left
        // in the table could be given to the new child, and a later sweep would then take the exit
        // status its starter waits for.
        std::lock_guard<std::mutex> lock(g_mutex);
        reapDetachedLocked();
        err = posix_spawn(pid, program, &actions, &attr, argv, envp);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err;
}

}  // namespace

extern "C" char** winCommandLineToArgv(const char* pszCommandLine, int* pArgc) {
    if (pszCommandLine == nullptr) return nullptr;
    std::vector<std::string> words = split(pszCommandLine);
    // One slot more than there are words, all zeroed: the last stays null as the end mark, and
    // after a failed strdup the first unfilled slot stops winFreeArgv at the right place.
    auto** argv = static_cast<char**>(std::calloc(words.size() + 1, sizeof(char*)));
    if (argv == nullptr) return nullptr;
    for (size_t i = 0; i < words.size(); ++i) {
        argv[i] = strdup(words[i].c_str());
        if (argv[i] == nullptr) {
            winFreeArgv(argv);
            return nullptr;
        }
    }
    if (pArgc != nullptr) *pArgc = static_cast<int>(words.size());
    return argv;
}

extern "C" void winFreeArgv(char** argv) {
    if (argv == nullptr) return;
    for (char** p = argv; *p != nullptr; ++p) std::free(*p);
    std::free(argv);
}

extern "C" int winCreateProcess(const char* pszCommandLine, uint32_t ulFlags, uint32_t* pulProcessId) {
    if (pszCommandLine == nullptr || pulProcessId == nullptr) return EINVAL;
    int argc = 0;
    char** argv = winCommandLineToArgv(pszCommandLine, &argc);
    // The null text was refused above, so a null vector can only mean that memory ran out.
    if (argv == nullptr) return ENOMEM;
    if (argc == 0) {
        winFreeArgv(argv);
        return EINVAL;
    }
    std::string program = argv[0];
    // Only a name without a slash is searched for. The child still sees the first word as typed in
    // argv[0], while the path found is used just to start it.
    if (program.find('/') == std::string::npos) {
        char found[PATH_MAX];
        if (winSearchPath(argv[0], WIN_SEARCH_PROGRAM, found, sizeof found) == 0) {
            winFreeArgv(argv);
            return ENOENT;
        }
        program = found;
    }

    pid_t pid = 0;
    const int err =
        spawn(program.c_str(), argv, environ, (ulFlags & WIN_DETACHED_PROCESS) != 0, -1, -1, &pid);
    winFreeArgv(argv);
    if (err != 0) return err;
    *pulProcessId = static_cast<uint32_t>(pid);
    return 0;
}

extern "C" int winSpawnDetached(const char* program, char* const* argv, char* const* envp, int passFd,
                                int passAs, uint32_t* pulProcessId) {
    // passAs below 3 is refused because those numbers are the standard streams, which a detached
    // process has on /dev/null.
    if (program == nullptr || argv == nullptr || envp == nullptr || pulProcessId == nullptr ||
        (passFd >= 0 && passAs < 3))
        return EINVAL;
    pid_t pid = 0;
    if (const int err = spawn(program, argv, envp, true, passFd, passAs, &pid)) return err;
    *pulProcessId = static_cast<uint32_t>(pid);
    // Hands the child to the table at once, as no caller is expected to wait for it.
    winCloseProcess(*pulProcessId);
    return 0;
}

extern "C" int winWaitForProcess(uint32_t ulProcessId, uint32_t* pulExitCode) {
    // To waitpid, 0 and negative ids mean groups of children or any child. 0xFFFFFFFF, for one,
    // would turn into -1 and collect the status of an unrelated child.
    if (ulProcessId == 0 || ulProcessId > static_cast<uint32_t>(INT_MAX)) return ECHILD;
    int status = 0;
    pid_t r;
    while ((r = waitpid(static_cast<pid_t>(ulProcessId), &status, 0)) < 0 && errno == EINTR) {
    }
    if (r < 0) return errno;
    // A process killed by SIGKILL (9) gives 137. An ordinary exit with code 137 looks the same to
    // the caller.
    uint32_t code = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                      : 128u + static_cast<uint32_t>(WTERMSIG(status));
    if (pulExitCode != nullptr) *pulExitCode = code;
    return 0;
}

extern "C" void winCloseProcess(uint32_t ulProcessId) {
    if (ulProcessId == 0 || ulProcessId > static_cast<uint32_t>(INT_MAX)) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The sweep that follows reaps the child right away if it has already ended, and drops an id
    // that is not a child of this process.
    g_detached.insert(static_cast<pid_t>(ulProcessId));
    reapDetachedLocked();
}

extern "C" int winTerminateProcess(uint32_t ulProcessId, uint32_t) {
    // 0 and negative ids would signal whole process groups.
    if (ulProcessId == 0 || ulProcessId > static_cast<uint32_t>(INT_MAX)) return ESRCH;
    pid_t pid = static_cast<pid_t>(ulProcessId);
    std::lock_guard<std::mutex> lock(g_mutex);
    // A signal to a zombie succeeds, so ended children are reaped first; kill then answers ESRCH
    // for them.
    reapDetachedLocked();
    if (kill(pid, SIGKILL) != 0) return errno;
    // One of ours: gone only once reaped.
    if (g_detached.erase(pid) != 0) {
        // A child whose handle is still open is not waited for here: its status is left for
        // winWaitForProcess.
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return 0;
}

namespace {

// Field 22 of /proc/<pid>/stat: 0 with `ended` set when no process (or a
// zombie) holds the id, 0 with `ended` clear when it cannot be read.
uint64_t readStartTime(pid_t pid, bool* ended) {
    *ended = false;
    const std::string file = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *ended = errno == ENOENT || errno == ESRCH;
        return 0;
    }
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (n <= 0) {
        *ended = n < 0 && errno == ESRCH;
        return 0;
    }
    buffer[n] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, so the fields
    // are counted from its last ')'.
    const char* p = std::strrchr(buffer, ')');
    if (p == nullptr || p[1] != ' ') return 0;
    p += 2;
    if (*p == 'Z' || *p == 'X' || *p == 'x') {
        *ended = true;
        return 0;
    }
    // p stands at field 3, the state. Each of the 19 turns moves it past one blank, which ends at
    // field 22; a line cut short gives 0.
    for (int field = 3; field < 22; ++field) {
        p = std::strchr(p, ' ');
        if (p == nullptr) return 0;
        ++p;
    }
    return std::strtoull(p, nullptr, 10);
}

}  // namespace

extern "C" uint64_t winProcessStartTime(uint32_t ulProcessId) {
    if (ulProcessId == 0 || ulProcessId > static_cast<uint32_t>(INT_MAX)) return 0;
    bool ended = false;
    return readStartTime(static_cast<pid_t>(ulProcessId), &ended);
}

extern "C" uint64_t winCurrentProcessStartTime(void) {
    // Per process id: a child forked without exec starts anew.
    static std::atomic<pid_t> knownPid{0};
    static std::atomic<uint64_t> knownStart{0};
    const pid_t self = ::getpid();
    if (knownPid.load(std::memory_order_acquire) != self) {
        // The start is stored before the id is released, so a thread that reads its own id with
        // acquire also sees the start belonging to it.
        knownStart.store(winProcessStartTime(static_cast<uint32_t>(self)), std::memory_order_relaxed);
        knownPid.store(self, std::memory_order_release);
    }
    return knownStart.load(std::memory_order_relaxed);
}

extern "C" uint64_t winStartStamp(uint64_t startTime, unsigned bits) {
    if (startTime == 0) return 0;
    // Widths of 64 and more are handled apart because shifting a 64-bit value by 64 is undefined.
    // At 8 bits the start 0x1234 stamps as 0x34, and 0x1200 as 1 since its low bits are all 0.
    const uint64_t mask = bits == 0 || bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    const uint64_t low = startTime & mask;
    return low != 0 ? low : 1;
}

extern "C" int winProcessFate(uint32_t ulProcessId, uint64_t stamp, unsigned bits) {
    if (ulProcessId == 0 || ulProcessId > static_cast<uint32_t>(INT_MAX)) return WIN_PROCESS_UNKNOWN;
    const pid_t pid = static_cast<pid_t>(ulProcessId);
    // Signal 0 only tests the id. EPERM means that a process exists, so the check goes on, and a
    // zombie passes here and is found by its state below.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return WIN_PROCESS_ENDED;
    bool ended = false;
    const uint64_t start = readStartTime(pid, &ended);
    // Asked before the test for 0, because readStartTime returns 0 both for an ended process and
    // for one it cannot read.
    if (ended) return WIN_PROCESS_ENDED;
    if (start == 0) return WIN_PROCESS_UNKNOWN;
    if (stamp == 0) return WIN_PROCESS_RUNS;
    return winStartStamp(start, bits) == stamp ? WIN_PROCESS_RUNS : WIN_PROCESS_ENDED;
}
