/* The memory of one search (see hvkarena.h).
 *
 * Layout: a thread's pages, in use up to the current one; a block is its
 * size (HEAD bytes, so that blocks stay 16-byte aligned) and then its
 * bytes, taken at the current page's mark. */
#include "hvkarena.h"

#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Under the address sanitizer the bytes of a page no block holds stay
// poisoned, so that a read past a block or after its search is caught.
#if defined(__SANITIZE_ADDRESS__)
#define HVK_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HVK_ARENA_ASAN 1
#endif
#endif
#ifdef HVK_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kHead = 16;
constexpr size_t kPage = size_t{64} << 10;

struct Page {
    unsigned char* base;
    size_t size;
};

// Plain data, so that every call reaches it without an initialisation
// test; its pages go when the thread ends (the destructor of a
// thread-specific key, set with the first page).
struct Arena {
    Page* pages;
    size_t count, cap;
    size_t page;          // the current page
    size_t used;          // its bytes taken
    int depth;            // searches running
    bool keyed;           // the destructor is set for this thread
    unsigned char* last;  // the last block taken, while it is
    size_t held;          // bytes the running searches hold, heads included
    size_t limit;         // what they may hold (0: no limit)
    bool refused;         // the limit refused a block
};

__thread Arena t_arena;

pthread_key_t g_key;
bool g_keyMade = false;
pthread_once_t g_keyOnce = PTHREAD_ONCE_INIT;

void freePages(Arena& a, size_t from) {
    for (size_t j = from; j < a.count; ++j) {
        UNPOISON(a.pages[j].base, a.pages[j].size);
        free(a.pages[j].base);
    }
    a.count = from;
}

void threadEnds(void* arena) {
    Arena& a = *static_cast<Arena*>(arena);
    freePages(a, 0);
    free(a.pages);
    a.pages = nullptr;
    a.cap = 0;
    a.keyed = false;
}

void makeKey() { g_keyMade = pthread_key_create(&g_key, &threadEnds) == 0; }

// A page of size bytes put at position at; false when memory runs out.
bool addPage(Arena& a, size_t at, size_t size) {
    if (!a.keyed) {
        pthread_once(&g_keyOnce, &makeKey);
        a.keyed = g_keyMade && pthread_setspecific(g_key, &a) == 0;
    }
    if (a.count == a.cap) {
        const size_t cap = a.cap == 0 ? 8 : a.cap * 2;
        auto* grown = static_cast<Page*>(realloc(a.pages, cap * sizeof(Page)));
        if (grown == nullptr) return false;
        a.pages = grown;
        a.cap = cap;
    }
    auto* base = static_cast<unsigned char*>(malloc(size));
    if (base == nullptr) return false;
    POISON(base, size);
    memmove(a.pages + at + 1, a.pages + at, (a.count - at) * sizeof(Page));
    a.pages[at] = Page{base, size};
    ++a.count;
    return true;
}

bool inArena(const Arena& a, const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < a.count; ++i)
        if (b >= a.pages[i].base && b < a.pages[i].base + a.pages[i].size) return true;
    return false;
}

size_t sizeOf(const void* p) {
    const unsigned char* h = static_cast<const unsigned char*>(p) - kHead;
    UNPOISON(h, sizeof(size_t));
    size_t n;
    memcpy(&n, h, sizeof n);
    POISON(h, sizeof(size_t));
    return n;
}

void setSize(unsigned char* b, size_t n) {
    UNPOISON(b - kHead, sizeof n);
    memcpy(b - kHead, &n, sizeof n);
    POISON(b - kHead, sizeof n);
}

// Whether more bytes would take the arena past its limit; a refusal is
// remembered for the search's error.
bool refuses(Arena& a, size_t more) {
    if (a.limit == 0 || more <= a.limit - (a.held < a.limit ? a.held : a.limit)) return false;
    a.refused = true;
    return true;
}

void* take(Arena& a, size_t n) {
    const size_t need = kHead + (n + 15) / 16 * 16;
    if (need < n) return nullptr;
    if (refuses(a, need)) return nullptr;
    if (a.count == 0 || a.used + need > a.pages[a.page].size) {
        // On to the next page kept where it holds the block, else to a new
        // one put there.
        const size_t next = a.count == 0 ? 0 : a.page + 1;
        if ((next >= a.count || a.pages[next].size < need) && !addPage(a, next, need > kPage ? need : kPage))
            return nullptr;
        a.page = next;
        a.used = 0;
    }
    unsigned char* b = a.pages[a.page].base + a.used + kHead;
    setSize(b, n);
    UNPOISON(b, n);
    a.used += need;
    a.held += need;
    a.last = b;
    return b;
}

}  // namespace

void* hvk_SearchAlloc(size_t n) {
    Arena& a = t_arena;
    return a.depth > 0 ? take(a, n) : malloc(n);
}

void* hvk_SearchCalloc(size_t count, size_t size) {
    Arena& a = t_arena;
    if (a.depth == 0) return calloc(count, size);
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* p = take(a, count * size);
    if (p != nullptr) memset(p, 0, count * size);
    return p;
}

void* hvk_SearchRealloc(void* p, size_t n) {
    Arena& a = t_arena;
    if (p == nullptr) return hvk_SearchAlloc(n);
    if (!inArena(a, p)) return realloc(p, n);
    const size_t old = sizeOf(p);
    if (n <= old) return p;
    auto* b = static_cast<unsigned char*>(p);
    const size_t grown = (n + 15) / 16 * 16, had = (old + 15) / 16 * 16;
    if (b == a.last && a.used - had + grown <= a.pages[a.page].size) {
        // The last block grows where it stands.
        if (refuses(a, grown - had)) return nullptr;
        a.used += grown - had;
        a.held += grown - had;
        setSize(b, n);
        UNPOISON(b, n);
        return p;
    }
    void* q = take(a, n);
    if (q == nullptr) return nullptr;
    memcpy(q, p, old);
    POISON(p, old);
    return q;
}

void hvk_SearchFree(void* p) {
    Arena& a = t_arena;
    if (p == nullptr) return;
    if (!inArena(a, p)) return free(p);
    auto* b = static_cast<unsigned char*>(p);
    const size_t n = sizeOf(p);
    POISON(b, n);
    if (b == a.last) {
        // The last block taken is given back to the mark.
        a.used -= kHead + (n + 15) / 16 * 16;
        a.held -= kHead + (n + 15) / 16 * 16;
        a.last = nullptr;
    }
}

HvkSearchArena::HvkSearchArena(size_t limit) {
    Arena& a = t_arena;
    m_page = a.page;
    m_used = a.used;
    m_held = a.held;
    m_limit = a.limit;
    m_refused = a.refused;
    if (a.depth == 0 || a.limit == 0) a.limit = limit;
    a.refused = false;
    ++a.depth;
}

bool HvkSearchArena::limitRefused() const { return t_arena.refused; }

HvkSearchArena::~HvkSearchArena() {
    Arena& a = t_arena;
    a.held = m_held;
    a.limit = m_limit;
    a.refused = m_refused || (a.refused && a.depth > 1);
    for (size_t i = m_page; i <= a.page && i < a.count; ++i) {
        const size_t from = i == m_page ? m_used : 0;
        POISON(a.pages[i].base + from, a.pages[i].size - from);
    }
    a.page = m_page;
    a.used = m_used;
    a.last = nullptr;
    if (--a.depth > 0) return;
    // Between searches at most the kept bytes of pages stay, the first ones.
    size_t kept = 0, i = 0;
    for (; i < a.count && kept + a.pages[i].size <= HVK_ARENA_KEPT; ++i) kept += a.pages[i].size;
    freePages(a, i);
}

HvkSearchHeap::HvkSearchHeap() {
    Arena& a = t_arena;
    m_depth = a.depth;
    a.depth = 0;
}

HvkSearchHeap::~HvkSearchHeap() { t_arena.depth = m_depth; }
