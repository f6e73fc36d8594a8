/* The export macro of libTVXCP.so: the library is built with hidden
 * visibility, and only the entry points the host calls carry TVXCP_CAPI
 * (C linkage, default visibility). */
#ifndef LIB_UE_TVXCP_EXPORT_H
#define LIB_UE_TVXCP_EXPORT_H

#define TVXCP_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define TVXCP_CAPI extern "C" TVXCP_EXPORT
#else
#define TVXCP_CAPI TVXCP_EXPORT
#endif

#endif
