/* The export macro of libTVXUE.so: the library is built with hidden
 * visibility, and only the entry points the host calls carry TVXUE_CAPI
 * (C linkage, default visibility). */
#ifndef LIB_UE_TVXUE_EXPORT_H
#define LIB_UE_TVXUE_EXPORT_H

#define TVXUE_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define TVXUE_CAPI extern "C" TVXUE_EXPORT
#else
#define TVXUE_CAPI TVXUE_EXPORT
#endif

#endif
