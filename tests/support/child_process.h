// A program the test starts as a second process, with pipes on its standard
// input and output: the tests send it lines and read its answers (with a
// guard against a child that hangs), end its input, kill it or wait for its
// end. A child still running when the object goes is killed and reaped.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tvxtest {

class ChildProcess {
public:
    // Starts program with args after its own name and this process's
    // environment, to which extraEnv adds "NAME=value" entries.
    ChildProcess(const char* program, std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        for (auto& e : extraEnv) env.push_back(e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) killHard();
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of output without its line end; empty at the end of output.
    std::string line() {
        std::string s;
        char c;
        while (fromChild_ >= 0 && read(fromChild_, &c, 1) == 1 && c != '\n') s.push_back(c);
        return s;
    }
    // Whether output, or its end, comes within `milliseconds`: the guard of
    // a wait for a line against a child that hangs.
    bool readable(int milliseconds) {
        pollfd p{fromChild_, POLLIN, 0};
        int rc;
        while ((rc = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {
        }
        return fromChild_ >= 0 && rc == 1;
    }
    void send(const std::string& text) {
        const std::string l = text + "\n";
        if (toChild_ < 0 || write(toChild_, l.data(), l.size()) < 0) return;
    }
    // The child reads the end of its input.
    void closeInput() {
        if (toChild_ >= 0) close(toChild_);
        toChild_ = -1;
    }
    // The process id while the child runs (or is not yet reaped), else -1.
    pid_t pid() const { return pid_; }
    // Kills the child with SIGKILL and reaps it.
    void killHard() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        reap();
    }
    // The exit code, or 128 + the signal that ended the child; -1 for a
    // child that never started. Waits for the end only once.
    int wait() {
        if (pid_ > 0) reap();
        return result_;
    }

private:
    void reap() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        result_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int result_ = -1;
};

// The id of a process that has run and been reaped (0 when none could be
// started): an id no process of this start holds.
inline pid_t endedProcessId() {
    ChildProcess child("/bin/true", {});
    const pid_t pid = child.pid();
    if (pid <= 0 || child.wait() < 0) return 0;
    return pid;
}

}  // namespace tvxtest

#endif
