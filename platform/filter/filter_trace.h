/* One message into the process's trace, if it has one. */
#ifndef FILTER_TRACE_H
#define FILTER_TRACE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void filterTraceText(const char* pszWhere, const char* pchText, size_t ulLength);

#ifdef __cplusplus
}
#endif

#endif
