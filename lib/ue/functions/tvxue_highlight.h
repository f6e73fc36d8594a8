/* The highlight function the host calls from SQL (libTVXUE.so): a document
 * rendered with the hits of a preceding search marked, from the occurrence
 * positions that the row-range table function returned for its row. */
#ifndef LIB_UE_TVXUE_HIGHLIGHT_H
#define LIB_UE_TVXUE_HIGHLIGHT_H

#include <stdint.h>

#include "host/host_routine.h"
#include "tvxue_export.h"

/* document (UTF-8), highlight information, options; result (its length
 * holds the capacity on entry); null indicators of the three inputs and of
 * the result; SQLSTATE, function name, specific name, message, scratchpad,
 * call type, database information. */
TVXUE_CAPI void TvxHighlight(const HostLob* document, const HostLob* information, const char* options,
                             HostLob* result, const int16_t* documentNull, const int16_t* informationNull,
                             const int16_t* optionsNull, int16_t* resultNull, char* sqlstate,
                             const char* functionName, const char* specificName, char* message,
                             HostScratchpad* scratchpad, const HostCallType* callType,
                             const HostDbInfo* dbinfo);

#endif
