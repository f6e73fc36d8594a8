/* The memory of one search: the blocks a search takes and gives back before
 * it ends (the compiled condition, the words' states and readers, the
 * evaluation's records) come from pages of its thread's arena, taken by
 * moving a mark and given back all at once when the search ends, instead of
 * one heap call each.
 *
 * While no search runs on the thread, the calls below are the heap's. A
 * block taken during a search must be given back (or dropped) before the
 * search ends: it does not outlive it. A block taken from the heap before
 * the search (a held record, a caller's) may be freed during it: the free
 * tells arena blocks by their pages. Searches nest (a callback may search
 * again): an inner one gives back only what it took. Between searches the
 * arena keeps at most HVK_ARENA_KEPT bytes of pages.
 *
 * A search may bound what it holds of the arena at once: a block that
 * would take it past its limit is refused (the call answers null, as when
 * memory runs out), and the search can tell afterwards that its limit,
 * not the heap, refused it. A nested search keeps the limit of the one it
 * runs in. */
#ifndef HVKARENA_H
#define HVKARENA_H

#include <stddef.h>
#include <string.h>

#include <new>

#define HVK_ARENA_KEPT (256u << 10)

void* hvk_SearchAlloc(size_t n);
void* hvk_SearchCalloc(size_t count, size_t size);
/* realloc's contract: the old block's bytes are kept up to the new size. */
void* hvk_SearchRealloc(void* p, size_t n);
void hvk_SearchFree(void* p);

/* A growable array of trivially copyable elements in the search's memory:
 * what the search's code takes of std::vector (push_back throws
 * std::bad_alloc as its does; assign answers instead). */
template <class T>
class HvkSearchVector {
public:
    HvkSearchVector() = default;
    ~HvkSearchVector() { hvk_SearchFree(m_p); }
    HvkSearchVector(const HvkSearchVector&) = delete;
    HvkSearchVector& operator=(const HvkSearchVector&) = delete;

    /* n elements, each v; false when memory runs out (then empty). */
    bool assign(size_t n, const T& v = T{}) {
        m_n = 0;
        if (!reserve(n)) return false;
        for (size_t i = 0; i < n; ++i) m_p[i] = v;
        m_n = n;
        return true;
    }
    void push_back(const T& v) {
        if (m_n == m_cap && !reserve(m_cap < 8 ? 8 : m_cap * 2)) throw std::bad_alloc();
        m_p[m_n++] = v;
    }
    void erase(T* at) {
        memmove(at, at + 1, sizeof(T) * static_cast<size_t>(end() - at - 1));
        --m_n;
    }
    void clear() { m_n = 0; }
    T* data() const { return m_p; }
    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    T& operator[](size_t i) const { return m_p[i]; }
    T& front() const { return m_p[0]; }
    T& back() const { return m_p[m_n - 1]; }
    T* begin() const { return m_p; }
    T* end() const { return m_p + m_n; }

private:
    bool reserve(size_t n) {
        if (n <= m_cap) return true;
        void* p = hvk_SearchRealloc(m_p, sizeof(T) * n);
        if (p == nullptr) return false;
        m_p = static_cast<T*>(p);
        m_cap = n;
        return true;
    }
    T* m_p = nullptr;
    size_t m_n = 0, m_cap = 0;
};

/* Inside a search, a stretch whose blocks outlive it (what a held handle
 * keeps for the next search): while it lives, the calls above are the
 * heap's on this thread. */
class HvkSearchHeap {
public:
    HvkSearchHeap();
    ~HvkSearchHeap();
    HvkSearchHeap(const HvkSearchHeap&) = delete;
    HvkSearchHeap& operator=(const HvkSearchHeap&) = delete;

private:
    int m_depth;
};

/* A search on this thread from construction to destruction; limit: the
 * bytes it may hold of the arena at once (0: the one it runs in, or none). */
class HvkSearchArena {
public:
    explicit HvkSearchArena(size_t limit = 0);
    ~HvkSearchArena();
    HvkSearchArena(const HvkSearchArena&) = delete;
    HvkSearchArena& operator=(const HvkSearchArena&) = delete;

    /* Whether the limit refused a block since the search began. */
    bool limitRefused() const;

private:
    size_t m_page;
    size_t m_used;
    size_t m_held;
    size_t m_limit;
    bool m_refused;
};

#endif
