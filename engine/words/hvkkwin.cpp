/*
 * Searches a word through all its key-length windows, each with a key-set cursor of its own that
 * also covers alternative characters. hvk_KeySetWindowsOpen builds the cursors, drops windows that
 * have no key and, when the start option asks for it, opens one begin-marker cursor per possible
 * chain start. hvk_KeySetWindowsNextHit then lets hvk_WindowsNext join the window hits into
 * chains, with KeySetWindows giving it access to the cursors. The state hangs on the word result
 * until release closes and frees it.
 */
#include "hvkkwin.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "hvkarena.h"
#include "hvkstatus.h"
#include "hvkwin.h"

namespace {

// What a chain starting at a character offset must find there.
enum : uint8_t {
    kStartFree = 0,    // the start test refuses the character: nothing to find
    kStartCursor = 1,  // the begin-marker key set of the character
    kStartNone = 2,    // no begin-marker key: no chain starts here
};

struct KeySetWindowsState {
    HvkWindowScan scan;  // the windows that have keys; credits per element
    HvkWordPiece* win;
    // Needed because dropped windows leave gaps: entry i of win need not be window i of the word.
    int32_t* offset;      // their first characters in the word
    HvkWordPiece* start;  // per offset a chain may start at
    uint8_t* start_kind;
    int32_t start_count;
};

// Also clears up after a partly finished open: scan.count rises only when a piece is stored, and
// start entries not reached are still zeroed. The pieces are closed before the arrays that hold
// them are freed.
void release(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<KeySetWindowsState*>(w->state);
    if (s != nullptr) {
        hvk_PiecesClose(s->win, s->scan.count, status);
        if (s->start != nullptr) hvk_PiecesClose(s->start, s->start_count, status);
        hvk_SearchFree(s->win);
        hvk_SearchFree(s->offset);
        hvk_SearchFree(s->start);
        hvk_SearchFree(s->start_kind);
        hvk_WindowScanFree(&s->scan);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// The accessor that hvk_WindowsNext works through; it is built anew for each call and owns
// nothing.
struct KeySetWindows {
    static constexpr bool kStartTest = true;
    KeySetWindowsState* s;
    HvkOpenPart* part;
    HvkStatus* status;

    HvkKeySetCursor* cursor(int32_t i) { return &s->win[i].cur; }
    void nextDoc(HvkKeySetCursor* c, int32_t doc) { hvk_KeySetNextDoc(c, doc, part, status); }
    int32_t offset(int32_t i) const { return s->offset[i]; }
    // Each window character is credited with its key character's similarity.
    bool collect(int32_t i, std::vector<HvkWindowHit>& v) {
        // Reads all positions of the window in the cursor's document. Each hit adds one element
        // and exactly k credits, so elements and credits must grow in step.
        HvkKeySetCursor* c = &s->win[i].cur;
        auto& cr = *s->scan.credits;
        for (hvk_KeySetFirstPos(c, 1, part, status); status->retcode == 0 && c->posEnd != 'Y';
             hvk_KeySetNextPos(c, c->pos + 1, part, status)) {
            v.push_back(HvkWindowHit{c->pos, s->offset[i], nullptr});
            // Taken before the loop steps on, since current names the reader behind the present
            // position.
            const int32_t* wt = c->readers[c->current].posWeight;
            cr.insert(cr.end(), wt, wt + s->scan.k);
        }
        return status->retcode == 0;
    }
    bool startAllowed(int32_t doc, const HvkWindowHit& e) {
        // Without start kinds every start is allowed, and offsets from start_count on pass
        // untested.
        if (s->start_kind == nullptr || e.offset >= s->start_count) return true;
        switch (s->start_kind[e.offset]) {
            case kStartFree:
                return true;
            case kStartCursor:
                // This moves the start cursor forward for good, so the places asked for at one
                // offset must not go backwards.
                return hvk_KeySetStandsAt(&s->start[e.offset].cur, doc, e.pos, part, status);
            default:
                return false;
        }
    }
};

}  // namespace

// Goes to the first position at or behind doc/pos, passing over documents that have none left.
// True means the cursor stands on a position; false means it ended or failed, and status tells
// which.
bool hvk_KeySetSeek(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status) {
    for (;;) {
        if (status->retcode != 0 || c->docEnd == 'Y') return false;
        if (c->doc < doc) {
            hvk_KeySetNextDoc(c, doc, part, status);
            continue;
        }
        // pos counts only in the document asked for: a request for 5/40 that lands in document 8
        // takes its first position.
        const int32_t want = c->doc == doc && pos > 1 ? pos : 1;
        // After a document step the positions are not started yet.
        if (c->pos == 0 && c->posEnd == 'N')
            hvk_KeySetFirstPos(c, want, part, status);
        else if (c->posEnd != 'Y' && c->pos < want)
            hvk_KeySetNextPos(c, want, part, status);
        if (status->retcode != 0) return false;
        if (c->posEnd != 'Y') return true;
        // Nothing at or behind the wanted position here, so the search goes on at the front of the
        // next document.
        doc = c->doc + 1;
        pos = 1;
    }
}

// A miss leaves the cursor behind the place asked for, so an earlier place can no longer be found
// afterwards.
bool hvk_KeySetStandsAt(HvkKeySetCursor* c, int32_t doc, int32_t pos, HvkOpenPart* part, HvkStatus* status) {
    return hvk_KeySetSeek(c, doc, pos, part, status) && c->doc == doc && c->pos == pos;
}

// False means only that the start test refused the character, and the piece is left untouched. A
// failed open still returns true, so the caller must look at status as well.
bool hvk_StartKeySetOpen(const HvkExactWord* ex, int32_t offset, HvkOpenPart* part, HvkWordPiece* p,
                         HvkStatus* status) {
    const uint8_t* ch = ex->text + offset * part->info.cellSize;
    if (ex->start_test != nullptr && ex->start_test(ch) == 'N') return false;
    HvkPieceWord pw{ex->text, ex->alts, ex->set_mark};
    p->kind = 'N';
    p->text = ch;
    p->len = part->info.cellSize;
    hvk_PieceKeySetOpen(&pw, p, offset, part, 'B', status, 0);
    return true;
}

void hvk_KeySetWindowsNextHit(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t D, int32_t P,
                              HvkStatus* status) {
    auto* s = static_cast<KeySetWindowsState*>(w->state);
    if (s == nullptr || D == HVK_DOC_END) {
        release(w, status);
        return;
    }
    if (!hvk_WordTarget(w, &D, &P)) return;
    KeySetWindows ws{s, part, status};
    // False covers both the end of the hits and a failure; either way the state goes and later
    // calls find no hits.
    if (!hvk_WindowsNext(ws, &s->scan, w, D, P, status)) release(w, status);
}

void hvk_KeySetWindowsOpen(const HvkSearchWord* word, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                           HvkStatus* status) {
    hvk_EndOfHits(w);
    const HvkExactWord* ex = &word->ex;
    const int32_t cw = part->info.cellSize;
    // Window length in characters, taken from the part's fixed key length.
    const int32_t k = cw > 0 ? part->fixedLen / cw : 0;
    const int32_t n = cw > 0 ? ex->len / cw : 0;
    // A word shorter than one key has no window; it ends without hits, state or failure.
    if (k < 1 || n < k) return;
    auto* s = static_cast<KeySetWindowsState*>(hvk_SearchCalloc(1, sizeof(KeySetWindowsState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 825);
        return;
    }
    w->state = s;
    HvkWindowScan& scan = s->scan;
    hvk_WindowScanInit(&scan, n, k, word->precision);
    // A word of 10 characters with keys of 3 has 8 windows, at offsets 0 to 7.
    const int32_t windows = n - k + 1;
    s->offset = static_cast<int32_t*>(hvk_SearchAlloc(sizeof(int32_t) * static_cast<size_t>(windows)));
    scan.dup = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(windows), 1));
    scan.ended = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(windows), 1));
    scan.elems = new (std::nothrow) std::vector<HvkWindowHit>();
    scan.credits = new (std::nothrow) std::vector<int32_t>();
    if (s->offset == nullptr || scan.ended == nullptr || scan.elems == nullptr || scan.credits == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 135);
        release(w, status);
        return;
    }
    if (scan.dup == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 136);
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
        // The piece is not in win yet, so release does not reach it; the failed open has freed its
        // readers itself.
        if (status->retcode != 0) {
            release(w, status);
            return;
        }
        // A window whose keys are all stop words also arrives with count 0 and is dropped.
        if (p.cur.count == 0) continue;  // no key: the window is dropped
        auto* grown = static_cast<HvkWordPiece*>(
            hvk_SearchRealloc(s->win, sizeof(HvkWordPiece) * static_cast<size_t>(scan.count + 1)));
        if (grown == nullptr) {
            // Closed by hand, because release knows only the pieces already stored in win.
            hvk_KeySetClose(&p, status);
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 134);
            release(w, status);
            return;
        }
        s->win = grown;
        s->offset[scan.count] = i;
        s->win[scan.count++] = p;
    }
    if (scan.count == 0) {
        release(w, status);
        return;
    }
    // Marks windows with equal text: in "abab" with keys of 2, offsets 0 and 2 both hold "ab" and
    // both get the mark. dup goes by offset in the word, not by index in win.
    for (int32_t a = 0; a < scan.count; ++a)
        for (int32_t b = 0; b < a; ++b)
            if (memcmp(ex->text + s->offset[a] * cw, ex->text + s->offset[b] * cw,
                       static_cast<size_t>(k * cw)) == 0)
                scan.dup[s->offset[a]] = scan.dup[s->offset[b]] = 1;
    if (ex->start_option == 'S') {
        // A chain starting later could not cover the required characters: with 10 characters and 7
        // required, only offsets 0 to 3 can start one.
        s->start_count = n - scan.required + 1;
        s->start = static_cast<HvkWordPiece*>(
            hvk_SearchCalloc(static_cast<size_t>(s->start_count), sizeof(HvkWordPiece)));
        s->start_kind = static_cast<uint8_t*>(hvk_SearchCalloc(static_cast<size_t>(s->start_count), 1));
        if (s->start == nullptr || s->start_kind == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 133);
            release(w, status);
            return;
        }
        for (int32_t o = 0; o < s->start_count; ++o) {
            HvkWordPiece& p = s->start[o];
            // The kind stays at its zeroed value, so startAllowed lets every place at this offset
            // pass.
            if (!hvk_StartKeySetOpen(ex, o, part, &p, status)) continue;  // kStartFree
            if (status->retcode != 0) {
                release(w, status);
                return;
            }
            // An allowed character without a begin-marker key begins no item, so startAllowed
            // refuses chains at this offset.
            s->start_kind[o] = p.cur.count > 0 ? kStartCursor : kStartNone;
        }
    }
    w->doc_count = hvk_WordCountMax(s->win, scan.count);
    w->part = part;
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
    // Set only once everything is open; the early returns above leave the word ended.
    w->next = &hvk_KeySetWindowsNextHit;
}
