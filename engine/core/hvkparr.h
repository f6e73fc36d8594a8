/* The paged array: a growable array of fixed-size elements in 64 KB pages,
 * so that elements never move. */
#ifndef HVKPARR_H
#define HVKPARR_H

#include <stdint.h>

#define HVK_PAGE_BYTES 65536

struct HvkPagedArray {
    uint8_t** pages;
    uint64_t capacity;
    uint64_t inuse;
    uint64_t per_page;
    uint64_t page_bytes;
    uint64_t elem_size;
    uint64_t alloc_bytes; /* what one page takes */
    uint8_t keep;         /* a scratch array used again: its pages stay when fewer are needed */
};

/* Makes element index addressable (allocating the head on the first call,
 * *arr null); pages beyond the needed ones are freed unless the array
 * keeps them. 0, or 11. */
int32_t hvk_PagedArrayReserve(HvkPagedArray** arr, uint64_t index, uint64_t elem_size);
/* The same for an array that never holds more than bound elements: made
 * by this call, it keeps them in one page of just their size when they fit
 * in less than a page. An index at or beyond the bound gives 11. */
int32_t hvk_PagedArrayReserveBounded(HvkPagedArray** arr, uint64_t index, uint64_t elem_size, uint64_t bound);
void* hvk_PagedArrayAt(const HvkPagedArray* arr, uint64_t index);
/* Copies n elements from or into the array at index, a page run at a time
 * (the elements must be addressable). */
void hvk_PagedArrayCopyIn(HvkPagedArray* arr, uint64_t index, const void* src, uint64_t n);
void hvk_PagedArrayCopyOut(const HvkPagedArray* arr, uint64_t index, void* dst, uint64_t n);
void hvk_PagedArrayFree(HvkPagedArray** arr);

#endif
