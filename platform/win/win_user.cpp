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
// Guarded by g_seamLock. An empty optional means that the real user name is looked up; an empty
// string is still an answer.
std::optional<std::string> g_seamName;

// The name of a user, or the error: ERROR_NONE_MAPPED when the user
// database has no entry.
uint32_t userName(uid_t uid, std::string& name) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, and even a positive value is only a suggestion;
    // hence the loop, which doubles the buffer on ERANGE, from 1024 to 2048 and so on.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0) return winErrorFromErrno(rc);
        // getpwuid_r reports a missing entry as success with a null result, not as an error code.
        if (found == nullptr || found->pw_name == nullptr) return ERROR_NONE_MAPPED;
        // pw_name points into the local buffer, so the text is copied before that goes away.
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
            // The lookup may be slow, and it needs nothing that the lock protects.
            guard.unlock();
            if (const uint32_t error = userName(::geteuid(), name); error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The terminator counts: "anna" needs 5. A null lpBuffer therefore works as a query for the
    // size.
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

extern "C" void winAccountText(uint32_t uid, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return;
    std::string name;
    std::string said;
    try {
        const std::string number = " (uid " + std::to_string(uid) + ")";
        said = userName(static_cast<uid_t>(uid), name) == ERROR_SUCCESS
                   ? "the account \"" + name + "\"" + number
                   : "an account without a name" + number;
    } catch (const std::bad_alloc&) {
        // Out of memory yields an empty text, so the exception does not leave the C function.
        said.clear();
    }
    // size is at least 1 here, so size - 1 cannot wrap. A size of 8 keeps 7 bytes and the
    // terminator.
    const size_t n = said.size() < size - 1 ? said.size() : size - 1;
    std::memcpy(text, said.data(), n);
    text[n] = '\0';
}
