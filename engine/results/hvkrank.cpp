/* Ranking and proximity (see hvkrank.h).
 *
 * The full evaluation visits at each node only the hits its operands own:
 * every record keeps the list of the hits it owns, in hit order; a node's
 * hits are the merge of its operands' lists, and the hits it claims become
 * the list of its own record. A hit that no node claims is not visited
 * again, so a document costs its hits times the depth at which they are
 * claimed, not its hits times its nodes. Every loop of a node that the
 * evaluation runs over all hits acts on none but the node's own: a hit's
 * flags change only where it is owned or pending, and a hit is pending
 * only for the node whose pass set it. */
#include "hvkrank.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "hvkarena.h"
#include "hvkintr.h"
#include "hvkstatus.h"

namespace {

// The constants of the score, in this order: length scale, word score
// floor, length-normalisation floor, minimum share of AND and NOT, maximum
// share of OR.
const float kScore[5] = {0.3f, 0.35f, 0.3f, 0.01f, 0.99f};

const int32_t kAnyPos = 0x3fffffff;

// Windows the proximity search values between two interrupt tests.
const int32_t kWindowsPerTest = 4096;
// The slot of a record whose list a node has gathered (no node's operand
// now).
const int32_t kGathered = -2;

bool lower(int32_t d1, int32_t p1, int32_t d2, int32_t p2) { return d1 != d2 ? d1 < d2 : p1 < p2; }

// The operand slot of record index r in node, or -1.
int32_t operandSlot(const HvkOpNode* node, int32_t r) {
    for (int32_t k = 0; k < node->count; ++k) {
        if (node->opnd[k] == r) return k;
    }
    return -1;
}

void recomputeFreq(HvkEvalRec* recs, int32_t word_count, const HvkResultEntry* hits, const HvkHitState* hs,
                   int32_t count, bool activeOnly) {
    for (int32_t w = 0; w < word_count; ++w) recs[w].wfreq = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
        if (activeOnly && !hs[k].active) continue;
        int32_t w = hits[k].word;
        if (w >= 0 && w < word_count) recs[w].wfreq += static_cast<float>(hits[k].weight);
    }
}

// Room for n elements in b, its first `keep` elements kept.
bool fit(HvkEvalBuf* b, size_t n, size_t keep = 0) {
    if (n <= b->cap) return true;
    size_t cap = b->cap < 64 ? 64 : b->cap;
    while (cap < n) cap *= 2;
    auto* grown = static_cast<int32_t*>(hvk_SearchAlloc(sizeof(int32_t) * cap));
    if (grown == nullptr) return false;
    if (keep > 0) memcpy(grown, b->p, sizeof(int32_t) * keep);
    hvk_SearchFree(b->p);
    b->p = grown;
    b->cap = cap;
    return true;
}

// ---------------------------------------------------------------- proximity

struct Prox {
    const HvkEvalRec* recs;
    const HvkResultEntry* hits;
    const HvkHitState* hs;
    int32_t count;
    const HvkOpNode* node;
    float penalty;  // first proximity weight
    int32_t c;
    float best;
    HvkInterrupt* intr;
    HvkStatus* status;
    const int32_t* slotMap;     // per record: its operand slot, or null
    int32_t* chosen = nullptr;  // per operand: hit index, -1 none
    int32_t* win = nullptr;     // hit indexes in position order
    int32_t* gaps = nullptr;
    int32_t* first = nullptr;    // per operand: its qualifying hits are list[first[op] .. first[op + 1])
    uint8_t* ordered = nullptr;  // per operand: its qualifying hits ascend in position
    int32_t* list = nullptr;     // qualifying hit indexes, by operand, each in hit order
    int32_t* lpos = nullptr;     // their positions
    int32_t m = 0;
    int32_t windows = 0;
    bool stopped = false;
    bool ascending = false;  // the operand indexes ascend

    // The operand slot whose hit k qualifies, or -1: a hit with a length,
    // active and owned by the operand itself.
    int32_t slotOf(int32_t k) const {
        if (hits[k].len == 0 || !hs[k].active) return -1;
        const int32_t r = hs[k].owner;
        if (slotMap != nullptr) return slotMap[r];
        if (!ascending) return operandSlot(node, r);
        const int32_t* at = std::lower_bound(node->opnd, node->opnd + c, r);
        return at != node->opnd + c && *at == r ? static_cast<int32_t>(at - node->opnd) : -1;
    }
    int32_t endOf(int32_t k) const { return hits[k].pos + hits[k].len; }

    // Where hit k would go in the window, or -1 when it overlaps.
    int32_t fitAt(int32_t k) const {
        int32_t at = 0;
        while (at < m && hits[win[at]].pos <= hits[k].pos) ++at;
        if (at > 0 && endOf(win[at - 1]) > hits[k].pos) return -1;
        if (at < m && endOf(k) > hits[win[at]].pos) return -1;
        return at;
    }
    void push(int32_t op, int32_t k, int32_t at) {
        memmove(win + at + 1, win + at, sizeof(int32_t) * static_cast<size_t>(m - at));
        win[at] = k;
        ++m;
        chosen[op] = k;
    }
    void pop(int32_t op, int32_t at) {
        memmove(win + at, win + at + 1, sizeof(int32_t) * static_cast<size_t>(m - at - 1));
        --m;
        chosen[op] = -1;
    }

    // Of operand op's qualifying hits, the first one (in hit order) that
    // lies after position p and the last one that lies before it; -1 none.
    // Hits usually ascend in position, and then two bisections find them.
    void around(int32_t op, int32_t p, int32_t* after, int32_t* before) const {
        const int32_t* lo = lpos + first[op];
        const int32_t* hi = lpos + first[op + 1];
        *after = *before = -1;
        if (ordered[op]) {
            const int32_t* a = std::upper_bound(lo, hi, p);
            const int32_t* b = std::lower_bound(lo, a, p);
            if (a != hi) *after = list[a - lpos];
            if (b != lo) *before = list[b - 1 - lpos];
            return;
        }
        for (const int32_t* q = lo; q != hi; ++q) {
            if (*q > p) {
                if (*after < 0) *after = list[q - lpos];
            } else if (*q < p) {
                *before = list[q - lpos];
            }
        }
    }

    void value() {
        if (m < 2) return;
        // Gap of each neighbouring pair: the gap field of the k-th operand
        // with a hit plus those of the operands without one up to the next.
        int32_t pairs = 0;
        int32_t acc = 0;
        bool started = false;
        for (int32_t op = 0; op < c; ++op) {
            if (chosen[op] >= 0) {
                if (started) gaps[pairs++] = acc;
                started = true;
                acc = recs[node->opnd[op]].gap;
            } else if (started) {
                acc += recs[node->opnd[op]].gap;
            }
        }
        int64_t G = 0;
        float b = 1.0f;
        for (int32_t i = 1; i < m; ++i) {
            const HvkResultEntry& e = hits[win[i - 1]];
            const HvkResultEntry& l = hits[win[i]];
            int64_t d = static_cast<int64_t>(l.pos) - e.pos - e.len - (i - 1 < pairs ? gaps[i - 1] : 0);
            G += d < 0 ? -d : d;
            if (l.word < e.word) b -= penalty / static_cast<float>(c - 1);
        }
        float v =
            b * (100.0f / (static_cast<float>(G) + 100.0f)) * static_cast<float>(m) / static_cast<float>(c);
        if (v > best) best = v;
    }

    // The interrupt test, every so many windows: true once it stopped the
    // search.
    bool halted() {
        if (stopped) return true;
        if (intr != nullptr && ++windows >= kWindowsPerTest) {
            windows = 0;
            stopped = intr->dueAfter(kWindowsPerTest / HVK_HITS_PER_STEP, status);
        }
        return stopped;
    }

    // Leaving operands out stops as soon as it cannot beat the best value.
    void search(int32_t op, int32_t r) {
        if (halted()) return;
        if (op >= c) {
            value();
            return;
        }
        const bool present = recs[node->opnd[op]].wfreq != 0.0f;
        if (present) {
            if (m == 0) {
                for (int32_t i = first[op]; i < first[op + 1] && !stopped; ++i) {
                    push(op, list[i], 0);
                    search(op + 1, r);
                    pop(op, 0);
                }
            } else {
                int32_t P = -1;
                for (int32_t q = op - 1; q >= 0 && P < 0; --q) P = chosen[q];
                int32_t after, before;
                around(op, hits[P].pos, &after, &before);
                if (after >= 0 &&
                    static_cast<int64_t>(hits[after].pos) > static_cast<int64_t>(endOf(P)) + 1000)
                    after = -1;
                if (before >= 0 &&
                    static_cast<int64_t>(endOf(before)) < static_cast<int64_t>(hits[P].pos) - 1000)
                    before = -1;
                if (node->op == 'D') {
                    if (after >= 0 && hs[after].unit != hs[P].unit) after = -1;
                    if (before >= 0 && hs[before].unit != hs[P].unit) before = -1;
                }
                for (int32_t cand : {after, before}) {
                    if (cand < 0 || stopped) continue;
                    int32_t at = fitAt(cand);
                    if (at < 0) continue;
                    push(op, cand, at);
                    search(op + 1, r);
                    pop(op, at);
                }
            }
        }
        // Leaving the operand out.
        if (r < 3) return;
        int32_t r2 = r - 1;
        if (!(static_cast<float>(r2) / static_cast<float>(c) > best)) return;
        search(op + 1, r2);
    }
};

// The proximity value over the hits idx[0 .. n) (in hit order; all hits
// when idx is null); slotMap, when given, the operand slot of each record.
float proxScore(const HvkEvalRec* recs, const HvkResultEntry* hits, const HvkHitState* hs, int32_t count,
                const int32_t* idx, int32_t n, const int32_t* slotMap, const HvkOpNode* node,
                const HvkRankRequest* req, float start, HvkInterrupt* intr, HvkStatus* status) {
    const int32_t c = node->count;
    if (c < 2) return start;
    if (idx == nullptr) n = count;
    auto at = [&](int32_t i) { return idx != nullptr ? idx[i] : i; };
    const float penalty = req != nullptr && req->prox != nullptr ? req->prox[0] : 0.2f;
    Prox px{recs, hits, hs, count, node, penalty, c, start, intr, status, slotMap};
    px.ascending = std::is_sorted(node->opnd, node->opnd + c, [](int32_t a, int32_t b) { return a <= b; });
    // One scratch area per thread, kept: the score is asked for in every
    // document and pass. Layout: chosen, win, gaps, first, next, list, lpos;
    // slots: each hit's operand slot.
    thread_local std::vector<int32_t> scratch;
    thread_local std::vector<int32_t> slots;
    thread_local std::vector<uint8_t> ordered;
    const size_t cs = static_cast<size_t>(c);
    const size_t head = cs + 2 * (cs + 1) + (cs + 1) + cs;
    scratch.assign(head, 0);
    slots.resize(static_cast<size_t>(n));
    int32_t* first = scratch.data() + cs + 2 * (cs + 1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t op = px.slotOf(at(i));
        slots[static_cast<size_t>(i)] = op;
        if (op >= 0) ++first[op + 1];
    }
    for (int32_t op = 0; op < c; ++op) first[op + 1] += first[op];
    scratch.resize(head + 2 * static_cast<size_t>(first[c]));
    ordered.assign(cs, 1);
    px.chosen = scratch.data();
    px.win = px.chosen + cs;
    px.gaps = px.win + cs + 1;
    px.first = px.gaps + cs + 1;
    int32_t* next = px.first + cs + 1;
    px.list = next + cs;
    px.lpos = px.list + px.first[c];
    px.ordered = ordered.data();
    std::fill(px.chosen, px.chosen + cs, -1);
    std::copy(px.first, px.first + cs, next);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t op = slots[static_cast<size_t>(i)];
        if (op < 0) continue;
        const int32_t k = at(i);
        const int32_t to = next[op]++;
        if (to > px.first[op] && px.lpos[to - 1] > hits[k].pos) px.ordered[op] = 0;
        px.list[to] = k;
        px.lpos[to] = hits[k].pos;
    }
    if (recs[node->opnd[0]].wfreq != 0.0f) {
        for (int32_t i = px.first[0]; i < px.first[1] && !px.stopped; ++i) {
            px.push(0, px.list[i], 0);
            px.search(1, c);
            px.pop(0, 0);
        }
    }
    if (c > 2 && !px.stopped && px.best < static_cast<float>(c - 1) / static_cast<float>(c))
        px.search(1, c - 1);
    return px.best;
}

// ------------------------------------------------------- the node's hits

// One document's evaluation over the scratch: the hit lists of the
// records, the hits of the node being evaluated, and what the unit walk
// reads of the document's hits.
class Lists {
public:
    Lists(HvkEvalScratch* s, const HvkResultEntry* hits, HvkHitState* hs, int32_t n)
        : m_s(s), m_hits(hits), m_hs(hs), m_n(n) {}

    // Every hit in the list of its owner; false when memory runs out.
    bool build(int32_t records) {
        HvkEvalScratch& s = *m_s;
        const size_t r = static_cast<size_t>(records);
        if (!fit(&s.start, r) || !fit(&s.length, r) || !fit(&s.slot, r) ||
            !fit(&s.pool, static_cast<size_t>(m_n)))
            return false;
        std::fill(s.length.p, s.length.p + r, 0);
        std::fill(s.slot.p, s.slot.p + r, -1);
        for (int32_t k = 0; k < m_n; ++k) {
            const int32_t o = m_hs[k].owner;
            if (o >= 0 && o < records) ++s.length.p[o];
        }
        int32_t at = 0;
        for (size_t i = 0; i < r; ++i) {
            s.start.p[i] = at;
            at += s.length.p[i];
            s.length.p[i] = 0;
        }
        for (int32_t k = 0; k < m_n; ++k) {
            const int32_t o = m_hs[k].owner;
            if (o >= 0 && o < records) s.pool.p[s.start.p[o] + s.length.p[o]++] = k;
        }
        s.used = static_cast<size_t>(at);
        m_records = records;
        m_walkReady = false;
        m_marksClear = false;
        return true;
    }

    // The hits node N's operands own, in hit order, into cand(); the
    // operands' slots marked. False when memory runs out.
    bool gather(const HvkOpNode& N) {
        HvkEvalScratch& s = *m_s;
        size_t total = 0;
        for (int32_t i = 0; i < N.count; ++i) {
            const int32_t r = N.opnd[i];
            if (r < 0 || r >= m_records) continue;
            // A list a node gathered already may hold hits that node
            // claimed: only what the operand still owns.
            if (s.slot.p[r] == kGathered) {
                int32_t* l = s.pool.p + s.start.p[r];
                int32_t kept = 0;
                for (int32_t j = 0; j < s.length.p[r]; ++j)
                    if (m_hs[l[j]].owner == r) l[kept++] = l[j];
                s.length.p[r] = kept;
            }
            total += static_cast<size_t>(s.length.p[r]);
        }
        const size_t c = static_cast<size_t>(N.count);
        if (!fit(&s.cand, total) || !fit(&s.heap, 3 * c)) return false;
        m_count = 0;
        int32_t lists = 0;
        int32_t* heads = s.heap.p;         // per list: its record, then its next place
        int32_t* heap = s.heap.p + 2 * c;  // list numbers, the lowest next hit on top
        for (int32_t i = 0; i < N.count; ++i) {
            const int32_t r = N.opnd[i];
            if (r < 0 || r >= m_records) continue;
            s.slot.p[r] = i;
            if (s.length.p[r] == 0) continue;
            heads[2 * lists] = r;
            heads[2 * lists + 1] = 0;
            ++lists;
        }
        if (lists == 1) {
            const int32_t r = heads[0];
            memcpy(s.cand.p, s.pool.p + s.start.p[r], sizeof(int32_t) * static_cast<size_t>(s.length.p[r]));
            m_count = s.length.p[r];
            return true;
        }
        if (lists == 2) {
            const int32_t* a = s.pool.p + s.start.p[heads[0]];
            const int32_t* ae = a + s.length.p[heads[0]];
            const int32_t* b = s.pool.p + s.start.p[heads[2]];
            const int32_t* be = b + s.length.p[heads[2]];
            int32_t* out = s.cand.p;
            while (a != ae && b != be) *out++ = *a < *b ? *a++ : *b++;
            while (a != ae) *out++ = *a++;
            while (b != be) *out++ = *b++;
            m_count = static_cast<int32_t>(out - s.cand.p);
            return true;
        }
        // Lists that fill much of the hits they span: marked and read in
        // hit order.
        int32_t low = INT32_MAX, high = -1;
        for (int32_t h = 0; h < lists; ++h) {
            const int32_t* l = s.pool.p + s.start.p[heads[2 * h]];
            low = std::min(low, l[0]);
            high = std::max(high, l[s.length.p[heads[2 * h]] - 1]);
        }
        if (total * 8 >= static_cast<size_t>(high - low + 1)) {
            if (!m_marksClear && !clearMarks()) return false;
            int32_t* mark = s.mark.p;
            for (int32_t h = 0; h < lists; ++h) {
                const int32_t* l = s.pool.p + s.start.p[heads[2 * h]];
                for (int32_t j = 0; j < s.length.p[heads[2 * h]]; ++j) mark[l[j]] = 1;
            }
            for (int32_t k = low; k <= high; ++k)
                if (mark[k] != 0) {
                    mark[k] = 0;
                    s.cand.p[m_count++] = k;
                }
            return true;
        }
        // A merge of the lists by their next hits.
        auto nextOf = [&](int32_t h) { return s.pool.p[s.start.p[heads[2 * h]] + heads[2 * h + 1]]; };
        auto greater = [&](int32_t a, int32_t b) { return nextOf(a) > nextOf(b); };
        for (int32_t h = 0; h < lists; ++h) heap[h] = h;
        std::make_heap(heap, heap + lists, greater);
        int32_t live = lists;
        while (live > 0) {
            std::pop_heap(heap, heap + live, greater);
            const int32_t h = heap[live - 1];
            s.cand.p[m_count++] = nextOf(h);
            if (++heads[2 * h + 1] < s.length.p[heads[2 * h]])
                std::push_heap(heap, heap + live, greater);
            else
                --live;
        }
        return true;
    }

    // The operands' slots unmarked (their lists gathered), and the hits the
    // node claimed made the list of its own record. False when memory runs
    // out.
    bool settle(const HvkOpNode& N) {
        HvkEvalScratch& s = *m_s;
        for (int32_t i = 0; i < N.count; ++i) {
            const int32_t r = N.opnd[i];
            if (r >= 0 && r < m_records) s.slot.p[r] = kGathered;
        }
        if (N.own < 0 || N.own >= m_records) return true;
        if (!fit(&s.pool, s.used + static_cast<size_t>(m_count), s.used)) return false;
        const int32_t at = static_cast<int32_t>(s.used);
        int32_t claimed = 0;
        for (int32_t i = 0; i < m_count; ++i) {
            const int32_t k = s.cand.p[i];
            if (m_hs[k].owner == N.own) s.pool.p[at + claimed++] = k;
        }
        s.start.p[N.own] = at;
        s.length.p[N.own] = claimed;
        s.used += static_cast<size_t>(claimed);
        return true;
    }

    const int32_t* cand() const { return m_s->cand.p; }
    // Per record: its operand slot in the node gathered last, -1 none.
    const int32_t* slots() const { return m_s->slot.p; }
    int32_t count() const { return m_count; }

    // Whether a hit other than the node's own, between the node's hits a
    // and b (hit indexes, a < b), ends the unit [ustart, uend) as the walk
    // over every hit would meet it: one that starts at or after the unit's
    // start and ends after its end. False when memory runs out on the way.
    bool closesBetween(int32_t a, int32_t b, int64_t ustart, int64_t uend, bool* closes) {
        *closes = false;
        if (b - a < 2) return true;
        if (!m_walkReady && !walkPrepare()) return false;
        if (m_ascending) {
            // When b ends the unit itself, one before it ending it first
            // changes nothing: the walk goes on at b, the node's next hit,
            // either way, and b lies in none of the unit's hits. Else, the
            // hits by position, only a hit before b that reaches past the
            // unit's end can end it.
            const int64_t p = m_hits[b].pos;
            if (p >= ustart && p + m_hits[b].len > uend) return true;
            if (m_s->endMax.p[b] <= uend) return true;
        }
        for (int32_t x = a + 1; x < b && !*closes; ++x) {
            const int64_t p = m_hits[x].pos;
            *closes = p >= ustart && p + m_hits[x].len > uend;
        }
        return true;
    }

private:
    // A mark for each hit, all clear (they are cleared again as they are
    // read).
    bool clearMarks() {
        if (!fit(&m_s->mark, static_cast<size_t>(m_n))) return false;
        std::fill(m_s->mark.p, m_s->mark.p + m_n, 0);
        m_marksClear = true;
        return true;
    }

    // Whether the hits ascend by position, and for each hit the furthest
    // end of the hits before it.
    bool walkPrepare() {
        HvkEvalScratch& s = *m_s;
        if (!fit(&s.endMax, static_cast<size_t>(m_n) + 1)) return false;
        m_ascending = true;
        int32_t furthest = INT32_MIN;
        for (int32_t k = 0; k < m_n; ++k) {
            s.endMax.p[k] = furthest;
            if (k > 0 && m_hits[k].pos < m_hits[k - 1].pos) m_ascending = false;
            furthest = std::max(furthest, m_hits[k].pos + m_hits[k].len);
        }
        s.endMax.p[m_n] = furthest;
        m_walkReady = true;
        return true;
    }

    HvkEvalScratch* m_s;
    const HvkResultEntry* m_hits;
    HvkHitState* m_hs;
    int32_t m_n;
    int32_t m_records = 0;
    int32_t m_count = 0;
    bool m_walkReady = false;
    bool m_marksClear = false;
    bool m_ascending = true;
};

// The delimiter-unit evaluation of node over its hits cand[0 .. cn), in
// hit order. A hit of another node never opens a unit or lies in one; it
// only ends a unit that it reaches past, as the walk over every hit meets
// it (lists.closesBetween).
int evalDelimUnits(HvkOpNode* node, const HvkResultEntry* hits, HvkHitState* hs, const int32_t* cand,
                   int32_t cn, Lists* lists, HvkEvalRec* recs, const HvkEvalEnv* env, HvkStatus* status) {
    const int32_t c = node->count;
    const bool strict = !hvk_FuzzySuffix(node->suffix);
    node->found = 0;
    if (env->from_word) return 0;
    int32_t present = 0;
    for (int32_t k = 0; k < c; ++k) {
        HvkEvalRec& r = recs[node->opnd[k]];
        if (r.wfreq != 0.0f && r.overflow == 0) ++present;
    }
    for (int32_t k = 0; k < c; ++k) recs[node->opnd[k]].wfreq = 0.0f;
    if (strict && present < c) {
        for (int32_t i = 0; i < cn; ++i) {
            HvkHitState& s = hs[cand[i]];
            if (!s.pending) s.active = 0;
        }
        return 0;
    }
    if (!strict && present == 0) return 0;

    for (int32_t i = 0; i < cn; ++i) hs[cand[i]].unit = -1;
    auto opens = [&](int32_t k) {
        return hits[k].len != 0 && hs[k].active && recs[hs[k].owner].overflow == 0;
    };
    int32_t unitNo = 0;
    int32_t i = 0;
    while (i < cn) {
        const int32_t k = cand[i];
        if (!opens(k)) {
            ++i;
            continue;
        }
        HvkDelimUnit u{};
        env->unit_at(env->unit_ctx, node, env->doc, hits[k].pos + env->seg_start, &u, status);
        if (status->retcode != 0) return 0;
        int64_t ustart = static_cast<int64_t>(u.start) - env->seg_start;
        int64_t uend = u.end >= kAnyPos ? INT64_MAX : static_cast<int64_t>(u.end) - env->seg_start;
        if (uend < static_cast<int64_t>(hits[k].pos) + hits[k].len) {
            ++i;
            continue;
        }
        for (int32_t j = 0; j < c; ++j) recs[node->opnd[j]].unit_weight = 0.0f;
        int32_t found = 0;
        int32_t j = i;
        for (int32_t prev = k; j < cn; ++j) {
            const int32_t m = cand[j];
            if (j > i) {
                bool closes = false;
                if (!lists->closesBetween(prev, m, ustart, uend, &closes)) {
                    hvk_FailFirst(status, HVK_RC_MEMORY, 701);
                    return 0;
                }
                if (closes) break;
            }
            prev = m;
            hs[m].in_unit = 0;
            if (hits[m].pos < ustart) continue;
            if (static_cast<int64_t>(hits[m].pos) + hits[m].len > uend) break;
            if (opens(m)) {
                hs[m].unit = unitNo;
                HvkEvalRec& r = recs[hs[m].owner];
                if (r.unit_weight == 0.0f) ++found;
                r.unit_weight += static_cast<float>(hits[m].weight);
                hs[m].in_unit = 1;
            }
        }
        const float share = static_cast<float>(found) / static_cast<float>(c);
        if (strict) {
            if (found == c) {
                for (int32_t q = 0; q < c; ++q) recs[node->opnd[q]].wfreq += recs[node->opnd[q]].unit_weight;
            } else {
                for (int32_t q = i; q < j; ++q) {
                    HvkHitState& s = hs[cand[q]];
                    if (s.in_unit) {
                        s.in_unit = 0;
                        s.surviving = 0;
                    }
                }
            }
        } else {
            for (int32_t q = 0; q < c; ++q) {
                HvkEvalRec& r = recs[node->opnd[q]];
                r.wfreq += r.unit_weight * static_cast<float>(found) / static_cast<float>(c);
            }
            for (int32_t q = i; q < j; ++q) {
                HvkHitState& s = hs[cand[q]];
                if (!s.in_unit) continue;
                s.unit_factor = s.unit_factor == 0.0f ? share : s.unit_factor * share;
            }
        }
        if (found > node->found) node->found = found;
        ++unitNo;
        i = j;
    }
    return strict ? (node->found == c ? 1 : 0) : 1;
}

// The records a condition of these nodes indexes: words, nodes' own
// records and operands.
int32_t recordCount(const HvkOpNode* nodes, int32_t node_count, int32_t word_count) {
    int32_t n = word_count;
    for (int32_t i = 0; i < node_count; ++i) {
        n = std::max(n, nodes[i].own + 1);
        for (int32_t k = 0; k < nodes[i].count; ++k) n = std::max(n, nodes[i].opnd[k] + 1);
    }
    return n;
}

}  // namespace

HvkEvalScratch::~HvkEvalScratch() {
    for (HvkEvalBuf* b : {&pool, &start, &length, &cand, &slot, &heap, &mark, &endMax}) hvk_SearchFree(b->p);
}

int hvk_HitOwnedByNode(const HvkOpNode* node, const HvkHitState* hs) {
    return operandSlot(node, hs->owner) >= 0 ? 1 : 0;
}

void hvk_NotDeactivate(const HvkOpNode* node, HvkHitState* hs, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (operandSlot(node, hs[k].owner) > 0) hs[k].active = 0;
    }
}

float hvk_ProxScore(const HvkEvalRec* recs, const HvkResultEntry* hits, const HvkHitState* hs, int32_t count,
                    const HvkOpNode* node, const HvkRankRequest* req, float start, HvkInterrupt* intr,
                    HvkStatus* status) {
    return proxScore(recs, hits, hs, count, nullptr, count, nullptr, node, req, start, intr, status);
}

int hvk_EvalDelimUnits(HvkOpNode* node, const HvkResultEntry* hits, HvkHitState* hs, int32_t count,
                       HvkEvalRec* recs, const HvkEvalEnv* env, HvkStatus* status) {
    HvkEvalScratch own;
    Lists lists(&own, hits, hs, count);
    std::vector<int32_t> cand;
    for (int32_t k = 0; k < count; ++k)
        if (hvk_HitOwnedByNode(node, &hs[k])) cand.push_back(k);
    return evalDelimUnits(node, hits, hs, cand.data(), static_cast<int32_t>(cand.size()), &lists, recs, env,
                          status);
}

int hvk_EvalDoc(HvkOpNode* nodes, int32_t node_count, HvkResultEntry* hits, HvkHitState* hs, int32_t* count,
                HvkEvalRec* recs, int32_t word_count, int32_t* target, const HvkEvalEnv* env,
                HvkStatus* status) {
    const int32_t n = *count;
    const bool weighted = env->req != nullptr && (env->req->flags & 0x01) != 0;
    uint16_t curField = 0;
    bool delimTookPart = false;
    HvkInterrupt* intr = env->interrupt;
    HvkEvalScratch local;
    Lists lists(env->scratch != nullptr ? env->scratch : &local, hits, hs, n);
    if (!lists.build(recordCount(nodes, node_count, word_count))) {
        hvk_FailFirst(status, HVK_RC_MEMORY, 701);
        return 0;
    }

    for (int32_t ni = 0; ni < node_count; ++ni) {
        HvkOpNode& N = nodes[ni];
        HvkEvalRec& own = recs[N.own];
        own.prox = 0.0f;
        const HvkFieldWeights* ft = own.fields;
        const int32_t fieldPasses = ft != nullptr ? ft->count : 0;
        const bool defaultPass = ft == nullptr || ft->default_pass != 0;
        const int32_t passes = fieldPasses + (defaultPass ? 1 : 0);
        if (passes == 0) continue;
        if (N.op == 'D') delimTookPart = true;
        bool anyTrue = false;
        float truth = own.wfreq;
        if (!lists.gather(N)) {
            hvk_FailFirst(status, HVK_RC_MEMORY, 701);
            return 0;
        }
        // The node's hits: every hit its operands own, and no other. One
        // stays owned (by an operand) until the node claims it.
        const int32_t* cand = lists.cand();
        const int32_t cn = lists.count();
        if (intr != nullptr && intr->dueAfter(1 + cn / HVK_HITS_PER_STEP, status)) return 0;
        auto owned = [&](int32_t k) { return hs[k].owner != N.own; };

        // 32 bits: a table of more than 32767 fields must not loop for ever.
        for (int32_t i = 0; i < passes; ++i) {
            const bool isDefault = i >= fieldPasses;
            const bool last = i == passes - 1;
            // Field selection.
            if (!isDefault && ft->list[i].field != curField) {
                uint16_t u = ft->list[i].field;
                env->mark_field(env->field_ctx, &N, u, hits, hs, n, status);
                if (status->retcode != 0) return 0;
                curField = u;
                recomputeFreq(recs, word_count, hits, hs, n, true);
            } else if (isDefault && curField != 0) {
                for (int32_t k = 0; k < n; ++k) hs[k].active = 1;
                recomputeFreq(recs, word_count, hits, hs, n, false);
                curField = 0;
            }

            auto lowestOperand = [&](int32_t d0, int32_t p0) {
                int32_t d = d0, p = p0;
                for (int32_t k = 0; k < N.count; ++k) {
                    const HvkEvalRec& r = recs[N.opnd[k]];
                    if (lower(r.doc, r.pos, d, p)) {
                        d = r.doc;
                        p = r.pos;
                    }
                }
                own.doc = d;
                own.pos = p;
            };
            auto highestDoc = [&]() {
                int32_t d = recs[N.opnd[0]].doc;
                for (int32_t k = 1; k < N.count; ++k) {
                    if (recs[N.opnd[k]].doc > d) d = recs[N.opnd[k]].doc;
                }
                own.doc = d;
            };

            float t = truth;
            switch (N.op) {
                case 'A':
                    if (hvk_FuzzySuffix(N.suffix)) {
                        t = 0.0f;
                        for (int32_t k = 0; k < N.count; ++k) {
                            if (recs[N.opnd[k]].wfreq != 0.0f) t = 1.0f;
                        }
                        lowestOperand(recs[N.opnd[0]].doc, recs[N.opnd[0]].pos);
                    } else {
                        t = 1.0f;
                        for (int32_t k = 0; k < N.count; ++k) {
                            if (recs[N.opnd[k]].wfreq == 0.0f) t = 0.0f;
                        }
                        highestDoc();
                    }
                    break;
                case 'O':
                    t = 0.0f;
                    for (int32_t k = 0; k < N.count; ++k) {
                        if (recs[N.opnd[k]].wfreq != 0.0f) t = 1.0f;
                    }
                    lowestOperand(0x7ffffffe, kAnyPos);
                    break;
                case 'D': {
                    t = static_cast<float>(evalDelimUnits(&N, hits, hs, cand, cn, &lists, recs, env, status));
                    if (status->retcode != 0) return 0;
                    if (hvk_FuzzySuffix(N.suffix)) {
                        lowestOperand(recs[N.opnd[0]].doc, recs[N.opnd[0]].pos);
                        for (int32_t q = 0; q < cn; ++q) {
                            HvkHitState& s = hs[cand[q]];
                            if (s.active) s.carried = s.unit_factor;
                        }
                    } else {
                        highestDoc();
                    }
                    if (last) {
                        for (int32_t q = 0; q < cn; ++q) {
                            HvkHitState& s = hs[cand[q]];
                            if (!s.active && !s.pending) s.surviving = 0;
                        }
                    }
                    break;
                }
                case 'N': {
                    const HvkEvalRec& first = recs[N.opnd[0]];
                    own.doc = first.doc;
                    own.pos = first.pos;
                    if (first.wfreq <= 0.0f) {
                        t = 0.0f;
                    } else {
                        t = 1.0f;
                        if (!hvk_FuzzySuffix(N.suffix) || first.type == 'D') {
                            for (int32_t k = 1; k < N.count; ++k) {
                                if (recs[N.opnd[k]].wfreq > 0.0f) t = 0.0f;
                            }
                        }
                        // The hits of the other operands become inactive.
                        for (int32_t q = 0; q < cn; ++q)
                            if (hs[cand[q]].owner != N.opnd[0]) hs[cand[q]].active = 0;
                    }
                    break;
                }
                default:
                    break;
            }

            if (t == 1.0f) {
                anyTrue = true;
                if (!weighted && N.suffix != 'P') {
                    for (int32_t q = 0; q < cn; ++q) {
                        const int32_t k = cand[q];
                        if (!last) {
                            if (hs[k].active && owned(k)) hs[k].pending = 1;
                        } else if (hs[k].pending || (hs[k].active && owned(k))) {
                            hs[k].owner = static_cast<int16_t>(N.own);
                            hs[k].pending = 0;
                        }
                    }
                } else {
                    float H = 1.0f;
                    if (weighted) H = isDefault ? (ft != nullptr ? ft->default_w : 1.0f) : ft->list[i].norm;
                    if (N.suffix == 'P' && own.prox < H && H > 0.0f) {
                        float v = proxScore(recs, hits, hs, n, cand, cn, lists.slots(), &N, env->req,
                                            own.prox / H, intr, status);
                        if (status->retcode != 0) return 0;
                        float vh = v * H;
                        own.prox = vh > own.prox ? vh : own.prox;
                    }
                    if (!last) {
                        for (int32_t q = 0; q < cn; ++q) {
                            const int32_t k = cand[q];
                            if (hs[k].active && owned(k)) {
                                if (H > hs[k].weight) hs[k].weight = H;
                                hs[k].pending = 1;
                            }
                        }
                    } else {
                        float sum = 0.0f;
                        int32_t claimed = 0;
                        for (int32_t q = 0; q < cn; ++q) {
                            const int32_t k = cand[q];
                            if (!owned(k)) continue;
                            float f;
                            if (isDefault) {
                                if (hs[k].active)
                                    f = hs[k].pending ? hs[k].weight : H;
                                else if (hs[k].pending)
                                    f = hs[k].weight;
                                else
                                    continue;
                            } else {
                                if (!hs[k].active && !hs[k].pending) continue;
                                f = H > hs[k].weight ? H : hs[k].weight;
                            }
                            sum += f;
                            ++claimed;
                            hs[k].owner = static_cast<int16_t>(N.own);
                        }
                        // A node that holds but claims no hit keeps the neutral factor.
                        own.avg_factor = claimed > 0 ? sum / static_cast<float>(claimed) : 1.0f;
                        for (int32_t q = 0; q < cn; ++q) hs[cand[q]].pending = 0;
                    }
                }
            } else if (last) {
                if (anyTrue) {
                    float sum = 0.0f;
                    int32_t claimed = 0;
                    for (int32_t q = 0; q < cn; ++q) {
                        const int32_t k = cand[q];
                        if (!hs[k].pending) continue;
                        hs[k].owner = static_cast<int16_t>(N.own);
                        hs[k].pending = 0;
                        sum += hs[k].weight;
                        ++claimed;
                    }
                    t = 1.0f;
                    if (weighted) own.avg_factor = claimed > 0 ? sum / static_cast<float>(claimed) : 1.0f;
                } else if (weighted) {
                    own.avg_factor = 1.0f;
                }
            }
            truth = t;
        }
        own.wfreq = truth;
        if (!lists.settle(N)) {
            hvk_FailFirst(status, HVK_RC_MEMORY, 701);
            return 0;
        }
    }

    const HvkOpNode& root = nodes[node_count - 1];
    *target = recs[root.own].doc;
    if (recs[root.own].wfreq == 0.0f) return 0;

    for (int32_t w = 0; w < word_count; ++w) recs[w].wfreq = 0.0f;
    int32_t kept = 0;
    for (int32_t k = 0; k < n; ++k) {
        int32_t w = hits[k].word;
        if (w >= 0 && w < word_count) {
            if (!delimTookPart) {
                recs[w].wfreq += static_cast<float>(hits[k].weight);
            } else if (hs[k].surviving) {
                float f = hs[k].carried > 0.0f ? hs[k].carried : 1.0f;
                recs[w].wfreq += static_cast<float>(hits[k].weight) * f;
            }
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        if (hs[k].owner != root.own) continue;
        // A hit a strict 'D' node dropped (its unit lacked an operand) is
        // not part of the match, though its word claimed it.
        if (delimTookPart && !hs[k].surviving) continue;
        if (kept != k) {
            hits[kept] = hits[k];
            hs[kept] = hs[k];
        }
        ++kept;
    }
    *count = kept;
    return kept > 0 ? 1 : 0;
}

void hvk_WordWeightsSet(HvkEvalRec* recs, int32_t word_count, int32_t part_docs, const HvkRankRequest* req) {
    const bool byFreq = req != nullptr && (req->flags & 0x20) != 0;
    for (int32_t w = 0; w < word_count; ++w) {
        HvkEvalRec& r = recs[w];
        if (byFreq && r.part_docs > 0 && r.type != 'B') {
            double D = part_docs;
            r.weight = static_cast<float>(D / (D + r.part_docs));
        } else {
            r.weight = 1.0f;
        }
        r.score = 0.0f;
    }
}

namespace {

// A word's score from its weighted frequency tf and document-frequency
// weight W, before its average hit factor.
inline float wordScore(const HvkEvalRec& r, float tf, uint8_t flags, int32_t last_pos, int32_t last_len) {
    const float W = r.weight;
    if (tf == 0.0f) return 0.0f;
    if (r.type == 'D' || r.type == 'E' || r.type == 'F' || (r.type == 'B' && r.longest == 0)) return 1.0f;
    if ((flags & 0x10) == 0) return kScore[1] + (1.0f - kScore[1]) * W;
    float L = static_cast<float>(static_cast<int64_t>(last_pos) + last_len + 1024) * kScore[0] / 1024.0f;
    return kScore[1] +
           (1.0f - kScore[1]) * (kScore[2] + ((1.0f - kScore[2]) * tf / 100.0f) / (tf / 100.0f + L)) * W;
}

// A node's score from the sum S, the least m and the greatest M of its
// operands' scores (a NOT's negated ones inverted first); an operator the
// rank formula does not name keeps the score it has.
inline float nodeScore(const HvkOpNode& N, float S, float m, float M, float prox, float w2, float kept) {
    const float mean = S / N.weight_sum;
    float score = kept;
    switch (N.op) {
        case 'A':
        case 'N':
            score = (1.0f - kScore[3]) * mean + kScore[3] * m;
            break;
        case 'O':
            score = (1.0f - kScore[4]) * mean + kScore[4] * M;
            break;
        case 'D':
            score = mean;
            if (N.found != N.count) {
                score = (static_cast<float>(N.found) * mean / static_cast<float>(N.count) + mean) * 0.5f;
            }
            break;
        default:
            break;
    }
    if (N.suffix == 'P') {
        float share = w2 * prox;
        score = static_cast<float>((1.0 - static_cast<double>(w2)) * static_cast<double>(score) +
                                   static_cast<double>(share));
    }
    return score;
}

}  // namespace

void hvk_RankScore(const HvkOpNode* nodes, int32_t node_count, HvkEvalRec* recs, int32_t word_count,
                   const HvkRankRequest* req, int32_t last_pos, int32_t last_len) {
    const uint8_t flags = req != nullptr ? req->flags : 0;
    for (int32_t w = 0; w < word_count; ++w) {
        HvkEvalRec& r = recs[w];
        r.score = wordScore(r, r.wfreq, flags, last_pos, last_len);
    }
    const float w2 = req != nullptr && req->prox != nullptr ? req->prox[1] : 0.5f;
    for (int32_t ni = 0; ni < node_count; ++ni) {
        const HvkOpNode& N = nodes[ni];
        HvkEvalRec& own = recs[N.own];
        own.score = 0.0f;
        float S = 0.0f, m = 0.0f, M = 0.0f;
        for (int32_t k = 0; k < N.count; ++k) {
            HvkEvalRec& r = recs[N.opnd[k]];
            if (flags & 0x01) r.score = r.score * r.avg_factor;
            float s = (N.op == 'N' && k >= 1) ? 1.0f - r.score : r.score;
            S += s;
            if (k == 0 || s < m) m = s;
            if (k == 0 || s > M) M = s;
        }
        own.score = nodeScore(N, S, m, M, own.prox, w2, own.score);
    }
    if ((flags & 0x01) && node_count > 0) {
        HvkEvalRec& last = recs[nodes[node_count - 1].own];
        last.score = last.score * last.avg_factor;
    }
}

float hvk_RankScoreCounted(const HvkOpNode* node, const HvkEvalRec* recs, const int32_t* hits,
                           const HvkRankRequest* req, int32_t last_pos, int32_t last_len) {
    const uint8_t flags = req->flags;
    // Factors of 1 multiply nothing away: the scores are those of
    // hvk_RankScore with every average hit factor 1.
    float S = 0.0f, m = 0.0f, M = 0.0f;
    for (int32_t k = 0; k < node->count; ++k) {
        const int32_t w = node->opnd[k];
        const float s = wordScore(recs[w], static_cast<float>(100 * hits[w]), flags, last_pos, last_len);
        S += s;
        if (k == 0 || s < m) m = s;
        if (k == 0 || s > M) M = s;
    }
    return nodeScore(*node, S, m, M, 0.0f, 0.5f, 0.0f);
}
