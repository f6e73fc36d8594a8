// Helpers shared by the host services.
#include "host/host_internal.h"
#include "host/host_paths.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace hostint {

namespace {
// Provides the text, settings and process helpers that the services build on. Settings flow from
// readLines through readSettings to instanceSetting, which reads the instance's file again on each
// call. writeFileAtomic replaces a file through a temporary one beside it. Of these helpers only
// processName keeps a value between calls.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}
}  // namespace

// Appends to lines without clearing it. An empty file is a success that adds nothing; false means
// the file could not be opened.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Merges into out: names are stored in upper case, a repeated name takes the last value, and
// entries the file does not name stay. " diaglevel = 4 " gives DIAGLEVEL with "4".
bool readSettings(const std::string& path, std::map<std::string, std::string>& out) {
    std::vector<std::string> lines;
    if (!readLines(path, lines)) return false;
    for (const auto& raw : lines) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // Lines without '=' are skipped silently. Only the first '=' splits, so a value may
        // contain more of them.
        if (eq == std::string::npos) continue;
        std::string name = trim(line.substr(0, eq));
        for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name.empty()) continue;
        out[name] = trim(line.substr(eq + 1));
    }
    return true;
}

// The name must be given in upper case to match the stored keys. An empty result may mean no
// instance, an unreadable file, a missing name or an empty value.
std::string instanceSetting(const std::string& name) {
    std::string dir;
    if (instanceDirectory(dir) != 0) return {};
    std::map<std::string, std::string> s;
    if (!readSettings(dir + "/instance.cfg", s)) return {};
    auto it = s.find(name);
    return it == s.end() ? std::string() : it->second;
}

bool writeFileAtomic(const std::string& path, const std::string& data, unsigned mode) {
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    // The mode is reduced by the process's umask. It also becomes the mode of the final file,
    // since the rename replaces the old one.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string timestampText() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    struct tm tmv;
    ::localtime_r(&tv.tv_sec, &tmv);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d.%02d.%02d.%06ld", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, static_cast<long>(tv.tv_usec));
    return buf;
}

const std::string& processName() {
    // Read once, on the first call; a later change of the process name is not seen.
    static const std::string name = [] {
        std::ifstream in("/proc/self/comm");
        std::string n;
        std::getline(in, n);
        return n.empty() ? std::string("?") : n;
    }();
    return name;
}

// The kernel's thread number, as system tools show it, rather than a pthread handle.
uint32_t threadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

}  // namespace hostint
