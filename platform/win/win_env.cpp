// Process environment on POSIX: setenv/unsetenv copy their texts, so the
// caller's entry buffer may change or vanish after the call.
#include "win/win_env.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" const char* winGetEnv(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return nullptr;
    return std::getenv(pszName);
}

extern "C" int winPutEnv(const char* pszSetting) {
    if (pszSetting == nullptr) return -1;
    const char* pszEq = std::strchr(pszSetting, '=');
    if (pszEq == nullptr || pszEq == pszSetting) return -1;
    std::string name(pszSetting, static_cast<size_t>(pszEq - pszSetting));
    return setenv(name.c_str(), pszEq + 1, 1) == 0 ? 0 : -1;
}

extern "C" int winUnsetEnv(const char* pszName) {
    if (pszName == nullptr || *pszName == '\0') return -1;
    return unsetenv(pszName) == 0 ? 0 : -1;
}
