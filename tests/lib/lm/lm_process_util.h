// Helpers of the lock manager tests: a child program with pipes, a private
// instance namespace per test program, the holder on a thread.
#ifndef TESTS_LIB_LM_LM_PROCESS_UTIL_H
#define TESTS_LIB_LM_LM_PROCESS_UTIL_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tvxshmhl.h"

extern char** environ;

namespace lmproc {

// A program with pipes on its standard input and output; killed when the
// object goes.
class Child {
public:
    Child(const char* program, std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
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
    ~Child() {
        if (pid_ > 0) killHard();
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
    void closeInput() {
        close(toChild_);
        toChild_ = -1;
    }
    pid_t pid() const { return pid_; }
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
inline void useOwnInstance() { setenv("XDQINSTANCE", ("LOCK" + std::to_string(getpid())).c_str(), 1); }

// A holder instance name not used before in this process (a stopped
// holder's block stays in the process that ran it).
inline std::string freshInstance(const char* stem) {
    static std::atomic<int> counter{0};
    return std::string(stem) + std::to_string(counter.fetch_add(1));
}

// Waits for a condition another thread or process brings about; false after
// ten seconds.
template <typename Condition>
bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// The holder of an instance on a thread of this process.
class HolderThread {
public:
    explicit HolderThread(std::string instance) : instance_(std::move(instance)) {
        thread_ = std::thread(runTvxShmHolder, static_cast<void*>(instance_.data()));
        up_ = eventually([&] { return shmHolderIsUp(instance_.c_str()); });
    }
    ~HolderThread() { stop(); }
    HolderThread(const HolderThread&) = delete;
    HolderThread& operator=(const HolderThread&) = delete;
    bool up() const { return up_; }
    const char* instance() const { return instance_.c_str(); }
    uint32_t stop() {
        if (!thread_.joinable()) return 1;
        const uint32_t rc = stopTvxShmHolder(instance_.c_str());
        if (rc == 0)
            thread_.join();
        else
            thread_.detach();  // undeliverable stop: the test fails, not hangs
        return rc;
    }

private:
    std::string instance_;
    std::thread thread_;
    bool up_ = false;
};

}  // namespace lmproc

#endif
