// Memory manager: the process-wide callbacks and the out-of-memory exception.
#include "zol_memmgr.h"

#include <cstdlib>
#include <cstring>

ZolPfuAllocator ZolClMemoryManager::cv_pfuAllocatorCallback = std::malloc;
ZolPfuReallocator ZolClMemoryManager::cv_pfuReallocatorCallback = std::realloc;
ZolPfuDeallocator ZolClMemoryManager::cv_pfuDeallocatorCallback = std::free;

namespace {

ZolClExceptionFatal outOfMemoryException(size_t size) {
    if (size == 0)
        return ZolClExceptionFatal(ZOL_MEMMGR_ZERO_SIZE_OBJECT, ZOL_EC_INVALID_DATA, ZOL_EA_TERMINATE, "");
    if (ZolClMemoryManager::hasUserDefinedMgr())
        return ZolClExceptionFatal(ZOL_MEMMGR_USER_OUT_OF_MEMORY, ZOL_EC_OUT_OF_MEMORY, ZOL_EA_TERMINATE, "");
    return ZolClExceptionFatal(ZOL_MEMMGR_RUNTIME_OUT_OF_MEMORY, ZOL_EC_OUT_OF_MEMORY, ZOL_EA_TERMINATE, "");
}

}  // namespace

void ZolClMemoryManager::outOfMemory(const char* pszModule, int line, size_t size) {
    ZolClExceptionFatal exc = outOfMemoryException(size);
    exc.setLocation(pszModule, line);
    throw exc;
}

void* ZolClMemoryManager::realloc(void* block, size_t size) {
    if (cv_pfuReallocatorCallback == nullptr) {
        ZolClExceptionFatal exc(ZOL_MEMMGR_NO_USER_REALLOC_FUNC, ZOL_EC_FUNCTION_NOT_SUPPORTED, ZOL_EA_ABORT,
                                "");
        exc.setLocation("zol_memmgr.cpp:267", 267);
        throw exc;
    }
    void* p = cv_pfuReallocatorCallback(block, size);
    if (p == nullptr) outOfMemory("zol_memmgr.cpp:277", 277, size);
    return p;
}

void ZolClMemoryManager::setNewMemoryManager(ZolPfuAllocator pfuAlloc, ZolPfuReallocator pfuRealloc,
                                             ZolPfuDeallocator pfuFree) {
    if (pfuRealloc == nullptr && pfuAlloc == static_cast<ZolPfuAllocator>(std::malloc))
        pfuRealloc = std::realloc;
    cv_pfuAllocatorCallback = pfuAlloc;
    cv_pfuReallocatorCallback = pfuRealloc;
    cv_pfuDeallocatorCallback = pfuFree;
}

bool ZolClMemoryManager::hasUserDefinedMgr() {
    return cv_pfuAllocatorCallback != static_cast<ZolPfuAllocator>(std::malloc);
}

void* zolMalloc(size_t size) { return ZolClMemoryManager::allocate(size); }

void* zolCalloc(size_t count, size_t size) {
    size_t bytes = 0;
    // An overflowing product can never be satisfied: report it as out of memory.
    if (__builtin_mul_overflow(count, size, &bytes))
        ZolClMemoryManager::outOfMemory("zol_memmgr.cpp:96", 96, SIZE_MAX);
    void* p = ZolClMemoryManager::allocate(bytes);
    std::memset(p, 0, bytes);
    return p;
}

void* zolRealloc(void* block, size_t size) { return ZolClMemoryManager::realloc(block, size); }

void zolFree(void* block) { ZolClMemoryManager::free(block); }

void zolSetNewMemoryManager(ZolPfuAllocator pfuAlloc, ZolPfuReallocator pfuRealloc,
                            ZolPfuDeallocator pfuFree) {
    ZolClMemoryManager::setNewMemoryManager(pfuAlloc, pfuRealloc, pfuFree);
}
