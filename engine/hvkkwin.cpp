/*
 * Finds a search word approximately by cutting it into overlapping windows of one key length and
 * chaining the windows' positions. hvk_KeySetWindowsOpen opens one key-set cursor per window,
 * hangs the state on w->state and installs hvk_KeySetWindowsNextHit as w->next. That function
 * moves the cursors to the lowest candidate document, loads its window positions sorted, and lets
 * hvk_WindowChain join them until a chain reaches the wanted precision. The state lives between
 * calls, so several hits of one document share one load. It is released when the documents run
 * out, when the caller passes HVK_DOC_END, or on failure.
 */
#include "hvkkwin.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hvkstatus.h"

namespace {

// Keeps the first failure: once retcode is set, a later call changes neither code.
void fail(HvkStatus* st, int32_t rc, int32_t ec) {
    if (st->retcode != 0) return;
    st->retcode = rc;
    st->errcode = ec;
}

// What a chain starting at a character offset must find there.
enum : uint8_t {
    kStartFree = 0,    // the start test refuses the character: nothing to find
    kStartCursor = 1,  // the begin-marker key set of the character
    kStartNone = 2,    // no begin-marker key: no chain starts here
};

// Comes from calloc and goes with free, so no constructor or destructor runs; that is why the
// vectors are held by pointer. win, offset, dup and ended are parallel arrays with count valid
// entries. offset rises strictly, because Open appends the windows in word order, and the binary
// search in load depends on that.
struct KeySetWindowsState {
    HvkWordPiece* win;  // the windows that have keys
    int32_t* offset;    // their first characters in the word
    uint8_t* dup;       // 1: another window has the same text
    // 1: the cursor has no documents left; its position and document are no longer looked at.
    uint8_t* ended;
    int32_t count;
    HvkWordPiece* start;  // per offset a chain may start at
    // One of the kStart values per offset; null unless the word's start option is 'S', and then a
    // chain may start anywhere.
    uint8_t* start_kind;
    int32_t start_count;
    // n is the word length and k the window length, both in characters; tolerance is n - required,
    // the characters a hit may miss.
    int32_t n, k, precision, required, tolerance;
    std::vector<HvkWindowHit>* elems;  // the current document's window positions
    std::vector<int32_t>* credits;     // k per element
    int32_t elem_doc;
    // The hit reported last, with last_end exclusive; it suppresses weaker hits lying inside it.
    int32_t last_doc, last_pos, last_end, last_sim;
};

// Also takes down a half-built state: count covers only windows fully stored, and the arrays may
// still be null. Each cursor is closed with a fresh scratch status instead of the caller's, which
// may already hold a failure. A second call finds w->state null and merely marks the end of hits.
void release(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<KeySetWindowsState*>(w->state);
    if (s != nullptr) {
        for (int32_t i = 0; i < s->count; ++i) {
            HvkStatus scratch = {};
            hvk_KeySetClose(&s->win[i], &scratch);
            hvk_StatusKeepFirst(status, &scratch);
        }
        // start_count is set before start is allocated, so a failed allocation leaves a count with
        // no array. Entries that the start test skipped are still all zero and are closed like the
        // others.
        for (int32_t i = 0; s->start != nullptr && i < s->start_count; ++i) {
            HvkStatus scratch = {};
            hvk_KeySetClose(&s->start[i], &scratch);
            hvk_StatusKeepFirst(status, &scratch);
        }
        free(s->win);
        free(s->offset);
        free(s->dup);
        free(s->ended);
        free(s->start);
        free(s->start_kind);
        delete s->elems;
        delete s->credits;
        free(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// The window positions of document doc with their credits, ordered by
// (position, offset); of windows with equal text at one position only the
// first is kept.
bool load(KeySetWindowsState* s, HvkOpenPart* part, int32_t doc, HvkStatus* status) {
    // Reads every position of each window cursor standing on doc, which uses those positions up;
    // the loaded elements then serve all hits of the document. Returns false only with a failure
    // in status.
    auto& v = *s->elems;
    auto& cr = *s->credits;
    v.clear();
    cr.clear();
    s->elem_doc = doc;
    for (int32_t i = 0; i < s->count; ++i) {
        HvkKeySetCursor* c = &s->win[i].cur;
        if (s->ended[i] || c->doc != doc) continue;
        for (hvk_KeySetFirstPos(c, 1, part, status); status->retcode == 0 && c->posEnd != 'Y';
             hvk_KeySetNextPos(c, c->pos + 1, part, status)) {
            // The credit pointer stays null for now: cr still grows, and a reallocation would
            // leave earlier pointers dangling.
            v.push_back(HvkWindowHit{c->pos, s->offset[i], nullptr});
            const int32_t* wt = c->readers[c->current].posWeight;
            cr.insert(cr.end(), wt, wt + s->k);
        }
        if (status->retcode != 0) return false;
    }
    // Element j owns the k values from j * k on, so with k = 2 element 3 starts at cr[6]. This
    // must happen before the sort, while the order of v still matches that of cr; afterwards each
    // pointer travels with its element.
    for (size_t j = 0; j < v.size(); ++j) v[j].credit = cr.data() + j * static_cast<size_t>(s->k);
    std::sort(v.begin(), v.end(), [](const HvkWindowHit& a, const HvkWindowHit& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.offset < b.offset;
    });
    auto isDup = [&](int32_t offset) {
        const int32_t* at = std::lower_bound(s->offset, s->offset + s->count, offset);
        return s->dup[at - s->offset] != 0;
    };
    // Compacts v in place. Equal positions are neighbours after the sort, so comparing with the
    // last kept element is enough, and the lowest offset survives. Credits of dropped elements
    // stay in cr unused, which keeps the other pointers valid.
    size_t kept = 0;
    for (size_t j = 0; j < v.size(); ++j) {
        if (kept > 0 && v[kept - 1].pos == v[j].pos && isDup(v[j].offset) && isDup(v[kept - 1].offset))
            continue;
        v[kept++] = v[j];
    }
    v.resize(kept);
    return true;
}

// Whether a chain may start with the window at (doc, pos, offset).
bool startAllowed(KeySetWindowsState* s, HvkOpenPart* part, int32_t doc, const HvkWindowHit& e,
                  HvkStatus* status) {
    // Without start kinds, every start is allowed. The start cursors only move forward, so
    // questions for one offset must come in ascending document and position order. False can also
    // mean that the cursor failed, so the caller has to check status.
    if (s->start_kind == nullptr || e.offset >= s->start_count) return true;
    switch (s->start_kind[e.offset]) {
        case kStartFree:
            return true;
        case kStartCursor:
            return hvk_KeySetStandsAt(&s->start[e.offset].cur, doc, e.pos, part, status);
        default:
            return false;
    }
}

}  // namespace

// Moves the cursor forward to its first position at or after (doc, pos) and never back. If
// document 5 holds only positions 3 and 12, a seek to (5, 40) goes on to the first position of the
// next document. True therefore means only that the cursor stands somewhere at or beyond the
// target; false means the end or a failure.
bool hvk_KeySetSeek(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status) {
    for (;;) {
        if (status->retcode != 0 || c->docEnd == 'Y') return false;
        if (c->doc < doc) {
            hvk_KeySetNextDoc(c, doc, part, status);
            // Back to the top, where a failure or the end of the documents is noticed before any
            // position is touched.
            continue;
        }
        // The wanted position counts only in the wanted document; in a later one the search begins
        // at position 1.
        const int32_t want = c->doc == doc && pos > 1 ? pos : 1;
        // After a document step the positions are not started yet.
        if (c->pos == 0 && c->posEnd == 'N')
            hvk_KeySetFirstPos(c, want, part, status);
        else if (c->posEnd != 'Y' && c->pos < want)
            hvk_KeySetNextPos(c, want, part, status);
        if (status->retcode != 0) return false;
        if (c->posEnd != 'Y') return true;
        // Nothing left in this document: aim at the next one from its start.
        doc = c->doc + 1;
        pos = 1;
    }
}

bool hvk_KeySetStandsAt(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status) {
    return hvk_KeySetSeek(c, doc, pos, part, status) && c->doc == doc && c->pos == pos;
}

// A negative D continues after the last hit, HVK_DOC_END closes the result, and any other D asks
// for a hit from (D, P) on. If the current hit already lies there or beyond, it is kept and
// nothing moves. A found hit goes to the cur fields; at the end or on failure the state is
// released, so further calls find it null.
void hvk_KeySetWindowsNextHit(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t D, int32_t P,
                              HvkStatus* status) {
    auto* s = static_cast<KeySetWindowsState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        release(w, status);
        return;
    }
    if (D < 0) {
        D = w->resume_doc < 0 ? 0 : w->resume_doc;
        P = w->resume_pos;
    } else if (w->cur_doc >= 0 && (w->cur_doc > D || (w->cur_doc == D && w->cur_pos >= P))) {
        return;
    }
    std::vector<uint8_t> covered(static_cast<size_t>(s->n), 0);
    for (;;) {
        // Skipped while the caller stays in the loaded document, so its window positions are not
        // read again.
        if (s->elem_doc != D) {
            // The lowest document of any window, if its windows cover enough.
            int32_t cand = HVK_DOC_END;
            for (int32_t i = 0; i < s->count; ++i) {
                if (s->ended[i]) continue;
                HvkKeySetCursor* c = &s->win[i].cur;
                if (c->doc < D) hvk_KeySetNextDoc(c, D, part, status);
                if (status->retcode != 0) {
                    release(w, status);
                    return;
                }
                if (c->docEnd == 'Y') {
                    s->ended[i] = 1;
                    continue;
                }
                if (c->doc < cand) cand = c->doc;
            }
            if (cand == HVK_DOC_END) {
                release(w, status);
                return;
            }
            // Counts the characters covered by the windows present in the candidate, before any
            // position is read. With n = 5 and k = 2, windows at offsets 0 and 3 cover characters
            // 0, 1, 3 and 4, so got is 4; if 5 are required, the document is passed over cheaply.
            std::fill(covered.begin(), covered.end(), 0);
            for (int32_t i = 0; i < s->count; ++i)
                if (!s->ended[i] && s->win[i].cur.doc == cand)
                    for (int32_t c = s->offset[i]; c < s->offset[i] + s->k && c < s->n; ++c)
                        covered[static_cast<size_t>(c)] = 1;
            int32_t got = 0;
            for (uint8_t v : covered) got += v;
            // P belongs to the requested document; a later one is searched from its first
            // position.
            if (cand != D) P = 1;
            D = cand;
            if (got < s->required) {
                D = cand + 1;
                continue;
            }
            if (!load(s, part, cand, status)) {
                release(w, status);
                return;
            }
        }
        auto& v = *s->elems;
        const int32_t size = static_cast<int32_t>(v.size());
        int32_t from = 0;
        while (from < size && v[static_cast<size_t>(from)].pos < P) ++from;
        for (;;) {
            // The next window a chain may start with.
            while (from < size) {
                const HvkWindowHit& e = v[static_cast<size_t>(from)];
                // A chain starting at offset o has already missed the o characters before it, so
                // an offset above the tolerance cannot reach the required count. With n = 6 and 5
                // required, only offsets 0 and 1 may start.
                if (e.offset <= s->tolerance && startAllowed(s, part, D, e, status)) break;
                // startAllowed returns false for a failure too, so status must be checked before
                // the window is skipped.
                if (status->retcode != 0) {
                    release(w, status);
                    return;
                }
                ++from;
            }
            int32_t first = 0, span = 0;
            // Also called with from == size when no start is left; a negative result ends the
            // document. Both continue branches below come back without changing from, so the
            // loop's progress rests on this call advancing it.
            int32_t sim = hvk_WindowChain(v.data(), size, &from, s->n, s->k, s->tolerance, &first, &span);
            if (sim < 0) break;
            if (sim < s->precision) continue;
            const int32_t endPos = first + span;
            // Drops a chain that lies within the last hit and is no better. After a hit from 10 to
            // 16 with similarity 90, a chain from 12 to 16 with 80 is dropped, while one with 95
            // is reported.
            if (sim <= s->last_sim && D == s->last_doc && first >= s->last_pos && endPos <= s->last_end)
                continue;
            s->last_doc = D;
            s->last_pos = first;
            s->last_end = endPos;
            s->last_sim = sim;
            w->cur_doc = D;
            w->cur_pos = first;
            w->cur_val = HvkHitValues{static_cast<uint16_t>(span), static_cast<uint8_t>(sim), 0, {}};
            w->resume_doc = D;
            // Resumes one past the start rather than at the end, so that an overlapping hit can
            // still be found; the containment check above filters the weaker ones.
            w->resume_pos = first + 1;
            return;
        }
        D += 1;
        P = 1;
    }
}

void hvk_KeySetWindowsOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                           HvkStatus* status) {
    // Starts from an empty result, so each early return below leaves a word without hits. A word
    // shorter than one key is such a case and no error.
    hvk_EndOfHits(w);
    const HvkExactWord* ex = &word->ex;
    const int32_t cw = part->info.cellSize;
    // Lengths are in bytes. With cells of 2 bytes, a key of 4 and a word of 10 give k = 2 and n =
    // 5, hence 4 windows.
    const int32_t k = cw > 0 ? part->fixedLen / cw : 0;
    const int32_t n = cw > 0 ? ex->len / cw : 0;
    if (k < 1 || n < k) return;
    auto* s = static_cast<KeySetWindowsState*>(calloc(1, sizeof(KeySetWindowsState)));
    if (s == nullptr) {
        fail(status, HVK_RC_MEMORY, 825);
        return;
    }
    w->state = s;
    s->n = n;
    s->k = k;
    s->precision = word->precision;
    s->required = hvk_WindowRequired(n, word->precision);
    s->tolerance = n - s->required;
    // Matches no document number, so the first call has to load.
    s->elem_doc = -2;
    s->last_doc = -1;
    s->last_sim = -1;
    const int32_t windows = n - k + 1;
    s->offset = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(windows)));
    s->dup = static_cast<uint8_t*>(calloc(static_cast<size_t>(windows), 1));
    s->ended = static_cast<uint8_t*>(calloc(static_cast<size_t>(windows), 1));
    s->elems = new (std::nothrow) std::vector<HvkWindowHit>();
    s->credits = new (std::nothrow) std::vector<int32_t>();
    if (s->offset == nullptr || s->ended == nullptr || s->elems == nullptr || s->credits == nullptr) {
        fail(status, HVK_RC_MEMORY, 135);
        release(w, status);
        return;
    }
    if (s->dup == nullptr) {
        fail(status, HVK_RC_MEMORY, 136);
        release(w, status);
        return;
    }
    HvkPieceWord pw{ex->text, ex->alts, ex->set_mark};
    for (int32_t i = 0; i < windows; ++i) {
        HvkWordPiece p = {};
        p.kind = 'N';
        p.text = ex->text + i * cw;
        p.len = k * cw;
        hvk_PieceKeySetOpen(&pw, &p, i, part, 'A', status, 0);
        if (status->retcode != 0) {
            release(w, status);
            return;
        }
        // Offsets of stored windows may therefore have gaps, which is why offset is kept beside
        // win.
        if (p.cur.count == 0) continue;  // no key: the window is dropped
        auto* grown = static_cast<HvkWordPiece*>(
            realloc(s->win, sizeof(HvkWordPiece) * static_cast<size_t>(s->count + 1)));
        // p is not in the array yet and release would miss it, so it is closed here. A failed
        // realloc leaves the old array intact, and release still frees it.
        if (grown == nullptr) {
            hvk_KeySetClose(&p, status);
            fail(status, HVK_RC_MEMORY, 134);
            release(w, status);
            return;
        }
        s->win = grown;
        s->offset[s->count] = i;
        // From here on the array entry owns the cursor; count rises last, so release sees complete
        // entries only.
        s->win[s->count++] = p;
    }
    if (s->count == 0) {
        release(w, status);
        return;
    }
    // Compares the raw bytes of each pair of windows and marks both. In "abab" with k = 2, the
    // windows at offsets 0 and 2 are both "ab" and get the flag, while "ba" at offset 1 does not.
    for (int32_t a = 0; a < s->count; ++a)
        for (int32_t b = 0; b < a; ++b)
            if (memcmp(ex->text + s->offset[a] * cw, ex->text + s->offset[b] * cw,
                       static_cast<size_t>(k * cw)) == 0)
                s->dup[a] = s->dup[b] = 1;
    if (ex->start_option == 'S') {
        // One entry for each offset from 0 to the tolerance, the same range in which NextHit lets
        // a chain start.
        s->start_count = n - s->required + 1;
        s->start =
            static_cast<HvkWordPiece*>(calloc(static_cast<size_t>(s->start_count), sizeof(HvkWordPiece)));
        s->start_kind = static_cast<uint8_t*>(calloc(static_cast<size_t>(s->start_count), 1));
        if (s->start == nullptr || s->start_kind == nullptr) {
            fail(status, HVK_RC_MEMORY, 133);
            release(w, status);
            return;
        }
        for (int32_t o = 0; o < s->start_count; ++o) {
            const uint8_t* ch = ex->text + o * cw;
            // calloc has already left this kind at 0, so kStartFree must keep that value.
            if (ex->start_test != nullptr && ex->start_test(ch) == 'N') continue;  // kStartFree
            HvkWordPiece& p = s->start[o];
            p.kind = 'N';
            p.text = ch;
            p.len = cw;
            hvk_PieceKeySetOpen(&pw, &p, o, part, 'B', status, 0);
            if (status->retcode != 0) {
                release(w, status);
                return;
            }
            s->start_kind[o] = p.cur.count > 0 ? kStartCursor : kStartNone;
        }
    }
    w->doc_count = hvk_WordCountMax(s->win, s->count);
    w->part = part;
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
    // Installed last, after every step that can fail, so a result without usable state does not
    // get this function.
    w->next = &hvk_KeySetWindowsNextHit;
}
