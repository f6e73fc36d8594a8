/* Windows handles, last-error codes and the few base types the kernel calls
 * share, on POSIX. A handle is a small value (a multiple of 4) that fits in
 * 32 bits, as the callers store handles in 32-bit fields. */
#ifndef PLATFORM_WIN_HANDLE_H
#define PLATFORM_WIN_HANDLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* HANDLE;
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

/* Security attributes of a created object. lpSecurityDescriptor is null (the
 * creator alone gets access) or a descriptor filled by the host
 * (hostInitSecurityAttributes). */
typedef struct SECURITY_ATTRIBUTES {
    uint32_t nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES;

/* The security descriptor of this platform: the file mode bits (owner and
 * group read/write) a created object gets. Others never get access. */
#define WIN_SECURITY_DESCRIPTOR_MAGIC 0x54565853u
typedef struct WIN_SECURITY_DESCRIPTOR {
    uint32_t magic;
    uint32_t mode;
} WIN_SECURITY_DESCRIPTOR;

/* The mode an object created with these attributes gets: 0600 (owner only)
 * without a descriptor of this platform, else its mode limited to 0660. */
uint32_t winCreationMode(const SECURITY_ATTRIBUTES* sa);

/* Last-error codes the kernel calls set. */
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NOT_OWNER 288u
#define ERROR_INVALID_ADDRESS 487u
#define ERROR_FILE_INVALID 1006u
#define ERROR_MAPPED_ALIGNMENT 1132u
#define ERROR_CANCELLED 1223u
#define ERROR_USER_MAPPED_FILE 1224u
#define ERROR_TIMEOUT 1460u

uint32_t GetLastError(void);
void SetLastError(uint32_t code);

/* Closes any handle of the table (file, mapping, event, mutex, ...). The
 * object itself goes when its last handle (or mapped view) in any process
 * is gone. */
BOOL CloseHandle(HANDLE h);

/* The Windows code for a POSIX errno value (ERROR_ACCESS_DENIED for EACCES,
 * ...); unknown values give ERROR_INVALID_PARAMETER. */
uint32_t winErrorFromErrno(int err);

#ifdef __cplusplus
}
#endif

#endif
