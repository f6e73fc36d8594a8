/*
 * Finds the index entries that resemble a word segment and turns each acceptable alignment into a
 * candidate. hvk_FuzzyLoopX walks the position lists of the segment's character groups in
 * ascending entry order and hands one entry at a time to hvk_FuzzyEntryScore, which builds nodes,
 * then edges, then walks the paths. One lattice serves the whole loop: its arrays keep their
 * capacity while its counts restart for each entry. Candidates collect in the caller's list, which
 * the sort and drop functions can then order and thin out. Errors travel in HvkStatus, and
 * hvk_FuzzyLoopX stops once its retcode is set.
 */
#include "hvkfuzzc.h"
#include "hvkarena.h"
#include "hvkqsort.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkkeyf.h"
#include "hvkpcur.h"
#include "hvkplrd.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"
#include "hvkweval.h"

namespace {

constexpr int32_t kPerChar = 4;     // points per matched character
constexpr int32_t kPerSkipped = 2;  // per extra entry character
// The edge search applies the same limit to word characters that a path jumps over although some
// present group covers them.
constexpr int32_t kMaxSkipped = 2;  // entry characters a path may skip
constexpr int32_t kGrow = 128;

// Ensures room for need elements, adding 128 at a time or going straight to need if that is more.
// On failure *arr and *cap keep their old values, so the lattice still owns a block that
// hvk_FuzzyLatticeFree can release. Success may move the block, so references into it must be
// taken after the call.
template <typename T>
bool grow(T** arr, int32_t* cap, int32_t need) {
    if (need <= *cap) return true;
    int32_t nc = *cap + kGrow;
    if (nc < need) nc = need;
    T* p = static_cast<T*>(hvk_SearchRealloc(*arr, sizeof(T) * static_cast<size_t>(nc)));
    if (p == nullptr) return false;
    *arr = p;
    *cap = nc;
    return true;
}

bool nodeLess(const HvkFuzzyNode& a, const HvkFuzzyNode& b) {
    return a.pos != b.pos ? a.pos < b.pos : a.group < b.group;
}

// Insertion sort: the nodes of one entry are few and nearly in order.
void sortNodes(HvkFuzzyNode* n, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        HvkFuzzyNode v = n[i];
        int32_t j = i;
        while (j > 0 && nodeLess(v, n[j - 1])) {
            n[j] = n[j - 1];
            --j;
        }
        n[j] = v;
    }
}

// Appends an edge to the list of node from and returns its index, or -1 with status set. The
// caller keeps *last at -1 before a node's first edge; afterwards it names the tail, so the list
// stays in the order of insertion.
int32_t addEdge(HvkFuzzyLattice* lat, int32_t from, int32_t to, int32_t score, int32_t penalty, int32_t* last,
                HvkStatus* st) {
    if (!grow(&lat->edges, &lat->cedges, lat->nedges + 1)) {
        hvk_FailFirstCodes(st, HVK_RC_MEMORY, 552);
        return -1;
    }
    int32_t e = lat->nedges++;
    lat->edges[e] = HvkFuzzyEdge{from, to, score, penalty, 0, -1, 1, 0};
    if (*last < 0)
        lat->nodes[from].first_edge = e;
    else
        lat->edges[*last].next = e;
    *last = e;
    return e;
}

}  // namespace

// Null arrays with zero capacity make the first grow call allocate, so this must run before the
// lattice is first used.
void hvk_FuzzyLatticeInit(HvkFuzzyLattice* lat) { memset(lat, 0, sizeof *lat); }

void hvk_FuzzyLatticeFree(HvkFuzzyLattice* lat) {
    hvk_SearchFree(lat->nodes);
    hvk_SearchFree(lat->edges);
    hvk_SearchFree(lat->stack);
    // Back to the state hvk_FuzzyLatticeInit leaves, with no pointer to the freed arrays.
    memset(lat, 0, sizeof *lat);
}

int32_t hvk_FuzzyCandAdd(HvkFuzzyCandList* list, const HvkFuzzyCand* c, int32_t errcode, HvkStatus* status) {
    if (list->count >= list->capacity) {
        int32_t nc = list->capacity + 1024;
        auto* p = static_cast<HvkFuzzyCand*>(
            hvk_SearchRealloc(list->cand, sizeof(HvkFuzzyCand) * static_cast<size_t>(nc)));
        // The old array and count are untouched here, so the candidates gathered so far remain
        // usable and still have to be freed.
        if (p == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, errcode);
            return HVK_RC_MEMORY;
        }
        list->cand = p;
        list->capacity = nc;
    }
    list->cand[list->count++] = *c;
    return 0;
}

void hvk_FuzzyCandListFree(HvkFuzzyCandList* list) {
    hvk_SearchFree(list->cand);
    memset(list, 0, sizeof *list);
}

int32_t hvk_FuzzySegmentThreshold(int32_t p, int32_t s, int32_t l) {
    int32_t low = p < 50 ? p : 50;
    if (s <= 0) return low;
    // Equals 100 - (100 - p) * l / s: all the misses the whole word may have are assumed to fall
    // into this segment. With p = 80 and l = 10, a segment of 5 gets (500 - 1000 + 800) / 5 = 60,
    // while a segment of 3 gets 33 and is raised to the floor of 50.
    int32_t t = (100 * s - 100 * l + p * l) / s;
    return t > low ? t : low;
}

// The groups must come in word order, because the segment length S is taken from the first start
// and the last end. Candidates added before a failure stay in the list, so the caller has to check
// status and not the count.
void hvk_FuzzyEntryScore(int32_t threshold, const HvkFuzzyGroup* g, int32_t ngroups, int32_t key_len,
                         HvkFuzzySwapFn swap, void* swap_ctx, int32_t entry, int32_t end_pos,
                         const HvkFuzzyLimits* lim, HvkFuzzyLattice* lat, HvkFuzzyCandList* list,
                         HvkStatus* status) {
    if (ngroups <= 0) return;
    const int32_t h = g[0].start;
    const int32_t m = g[ngroups - 1].end;
    const int32_t S = m - h;
    const bool anchored = lim->anchor == -1;
    // Entry text begins at position 2, after the start marker. The wider of the two limits is used
    // because a path's kind is not known yet; the exact limit is applied once the path is
    // complete.
    const int32_t startLimit = 2 + (lim->before > lim->before_kind2 ? lim->before : lim->before_kind2);

    // Nodes: one per position of every group present, with the running count
    // of word characters skipped between consecutive present groups.
    lat->nnodes = 0;
    lat->nedges = 0;
    int32_t skip = 0;
    int32_t prevEnd = -1;
    bool anyStart = false;
    for (int32_t gi = 0; gi < ngroups; ++gi) {
        if (g[gi].npos <= 0) continue;
        // Example: groups covering 0..3 and 5..8 are present and nothing between them is, so skip
        // rises by 2. Adding the difference back in O below keeps characters that no present group
        // covers from counting as a jump.
        if (prevEnd >= 0 && g[gi].start > prevEnd) skip += g[gi].start - prevEnd;
        prevEnd = g[gi].end;
        for (int32_t k = 0; k < g[gi].npos; ++k) {
            if (!grow(&lat->nodes, &lat->cnodes, lat->nnodes + 1)) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 551);
                return;
            }
            HvkFuzzyNode& n = lat->nodes[lat->nnodes++];
            n.group = gi;
            n.pos = g[gi].pos[k];
            // An anchored search may begin only with a group at the segment's start; otherwise any
            // group close enough to the entry's start will do.
            n.start = n.pos <= startLimit && (!anchored || g[gi].start == h) ? 1 : 0;
            n.skip = skip;
            n.first_edge = -1;
            n.pad = 0;
            if (n.start) anyStart = true;
        }
    }
    if (!anyStart) return;
    // Ordering by position lets the edge search below stop at the first node that lies too far
    // away.
    sortNodes(lat->nodes, lat->nnodes);

    // Edges to the nearest later groups.
    for (int32_t p = 0; p < lat->nnodes; ++p) {
        // A copy taken before this node has edges, so its first_edge stays -1. The search for
        // nearer targets must therefore read lat->nodes[p] again.
        const HvkFuzzyNode P = lat->nodes[p];
        const HvkFuzzyGroup& C = g[P.group];
        int32_t last = -1;
        for (int32_t q = p + 1; q < lat->nnodes; ++q) {
            const HvkFuzzyNode Q = lat->nodes[q];
            if (Q.pos <= P.pos || Q.group <= P.group) continue;
            const HvkFuzzyGroup& H = g[Q.group];
            // Overlap of the two groups in the entry, negative for a gap. A group of 3 at position
            // 2 followed by one at 3 gives N = 2; followed by one at 6 it gives -1.
            int32_t N = P.pos + C.len - Q.pos;
            if (N < -kMaxSkipped) break;
            // The same measure taken in the word. It needs continue where N could break, since
            // groups are not in order within the position sort.
            int32_t O = (Q.skip - P.skip) + C.end - H.start;
            if (O < -kMaxSkipped) continue;
            bool nearer = false;
            // A target is redundant if an existing edge leads to a node before it in both position
            // and group: the path can go through that node instead.
            for (int32_t e = lat->nodes[p].first_edge; e >= 0; e = lat->edges[e].next) {
                const HvkFuzzyNode& T = lat->nodes[lat->edges[e].to];
                if (T.pos < Q.pos && T.group < Q.group) {
                    nearer = true;
                    break;
                }
            }
            if (nearer) continue;
            int32_t score = 0, penalty = 0;
            if (N < 1) {
                // Two entry characters lie between the groups and two word characters are missing.
                // The swapped key that starts two characters after C ends on exactly those two, so
                // finding it there means they are transposed. That earns 4 points instead of a
                // penalty of 4.
                bool swapped = N == -2 && H.start == C.end + 2 && swap != nullptr &&
                               swap(swap_ctx, C.start + 2, P.pos + C.len - key_len + 2);
                if (swapped)
                    score += kPerChar;
                else
                    penalty += kPerSkipped * -N;
                if (O < 1) {
                    score += kPerChar * H.len;
                } else {
                    // The groups overlap in the word but not in the entry, so the entry repeats O
                    // characters. They earn nothing and cost one point each.
                    penalty += O;
                    score += kPerChar * (H.len - O);
                }
            } else {
                // Only the characters of H beyond the overlap are new: with length 3 and N = 2
                // that is one character, or 4 points.
                score += kPerChar * (H.len - N);
            }
            if (addEdge(lat, p, q, score, penalty, &last, status) < 0) return;
            // This is the closest successor possible, one step on in both word and entry, so the
            // search ends here.
            if (Q.group == P.group + 1 && Q.pos == P.pos + 1) break;
        }
        // A node without a successor gets an edge to -1, which lets a single group form a path of
        // its own.
        if (last < 0 && addEdge(lat, p, -1, 0, 0, &last, status) < 0) return;
    }
    for (int32_t e = 0; e < lat->nedges; ++e) {
        HvkFuzzyEdge& E = lat->edges[e];
        if (lat->nodes[E.from].start) {
            E.start = 1;
            E.score += kPerChar * g[lat->nodes[E.from].group].len;
        } else if (E.to < 0) {
            // Such a node can neither start a path nor extend one, so its closing edge is dead and
            // a path ends with the edge that reached the node.
            E.alive = 0;
        }
    }

    // Paths, depth first: the stack holds the edge taken at each depth.
    for (int32_t s0 = 0; s0 < lat->nedges; ++s0) {
        // Each live edge of a start node opens its own walk, so the siblings at depth 0 are
        // covered by this loop.
        if (!lat->edges[s0].start || !lat->edges[s0].alive) continue;
        int32_t depth = 0;
        if (!grow(&lat->stack, &lat->cstack, 1)) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 553);
            return;
        }
        lat->stack[0] = s0;
        while (depth >= 0) {
            int32_t e = lat->stack[depth];
            // This reference holds through the walk because only the stack may still grow, not the
            // edges.
            const HvkFuzzyEdge& E = lat->edges[e];
            // The first live edge of the edge's target continues the path.
            int32_t cont = -1;
            if (E.to >= 0)
                for (int32_t x = lat->nodes[E.to].first_edge; x >= 0; x = lat->edges[x].next)
                    if (lat->edges[x].alive) {
                        cont = x;
                        break;
                    }
            if (cont >= 0) {
                if (!grow(&lat->stack, &lat->cstack, depth + 2)) {
                    hvk_FailFirstCodes(status, HVK_RC_MEMORY, 554);
                    return;
                }
                lat->stack[++depth] = cont;
                continue;
            }
            // A complete path: evaluate it.
            int32_t score = 0, penalty = 0;
            // The sums are rebuilt from the stack for each complete path, so backing up has no
            // running totals to undo.
            for (int32_t d = 0; d <= depth; ++d) {
                score += lat->edges[lat->stack[d]].score;
                penalty += lat->edges[lat->stack[d]].penalty;
            }
            const HvkFuzzyNode& first = lat->nodes[lat->edges[lat->stack[0]].from];
            const HvkFuzzyNode& lastN = lat->nodes[E.to >= 0 ? E.to : E.from];
            const HvkFuzzyGroup& fg = g[first.group];
            const HvkFuzzyGroup& lg = g[lastN.group];
            // For a segment of 5 whose path earns 12 + 4 + 4 = 20 points without penalty, this is
            // 20 * 100 / (4 * 5) = 100.
            int16_t sim = static_cast<int16_t>(S > 0 ? (score - penalty) * 100 / (kPerChar * S) : 0);
            uint8_t kind = fg.start != h ? 2 : (sim >= threshold ? 0 : 1);
            int32_t before = first.pos - 2;
            int32_t matchEnd = lastN.pos + lg.len - 2;
            // With end_pos 8 the entry has 6 characters. A last group of length 3 at position 4
            // gives matchEnd = 5 and after = 1.
            int32_t after = end_pos - 2 - matchEnd;
            // A path must touch at least one end of the segment, whatever its score. The before
            // and after limits depend on kind, so kind has to be settled first.
            bool skipPath = (anchored && sim < threshold) || (fg.start != h && lg.end != m) ||
                            before > (kind == 2 ? lim->before_kind2 : lim->before) ||
                            after > (kind == 1 ? lim->after_kind1 : lim->after);
            if (!skipPath) {
                HvkFuzzyCand c = {};
                c.dropped = 'N';
                c.kind = kind;
                c.entry = entry;
                c.before = static_cast<int16_t>(before);
                c.match_end = static_cast<int16_t>(matchEnd);
                c.span_start = fg.start;
                c.span_end = lg.end;
                c.after = static_cast<int16_t>(after);
                // 25 is 100 / kPerChar, so the value is similarity times S without the rounding of
                // a division: 20 points give 500.
                c.score = static_cast<int16_t>((score - penalty) * 25);
                c.word_len = static_cast<int16_t>(end_pos - 2);
                c.anchor = lim->anchor;
                if (hvk_FuzzyCandAdd(list, &c, 175, status) != 0) return;
                // A full match ends the work on this entry, and its remaining paths are not tried.
                if (sim == 100) return;
            }
            // Back up to the deepest edge with a live sibling.
            for (;;) {
                int32_t x = lat->edges[lat->stack[depth]].next;
                while (x >= 0 && !lat->edges[x].alive) x = lat->edges[x].next;
                // At depth 0 a sibling is left alone, because the loop over s0 will start from it;
                // taking it here would report its paths twice.
                if (depth > 0 && x >= 0) {
                    lat->stack[depth] = x;
                    break;
                }
                if (--depth < 0) break;
            }
        }
    }
}

// For equal starts the longer span comes first, so a candidate that covers another with a
// different span always precedes it. hvk_FuzzyCandDropCovered depends on this.
void hvk_FuzzyCandSortByEntry(HvkFuzzyCand* c, int32_t n) {
    hvk_QuickSort(c, n, [](const HvkFuzzyCand& a, const HvkFuzzyCand& b) {
        if (a.entry != b.entry) return a.entry < b.entry;
        if (a.span_start != b.span_start) return a.span_start < b.span_start;
        return a.span_end > b.span_end;
    });
}

// Brings candidates for the same part of the word together, with kind 0 ahead of 1 and 2.
void hvk_FuzzyCandSortBySpan(HvkFuzzyCand* c, int32_t n) {
    hvk_QuickSort(c, n, [](const HvkFuzzyCand& a, const HvkFuzzyCand& b) {
        if (a.span_start != b.span_start) return a.span_start < b.span_start;
        if (a.span_end != b.span_end) return a.span_end < b.span_end;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.entry != b.entry) return a.entry < b.entry;
        return a.anchor < b.anchor;
    });
}

// Reorders the array and compacts it in place; elements past the returned count are leftovers. The
// comparison is pairwise within an entry: a span 0..5 scoring 500 removes 1..4 scoring 300, but
// not 1..4 scoring 600.
int32_t hvk_FuzzyCandDropCovered(HvkFuzzyCand* c, int32_t n) {
    hvk_FuzzyCandSortByEntry(c, n);
    for (int32_t i = 0; i < n;) {
        int32_t j = i;
        while (j < n && c[j].entry == c[i].entry) ++j;
        for (int32_t a = i; a < j; ++a) {
            c[a].dropped = 'N';
            for (int32_t b = i; b < a; ++b)
                if (c[b].dropped != 'Y' && c[b].span_start <= c[a].span_start &&
                    c[b].span_end >= c[a].span_end && c[b].score >= c[a].score) {
                    c[a].dropped = 'Y';
                    break;
                }
        }
        i = j;
    }
    // k never passes i, so no element is overwritten before it has been read.
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
        if (c[i].dropped != 'Y') c[k++] = c[i];
    return k;
}

namespace {

// Reader of one key's list together with the positions of one entry. A key that is not in the
// index leaves live false, and its group then simply has no positions.
struct LoopReader {
    HvkListReader r;
    bool live = false;
    std::vector<int32_t> pos;  // positions in the current entry
    int32_t posDoc = -1;
};

bool openReader(LoopReader* lr, const uint8_t* text, int32_t bytes, HvkOpenPart* xpart, HvkStatus* status) {
    uint8_t key[6] = {};
    memcpy(key, text, static_cast<size_t>(bytes > 6 ? 6 : bytes));
    HvkKeyRec rec = {};
    int32_t number = -1;
    int32_t found = hvk_KeySeek(key, xpart, &rec, &number, status);
    // The seek can end on a different key, so the six key bytes, padded with zeros, must match
    // exactly.
    if (status->retcode != 0 || found < 0 || memcmp(rec.head, key, 6) != 0) return false;
    memset(&lr->r, 0, sizeof lr->r);
    hvk_ListReaderInit(&lr->r, &rec, 0);
    hvk_ListReaderNextDoc(&xpart->desc, &lr->r, 0, status);
    lr->live = status->retcode == 0 && lr->r.docEnd != 'Y';
    return true;
}

// Loads the positions of entry into lr->pos, once per entry however often it is asked. The reader
// only moves forward, so entries must be requested in ascending order.
void gather(LoopReader* lr, int32_t entry, HvkOpenPart* xpart, HvkStatus* status) {
    if (lr->posDoc == entry) return;
    lr->pos.clear();
    lr->posDoc = entry;
    if (!lr->live) return;
    if (lr->r.doc < entry) hvk_ListReaderNextDoc(&xpart->desc, &lr->r, entry, status);
    if (status->retcode != 0 || lr->r.docEnd == 'Y') {
        lr->live = false;
        return;
    }
    // The reader is already past this entry. It stays where it is and serves a later one.
    if (lr->r.doc != entry) return;
    for (;;) {
        hvk_ListReaderNextPos(&xpart->desc, &lr->r, lr->r.pos + 1, status);
        if (status->retcode != 0 || lr->r.posEnd == 'Y') break;
        lr->pos.push_back(lr->r.pos);
    }
}

struct SwapCtx {
    std::vector<LoopReader>* swaps;  // by start character
    std::vector<int32_t>* swapAt;    // index into swaps, -1 none
    int32_t entry;
    HvkOpenPart* xpart;
    HvkStatus* status;
};

// Swapped lists are read only when an edge asks for them, and gather's cache makes repeated tests
// within one entry cheap.
int swapTest(void* ctx, int32_t startChar, int32_t pos) {
    auto* c = static_cast<SwapCtx*>(ctx);
    if (startChar < 0 || startChar >= static_cast<int32_t>(c->swapAt->size())) return 0;
    int32_t k = (*c->swapAt)[static_cast<size_t>(startChar)];
    if (k < 0) return 0;
    LoopReader* lr = &(*c->swaps)[static_cast<size_t>(k)];
    gather(lr, c->entry, c->xpart, c->status);
    for (int32_t p : lr->pos)
        if (p == pos) return 1;
    return 0;
}

}  // namespace

void hvk_FuzzyLoopX(int32_t threshold, const HvkFuzzyGroupKey* groups, int32_t ngroups, HvkOpenPart* xpart,
                    const HvkFuzzyLimits* limits, HvkFuzzyCandList* list, HvkStatus* status) {
    if (ngroups <= 0) return;
    const int32_t w = xpart->info.cellSize;
    const int32_t K = xpart->info.keyChars;
    std::vector<LoopReader> rd(static_cast<size_t>(ngroups));
    std::vector<LoopReader> swaps;
    // At most one swapped reader is added per group, so this capacity suffices and the readers are
    // never relocated.
    swaps.reserve(static_cast<size_t>(ngroups));
    int32_t maxStart = 0;
    for (int32_t i = 0; i < ngroups; ++i) maxStart = groups[i].start > maxStart ? groups[i].start : maxStart;
    std::vector<int32_t> swapAt(static_cast<size_t>(maxStart + 1), -1);
    LoopReader endReader;
    HvkFuzzyLattice lat;
    hvk_FuzzyLatticeInit(&lat);
    std::vector<HvkFuzzyGroup> view(static_cast<size_t>(ngroups));

    for (int32_t i = 0; i < ngroups && status->retcode == 0; ++i) {
        openReader(&rd[static_cast<size_t>(i)], groups[i].text, groups[i].len * w, xpart, status);
        // The group with its last two characters exchanged, once per start.
        if (K >= 2 && groups[i].len == K && swapAt[static_cast<size_t>(groups[i].start)] < 0) {
            // These buffers require K * w to be at most 6 and w at most 3.
            uint8_t t[6] = {};
            memcpy(t, groups[i].text, static_cast<size_t>(K * w));
            uint8_t tmp[3];
            memcpy(tmp, t + (K - 1) * w, static_cast<size_t>(w));
            memmove(t + (K - 1) * w, t + (K - 2) * w, static_cast<size_t>(w));
            memcpy(t + (K - 2) * w, tmp, static_cast<size_t>(w));
            // Two equal final characters give the same key again, which is no transposition.
            if (memcmp(t, groups[i].text, static_cast<size_t>(K * w)) != 0) {
                swaps.emplace_back();
                if (openReader(&swaps.back(), t, K * w, xpart, status))
                    swapAt[static_cast<size_t>(groups[i].start)] = static_cast<int32_t>(swaps.size() - 1);
                else
                    swaps.pop_back();
            }
        }
    }
    memset(&endReader.r, 0, sizeof endReader.r);
    hvk_ListReaderInit(&endReader.r, &xpart->info.specialKeys[0], 0);
    endReader.live = true;

    const int32_t h = groups[0].start;
    const int32_t m = groups[ngroups - 1].end;
    const int32_t S = m - h;
    // Characters the segment may lose and still reach the threshold. For S = 5 and threshold 70
    // the need rounds up to 4, so E = 1.
    const int32_t E = S - (threshold * S + 99) / 100;
    const bool anchored = limits->anchor == -1;
    int32_t T = 0;
    while (status->retcode == 0) {
        // T is the lowest entry still of interest. It only rises, which keeps all the readers
        // moving forward.
        for (auto& g : rd)
            if (g.live && g.r.doc < T) {
                hvk_ListReaderNextDoc(&xpart->desc, &g.r, T, status);
                if (g.r.docEnd == 'Y') g.live = false;
            }
        if (status->retcode != 0) break;
        int32_t cand = HVK_CURSOR_END;
        if (anchored) {
            // F is the nearest entry with a group near the segment's start, G the nearest with one
            // near its end. An entry needs both, so if they differ nothing below the larger can
            // qualify and the loop jumps there.
            int32_t F = HVK_CURSOR_END, G = HVK_CURSOR_END;
            for (int32_t i = 0; i < ngroups; ++i) {
                const LoopReader& g = rd[static_cast<size_t>(i)];
                if (!g.live) continue;
                if (groups[i].start <= h + E && g.r.doc < F) F = g.r.doc;
                if (groups[i].end >= m - E && g.r.doc < G) G = g.r.doc;
            }
            if (F == HVK_CURSOR_END || G == HVK_CURSOR_END) break;
            if (F != G) {
                T = F > G ? F : G;
                continue;
            }
            cand = F;
        } else {
            for (const auto& g : rd)
                if (g.live && g.r.doc < cand) cand = g.r.doc;
            if (cand == HVK_CURSOR_END) break;
        }
        const LoopReader& first = rd.front();
        const LoopReader& last = rd.back();
        bool onFirst = first.live && first.r.doc == cand;
        bool onLast = last.live && last.r.doc == cand;
        // Scoring rejects paths that touch neither end of the segment. An entry with neither the
        // first nor the last group is therefore skipped, up to the next one holding either.
        if (!onFirst && !onLast) {
            if (!first.live && !last.live) break;
            int32_t a = first.live ? first.r.doc : HVK_CURSOR_END;
            int32_t b = last.live ? last.r.doc : HVK_CURSOR_END;
            T = a < b ? a : b;
            // Guarantees progress, since the loop would otherwise meet the same entry again.
            if (T <= cand) T = cand + 1;
            continue;
        }
        for (int32_t i = 0; i < ngroups; ++i) {
            LoopReader& g = rd[static_cast<size_t>(i)];
            if (g.live && g.r.doc == cand) {
                gather(&g, cand, xpart, status);
            } else {
                // Positions left from an earlier entry must go, or the view would show this group
                // as present.
                g.pos.clear();
                g.posDoc = cand;
            }
            view[static_cast<size_t>(i)] = HvkFuzzyGroup{groups[i].start, groups[i].end, groups[i].len,
                                                         g.pos.data(), static_cast<int32_t>(g.pos.size())};
        }
        // Where the entry ends: its first end position not below 2.
        if (endReader.r.doc < cand) hvk_ListReaderNextDoc(&xpart->desc, &endReader.r, cand, status);
        if (status->retcode != 0) break;
        // Each entry is expected in the end-position list. Its absence means the index contradicts
        // itself, so the search fails instead of skipping the entry.
        if (endReader.r.docEnd == 'Y' || endReader.r.doc != cand) {
            if (status->retcode == 0) {
                status->retcode = HVK_RC_INTEGRITY;
                status->errcode = 174;
            }
            break;
        }
        hvk_ListReaderNextPos(&xpart->desc, &endReader.r, 2, status);
        if (status->retcode != 0) break;
        if (endReader.r.posEnd == 'Y') {
            status->retcode = HVK_RC_INTEGRITY;
            status->errcode = 174;
            break;
        }
        int32_t endPos = endReader.r.pos;
        SwapCtx sc{&swaps, &swapAt, cand, xpart, status};
        hvk_FuzzyEntryScore(threshold, view.data(), ngroups, K, &swapTest, &sc, cand, endPos, limits, &lat,
                            list, status);
        T = cand + 1;
    }

    // Closing runs after failures too and uses its own status. Readers whose key was not found are
    // closed as well.
    HvkStatus scratch = {};
    for (auto& g : rd) hvk_ListReaderClose(&g.r, &scratch);
    for (auto& g : swaps) hvk_ListReaderClose(&g.r, &scratch);
    hvk_ListReaderClose(&endReader.r, &scratch);
    hvk_StatusKeepFirst(status, &scratch);
    hvk_FuzzyLatticeFree(&lat);
}

void hvk_FuzzyShortLookup(const uint8_t* text, int32_t len, HvkOpenPart* xpart, HvkFuzzyCandList* list,
                          const HvkFuzzyCand* tmpl, HvkCellSetMarkFn set_mark, HvkStatus* status) {
    const int32_t w = xpart->info.cellSize;
    // Input outside these bounds adds no candidate and leaves status unchanged.
    if (w < 1 || len < 0 || len > 768) return;
    // The text is framed by a start and an end marker of one cell each, so that a longer entry
    // merely containing it does not match.
    std::vector<uint8_t> key(static_cast<size_t>(len + 2 * w));
    set_mark('S', key.data(), xpart->info.format[0], w);
    memcpy(key.data() + w, text, static_cast<size_t>(len));
    set_mark('E', key.data() + w + len, xpart->info.format[1], w);
    HvkResultOut tmp;
    HvkStatus local = {};
    hvk_ResultOutOpen(&tmp, nullptr, 0, nullptr, 0, nullptr, &local);
    HvkEvalWord word{key.data(), static_cast<int32_t>(key.size()), static_cast<int16_t>(w)};
    HvkWordResult wr;
    hvk_WordResultClear(&wr);
    // A framed word shorter than the index key can only be looked up as the beginning of keys; a
    // longer one is assembled from several.
    if (static_cast<int32_t>(key.size()) < xpart->fixedLen)
        hvk_PrefixWordOpen(&word, &wr, xpart, nullptr, status, 1, 0, &tmp);
    else
        hvk_PiecesOpen(&word, &wr, xpart, nullptr, status, 1, &tmp);
    if (wr.next != nullptr) wr.next(&wr, xpart, nullptr, nullptr, HVK_DOC_END, 0, status);
    for (int32_t i = 0; i < tmp.in_memory && status->retcode == 0; ++i) {
        const HvkResultEntry* e = hvk_ResultEntryAt(&tmp, i);
        if (e->pos != 1) continue;  // the start marker opens the entry
        HvkFuzzyCand c = *tmpl;
        c.entry = e->doc;
        if (hvk_FuzzyCandAdd(list, &c, 171, status) != 0) break;
    }
    hvk_ResultOutClose(&tmp, &local);
    hvk_ResultOutFree(&tmp);
}
