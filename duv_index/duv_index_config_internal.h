/* What the sources of the index configuration share: the catalog messages
 * of their context texts and the throws of a failed section or option. */
#ifndef DUV_INDEX_CONFIG_INTERNAL_H
#define DUV_INDEX_CONFIG_INTERNAL_H

#include <stdint.h>

#include "duv_msgtab.h"
#include "duvapi.h"

enum : uint32_t {
    DUV_MSG_CONFIG_SECTION = 19,     /* "Section" */
    DUV_MSG_CONFIG_OPTION = 20,      /* "Option" */
    DUV_MSG_CONFIG_FILE_NAME = 26,   /* "Configuration file name" */
    DUV_MSG_CONFIG_OPEN_FAILED = 30, /* "File open failed" */
};

/* Return code 8, action Inform and the context "<message>: <value>". */
[[noreturn]] void duvThrowConfigMessage(DuvEnReasonCode enReason, uint32_t ulMessage, const char* pszValue,
                                        const char* pszOrigin);
/* The same with "Option: <key>" (message 20) or "Section: <name>"
 * (message 19). */
[[noreturn]] void duvThrowConfigOption(DuvEnReasonCode enReason, const char* pszKey, const char* pszOrigin);
[[noreturn]] void duvThrowConfigSection(DuvEnReasonCode enReason, const char* pszName, const char* pszOrigin);

#endif
