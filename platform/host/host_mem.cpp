// Host allocator with a guarded header per block.
#include "host/host_mem.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kLive = 0x584451424C4B4C56ull;  // block in use
constexpr uint64_t kDead = 0x584451424C4B4644ull;  // block freed

struct alignas(16) Header {
    uint64_t magic;
    uint64_t size;
};

std::atomic<int64_t> g_failAfter{-1};
std::atomic<int64_t> g_inUse{0};

bool allowed() {
    int64_t n = g_failAfter.load(std::memory_order_relaxed);
    while (n >= 0) {
        if (n == 0) return false;
        if (g_failAfter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    }
    return true;
}

void* allocate(size_t size, bool clear) {
    if (size > SIZE_MAX - sizeof(Header) || !allowed()) return nullptr;
    auto* h = static_cast<Header*>(clear ? std::calloc(1, sizeof(Header) + size)
                                         : std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->magic = kLive;
    h->size = size;
    g_inUse.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

}  // namespace

extern "C" {

void* hostMemAlloc(size_t size, const char*, uint32_t) { return allocate(size, false); }

void* hostGetMemoryBlock(size_t size, const char*, uint32_t) { return allocate(size, true); }

void hostMemFree(void* p) {
    if (!p) return;
    // Catches a block of another allocator or a block freed twice as long
    // as its header is still readable; it is no substitute for the sanitizers.
    Header* h = static_cast<Header*>(p) - 1;
    if (h->magic != kLive) {
        std::fprintf(stderr, "hostMemFree: %p is not a live host block (%s)\n", p,
                     h->magic == kDead ? "freed twice" : "foreign pointer");
        return;
    }
    h->magic = kDead;
    g_inUse.fetch_sub(1, std::memory_order_relaxed);
    std::free(h);
}

void hostMemSetFailAfter(int64_t n) { g_failAfter.store(n < 0 ? -1 : n, std::memory_order_relaxed); }

int64_t hostMemBlocksInUse(void) { return g_inUse.load(std::memory_order_relaxed); }

}  // extern "C"
