/* The library's memory: every object and buffer comes from the base
 * library's allocation callback and goes back through
 * ZolClMemoryManager::free. A failed allocation raises the base library's
 * fatal out-of-memory exception; nothing here returns null. */
#ifndef DUV_MEMORY_H
#define DUV_MEMORY_H

#include <stddef.h>

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "zol_memmgr.h"

inline void* duvAllocate(size_t ulSize) { return ZolClMemoryManager::allocate(ulSize); }

/* Allocates and constructs; a constructor that throws leaves nothing
 * allocated behind. */
template <class T, class... A>
T* duvNew(A&&... args) {
    void* pv = duvAllocate(sizeof(T));
    try {
        return new (pv) T(std::forward<A>(args)...);
    } catch (...) {
        ZolClMemoryManager::free(pv);
        throw;
    }
}

/* Destroys (through the virtual destructor where there is one) and frees;
 * null is ignored. */
template <class T>
void duvDelete(T* p) noexcept {
    if (p == nullptr) return;
    void* pv;
    if constexpr (std::is_polymorphic_v<T>)
        pv = dynamic_cast<void*>(p);
    else
        pv = p;
    p->~T();
    ZolClMemoryManager::free(pv);
}

struct DuvClDeleter {
    template <class T>
    void operator()(T* p) const noexcept {
        duvDelete(p);
    }
};

/* An object being made: freed on every path unless released to its owner. */
template <class T>
using DuvTyOwned = std::unique_ptr<T, DuvClDeleter>;

template <class T, class... A>
DuvTyOwned<T> duvMakeOwned(A&&... args) {
    return DuvTyOwned<T>(duvNew<T>(std::forward<A>(args)...));
}

#endif
