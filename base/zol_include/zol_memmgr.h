/* Memory manager: three process-wide callbacks (allocate, reallocate,
 * release) through which the base library and the libraries above it get
 * all their heap memory. A failed request throws ZolClExceptionFatal; it
 * never returns null. Install a replacement before anything is allocated. */
#ifndef ZOL_MEMMGR_H
#define ZOL_MEMMGR_H

#include <stddef.h>

#include "zol_error.h"
#include "zol_export.h"

typedef void* (*ZolPfuAllocator)(size_t);
typedef void* (*ZolPfuReallocator)(void*, size_t);
typedef void (*ZolPfuDeallocator)(void*);

ZOL_CAPI void* zolMalloc(size_t size);
ZOL_CAPI void* zolCalloc(size_t count, size_t size);
ZOL_CAPI void* zolRealloc(void* block, size_t size);
ZOL_CAPI void zolFree(void* block);
ZOL_CAPI void zolSetNewMemoryManager(ZolPfuAllocator pfuAlloc, ZolPfuReallocator pfuRealloc,
                                     ZolPfuDeallocator pfuFree);

#ifdef __cplusplus

class ZOL_EXPORT ZolClMemoryManager {
public:
    static ZolPfuAllocator cv_pfuAllocatorCallback;
    static ZolPfuReallocator cv_pfuReallocatorCallback;
    static ZolPfuDeallocator cv_pfuDeallocatorCallback;

    static void* allocate(size_t size) {
        void* p = cv_pfuAllocatorCallback(size);
        if (p == nullptr) outOfMemory("zol_memmgr.h:359", 359, size);
        return p;
    }
    static void* realloc(void* block, size_t size);
    static void free(void* block) {
        if (block != nullptr) cv_pfuDeallocatorCallback(block);
    }
    static void setNewMemoryManager(ZolPfuAllocator pfuAlloc, ZolPfuReallocator pfuRealloc,
                                    ZolPfuDeallocator pfuFree);
    static bool hasUserDefinedMgr();

    ZolClMemoryManager() = delete;

private:
    friend void* ::zolMalloc(size_t);
    friend void* ::zolCalloc(size_t, size_t);
    [[noreturn]] static void outOfMemory(const char* pszModule, int line, size_t size);
};

#endif /* __cplusplus */

#endif
