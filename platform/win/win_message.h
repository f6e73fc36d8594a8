/* Message formatting from a library's message table, and the user's and
 * the system's default language, on POSIX.
 *
 * A message library exports a table under the name WIN_MESSAGE_TABLE_SYMBOL:
 * entries of message id, 16-bit language identifier and text, ended by an
 * entry with a null text. Texts use the escapes of the original formatter:
 * "%1" to "%99" for inserts (an optional "!fmt!" behind the number is
 * skipped; the insert is always a text), "%n" a line end, "%t" a tab, "%r" a
 * carriage return, "%0" ends the message, "%" before any other character
 * gives that character ("%%", "%.", "%!", "% "). */
#ifndef PLATFORM_WIN_MESSAGE_H
#define PLATFORM_WIN_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WinMessageEntry {
    uint32_t ulId;
    uint16_t usLanguage;
    uint16_t usReserved;
    const char* pszText;
} WinMessageEntry;

#define WIN_MESSAGE_TABLE_SYMBOL "winMessageTable"

/* Formats message ulId in exactly the language usLanguage from the module's
 * table into the buffer (cut to ulSize - 1 characters and a NUL). An insert
 * beyond ulInsertCount or null gives nothing. Answers the characters
 * written, or -1 when the module has no table or no such message. */
long winFormatMessageFromModule(void* hModule, uint32_t ulId, uint16_t usLanguage,
                                const char* const* ppszInserts, size_t ulInsertCount, char* pszBuffer,
                                size_t ulSize);

/* Language identifiers: primary language in the low 10 bits, sublanguage
 * above. The user's comes from LC_ALL, LC_MESSAGES or LANG (the first that
 * is set and not empty); the system's from LANG in /etc/default/locale.
 * "C", "POSIX", unknown or missing settings give 1033 (English, United
 * States). */
uint16_t winGetUserDefaultLangID(void);
uint16_t winGetSystemDefaultLangID(void);
/* The identifier of a locale name such as "de_DE.UTF-8". */
uint16_t winLangIDFromLocaleName(const char* pszLocale);

/* Test seam: a non-null file replaces /etc/default/locale; null restores it. */
void winSetSystemLocaleFile(const char* pszPath);

#ifdef __cplusplus
}
#endif

#endif
