/*
 * Finds the places where all segments of a masked word stand at allowed distances inside one slot
 * of an item, and hands them out one call at a time. hvk_ItemTextOpen only prepares the segments
 * and leaves the state in the word result; the cursors open on the first hvk_ItemTextNext that has
 * to search. One marked segment goes through nextSingle, any other word through nextGeneral, which
 * brings the cursors to a common document and lets chain find a slot that fits. Cursors run
 * forward only, so lastDoc decides when a request needs fresh ones. When the hits end or a step
 * fails, release frees the whole state.
 */
#include "hvkitext.h"

#include <stdlib.h>
#include <string.h>

#include "hvkarena.h"
#include "hvkcitem.h"
#include "hvkcseg.h"
#include "hvkpcur.h"
#include "hvkstatus.h"

namespace {

// The last document a search may ask for; the step to the next document is taken only below it, so
// the increment cannot overflow.
constexpr int32_t kDocLast = 0x7ffffffe;
// The last position a search may ask for; nextGeneral sets P to one more to say that the document
// is finished.
constexpr int32_t kPosLast = 0x3ffffffe;
constexpr int32_t kPosGrow = 256;

// The item slot of a position: the item part's document cursor places the
// position in its reported document.
struct Locator {
    HvkOpenPart* part;
    HvkPostCursor cur;
    HvkListReader reader;
    HvkIndexDesc desc;
    // Set only after the post cursor opened without failure, so closeCursors never closes one that
    // did not open.
    char open;
};

struct SegCursor {
    HvkKeySetCursor cur;
    int32_t posDoc; /* document whose positions the cursor has begun; -1 none */
    int32_t first;  /* its positions collected for a slot, in the position buffer */
    // One past the last collected entry; the positions are posBuf[first] .. posBuf[end - 1].
    int32_t end;
    int32_t chosen; /* the collected position a combination takes */
    int32_t next;   /* first collected position still worth trying */
    // Set before the segment's open operation runs, so a failed or empty open is released too.
    char open;
};

struct ItemTextState {
    // Points into block, as segs does; neither is freed by itself.
    SegCursor* cursors;
    HvkItemSegment* segs;
    Locator* loc;
    int32_t n;
    int32_t itemForm;
    int32_t posCap;
    // Grows in collect, is reused for every slot and freed only by release.
    int32_t* posBuf;
    // Added to a chain's first position to get from the marker to the text, and taken off the
    // hit's length; eflag only shortens the length.
    int16_t sflag;
    int16_t eflag;
    void* block; /* segments, cursors and the prepared text */
    int16_t opened;
    HvkItemSegEnv env;
    int32_t item;
    int32_t slot;
    int32_t row;
    int32_t lastDoc; /* highest document in which the cursors stepped positions */
};

const HvkItemSegOps& ops(const ItemTextState* s, int32_t i) { return hvk_ItemSegOps[s->segs[i].kind]; }

// Segment length in cells: len counts bytes, while positions count cells.
int32_t chars(const ItemTextState* s, int32_t i) { return s->segs[i].len / s->env.width; }

// A word of one segment carrying a marker: the marker belongs to the item,
// so every occurrence is a hit and no slot needs testing.
bool single(const ItemTextState* s) { return s->n == 1 && (s->sflag != 0 || s->eflag != 0); }

// Only cursors whose open flag is set are touched, so it may run after a partial open or twice.
// Every release gets its own status, so one failure neither stops the others nor replaces an
// earlier one.
void closeCursors(ItemTextState* s, HvkStatus* status) {
    if (s->loc != nullptr && s->loc->open) {
        hvk_PostCursorClose(s->loc->part, &s->loc->reader, &s->loc->desc);
        s->loc->open = 0;
    }
    for (int32_t i = 0; i < s->n; ++i) {
        SegCursor& c = s->cursors[i];
        if (!c.open) continue;
        HvkStatus scratch = {};
        ops(s, i).release(&c.cur, &scratch);
        hvk_StatusKeepFirst(status, &scratch);
        c.open = 0;
    }
    s->opened = 0;
}

// Also serves a half-built state: the state comes zeroed and n stays 0 until the segments exist,
// so no cursor is touched too early. The cursors must be closed before block goes, because they
// and their segments live in it.
void release(HvkWordResult* w, HvkStatus* status) {
    auto* s = static_cast<ItemTextState*>(w->state);
    if (s != nullptr) {
        closeCursors(s, status);
        hvk_SearchFree(s->block);
        hvk_SearchFree(s->loc);
        hvk_SearchFree(s->posBuf);
        hvk_SearchFree(s);
        w->state = nullptr;
    }
    hvk_EndOfHits(w);
}

// 1 when every cursor stands on its first document, 0 when one of them
// cannot match (the word ends), -1 on failure.
int openCursors(ItemTextState* s, bool locator, HvkStatus* status) {
    s->opened = 1;
    s->lastDoc = -1;
    if (locator) {
        hvk_PostCursorOpen(s->loc->part, &s->loc->reader, &s->loc->desc, &s->loc->cur, status);
        if (status->retcode != 0) return -1;
        s->loc->open = 1;
    }
    for (int32_t i = 0; i < s->n; ++i) {
        SegCursor& c = s->cursors[i];
        // A reopened cursor must not keep anything from its earlier run. With posDoc at -1 the
        // first posAtLeast starts the document's positions instead of stepping on.
        memset(&c, 0, sizeof c);
        c.posDoc = -1;
        c.open = 1;
        ops(s, i).open(&s->segs[i], &c.cur, &s->env, status);
        if (status->retcode != 0) return -1;
        // Every segment has to occur, so one empty cursor ends the word. The cursors opened so far
        // are left to the caller's release.
        if (c.cur.docEnd == 'Y') return 0;
    }
    return 1;
}

// Gives the slot of the item that chain tests position p against. It also moves the document
// cursor, whose segEnd nextGeneral reads after a hit.
bool locate(ItemTextState* s, int32_t doc, int32_t p, int32_t* start, int32_t* end, HvkStatus* status) {
    Locator* l = s->loc;
    const int32_t r = hvk_PostCursorSeek(l->part, &l->reader, &l->desc, doc, p, &l->cur, status);
    if (status->retcode != 0) return false;
    // With 130 positions per slot and 254 slots per row, item 2 owns slot 1, relative positions
    // 131 to 260, and then slot 255, positions 33151 to 33280.
    hvk_ItemSlotRange(p, r, l->cur.segEnd, s->item, s->slot, s->row, start, end);
    return true;
}

// False means failure only: a cursor that ran out still gives true, so callers test docEnd
// themselves. A cursor already at or behind doc stays where it is.
bool docAtLeast(ItemTextState* s, int32_t i, int32_t doc, HvkStatus* status) {
    HvkKeySetCursor& c = s->cursors[i].cur;
    if (c.docEnd != 'Y' && c.doc < doc) ops(s, i).nextDoc(&c, doc, s->env.main, status);
    return status->retcode == 0;
}

// Cursor i on its first position not below p in its document; the first
// call in a document starts the document's positions.
bool posAtLeast(ItemTextState* s, int32_t i, int64_t p, HvkStatus* status) {
    SegCursor& sc = s->cursors[i];
    // p is 64 bits wide because callers add distances to positions; it is cut to 1 .. HVK_POS_ANY
    // before it becomes a cursor target.
    const int32_t t = p < 1 ? 1 : (p > HVK_POS_ANY ? HVK_POS_ANY : static_cast<int32_t>(p));
    if (sc.posDoc != sc.cur.doc) {
        sc.posDoc = sc.cur.doc;
        ops(s, i).firstPos(&sc.cur, t, s->env.main, status);
    } else if (sc.cur.posEnd != 'Y' && sc.cur.pos < t) {
        ops(s, i).nextPos(&sc.cur, t, s->env.main, status);
    }
    // As in docAtLeast, true does not mean that a position was found; posEnd tells.
    return status->retcode == 0;
}

void setHit(HvkWordResult* w, int32_t doc, int32_t pos, int32_t len) {
    w->cur_doc = doc;
    w->cur_pos = pos;
    // Markers are taken off the length, so the difference may fall below 0 and is held at 0 before
    // the cast to unsigned.
    w->cur_val = HvkHitValues{static_cast<uint16_t>(len > 0 ? len : 0), 100, 0, {}};
}

// Every position of every cursor from where it stands up to the slot end.
bool collect(ItemTextState* s, int32_t slotEnd, HvkStatus* status) {
    // The cursors share one buffer, their runs lying one behind the other: with 3 positions for
    // the first and 2 for the second, the runs are 0..3 and 3..5, ends excluded.
    int32_t total = 0;
    for (int32_t i = 0; i < s->n; ++i) {
        SegCursor& sc = s->cursors[i];
        sc.first = total;
        while (sc.cur.posEnd != 'Y' && sc.cur.pos < slotEnd) {
            if (total >= s->posCap) {
                const int32_t cap = s->posCap + kPosGrow;
                auto* grown = static_cast<int32_t*>(
                    hvk_SearchRealloc(s->posBuf, sizeof(int32_t) * static_cast<size_t>(cap)));
                if (grown == nullptr) {
                    hvk_FailFirstCodes(status, HVK_RC_MEMORY, 303);
                    return false;
                }
                // The member is replaced only after a successful growth; until then the old buffer
                // stays reachable for release.
                s->posBuf = grown;
                s->posCap = cap;
            }
            s->posBuf[total++] = sc.cur.pos;
            // Leaves each cursor on its first position behind the slot, which is where chain goes
            // on when nothing in this slot fits.
            ops(s, i).nextPos(&sc.cur, sc.cur.pos + 1, s->env.main, status);
            if (status->retcode != 0) return false;
        }
        sc.end = total;
        sc.next = sc.first;
    }
    return true;
}

// The earliest combination of collected positions, each segment within
// the distances its masks allow from the one before. A position that once
// failed with every continuation fails again whatever precedes it, and the
// lower bounds only rise, so each segment's scan only moves forward.
bool combine(ItemTextState* s) {
    // Example with distances 1 to 2 for segment 1: segment 0 has positions 1 and 4, segment 1 has
    // 5. Taking 1 allows 2..3, which 5 misses, so the scan returns to segment 0 and takes 4; that
    // allows 5..6, and 5 fits.
    const int32_t* buf = s->posBuf;
    int32_t i = 0;
    for (;;) {
        SegCursor& sc = s->cursors[i];
        const HvkItemSegment& g = s->segs[i];
        // For segment 0 the bounds are positions in themselves; for a later one they count from
        // the position chosen before it. The sums are 64 bits wide so that a large distance cannot
        // overflow.
        int64_t lo = g.min_dist, hi = g.max_dist;
        if (i > 0) {
            const int64_t prev = buf[s->cursors[i - 1].chosen];
            lo += prev;
            hi += prev;
        }
        while (sc.next < sc.end && buf[sc.next] < lo) ++sc.next;
        if (sc.next < sc.end && buf[sc.next] <= hi) {
            sc.chosen = sc.next;
            if (i == s->n - 1) return true;
            ++i;
            continue;
        }
        // Segment 0 has no predecessor whose other choice could help, so the slot holds no
        // combination.
        if (i == 0) return false;
        --i;
        // The choice that led nowhere is dropped for good; the later segments keep their next
        // marks.
        s->cursors[i].next = s->cursors[i].chosen + 1;
    }
}

// The chain search in document doc from position from (every cursor
// already on it): 1 with a hit, 0 when the document holds none, -1 on
// failure.
int chain(ItemTextState* s, int32_t doc, int64_t from, HvkWordResult* w, HvkStatus* status) {
    const int32_t n = s->n;
    auto pos = [s](int32_t i) { return static_cast<int64_t>(s->cursors[i].cur.pos); };
    for (;;) {
        // Beyond this, posAtLeast would cut the target back to HVK_POS_ANY and the search could
        // stop moving forward.
        if (from > HVK_POS_ANY) return 0;
        if (!posAtLeast(s, 0, from, status)) return -1;
        if (s->cursors[0].cur.posEnd == 'Y') return 0;
        int32_t broken = -1;
        for (int32_t j = 1; j < n; ++j) {
            // Places each segment at the lowest position it could take. No match can have it
            // earlier, so a cursor that runs out here ends the document.
            if (!posAtLeast(s, j, pos(j - 1) + s->segs[j].min_dist, status)) return -1;
            if (s->cursors[j].cur.posEnd == 'Y') return 0;
            // With segment 0 at 10 and a fixed distance of 4, segment 1 must stand at 14; if its
            // cursor has gone on to 20, start 10 is lost.
            if (s->segs[j].fixed == 'Y' && pos(j) > pos(j - 1) + s->segs[j].max_dist) {
                broken = j;
                break;
            }
        }
        int32_t start = 0, end = 0;
        if (broken > 0) {
            // Segment 0 fixes every position up to j: this start cannot match.
            if (!locate(s, doc, static_cast<int32_t>(pos(broken)), &start, &end, status)) return -1;
            // Always goes at least one past the start just tried, and jumps to the start of the
            // broken segment's slot when that lies further on.
            int64_t next = from + 1 > pos(0) + 1 ? from + 1 : pos(0) + 1;
            from = next > start ? next : start;
            continue;
        }
        // The last cell of the final segment at its lowest place. A match cannot end before it, so
        // its slot is the first worth testing.
        const int64_t last = pos(n - 1) + chars(s, n - 1) - 1;
        if (!locate(s, doc, static_cast<int32_t>(last), &start, &end, status)) return -1;
        if (pos(0) < start) {  // the match runs over from another slot
            from = start;
            continue;
        }
        // Kept now because collect moves cursor 0 on.
        const int64_t first = pos(0);
        if (!collect(s, end, status)) return -1;
        if (combine(s)) {
            const int32_t p0 = s->posBuf[s->cursors[0].chosen];
            const int32_t pl = s->posBuf[s->cursors[n - 1].chosen];
            // With both markers, a first segment at 131 and a last one of 3 cells at 140 give
            // position 132 and length 140 + 3 - 131 - 1 - 1 = 10.
            setHit(w, doc, p0 + s->sflag, pl + chars(s, n - 1) - p0 - s->sflag - s->eflag);
            return 1;
        }
        // Nothing fits in this slot: go on behind it.
        from = end > from ? end : from;
        // Forces progress when the slot's end does not lie behind the start just tried; without it
        // the loop could repeat the same slot forever.
        if (from <= first) from = first + 1;
    }
}

void nextSingle(HvkWordResult* w, ItemTextState* s, int32_t D, int32_t P, bool resuming, HvkStatus* status) {
    SegCursor& sc = s->cursors[0];
    // On a resume the cursor already stands behind the last hit, because the previous call stepped
    // it on, so the first round skips the seek.
    for (bool moved = resuming;; moved = false) {
        if (!moved) {
            if (!docAtLeast(s, 0, D, status)) break;
            if (sc.cur.docEnd == 'Y') break;
            // P names a text position while the cursor stands on the marker before it: P = 132
            // with a start marker seeks 131. In a later document than the one asked for, P has no
            // meaning and the search starts at 1.
            const int32_t target = sc.cur.doc == D ? P - s->sflag : 1;
            if (!posAtLeast(s, 0, target, status)) break;
            if (sc.cur.doc > s->lastDoc) s->lastDoc = sc.cur.doc;
        }
        if (sc.cur.docEnd == 'Y') break;
        if (sc.cur.posEnd != 'Y') {
            const int32_t at = sc.cur.pos;
            setHit(w, sc.cur.doc, at + s->sflag, chars(s, 0) - s->sflag - s->eflag);
            w->resume_doc = sc.cur.doc;
            w->resume_pos = at + 1;
            // Steps ahead before returning; a resumed call relies on this and would otherwise give
            // the same hit again.
            ops(s, 0).nextPos(&sc.cur, at + 1, s->env.main, status);
            if (status->retcode != 0) break;
            return;
        }
        if (sc.cur.doc >= kDocLast) break;
        D = sc.cur.doc + 1;
        P = 1;
    }
    release(w, status);
}

void nextGeneral(HvkWordResult* w, ItemTextState* s, int32_t D, int32_t P, HvkStatus* status) {
    for (;;) {
        if (P > kPosLast) {
            if (D >= kDocLast) break;
            ++D;
            P = 1;
        }
        // All cursors on one document.
        int32_t doc = D;
        bool raised, ended = false;
        do {
            raised = false;
            for (int32_t i = 0; i < s->n && !ended; ++i) {
                if (!docAtLeast(s, i, doc, status) || s->cursors[i].cur.docEnd == 'Y') {
                    ended = true;
                } else if (s->cursors[i].cur.doc > doc) {
                    doc = s->cursors[i].cur.doc;
                    raised = true;
                }
            }
        } while (raised && !ended);
        if (ended) break;
        // P belonged to the document asked for; in a later one the search begins at the front.
        if (doc != D) {
            D = doc;
            P = 1;
        }
        // Recorded before any position is stepped, so a later request for this document gets fresh
        // cursors.
        if (D > s->lastDoc) s->lastDoc = D;
        const int32_t from = P - s->sflag > 1 ? P - s->sflag : 1;
        bool empty = false;
        for (int32_t i = 0; i < s->n && !empty; ++i) {
            if (!posAtLeast(s, i, from, status)) {
                release(w, status);
                return;
            }
            // A segment with no position left rules out the whole document, and chain is not run.
            empty = s->cursors[i].cur.posEnd == 'Y';
        }
        if (!empty) {
            const int r = chain(s, D, from, w, status);
            if (r < 0) break;
            if (r > 0) {
                // One hit per document: resume behind the document's end.
                const int32_t docEnd = s->loc->cur.segEnd;
                w->resume_doc = D;
                w->resume_pos = docEnd > P ? docEnd : P;
                return;
            }
        }
        // Sends the next round through the step at the loop's head, which goes to the next
        // document or ends the word at kDocLast.
        P = kPosLast + 1;
    }
    release(w, status);
}

}  // namespace

void hvk_ItemTextNext(HvkWordResult* w, HvkOpenPart*, void*, HvkResultOut*, int32_t D, int32_t P,
                      HvkStatus* status) {
    auto* s = static_cast<ItemTextState*>(w->state);
    if (s == nullptr || D > kDocLast) {
        release(w, status);
        return;
    }
    bool resuming = false;
    if (D < 0) {
        // Without open cursors or an earlier hit there is nothing to resume, and a negative
        // document starts the search at document 0.
        if (s->opened && w->resume_doc >= 0) {
            D = w->resume_doc;
            P = w->resume_pos + 1;
            resuming = true;
        } else {
            D = 0;
            P = 1;
        }
    } else {
        // A request at or before the current hit keeps that hit: standing at 7/132, a request for
        // 7/100 changes nothing, while 7/133 searches on.
        if (D < w->cur_doc || (w->cur_doc >= 0 && D == w->cur_doc && P <= w->cur_pos)) return;
        // Cursors only move forward: a document they have already stepped
        // through is searched again from fresh cursors.
        if (s->opened && !single(s) && D <= s->lastDoc) closeCursors(s, status);
        if (P < 1) P = 1;
    }
    if (!s->opened) {
        // The slot locator opens only for words that need the slot test.
        const int r = openCursors(s, !single(s), status);
        if (r <= 0) {
            release(w, status);
            return;
        }
        resuming = false;
    }
    if (single(s))
        nextSingle(w, s, D, P, resuming, status);
    else
        nextGeneral(w, s, D, P, status);
}

void hvk_ItemTextOpen(const HvkExactWord* word, const HvkItemTextWord* item, HvkWordResult* w,
                      HvkOpenPart* main, HvkOpenPart* xpart, HvkResultOut* ctx, HvkStatus* status) {
    // Leaves the word without hits first, so every early return below has that result already.
    hvk_EndOfHits(w);
    auto* s = static_cast<ItemTextState*>(hvk_SearchCalloc(1, sizeof(ItemTextState)));
    if (s == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 309);
        return;
    }
    // Hooked in before the further allocations, so release can free whatever exists when one of
    // them fails.
    w->state = s;
    s->loc = static_cast<Locator*>(hvk_SearchCalloc(1, sizeof(Locator)));
    if (s->loc == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 310);
        release(w, status);
        return;
    }
    s->loc->part = main;
    if (item->slot_size <= 0 || item->slots_per_row <= 0) {
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 301);
        release(w, status);
        return;
    }
    const int32_t cw = main->info.cellSize;
    // Such a word ends without hits but reports no failure, unlike a bad slot layout.
    if (cw < 1 || cw > 6 || word->segmenter == nullptr || word->set_mark == nullptr) {
        release(w, status);
        return;
    }
    static const uint8_t kNone[1] = {0};
    const uint8_t* text = word->text != nullptr ? word->text : kNone;
    // Cuts a trailing partial cell: 7 bytes with 2-byte cells count as 6.
    const int32_t len = word->text != nullptr && word->len > 0 ? word->len / cw * cw : 0;
    // One entry per text cell and two more for the markers: 6 bytes in 2-byte cells give 5 entries
    // and a prepared text of up to 10 bytes.
    const int32_t h = len / cw + 2;
    const size_t segBytes = sizeof(HvkItemSegment) * static_cast<size_t>(h);
    const size_t curBytes = sizeof(SegCursor) * static_cast<size_t>(h);
    s->block = hvk_SearchCalloc(1, segBytes + curBytes + static_cast<size_t>(len + 2 * cw));
    if (s->block == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 302);
        release(w, status);
        return;
    }
    static_assert(sizeof(HvkItemSegment) % alignof(SegCursor) == 0, "cursors follow the segments aligned");
    s->segs = static_cast<HvkItemSegment*>(s->block);
    s->cursors = reinterpret_cast<SegCursor*>(static_cast<uint8_t*>(s->block) + segBytes);
    uint8_t* prepared = static_cast<uint8_t*>(s->block) + segBytes + curBytes;
    int32_t plen = 0;
    hvk_ItemTextPrepare(text, len, cw, word->mask_any, word->mask_one, item->start_marker, item->end_marker,
                        prepared, &plen, &s->sflag, &s->eflag);
    s->n = hvk_ItemTextSegments(prepared, plen, cw, word->mask_any, word->mask_one, main->fixedLen,
                                word->segmenter, s->segs, h, item->slot_size);
    if (s->n <= 0) {  // masks only: nothing to look for
        release(w, status);
        return;
    }
    s->itemForm = item->item_form;
    s->env = HvkItemSegEnv{main, xpart, ctx, word->set_mark, cw};
    s->item = item->item_no;
    s->slot = item->slot_size;
    s->row = item->slots_per_row;
    s->lastDoc = -1;
    w->next = &hvk_ItemTextNext;
    w->part = main;
    w->arg2 = xpart;
    // Below every valid document, so the first request is never taken for one the current hit
    // already answers.
    w->cur_doc = -1;
    w->resume_doc = -1;
    w->resume_pos = 1;
    w->end_flag = 'N';
}
