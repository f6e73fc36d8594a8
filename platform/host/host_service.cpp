// The host's service creation over the service control manager.
#include "host/host_service.h"

extern "C" SC_HANDLE hostCreateService(SC_HANDLE hSCManager, const char* lpServiceName,
                                       const char* lpDisplayName, uint32_t dwDesiredAccess,
                                       uint32_t dwServiceType, uint32_t dwStartType, uint32_t dwErrorControl,
                                       const char* lpBinaryPathName, const char* lpLoadOrderGroup,
                                       uint32_t* lpdwTagId, const char* lpDependencies,
                                       const char* lpServiceStartName, const char* lpPassword) {
    return CreateServiceA(hSCManager, lpServiceName, lpDisplayName, dwDesiredAccess, dwServiceType,
                          dwStartType, dwErrorControl, lpBinaryPathName, lpLoadOrderGroup, lpdwTagId,
                          lpDependencies, lpServiceStartName, lpPassword);
}
