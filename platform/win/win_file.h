/* File services of the Windows kernel and run-time library that the file
 * classes call, on POSIX. Errors are errno values; 0 is success.
 *
 * Windows semantics kept here: a copy replaces its target (written beside
 * it as ".zolcopy.<target name>.XXXXXX" and moved into place, so a failed
 * copy never loses the old target and one cut short tells whose it was); a
 * move never replaces; the read-only attribute is the absence of every
 * write bit, and the run-time library's delete refuses a read-only file
 * (also for root, as the attribute does on Windows). Hidden means a name
 * that begins with a full stop.
 *
 * Tests can replace the sleep and inject errors before an operation. */
#ifndef PLATFORM_WIN_FILE_H
#define PLATFORM_WIN_FILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WIN_FILE_ATTRIBUTE_READONLY = 0x0001,
    WIN_FILE_ATTRIBUTE_HIDDEN = 0x0002,
    WIN_FILE_ATTRIBUTE_DIRECTORY = 0x0010,
    WIN_FILE_ATTRIBUTE_NORMAL = 0x0080,
    WIN_FILE_ATTRIBUTE_REPARSE_POINT = 0x0400 /* a symbolic link */
};
#define WIN_INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

/* Attributes of a name; a symbolic link carries the reparse bit and the
 * directory bit of what it points to. WIN_INVALID_FILE_ATTRIBUTES (every bit
 * set) when the name cannot be examined. */
uint32_t winGetFileAttributes(const char* pszName);
/* Attributes from a status record (mode of the entry itself, whether it is
 * a link, whether what it points to is a directory) and the entry's name. */
uint32_t winAttributesOf(uint32_t ulMode, int bLink, int bTargetIsDirectory, const char* pszBaseName);

/* The run-time library's access test: 0 when the name exists (iMode 0) or
 * exists and is writable by the read-only rule (iMode 2); else an errno. */
int winAccess(const char* pszName, int iMode);
/* Read only: every write bit cleared; otherwise the owner may read and
 * write. Follows a symbolic link. */
int winSetReadOnly(const char* pszName, int bReadOnly);

/* Copies a regular file with its permission bits and modification time,
 * replacing the target; a read-only target is refused (EACCES). */
int winCopyFile(const char* pszSource, const char* pszTarget);
/* Whether an entry name is the temporary file of a copy into a target
 * whose name begins with pszTargetPrefix: what a copy cut short by a kill
 * leaves beside that target. 1 or 0. */
int winIsCopyTemporary(const char* pszEntryName, const char* pszTargetPrefix);
/* Moves a file or directory; EEXIST when the target exists. Across file
 * systems a regular file is copied and the source removed. */
int winMoveFile(const char* pszSource, const char* pszTarget);
/* Deletes a file or a symbolic link (never what it points to); EACCES for
 * a read-only file, EISDIR for a directory. */
int winRemoveFile(const char* pszName);

typedef struct WinFileStatus {
    uint64_t ullSize;
    int64_t llCreation; /* seconds since 1970-01-01 00:00 UTC */
    int64_t llLastAccess;
    int64_t llLastModification;
} WinFileStatus;
/* Status of a name (links followed); 0 on success. */
int winGetFileStatus(const char* pszName, WinFileStatus* pStatus);

/* Blocks the calling thread. */
void winSleep(uint32_t ulMilliseconds);

/* Test seams: null restores the real behaviour. The fault hook runs before
 * a copy, move or delete; a non-zero answer is that operation's error. */
typedef enum WinFileOperation {
    WIN_FILE_OP_COPY = 1,
    WIN_FILE_OP_MOVE = 2,
    WIN_FILE_OP_REMOVE = 3
} WinFileOperation;
void winSetSleepFunction(void (*pfu)(uint32_t ulMilliseconds));
void winSetFileFaultHook(int (*pfu)(WinFileOperation enOperation, const char* pszName));

#ifdef __cplusplus
}
#endif

#endif
