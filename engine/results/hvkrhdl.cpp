/* Result handle: open, get, look up a document, close, release. */
#include "hvkrhdl.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hvkparr.h"
#include "hvkstatus.h"

namespace {

// Reads a search result whose entries lie partly in memory and partly in a temporary file, through
// one cursor kept as an entry index (cur_hit) and a document number (cur_doc). Open allocates one
// buffer with two areas: the front receives the document handed out, and the window behind it
// holds one block of up to 16 documents. A get copies entries straight to the caller, while a
// document look loads the block it needs, using doc_starts, and walks it by runs of equal
// document. Close drops the file and buffer but keeps the result; release deletes the temporary
// file and frees the set.
int32_t docStart(const HvkResultSet* set, int32_t f) {
    int32_t v;
    memcpy(&v, hvk_PagedArrayAt(set->doc_starts, static_cast<uint64_t>(f)), 4);
    return v;
}

// The end is exclusive; the last block has no successor and ends at the total.
int32_t blockEnd(const HvkResultSet* set, int32_t f) {
    return f + 1 < set->doc_start_count ? docStart(set, f + 1) : set->total;
}

// Entries the front area must hold. It is at least 1, because the path for one entry per document
// reads into it even when there are no blocks. It depends on largest_group, so open sets that
// field first.
int32_t docArea(const HvkResultSet* set) {
    int32_t n = set->largest_doc > set->largest_group ? set->largest_doc : set->largest_group;
    return n > 0 ? n : 1;
}

/* Copies n entries from index i on into dst: from memory below the entries
 * in memory, the rest with one read from the temporary file. Returns the
 * number copied; a file failure is recorded with errcode. */
int32_t readEntries(HvkResultSet* set, int32_t i, int32_t n, HvkResultEntry* dst, int32_t errcode,
                    HvkStatus* status) {
    // With 100 entries in memory, i = 95 and n = 10, five come from memory and the other five from
    // file offset 0, since the file begins with entry 100.
    int32_t done = 0;
    if (n > 0 && i < set->in_memory) {
        done = n < set->in_memory - i ? n : set->in_memory - i;
        hvk_PagedArrayCopyOut(set->entries, static_cast<uint64_t>(i), dst, static_cast<uint64_t>(done));
    }
    if (done == n) return done;
    // Widened before multiplying, as the byte offset can exceed 32 bits where the entry index does
    // not.
    int64_t off =
        static_cast<int64_t>(i + done - set->in_memory) * static_cast<int64_t>(sizeof(HvkResultEntry));
    if (set->spill_file == nullptr || hvk_BufSeek(set->spill_file, off, SEEK_SET) != 0) {
        hvk_FailFile(status, HVK_RC_SEEK, errcode, set->spill_path, errno);
        return done;
    }
    uint32_t want = static_cast<uint32_t>(n - done);
    uint32_t got = hvk_BufRead(dst + done, sizeof(HvkResultEntry), want, set->spill_file);
    done += static_cast<int32_t>(got);
    // A short read is an error even at the end of the file, but the entries that did arrive still
    // count in the result.
    if (got != want) hvk_FailFile(status, HVK_RC_READ, errcode, set->spill_path, errno);
    return done;
}

}  // namespace

void hvk_ResultOpen(HvkResultSet* set, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (set == nullptr) return (void)hvk_Fail(status, HVK_RC_HANDLE, 1432);
    set->cur_hit = 0;
    set->cur_doc = 0;
    // Either pointer marks the handle as open. The cursor has already been rewound by then, so a
    // repeated open also moves it to the start.
    if (set->spill_file != nullptr || set->cursor_buf != nullptr)
        return (void)hvk_Fail(status, HVK_RC_HANDLE_OPEN, 1433);
    // An empty result gets no buffer, which is why get and look demand one only when total is
    // above 0.
    if (set->total <= 0) return;
    if (set->in_memory < set->total) {
        set->spill_file = hvk_BufOpen(set->spill_path, "rb");
        if (set->spill_file == nullptr) {
            hvk_FailFile(status, HVK_RC_OPEN, 143, set->spill_path, errno);
            return;
        }
        // Cursors mostly read the entries front to back, a few at a time.
        hvk_BufLargeInput(set->spill_file);
    }
    int32_t largest = 0;
    for (int32_t f = 0; f < set->doc_start_count; ++f) {
        int32_t n = blockEnd(set, f) - docStart(set, f);
        if (n > largest) largest = n;
    }
    set->largest_group = largest;
    // For a largest block of 40 entries and a largest document of 12, the front area takes 40, the
    // window starts at entry 40 and the room is 80. The sum is 64-bit because two 32-bit counts
    // could overflow.
    int64_t room = static_cast<int64_t>(largest) + docArea(set);
    set->cursor_buf =
        static_cast<HvkResultEntry*>(malloc(sizeof(HvkResultEntry) * static_cast<size_t>(room)));
    if (set->cursor_buf == nullptr) return (void)hvk_Fail(status, HVK_RC_MEMORY, 1434);
    set->window = largest > 0 ? set->cursor_buf + docArea(set) : nullptr;
    // Equal first and end values make the window empty, so the first look cannot take it for
    // loaded.
    set->win_first_hit = set->win_end_hit = set->win_first_doc = set->win_end_doc = 0;
}

void hvk_ResultClose(HvkResultSet* set, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (set == nullptr) return (void)hvk_Fail(status, HVK_RC_HANDLE, 1435);
    set->cur_hit = 0;
    if (set->spill_file != nullptr) hvk_BufClose(set->spill_file);
    // Open tests these pointers, so they must be null before the handle can be opened again.
    set->spill_file = nullptr;
    free(set->cursor_buf);
    set->cursor_buf = nullptr;
    set->window = nullptr;
}

void hvk_ResultRelease(HvkResultSet* set, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (set == nullptr) return;
    if (set->spill_file != nullptr) hvk_BufClose(set->spill_file);
    set->spill_file = nullptr;
    // The file is closed first because some platforms refuse to delete an open one. A failed
    // delete is reported, yet the set is still freed.
    if (set->spill_path[0] != '\0' && hvk_RemoveFile(set->spill_path) != 0) {
        hvk_FailFile(status, HVK_RC_DELETE, 146, set->spill_path, errno);
    }
    hvk_ResultSetFree(set);
}

int32_t hvk_ResultGet(HvkResultSet* set, int32_t occ_offset, int32_t occnum, HvkResultEntry* dst,
                      HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (set == nullptr) {
        hvk_Fail(status, HVK_RC_HANDLE, 1436);
        return -1;
    }
    if (set->total > 0 && set->cursor_buf == nullptr) {
        hvk_Fail(status, HVK_RC_HANDLE_NOT_OPEN, 1437);
        return -1;
    }
    // A missing destination for a copy is a parameter error like a bad offset.
    if (occ_offset < -1 || (occnum >= 1 && dst == nullptr)) {
        hvk_Fail(status, HVK_RC_PARAM, 1438);
        return -1;
    }
    // An offset equal to the total is allowed and means the end; one beyond it leaves the cursor
    // where it was.
    if (occ_offset > set->total) {
        hvk_Fail(status, HVK_RC_END_OF_RESULT, 0);
        return set->cur_hit;
    }
    if (occnum < 1 && (occ_offset == -1 || occ_offset == set->cur_hit)) return set->cur_hit;
    // The document number of an arbitrary entry is unknown, so -1 makes the next look count
    // documents from the start of its block. The pure position query above returns early and keeps
    // the number.
    set->cur_doc = -1;
    if (occ_offset >= 0) set->cur_hit = occ_offset < set->total ? occ_offset : set->total;
    if (occnum < 1) return set->cur_hit;
    int32_t left = set->total - set->cur_hit;
    int32_t n = occnum < left ? occnum : left;
    set->cur_hit += readEntries(set, set->cur_hit, n, dst, 149, status);
    // A read failure takes precedence over the end of the result. At entry 95 of 100, a request
    // for 10 copies 5, reports the end and returns 100.
    if (status->retcode == 0 && n < occnum) hvk_Fail(status, HVK_RC_END_OF_RESULT, 0);
    return set->cur_hit;
}

int32_t hvk_ResultLookDoc(HvkResultSet* set, int32_t doc_offset, HvkResultEntry** entries, int32_t* occnum,
                          float* score, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (set == nullptr) {
        hvk_Fail(status, HVK_RC_HANDLE, 1439);
        return -1;
    }
    if (set->total > 0 && set->cursor_buf == nullptr) {
        hvk_Fail(status, HVK_RC_HANDLE_NOT_OPEN, 1440);
        return -1;
    }
    if (entries == nullptr || occnum == nullptr) {
        hvk_Fail(status, HVK_RC_PARAM, 1441);
        return -1;
    }
    if (doc_offset < -1) {
        hvk_Fail(status, HVK_RC_PARAM, 1442);
        return -1;
    }
    *entries = nullptr;
    *occnum = 0;
    if (score != nullptr) *score = 1.0f;
    if (doc_offset >= set->documents) {
        hvk_Fail(status, HVK_RC_END_OF_RESULT, 0);
        return set->cur_doc;
    }
    if (doc_offset == -1 && set->cur_hit >= set->total) {
        set->cur_doc = set->documents;
        hvk_Fail(status, HVK_RC_END_OF_RESULT, 0);
        return set->cur_doc;
    }

    // Equal counts mean one entry per document, so entry index and document number coincide and no
    // block is needed.
    if (set->documents == set->total) {
        int32_t d = doc_offset >= 0 ? doc_offset : set->cur_hit;
        set->cur_hit = set->cur_doc = d;
        if (score != nullptr && set->scores != nullptr) *score = set->scores[d];
        if (readEntries(set, d, 1, set->cursor_buf, 149, status) != 1) return set->cur_doc;
        // Advances only after the read succeeded; after a failure the cursor stays on this
        // document.
        set->cur_hit = set->cur_doc = d + 1;
        *entries = set->cursor_buf;
        *occnum = 1;
        return set->cur_doc;
    }

    bool cached;
    int32_t f;
    if (doc_offset == -1) {
        cached = set->cur_hit >= set->win_first_hit && set->cur_hit < set->win_end_hit;
        int32_t lo = 0, hi = set->doc_start_count - 1;
        while (!cached && lo < hi) {
            // Finds the last block starting at or before the cursor. The midpoint rounds up
            // because lo = mid would otherwise never advance with lo = 0 and hi = 1.
            int32_t mid = lo + (hi - lo + 1) / 2;
            if (docStart(set, mid) <= set->cur_hit)
                lo = mid;
            else
                hi = mid - 1;
        }
        f = lo;
    } else {
        cached = doc_offset >= set->win_first_doc && doc_offset < set->win_end_doc;
        // Document 35 lies in block 2, which covers documents 32 to 47.
        f = doc_offset / 16;
    }
    if (!cached && (set->doc_starts == nullptr || f < 0 || f >= set->doc_start_count)) {
        // Several entries per document but no start for the block: the
        // entries and the document count disagree.
        hvk_Fail(status, HVK_RC_UNEXPECTED, 1443);
        return set->cur_doc;
    }
    if (!cached) {
        int32_t first = docStart(set, f);
        int32_t end = blockEnd(set, f);
        // Emptied before the read overwrites it, so a failed read cannot leave bounds that
        // describe replaced entries.
        set->win_first_hit = set->win_end_hit = set->win_first_doc = set->win_end_doc = 0;
        // largest_group is the window's capacity, so a longer block would run past the buffer.
        if (end - first > set->largest_group) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 1443);
            return set->cur_doc;
        }
        if (readEntries(set, first, end - first, set->window, 152, status) != end - first)
            return set->cur_doc;
        set->win_first_hit = first;
        set->win_end_hit = end;
        set->win_first_doc = 16 * f;
        set->win_end_doc = 16 * f + 16 < set->documents ? 16 * f + 16 : set->documents;
    }

    int32_t h = set->win_first_hit, d = set->win_first_doc;
    // Starts at the cursor when its document number is known and the target is not behind it;
    // otherwise the walk starts at the block's first document.
    if (set->cur_doc >= 0 &&
        ((doc_offset >= 0 && doc_offset >= set->cur_doc && set->cur_doc >= set->win_first_doc) ||
         (doc_offset == -1 && set->cur_hit >= set->win_first_hit))) {
        h = set->cur_hit;
        d = set->cur_doc;
    }
    auto docOf = [set](int32_t k) { return set->window[k - set->win_first_hit].doc; };
    for (;;) {
        if (h >= set->win_end_hit) {
            hvk_Fail(status, HVK_RC_UNEXPECTED, 1443);
            return set->cur_doc;
        }
        int32_t h2 = h + 1;
        while (h2 < set->win_end_hit && docOf(h2) == docOf(h)) ++h2;
        // Without a given document, the first run ending beyond the cursor is taken whole, even if
        // a get left the cursor inside it. With runs 100-102 and 103-104 and the cursor at 104,
        // the second is returned from entry 103.
        bool here = doc_offset >= 0 ? d == doc_offset : set->cur_hit < h2;
        if (here) {
            int32_t n = h2 - h;
            if (n > docArea(set)) {
                hvk_Fail(status, HVK_RC_UNEXPECTED, 1443);
                return set->cur_doc;
            }
            memcpy(set->cursor_buf, set->window + (h - set->win_first_hit),
                   sizeof(HvkResultEntry) * static_cast<size_t>(n));
            set->cur_hit = h2;
            set->cur_doc = d + 1;
            // Scores are indexed by the document's ordinal in the result, not by the doc field of
            // its entries.
            if (score != nullptr && set->scores != nullptr) *score = set->scores[d];
            *entries = set->cursor_buf;
            *occnum = n;
            return set->cur_doc;
        }
        h = h2;
        ++d;
    }
}
