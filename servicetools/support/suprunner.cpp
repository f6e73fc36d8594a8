/*
 * Opens the output file, starts the child with that file as its standard output and blocks until
 * the child has ended. The two lookup functions at the end build full paths of the kind `run`
 * takes as its program.
 */
#include "suprunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/host_paths.h"

extern char** environ;

void SupportCommandRunner::run(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& outputFile) {
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (out < 0) return;
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, so `words` must stay unchanged until posix_spawn
    // has returned; the null pointer ends the vector.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // What this process printed stands before what the child prints.
    std::fflush(stdout);
    std::fflush(stderr);
    posix_spawn_file_actions_t actions;
    pid_t child = -1;
    if (!program.empty() && posix_spawn_file_actions_init(&actions) == 0) {
        // dup2 gives the child a copy without close-on-exec, while `out` itself is closed by
        // O_CLOEXEC.
        if (posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO) == 0 &&
            posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(out);
    if (child <= 0) return;
    int status = 0;
    // A signal can interrupt waitpid with EINTR; without the repetition the child could still be
    // running on return.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string supportSystemProgram(const std::string& name) {
    const std::string inUsrBin = "/usr/bin/" + name;
    if (::access(inUsrBin.c_str(), X_OK) == 0) return inUsrBin;
    const std::string inBin = "/bin/" + name;
    return ::access(inBin.c_str(), X_OK) == 0 ? inBin : inUsrBin;
}

std::string supportInstalledProgram(const std::string& name) {
    char install[4096];
    if (hostInstallPath(-1, install, sizeof install) != 0 || install[0] == '\0') return "";
    return std::string(install) + "/bin/" + name;
}
