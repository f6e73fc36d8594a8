/* Owners of what the index structures allocate.
 *
 * A structure reports a failed allocation as CHvkException 11 with the
 * sub-code of the site, so its objects come from the nothrow allocator and
 * are owned from the moment they exist: hvk_New gives the object in a
 * unique_ptr or throws, and an early exit of any kind frees what is not yet
 * handed on. A block from malloc is owned by HvkMallocPtr. Where a
 * structure keeps raw pointers it owns (a branch's children), ownership
 * passes to it with release(). */
#ifndef HVKOWN_H
#define HVKOWN_H

#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <new>
#include <utility>

#include "hvkstatus.h"

/* A new T from the nothrow allocator, or 11/errcode when memory runs out. */
template <class T, class... Args>
std::unique_ptr<T> hvk_New(int32_t errcode, Args&&... args) {
    std::unique_ptr<T> p(new (std::nothrow) T(std::forward<Args>(args)...));
    if (p == nullptr) hvk_Throw(HVK_RC_MEMORY, errcode);
    return p;
}

struct HvkFree {
    void operator()(void* p) const { free(p); }
};
/* A block from malloc, freed with it. */
template <class T>
using HvkMallocPtr = std::unique_ptr<T, HvkFree>;

#endif
