// A program run as an administrator runs it, as a child process: under the
// name xdqextmdb, with the words after it, the test's environment and
// `env`, no standard input, its output and errors in the files given.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/host/hostdb_fixture.h"

extern char** environ;

namespace migtest {

struct Outcome {
    std::string out, err;
    int exitCode = -1;
};

inline Outcome runProgram(const char* program, std::vector<std::string> words,
                          const std::vector<std::string>& env, const std::string& out,
                          const std::string& err) {
    words.insert(words.begin(), "xdqextmdb");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(env);
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    Outcome outcome;
    pid_t pid = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = hosttest::readFile(out);
    outcome.err = hosttest::readFile(err);
    return outcome;
}

}  // namespace migtest
