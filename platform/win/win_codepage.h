/* Code pages of the process and the wide-character conversion, on POSIX.
 *
 * The ANSI code page is the CCSID of the code set of the locale the
 * environment selects (what setlocale(LC_ALL, "") would pick; the process
 * locale itself is never changed): UTF-8 gives 1208, plain ASCII 367. A
 * console has no code page of its own here, so the OEM code page is the same.
 * The conversion goes through ICU.
 *
 * These functions are exported from every library that links this layer, so
 * that a process (and a test) sees one set of code-page sources. */
#ifndef PLATFORM_WIN_CODEPAGE_H
#define PLATFORM_WIN_CODEPAGE_H

#include <stdint.h>

#define WIN_CODEPAGE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

WIN_CODEPAGE_API uint32_t GetACP(void);
WIN_CODEPAGE_API uint32_t GetOEMCP(void);

/* UCS-2 (host order) to code page nCodePage. cchWideChar units are read
 * (-1: up to and including a NUL unit). With cbMultiByte 0 the size needed is
 * returned and nothing is written. Returns the bytes written, or 0 on any
 * failure (unknown code page, target too small). Characters the code page
 * lacks become its substitution character. dwFlags, lpDefaultChar and
 * lpUsedDefaultChar are accepted for the caller's sake; only a null default
 * character and no flags are supported. */
WIN_CODEPAGE_API int WideCharToMultiByte(uint32_t nCodePage, uint32_t dwFlags, const char16_t* lpWideCharStr,
                                         int cchWideChar, char* lpMultiByteStr, int cbMultiByte,
                                         const char* lpDefaultChar, int* lpUsedDefaultChar);

/* CCSID of a code set name as the C library spells it ("UTF-8",
 * "ANSI_X3.4-1968", "ISO-8859-15"), 0 when unknown. */
WIN_CODEPAGE_API uint32_t winCodeSetToCCSID(const char* pszCodeSet);

/* Test seams: a non-null function replaces the real source; null restores it. */
WIN_CODEPAGE_API void winSetACPSource(uint32_t (*pfu)(void));
WIN_CODEPAGE_API void winSetOEMCPSource(uint32_t (*pfu)(void));

#ifdef __cplusplus
}
#endif

#endif
