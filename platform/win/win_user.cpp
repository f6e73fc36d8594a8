// The user name of the process through the user database.
#include "win/win_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

std::mutex g_seamLock;
std::optional<std::string> g_seamName;

// The effective user's name, or the error: ERROR_NONE_MAPPED when the user
// database has no entry.
uint32_t effectiveUserName(std::string& name) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0) return winErrorFromErrno(rc);
        if (found == nullptr || found->pw_name == nullptr) return ERROR_NONE_MAPPED;
        name = found->pw_name;
        return ERROR_SUCCESS;
    }
}

}  // namespace

extern "C" BOOL GetUserNameA(char* lpBuffer, uint32_t* pcbBuffer) {
    if (pcbBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    try {
        std::unique_lock<std::mutex> guard(g_seamLock);
        if (g_seamName) {
            name = *g_seamName;
        } else {
            guard.unlock();
            if (const uint32_t error = effectiveUserName(name); error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const uint32_t needed = static_cast<uint32_t>(name.size() + 1);
    if (lpBuffer == nullptr || *pcbBuffer < needed) {
        *pcbBuffer = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(lpBuffer, name.c_str(), needed);
    *pcbBuffer = needed;
    return TRUE;
}

extern "C" void winSetUserName(const char* pszName) {
    std::lock_guard<std::mutex> guard(g_seamLock);
    if (pszName != nullptr)
        g_seamName = pszName;
    else
        g_seamName.reset();
}
