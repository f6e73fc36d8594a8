/*
 * Turns a range of variable keys into one stream of hits ordered by document and position. Opening
 * finds the first key of the range by binary search, walks on to the upper bound and looks up the
 * first two hits of the keys that have postings. A key with a second hit keeps its list reader in
 * a heap ordered by next hit; a key with one hit leaves just that hit in an array, which is sorted
 * once the walk is over. Fetching then merges the heap's top with the array's cursor. All of this
 * lives in one state block that hangs on the word result until the hits run out.
 */
#include "hvknitem.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "hvkarena.h"
#include "hvkkeyf.h"
#include "hvkpcur.h"
#include "hvkplrd.h"
#include "hvkpsbr.h"
#include "hvkstatus.h"

namespace {

struct Hit {
    int32_t doc;
    int32_t pos;
};

// Strict order, document first and then position: equal hits are not before one another, which the
// heap and the skip loops rely on.
inline bool before(Hit a, Hit b) { return a.doc < b.doc || (a.doc == b.doc && a.pos < b.pos); }
const Hit kEnd = {HVK_DOC_END, 0};

// A key of two or more documents: its current hit and a reader one hit ahead.
struct Slot {
    // Invariant: ahead lies in a later document than hit, or is kEnd, because it is sought from
    // hit.doc + 1. The reader has therefore already left hit's document, and a slot gives at most
    // one hit per document.
    Hit hit;
    Hit ahead;
    HvkListReader r;
};

struct RangeState {
    Slot** heap;  // ordered by hit, smallest first
    int32_t slots;
    int32_t slotCap;
    // Estimated memory of the slots, raised by addKey and held under HVK_RANGE_READER_BYTES.
    int64_t readerBytes;
    HvkDocPos* singles;  // hits of keys found in one document, sorted
    int32_t singleCount;
    int32_t singleCap;
    // Index of the first single hit not yet handed out; those before it are used up or skipped.
    int32_t cursor;
    // Whether positions are read from the lists; without it a document counts as one hit at
    // position 1.
    bool boundary;
};

// The largest number of single hits: thirteen chunks doubling from 1024
// pairs, none above 0x240000.
int64_t singleLimit() {
    // With the numbers above, twelve chunks from 1024 to 2097152 add up to 4193280 and the
    // thirteenth is cut to 2359296, which gives 6552576.
    int64_t total = 0, c = HVK_RANGE_CHUNK_FIRST;
    for (int i = 0; i < HVK_RANGE_CHUNKS; ++i) {
        total += c;
        c = c * 2 > HVK_RANGE_CHUNK_MAX ? HVK_RANGE_CHUNK_MAX : c * 2;
    }
    return total;
}

// The first hit of r not before (doc, pos): without a boundary list a
// document's one hit is its position 1.
Hit seek(RangeState* s, HvkOpenPart* part, HvkListReader* r, int32_t doc, int32_t pos, HvkStatus* st) {
    if (pos < 1) pos = 1;
    for (;;) {
        hvk_ListReaderNextDoc(&part->desc, r, doc, st);
        if (st->retcode != 0 || r->docEnd == 'Y') return kEnd;
        // The wanted position holds only in the target document itself; once the reader lands in a
        // later one, its first position will do.
        int32_t want = r->doc == doc ? pos : 1;
        if (!s->boundary) {
            if (want <= 1) return {r->doc, 1};
        } else {
            hvk_ListReaderNextPos(&part->desc, r, want, st);
            if (st->retcode != 0) return kEnd;
            // A document with no usable position from want on is no hit, and the search goes on in
            // the next one.
            if (r->posEnd != 'Y' && r->pos >= want && r->pos <= 0x3fffffff) return {r->doc, r->pos};
        }
        // One more would be HVK_DOC_END, the end mark itself, so the search must stop at the last
        // document number.
        if (r->doc == HVK_DOC_END - 1) return kEnd;
        doc = r->doc + 1;
        pos = 1;
    }
}

// Moves the slot at i down, swapping it with the smaller child, until neither child's hit is
// before its own. Needed after the top's hit has grown.
void siftDown(RangeState* s, int32_t i) {
    for (;;) {
        int32_t l = 2 * i + 1, m = i;
        if (l < s->slots && before(s->heap[l]->hit, s->heap[m]->hit)) m = l;
        if (l + 1 < s->slots && before(s->heap[l + 1]->hit, s->heap[m]->hit)) m = l + 1;
        if (m == i) return;
        std::swap(s->heap[i], s->heap[m]);
        i = m;
    }
}

void siftUp(RangeState* s, int32_t i) {
    while (i > 0) {
        int32_t p = (i - 1) / 2;
        if (!before(s->heap[i]->hit, s->heap[p]->hit)) return;
        std::swap(s->heap[i], s->heap[p]);
        i = p;
    }
}

// The top slot's hit is gone: a slot that has ended leaves the heap.
void settleTop(RangeState* s, HvkStatus* st) {
    Slot* top = s->heap[0];
    if (top->hit.doc == HVK_DOC_END) {
        HvkStatus scratch = {};
        hvk_ListReaderClose(&top->r, &scratch);
        hvk_StatusKeepFirst(st, &scratch);
        hvk_SearchFree(top);
        // The last slot fills the gap and is sifted down below. When the top was the only slot,
        // the count drops to 0 and the stale pointer is not looked at again.
        s->heap[0] = s->heap[--s->slots];
    }
    if (s->slots > 0) siftDown(s, 0);
}

// The slot's next hit: its look-ahead, and the reader one document on.
void stepSlot(RangeState* s, HvkOpenPart* part, Slot* slot, HvkStatus* st) {
    slot->hit = slot->ahead;
    if (slot->hit.doc != HVK_DOC_END && slot->hit.doc < HVK_DOC_END - 1)
        slot->ahead = seek(s, part, &slot->r, slot->hit.doc + 1, 1, st);
    else
        slot->ahead = kEnd;
}

// The slot's first hit not before t.
void advanceSlot(RangeState* s, HvkOpenPart* part, Slot* slot, Hit t, HvkStatus* st) {
    // Expects the slot's hit to be before t. If the look-ahead already reaches t, it is the answer
    // and no skipping is needed.
    if (!before(slot->ahead, t)) {
        stepSlot(s, part, slot, st);
        return;
    }
    Hit h;
    if (slot->ahead.doc == t.doc && s->boundary) {
        // The reader stands in t's document: on to t's position there.
        hvk_ListReaderNextPos(&part->desc, &slot->r, t.pos, st);
        if (st->retcode == 0 && slot->r.posEnd != 'Y' && slot->r.pos <= 0x3fffffff)
            h = {slot->r.doc, slot->r.pos};
        else
            h = st->retcode == 0 && t.doc < HVK_DOC_END - 1 ? seek(s, part, &slot->r, t.doc + 1, 1, st)
                                                            : kEnd;
    } else if (slot->ahead.doc == t.doc) {
        // The document's one hit, at position 1, is before t, so only a later document can serve.
        h = t.doc < HVK_DOC_END - 1 ? seek(s, part, &slot->r, t.doc + 1, 1, st) : kEnd;
    } else {
        h = seek(s, part, &slot->r, t.doc, t.pos, st);
    }
    // The hit found goes in as look-ahead, so that stepSlot makes it the current hit and reads a
    // new look-ahead behind it.
    slot->ahead = h;
    stepSlot(s, part, slot, st);
}

void freeState(RangeState* s, HvkStatus* st) {
    if (s == nullptr) return;
    for (int32_t i = 0; i < s->slots; ++i) {
        // Closing runs on a status of its own, so a failure already in st does not get in its way.
        HvkStatus scratch = {};
        hvk_ListReaderClose(&s->heap[i]->r, &scratch);
        hvk_StatusKeepFirst(st, &scratch);
        hvk_SearchFree(s->heap[i]);
    }
    hvk_SearchFree(s->heap);
    hvk_SearchFree(s->singles);
    hvk_SearchFree(s);
}

// Can be called again after the end: the state is null by then and freeState returns at once.
void release(HvkWordResult* w, HvkStatus* st) {
    freeState(static_cast<RangeState*>(w->state), st);
    w->state = nullptr;
    hvk_EndOfHits(w);
}

// A bound key as variable-key records: a 'V' head with the first six
// bytes, then 'C' records of 22 bytes each.
int32_t boundRecords(const uint8_t* key, int32_t len, HvkKeyRec* out) {
    // One head, plus the bytes beyond six divided by 22 and rounded up: 6 bytes take 1 record, 7
    // to 28 take 2, 29 take 3. The caller makes sure that out has room for them.
    const int32_t n = len <= 6 ? 1 : (len + 15) / 22 + 1;
    hvk_VarKeyRecordsBuild(key, len, n, out);
    return n;
}

// Reads the variable key whose records include n; its head's number.
int32_t keyAt(HvkOpenPart* part, int32_t n, HvkKeyRec* buf, HvkStatus* st) {
    hvk_KeyRead(&part->desc, buf, n, st);
    if (st->retcode != 0) return -1;
    if (buf->kind == 'C') {
        // The third byte of a 'C' record is its distance from the head: record 12 with a 2 there
        // leads back to head 10.
        n -= reinterpret_cast<const uint8_t*>(buf)[2];
        hvk_KeyRead(&part->desc, buf, n, st);
        if (st->retcode != 0) return -1;
    }
    if (buf->kind != 'V') {
        hvk_Fail(st, HVK_RC_UNEXPECTED, 363);
        return -1;
    }
    return n;
}

bool addSingle(RangeState* s, Hit h, HvkStatus* st) {
    if (s->singleCount == s->singleCap) {
        static const int64_t limit = singleLimit();
        // The array doubles from the first chunk and the last step is cut to the limit; only a
        // full array of that size fails.
        if (s->singleCap >= limit) {
            hvk_Fail(st, HVK_RC_WORK_HITS, s->boundary ? 389 : 390);
            return false;
        }
        int64_t cap = s->singleCap == 0 ? HVK_RANGE_CHUNK_FIRST : static_cast<int64_t>(s->singleCap) * 2;
        if (cap > limit) cap = limit;
        auto* p = static_cast<HvkDocPos*>(
            hvk_SearchRealloc(s->singles, sizeof(HvkDocPos) * static_cast<size_t>(cap)));
        if (p == nullptr) {
            hvk_Fail(st, HVK_RC_MEMORY, 383);
            return false;
        }
        s->singles = p;
        s->singleCap = static_cast<int32_t>(cap);
    }
    s->singles[s->singleCount++] = {h.doc, h.pos};
    return true;
}

// Takes over the slot on success only; after false the caller still has to close its reader and
// free it.
bool addSlot(RangeState* s, Slot* slot, HvkStatus* st) {
    if (s->slots == s->slotCap) {
        int32_t cap = s->slotCap == 0 ? 64 : s->slotCap * 2;
        auto* p = static_cast<Slot**>(hvk_SearchRealloc(s->heap, sizeof(Slot*) * static_cast<size_t>(cap)));
        if (p == nullptr) {
            hvk_Fail(st, HVK_RC_MEMORY, 378);
            return false;
        }
        s->heap = p;
        s->slotCap = cap;
    }
    s->heap[s->slots] = slot;
    siftUp(s, s->slots++);
    return true;
}

// One key of the range: a reader slot, or a single hit.
bool addKey(RangeState* s, HvkOpenPart* part, const HvkKeyRec* key, HvkStatus* st) {
    // A list is reckoned at its length but at most 4096 bytes. The test comes before the key's
    // hits are known, so a key that would end up as a single hit can fail here too.
    int64_t bytes = static_cast<int64_t>(sizeof(Slot)) + (key->length < 4096 ? key->length : 4096);
    if (s->readerBytes + bytes > HVK_RANGE_READER_BYTES) {
        hvk_Fail(st, HVK_RC_WORK_HITS, 387);
        return false;
    }
    auto* slot = static_cast<Slot*>(hvk_SearchCalloc(1, sizeof(Slot)));
    if (slot == nullptr) {
        hvk_Fail(st, HVK_RC_MEMORY, 392);
        return false;
    }
    hvk_ListReaderInit(&slot->r, key, 0);
    slot->hit = seek(s, part, &slot->r, 0, 1, st);
    if (st->retcode == 0 && slot->hit.doc != HVK_DOC_END && slot->hit.doc < HVK_DOC_END - 1)
        slot->ahead = seek(s, part, &slot->r, slot->hit.doc + 1, 1, st);
    else
        slot->ahead = kEnd;
    // Without a second hit no reader is worth keeping. A key with no hit at all adds nothing and
    // still counts as success.
    if (st->retcode != 0 || slot->hit.doc == HVK_DOC_END || slot->ahead.doc == HVK_DOC_END) {
        HvkStatus scratch = {};
        hvk_ListReaderClose(&slot->r, &scratch);
        hvk_StatusKeepFirst(st, &scratch);
        // Copied out because the slot is freed before the hit is stored.
        Hit h = slot->hit;
        hvk_SearchFree(slot);
        if (st->retcode != 0) return false;
        return h.doc == HVK_DOC_END || addSingle(s, h, st);
    }
    if (!addSlot(s, slot, st)) {
        HvkStatus scratch = {};
        hvk_ListReaderClose(&slot->r, &scratch);
        hvk_SearchFree(slot);
        return false;
    }
    s->readerBytes += bytes;
    return true;
}

void scanRange(const HvkItemRange* range, RangeState* s, HvkOpenPart* part, HvkStatus* st) {
    int32_t lowN = range->low_len <= 6 ? 1 : (range->low_len + 15) / 22 + 1;
    int32_t highN = range->high_len <= 6 ? 1 : (range->high_len + 15) / 22 + 1;
    // Must come before the bounds are built, since each has room for just HVK_KEY_MAX_RECORDS
    // records in the buffer.
    if (range->low_len < 0 || range->high_len < 0 || lowN > HVK_KEY_MAX_RECORDS ||
        highN > HVK_KEY_MAX_RECORDS) {
        hvk_Fail(st, HVK_RC_PARAM, 385);
        return;
    }
    auto* buf = static_cast<HvkKeyRec*>(hvk_SearchAlloc(sizeof(HvkKeyRec) * (2 * HVK_KEY_MAX_RECORDS + 255)));
    if (buf == nullptr) {
        hvk_Fail(st, HVK_RC_MEMORY, 385);
        return;
    }
    HvkKeyRec* low = buf;
    HvkKeyRec* high = buf + HVK_KEY_MAX_RECORDS;
    HvkKeyRec* key = buf + 2 * HVK_KEY_MAX_RECORDS;
    boundRecords(range->low_key, range->low_len, low);
    boundRecords(range->high_key, range->high_len, high);

    // The first variable key not less than the lower bound.
    int32_t first = part->info.fixedRecords;
    int64_t end = static_cast<int64_t>(first) + part->info.varRecords;
    int64_t lo = first, hi = end;
    // The search halves record numbers, not keys, so a probe may fall inside a key and is moved
    // back to its head. lo stays on the start of a key: with a head at 10 and 4 records, a probe
    // at 12 sets lo to 14 when the key is below the bound, otherwise hi to 10.
    while (lo < hi && st->retcode == 0) {
        int32_t mid = keyAt(part, static_cast<int32_t>((lo + hi) / 2), key, st);
        if (mid < 0) break;
        if (hvk_KeyCompare(key, low) < 0)
            lo = mid + (key->records > 1 ? key->records : 1);
        else
            hi = mid;
    }
    // The keys of the range, in order.
    for (int64_t n = lo; n < end && st->retcode == 0;) {
        hvk_KeyRead(&part->desc, key, static_cast<int32_t>(n), st);
        if (st->retcode != 0) break;
        if (key->kind != 'V') {
            hvk_Fail(st, HVK_RC_UNEXPECTED, 355);
            break;
        }
        // Stepped before the tests, so that a skipped key cannot hold the loop in place; a record
        // count of 0 is taken as 1.
        n += key->records > 1 ? key->records : 1;
        int c = hvk_KeyCompare(key, low);
        // Mode 'X' leaves the bound itself out of the range; with other modes a key equal to it
        // belongs to the range.
        if (c < 0 || (c == 0 && range->low_mode == 'X')) continue;
        c = hvk_KeyCompare(key, high);
        // Keys ascend, so the first one past the upper bound ends the walk.
        if (c > 0 || (c == 0 && range->high_mode == 'X')) break;
        if (key->form == HVK_FORM_NO_POSTINGS || key->docCount <= 0) continue;
        if (!addKey(s, part, key, st)) break;
    }
    hvk_SearchFree(buf);
}

}  // namespace

void hvk_ItemRangeOpen(const HvkItemRange* range, HvkWordResult* w, HvkOpenPart* part, HvkResultOut*,
                       HvkStatus* status) {
    auto* s = static_cast<RangeState*>(hvk_SearchCalloc(1, sizeof(RangeState)));
    if (s == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 386);
        hvk_EndOfHits(w);
        return;
    }
    // Set before the scan, because seek already reads it for the first key.
    s->boundary = hvk_PartHasBoundaryList(part);
    scanRange(range, s, part, status);
    if (status->retcode != 0) {
        freeState(s, status);
        hvk_EndOfHits(w);
        return;
    }
    // The single hits were gathered in key order; the merge and the binary search in
    // hvk_ItemRangeNext need them in hit order.
    if (s->singleCount > 1) hvk_SortDocPos(s->singles, s->singleCount, status);
    w->state = s;
    // Negative means no hit has been given yet, so the first call cannot take the current hit for
    // an answer.
    w->cur_doc = -1;
    w->cur_pos = 0;
    w->next = &hvk_ItemRangeNext;
    w->part = part;
    if (status->retcode != 0) release(w, status);
}

// With doc at 0 or above, moves to the first merged hit not before (doc, pos) and stays put when
// the current hit already satisfies that. A negative doc asks for the next hit, whatever it is.
void hvk_ItemRangeNext(HvkWordResult* w, HvkOpenPart* part, void*, HvkResultOut*, int32_t doc, int32_t pos,
                       HvkStatus* status) {
    auto* s = static_cast<RangeState*>(w->state);
    Hit t = {doc, pos};
    if (doc >= 0 && w->cur_doc >= 0 && !before({w->cur_doc, w->cur_pos}, t)) return;
    if (s == nullptr || doc >= HVK_DOC_END || (s->slots == 0 && s->cursor >= s->singleCount)) {
        release(w, status);
        return;
    }
    if (part == nullptr) part = w->part;
    if (doc >= 0) {
        // Only the top has to be tested, as it is the smallest; the loop ends once it reaches the
        // target or the heap is empty.
        while (s->slots > 0 && before(s->heap[0]->hit, t) && status->retcode == 0) {
            advanceSlot(s, part, s->heap[0], t, status);
            settleTop(s, status);
        }
        if (status->retcode != 0) return;
        if (s->cursor < s->singleCount) {
            HvkDocPos* from = s->singles + s->cursor;
            HvkDocPos* at = std::lower_bound(
                from, s->singles + s->singleCount, t,
                [](const HvkDocPos& a, Hit b) { return a.doc < b.doc || (a.doc == b.doc && a.pos < b.pos); });
            s->cursor = static_cast<int32_t>(at - s->singles);
        }
    }
    bool haveQ = s->slots > 0;
    bool haveS = s->cursor < s->singleCount;
    if (!haveQ && !haveS) {
        release(w, status);
        return;
    }
    Hit q = haveQ ? s->heap[0]->hit : kEnd;
    Hit sp = haveS ? Hit{s->singles[s->cursor].doc, s->singles[s->cursor].pos} : kEnd;
    // On a tie the heap goes first and the single hit keeps its place, so calls with a negative
    // doc can give the same document and position twice.
    bool takeQ = haveQ && (!haveS || !before(sp, q));
    Hit h = takeQ ? q : sp;
    w->cur_doc = h.doc;
    w->cur_pos = h.pos;
    w->cur_val.sim = 100;
    if (takeQ) {
        // The source is moved on at once, so the next call starts from hits not yet given.
        stepSlot(s, part, s->heap[0], status);
        settleTop(s, status);
    } else {
        ++s->cursor;
    }
}
