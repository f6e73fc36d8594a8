/* Directory services of the Windows kernel and run-time library that the
 * directory classes call, on POSIX. Errors are errno values; 0 is success.
 *
 * A directory search lists the entries of one directory in the order the
 * file system returns them, "." and ".." included, with the attributes of
 * win_file.h; a symbolic link is reported as itself (reparse bit), never
 * entered. */
#ifndef PLATFORM_WIN_DIR_H
#define PLATFORM_WIN_DIR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Owner may write, others read and enter. */
int winCreateDirectory(const char* pszName);
/* The directory must be empty. */
int winRemoveDirectory(const char* pszName);
int winSetCurrentDirectory(const char* pszName);
/* Copies the current directory into the buffer; its length, or 0 when it
 * cannot be read or does not fit. */
size_t winGetCurrentDirectory(char* pszBuffer, size_t ulSize);

typedef struct WinFindData {
    uint32_t ulAttributes;
    uint64_t ullSize;
    int64_t llCreation; /* seconds since 1970-01-01 00:00 UTC */
    int64_t llLastAccess;
    int64_t llLastModification;
    char szName[256];
} WinFindData;

typedef struct WinFindHandle WinFindHandle;

enum { WIN_FIND_END = -1 };

/* Starts a search for "directory/pattern"; the pattern "*.*" or "*" lists
 * every entry, any other a shell-style match. A name without '/' searches
 * the current directory. Null with *pErr set when the directory cannot be
 * read or nothing matches (ENOENT). */
WinFindHandle* winFindFirstFile(const char* pszPattern, WinFindData* pData, int* pErr);
/* 0 with the next entry, WIN_FIND_END after the last one, else an errno. */
int winFindNextFile(WinFindHandle* hFind, WinFindData* pData);
void winFindClose(WinFindHandle* hFind);

#ifdef __cplusplus
}
#endif

#endif
