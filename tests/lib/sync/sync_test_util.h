// Helpers of the synchronization tests: a child process with pipes and a
// private instance namespace per test program.
#ifndef TESTS_LIB_SYNC_SYNC_TEST_UTIL_H
#define TESTS_LIB_SYNC_SYNC_TEST_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace synctest {

// The child test program with pipes on its standard input and output.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        args.insert(args.begin(), TVX_SYNC_CHILD);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, TVX_SYNC_CHILD, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // One line of output; empty at its end.
    std::string line() {
        std::string s;
        char c;
        while (read(fromChild_, &c, 1) == 1 && c != '\n') s.push_back(c);
        return s;
    }
    void send(const std::string& text) {
        const std::string l = text + "\n";
        if (write(toChild_, l.data(), l.size()) < 0) return;
    }
    void killHard() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
};

// Every test program gets an instance namespace of its own.
inline void useOwnInstance() { setenv("XDQINSTANCE", ("SYNC" + std::to_string(getpid())).c_str(), 1); }

}  // namespace synctest

#endif
