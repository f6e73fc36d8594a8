/* The paged array; see hvkparr.h. */
#include "hvkparr.h"

#include <stdlib.h>
#include <string.h>

#include "hvkapi.h"

int32_t hvk_PagedArrayReserve(HvkPagedArray** arr, uint64_t index, uint64_t elem_size) {
    return hvk_PagedArrayReserveBounded(arr, index, elem_size, 0);
}

int32_t hvk_PagedArrayReserveBounded(HvkPagedArray** arr, uint64_t index, uint64_t elem_size,
                                     uint64_t bound) {
    HvkPagedArray* a = *arr;
    if (a == nullptr) {
        if (elem_size == 0 || elem_size > HVK_PAGE_BYTES) return HVK_RC_MEMORY;
        a = static_cast<HvkPagedArray*>(calloc(1, sizeof *a));
        if (a == nullptr) return HVK_RC_MEMORY;
        a->elem_size = elem_size;
        a->per_page = HVK_PAGE_BYTES / elem_size;
        a->alloc_bytes = HVK_PAGE_BYTES;
        // A small bounded array: one page that holds the bound exactly, so
        // that nothing ever needs a second page or a larger first one.
        if (bound > 0 && bound < a->per_page) {
            a->per_page = bound;
            a->alloc_bytes = bound * elem_size;
        }
        a->page_bytes = a->per_page * elem_size;
        *arr = a;
    }
    if (a->alloc_bytes < HVK_PAGE_BYTES && index >= a->per_page) return HVK_RC_MEMORY;
    uint64_t needed = index / a->per_page + 1;
    if (a->capacity < needed) {
        uint64_t cap = a->capacity * 2 > needed ? a->capacity * 2 : needed;
        uint8_t** t = static_cast<uint8_t**>(realloc(a->pages, cap * sizeof *t));
        if (t == nullptr) return HVK_RC_MEMORY;
        for (uint64_t i = a->capacity; i < cap; ++i) t[i] = nullptr;
        a->pages = t;
        a->capacity = cap;
    }
    while (a->inuse < needed) {
        uint8_t* p = static_cast<uint8_t*>(malloc(a->alloc_bytes));
        if (p == nullptr) return HVK_RC_MEMORY;
        a->pages[a->inuse++] = p;
    }
    while (a->keep == 0 && a->inuse > needed) {
        --a->inuse;
        free(a->pages[a->inuse]);
        a->pages[a->inuse] = nullptr;
    }
    return 0;
}

void* hvk_PagedArrayAt(const HvkPagedArray* a, uint64_t index) {
    return a->pages[index / a->per_page] + (index % a->per_page) * a->elem_size;
}

namespace {

// Elements from index up to the end of their page, at most n.
uint64_t pageRun(const HvkPagedArray* a, uint64_t index, uint64_t n) {
    const uint64_t room = a->per_page - index % a->per_page;
    return n < room ? n : room;
}

}  // namespace

void hvk_PagedArrayCopyIn(HvkPagedArray* a, uint64_t index, const void* src, uint64_t n) {
    const uint8_t* from = static_cast<const uint8_t*>(src);
    while (n > 0) {
        const uint64_t take = pageRun(a, index, n);
        memcpy(hvk_PagedArrayAt(a, index), from, take * a->elem_size);
        from += take * a->elem_size;
        index += take;
        n -= take;
    }
}

void hvk_PagedArrayCopyOut(const HvkPagedArray* a, uint64_t index, void* dst, uint64_t n) {
    uint8_t* to = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const uint64_t take = pageRun(a, index, n);
        memcpy(to, hvk_PagedArrayAt(a, index), take * a->elem_size);
        to += take * a->elem_size;
        index += take;
        n -= take;
    }
}

void hvk_PagedArrayFree(HvkPagedArray** arr) {
    HvkPagedArray* a = *arr;
    if (a == nullptr) return;
    for (uint64_t i = 0; i < a->inuse; ++i) free(a->pages[i]);
    free(a->pages);
    free(a);
    *arr = nullptr;
}
