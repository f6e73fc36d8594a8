/* Source locations of the index library: "folder/source:line", static
 * texts used as trace function names and as error origins. Every source
 * names itself once (#define DUV_SOURCE "duv_common/duv_errinfo") before
 * it uses DUV_HERE. */
#ifndef DUV_ORIGIN_H
#define DUV_ORIGIN_H

#define DUV_STRINGIFY2(x) #x
#define DUV_STRINGIFY(x) DUV_STRINGIFY2(x)
#define DUV_HERE DUV_SOURCE ":" DUV_STRINGIFY(__LINE__)

#endif
