/* The Windows file calls that shared memory backed by a file needs, on
 * POSIX. Paths are POSIX paths. Share modes are accepted but not enforced
 * (POSIX has no mandatory sharing). */
#ifndef PLATFORM_WIN_FILEHANDLE_H
#define PLATFORM_WIN_FILEHANDLE_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

/* Opens or creates a file; INVALID_HANDLE_VALUE with the last error on
 * failure (ERROR_FILE_EXISTS for CREATE_NEW on an existing file,
 * ERROR_FILE_NOT_FOUND for a missing one). CREATE_ALWAYS and OPEN_ALWAYS on
 * an existing file succeed with ERROR_ALREADY_EXISTS. A new file gets mode
 * 0600, or the mode of the security attributes' descriptor. */
HANDLE CreateFile(const char* path, uint32_t desiredAccess, uint32_t shareMode, SECURITY_ATTRIBUTES* security,
                  uint32_t creationDisposition, uint32_t flagsAndAttributes, HANDLE templateFile);

/* Moves the file pointer; returns its new low 32 bits (the high ones in
 * *distanceHigh), or INVALID_SET_FILE_POINTER with the last error set. */
uint32_t SetFilePointer(HANDLE file, int32_t distance, int32_t* distanceHigh, uint32_t moveMethod);

/* Sets the end of the file at its file pointer. ERROR_USER_MAPPED_FILE when
 * that would cut off part of a file mapping of this process. */
BOOL SetEndOfFile(HANDLE file);

/* The file's size: low 32 bits returned, high ones in *sizeHigh;
 * INVALID_FILE_SIZE with the last error set on failure. */
uint32_t GetFileSize(HANDLE file, uint32_t* sizeHigh);

BOOL DeleteFile(const char* path);

#ifdef __cplusplus
}

#include <sys/types.h>

#include <string>

namespace tvxwin {
// For file mappings: the descriptor, identity, path and access of a file
// handle. False with the last error set for a handle that is not a file.
struct FileInfo {
    int fd;
    dev_t dev;
    ino_t ino;
    std::string path;
    bool writable;
};
bool fileInfoOf(HANDLE file, FileInfo* info);
}  // namespace tvxwin
#endif

#endif
