// What the tests of the worker programs share: a file's bytes, and a
// program run as a child process to its end.
#ifndef TESTS_TEXT_ADMIN_WORKER_TEST_UTIL_H
#define TESTS_TEXT_ADMIN_WORKER_TEST_UTIL_H

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/read_file.h"

namespace workertest {

using tvxtest::readFile;

// What a starter leaves in an error file before the run: error 249.
inline std::string starterBytes() {
    return std::string(
        "4\0"
        "249\0\0\0",
        8);
}

// The exit code of program with the words (element 0 included), -1 when a
// signal ended it; environment: name and value pairs set in the child only.
inline int runProgram(std::vector<std::string> words,
                      const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace workertest

#endif
