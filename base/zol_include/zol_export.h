/* Export macros of libzolc5032.so. The library is built with hidden
 * visibility; only what carries ZOL_EXPORT / ZOL_CAPI is visible to
 * other deliverables. */
#ifndef ZOL_EXPORT_H
#define ZOL_EXPORT_H

#define ZOL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZOL_CAPI extern "C" ZOL_EXPORT
#else
#define ZOL_CAPI ZOL_EXPORT
#endif

#endif
