#include "hvkpath.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <string>

int hvk_PathJoin(char* out, size_t cap, const char* dir, const char* name) {
    if (cap == 0) return -1;
    size_t dl = dir ? strlen(dir) : 0;
    size_t nl = strlen(name);
    bool sep = dl > 0 && dir[dl - 1] != '/';
    size_t total = dl + (sep ? 1 : 0) + nl;
    if (total + 1 > cap) {
        out[0] = '\0';
        return -1;
    }
    // dir or name may alias out's tail only when they are out itself.
    memmove(out + dl + (sep ? 1 : 0), name, nl + 1);
    if (dl) memmove(out, dir, dl);
    if (sep) out[dl] = '/';
    return 0;
}

size_t hvk_TextCat(char* out, size_t cap, const char* a, const char* b, const char* c) {
    size_t total = 0;
    for (const char* t : {a, b, c}) {
        if (t == nullptr) continue;
        const size_t n = strlen(t);
        if (cap > 0 && total < cap - 1) {
            const size_t room = cap - 1 - total;
            memmove(out + total, t, n < room ? n : room);
        }
        total += n;
    }
    if (cap > 0) out[total < cap - 1 ? total : cap - 1] = '\0';
    return total;
}

int hvk_PathAbsolute(char* out, size_t cap, const char* dir) {
    if (dir == nullptr || dir[0] == '/' || strchr(dir, '\t') != nullptr || cap < 2) return -1;
    if (getcwd(out, cap) == nullptr || out[0] != '/') return -1;
    size_t n = strlen(out);
    for (const char* p = dir; *p != '\0';) {
        while (*p == '/') ++p;
        const char* end = strchrnul(p, '/');
        const size_t len = static_cast<size_t>(end - p);
        if (len == 0 || (len == 1 && p[0] == '.')) {
            p = end;
            continue;
        }
        const bool sep = out[n - 1] != '/';
        if (n + (sep ? 1 : 0) + len + 1 > cap) return -1;
        if (sep) out[n++] = '/';
        memcpy(out + n, p, len);
        n += len;
        out[n] = '\0';
        p = end;
    }
    return 0;
}

bool hvk_PathIsBareName(const char* name) {
    return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

namespace {
std::mutex g_cfgMutex;
std::string g_cfgDir;
bool g_cfgSet = false;
}  // namespace

void hvk_SetConfigDir(const char* dir) {
    std::lock_guard<std::mutex> lock(g_cfgMutex);
    g_cfgSet = dir != nullptr && *dir != '\0';
    g_cfgDir = g_cfgSet ? dir : "";
}

int hvk_ConfigPath(char* out, size_t cap, const char* name) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(g_cfgMutex);
        if (g_cfgSet) dir = g_cfgDir;
    }
    if (dir.empty()) {
        const char* env = getenv("TVX_HVK_CONFIG_DIR");
        if (env != nullptr) dir = env;
    }
    return hvk_PathJoin(out, cap, dir.c_str(), name);
}
