/* Result list building pieces (see hvkrlist.h). */
#include "hvkrlist.h"
#include "hvkqsort.h"

#include <string.h>

#include <vector>

#include "hvkintr.h"
#include "hvkparr.h"
#include "hvkstatus.h"

namespace {

// Two records equal in key, score and document give false both ways. The sort needs such a strict
// order, and a full heap rejects an offer that ties with its root.
bool stronger(const HvkRankedDoc& a, const HvkRankedDoc& b) {
    if (a.key != b.key) return a.key > b.key;
    if (a.score != b.score) return a.score > b.score;
    return a.doc < b.doc;
}

// A heap of a few documents lies in its first page: its entries are
// found there without the paged array's division.
HvkRankedDoc& heapAt(HvkResultOut* out, int32_t i) {
    const HvkPagedArray* a = out->ranked;
    const uint64_t k = static_cast<uint64_t>(i);
    if (k < a->per_page) return *reinterpret_cast<HvkRankedDoc*>(a->pages[0] + k * a->elem_size);
    return *static_cast<HvkRankedDoc*>(hvk_PagedArrayAt(a, k));
}

// prev and next are entry indexes in the memory list, with -1 at either end; len counts entries.
// The record lies over a freed hit entry and is moved by memcpy rather than through a cast
// pointer.
struct FreeRange {
    int32_t prev, next, len;
};

FreeRange rangeAt(const HvkResultOut* out, int32_t i) {
    FreeRange r;
    memcpy(&r, hvk_ResultEntryAt(out, i), sizeof r);
    return r;
}

void rangePut(HvkResultOut* out, int32_t i, const FreeRange& r) {
    memcpy(hvk_ResultEntryAt(out, i), &r, sizeof r);
}

// Takes range i out of the chain by joining its neighbours, or by moving free_hits on when i was
// the head. The record at i itself is not cleared, so a caller that still needs the length uses
// the copy it read before.
void unlink(HvkResultOut* out, int32_t i) {
    FreeRange r = rangeAt(out, i);
    if (r.prev >= 0) {
        FreeRange p = rangeAt(out, r.prev);
        p.next = r.next;
        rangePut(out, r.prev, p);
    } else {
        out->free_hits = r.next;
    }
    if (r.next >= 0) {
        FreeRange n = rangeAt(out, r.next);
        n.prev = r.prev;
        rangePut(out, r.next, n);
    }
}

}  // namespace

// Collects one bit per operator and per suffix kind. A single 'O' node with suffix 'F' gives 0x40
// | 8 = 0x48, and counts as simple if its record has no fields. An empty node list is simple too,
// with flags 0. An unknown operator stops the scan with the flags gathered so far and the answer
// 0.
int hvk_OpFlagsGet(const HvkOpNode* nodes, int32_t node_count, const HvkEvalRec* recs, uint8_t* flags,
                   HvkStatus* status) {
    uint8_t f = 0;
    bool fields = false;
    for (int32_t i = 0; i < node_count; ++i) {
        switch (nodes[i].op) {
            case 'O':
                f |= 0x40;
                break;
            case 'A':
                f |= 0x80;
                break;
            case 'D':
                f |= 0x20;
                break;
            case 'N':
                f |= 0x10;
                break;
            default:
                hvk_FailFirst(status, HVK_RC_UNEXPECTED, 705);
                *flags = f;
                return 0;
        }
        f |= nodes[i].suffix == 'F' ? 8 : nodes[i].suffix == 'P' ? 4 : 2;
        if (recs[nodes[i].own].fields != nullptr) fields = true;
    }
    *flags = f;
    return (f & 0x30) == 0 && (f & 0xC0) != 0xC0 && node_count <= 1 && !fields ? 1 : 0;
}

// Evaluates the nodes in array order, each writing the record named by own, so a node may use the
// results of nodes before it. The last node decides the answer and the target document; with no
// nodes the answer is 0 and *target stays untouched.
int hvk_EvalSimple(HvkOpNode* nodes, int32_t node_count, const HvkResultEntry* hits, const HvkHitState* hs,
                   int32_t count, HvkEvalRec* recs, int32_t* target, const HvkRankRequest* req,
                   HvkStatus* status, HvkInterrupt* intr) {
    for (int32_t ni = 0; ni < node_count; ++ni) {
        HvkOpNode& N = nodes[ni];
        HvkEvalRec& own = recs[N.own];
        own.wfreq = 0.0f;
        bool lowestForm = N.op == 'O' || hvk_FuzzySuffix(N.suffix);
        if (!lowestForm) {
            if (N.op != 'A' && N.op != 'D') {
                hvk_FailFirst(status, HVK_RC_UNEXPECTED, 703);
                return 0;
            }
            // All operands must match: one with wfreq 0 makes the node 0. The document is the
            // highest among the operands, so operands at documents 5 and 9 give 9. opnd[0] is read
            // before the loop, so the node needs at least one operand.
            float t = 1.0f;
            int32_t d = recs[N.opnd[0]].doc;
            for (int32_t k = 0; k < N.count; ++k) {
                const HvkEvalRec& r = recs[N.opnd[k]];
                if (r.wfreq == 0.0f) t = 0.0f;
                if (r.doc > d) d = r.doc;
            }
            own.wfreq = t;
            own.doc = d;
        } else {
            // One matching operand is enough. The node takes the lowest document and, within it,
            // the lowest position: (7,30), (7,12) and (9,1) give document 7, position 12. Operands
            // that do not match take part in this choice as well.
            float t = 0.0f;
            int32_t d = 0x7ffffffe, p = 0x3fffffff;
            for (int32_t k = 0; k < N.count; ++k) {
                const HvkEvalRec& r = recs[N.opnd[k]];
                if (r.wfreq > 0.0f) t = 1.0f;
                if (r.doc != d ? r.doc < d : r.pos < p) {
                    d = r.doc;
                    p = r.pos;
                }
            }
            own.wfreq = t;
            own.doc = d;
            own.pos = p;
        }
        // Comes after the node's document and position are set, because the proximity search is
        // handed the records and the node. Its failure ends the evaluation as no match.
        own.prox = N.suffix == 'P' ? hvk_ProxScore(recs, hits, hs, count, &N, req, 0.0f, intr, status) : 0.0f;
        if (N.suffix == 'P' && status->retcode != 0) return 0;
        own.avg_factor = 1.0f;
    }
    if (node_count < 1) return 0;
    const HvkEvalRec& last = recs[nodes[node_count - 1].own];
    *target = last.doc;
    return last.wfreq != 0.0f ? 1 : 0;
}

// Compacts in place. Entries of length 0 only hold the place until a real hit arrives: two of them
// merge to the lower kind, a real hit replaces them, and later ones are dropped. So [empty, empty,
// A, A, empty, B] becomes [A, B]. Only a repeat of the last kept hit is recognized, so equal hits
// must be neighbours, and the document of an empty entry is not compared.
void hvk_HitsCompact(HvkResultEntry* hits, int32_t* count) {
    int32_t n = *count;
    if (n <= 0) return;
    for (int32_t k = 0; k < n; ++k) {
        hits[k].word = 0;
        hits[k].spare = 0;
    }
    int32_t last = 0;
    for (int32_t k = 1; k < n; ++k) {
        HvkResultEntry& L = hits[last];
        const HvkResultEntry& e = hits[k];
        if (e.len == 0) {
            if (L.len == 0 && e.kind < L.kind) L.kind = e.kind;
        } else if (L.len == 0) {
            L = e;
        } else if (e.doc != L.doc || e.pos != L.pos || e.len != L.len || e.weight != L.weight) {
            hits[++last] = e;
        }
    }
    *count = last + 1;
}

uint32_t hvk_RankKeyGet(int32_t doc, const HvkRankRequest* req, int32_t* cbvalue) {
    *cbvalue = 0;
    // Without a callback every document gets key 0, which leaves the order to score and document
    // number.
    if (req == nullptr || req->callback == nullptr || req->callback->cb_func == nullptr) return 0;
    const HvkRankCallback* cb = req->callback;
    int32_t filled = 0;
    int32_t answer = cb->cb_func(doc, cb->cb_data, &filled);
    // The value that stays with the document is the one the callback filled
    // in; a callback that fills nothing leaves its answer there.
    *cbvalue = filled != 0 ? filled : answer;
    uint32_t key = static_cast<uint32_t>(answer);
    // Inverting the key turns the order round, so low answers rank first: 3 becomes 0xFFFFFFFC and
    // beats 10, which becomes 0xFFFFFFF5.
    return (cb->cb_flags & 0x80) ? ~key : key;
}

// Joins the range with free neighbours before it goes on the list. With 10..14 free, freeing 3
// entries at 15 gives one range at 10 of length 8. The scan restarts after each join, since
// unlinking changed the chain and the larger range may now touch another.
void hvk_HitRangeFree(HvkResultOut* out, int32_t first, int32_t count) {
    if (count <= 0) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (int32_t r = out->free_hits; r >= 0;) {
            FreeRange fr = rangeAt(out, r);
            if (r + fr.len == first || first + count == r) {
                unlink(out, r);
                if (r < first) first = r;
                count += fr.len;
                merged = true;
                break;
            }
            r = fr.next;
        }
    }
    FreeRange nr{-1, out->free_hits, count};
    if (out->free_hits >= 0) {
        // The head is read only after the joins, which may have unlinked the former one.
        FreeRange h = rangeAt(out, out->free_hits);
        h.prev = first;
        rangePut(out, out->free_hits, h);
    }
    rangePut(out, first, nr);
    out->free_hits = first;
}

// First fit: takes the front of the first range long enough and gives the rest back. Returns -1
// when none fits, leaving the list unchanged.
int32_t hvk_HitRangeAlloc(HvkResultOut* out, int32_t count) {
    for (int32_t r = out->free_hits; r >= 0;) {
        FreeRange fr = rangeAt(out, r);
        if (fr.len >= count) {
            unlink(out, r);
            if (fr.len > count) hvk_HitRangeFree(out, r + count, fr.len - count);
            return r;
        }
        r = fr.next;
    }
    return -1;
}

int hvk_RankHeapInsert(HvkRankedDoc* x, int32_t limit, HvkResultOut* out, HvkStatus* status) {
    if (out->ranked_count < limit) {
        if (out->ranked_count >= out->ranked_capacity) {
            // Growth is bounded by the limit: with limit 10000 the capacity goes 5461, 8191,
            // 10000.
            int64_t cap =
                out->ranked_capacity == 0
                    ? HVK_HEAP_FIRST
                    : out->ranked_capacity +
                          (out->ranked_capacity < HVK_HEAP_STEP ? out->ranked_capacity : HVK_HEAP_STEP);
            if (cap < out->ranked_count + 1) cap = out->ranked_count + 1;
            // The heap never holds more than the limit: a ten-document
            // ranking takes ten entries, not a page.
            if (cap > limit) cap = limit;
            if (cap > HVK_HEAP_MAX ||
                hvk_PagedArrayReserveBounded(&out->ranked, static_cast<uint64_t>(cap - 1),
                                             sizeof(HvkRankedDoc), static_cast<uint64_t>(limit)) != 0) {
                hvk_FailFirst(status, HVK_RC_MEMORY, 124);
                // The same answer as a rejection; only the status tells them apart.
                return 1;
            }
            out->ranked_capacity = static_cast<int32_t>(cap);
        }
        int32_t i = out->ranked_count;
        // Parents stronger than x move down until x has a weaker one above it, which keeps the
        // weakest document at the root. x is written once, at its final place.
        while (i > 0) {
            int32_t p = (i - 1) / 2;
            if (!stronger(heapAt(out, p), *x)) break;
            heapAt(out, i) = heapAt(out, p);
            i = p;
        }
        heapAt(out, i) = *x;
        out->ranked_count += 1;
        return 0;
    }
    if (out->ranked_count < 1) return 1;
    HvkRankedDoc& root = heapAt(out, 0);
    if (!stronger(*x, root)) return 1;
    // The loser's range is freed before x looks for one, so x can reuse it. If the loser held 5
    // entries at 40 with no free neighbours, an x of 3 entries gets 40 and leaves 43..44 free.
    // When nothing fits, x->first keeps the caller's value.
    hvk_HitRangeFree(out, root.first, root.count);
    int32_t at = hvk_HitRangeAlloc(out, x->count);
    if (at >= 0) x->first = at;
    int32_t i = 0;
    const int32_t n = out->ranked_count;
    for (;;) {
        int32_t c1 = 2 * i + 1, c2 = c1 + 1;
        if (c1 >= n) break;
        int32_t w = c1;
        // Follows the weaker child, as it must become the parent if x is stronger than it.
        if (c2 < n && !stronger(heapAt(out, c2), heapAt(out, c1))) w = c2;
        if (!stronger(*x, heapAt(out, w))) break;
        heapAt(out, i) = heapAt(out, w);
        i = w;
    }
    heapAt(out, i) = *x;
    out->rank_threshold = static_cast<int32_t>(heapAt(out, 0).key);
    return 0;
}

bool hvk_RankHeapTakes(const HvkRankedDoc* x, int32_t limit, HvkResultOut* out) {
    if (out->ranked_count < limit) return true;
    return out->ranked_count >= 1 && stronger(*x, heapAt(out, 0));
}

const HvkRankedDoc* hvk_RankHeapWeakest(HvkResultOut* out, int32_t limit) {
    return out->ranked_count >= limit && out->ranked_count >= 1 ? &heapAt(out, 0) : nullptr;
}

const HvkRankedDoc* hvk_RankHeapAt(HvkResultOut* out, int32_t i) { return &heapAt(out, i); }

void hvk_RankedDocsSort(HvkRankedDoc* docs, int32_t count) {
    hvk_QuickSort(docs, count, [](const HvkRankedDoc& a, const HvkRankedDoc& b) { return stronger(a, b); });
}

// Sorts a contiguous copy, then writes it back strongest first and cuts it to rankcount.
// Afterwards the array is a sorted list whose first element is the strongest, so
// hvk_RankHeapInsert must not be used on it any more.
void hvk_RankHeapFinish(const HvkRankRequest* req, HvkResultOut* out, int32_t* docnum, HvkStatus* status) {
    (void)status;
    const int32_t n = out->ranked_count;
    std::vector<HvkRankedDoc> docs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) docs[static_cast<size_t>(i)] = heapAt(out, i);
    hvk_RankedDocsSort(docs.data(), n);
    int32_t keep = req != nullptr && req->rankcount < n ? req->rankcount : n;
    for (int32_t i = 0; i < keep; ++i) heapAt(out, i) = docs[static_cast<size_t>(i)];
    out->ranked_count = keep;
    *docnum = keep;
}
