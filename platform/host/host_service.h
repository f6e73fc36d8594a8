/* The host's creation of an instance's service: the service control
 * manager's creation (win_service.h) under the host's name, with the same
 * thirteen arguments in the same order. The password is passed on only to
 * be dropped: the manager keeps none, and a service runs under the account
 * that starts it. */
#ifndef PLATFORM_HOST_SERVICE_H
#define PLATFORM_HOST_SERVICE_H

#include <stdint.h>

#include "win/win_service.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The new service's handle, or null with the reason in GetLastError. */
SC_HANDLE hostCreateService(SC_HANDLE hSCManager, const char* lpServiceName, const char* lpDisplayName,
                            uint32_t dwDesiredAccess, uint32_t dwServiceType, uint32_t dwStartType,
                            uint32_t dwErrorControl, const char* lpBinaryPathName,
                            const char* lpLoadOrderGroup, uint32_t* lpdwTagId, const char* lpDependencies,
                            const char* lpServiceStartName, const char* lpPassword);

#ifdef __cplusplus
}
#endif

#endif
