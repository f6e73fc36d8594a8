/* The service control manager, on POSIX: open the manager and a service,
 * read a service's configuration, close their handles.
 *
 * The services of this machine are the host instances under $XDQ_ROOT: one
 * service named after each instance directory that holds an instance.cfg
 * (names compared exactly), whose start account is ".\" followed by the
 * instance's OWNER setting (no account when the setting is missing). A
 * service is looked up when it is opened; its handle keeps what was read.
 *
 * Errors go through GetLastError: ERROR_SERVICE_DOES_NOT_EXIST for an unknown
 * service, ERROR_INSUFFICIENT_BUFFER (with the bytes needed) for a
 * configuration that does not fit, ERROR_ACCESS_DENIED for a handle opened
 * without the right, ERROR_INVALID_HANDLE. */
#ifndef PLATFORM_WIN_SERVICE_H
#define PLATFORM_WIN_SERVICE_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HANDLE SC_HANDLE;

/* Access rights. */
#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu
#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_ALL_ACCESS 0xF01FFu

/* The configuration's fixed values. */
#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_ERROR_NORMAL 0x00000001u

#define ERROR_SERVICE_DOES_NOT_EXIST 1060u
#define ERROR_DATABASE_DOES_NOT_EXIST 1065u

/* A service's configuration. The texts lie in the caller's buffer behind the
 * record; lpDependencies is a list ended by an empty text. */
typedef struct QUERY_SERVICE_CONFIGA {
    uint32_t dwServiceType;
    uint32_t dwStartType;
    uint32_t dwErrorControl;
    char* lpBinaryPathName;
    char* lpLoadOrderGroup;
    uint32_t dwTagId;
    char* lpDependencies;
    char* lpServiceStartName; /* null when the service names no account */
    char* lpDisplayName;
} QUERY_SERVICE_CONFIGA;

/* The manager of this machine (machine null or empty; any other name fails
 * with ERROR_INVALID_NAME) and its active database (null or
 * "ServicesActive"; else ERROR_DATABASE_DOES_NOT_EXIST). */
SC_HANDLE OpenSCManagerA(const char* lpMachineName, const char* lpDatabaseName, uint32_t dwDesiredAccess);
/* Needs a manager handle with SC_MANAGER_CONNECT. */
SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, const char* lpServiceName, uint32_t dwDesiredAccess);
/* Needs SERVICE_QUERY_CONFIG. *pcbBytesNeeded receives the size the record
 * and its texts take, also when the buffer (which may be null with size 0)
 * is too small. */
BOOL QueryServiceConfigA(SC_HANDLE hService, QUERY_SERVICE_CONFIGA* lpServiceConfig, uint32_t cbBufSize,
                         uint32_t* pcbBytesNeeded);
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

/* Test seam: the services are exactly these (copied) in place of the
 * instances; null restores the instances. A non-zero queryError makes
 * QueryServiceConfigA of that service fail with it. */
typedef struct WinServiceEntry {
    const char* name;
    const char* startName; /* null: no account */
    uint32_t queryError;
} WinServiceEntry;
void winSetServiceList(const WinServiceEntry* pEntries, uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
