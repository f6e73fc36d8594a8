/* The registry's read calls, on POSIX: HKEY_LOCAL_MACHINE over the typed-value
 * file $XDQ_ROOT/registry, which nothing here writes.
 *
 * The file holds one value a line, four fields separated by tabs:
 *
 *     key <TAB> value name <TAB> type <TAB> data
 *
 * The key is a path of names joined by "\" below HKEY_LOCAL_MACHINE; keys and
 * value names compare without regard to ASCII case, as the registry's do.
 * The type is REG_SZ or REG_EXPAND_SZ (data: the text, stored with a zero
 * byte after it), REG_DWORD (data: a decimal number, 4 bytes little-endian)
 * or REG_BINARY (data: pairs of hex digits). A line of another form or type
 * is no value; a key exists while some value lies in it or below it. The file
 * is read when a key is opened: an open key keeps the values it had then.
 *
 * Results are the registry's return codes, not GetLastError: ERROR_SUCCESS,
 * ERROR_FILE_NOT_FOUND (a key or value that does not exist, or no file),
 * ERROR_MORE_DATA (a buffer smaller than the value: the size needed is
 * returned), ERROR_ACCESS_DENIED (a right beyond reading, or a file that
 * cannot be read), ERROR_INVALID_HANDLE. */
#ifndef PLATFORM_WIN_REGISTRY_H
#define PLATFORM_WIN_REGISTRY_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WinRegistryKey* HKEY;

#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define ERROR_MORE_DATA 234u

/* Access rights of a key. */
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

/* Value types. */
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

/* Opens the sub-key of HKEY_LOCAL_MACHINE or of an open key (null or empty:
 * the key itself) for reading; a right outside KEY_READ is
 * ERROR_ACCESS_DENIED. ulOptions must be 0 (else ERROR_INVALID_PARAMETER). */
int32_t RegOpenKeyExA(HKEY hKey, const char* lpSubKey, uint32_t ulOptions, uint32_t samDesired,
                      HKEY* phkResult);
/* A value of an open key (null or empty name: the key's default value).
 * lpReserved must be null. *lpType receives the type when lpType is not
 * null. With lpData null, *lpcbData receives the size; otherwise the value
 * is copied when *lpcbData is at least its size, else ERROR_MORE_DATA and
 * nothing is copied; *lpcbData receives the size in both cases. */
int32_t RegQueryValueExA(HKEY hKey, const char* lpValueName, uint32_t* lpReserved, uint32_t* lpType,
                         uint8_t* lpData, uint32_t* lpcbData);
/* Closes an open key; HKEY_LOCAL_MACHINE needs no closing (ERROR_SUCCESS). */
int32_t RegCloseKey(HKEY hKey);

#ifdef __cplusplus
}
#endif

#endif
