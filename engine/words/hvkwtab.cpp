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

}  // namespace

bool hvk_WordTablesOpen(const HvkWordResult* w, HvkWordTables* t) {
    if (w->key_tables == nullptr) return false;
    const int32_t n = w->key_tables(w, t->keys, HVK_TABLE_KEYS);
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

int32_t hvk_WordTablesCount(const HvkWordTables* t, int32_t* last, HvkStatus* status) {
    int32_t n = 0;
    const uint32_t doc = static_cast<uint32_t>(t->doc);
    for (int32_t k = 0; k < t->live; ++k) {
        if (t->next[k] != doc) continue;
        const HvkHeldTable& key = t->keys[k];
        const HvkHeldEntry& x = key.entries[t->at[k]];
        int32_t l = -1;
        // The entry's record tells where every position lies in the range;
        // else its positions are decoded.
        int32_t in = hvk_HeldEntryCount(x.count, x.last, int64_t{1} - key.offset,
                                        int64_t{HVK_ANY_POS - 1} - key.offset, &l);
        if (in >= 0) {
            l += key.offset;
        } else {
            l = -1;
            in = hvk_DocWhereCount(hvk_HeldTableWhere(key, t->at[k]), 1, HVK_ANY_POS - 1, &l, status);
            if (status->retcode != 0) return -1;
        }
        n += in;
        if (last != nullptr && in > 0 && l > *last) *last = l;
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
