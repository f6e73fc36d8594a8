/* Code pages: the process's code page, conversion between code pages by
 * CCSID, encoding schemes and upper-casing, all through ICU.
 *
 * The process's code page is XDQCODEPAGE when set, else the instance's
 * CODEPAGE setting, else the code set of the process's locale. UTF-16 CCSIDs
 * (1200, 1202, 13488, ...) are in host byte order. */
#ifndef PLATFORM_HOST_CODEPAGE_H
#define PLATFORM_HOST_CODEPAGE_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The process's code page and country code. */
int32_t hostGetCodePage(int32_t* pCodePage, int32_t* pCountry);

/* Converts srcLength bytes from one code page to another into the target
 * area. *pSpaceLeft holds the area's capacity on entry and the bytes left
 * unused on return. Results: 0; HOST_RC_CP_SUBSTITUTED (converted with
 * substitution characters); HOST_RC_CP_NO_CONVERSION (no conversion between
 * these code pages; nothing written); HOST_RC_CP_OVERFLOW (area too small;
 * the area holds the whole characters that fitted); HOST_RC_CP_INVALID (invalid
 * source bytes). Code page 0 is the process's. The target is not
 * zero-terminated. */
int32_t hostGetCodePageConvert(uint32_t sourceCodePage, uint32_t targetCodePage, const char* pSource,
                               size_t srcLength, char* pTarget, size_t* pSpaceLeft, uint32_t options);

/* Encoding-scheme queries. */
#define HOST_CP_QUERY_MAX_CHAR 1 /* longest character in bytes */
#define HOST_CP_QUERY_SCHEME 2   /* encoding scheme, below */
#define HOST_CP_QUERY_MIN_CHAR 3 /* shortest character in bytes */
#define HOST_CP_SCHEME_SBCS 1
#define HOST_CP_SCHEME_DBCS 2 /* pure double-byte */
#define HOST_CP_SCHEME_MBCS 3 /* mixed single and multi-byte */
#define HOST_CP_SCHEME_UTF8 4
#define HOST_CP_SCHEME_UTF16 5
#define HOST_CP_SCHEME_UTF32 6
#define HOST_CP_SCHEME_EBCDIC_MIXED 8
#define HOST_CP_SCHEME_EBCDIC_DBCS 9 /* pure double-byte, host form */
/* The answer to the query, or -1 for an unknown code page or query. */
int32_t hostCodePageEncoding(uint32_t codePage, int32_t query);

/* Work area of hostToUpper. */
typedef struct HostWorkArea {
    uint32_t version;
    uint32_t state;
    void* reserved[4];
} HostWorkArea;
int32_t hostInitWorkArea(HostWorkArea* pArea);
/* Upper-cases length bytes of text in the code page in place. Characters whose
 * upper case would change the byte length make the call fail: the buffer is
 * then unchanged. 0, HOST_RC_CP_NO_CONVERSION, HOST_RC_CP_INVALID. */
int32_t hostToUpper(size_t length, uint32_t codePage, char* pBuffer, HostWorkArea* pArea);

#ifdef __cplusplus
}
/* The conversion form under the common name. */
inline int32_t hostGetCodePage(uint32_t sourceCodePage, uint32_t targetCodePage, const char* pSource,
                               size_t srcLength, char* pTarget, size_t* pSpaceLeft, uint32_t options) {
    return hostGetCodePageConvert(sourceCodePage, targetCodePage, pSource, srcLength, pTarget, pSpaceLeft,
                                  options);
}
#endif

#endif
