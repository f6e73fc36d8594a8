/* Operating-system version query, on POSIX. The stand-in presents itself as
 * the NT platform family (the only one whose behaviour it reproduces), with
 * the kernel's release numbers as version. */
#ifndef PLATFORM_WIN_VERSION_H
#define PLATFORM_WIN_VERSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WIN_VER_PLATFORM_WIN32S = 0, WIN_VER_PLATFORM_WIN32_WINDOWS = 1, WIN_VER_PLATFORM_WIN32_NT = 2 };

typedef struct WinOsVersionInfo {
    uint32_t ulMajorVersion;
    uint32_t ulMinorVersion;
    uint32_t ulBuildNumber;
    uint32_t ulPlatformId;
    char szServicePack[128];
} WinOsVersionInfo;

/* Fills the record; 1 on success, 0 when the system cannot be asked. */
int winGetVersionEx(WinOsVersionInfo* pInfo);

#ifdef __cplusplus
}
#endif

#endif
