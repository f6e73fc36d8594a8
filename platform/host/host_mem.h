/* Host allocator. Blocks carry a small header so that hostMemFree can refuse
 * a pointer it did not hand out (it writes a line to standard error and
 * leaves the pointer alone). */
#ifndef PLATFORM_HOST_MEM_H
#define PLATFORM_HOST_MEM_H

#include "host/host_defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates size bytes (not cleared); null when memory is short. The source
 * file and line name the caller in failure reports. */
void* hostMemAlloc(size_t size, const char* pszFile, uint32_t line);
/* Frees a block of hostMemAlloc or hostGetMemoryBlock; null is ignored. */
void hostMemFree(void* p);
/* A cleared block of size bytes, freed with hostMemFree; null when short. */
void* hostGetMemoryBlock(size_t size, const char* pszSource, uint32_t line);

/* Test seam: the next n allocations succeed, the ones after fail
 * (-1: no limit). */
void hostMemSetFailAfter(int64_t n);
/* Blocks currently allocated by this process. */
int64_t hostMemBlocksInUse(void);

#ifdef __cplusplus
}
#endif

#endif
