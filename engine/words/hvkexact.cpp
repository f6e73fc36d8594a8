#include "hvkexact.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "hvkarena.h"
#include "hvkbinf.h"
#include "hvkmask.h"
#include "hvkmemo.h"
#include "hvkplrd.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

// One key's documents counted ahead of the word's count_doc, from its
// reader: docs[at..len) are still to be taken. When the reader failed,
// pending holds its status and docs[len] tells where the failure strikes:
// in -1, when document doc is counted; doc -1, when the reader is next
// stepped.
struct HvkCountAhead {
    static constexpr int32_t kDocs = 128;
    HvkDocCount docs[kDocs + 1];
    int32_t at;
    int32_t len;
    HvkStatus* pending;
    // How many documents the next count takes (0: kDocs): twice those the
    // last count gave that were not jumped over, 4 at the least, so that a
    // word an AND moves far ahead counts little beyond where it stops.
    int32_t want;
    int32_t passed; /* of the last count's documents, those jumped over */
};

namespace {

// Pieces of a word whose document hits are counted in one pass at most.
constexpr int32_t kCountPiecesMax = 64;

bool emptyChar(const uint8_t* m, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
        if (m[i] != 0) return false;
    return true;
}

// Whether older indexes may hold a word-class text of three-byte cells
// under other cells: one with an I or i and a letter of the Latin
// Extended-A block (lead byte 0xC4 or 0xC5) in its Turkish forms, one with
// a letter that case folding moved onto another letter's cell under that
// letter's own.
bool heldInOlderForms(const uint8_t* text, int32_t len, int32_t cw) {
    if (cw != 3) return false;
    bool plainI = false, extended = false;
    for (const uint8_t* c = text; c + 3 <= text + len; c += 3) {
        if (c[2] < HVK_CLS_UPPER || c[2] > HVK_CLS_NOCASE) continue;
        plainI = plainI || (c[0] == '!' && c[1] == 'I');
        extended = extended || c[0] == 0xC4 || c[0] == 0xC5;
        uint8_t forms[2][3];
        if (hvk_U8LegacyForms(c, forms, 2) > 0) return true;
    }
    return plainI && extended;
}

size_t blockAlign(size_t n) {
    constexpr size_t a = alignof(std::max_align_t);
    return (n + a - 1) / a * a;
}

struct Seg {
    const uint8_t* start;
    int32_t len;  // bytes
    char kind;    // 'Y' word-class, 'N'
    char masked;
};

void stateRelease(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    if (s != nullptr) {
        for (int32_t i = 0; i < s->kept_count; ++i) s->all[s->kept_index[i]] = s->kept[i];
        hvk_PiecesClose(s->all, s->all_count, status);
        delete[] s->rest;
        delete[] s->merge;
        if (s->ahead != nullptr) {
            for (int32_t i = 0; i < s->ahead_count; ++i) hvk_SearchFree(s->ahead[i].pending);
        }
        hvk_SearchFree(s->ahead);
        hvk_SearchFree(s);  // with the piece lists and offsets it holds
        w->state = nullptr;
    }
    w->count_rest = nullptr;
    w->rest_pos = nullptr;
    w->count_doc = nullptr;
    w->count_docs = nullptr;
    w->key_tables = nullptr;
    w->count_apart = nullptr;
    hvk_EndOfHits(w);
}

int32_t readerChars(const HvkKeySetCursor* c) { return c->readers[c->current].keyLength; }

// The kept cursors on their first documents and positions, as the word's
// first step needs them; false (the state released) on a failure.
bool openKept(HvkWordResult* w, HvkExactMixState* s, HvkOpenPart* part, HvkStatus* status) {
    if (s->opened) return true;
    s->opened = 1;
    for (int32_t i = 0; i < s->kept_count && status->retcode == 0; ++i)
        hvk_KeySetOpen(&s->kept[i].cur, part, nullptr, status);
    for (int32_t i = 0; i < s->kept_count && status->retcode == 0; ++i)
        hvk_KeySetFirstPos(&s->kept[i].cur, 1, part, status);
    if (status->retcode == 0) return true;
    stateRelease(w, status);
    return false;
}

void exactNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t D, int32_t P,
               HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        stateRelease(w, status);
        return;
    }
    if (!openKept(w, s, part, status)) return;
    if (D < 0) {
        D = w->resume_doc;
        P = w->resume_pos;
    }
    if (D < w->cur_doc) return;
    const int32_t n = s->kept_count;
    // No hit at or beyond a document's end mark is ever taken in it: a move
    // past the document goes on to the next one without decoding its
    // positions.
    if (P >= HVK_ANY_POS - 1) {
        D += 1;
        P = 0;
    }
    for (;;) {
        // Documents.
        const int32_t high = hvk_KeySetsCommonDoc(s->kept, n, D, part, status);
        if (high < 0) {
            stateRelease(w, status);
            return;
        }
        if (high != D) {
            D = high;
            P = 0;
        }
        // Positions: each piece right behind the one before.
        bool nextDoc = false;
        for (;;) {
            HvkKeySetCursor* c0 = &s->kept[0].cur;
            if (c0->pos < P || c0->pos == 0) hvk_KeySetNextPos(c0, P < 1 ? 1 : P, part, status);
            if (status->retcode != 0) {
                stateRelease(w, status);
                return;
            }
            if (c0->posEnd == 'Y') {
                nextDoc = true;
                break;
            }
            bool broken = false;
            for (int32_t i = 1; i < n && !broken; ++i) {
                HvkKeySetCursor* prev = &s->kept[i - 1].cur;
                HvkKeySetCursor* c = &s->kept[i].cur;
                int32_t expect = prev->pos + readerChars(prev) - s->kept[i].overlap;
                if (c->pos < expect) hvk_KeySetNextPos(c, expect, part, status);
                if (status->retcode != 0) {
                    stateRelease(w, status);
                    return;
                }
                if (c->posEnd == 'Y') {
                    nextDoc = true;
                    break;
                }
                if (c->pos != expect) broken = true;
            }
            if (nextDoc) break;
            if (!broken) {
                const HvkKeySetCursor* first = &s->kept[0].cur;
                const HvkKeySetCursor* last = &s->kept[n - 1].cur;
                int32_t pos = first->pos;
                if (s->lead > 0) pos += first->readers[first->current].creator[0];
                int32_t len = last->pos + readerChars(last) - pos;
                if (s->trail > 0) len -= last->readers[last->current].creator[1];
                w->cur_doc = D;
                w->cur_pos = pos;
                w->cur_val = HvkHitValues{static_cast<uint16_t>(len > 0 ? len : 0), 100, 0, {}};
                w->resume_doc = D;
                w->resume_pos = first->pos + 1;
                return;
            }
            // Broken chain: skip what cannot start a chain any more.
            int32_t sum = 0;
            for (int32_t i = 0; i + 1 < n; ++i) sum += s->kept[i].cur.longestKey - s->kept[i].overlap;
            int32_t np = s->kept[n - 1].cur.pos - sum + s->kept[n - 1].overlap;
            P = c0->pos + 1 > np ? c0->pos + 1 : np;
        }
        if (nextDoc) {
            D += 1;
            P = 0;
        }
    }
}

// The hits of the current document from the current one on, from the
// positions of the pieces in one pass: a hit is a first-piece position p
// with every piece i at p + offsets[i], as exactNext chains them (its
// broken-chain skip passes over no such p when every key of a piece has
// one length and the first piece has no overlap: exactCountable). Gives
// their number, and with kPositions their positions in ascending order
// into out; -1 on a failure.
template <bool kPositions>
int32_t exactChained(HvkWordResult* w, HvkExactMixState* s, std::vector<int32_t>* out, HvkStatus* status) {
    const int32_t D = w->cur_doc;
    const int32_t n = s->kept_count;
    // No hit at or beyond the document's end mark is taken (exactNext's
    // builder passes over it).
    const int32_t limit = HVK_ANY_POS - 1;
    if (s->rest == nullptr) {
        s->rest = new (std::nothrow) std::vector<int32_t>[static_cast<size_t>(n)];
        s->merge = new (std::nothrow) std::vector<int32_t>[2];
        if (s->rest == nullptr || s->merge == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 557);
            stateRelease(w, status);
            return -1;
        }
    }
    const int32_t start = s->kept[0].cur.pos;
    if (kPositions && n == 1) {
        // A piece with one key in the document: its positions straight
        // into out.
        HvkKeySetCursor* c = &s->kept[0].cur;
        HvkListReader* only = nullptr;
        int32_t on = 0;
        for (int32_t k = 0; k < c->onDoc && on < 2; ++k) {
            HvkListReader* r = &c->readers[c->order[k]];
            if (r->doc != D) continue;
            only = r;
            ++on;
        }
        if (on == 1) {
            const size_t from = out->size();
            hvk_ListReaderRestPos(only, out, status);
            c->posEnd = 'Y';
            if (status->retcode != 0) {
                stateRelease(w, status);
                return -1;
            }
            const auto lo = std::lower_bound(out->begin() + static_cast<ptrdiff_t>(from), out->end(), start);
            const auto hi = std::lower_bound(lo, out->end(), limit);
            out->erase(hi, out->end());
            out->erase(out->begin() + static_cast<ptrdiff_t>(from), lo);
            return static_cast<int32_t>(out->size() - from);
        }
    }
    try {
        std::vector<int32_t>& one = s->merge[0];
        std::vector<int32_t>& both = s->merge[1];
        for (int32_t i = 0; i < n; ++i) {
            HvkKeySetCursor* c = &s->kept[i].cur;
            std::vector<int32_t>& v = s->rest[i];
            v.clear();
            bool merged = false;
            for (int32_t k = 0; k < c->onDoc; ++k) {
                HvkListReader* r = &c->readers[c->order[k]];
                if (r->doc != D) continue;
                // Each key's positions ascend; the piece's are their merge.
                one.clear();
                hvk_ListReaderRestPos(r, v.empty() ? &v : &one, status);
                if (status->retcode != 0) {
                    stateRelease(w, status);
                    return -1;
                }
                if (!one.empty()) {
                    both.resize(v.size() + one.size());
                    std::merge(v.begin(), v.end(), one.begin(), one.end(), both.begin());
                    v.swap(both);
                    merged = true;
                }
            }
            if (merged) v.erase(std::unique(v.begin(), v.end()), v.end());
            c->posEnd = 'Y';
        }
        // Room for every position that can be a hit: what is added to out
        // below cannot fail.
        if (kPositions) out->reserve(out->size() + s->rest[0].size());
    } catch (const std::bad_alloc&) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 557);
        stateRelease(w, status);
        return -1;
    }
    const std::vector<int32_t>& first = s->rest[0];
    if (kPositions && n == 1) {
        const auto lo = std::lower_bound(first.begin(), first.end(), start);
        const auto hi = std::lower_bound(lo, first.end(), limit);
        out->insert(out->end(), lo, hi);
        return static_cast<int32_t>(hi - lo);
    }
    int32_t count = 0;
    size_t at[kCountPiecesMax] = {};
    bool more = true;
    for (size_t k = 0; k < first.size() && more; ++k) {
        const int32_t p = first[k];
        if (p < start) continue;
        if (p >= limit) break;
        bool chained = true;
        for (int32_t i = 1; i < n; ++i) {
            const std::vector<int32_t>& v = s->rest[i];
            const int32_t want = p + s->offsets[i];
            size_t j = at[i];
            while (j < v.size() && v[j] < want) ++j;
            at[i] = j;
            if (j == v.size()) {
                more = false;
                chained = false;
                break;
            }
            if (v[j] != want) {
                chained = false;
                break;
            }
        }
        if (!chained) continue;
        ++count;
        if (kPositions) out->push_back(p);
    }
    return count;
}

// count_rest of a countable word.
int32_t exactCountRest(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    const int32_t D = w->cur_doc;
    if (s == nullptr || D < 0 || D == HVK_DOC_END) return 0;
    if (s->kept_count == 1 && (s->distinct || s->kept[0].cur.onDoc == 1)) {
        // One piece whose keys never share a position: each position left
        // below the end mark is a hit, counted without being decoded.
        HvkKeySetCursor* c = &s->kept[0].cur;
        int32_t count = 0;
        for (int32_t k = 0; k < c->onDoc && status->retcode == 0; ++k) {
            HvkListReader* r = &c->readers[c->order[k]];
            if (r->doc == D) count += hvk_ListReaderCountRest(r, HVK_ANY_POS - 1, status);
        }
        c->posEnd = 'Y';
        if (status->retcode != 0) {
            stateRelease(w, status);
            return -1;
        }
        return count;
    }
    return exactChained<false>(w, s, nullptr, status);
}

// rest_pos of a countable word: the positions of the hits count_rest
// counts.
int32_t exactRestPos(HvkWordResult* w, std::vector<int32_t>* out, HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    const int32_t D = w->cur_doc;
    if (s == nullptr || D < 0 || D == HVK_DOC_END) return 0;
    return exactChained<true>(w, s, out, status);
}

// The live readers of a counted key set (order[0..live), in no order)
// with their next counted documents not below D, counted ahead where none
// is left; a reader that ends leaves the live ones and is closed, as the
// key-set step closes it. Gives the lowest of those documents, HVK_DOC_END
// when none is left, -1 on a failure. The order is no longer the cursor's
// document order: once counted a document at a time, the word is only
// counted so until it is released.
int32_t countedReadersTo(HvkKeySetCursor* c, HvkCountAhead* ahead, int32_t D, HvkOpenPart* part,
                         HvkStatus* status) {
    const int32_t limit = HVK_ANY_POS - 1;
    int32_t low = HVK_DOC_END;
    for (int32_t i = 0; i < c->live;) {
        HvkListReader* r = &c->readers[c->order[i]];
        HvkCountAhead* a = &ahead[c->order[i]];
        while (a->at < a->len && a->docs[a->at].doc < D) {
            ++a->at;
            ++a->passed;
        }
        if (a->at == a->len) {
            if (a->pending != nullptr) {
                const HvkDocCount& f = a->docs[a->len];
                if (f.doc < 0 || f.in >= 0 || f.doc < D) {
                    hvk_StatusKeepFirst(status, a->pending);
                    return -1;
                }
                if (f.doc < low) low = f.doc;
                ++i;
                continue;
            }
            if (r->docEnd != 'Y' && r->doc < D) {
                hvk_ListReaderNextDoc(&part->desc, r, D, status);
                if (status->retcode != 0) return -1;
            }
            if (r->docEnd == 'Y') {
                std::swap(c->order[i], c->order[--c->live]);
                HvkStatus st{};
                hvk_ListReaderClose(r, &st);
                if (st.retcode != 0) {
                    hvk_StatusKeepFirst(status, &st);
                    return -1;
                }
                continue;
            }
            HvkStatus st{};
            int32_t want = a->want == 0 ? HvkCountAhead::kDocs : a->want;
            if (a->len > 0) want = std::clamp((a->len - a->passed) * 2, 4, HvkCountAhead::kDocs);
            a->want = want;
            a->at = 0;
            a->passed = 0;
            a->len = hvk_ListReaderCountDocs(&part->desc, r, 1, limit, a->docs, want, &st);
            if (st.retcode != 0) {
                a->pending = static_cast<HvkStatus*>(hvk_SearchAlloc(sizeof(HvkStatus)));
                if (a->pending == nullptr) {
                    hvk_FailFirstCodes(status, HVK_RC_MEMORY, 560);
                    return -1;
                }
                *a->pending = st;
            }
            continue;
        }
        if (a->docs[a->at].doc < low) low = a->docs[a->at].doc;
        ++i;
    }
    return low;
}

// The end of a counted word: its state goes.
int32_t countedEnd(HvkWordResult* w, HvkExactMixState* s, HvkStatus* status) {
    s->kept[0].cur.docEnd = 'Y';
    stateRelease(w, status);
    return HVK_DOC_END;
}

// count_doc of a word of one piece whose keys never share a position: the
// first document from `from` on where the word has a hit, *out its hits
// there (every position of its keys from 1 below the end mark is one).
// The keys' readers count their documents ahead, a few dozen at a time,
// without the key-set cursor's merge: a document's count is the sum over
// the keys that have it. A reader's failure strikes
// where it would have struck had the documents been counted one by one.
int32_t countedDoc(HvkWordResult* w, int32_t from, int32_t* out, HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    if (s == nullptr) return HVK_DOC_END;
    if (!openKept(w, s, w->part, status)) return -1;
    HvkKeySetCursor* c = &s->kept[0].cur;
    if (s->ahead == nullptr) {
        const int32_t keys = std::max(c->count, 1);
        s->ahead =
            static_cast<HvkCountAhead*>(hvk_SearchAlloc(static_cast<size_t>(keys) * sizeof(HvkCountAhead)));
        if (s->ahead == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 555);
            stateRelease(w, status);
            return -1;
        }
        // Nothing counted yet: no document of docs is read before it is
        // written.
        for (int32_t i = 0; i < keys; ++i) {
            HvkCountAhead& a = s->ahead[i];
            a.at = a.len = a.want = a.passed = 0;
            a.pending = nullptr;
        }
        s->ahead_count = keys;
        s->ahead_low = -1;
    }
    int32_t D = from;
    for (;;) {
        // The lowest next document the last count saw is the one the
        // readers give while none of them is to be stepped or counted.
        if (s->ahead_low >= D)
            D = s->ahead_low;
        else
            D = c->docEnd == 'Y' || c->live <= 0 ? HVK_DOC_END
                                                 : countedReadersTo(c, s->ahead, D, w->part, status);
        if (D < 0) {
            stateRelease(w, status);
            return -1;
        }
        if (D == HVK_DOC_END) return countedEnd(w, s, status);
        c->doc = D;
        int32_t in = 0, beyond = 0;
        int32_t next = HVK_DOC_END;
        bool known = true;
        for (int32_t k = 0; k < c->live; ++k) {
            HvkCountAhead* a = &s->ahead[c->order[k]];
            if (a->at < a->len) {
                const HvkDocCount& o = a->docs[a->at];
                if (o.doc == D) {
                    in += o.in;
                    beyond += o.beyond;
                    ++a->at;
                }
                if (a->at < a->len)
                    next = std::min(next, a->docs[a->at].doc);
                else
                    known = false;
            } else {
                known = false;
                if (a->pending != nullptr && a->docs[a->len].doc == D) {
                    hvk_StatusKeepFirst(status, a->pending);
                    break;
                }
            }
        }
        s->ahead_low = known ? next : -1;
        c->posEnd = 'Y';
        if (status->retcode != 0) {
            stateRelease(w, status);
            return -1;
        }
        if (in > 0 || beyond > 0) {
            // count_doc: a document whose positions all lie at or beyond
            // the mark still gives its first one (exactNext takes it,
            // exactCountRest counts none after it).
            *out = in > 0 ? in : 1;
            w->cur_doc = D;
            return D;
        }
        if (D == HVK_DOC_END - 1) return countedEnd(w, s, status);
        ++D;
    }
}

// key_tables of a word count_doc counts: its one piece's keys. Before the
// word's first step its keys' lists are made without a step; where one of
// them has no table, the word is opened as its first step opens it and
// the tables are taken from there.
int32_t exactKeyTables(HvkWordResult* w, HvkHeldTable* out, int32_t max, HvkStatus* status) {
    auto* s = static_cast<HvkExactMixState*>(w->state);
    if (s == nullptr || s->kept_count != 1 || !s->distinct) return -1;
    const HvkKeySetCursor& c = s->kept[0].cur;
    if (c.count > max) return -1;
    if (!s->opened) {
        bool all = true;
        for (int32_t i = 0; i < c.count && all; ++i) {
            HvkListReader& r = c.readers[i];
            hvk_ListReaderAttach(&w->part->desc, &r, status);
            if (status->retcode != 0) {
                stateRelease(w, status);
                return -1;
            }
            all = hvk_ListReaderHeldTable(&r, &out[i]);
        }
        if (all) return c.count;
        if (!openKept(w, s, w->part, status)) return -1;
    }
    for (int32_t i = 0; i < c.count; ++i) {
        const HvkListReader& r = c.readers[i];
        if (hvk_ListReaderHeldTable(&r, &out[i])) continue;
        // A key whose list the open found empty of positions from 1 on.
        if (r.docEnd != 'Y' || r.blockReader != nullptr) return -1;
        out[i] = HvkHeldTable{nullptr, 0, nullptr, r.posOffset};
    }
    return c.count;
}

// count_docs of a word count_doc counts: the first document by count_doc,
// which takes every step that could fail, then windows of documents while
// every key has its next documents counted: a window ends at the first
// key's last counted document, and each document in it sums what every
// key counted there, as count_doc sums it.
int32_t exactCountDocs(HvkWordResult* w, int32_t from, HvkDocHits* out, int32_t max, HvkStatus* status) {
    int32_t hits = 0;
    const int32_t first = countedDoc(w, from, &hits, status);
    if (first < 0) return -1;
    if (first == HVK_DOC_END) return 0;
    out[0] = HvkDocHits{first, hits};
    int32_t n = 1;
    auto* s = static_cast<HvkExactMixState*>(w->state);
    HvkKeySetCursor* c = &s->kept[0].cur;
    constexpr int32_t kWindow = 64;
    int32_t in[kWindow], beyond[kWindow];
    int32_t D = first + 1;
    while (n < max) {
        const int32_t live = c->live;
        if (live <= 0) break;
        int32_t low = HVK_DOC_END, high = HVK_DOC_END;
        for (int32_t k = 0; k < live; ++k) {
            const HvkCountAhead& a = s->ahead[c->order[k]];
            if (a.at == a.len) return n;  // to be counted ahead, or its failure to strike
            low = std::min(low, a.docs[a.at].doc);
            high = std::min(high, a.docs[a.len - 1].doc);
        }
        // Documents from D on, below the last document count_doc takes
        // apart, and no more than there is room for.
        if (low < D || low >= HVK_DOC_END - 1) break;
        high = std::min({high, HVK_DOC_END - 2, low + std::min(kWindow, max - n) - 1});
        uint64_t seen = 0;
        for (int32_t k = 0; k < live; ++k) {
            HvkCountAhead& a = s->ahead[c->order[k]];
            int32_t at = a.at;
            for (; at < a.len && a.docs[at].doc <= high; ++at) {
                const HvkDocCount& o = a.docs[at];
                const int32_t i = o.doc - low;
                const uint64_t bit = uint64_t{1} << i;
                if (seen & bit) {
                    in[i] += o.in;
                    beyond[i] += o.beyond;
                } else {
                    seen |= bit;
                    in[i] = o.in;
                    beyond[i] = o.beyond;
                }
            }
            a.at = at;
        }
        int32_t last = low;
        for (uint64_t m = seen; m != 0; m &= m - 1) {
            const int32_t i = __builtin_ctzll(m);
            last = low + i;
            if (in[i] > 0 || beyond[i] > 0) out[n++] = HvkDocHits{last, in[i] > 0 ? in[i] : 1};
        }
        c->doc = last;
        D = high + 1;
        // As count_doc leaves it: the lowest next document when every key
        // has one counted.
        int32_t next = HVK_DOC_END;
        for (int32_t k = 0; k < live && next >= 0; ++k) {
            const HvkCountAhead& a = s->ahead[c->order[k]];
            next = a.at < a.len ? std::min(next, a.docs[a.at].doc) : -1;
        }
        s->ahead_low = next;
    }
    w->cur_doc = out[n - 1].doc;
    return n;
}

// count_apart of a word of one piece whose hits are its keys, every one of
// the hits' length: against another such word of the same length and no
// key in common. Keys of one length stand at a position one at a time, so
// no position holds a hit of both.
int exactCountApart(const HvkWordResult* w, const HvkWordResult* other) {
    if (other->count_apart != w->count_apart || w->count_len == 0 || other->count_len != w->count_len)
        return 0;
    const auto* a = static_cast<const HvkExactMixState*>(w->state);
    const auto* b = static_cast<const HvkExactMixState*>(other->state);
    for (const HvkExactMixState* s : {a, b})
        if (s == nullptr || s->kept_count != 1 || s->lead != 0 || s->trail != 0) return 0;
    const HvkKeySetCursor& x = a->kept[0].cur;
    const HvkKeySetCursor& y = b->kept[0].cur;
    for (int32_t i = 0; i < x.count; ++i) {
        if (x.readers[i].keyLength != w->count_len) return 0;
        for (int32_t j = 0; j < y.count; ++j)
            if (memcmp(&x.readers[i].key, &y.readers[j].key, sizeof x.readers[i].key) == 0) return 0;
    }
    for (int32_t j = 0; j < y.count; ++j)
        if (y.readers[j].keyLength != w->count_len) return 0;
    return 1;
}

// Whether a document's hits can be counted in one pass (exactCountRest),
// with the offsets of the pieces and the hit length (0 when hits differ in
// length). A word of one piece takes every position of its keys, whatever
// their lengths; a longer word needs keys of one length in each piece.
// Either way every hit starts at its own position and has a length.
bool exactCountable(HvkExactMixState* s, uint16_t* hitLen) {
    const int32_t n = s->kept_count;
    if (n < 1 || n > kCountPiecesMax || s->lead != 0 || s->kept[0].overlap != 0) return false;
    if (n > 1 && s->trail != 0) return false;
    int32_t off[kCountPiecesMax];
    int32_t at = 0;
    int32_t len = 0;
    int32_t total = -1;
    for (int32_t i = 0; i < n; ++i) {
        const HvkKeySetCursor& c = s->kept[i].cur;
        if (c.count < 1) return false;
        const int32_t chars = c.readers[0].keyLength;
        if (n == 1) {
            for (int32_t k = 0; k < c.count; ++k) {
                const HvkListReader& r = c.readers[k];
                const int32_t l = r.keyLength - (s->trail > 0 ? r.creator[1] : 0);
                if (l < 1 || l > UINT16_MAX) return false;
                if (k == 0) total = l;
                if (l != total) total = 0;
            }
        } else {
            for (int32_t k = 1; k < c.count; ++k)
                if (c.readers[k].keyLength != chars) return false;
        }
        if (i > 0) at += len - s->kept[i].overlap;
        off[i] = at;
        len = chars;
    }
    if (n > 1) {
        total = at + len;
        if (total < 1 || total > UINT16_MAX) return false;
    }
    // Keys of one length stand at a position one at a time: only a key
    // twice over (a table giving a character as its own alternative) can
    // give a position twice.
    s->distinct = 1;
    for (int32_t i = 0; i < n && s->distinct; ++i) {
        const HvkKeySetCursor& c = s->kept[i].cur;
        if (c.count > kCountPiecesMax) s->distinct = 0;
        for (int32_t a = 0; a < c.count && s->distinct; ++a)
            for (int32_t b = 0; b < a; ++b)
                if (memcmp(&c.readers[a].key, &c.readers[b].key, sizeof c.readers[a].key) == 0) {
                    s->distinct = 0;
                    break;
                }
    }
    memcpy(s->offsets, off, sizeof(int32_t) * static_cast<size_t>(n));
    *hitLen = static_cast<uint16_t>(total);
    return true;
}

}  // namespace

void hvk_EntryKeysOpen(HvkWordPiece* piece, const HvkResultEntry* entries, int32_t count, HvkOpenPart* main,
                       int32_t lead, int32_t trail, int filter, const HvkExactWord* accept, HvkStatus* status,
                       int estimate) {
    HvkKeySetCursor* c = &piece->cur;
    if (count <= 0) return;
    auto* all =
        static_cast<HvkListReader*>(hvk_SearchCalloc(static_cast<size_t>(count), sizeof(HvkListReader)));
    if (all == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 146);
        return;
    }
    const int16_t unit = main->info.keyUnit > 0 ? main->info.keyUnit : main->info.cellSize;
    int32_t made = 0;
    for (int32_t i = 0; i < count; ++i) {
        const HvkResultEntry* e = &entries[i];
        HvkKeyRec rec = {};
        int16_t keyLen = 0;
        int32_t number = main->info.fixedRecords + e->doc;
        hvk_KeyRecordLoad(&main->desc, &rec, unit, &keyLen, number, status);
        if (status->retcode != 0) break;
        int32_t chars = keyLen / unit;
        int32_t before = e->pos - 2 > 0 ? e->pos - 2 : 0;
        int32_t after = chars - e->len - e->pos + 2;
        if (after < 0) after = 0;
        if (filter && (before > lead || after > trail)) continue;
        if (accept != nullptr) {
            if (keyLen < 0 || keyLen > HVK_EXACT_SEGMENT_MAX) {
                hvk_FailFirstCodes(status, HVK_RC_INTEGRITY, 556);
                break;
            }
            HvkKeyRec recs[HVK_KEY_MAX_RECORDS];
            hvk_KeyRead(&main->desc, recs, number, status);
            if (status->retcode != 0) break;
            uint8_t text[HVK_EXACT_SEGMENT_MAX + 6];
            memcpy(text, recs[0].head, 6);
            for (int32_t r = 1; r < recs[0].records && 6 + 22 * r <= HVK_EXACT_SEGMENT_MAX + 6; ++r)
                memcpy(text + 6 + 22 * (r - 1), reinterpret_cast<uint8_t*>(&recs[r]) + 6, 22);
            if (!accept->stem_accept(accept->stem_ctx, text, keyLen, unit != main->info.cellSize)) continue;
        }
        HvkListReader* r = &all[made++];
        hvk_ListReaderInit(r, &rec, 0);
        r->keyLength = static_cast<int16_t>(chars);
        r->creator[0] = before;
        r->creator[1] = after;
    }
    if (status->retcode != 0 || made == 0) {
        hvk_SearchFree(all);
        return;
    }
    if (!hvk_KeySetAdoptReaders(c, all, made, 558, status)) return;
    if (c->kept > 0 && !estimate) hvk_KeySetOpen(c, main, nullptr, status);
}

void hvk_ExactMixStateFree(HvkWordResult* w, HvkStatus* status) { stateRelease(w, status); }

void hvk_PieceClose(HvkWordPiece* piece, HvkStatus* status) {
    if (piece->kind == 'Y')
        hvk_KeySetCloseWordClass(piece, status);
    else
        hvk_KeySetClose(piece, status);
}

void hvk_PiecesClose(HvkWordPiece* pieces, int32_t count, HvkStatus* status) {
    for (int32_t i = 0; i < count; ++i) hvk_PieceClose(&pieces[i], status);
}

bool hvk_ExactWordAllMasks(const HvkExactWord* word, int32_t cw) {
    if (cw < 1 || word->len < cw) return false;
    const bool any = !emptyChar(word->mask_any, cw), one = !emptyChar(word->mask_one, cw);
    if (!any && !one) return false;
    for (const uint8_t* p = word->text; p + cw <= word->text + word->len; p += cw)
        if (!(any && memcmp(p, word->mask_any, static_cast<size_t>(cw)) == 0) &&
            !(one && memcmp(p, word->mask_one, static_cast<size_t>(cw)) == 0))
            return false;
    return true;
}

void hvk_ExactMix(const HvkExactWord* word, HvkWordResult* w, HvkOpenPart* main, HvkOpenPart* xpart,
                  HvkResultOut* ctx, HvkStatus* status, int estimate) {
    hvk_EndOfHits(w);
    const int32_t cw = main->info.cellSize;
    const int32_t K = main->info.keyChars;
    if (cw < 1 || K < 1 || word->len < cw) return;
    if (main->info.varKeys <= 0) return;
    const int32_t chars = word->len / cw;
    if (chars > 128) fprintf(stderr, "\n HVK Warning!! Search query is longer than 128 chars");
    const bool startFlag =
        word->start_option == 'S' && (word->start_test == nullptr || word->start_test(word->text) != 'N');
    const uint8_t* text = word->text;
    const uint8_t* end = text + chars * cw;
    auto isMask = [&](const uint8_t* p) {
        return (!emptyChar(word->mask_any, cw) && memcmp(p, word->mask_any, static_cast<size_t>(cw)) == 0) ||
               (!emptyChar(word->mask_one, cw) && memcmp(p, word->mask_one, static_cast<size_t>(cw)) == 0);
    };

    // Segments.
    HvkSearchVector<Seg> segs;
    const bool allMasks = hvk_ExactWordAllMasks(word, cw);
    if (allMasks) segs.push_back(Seg{text, std::min(chars * cw, HVK_EXACT_SEGMENT_MAX), 'Y', 'Y'});
    for (uint8_t* p = const_cast<uint8_t*>(text); !allMasks && p < end;) {
        uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
        int flag = word->segmenter(p, end, cw, &s, &e, &next);
        if (s != nullptr && e != nullptr && e > s) {
            int32_t len = static_cast<int32_t>(e - s);
            if (len > HVK_EXACT_SEGMENT_MAX) len = HVK_EXACT_SEGMENT_MAX;
            segs.push_back(Seg{s, len, flag ? 'Y' : 'N', 'N'});
        }
        if (next == nullptr || next <= p) break;
        p = next;
    }
    if (segs.empty()) return;

    // Word-class segments take in the masks that touch them.
    for (size_t i = 0; i < segs.size(); ++i) {
        if (segs[i].kind != 'Y') continue;
        Seg& m = segs[i];
        if (i > 0 && segs[i - 1].kind == 'N' && segs[i - 1].start + segs[i - 1].len == m.start) {
            Seg& n = segs[i - 1];
            while (n.len > 0 && isMask(n.start + n.len - cw)) {
                n.len -= cw;
                m.start -= cw;
                m.len += cw;
                m.masked = 'Y';
            }
        }
        for (;;) {
            if (i + 1 < segs.size() && segs[i + 1].kind == 'N' && segs[i + 1].start == m.start + m.len) {
                Seg& n = segs[i + 1];
                while (n.len > 0 && isMask(n.start)) {
                    n.start += cw;
                    n.len -= cw;
                    m.len += cw;
                    m.masked = 'Y';
                }
                if (n.len == 0) segs.erase(segs.begin() + i + 1);
            }
            if (i + 1 < segs.size() && segs[i + 1].kind == 'Y' && segs[i + 1].start == m.start + m.len) {
                m.len += segs[i + 1].len;
                if (segs[i + 1].masked == 'Y') m.masked = 'Y';
                segs.erase(segs.begin() + i + 1);
                continue;
            }
            break;
        }
    }

    // Pieces.
    HvkSearchVector<HvkWordPiece> pieces;
    const int32_t kb = K * cw;
    bool firstSeg = true;
    for (const Seg& g : segs) {
        if (g.len <= 0) continue;
        if (g.kind == 'Y') {
            HvkWordPiece p = {};
            p.kind = 'Y';
            p.text = g.start;
            p.len = g.len;
            p.masked = g.masked;
            pieces.push_back(p);
            firstSeg = false;
            continue;
        }
        uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
        uint8_t* gs = const_cast<uint8_t*>(g.start);
        word->segmenter(gs, g.start + g.len, cw, &s, &e, &next);
        if (s == nullptr || e == nullptr || e <= s) {
            firstSeg = false;
            continue;
        }
        if (firstSeg && startFlag && g.start == text) {
            HvkWordPiece p = {};
            p.kind = 'N';
            p.text = s;
            p.len = -1;
            pieces.push_back(p);
            s += cw;
        }
        firstSeg = false;
        const uint8_t* prevEnd = nullptr;
        for (const uint8_t* q = s; q < e;) {
            HvkWordPiece p = {};
            p.kind = 'N';
            const uint8_t* st = q;
            if (st + kb > e) st = e - kb > s ? e - kb : s;
            p.text = st;
            p.len = static_cast<int32_t>(e - st < kb ? e - st : kb);
            if (prevEnd != nullptr && st < prevEnd) p.overlap = static_cast<int32_t>((prevEnd - st) / cw);
            pieces.push_back(p);
            prevEnd = st + p.len;
            if (prevEnd >= e) break;
            q += kb;
        }
    }
    if (pieces.empty()) return;
    if ((word->lead > 0 && pieces.front().kind == 'Y' && pieces.front().masked == 'Y') ||
        (word->trail > 0 && pieces.back().kind == 'Y' && pieces.back().masked == 'Y')) {
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 139);
        return;
    }

    bool noHits = false;
    size_t opened = 0;
    HvkPieceWord pw{text, word->alts, word->set_mark};
    for (; opened < pieces.size() && !noHits && status->retcode == 0; ++opened) {
        HvkWordPiece& p = pieces[opened];
        if (p.kind == 'N') {
            int32_t offset = static_cast<int32_t>((p.text - text) / cw);
            char mode = 'A';
            if (p.len == -1) {
                p.len = cw;
                mode = 'B';
            }
            hvk_PieceKeySetOpen(&pw, &p, offset, main, mode, status, 1);
            if (status->retcode == 0 && p.cur.count == 0) noHits = true;
            continue;
        }
        // A word-class piece: its vocabulary words from the X-index.
        if (xpart == nullptr) {
            noHits = true;
            continue;
        }
        const int32_t xw = xpart->info.cellSize;
        // Marker writers set only a cell's marker byte: the rest must be clear.
        uint8_t key[HVK_EXACT_KEYTEXT] = {};
        int32_t kl = 0;
        bool atStart = p.text == text;
        bool atEnd = p.text + p.len >= end;
        int32_t leadUsed = word->lead > 0 && atStart ? word->lead : 0;
        int32_t trailUsed = word->trail > 0 && atEnd ? word->trail : 0;
        if (leadUsed == 0) {
            word->set_mark('S', key, xpart->info.format[0], cw);
            kl += cw;
        }
        memcpy(key + kl, p.text, static_cast<size_t>(p.len));
        kl += p.len;
        if (trailUsed == 0) {
            word->set_mark('E', key + kl, xpart->info.format[1], cw);
            kl += cw;
        }
        const bool stemmed = p.masked != 'Y' && !estimate && word->stem_len != nullptr && p.len / cw >= 3;
        // Older indexes may hold the word under other cells (Turkish forms,
        // letters before case folding shared their cells): the mask walk
        // finds it under every form.
        const bool older = p.masked != 'Y' && !stemmed && leadUsed == 0 && trailUsed == 0 &&
                           heldInOlderForms(p.text, p.len, cw);
        const bool filter = p.masked != 'Y' && !stemmed && !older;
        // The plain walk's entries depend on the key alone: a held open
        // remembers them.
        uint32_t knownLen = 0;
        const uint8_t* known =
            filter ? hvk_PartMemoFind(xpart->memo, key, static_cast<uint32_t>(kl), &knownLen) : nullptr;
        if (known != nullptr) {
            // A copy, aligned for its records; a few fit on the stack.
            const size_t n = knownLen / sizeof(HvkResultEntry);
            HvkResultEntry few[16];
            std::vector<HvkResultEntry> many;
            HvkResultEntry* entries = few;
            if (n > 16) {
                many.resize(n);
                entries = many.data();
            }
            if (n > 0) memcpy(entries, known, n * sizeof(HvkResultEntry));
            hvk_EntryKeysOpen(&p, entries, static_cast<int32_t>(n), main, leadUsed, trailUsed, 1, nullptr,
                              status, 1);
            if (status->retcode == 0 && p.cur.allCount == 0) noHits = true;
            continue;
        }
        HvkResultOut tmp;
        HvkStatus local = {};
        hvk_ResultOutOpen(&tmp, nullptr, p.masked == 'Y' ? ctx->hit_limit : 0, nullptr, 0, nullptr, &local);
        // The walk's entries go into the context's scratch pages and stay
        // there for the next piece and search.
        tmp.entries = ctx->scratch;
        ctx->scratch = nullptr;
        const HvkExactWord* accept = nullptr;
        if (older) {
            const uint8_t none[6] = {};
            hvk_XIndexMaskMatch(key, kl, cw, xpart, none, none, &tmp, word->test_mark, ctx->interrupt,
                                status);
        } else if (p.masked == 'Y') {
            hvk_XIndexMaskMatch(key, kl, cw, xpart, word->mask_any, word->mask_one, &tmp, word->test_mark,
                                ctx->interrupt, status);
            if (tmp.stop == 'Y') ctx->stop = 'Y';
        } else if (stemmed) {
            int32_t stem = word->stem_len(word->stem_ctx, p.text, p.len);
            int32_t cut = (leadUsed == 0 ? cw : 0) + (stem > 0 ? stem : 0);
            if (cut + 2 * cw > HVK_EXACT_KEYTEXT) cut = HVK_EXACT_KEYTEXT - 2 * cw;
            uint8_t anyCell[6];
            memset(anyCell, 0x2a, sizeof anyCell);
            uint8_t zero[6] = {};
            memcpy(key + cut, anyCell, static_cast<size_t>(cw));
            word->set_mark('E', key + cut + cw, xpart->info.format[1], cw);
            // Without a stem the pattern would be the any-string mask alone,
            // every vocabulary word: the word then has no stemmed forms.
            if (stem > 0)
                hvk_XIndexMaskMatch(key, cut + 2 * cw, cw, xpart, anyCell, zero, &tmp, word->test_mark,
                                    ctx->interrupt, status);
            accept = word;
        } else {
            HvkEvalWord plain{key, kl, static_cast<int16_t>(cw)};
            HvkWordResult pwr;
            hvk_WordResultClear(&pwr);
            if (kl < cw * xpart->info.keyChars)
                hvk_PrefixWordOpen(&plain, &pwr, xpart, ctx, status, 1, 0, &tmp);
            else
                hvk_PiecesOpen(&plain, &pwr, xpart, ctx, status, 1, &tmp);
            if (pwr.next != nullptr) pwr.next(&pwr, xpart, nullptr, nullptr, HVK_DOC_END, 0, status);
        }
        (void)xw;
        if (status->retcode == 0) {
            std::vector<HvkResultEntry> entries(static_cast<size_t>(tmp.in_memory > 0 ? tmp.in_memory : 0));
            for (size_t i = 0; i < entries.size(); ++i) entries[i] = *hvk_ResultEntryAt(&tmp, (int32_t)i);
            if (filter && tmp.stop != 'Y')
                hvk_PartMemoKeep(xpart->memo, key, static_cast<uint32_t>(kl), entries.data(),
                                 static_cast<uint32_t>(entries.size() * sizeof(HvkResultEntry)));
            hvk_EntryKeysOpen(&p, entries.data(), static_cast<int32_t>(entries.size()), main, leadUsed,
                              trailUsed, filter, accept, status, 1);
        }
        if (status->retcode == 0 && p.cur.allCount == 0) noHits = true;
        hvk_ResultOutClose(&tmp, &local);
        if (tmp.entries != nullptr) {
            tmp.entries->keep = 1;
            ctx->scratch = tmp.entries;
            tmp.entries = nullptr;
        }
        hvk_ResultOutFree(&tmp);
    }

    if (status->retcode != 0 || noHits) {
        hvk_PiecesClose(pieces.data(), static_cast<int32_t>(opened), status);
        hvk_EndOfHits(w);
        return;
    }

    // The kept cursors: pieces whose keys are not all stop words.
    // The state and its four lists are one block, taken and freed once.
    const size_t np = pieces.size();
    const size_t piecesAt = blockAlign(sizeof(HvkExactMixState));
    const size_t indexAt = piecesAt + 2 * blockAlign(sizeof(HvkWordPiece) * np);
    const size_t offsetsAt = indexAt + blockAlign(sizeof(int32_t) * np);
    auto* block = static_cast<unsigned char*>(hvk_SearchCalloc(1, offsetsAt + sizeof(int32_t) * np));
    if (block == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 180);
        hvk_PiecesClose(pieces.data(), static_cast<int32_t>(np), status);
        return;
    }
    auto* s = reinterpret_cast<HvkExactMixState*>(block);
    auto* all = reinterpret_cast<HvkWordPiece*>(block + piecesAt);
    auto* kept = all + np;
    auto* index = reinterpret_cast<int32_t*>(block + indexAt);
    s->offsets = reinterpret_cast<int32_t*>(block + offsetsAt);
    int32_t k = 0;
    int32_t dropped = 0;
    for (size_t i = 0; i < np; ++i) {
        all[i] = pieces[i];
        if (pieces[i].cur.allStopWords) {
            if (k > 0) dropped += pieces[i].cur.longestDropped;
            continue;
        }
        kept[k] = pieces[i];
        if (k > 0) kept[k].overlap -= dropped;
        dropped = 0;
        index[k++] = static_cast<int32_t>(i);
    }
    s->all = all;
    s->all_count = static_cast<int32_t>(np);
    s->kept = kept;
    s->kept_count = k;
    s->kept_index = index;
    s->lead = word->lead;
    s->trail = word->trail;
    w->state = s;
    if (k == 0) {
        // Every piece a stop word: the word is void and stands for every document.
        stateRelease(w, status);
        w->void_flag = 1;
        hvk_WholeDocOpen(w, main, ctx, status);
        return;
    }
    w->next = &exactNext;
    w->end_flag = 'N';
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 0;
    w->part = main;
    w->arg2 = xpart;
    // The pieces' cursors are opened by the word's first step (openKept).
    if (!estimate && exactCountable(s, &w->count_len)) {
        w->count_rest = &exactCountRest;
        w->rest_pos = &exactRestPos;
        if (s->kept_count == 1 && s->distinct) {
            w->count_doc = &countedDoc;
            w->count_docs = &exactCountDocs;
            w->key_tables = &exactKeyTables;
        }
        if (s->kept_count == 1 && s->lead == 0 && s->trail == 0) w->count_apart = &exactCountApart;
    }
}
