// Libraries and the program and library search on POSIX.
#include "win/win_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds an ordered list of directories, finds the first regular file of a given name in it, and
// wraps the dl calls for loading libraries and finding symbols. The helpers answer an empty string
// when a directory cannot be determined, and searchOrder then leaves that entry out.
// winLoadLibrary does not use this search; it passes the name to dlopen.
std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory that holds this library, e.g. <installation>/lib.
std::string ownDirectory() {
    Dl_info info{};
    // The address of a function defined here makes dladdr name the file that contains this code;
    // realpath then resolves links, so the parent is that of the real file.
    if (dladdr(reinterpret_cast<void*>(&winSearchPath), &info) == 0 || info.dli_fname == nullptr) return "";
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return "";
    return parentOf(resolved);
}

std::string programDirectory() {
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is held back for it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    exe[n] = '\0';
    return parentOf(exe);
}

std::vector<std::string> searchOrder(WinSearchKind kind) {
    std::vector<std::string> dirs;
    std::string own = ownDirectory();
    // With this library in /opt/x/lib, the parent is /opt/x, and programs are looked for in
    // /opt/x/bin.
    if (!own.empty()) dirs.push_back(parentOf(own) + (kind == WIN_SEARCH_LIBRARY ? "/lib" : "/bin"));
    std::string program = programDirectory();
    if (!program.empty()) dirs.push_back(program);
    if (kind == WIN_SEARCH_LIBRARY) {
        for (const char* d : {"/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/usr/lib", "/lib"})
            dirs.push_back(d);
    } else {
        for (const char* d : {"/usr/local/bin", "/usr/bin", "/bin"}) dirs.push_back(d);
    }
    if (const char* path = std::getenv("PATH")) {
        for (const char* p = path; *p != '\0';) {
            size_t n = std::strcspn(p, ":");
            // Relative entries (the empty one among them) would mean the
            // current directory.
            if (n != 0 && p[0] == '/') dirs.emplace_back(p, n);
            p += n;
            if (*p == ':') ++p;
        }
    }
    return dirs;
}

}  // namespace

extern "C" size_t winSearchPath(const char* pszName, WinSearchKind enKind, char* pszBuffer, size_t ulSize) {
    if (pszName == nullptr || *pszName == '\0' || std::strchr(pszName, '/') != nullptr ||
        pszBuffer == nullptr)
        return 0;
    for (const std::string& dir : searchOrder(enKind)) {
        // back() needs a non-empty string, which holds because searchOrder adds no empty entry.
        std::string candidate = dir + (dir.back() == '/' ? "" : "/") + pszName;
        struct stat st {};
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A match that does not fit ends the search, so a file later in the order never takes its
        // place.
        if (candidate.size() + 1 > ulSize) return 0;
        std::memcpy(pszBuffer, candidate.c_str(), candidate.size() + 1);
        return candidate.size();
    }
    return 0;
}

extern "C" void* winLoadLibrary(const char* pszName, int* pErr) {
    int ignored = 0;
    int& err = pErr != nullptr ? *pErr : ignored;
    if (pszName == nullptr || *pszName == '\0') {
        err = ENOENT;
        return nullptr;
    }
    // For a path, access gives an exact errno, while dlopen reports its failures only as text.
    if (std::strchr(pszName, '/') != nullptr && access(pszName, F_OK) != 0) {
        err = errno;
        return nullptr;
    }
    void* module = dlopen(pszName, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        // The text also says this when a library that the named one depends on is missing, so
        // ENOENT covers that case too.
        err = why != nullptr && std::strstr(why, "No such file") != nullptr ? ENOENT : ELIBBAD;
        return nullptr;
    }
    err = 0;
    return module;
}

extern "C" void winFreeLibrary(void* hModule) {
    if (hModule != nullptr) dlclose(hModule);
}

extern "C" void* winGetProcAddress(void* hModule, const char* pszName) {
    if (hModule == nullptr || pszName == nullptr) return nullptr;
    return dlsym(hModule, pszName);
}
