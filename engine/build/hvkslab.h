/* The key table's memory: slabs of 256 KB (kSize) from which its key
 * entries and its blocks are taken, a multiple of eight bytes at a time.
 *
 * Nothing taken ever moves or is given back alone: a reset gives every
 * slab back at once and keeps them for the next section, so that a table
 * refilled after a flush takes no memory from the heap until it outgrows
 * what it took before. What a take cannot fit in the current slab's rest
 * goes to the next slab, the rest left unused; used() counts those unused
 * ends too, since the pool bounds what the table holds of the heap, and
 * growth() tells beforehand what a take would add to it. */
#ifndef HVKSLAB_H
#define HVKSLAB_H

#include <stdint.h>
#include <stdlib.h>

#include <new>
#include <vector>

class HvkSlabs {
public:
    static constexpr uint32_t kSize = 1u << 18;

    HvkSlabs() = default;
    HvkSlabs(const HvkSlabs&) = delete;
    HvkSlabs& operator=(const HvkSlabs&) = delete;
    ~HvkSlabs() {
        for (uint8_t* s : m_slabs) free(s);
    }
    /* n bytes (at most kSize, a multiple of 8), or null when memory runs
     * out. */
    uint8_t* take(uint32_t n) {
        if (m_used + n > kSize) {
            if (m_next == m_slabs.size()) {
                auto* s = static_cast<uint8_t*>(malloc(kSize));
                if (s == nullptr) return nullptr;
                try {
                    m_slabs.push_back(s);
                } catch (const std::bad_alloc&) {
                    free(s);
                    return nullptr;
                }
            }
            m_base = m_slabs[m_next++];
            m_used = 0;
        }
        uint8_t* at = m_base + m_used;
        m_used += n;
        return at;
    }
    void reset() {
        m_next = 0;
        m_used = kSize;
    }
    /* Bytes taken, the unused ends of earlier slabs counted. */
    int64_t used() const { return m_next == 0 ? 0 : int64_t(m_next - 1) * kSize + m_used; }
    /* What taking n bytes adds to used(). */
    int64_t growth(uint32_t n) const { return m_used + n > kSize ? int64_t(kSize) - m_used + n : n; }

private:
    std::vector<uint8_t*> m_slabs;
    uint8_t* m_base = nullptr;
    uint32_t m_next = 0;
    uint32_t m_used = kSize;
};

#endif
