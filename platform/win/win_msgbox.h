/* The modal message box, on a machine without one: the notice becomes one
 * line on standard error and the call returns at once, as if OK had been
 * chosen. Nothing waits for a user. */
#ifndef PLATFORM_WIN_MSGBOX_H
#define PLATFORM_WIN_MSGBOX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WIN_MB_OK = 0x0, WIN_MB_ICONERROR = 0x10, WIN_IDOK = 1 };

/* Writes "caption: text" with the text's line ends turned into blanks and
 * its surrounding blanks dropped; always answers WIN_IDOK. */
int winMessageBox(const char* pszText, const char* pszCaption, uint32_t ulType);

#ifdef __cplusplus
}
#endif

#endif
