/*
 * Serves a search's walk over posting lists with two cursors: one maps a document position to the
 * segment holding it, the other merges several key readers into one sequence of documents and
 * positions. The segment cursor reads the part's boundary list through its own files, or treats a
 * whole document as one segment where there is no such list. The key-set cursor leaves its readers
 * in place and permutes an array of their indexes, kept in document order over the live entries.
 * After opening or a document step, a first-position call has to order the readers on that
 * document before next-position calls can rely on the order.
 */
#include "hvkpcur.h"
#include "hvkarena.h"
#include "hvkqsort.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkpsbr.h"
#include "hvkstatus.h"

// ---- document cursor ---------------------------------------------------------

namespace {

// A part without a boundary list has one segment per document, starting at 0, so relative and
// absolute positions agree. With doc at -1, the first seek for document 0 or above sees a change
// and sets segNo.
void plainStart(HvkPostCursor* cur) {
    cur->doc = -1;
    cur->segNo = -1;
    cur->segStart = 0;
    cur->segEnd = HVK_ANY_POS - 1;
}

// The segment bounds stay at the zeros left by the callers' memset until a seek finds a segment.
void boundaryStart(HvkOpenPart* part, HvkListReader* reader, HvkPostCursor* cur) {
    hvk_ListReaderInit(reader, &part->info.specialKeys[HVK_SPECIAL_BOUNDARY], -1);
    cur->doc = -1;
    cur->segNo = -1;
}

}  // namespace

// Without a boundary list this returns before touching reader and descCopy, so they hold nothing
// usable; the other calls repeat the same test on the part before using them.
void hvk_PostCursorOpen(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, HvkPostCursor* cur,
                        HvkStatus* status) {
    memset(cur, 0, sizeof *cur);
    if (!hvk_PartHasBoundaryList(part)) {
        plainStart(cur);
        return;
    }
    memset(reader, 0, sizeof *reader);
    boundaryStart(part, reader, cur);
    // Files of its own, so that the cursor's reads never move the part's.
    *descCopy = part->desc;
    // The struct copy brought along the part's file, store and window pointers. They are cleared
    // before the open, as the copy would otherwise go on sharing those objects with the part.
    descCopy->mainFile = nullptr;
    descCopy->secondFile = nullptr;
    descCopy->store = nullptr;
    descCopy->delList = nullptr;
    descCopy->shareSource = nullptr;
    descCopy->shareStore = 0;
    descCopy->tempFile = 0;
    descCopy->windowSize = 0;
    descCopy->windowMemory = nullptr;
    descCopy->storePos = 0;
    hvk_IndexOpenFiles(descCopy, "rb", status);
    if (status->retcode != 0) {
        // The cleanup reports into a scratch status, so the caller still sees why the open failed.
        HvkStatus scratch{};
        hvk_IndexCloseFiles(descCopy, &scratch);
    }
}

// Rewinds the cursor to the start of the list without reopening files: the reader is closed and
// set up again, while descCopy keeps the files hvk_PostCursorOpen gave it.
void hvk_PostCursorInit(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, HvkPostCursor* cur,
                        HvkStatus* status) {
    (void)descCopy;
    memset(cur, 0, sizeof *cur);
    if (!hvk_PartHasBoundaryList(part)) {
        plainStart(cur);
        return;
    }
    hvk_ListReaderClose(reader, status);
    boundaryStart(part, reader, cur);
}

// Returns the position relative to its segment. On failure it returns pos unchanged, so the caller
// has to look at the status and not at the result.
int32_t hvk_PostCursorSeek(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc,
                           int32_t pos, HvkPostCursor* cur, HvkStatus* status) {
    if (!hvk_PartHasBoundaryList(part)) {
        // The document number doubles as the segment number here; the bounds set by plainStart
        // hold for every document and need no update.
        if (doc != cur->doc) {
            cur->doc = doc;
            cur->segNo = doc;
        }
        cur->fromWord = 0;
        cur->relPos = pos;
        return pos;
    }
    cur->fromWord = 0;
    if (!hvk_PostCursorSegment(reader, descCopy, doc, pos, cur, status)) return pos;
    cur->relPos = (int32_t)((int64_t)pos - cur->segStart);
    return cur->relPos;
}

// Finds the segment of a position by moving the boundary reader forward only. Documents must
// therefore come in ascending order, and within one document a smaller position is answered
// correctly only while it is still above the previous entry. With entries at 0 and 50, positions
// 30 and 50 both stop at entry 50 and get the segment starting at 0, so 30 has relative position
// 30; position 51 belongs to the segment starting at 50.
bool hvk_PostCursorSegment(HvkListReader* reader, HvkIndexDesc* descCopy, int32_t doc, int32_t pos,
                           HvkPostCursor* cur, HvkStatus* status) {
    if (reader->doc < doc) {
        hvk_BoundaryNextDoc(descCopy, reader, doc, status);
        if (status->retcode != 0) return false;
    }
    // A reader that ran out or stands on another document means the boundary list has nothing for
    // this one, which is reported as an integrity error. Asking for an earlier document ends here
    // too.
    if (reader->docEnd == 'Y' || reader->doc != doc) return hvk_Fail(status, HVK_RC_INTEGRITY, 260);
    bool ended = false;
    // A false result from the walk means either an error or the end of the document's entries; the
    // status tells them apart.
    if (reader->pos < pos && !hvk_BoundaryWalk(descCopy, reader, INT32_MIN, pos, status)) {
        if (status->retcode != 0) return false;
        ended = true;
    }
    // Past the document's last entry the posting lies in its last segment;
    // otherwise in the segment of the entry before the one not below it.
    int32_t seg = ended ? reader->first : reader->prevFirst;
    if (seg < 0) {
        // Before the document's first entry, or a document without entries:
        // the posting belongs to no reported document.
        return hvk_Fail(status, HVK_RC_INTEGRITY, 260);
    }
    // A segment's bounds are the same whichever seek reaches it; they are
    // set every time, so that a segment a word opened never keeps the
    // word's bounds.
    cur->doc = doc;
    cur->segNo = seg;
    cur->segStart = ended ? reader->pos : reader->prevPos;
    cur->segEnd = ended ? HVK_ANY_POS : reader->pos;
    return true;
}

// Errors while closing are dropped, since the caller gets no status from this call.
void hvk_PostCursorClose(HvkOpenPart* part, HvkListReader* reader, HvkIndexDesc* descCopy) {
    if (!hvk_PartHasBoundaryList(part)) return;
    HvkStatus scratch{};
    hvk_ListReaderClose(reader, &scratch);
    HvkStatus scratch2{};
    hvk_IndexCloseFiles(descCopy, &scratch2);
}

// ---- sorts and reorder ---------------------------------------------------------

namespace {

// The order array sorted by a reader key.
template <class Key>
void sortOrder(int32_t* order, int32_t count, Key key) {
    hvk_QuickSort(order, count, [key](int32_t a, int32_t b) { return key(a) < key(b); });
}

}  // namespace

void hvk_ReadersSortByDoc(const HvkListReader* readers, int32_t* order, int32_t count) {
    sortOrder(order, count, [readers](int32_t e) { return readers[e].doc; });
}

void hvk_ReadersSortByPos(const HvkListReader* readers, int32_t* order, int32_t count) {
    sortOrder(order, count, [readers](int32_t e) { return readers[e].pos; });
}

// Restores document order after the first k entries were advanced, the entries from k up to live
// being still sorted. Working from k - 1 down, each entry is inserted into the sorted run behind
// it. With documents 9, 5, 7, 12 and k = 1, the 9 finds its place before 12, the 5 and 7 move one
// slot forward, and the result is 5, 7, 9, 12.
void hvk_PostCursorsReorder(int32_t* live, int32_t k, int32_t* order, const HvkListReader* readers) {
    int32_t L = *live;
    for (int32_t m = k - 1; m >= 0; --m) {
        int32_t e = order[m];
        int32_t place;
        if (readers[e].docEnd == 'Y') {
            // An ended reader goes to the last live slot and the live range shrinks by one, so
            // ended readers gather directly behind it, where hvk_KeySetNextDoc finds them to
            // close.
            place = L;
            --L;
        } else {
            int32_t d = readers[e].doc;
            place = -1;
            int32_t j = m + 1;
            // Up to nine neighbours are tried in turn, as a reader often lands close by; only a
            // longer move goes on to the binary search from where this loop stopped.
            for (; j <= m + 9 && j < L; ++j)
                if (readers[order[j]].doc >= d) {
                    place = j;
                    break;
                }
            if (place < 0) {
                int32_t lo = j, hi = L;  // first entry in [j, L) not below d
                while (lo < hi) {
                    int32_t mid = lo + (hi - lo) / 2;
                    if (readers[order[mid]].doc < d)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                place = lo;
            }
        }
        memmove(order + m, order + m + 1, sizeof(int32_t) * (size_t)(place - 1 - m));
        order[place - 1] = e;
    }
    *live = L;
}

// ---- key-set cursor ------------------------------------------------------------

namespace {

// Takes the document of the first entry as current and gathers the count, highest mark and longest
// key over the readers that share it. It can stop at the first different document only because the
// order is sorted by document.
void onDocument(HvkKeySetCursor* c) {
    const HvkListReader& first = c->readers[c->order[0]];
    c->current = c->order[0];
    c->doc = first.doc;
    c->onDoc = 0;
    c->highMark = 0;
    c->longestKey = 0;
    for (int32_t i = 0; i < c->live; ++i) {
        const HvkListReader& r = c->readers[c->order[i]];
        if (r.docEnd == 'Y' || r.doc != c->doc) break;
        ++c->onDoc;
        if (r.mark > c->highMark) c->highMark = r.mark;
        if (r.keyLength > c->longestKey) c->longestKey = r.keyLength;
    }
}

}  // namespace

// The order array holds two halves of count entries each, the order itself and a scratch area, so
// a caller passing its own must provide 2 * count entries. With a null order it is allocated here
// and has to be released through hvk_KeySetFree with ownsOrder set.
void hvk_KeySetOpen(HvkKeySetCursor* c, HvkOpenPart* part, int32_t* order, HvkStatus* status) {
    if (c->count <= 0) {
        c->docEnd = 'Y';
        return;
    }
    c->postingBytes = 0;
    for (int32_t i = 0; i < c->count; ++i) {
        c->postingBytes += c->readers[i].key.length;
        hvk_ListReaderNextDoc(&part->desc, &c->readers[i], 0, status);
        if (status->retcode != 0) return;
    }
    if (order == nullptr) {
        order = static_cast<int32_t*>(hvk_SearchAlloc(sizeof(int32_t) * 2 * (size_t)c->count));
        if (order == nullptr) {
            hvk_StatusSet(status, HVK_RC_MEMORY, 274, nullptr, nullptr, 0);
            return;
        }
    }
    c->order = order;
    c->scratch = order + c->count;
    for (int32_t i = 0; i < c->count; ++i) order[i] = i;
    if (c->count > 1) hvk_ReadersSortByDoc(c->readers, order, c->count);
    c->live = c->count;
    // The live range ends at the first ended reader, which relies on ended readers sorting behind
    // the others.
    for (int32_t i = 0; i < c->count; ++i)
        if (c->readers[order[i]].docEnd == 'Y') {
            c->live = i;
            break;
        }
    c->unsorted = 0;
    c->docEnd = 'N';
    onDocument(c);
    if (c->readers[order[0]].docEnd == 'Y') c->docEnd = 'Y';
}

// Moves to the first document at or above target that has any of the keys. A target not above the
// current document moves no reader.
void hvk_KeySetNextDoc(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    if (c->live <= 0) {
        c->docEnd = 'Y';
    } else if (c->live == 1) {
        int32_t e = c->order[0];
        HvkListReader& r = c->readers[e];
        if (target > r.doc) {
            hvk_ListReaderNextDoc(&part->desc, &r, target, status);
            if (status->retcode != 0) return;
            if (r.docEnd == 'Y') {
                c->docEnd = 'Y';
            } else {
                c->onDoc = 1;
                c->current = e;
                c->doc = r.doc;
                c->highMark = r.mark;
                c->longestKey = r.keyLength;
            }
        }
    } else {
        int32_t k = 0;
        // The order is ascending, so the first reader at or above target ends the loop, and k is
        // the number of entries that may now be out of place. Position calls shuffle only entries
        // of the same document, which leaves this order intact.
        for (; k < c->live; ++k) {
            HvkListReader& r = c->readers[c->order[k]];
            if (r.docEnd == 'Y' || r.doc >= target) break;
            hvk_ListReaderNextDoc(&part->desc, &r, target, status);
            if (status->retcode != 0) return;
        }
        int32_t before = c->live;
        hvk_PostCursorsReorder(&c->live, k, c->order, c->readers);
        if (c->live < before) {  // the statuses only when readers ended
            HvkStatus first{};
            for (int32_t i = c->live; i < before; ++i) {
                // Each close gets a fresh status, so every ended reader is closed even if one
                // fails, and the first failure is the one reported.
                HvkStatus st{};
                hvk_ListReaderClose(&c->readers[c->order[i]], &st);
                hvk_StatusKeepFirst(&first, &st);
            }
            if (first.retcode != 0) {
                hvk_StatusKeepFirst(status, &first);
                return;
            }
        }
        if (c->live > 0 && c->readers[c->order[0]].docEnd != 'Y')
            onDocument(c);
        else
            c->docEnd = 'Y';
    }
    c->pos = 0;
    c->posEnd = 'N';
}

// Places the readers of the current document at their first position for target and sorts them by
// it. Readers without one drop out of onDoc but stay behind it in the array, as they still take
// part in the next document step.
void hvk_KeySetFirstPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    int32_t n = c->onDoc;
    if (n == 1) {
        // One key in the document: nothing to order.
        const int32_t e = c->order[0];
        hvk_ListReaderNextPos(&part->desc, &c->readers[e], target, status);
        if (status->retcode != 0) return;
        if (c->readers[e].posEnd == 'Y') {
            c->onDoc = 0;
            c->posEnd = 'Y';
            return;
        }
        c->current = e;
        c->pos = c->readers[e].pos;
        c->unsorted = 0;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        hvk_ListReaderNextPos(&part->desc, &c->readers[c->order[i]], target, status);
        if (status->retcode != 0) return;
    }
    // Readers with a position first, those at their position end behind them.
    int32_t have = 0;
    for (int32_t i = 0; i < n; ++i)
        if (c->readers[c->order[i]].posEnd != 'Y') c->scratch[have++] = c->order[i];
    int32_t at = have;
    for (int32_t i = 0; i < n; ++i)
        if (c->readers[c->order[i]].posEnd == 'Y') c->scratch[at++] = c->order[i];
    memcpy(c->order, c->scratch, sizeof(int32_t) * (size_t)n);
    hvk_ReadersSortByPos(c->readers, c->order, have);
    c->onDoc = have;
    if (have == 0) {
        c->posEnd = 'Y';
        return;
    }
    c->current = c->order[0];
    c->pos = c->readers[c->current].pos;
    // The document step does not reset this count, so a leftover from the previous document would
    // make hvk_KeySetNextPos misjudge which entries are sorted.
    c->unsorted = 0;
}

// Unlike hvk_KeySetFirstPos, this leaves a reader already beyond a nonzero target where it is,
// keeps all readers in onDoc, and also records the second-lowest reader.
void hvk_KeySetFirstPosPair(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    for (int32_t i = 0; i < c->onDoc; ++i) {
        HvkListReader& r = c->readers[c->order[i]];
        if (target == 0 || r.pos <= target) {
            hvk_ListReaderNextPos(&part->desc, &r, target, status);
            if (status->retcode != 0) return;
        }
    }
    hvk_ReadersSortByPos(c->readers, c->order, c->onDoc);
    if (c->onDoc > 1) {
        c->second = c->order[1];
        c->secondPos = c->readers[c->second].pos;
        c->counter = 0;
    }
    if (c->onDoc > 0) {
        c->current = c->order[0];
        c->pos = c->readers[c->current].pos;
    }
    c->unsorted = 0;
}

// Finds the lowest position at or above target. The order has an unsorted front of readers moved
// earlier and a run behind it still sorted by position. With positions 5, 8, 20, 30 and target 10,
// the first two might move to 12 and 25; 20 then ends the scan, 12 wins, and the front is two
// entries long.
void hvk_KeySetNextPos(HvkKeySetCursor* c, int32_t target, HvkOpenPart* part, HvkStatus* status) {
    if (c->onDoc == 1) {
        int32_t e = c->order[0];
        HvkListReader& r = c->readers[e];
        if (r.pos < target) {
            hvk_ListReaderNextPos(&part->desc, &r, target, status);
            if (status->retcode != 0) return;
        }
        if (r.posEnd == 'Y') {
            // The highest position keeps an ended reader from being read again by a later call,
            // whose target is not above it.
            r.pos = HVK_ANY_POS;
            c->posEnd = 'Y';
        } else {
            c->current = e;
            c->pos = r.pos;
        }
        return;
    }
    int32_t best = -1;
    int32_t bestPos = HVK_ANY_POS;
    auto step = [&](HvkListReader& r) -> bool {  // false: failed
        hvk_ListReaderNextPos(&part->desc, &r, target, status);
        if (status->retcode != 0) return false;
        if (r.posEnd == 'Y') r.pos = HVK_ANY_POS;
        return true;
    };
    auto compete = [&](int32_t e) {
        // The strict comparison gives a tie to the earlier entry and never lets HVK_ANY_POS win,
        // so best stays -1 when all readers have ended.
        if (c->readers[e].pos < bestPos) {
            bestPos = c->readers[e].pos;
            best = e;
        }
    };
    int32_t U = c->unsorted;
    for (int32_t i = 0; i < U; ++i) {
        int32_t e = c->order[i];
        HvkListReader& r = c->readers[e];
        if (r.posEnd == 'Y') continue;
        if (r.pos < target) {
            if (!step(r)) return;
            if (r.posEnd == 'Y') continue;
        }
        compete(e);
    }
    int32_t i = U;
    for (; i < c->onDoc; ++i) {
        int32_t e = c->order[i];
        HvkListReader& r = c->readers[e];
        // Entries behind this one are sorted and cannot be lower, so it competes for all of them
        // and stays in the ordered run.
        if (r.pos >= target) {
            compete(e);
            break;
        }
        if (!step(r)) return;
        if (r.posEnd != 'Y') compete(e);
    }
    c->unsorted = i;
    if (best < 0) {
        c->posEnd = 'Y';
    } else {
        c->current = best;
        c->pos = bestPos;
    }
    if (c->unsorted < HVK_UNSORTED_LIMIT) return;

    // Merge the unsorted front back into the ordered entries behind it.
    U = c->unsorted;
    auto posOf = [&](int32_t e) { return c->readers[e].posEnd == 'Y' ? HVK_ANY_POS : c->readers[e].pos; };
    // The front is copied out because the merge writes into its slots. Writing never overtakes
    // reading: out stays below next until the last front entry is placed, and the rest of the run
    // is then already in place.
    memcpy(c->scratch, c->order, sizeof(int32_t) * (size_t)U);
    // The picked marks on the stack for the usual front; a larger one (a
    // target far ahead of many readers) on the heap.
    char usedHere[64];
    std::vector<char> usedMore;
    char* used = usedHere;
    if ((size_t)U > sizeof usedHere) {
        usedMore.assign((size_t)U, 0);
        used = usedMore.data();
    } else {
        memset(usedHere, 0, sizeof usedHere);
    }
    int32_t out = 0, next = U, end = c->onDoc;
    // Takes the front entries by ascending position, moving ordered entries at or below each one
    // ahead of it. A front of 12, 25 before 20, 30 becomes 12, 20, 25, 30.
    for (int32_t t = 0; t < U; ++t) {
        int32_t pick = -1;
        for (int32_t s = 0; s < U; ++s)
            if (!used[s] && (pick < 0 || posOf(c->scratch[s]) < posOf(c->scratch[pick]))) pick = s;
        used[pick] = 1;
        int32_t e = c->scratch[pick];
        int32_t p = posOf(e);
        int32_t place = end;
        if (p != HVK_ANY_POS) {
            int32_t lo = next, hi = end;  // first ordered entry above p
            while (lo < hi) {
                int32_t mid = lo + (hi - lo) / 2;
                if (posOf(c->order[mid]) <= p)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            place = lo;
        }
        while (next < place) c->order[out++] = c->order[next++];
        c->order[out++] = e;
        // Ended readers are picked last and placed behind the whole run, so lowering onDoc cuts
        // off exactly these.
        if (c->readers[e].posEnd == 'Y') --c->onDoc;
    }
    c->unsorted = 0;
}

// The scratch area is the second half of the order array and is not freed by itself. The readers
// are not closed here.
void hvk_KeySetFree(HvkKeySetCursor* c, int32_t ownsOrder) {
    if (ownsOrder) hvk_SearchFree(c->order);
    hvk_SearchFree(c->aux);
    c->order = nullptr;
    c->scratch = nullptr;
    c->aux = nullptr;
}
