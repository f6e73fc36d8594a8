// The older-syntax scanner's memory: flex's ccalloc, ccrealloc and ccfree
// (the scanner is generated without its own) over a replaceable allocator.
// Every block is overwritten with zeros before it is given back, since the
// scanner's buffer holds command text, passwords included. A failed
// ccrealloc gives the old block back as well: flex drops its pointer.
#ifndef LIB_ADMIN_CCSCAN_CCMEMORY_H
#define LIB_ADMIN_CCSCAN_CCMEMORY_H

#include <stddef.h>

void* ccalloc(size_t size);
void* ccrealloc(void* block, size_t size);
void ccfree(void* block);

namespace tvxadm {

// The allocator under the scanner; null functions restore malloc and free.
struct CcAllocator {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};
void ccSetAllocator(const CcAllocator& allocator);

}  // namespace tvxadm

#endif
