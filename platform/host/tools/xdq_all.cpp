// xdq_all "<<+N<" PROGRAM ARG...: runs PROGRAM with its arguments on
// partition N of this machine. N must be in the instance's partition list
// (xdqnodes.cfg; without it the instance has partition 0 only). The child
// gets XDQNODE=N and the arguments unchanged, is found in the installation's
// bin folder first, then along PATH, and starts with posix_spawn (never a
// shell); xdq_all exits with its exit code.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/host_paths.h"

extern char** environ;

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "xdq_all: %s\n", why.c_str());
    return 2;
}

// "<<+N<" with N a decimal partition number of 1 to 3 digits.
bool parseSelector(const char* s, int& n) {
    const size_t len = std::strlen(s);
    if (len < 5 || len > 7 || std::strncmp(s, "<<+", 3) != 0 || s[len - 1] != '<') return false;
    n = 0;
    for (size_t i = 3; i + 1 < len; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
    }
    return true;
}

// The partition numbers of xdqnodes.cfg; {0} without the file.
bool partitions(std::vector<int>& out, std::string& why) {
    std::vector<int32_t> numbers(1000);
    uint32_t count = 0;
    if (hostPartitionList(numbers.data(), static_cast<uint32_t>(numbers.size()), &count) != 0) {
        why = "no instance (XDQ_ROOT and XDQINSTANCE)";
        return false;
    }
    out.assign(numbers.begin(), numbers.begin() + count);
    return true;
}

std::string findProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    std::vector<std::string> dirs;
    char install[4096];
    if (hostInstallPath(-1, install, sizeof install) == 0) dirs.push_back(std::string(install) + "/bin");
    const char* path = std::getenv("PATH");
    std::stringstream list(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) dirs.push_back(d);
    for (const std::string& d : dirs) {
        const std::string candidate = d + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    int n = 0;
    if (argc < 3) return refuse("usage: xdq_all \"<<+N<\" PROGRAM ARG...");
    if (!parseSelector(argv[1], n)) return refuse(std::string("malformed partition selector: ") + argv[1]);
    std::vector<int> list;
    std::string why;
    if (!partitions(list, why)) return refuse(why);
    bool known = false;
    for (int p : list) known = known || p == n;
    if (!known) return refuse("partition " + std::to_string(n) + " is not in the partition list");
    const std::string program = findProgram(argv[2]);
    if (program.empty()) return refuse(std::string("program not found: ") + argv[2]);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDQNODE=", 8) != 0) env.emplace_back(*e);
    env.push_back("XDQNODE=" + std::to_string(n));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args(argv + 2, argv + argc);
    args.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), envp.data());
    if (rc != 0) return refuse("cannot start " + program + ": " + std::strerror(rc));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return refuse(std::string("waiting for the program failed: ") + std::strerror(errno));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
