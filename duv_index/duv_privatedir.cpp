// The private working directories of index objects (duv_privatedir.h).
#define DUV_SOURCE "duv_index/duv_privatedir"

#include "duv_privatedir.h"

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

#include "win/win_process.h"
#include "zol_directory.h"

namespace {

constexpr char kPrefix[] = "duv";
constexpr size_t kRandomLength = 6;  // mkdtemp's XXXXXX
constexpr unsigned kStampBits = 64;

// A decimal number of at most `limit`, ended by '-'; p moves past the '-'.
bool number(const char*& p, uint64_t limit, uint64_t& value) {
    value = 0;
    const char* start = p;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (p == start || (p - start > 1 && *start == '0') || *p != '-') return false;
    ++p;
    return true;
}

// The process a private directory's name names; false for any other name.
bool ownerOf(const char* pszName, uint32_t& rulPid, uint64_t& rullStamp) {
    if (strncmp(pszName, kPrefix, sizeof kPrefix - 1) != 0) return false;
    const char* p = pszName + sizeof kPrefix - 1;
    uint64_t pid = 0;
    if (!number(p, UINT32_MAX, pid) || !number(p, UINT64_MAX, rullStamp)) return false;
    if (strlen(p) != kRandomLength) return false;
    rulPid = static_cast<uint32_t>(pid);
    return true;
}

// Removes the private directories under pszTmp whose process has ended;
// only real directories of this user.
void removeEnded(const char* pszTmp) {
    DIR* pDir = opendir(pszTmp);
    if (pDir == nullptr) return;
    std::set<std::string> ended;
    while (const dirent* pEntry = readdir(pDir)) {
        uint32_t ulPid = 0;
        uint64_t ullStamp = 0;
        if (ownerOf(pEntry->d_name, ulPid, ullStamp) &&
            winProcessFate(ulPid, ullStamp, kStampBits) == WIN_PROCESS_ENDED)
            ended.insert(pEntry->d_name);
    }
    closedir(pDir);
    for (const std::string& name : ended) {
        const std::string path = std::string(pszTmp) + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
        (void)ZolClDirectory((path + "/").c_str()).removeAll(true);
    }
}

// Whether this process has yet to look under pszTmp.
bool firstLookUnder(const char* pszTmp) {
    static std::mutex mutex;
    static std::set<std::string> looked;
    std::lock_guard<std::mutex> hold(mutex);
    return looked.insert(pszTmp).second;
}

}  // namespace

bool duvMakePrivateDirectory(const char* pszTmp, char* pszPath, size_t ulRoom) {
    if (pszTmp == nullptr || pszPath == nullptr || ulRoom == 0) return false;
    if (firstLookUnder(pszTmp)) removeEnded(pszTmp);
    const int iLength =
        snprintf(pszPath, ulRoom, "%s%s%u-%llu-XXXXXX", pszTmp, kPrefix, static_cast<unsigned>(getpid()),
                 static_cast<unsigned long long>(winStartStamp(winCurrentProcessStartTime(), kStampBits)));
    // mkdtemp makes it owner-only.
    return iLength > 0 && static_cast<size_t>(iLength) < ulRoom && mkdtemp(pszPath) != nullptr;
}
