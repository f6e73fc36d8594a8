/* The service control manager, on POSIX: the manager's calls (open, create,
 * delete, start, control, query, describe, lock its database, close) and the
 * calls a service program makes (dispatcher, control handler, status).
 *
 * The manager knows two kinds of services, compared by exact name:
 * - the host instances under $XDQ_ROOT: one service named after each
 *   instance directory that holds an instance.cfg, whose start account is
 *   ".\" followed by the instance's OWNER setting (no account when the
 *   setting is missing). They can be opened and their configuration read;
 *   every other call on them fails with ERROR_ACCESS_DENIED.
 * - the services programs create (CreateServiceA): records of the service
 *   database $XDQ_ROOT/services/ (win_svcrecord.h), which only the owner of
 *   that directory can read or change.
 *
 * A service runs under the account that starts it: the account of its
 * record is kept for QueryServiceConfigA only, and a password given to
 * CreateServiceA is dropped, never stored. StartServiceA runs the binary path
 * (one absolute path, no arguments, bare or in double quotes) in a session of its own with argc 1 and
 * a fixed environment, and returns once the program's dispatcher serves its
 * controls. ControlService returns once the service's handler has returned,
 * with the status the service reported by then. A service whose process has
 * died reads as stopped. A service marked for deletion goes once it is
 * stopped.
 *
 * Errors go through GetLastError. */
#ifndef PLATFORM_WIN_SERVICE_H
#define PLATFORM_WIN_SERVICE_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HANDLE SC_HANDLE;
typedef HANDLE SC_LOCK;
typedef struct WinServiceStatusHandle* SERVICE_STATUS_HANDLE;

/* Access rights of the manager. */
#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_LOCK 0x0008u
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010u
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020u
#define SC_MANAGER_ALL_ACCESS 0xF003Fu

/* Access rights of a service. */
#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_CHANGE_CONFIG 0x0002u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_PAUSE_CONTINUE 0x0040u
#define SERVICE_INTERROGATE 0x0080u
#define SERVICE_USER_DEFINED_CONTROL 0x0100u
#define SERVICE_DELETE 0x10000u /* the standard right DELETE */
#define SERVICE_ALL_ACCESS 0xF01FFu

/* Service type (a program of its own is the only kind), start type, error
 * control. */
#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_AUTO_START 0x00000002u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_DISABLED 0x00000004u
#define SERVICE_ERROR_IGNORE 0x00000000u
#define SERVICE_ERROR_NORMAL 0x00000001u
#define SERVICE_ERROR_SEVERE 0x00000002u
#define SERVICE_ERROR_CRITICAL 0x00000003u

/* States. */
#define SERVICE_STOPPED 1u
#define SERVICE_START_PENDING 2u
#define SERVICE_STOP_PENDING 3u
#define SERVICE_RUNNING 4u
#define SERVICE_CONTINUE_PENDING 5u
#define SERVICE_PAUSE_PENDING 6u
#define SERVICE_PAUSED 7u

/* Controls; 128 to 255 are the service's own. */
#define SERVICE_CONTROL_STOP 1u
#define SERVICE_CONTROL_PAUSE 2u
#define SERVICE_CONTROL_CONTINUE 3u
#define SERVICE_CONTROL_INTERROGATE 4u
#define SERVICE_CONTROL_SHUTDOWN 5u

/* Controls a service accepts (dwControlsAccepted). */
#define SERVICE_ACCEPT_STOP 0x0001u
#define SERVICE_ACCEPT_PAUSE_CONTINUE 0x0002u
#define SERVICE_ACCEPT_SHUTDOWN 0x0004u

#define SERVICE_CONFIG_DESCRIPTION 1u

#define ERROR_INVALID_DATA 13u
#define ERROR_INVALID_LEVEL 124u
#define ERROR_INVALID_SERVICE_CONTROL 1052u
#define ERROR_SERVICE_REQUEST_TIMEOUT 1053u
#define ERROR_SERVICE_DATABASE_LOCKED 1055u
#define ERROR_SERVICE_ALREADY_RUNNING 1056u
#define ERROR_SERVICE_DISABLED 1058u
#define ERROR_SERVICE_DOES_NOT_EXIST 1060u
#define ERROR_SERVICE_CANNOT_ACCEPT_CTRL 1061u
#define ERROR_SERVICE_NOT_ACTIVE 1062u
#define ERROR_FAILED_SERVICE_CONTROLLER_CONNECT 1063u
#define ERROR_DATABASE_DOES_NOT_EXIST 1065u
#define ERROR_SERVICE_SPECIFIC_ERROR 1066u
#define ERROR_PROCESS_ABORTED 1067u
#define ERROR_INVALID_SERVICE_LOCK 1071u
#define ERROR_SERVICE_MARKED_FOR_DELETE 1072u
#define ERROR_SERVICE_EXISTS 1073u
#define ERROR_DUPLICATE_SERVICE_NAME 1078u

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

/* The description (SERVICE_CONFIG_DESCRIPTION). Queried: null when the
 * service has none, else the text behind the record. Changed: null leaves
 * it, an empty text removes it. */
typedef struct SERVICE_DESCRIPTIONA {
    char* lpDescription;
} SERVICE_DESCRIPTIONA;

typedef struct SERVICE_STATUS {
    uint32_t dwServiceType;
    uint32_t dwCurrentState;
    uint32_t dwControlsAccepted;
    uint32_t dwWin32ExitCode;
    uint32_t dwServiceSpecificExitCode;
    uint32_t dwCheckPoint;
    uint32_t dwWaitHint;
} SERVICE_STATUS;

typedef void (*LPSERVICE_MAIN_FUNCTIONA)(uint32_t dwNumServicesArgs, char** lpServiceArgVectors);
typedef void (*LPHANDLER_FUNCTION)(uint32_t dwControl);

/* A dispatcher's table, ended by an entry of nulls. A program of its own
 * runs its first entry, whatever its name. */
typedef struct SERVICE_TABLE_ENTRYA {
    char* lpServiceName;
    LPSERVICE_MAIN_FUNCTIONA lpServiceProc;
} SERVICE_TABLE_ENTRYA;

/* --- The manager --- */

/* The manager of this machine (machine null or empty; any other name fails
 * with ERROR_INVALID_NAME) and its active database (null or
 * "ServicesActive"; else ERROR_DATABASE_DOES_NOT_EXIST). SC_MANAGER_CONNECT
 * is granted with any access asked. */
SC_HANDLE OpenSCManagerA(const char* lpMachineName, const char* lpDatabaseName, uint32_t dwDesiredAccess);
/* Needs a manager handle with SC_MANAGER_CONNECT. ERROR_INVALID_NAME for a
 * null or empty name, ERROR_SERVICE_DOES_NOT_EXIST for an unknown one. */
SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, const char* lpServiceName, uint32_t dwDesiredAccess);
/* Needs SC_MANAGER_CREATE_SERVICE. Answers a handle with dwDesiredAccess.
 * The name: not empty, no "/" or "\", at most 256 bytes (else
 * ERROR_INVALID_NAME); the display name (the name when null or empty) is
 * used by no other service as a name or display name (else
 * ERROR_DUPLICATE_SERVICE_NAME). SERVICE_WIN32_OWN_PROCESS, a start type of
 * auto, demand or disabled (nothing starts services at boot here), an error
 * control of 0 to 3, an absolute binary path (bare, or whole in double
 * quotes) and no load-order group, tag
 * or dependencies (else ERROR_INVALID_PARAMETER). A null or empty account is
 * "LocalSystem". ERROR_SERVICE_EXISTS, ERROR_SERVICE_MARKED_FOR_DELETE for a
 * service of that name that is deleted but not yet stopped,
 * ERROR_DATABASE_DOES_NOT_EXIST without $XDQ_ROOT. */
SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, const char* lpServiceName, const char* lpDisplayName,
                         uint32_t dwDesiredAccess, uint32_t dwServiceType, uint32_t dwStartType,
                         uint32_t dwErrorControl, const char* lpBinaryPathName, const char* lpLoadOrderGroup,
                         uint32_t* lpdwTagId, const char* lpDependencies, const char* lpServiceStartName,
                         const char* lpPassword);
/* Needs SERVICE_DELETE. Marks the service for deletion; it goes at once when
 * it is stopped, else when it stops. ERROR_SERVICE_MARKED_FOR_DELETE when it
 * was marked already. */
BOOL DeleteService(SC_HANDLE hService);
/* Needs SERVICE_START. The arguments (null with count 0) are the service
 * main's; without any it gets the service name alone.
 * ERROR_SERVICE_ALREADY_RUNNING unless the service is stopped,
 * ERROR_SERVICE_MARKED_FOR_DELETE, ERROR_SERVICE_DISABLED, the program's
 * ERROR_FILE_NOT_FOUND or ERROR_ACCESS_DENIED, and
 * ERROR_SERVICE_REQUEST_TIMEOUT when the program ends or does not serve its
 * controls within 30 seconds. */
BOOL StartServiceA(SC_HANDLE hService, uint32_t dwNumServiceArgs, const char** lpServiceArgVectors);
/* Sends a control and answers the status the service reported by the time
 * its handler returned. Rights: SERVICE_STOP for stop,
 * SERVICE_PAUSE_CONTINUE for pause and continue, SERVICE_INTERROGATE for
 * interrogate, SERVICE_USER_DEFINED_CONTROL for 128 to 255; other controls
 * (shutdown among them) are ERROR_INVALID_PARAMETER.
 * ERROR_SERVICE_NOT_ACTIVE for a service that does not run,
 * ERROR_SERVICE_CANNOT_ACCEPT_CTRL for a control below 128 while the service
 * starts or stops, ERROR_INVALID_SERVICE_CONTROL for a stop, pause or
 * continue the service does not accept, ERROR_SERVICE_REQUEST_TIMEOUT when
 * the handler does not return within 30 seconds. With those errors too the
 * status the manager knows is filled in. */
BOOL ControlService(SC_HANDLE hService, uint32_t dwControl, SERVICE_STATUS* lpServiceStatus);
/* Needs SERVICE_QUERY_STATUS. */
BOOL QueryServiceStatus(SC_HANDLE hService, SERVICE_STATUS* lpServiceStatus);
/* Needs SERVICE_QUERY_CONFIG. *pcbBytesNeeded receives the size the record
 * and its texts take, also when the buffer (which may be null with size 0)
 * is too small (ERROR_INSUFFICIENT_BUFFER). */
BOOL QueryServiceConfigA(SC_HANDLE hService, QUERY_SERVICE_CONFIGA* lpServiceConfig, uint32_t cbBufSize,
                         uint32_t* pcbBytesNeeded);
/* SERVICE_CONFIG_DESCRIPTION only (else ERROR_INVALID_LEVEL); the buffer
 * receives a SERVICE_DESCRIPTIONA. Needs SERVICE_QUERY_CONFIG, sizes as
 * QueryServiceConfigA. */
BOOL QueryServiceConfig2A(SC_HANDLE hService, uint32_t dwInfoLevel, void* lpBuffer, uint32_t cbBufSize,
                          uint32_t* pcbBytesNeeded);
/* SERVICE_CONFIG_DESCRIPTION with a SERVICE_DESCRIPTIONA; needs
 * SERVICE_CHANGE_CONFIG. */
BOOL ChangeServiceConfig2A(SC_HANDLE hService, uint32_t dwInfoLevel, void* lpInfo);
/* Needs SC_MANAGER_LOCK. One holder at a time, in any process:
 * ERROR_SERVICE_DATABASE_LOCKED while another holds it. The lock is given up
 * by UnlockServiceDatabase (ERROR_INVALID_SERVICE_LOCK for anything else) or
 * with its process. */
SC_LOCK LockServiceDatabase(SC_HANDLE hSCManager);
BOOL UnlockServiceDatabase(SC_LOCK ScLock);
/* Closes a manager or service handle. */
BOOL CloseServiceHandle(SC_HANDLE hSCObject);

/* --- The service program --- */

/* Connects a program that StartServiceA started: runs the first entry's
 * service main on a thread of its own with the start arguments, and serves
 * the controls on the calling thread, each by the registered handler, until
 * the service reports SERVICE_STOPPED. ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
 * in a program the manager did not start as this service,
 * ERROR_SERVICE_ALREADY_RUNNING for a second call. */
BOOL StartServiceCtrlDispatcherA(const SERVICE_TABLE_ENTRYA* lpServiceStartTable);
/* The handler of this process's service (the name is not looked at: the
 * program runs one service); ERROR_SERVICE_DOES_NOT_EXIST outside a running
 * dispatcher. The handle needs no closing. */
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerA(const char* lpServiceName,
                                                  LPHANDLER_FUNCTION lpHandlerProc);
/* Reports the service's status; SERVICE_STOPPED ends the dispatcher.
 * ERROR_INVALID_HANDLE, ERROR_INVALID_DATA for an unknown state. */
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus, SERVICE_STATUS* lpServiceStatus);

/* Test seam: the host instances' services are exactly these (copied); null
 * restores the instances. A non-zero queryError makes QueryServiceConfigA of
 * that service fail with it. */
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
