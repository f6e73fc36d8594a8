/* The user name of the process, on POSIX: the name of the effective user;
 * and the text that names an account in messages. */
#ifndef PLATFORM_WIN_USER_H
#define PLATFORM_WIN_USER_H

#include <stdint.h>

#include "win/win_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_NONE_MAPPED 1332u

/* The name and its terminator into lpBuffer; *pcbBuffer holds the buffer's
 * size on entry and the characters written, terminator included, on return.
 * A buffer too small: ERROR_INSUFFICIENT_BUFFER with the size needed in
 * *pcbBuffer. A user without a name: ERROR_NONE_MAPPED. */
BOOL GetUserNameA(char* lpBuffer, uint32_t* pcbBuffer);

/* Test seam: GetUserNameA answers this name (copied); null restores the
 * effective user's. */
void winSetUserName(const char* pszName);

/* The account of a user id as messages name it, into text with its
 * terminator (cut to size): the account "NAME" (uid N), or an account
 * without a name (uid N). */
void winAccountText(uint32_t uid, char* text, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
