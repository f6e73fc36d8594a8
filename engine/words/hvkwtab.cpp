/* A word read from its keys' held entry tables (see hvkwtab.h). */
#include "hvkwtab.h"

#include <algorithm>

#include "hvkpcur.h"
#include "hvkpsbr.h"

namespace {

// Whether entry i has a position from 1 on: positions ascend, so its last
// tells.
inline bool hasHit(const HvkHeldTable& t, uint32_t i) {
    const HvkHeldEntry& x = t.entries[i];
    return (x.count & ~HVK_HELD_FIRST_ZERO) != 0 && static_cast<int64_t>(x.last) + t.offset >= 1;
}

// The first entry from i on whose document is not below doc: doubling
// steps from i, then a bisection of the last one.
uint32_t seek(const HvkHeldTable& t, uint32_t i, uint32_t doc) {
    const HvkHeldEntry* const e = t.entries;
    if (i >= t.count || e[i].doc >= doc) return i;
    uint32_t lo = i, step = 1;
    while (lo + step < t.count && e[lo + step].doc < doc) {
        lo += step;
        step *= 2;
    }
    const uint32_t hi = std::min(t.count, lo + step);
    return static_cast<uint32_t>(
        std::partition_point(e + lo + 1, e + hi, [doc](const HvkHeldEntry& x) { return x.doc < doc; }) - e);
}

// Key k on its first entry from i on with a hit: false when it has none
// (the key is then at its end).
inline bool settle(HvkWordTables* t, int32_t k, uint32_t i) {
    const HvkHeldTable& key = t->keys[k];
    while (i < key.count && !hasHit(key, i)) ++i;
    if (i == key.count) return false;
    t->at[k] = i;
    t->next[k] = key.entries[i].doc;
    return true;
}

// Key k leaves the live ones: the last live one takes its place.
inline void retire(HvkWordTables* t, int32_t k) {
    const int32_t last = --t->live;
    std::swap(t->keys[k], t->keys[last]);
    std::swap(t->at[k], t->at[last]);
    std::swap(t->next[k], t->next[last]);
}

// The hits of entry i of a key below the end mark, as hvk_WordTablesCount
// counts them.
inline int32_t entryHits(const HvkHeldTable& key, uint32_t i, int32_t* last, HvkStatus* status) {
    const HvkHeldEntry& x = key.entries[i];
    int32_t l = -1;
    // The entry's record tells where every position lies in the range;
    // else its positions are decoded.
    int32_t in = hvk_HeldEntryCount(x.count, x.last, int64_t{1} - key.offset,
                                    int64_t{HVK_ANY_POS - 1} - key.offset, &l);
    if (in >= 0) {
        l += key.offset;
    } else {
        l = -1;
        in = hvk_DocWhereCount(hvk_HeldTableWhere(key, i), 1, HVK_ANY_POS - 1, &l, status);
        if (status->retcode != 0) return -1;
    }
    if (last != nullptr && in > 0 && l > *last) *last = l;
    return in;
}

}  // namespace

bool hvk_WordTablesOpen(HvkWordResult* w, HvkWordTables* t, HvkStatus* status) {
    if (w->key_tables == nullptr) return false;
    const int32_t n = w->key_tables(w, t->keys, HVK_TABLE_KEYS, status);
    if (n < 0) return false;
    t->live = n;
    for (int32_t k = 0; k < t->live;)
        if (settle(t, k, 0))
            ++k;
        else
            retire(t, k);
    t->doc = -1;
    return true;
}

int32_t hvk_WordTablesTo(HvkWordTables* t, int32_t doc) {
    if (doc >= HVK_DOC_END) t->live = 0;
    const uint32_t target = doc > 0 ? static_cast<uint32_t>(doc) : 0;
    uint32_t low = HVK_DOC_END;
    for (int32_t k = 0; k < t->live;) {
        if (t->next[k] < target && !settle(t, k, seek(t->keys[k], t->at[k], target))) {
            retire(t, k);
            continue;
        }
        low = std::min(low, t->next[k]);
        ++k;
    }
    t->doc = static_cast<int32_t>(low);
    return t->doc;
}

int32_t hvk_WordTablesCountDocs(HvkWordTables* t, int32_t doc, HvkDocHits* out, int32_t max,
                                HvkStatus* status) {
    constexpr int32_t kWindow = 64;
    int32_t n = 0;
    int32_t from = hvk_WordTablesTo(t, doc);
    while (from != HVK_DOC_END && max - n >= kWindow) {
        // Every key's entries of the window [from, from + 64): which
        // documents have a hit, and their hits.
        const uint32_t end = static_cast<uint32_t>(std::min<int64_t>(int64_t{from} + kWindow, HVK_DOC_END));
        uint64_t mask = 0;
        int32_t hits[kWindow];
        for (int32_t k = 0; k < t->live;) {
            const HvkHeldTable& key = t->keys[k];
            uint32_t i = t->at[k];
            for (; i < key.count && key.entries[i].doc < end; ++i) {
                if (!hasHit(key, i)) continue;
                const uint32_t bit = key.entries[i].doc - static_cast<uint32_t>(from);
                const int32_t in = entryHits(key, i, nullptr, status);
                if (in < 0) return -1;
                if ((mask >> bit & 1) == 0) {
                    mask |= uint64_t{1} << bit;
                    hits[bit] = 0;
                }
                hits[bit] += in;
            }
            if (!settle(t, k, i)) {
                retire(t, k);
                continue;
            }
            ++k;
        }
        for (; mask != 0; mask &= mask - 1) {
            const int32_t bit = __builtin_ctzll(mask);
            out[n++] = HvkDocHits{from + bit, hits[bit] > 0 ? hits[bit] : 1};
        }
        from = hvk_WordTablesTo(t, static_cast<int32_t>(end));
    }
    return n;
}

int32_t hvk_WordTablesCount(const HvkWordTables* t, int32_t* last, HvkStatus* status) {
    int32_t n = 0;
    for (int32_t k = 0; k < t->live; ++k) {
        if (t->next[k] != static_cast<uint32_t>(t->doc)) continue;
        const int32_t in = entryHits(t->keys[k], t->at[k], last, status);
        if (in < 0) return -1;
        n += in;
    }
    return n;
}

int32_t hvk_WordTablesWhere(const HvkWordTables* t, HvkDocWhere* out) {
    int32_t n = 0;
    const uint32_t doc = static_cast<uint32_t>(t->doc);
    for (int32_t k = 0; k < t->live; ++k)
        if (t->next[k] == doc) out[n++] = hvk_HeldTableWhere(t->keys[k], t->at[k]);
    return n;
}
