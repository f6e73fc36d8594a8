/* Message files and the message texts of SQL codes and SQLSTATEs.
 *
 * A message file named without a directory is looked up in the "msg" folder
 * of $XDQ_INSTALL, then of the instance's installation path, then beside the
 * program ("<program dir>/../msg"). Texts are stored in UTF-8. */
#ifndef PLATFORM_HOST_MESSAGE_H
#define PLATFORM_HOST_MESSAGE_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_MSG_INSERTS 10
/* Target code page of hostGetMessage: no conversion, or the process's. */
#define HOST_MSG_NO_CONVERSION (-1)
#define HOST_MSG_PROCESS_CODEPAGE 0
/* First characters of every text for a message that cannot be retrieved. */
#define HOST_MSG_NOT_FOUND_PREFIX "XDQ0000E Message "

/* Formats message number of the file with up to ten inserts (a null insert
 * is empty; a negative length means "up to the zero byte") into the buffer,
 * zero-terminated, converted to the target code page.
 * Result: the text's length (> 0); 0 for an empty text; HOST_RC_MSG_TRUNCATED
 * when the text was cut to the buffer; HOST_RC_MSG_NOT_FOUND or
 * HOST_RC_MSG_NO_FILE with a text that begins with HOST_MSG_NOT_FOUND_PREFIX;
 * HOST_RC_CP_NO_CONVERSION with the unconverted text. */
int32_t hostGetMessage(const char* pszFile, int32_t number, const char* const* ppInserts,
                       const int32_t* pInsertLengths, char* pBuffer, uint32_t cbBuffer,
                       int32_t targetCodePage);

/* The text of the SQLCA's SQLCODE from the SQL message file (e.g. "xdqsql.mo"),
 * its tokens as inserts, broken into lines of at most lineWidth characters
 * (0: one line). Result: the length written (> 0), else a value <= 0. */
int32_t hostGetErrorMessage(char* pBuffer, uint32_t cbBuffer, uint32_t lineWidth, const char* pszFile,
                            const HostSqlca* pSqlca);
/* The text of a SQLSTATE (5 characters). Result 0 when a text was written. */
int32_t hostGetSqlstateMessage(char* pBuffer, uint32_t cbBuffer, uint32_t lineWidth, const char* pSqlstate);

#ifdef __cplusplus
}
#endif

#endif
