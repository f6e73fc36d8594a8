// Version query from uname: "6.1.0-13-amd64" gives 6, 1 and build 0.
#include "win/win_version.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

extern "C" int winGetVersionEx(WinOsVersionInfo* pInfo) {
    if (pInfo == nullptr) return 0;
    std::memset(pInfo, 0, sizeof *pInfo);
    utsname uts{};
    if (uname(&uts) != 0) return 0;
    uint32_t* fields[] = {&pInfo->ulMajorVersion, &pInfo->ulMinorVersion, &pInfo->ulBuildNumber};
    const char* p = uts.release;
    for (uint32_t* field : fields) {
        char* end = nullptr;
        *field = static_cast<uint32_t>(std::strtoul(p, &end, 10));
        // The number is stored before this test, so the part that ends the scan still counts:
        // "6.1-rc" gives 6 and 1, and the build number stays 0 from the memset.
        if (end == p || *end != '.') break;
        p = end + 1;
    }
    pInfo->ulPlatformId = WIN_VER_PLATFORM_WIN32_NT;
    return 1;
}
