/* Origins of the index library: "folder/source:line", static texts used as
 * trace function names and as error origins. Every source names itself
 * once, before it uses them:
 *
 *   #define DUV_SOURCE "duv_common/duv_errinfo"
 *
 * DUV_HERE is the line the code stands on. DUV_AT(line) is a fixed line:
 * the place as callers, logs and tests know it, whatever line the code
 * stands on. DUV_ORIGIN(source, line) names a place by another source's
 * name (a header's inline code, a place callers and logs know under another
 * module's name). A call that needs the line as a number as well takes it from the
 * text (duvOriginLine), so no call names a line twice. */
#ifndef DUV_ORIGIN_H
#define DUV_ORIGIN_H

#include <stdint.h>

#define DUV_STRINGIFY2(x) #x
#define DUV_STRINGIFY(x) DUV_STRINGIFY2(x)
#define DUV_ORIGIN(source, line) source ":" DUV_STRINGIFY(line)
#define DUV_HERE DUV_ORIGIN(DUV_SOURCE, __LINE__)
#define DUV_AT(line) DUV_ORIGIN(DUV_SOURCE, line)

/* The line an origin names: the digits behind its last ':' (0 without). */
constexpr int32_t duvOriginLine(const char* pszOrigin) {
    const char* pszColon = nullptr;
    for (const char* p = pszOrigin; *p != '\0'; ++p)
        if (*p == ':') pszColon = p;
    int32_t lLine = 0;
    if (pszColon != nullptr)
        for (const char* p = pszColon + 1; *p >= '0' && *p <= '9'; ++p) lLine = lLine * 10 + (*p - '0');
    return lLine;
}

#endif
