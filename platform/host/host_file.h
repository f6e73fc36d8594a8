/* File and path services. */
#ifndef PLATFORM_HOST_FILE_H
#define PLATFORM_HOST_FILE_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the path names an existing file or directory, else 0. */
int32_t hostPathExists(const char* pszPath);

typedef struct HostFileInfoRequest {
    uint32_t version; /* HOST_INTERFACE_VERSION */
    uint32_t reserved;
    const char* pszPath;
} HostFileInfoRequest;
#define HOST_FILE_REGULAR 1
#define HOST_FILE_DIRECTORY 2
#define HOST_FILE_OTHER 3
typedef struct HostFileInfo {
    uint64_t size;     /* bytes */
    int64_t modified;  /* seconds since 1970 */
    uint32_t type;     /* HOST_FILE_... */
    uint32_t mode;     /* permission bits */
    uint32_t readOnly; /* 1 when no write bit is set */
    uint32_t reserved;
} HostFileInfo;
/* 0, HOST_RC_NOT_FOUND, HOST_RC_ACCESS_DENIED or HOST_RC_BAD_ARGUMENT. */
int32_t hostFileInfo(const HostFileInfoRequest* pRequest, HostFileInfo* pInfo);

/* Copies source over target (replacing it): written beside the target, then
 * moved into place, so a failed copy leaves the old target. Keeps the
 * source's permission bits. 0, or HOST_RC_COPY_NO_ATTRIBUTES when the copy
 * stands but its permissions could not be set, else a failure code. */
int32_t hostFileCopy(const char* pszSource, const char* pszTarget);
/* Deletes a file (not a directory). 0, HOST_RC_NOT_FOUND, HOST_RC_ACCESS_DENIED. */
int32_t hostFileDelete(const char* pszPath);

typedef struct HostDiskInfoRequest {
    uint32_t version; /* HOST_INTERFACE_VERSION */
    uint32_t reserved;
    const char* pszPath;
    int32_t what;      /* 1 */
    int32_t partition; /* -1 */
} HostDiskInfoRequest;
typedef struct HostSysInfo {
    uint64_t value;
    uint32_t status; /* 0: value valid */
    uint32_t reserved;
} HostSysInfo;
typedef struct HostDiskInformation {
    uint32_t version;
    uint32_t reserved;
    HostSysInfo values[4]; /* total bytes, free bytes for the caller, block size, free files */
} HostDiskInformation;
/* Fills the record for the file system that holds the path. 0, or
 * HOST_RC_PARTIAL_INFO when some values are not valid, else a failure. */
int32_t hostDiskInfo(const HostDiskInfoRequest* pRequest, HostDiskInformation* pInfo);

#ifdef __cplusplus
}
#endif

#endif
