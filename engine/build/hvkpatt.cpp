#include "hvkpatt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkbuf.h"
#include "hvkprog.h"
#include "hvkstatus.h"
#include "hvktrace.h"
#include "hvkwbuf.h"

namespace {

constexpr int32_t kLimit = HVK_WORKBUF_LIMIT;

inline int32_t docOf(const HvkPattern* p) {
    int32_t v;
    memcpy(&v, p->b + 8, 4);
    return v;
}
inline int32_t posOf(const HvkPattern* p) {
    int32_t v;
    memcpy(&v, p->b + 12, 4);
    return v;
}
inline uint32_t recsOf(const HvkPattern* p) { return p->b[0] == 'V' && p->b[7] > 0 ? p->b[7] : 1; }

int32_t freeRecords(const HvkWorkArea* wa) {
    return static_cast<int32_t>((wa->patt_limit - wa->patt_fill) / HVK_PATT_SIZE);
}

/* Key bytes of a 'V' record: the six head bytes, then the bytes of its
 * continuation records; every continuation but the last holds 22. */
inline uint32_t vKeyLen(const HvkPattern* p) {
    uint32_t h = recsOf(p);
    if (h == 1) return 6;
    return 6 + 22 * (h - 2) + p[h - 1].b[1];
}
inline uint8_t vKeyByte(const HvkPattern* p, uint32_t d) {
    if (d < 6) return p->b[1 + d];
    d -= 6;
    return p[1 + d / 22].b[2 + d % 22];
}

/* The class byte of a three-byte cell as the top two bits of its key unit:
 * (class % 6) << 6, kept to eight bits, by table. */
struct ClassBits {
    uint8_t v[256];
    constexpr ClassBits() : v() {
        for (int c = 0; c < 256; ++c) v[c] = static_cast<uint8_t>((c % 6) << 6);
    }
};
constexpr ClassBits kClassBits;

/* Records fetched ahead of the one read in a walk through sorted pointers. */
constexpr int32_t kAhead = 16;

/* Both cache lines of a record that straddles two. */
inline void prefetchRecord(const HvkPattern* p) {
    __builtin_prefetch(p->b);
    __builtin_prefetch(p->b + HVK_PATT_SIZE - 1);
}

/* The fixed-key sorts work on 64-bit entries: a key of up to five bytes
 * above the record's number in the buffer, so that the key is read from
 * the buffer once and the passes read only the entries. */
constexpr int kRecBits = 24;
static_assert(HVK_WORKBUF_LIMIT / HVK_PATT_SIZE < (INT64_C(1) << kRecBits), "a record number fits its field");

struct SortRoom {
    uint64_t* ents;   /* room for 2 n entries */
    uint32_t* counts; /* 256 */
    HvkPattern* start;
};

/* The records of a in a stable order by a key of `digits` bytes (at most
 * five), in least-significant-digit passes over its bytes. Byte digits keep
 * the scatter within 256 places at a time. A pass whose digit is the same
 * for every entry is skipped. */
template <typename KeyOf>
void sortByKey(HvkPattern** a, int32_t n, const SortRoom& room, int digits, KeyOf keyOf) {
    if (n < 2) return;
    uint64_t* src = room.ents;
    uint64_t* dst = room.ents + n;
    for (int32_t i = 0; i < n; ++i) {
        if (i + kAhead < n) prefetchRecord(a[i + kAhead]);
        src[i] = (keyOf(a[i]) << kRecBits) | static_cast<uint64_t>(a[i] - room.start);
    }
    uint32_t* counts = room.counts;
    for (int k = 0; k < digits; ++k) {
        const int shift = kRecBits + 8 * k;
        auto digit = [shift](uint64_t x) { return static_cast<uint32_t>(x >> shift) & 0xFFu; };
        const uint32_t first = digit(src[0]);
        bool uniform = true;
        for (int32_t i = 1; i < n && uniform; ++i) uniform = digit(src[i]) == first;
        if (uniform) continue;
        memset(counts, 0, sizeof(uint32_t) * 256);
        for (int32_t i = 0; i < n; ++i) ++counts[digit(src[i])];
        uint32_t sum = 0;
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t c = counts[b];
            counts[b] = sum;
            sum += c;
        }
        for (int32_t i = 0; i < n; ++i) dst[counts[digit(src[i])]++] = src[i];
        std::swap(src, dst);
    }
    const uint64_t mask = (UINT64_C(1) << kRecBits) - 1;
    for (int32_t i = 0; i < n; ++i) a[i] = room.start + (src[i] & mask);
}

void sortByDoc(HvkPattern** a, int32_t n, const SortRoom& room) {
    sortByKey(a, n, room, 4, [](const HvkPattern* p) { return uint64_t(uint32_t(docOf(p))); });
}

/* By the six head bytes as one big-endian number: the last four, then the
 * first two. */
void sortBySixBytes(HvkPattern** a, int32_t n, const SortRoom& room) {
    sortByKey(a, n, room, 4, [](const HvkPattern* p) {
        return (uint64_t(p->b[3]) << 24) | (uint64_t(p->b[4]) << 16) | (uint64_t(p->b[5]) << 8) | p->b[6];
    });
    sortByKey(a, n, room, 2, [](const HvkPattern* p) { return (uint64_t(p->b[1]) << 8) | p->b[2]; });
}

/* The six head key bytes of two records are the same. */
inline bool sameHead(const HvkPattern* p, const HvkPattern* q) {
    uint32_t a4, b4;
    uint16_t a2, b2;
    memcpy(&a4, p->b + 1, 4);
    memcpy(&b4, q->b + 1, 4);
    memcpy(&a2, p->b + 5, 2);
    memcpy(&b2, q->b + 5, 2);
    return a4 == b4 && a2 == b2;
}

/* The key bytes of two 'V' records of len bytes each are the same. */
inline bool sameVarKey(const HvkPattern* p, const HvkPattern* q, uint32_t len) {
    if (!sameHead(p, q)) return false;
    uint32_t h = recsOf(p);
    for (uint32_t j = 1; j < h; ++j) {
        uint32_t n = j + 1 < h ? 22 : len - 6 - 22 * (h - 2);
        if (memcmp(p[j].b + 2, q[j].b + 2, n) != 0) return false;
    }
    return true;
}

inline uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * UINT64_C(0x9E3779B97F4A7C15);
    return h ^ (h >> 29);
}

inline uint64_t varKeyHash(const HvkPattern* p, uint32_t len) {
    uint64_t w = 0;
    memcpy(&w, p->b + 1, 6);
    uint64_t h = mix(len, w);
    uint32_t recs = recsOf(p);
    for (uint32_t j = 1; j < recs; ++j) {
        uint32_t n = j + 1 < recs ? 22 : len - 6 - 22 * (recs - 2);
        for (uint32_t off = 0; off < n; off += 8) {
            w = 0;
            memcpy(&w, p[j].b + 2 + off, n - off < 8 ? n - off : 8);
            h = mix(h, w);
        }
    }
    return h;
}

/* Stable sort of variable keys by their whole key bytes; a key that ends
 * sorts before every key that goes on. The occurrences are grouped by key
 * in a hash table, the distinct keys are sorted once (by their first eight
 * bytes as one number, then the bytes after them, then the length), and
 * every occurrence is placed by its key's rank, so equal keys keep their
 * order and no occurrence is compared with another. starts gets a 1 where
 * each key's run begins. */
void sortVarKeys(HvkPattern** a, int32_t n, std::vector<uint8_t>& starts) {
    struct VKey {
        const HvkPattern* p;
        uint64_t hash;
        uint64_t head; /* the first eight key bytes, big-endian, zero-padded */
        uint32_t len;
        uint32_t count;
    };
    starts.assign(static_cast<size_t>(n), 0);
    if (n > 0) starts[0] = 1;
    if (n < 2) return;
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<VKey> keys;
    std::vector<uint32_t> of(static_cast<size_t>(n));
    size_t cap = 1024;
    std::vector<uint32_t> table(cap, kEmpty);
    for (int32_t i = 0; i < n; ++i) {
        const HvkPattern* p = a[i];
        uint32_t len = vKeyLen(p);
        uint64_t hash = varKeyHash(p, len);
        size_t mask = cap - 1;
        size_t at = static_cast<size_t>(hash) & mask;
        uint32_t k;
        for (;;) {
            k = table[at];
            if (k == kEmpty) break;
            const VKey& x = keys[k];
            if (x.hash == hash && x.len == len && sameVarKey(x.p, p, len)) break;
            at = (at + 1) & mask;
        }
        if (k == kEmpty) {
            k = static_cast<uint32_t>(keys.size());
            uint64_t head = 0;
            for (uint32_t d = 0; d < 8; ++d) head = (head << 8) | (d < len ? vKeyByte(p, d) : 0);
            keys.push_back({p, hash, head, len, 0});
            table[at] = k;
            if (2 * keys.size() > cap) {
                cap *= 2;
                table.assign(cap, kEmpty);
                mask = cap - 1;
                for (uint32_t j = 0; j < keys.size(); ++j) {
                    size_t t = static_cast<size_t>(keys[j].hash) & mask;
                    while (table[t] != kEmpty) t = (t + 1) & mask;
                    table[t] = j;
                }
            }
        }
        of[static_cast<size_t>(i)] = k;
        ++keys[k].count;
    }
    std::vector<uint32_t> order(keys.size());
    for (uint32_t j = 0; j < order.size(); ++j) order[j] = j;
    // Distinct keys never compare equal, so the order is the one order.
    std::sort(order.begin(), order.end(), [&keys](uint32_t x, uint32_t y) {
        const VKey& u = keys[x];
        const VKey& v = keys[y];
        if (u.head != v.head) return u.head < v.head;
        uint32_t m = u.len < v.len ? u.len : v.len;
        for (uint32_t d = 8; d < m; ++d) {
            uint8_t bu = vKeyByte(u.p, d), bv = vKeyByte(v.p, d);
            if (bu != bv) return bu < bv;
        }
        return u.len < v.len;
    });
    // Each key's first place in the output, in rank order.
    std::vector<uint32_t> place(keys.size());
    uint32_t sum = 0;
    for (uint32_t k : order) {
        place[k] = sum;
        starts[sum] = 1;
        sum += keys[k].count;
    }
    std::vector<HvkPattern*> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out[place[of[static_cast<size_t>(i)]]++] = a[i];
    std::copy(out.begin(), out.end(), a);
}

void showFlush(HvkWorkArea* wa, int32_t used_mb, int32_t last_doc, bool xindex) {
    if (wa->display != 'D') return;
    char msg[96];
    const char* part = wa->part_name ? wa->part_name : "";
    snprintf(msg, sizeof msg, "%s", part);
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    if (xindex)
        snprintf(msg, sizeof msg, " Flush <PART:%6ld><%2ldM>", static_cast<long>(last_doc),
                 static_cast<long>(used_mb));
    else
        snprintf(msg, sizeof msg, " Flush <DOC :%6ld><%2ldM>", static_cast<long>(wa->run_docs),
                 static_cast<long>(used_mb));
    hvk_ShowProgress(&wa->timing, msg, 1, 'N', wa->display);
}

void emptyBuffer(HvkWorkArea* wa) {
    wa->patt_fill = wa->patt_start;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_ends = 0;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
}

}  // namespace

int hvk_PattCompare(const HvkPattern* a, const HvkPattern* b) {
    int c = memcmp(a->b + 1, b->b + 1, 6);
    if (c != 0) return c;
    uint32_t ha = recsOf(a), hb = recsOf(b);
    for (uint32_t j = 1; j < ha && j < hb; ++j) {
        uint32_t la = a[j].b[1], lb = b[j].b[1];
        c = memcmp(a[j].b + 2, b[j].b + 2, la < lb ? la : lb);
        if (c != 0) return c;
        if (la != lb) return la < lb ? -1 : 1;
    }
    return ha == hb ? 0 : (ha < hb ? -1 : 1);
}

int32_t hvk_PattMakeRoom(HvkWorkArea* wa, int32_t docno, int32_t need, uint8_t newtype, HvkStatus* status) {
    while (freeRecords(wa) < need) {
        auto* start = reinterpret_cast<HvkPattern*>(wa->patt_start);
        auto* fill = reinterpret_cast<HvkPattern*>(wa->patt_fill);
        HvkPattern* found = nullptr;
        for (HvkPattern* p = fill; p > start;) {
            --p;
            if (p->b[0] == 'C' || docOf(p) == docno) continue;
            found = p;
            break;
        }
        if (found != nullptr) {
            // Flush the earlier documents, keep the current one.
            HvkPattern* split = found + recsOf(found);
            size_t kept = static_cast<size_t>(fill - split);
            wa->patt_fill = reinterpret_cast<uint8_t*>(split);
            hvk_PattFlush(wa, status);
            if (status->retcode != 0) {
                wa->patt_fill = reinterpret_cast<uint8_t*>(fill);
                return status->retcode;
            }
            memmove(wa->patt_start, split, kept * HVK_PATT_SIZE);
            wa->patt_fill = wa->patt_start + kept * HVK_PATT_SIZE;
            wa->buf_high = docno;
            wa->buf_low = docno;
            int32_t ends = 0;
            for (auto* p = start; p < start + kept; p += recsOf(p))
                if (p->b[0] != 'V' && p->b[7] == HVK_PATT_DOCEND) ++ends;
            wa->doc_ends = ends + (newtype == HVK_PATT_DOCEND ? 1 : 0);
            continue;
        }
        int64_t size = wa->patt_size, step = wa->patt_step;
        if (step > 0 && 2 * size < kLimit && step < kLimit && 2 * size + step < kLimit) {
            int32_t rc = hvk_WorkBufGrow(static_cast<int32_t>(size + step), &wa->patt_start, &wa->patt_limit,
                                         &wa->patt_fill, 0, status);
            if (rc != 0) return rc;
            wa->patt_size = static_cast<int32_t>(size + step);
            continue;
        }
        if (wa->patt_fill == wa->patt_start) {  // one pattern larger than the whole buffer
            hvk_Fail(status, HVK_RC_WORK_DATA, 296);
            return status->retcode;
        }
        // The document goes on in the next section.
        hvk_PattFlush(wa, status);
        if (status->retcode != 0) return status->retcode;
        wa->doc_ends = newtype == HVK_PATT_DOCEND ? 1 : 0;
    }
    return 0;
}

void hvk_PattAdd(HvkWorkArea* wa, uint8_t type, const uint8_t* key, int32_t docno, int32_t pos,
                 int32_t length, HvkStatus* status) {
    bool keyed = type == HVK_PATT_KEY || type == HVK_PATT_RAW || type == HVK_PATT_STOP;
    if (!(type <= 32 || type == HVK_PATT_DOCEND || keyed)) {
        hvk_Fail(status, HVK_RC_PARAM, 14);
        return;
    }
    int32_t f = wa->cell_size > 0 ? wa->cell_size : 2;
    int32_t e = wa->unit_size > 0 ? wa->unit_size : 2;
    if (type == HVK_PATT_RAW) f = e;
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if ((pos <= 0 && type != HVK_PATT_DOCEND) || pos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    int64_t g = keyed && pos > 0 && length > 0 ? int64_t(length) * f : 0;
    int64_t keybytes = g * e / f;
    // The vocabulary index frames every key in a buffer of this size.
    if (keybytes > HVK_KEY_MAX) {
        hvk_Fail(status, HVK_RC_PARAM, 40);
        return;
    }
    int32_t h = g <= 6 ? 1 : static_cast<int32_t>((keybytes + 15) / 22 + 1);
    if (type == HVK_PATT_DOCEND) {
        ++wa->doc_ends;
        ++wa->run_docs;
    }
    if (freeRecords(wa) < h && hvk_PattMakeRoom(wa, docno, h, type, status) != 0) return;

    auto* rec = reinterpret_cast<HvkPattern*>(wa->patt_fill);
    if (h == 1)  // most records: a size the compiler writes inline
        memset(rec, 0, sizeof(HvkPattern));
    else
        memset(rec, 0, sizeof(HvkPattern) * static_cast<size_t>(h));
    rec->b[16] = type == HVK_PATT_STOP ? 2 : 1;
    memcpy(rec->b + 8, &docno, 4);
    memcpy(rec->b + 12, &pos, 4);
    if (g == 0) {
        rec->b[7] = type;
        if (type == HVK_PATT_KEY) {
            rec->b[0] = 'F';
            if (key) {
                size_t n = wa->fixed_len > 0 && wa->fixed_len <= 6 ? static_cast<size_t>(wa->fixed_len) : 6;
                if (n == 4)  // two-cell keys of two-byte cells
                    memcpy(rec->b + 1, key, 4);
                else if (n == 6)
                    memcpy(rec->b + 1, key, 6);
                else
                    memcpy(rec->b + 1, key, n);
            }
        } else if (type == HVK_PATT_RAW) {
            rec->b[0] = 'D';
            rec->b[7] = HVK_PATT_KEY;
            if (key) memcpy(rec->b + 1, key, 6);
        } else {
            rec->b[0] = wa->plain_kind ? wa->plain_kind : 'D';
        }
    } else if (e == f) {
        rec->b[0] = 'V';
        rec->b[7] = static_cast<uint8_t>(h);
        size_t n = static_cast<size_t>(g);
        size_t head = n < 6 ? n : 6;
        memcpy(rec->b + 1, key, head);
        const uint8_t* src = key + head;
        n -= head;
        for (int32_t j = 1; j < h; ++j) {
            size_t part = n < 22 ? n : 22;
            rec[j].b[0] = 'C';
            rec[j].b[1] = static_cast<uint8_t>(part);
            memcpy(rec[j].b + 2, src, part);
            src += part;
            n -= part;
        }
    } else {
        // Cells of f bytes become key units of e (2) bytes.
        rec->b[0] = 'V';
        rec->b[7] = static_cast<uint8_t>(h);
        auto unitAt = [&](int32_t c, uint8_t* out) {
            const uint8_t* cell = key + static_cast<size_t>(c) * f;
            out[0] = cell[0];
            out[1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
        };
        int32_t c = 0;
        int32_t headc = length < 6 / e ? length : 6 / e;
        for (int32_t i = 0; i < headc; ++i) unitAt(c++, rec->b + 1 + i * e);
        for (int32_t j = 1; j < h; ++j) {
            int32_t left = length - c;
            int32_t take = left < 22 / e ? left : 22 / e;
            rec[j].b[0] = 'C';
            rec[j].b[1] = static_cast<uint8_t>(take * e);
            for (int32_t i = 0; i < take; ++i) unitAt(c++, rec[j].b + 2 + i * e);
        }
    }
    wa->patt_fill += static_cast<size_t>(h) * HVK_PATT_SIZE;
    if (docno < wa->buf_high) wa->out_of_order = 1;
    if (docno > wa->buf_high) wa->buf_high = docno;
    if (docno < wa->buf_low) wa->buf_low = docno;
}

void hvk_PattFlush(HvkWorkArea* wa, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (wa == nullptr || strcmp(wa->tag, HVK_CREATE_TAG) != 0) {
        hvk_Fail(status, HVK_RC_HANDLE, 16);
        return;
    }
    if (wa->patt_fill == wa->patt_start) return;
    HvkWriteRun writes;  // one signal-mask change for all its writes
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "hvk_PattFlush start", "", 0);
        hvk_TraceFlush();
    }
    auto* start = reinterpret_cast<HvkPattern*>(wa->patt_start);
    auto* fill = reinterpret_cast<HvkPattern*>(wa->patt_fill);
    wa->sections_written = 'Y';

    HvkSectionInfo info = {};
    info.xindex = wa->target_xindex == 'Y' ? 'Y' : 'N';
    int32_t heads = 0;
    int32_t prev = wa->prev_flush_doc;
    int32_t docs = 0;
    HvkPattern* lastHead = nullptr;
    for (HvkPattern* p = start; p < fill; p += recsOf(p)) {
        if (heads == 0) info.first_doc = docOf(p);
        ++heads;
        lastHead = p;
        if (docOf(p) != prev) {
            ++docs;
            prev = docOf(p);
        }
    }
    info.high_doc = lastHead ? docOf(lastHead) : -1;
    info.low_doc = wa->buf_low;
    info.docs = docs;
    info.heads = heads;
    int64_t used = wa->patt_fill - wa->patt_start;
    showFlush(wa, static_cast<int32_t>((used + 0xFFFFF) / 0x100000), info.high_doc, info.xindex == 'Y');

    if (heads >= wa->sort_cap) {
        free(wa->sort);
        wa->sort = static_cast<HvkPattern**>(malloc(sizeof(HvkPattern*) * static_cast<size_t>(heads + 1)));
        if (wa->sort == nullptr) {
            wa->sort_cap = 0;
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        wa->sort_cap = heads + 1;
    }
    HvkPattern** a = wa->sort;
    int32_t front = 0;
    for (HvkPattern* p = start; p < fill; p += recsOf(p)) {
        uint8_t kind = p->b[0];
        if (kind == 'V' || kind == 'F') continue;
        if (p->b[7] < HVK_PATT_SPECIAL_LIMIT || kind == 'D') {
            a[front++] = p;
            continue;
        }
        hvk_Fail(status, HVK_RC_UNEXPECTED, 20);
        return;
    }
    hvk_ShowProgress(&wa->timing, "- Sort", 2, 'N', wa->display);
    auto* tmp = static_cast<uint64_t*>(malloc(sizeof(uint64_t) * 2 * static_cast<size_t>(heads + 1)));
    auto* counts = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * 256));
    if (tmp == nullptr || counts == nullptr) {
        free(tmp);
        free(counts);
        hvk_Fail(status, HVK_RC_MEMORY, 101);
        return;
    }
    const SortRoom room{tmp, counts, start};
    bool ooo = wa->out_of_order != 0;
    if (ooo) sortByDoc(a, front, room);
    sortByKey(a, front, room, 1, [](const HvkPattern* p) { return uint64_t(p->b[7]); });
    int32_t dstart = 0;
    while (dstart < front && a[dstart]->b[7] < HVK_PATT_SPECIAL_LIMIT) ++dstart;
    if (ooo) sortByDoc(a + dstart, front - dstart, room);
    sortBySixBytes(a + dstart, front - dstart, room);

    int32_t fstart = front, fend = front;
    int32_t vback = heads;
    for (HvkPattern* p = start; p < fill; p += recsOf(p)) {
        if (p->b[0] == 'F') {
            if (fend >= vback) break;
            a[fend++] = p;
        } else if (p->b[0] == 'V') {
            if (vback <= fend) break;
            a[--vback] = p;
        }
    }
    if (fend != vback) {
        free(tmp);
        free(counts);
        hvk_Fail(status, HVK_RC_UNEXPECTED, 21);
        return;
    }
    for (int32_t i = vback, j = heads - 1; i < j; ++i, --j) {
        HvkPattern* t = a[i];
        a[i] = a[j];
        a[j] = t;
    }
    if (ooo) sortByDoc(a + fstart, fend - fstart, room);
    sortBySixBytes(a + fstart, fend - fstart, room);
    hvk_ShowProgress(&wa->timing, " . ", 3, 'N', wa->display);
    if (ooo) sortByDoc(a + vback, heads - vback, room);
    free(counts);
    free(tmp);
    std::vector<uint8_t> varStarts;  // 1 where a variable key begins
    sortVarKeys(a + vback, heads - vback, varStarts);
    hvk_ShowProgress(&wa->timing, "- Writing - ", 4, 'N', wa->display);

    HvkSectionSink* sink = wa->sink;
    if (sink == nullptr) {
        hvk_Fail(status, HVK_RC_UNEXPECTED, 34);
        return;
    }
    sink->sectionBegin(wa, info, status);
    std::vector<int32_t> positions;
    std::vector<uint8_t> keybytes;
    int32_t keyDocs = 0, curDoc = -1, lastPos = 0;
    const HvkPattern* prevRec = nullptr;
    int group = -1;
    auto groupOf = [&](int32_t i) { return i < dstart ? 0 : (i < front ? 1 : (i < fend ? 2 : 3)); };
    // docEntry carries the delta of the document it closes.
    int32_t pendingDelta = 0;
    for (int32_t i = 0; i < heads && status->retcode == 0; ++i) {
        if (i + kAhead < heads) prefetchRecord(a[i + kAhead]);
        const HvkPattern* p = a[i];
        int g = groupOf(i);
        bool newKey;
        if (prevRec == nullptr || g != group) {
            newKey = true;
        } else if (g < 3) {
            newKey = p->b[7] != prevRec->b[7] || (p->b[7] >= HVK_PATT_SPECIAL_LIMIT && !sameHead(p, prevRec));
        } else {
            newKey = varStarts[static_cast<size_t>(i - vback)] != 0;
        }
        if (newKey) {
            if (prevRec != nullptr) {
                if (prevRec->b[16] != 2 && curDoc >= 0)
                    sink->docEntry(curDoc, pendingDelta, positions.data(),
                                   static_cast<uint32_t>(positions.size()), status);
                if (status->retcode == 0) sink->keyEnd(prevRec->b[16] == 2 ? 0 : keyDocs, status);
                if (status->retcode != 0) break;
            }
            group = g;
            HvkSectionKey k = {};
            k.kind = p->b[0];
            k.type = g == 3 ? HVK_PATT_KEY : p->b[7];
            k.records = static_cast<uint8_t>(recsOf(p));
            k.stopword = p->b[16] == 2 ? 1 : 0;
            keybytes.clear();
            if (g == 3) {
                uint32_t len = vKeyLen(p);
                for (uint32_t d = 0; d < len; ++d) keybytes.push_back(vKeyByte(p, d));
            } else if (g > 0) {
                keybytes.assign(p->b + 1, p->b + 7);
            }
            k.bytes = keybytes.data();
            k.length = static_cast<uint32_t>(keybytes.size());
            sink->keyBegin(k, status);
            if (status->retcode != 0) break;
            keyDocs = 0;
            curDoc = -1;
            positions.clear();
            lastPos = 0;
        }
        int32_t d = docOf(p);
        if (d != curDoc) {
            if (curDoc >= 0 && prevRec->b[16] != 2) {
                sink->docEntry(curDoc, pendingDelta, positions.data(),
                               static_cast<uint32_t>(positions.size()), status);
                if (status->retcode != 0) break;
            }
            if (d <= curDoc) {
                hvk_Fail(status, HVK_RC_UNEXPECTED, 22);
                break;
            }
            pendingDelta = d - curDoc;  // first document of a key: d + 1
            curDoc = d;
            positions.clear();
            lastPos = 0;
            ++keyDocs;
        }
        int32_t ps = posOf(p);
        if (ps < lastPos) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 23);
            break;
        }
        bool skip = p->b[16] == 2 || (p->b[0] == 'F' && ps == lastPos);
        if (!skip) {
            positions.push_back(ps);
            lastPos = ps;
        }
        prevRec = p;
    }
    if (status->retcode == 0 && prevRec != nullptr) {
        if (prevRec->b[16] != 2 && curDoc >= 0)
            sink->docEntry(curDoc, pendingDelta, positions.data(), static_cast<uint32_t>(positions.size()),
                           status);
        if (status->retcode == 0) sink->keyEnd(prevRec->b[16] == 2 ? 0 : keyDocs, status);
    }
    if (status->retcode == 0) sink->sectionEnd(wa, status);
    if (status->retcode != 0) {
        if (hvk_TraceOn()) {
            hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush error end", status,
                          12);
            hvk_TraceFlush();
        }
        return;
    }
    wa->prev_flush_doc = prev;
    emptyBuffer(wa);
    hvk_ShowProgress(&wa->timing, " . ", 1, 'N', wa->display);
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush end", status, 12);
        hvk_TraceFlush();
    }
}
