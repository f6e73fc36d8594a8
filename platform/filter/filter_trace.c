/* The readers' messages go into the process's trace through the base
 * library's plain trace entry, when that library is loaded; the kit never
 * writes to a standard stream. Plain C: the entry is called through the
 * integer types of its parameters. */
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>

#include "filter_trace.h"

/* zolTraceDump: detail, component, record type, origin, label, data, length. */
typedef void (*TraceDump)(unsigned, uint16_t, unsigned, const char*, const char*, const void*, size_t);

enum { DETAIL_MEDIUM = 2, TYPE_TEXT = 8, COMPONENT = 6 };

void filterTraceText(const char* pszWhere, const char* pchText, size_t ulLength) {
    void* pvBase = dlopen("libzolc5032.so", RTLD_LAZY | RTLD_NOLOAD);
    if (pvBase == NULL) return;
    TraceDump pfuDump = (TraceDump)dlsym(pvBase, "zolTraceDump");
    if (pfuDump != NULL)
        pfuDump(DETAIL_MEDIUM, COMPONENT, TYPE_TEXT, pszWhere, "filter kit", pchText, ulLength);
    dlclose(pvBase);
}
