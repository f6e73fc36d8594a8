/* The library's compiled-in message table: entry 0 is the table's
 * signature, entry n the text of message n ("%1" to "%10" for inserts).
 * Context texts of errors are composed of these messages; the thesaurus
 * engine and its tools share the table. */
#ifndef DUV_MSGTAB_H
#define DUV_MSGTAB_H

#include <stdint.h>

#include "duvapi.h"

enum { DUV_MESSAGE_COUNT = 147 };

/* Numbers of the messages the library composes its contexts of. */
enum DuvEnMessage : uint32_t {
    DUV_MSG_CONTEXT = 1,
    DUV_MSG_INDEX_NAME = 2,
    DUV_MSG_FILE_NAME = 3,
    DUV_MSG_DIRECTORY = 4,
    DUV_MSG_KERNEL_RETURN_CODE = 14,
    DUV_MSG_KERNEL_ERROR_CODE = 15,
    DUV_MSG_PROCESSED_INDEX_TYPE = 16,
    DUV_MSG_ERRNO = 17,
    DUV_MSG_KERNEL_ERROR_INFO = 18,
    DUV_MSG_OPTION = 20,
    DUV_MSG_ZOL_ERROR_ID = 27,
    DUV_MSG_ZOL_ERROR_CLASS = 28,
    DUV_MSG_FILE_CLOSE_FAILED = 29,
    DUV_MSG_FILE_READ_FAILED = 31,
    DUV_MSG_FILE_WRITE_FAILED = 37,
    DUV_MSG_CONFIGURATION_CONFLICT = 56
};

/* DUV_MESSAGE_COUNT entries. */
DUV_EXPORT const char* const* duvMessageTable();

#endif
