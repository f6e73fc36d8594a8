// Blocks carry their size in a header in front of them, so that ccfree and
// ccrealloc can zero the whole block.
#include "ccmemory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The header is as wide as the strictest fundamental alignment, so a block that starts just behind
// it is still aligned for any ordinary type.
constexpr size_t kHeader = alignof(max_align_t);

tvxadm::CcAllocator allocator{nullptr, nullptr};

void* allocate(size_t size) { return allocator.allocate ? allocator.allocate(size) : malloc(size); }

void release(void* raw) {
    if (allocator.release) {
        allocator.release(raw);
    } else {
        free(raw);
    }
}

size_t& sizeOf(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }

}  // namespace

void tvxadm::ccSetAllocator(const CcAllocator& replacement) { allocator = replacement; }

void* ccalloc(size_t size) {
    // A size this close to SIZE_MAX would wrap around when the header is added and yield a block
    // far too small.
    if (size > SIZE_MAX - kHeader) return nullptr;
    char* raw = static_cast<char*>(allocate(size + kHeader));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kHeader;
}

void ccfree(void* block) {
    if (block == nullptr) return;
    explicit_bzero(block, sizeOf(block));
    release(static_cast<char*>(block) - kHeader);
}

void* ccrealloc(void* block, size_t size) {
    if (block == nullptr) return ccalloc(size);
    // A new block is always taken, even to shrink: plain realloc could move the bytes and free the
    // old ones unwiped. Going from 16 to 32 bytes copies 16, from 32 to 16 also 16.
    void* grown = ccalloc(size);
    const size_t old = sizeOf(block);
    if (grown != nullptr) memcpy(grown, block, old < size ? old : size);
    ccfree(block);
    return grown;
}
