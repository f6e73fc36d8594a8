/* Library loading, entry points and the search for programs and libraries,
 * on POSIX. Errors are errno values: ENOENT when the library cannot be
 * found, ELIBBAD when it is found but cannot be loaded.
 *
 * The search never looks in the current directory. Its order: the
 * installation's own lib/ (libraries) or bin/ (programs), the installation
 * being the parent of the directory that holds this platform library; the
 * directory of the running program; the system directories; then the
 * absolute entries of "PATH". */
#ifndef PLATFORM_WIN_LIBRARY_H
#define PLATFORM_WIN_LIBRARY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum WinSearchKind { WIN_SEARCH_PROGRAM = 0, WIN_SEARCH_LIBRARY = 1 } WinSearchKind;

/* Searches a bare name (no '/') for a regular file; writes the full name
 * into the buffer and answers its length, or 0 when nothing was found or
 * the full name does not fit (length + 1 > ulSize). */
size_t winSearchPath(const char* pszName, WinSearchKind enKind, char* pszBuffer, size_t ulSize);

/* Loads a library by name (a bare name goes through the system loader's
 * own search); null with *pErr set on failure. */
void* winLoadLibrary(const char* pszName, int* pErr);
void winFreeLibrary(void* hModule);
/* Null when the library has no such entry point. */
void* winGetProcAddress(void* hModule, const char* pszName);

#ifdef __cplusplus
}
#endif

#endif
