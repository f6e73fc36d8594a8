/*
 * Collects result entries and delivers them as bare counts, a memory list, a file, or a memory
 * list that spills to a temporary file. Opening picks one of these as the form ('0', 'M', 'F' or
 * 'N'), and appending then grows, spills or writes accordingly while it keeps the counters and the
 * start of every 16th document. Closing completes the file header, and detaching hands the buffers
 * to a result set or leaves the finished file in place. The ranked rewrite runs that whole
 * sequence again to copy the kept documents in their ranked order. Freeing removes whatever file
 * the output still names, so a result has to be detached first to survive.
 */
#include "hvkrout.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hvkintr.h"
#include "hvkparr.h"
#include "hvkpath.h"
#include "hvkstatus.h"
#include "hvktemp.h"

namespace {

void copyPath(char* dst, const char* src) {
    if (src == nullptr) {
        dst[0] = '\0';
        return;
    }
    hvk_TextCat(dst, HVK_WORKPATH, src);
}

// The record but for what its path texts hold beyond their first bytes: a
// path is read only as a text, and clearing the three whole is most of the
// cost of opening an output.
void clearOut(HvkResultOut* out) {
    auto* b = reinterpret_cast<unsigned char*>(out);
    size_t from = 0;
    for (size_t at :
         {offsetof(HvkResultOut, path), offsetof(HvkResultOut, workdir), offsetof(HvkResultOut, freq_path)}) {
        // Clears up to and including the first byte of each path, then skips the rest of that
        // path. The offsets must be listed in the order of the fields in the record, or the length
        // computed here would wrap round.
        memset(b + from, 0, at + 1 - from);
        from = at + HVK_WORKPATH;
    }
    memset(b + from, 0, sizeof *out - from);
}

// Marks an entry that stands for the document as a whole; its kind is cleared when it is stored.
bool isDocLevel(const HvkResultEntry& e) { return e.len == 0 && e.pos == 1; }

// Makes the paged array hold cap elements; false when it cannot.
bool reserve(HvkPagedArray** arr, int64_t cap, uint64_t elem) {
    // The paged array is asked for its highest index, not for a count. A capacity of 0 has no such
    // index (cap - 1 would turn into a huge unsigned number), so the array is freed instead.
    if (cap <= 0) {
        hvk_PagedArrayFree(arr);
        return true;
    }
    return hvk_PagedArrayReserve(arr, static_cast<uint64_t>(cap - 1), elem) == 0;
}

}  // namespace

// Starts from a cleared record and releases nothing, so buffers from an earlier use must be freed
// or taken out beforehand.
void hvk_ResultOutOpen(HvkResultOut* out, const char* workdir, int32_t hit_limit, HvkResult* resp, int ranked,
                       const char* freq_path, HvkStatus* status) {
    clearOut(out);
    out->word_buf_size = HVK_WORD_BUFFER;
    copyPath(out->workdir, workdir);
    // Stands for no document yet, so that the first append counts as a new one.
    out->last_doc = 0x7fffffff;
    // The sign of hit_limit picks its meaning: 500 limits the hits, -500 limits the documents to
    // 500, and 0 leaves both at their defaults.
    out->hit_limit = hit_limit > 0 ? hit_limit : HVK_RES_HIT_LIMIT_DEFAULT;
    out->doc_limit = hit_limit < 0 ? -hit_limit : HVK_RES_DOC_LIMIT_DEFAULT;
    out->free_hits = -1;
    out->is_ranked = ranked ? 1 : 0;

    // With no caller's result to fill, the entries stay in memory, and only a work directory gives
    // them a place to spill. The limit is then 65536 entries, with room for 2048 taken first.
    if (resp == nullptr) {
        if (out->workdir[0] != '\0') {
            out->form = 'N';
            out->mem_limit = 0x10000;
            out->first_capacity = 0x800;
        } else {
            out->form = 'M';
        }
        out->dataform = 1;
        return;
    }
    out->res_type = resp->res_type;
    out->dataform = resp->res_dataform;
    if (resp->res_type == HVK_RES_NONE) {
        out->form = '0';
    } else if (ranked) {
        // Ranking needs its hits in memory, where ranges are reused by index, whatever type was
        // asked for. hvk_ResultRankedWrite opens the output again with ranked 0, and the requested
        // type takes effect then.
        out->form = 'M';
    } else if (resp->res_type == HVK_RES_FILE || resp->res_type == HVK_RES_FILE_HEADER) {
        out->form = 'F';
        // A bare name is a result of the engine's own, in its work
        // directory, where BACKREF words find it again.
        if (out->workdir[0] != '\0' && strchr(resp->res_fname, '/') == nullptr &&
            resp->res_fname[0] != '\0') {
            if (hvk_PathJoin(out->path, sizeof out->path, out->workdir, resp->res_fname) != 0) {
                errno = ENAMETOOLONG;
                hvk_FailFirstFile(status, HVK_RC_OPEN, 277, resp->res_fname, errno);
                return;
            }
        } else {
            copyPath(out->path, resp->res_fname);
        }
        // Opened for reading as well, because closing reads the header back before completing it.
        out->file = hvk_BufOpenOnce(out->path, "wb+", 0, 0600);
        if (out->file == nullptr) {
            hvk_FailFirstFile(status, HVK_RC_OPEN, 277, out->path, errno);
            return;
        }
        hvk_BufLargeOutput(out->file);
        if (resp->res_type == HVK_RES_FILE_HEADER) {
            // Holds the place of the header so that entries follow it. The first four bytes are
            // -1, the counts stay 0 until the close, and byte 12 carries flags.
            uint8_t hdr[HVK_RES_HEADER] = {};
            int32_t marker = -1;
            memcpy(hdr, &marker, 4);
            if (resp->res_dataform == 2) hdr[12] = HVK_RES_HDR_DOCONLY;
            if (hvk_BufWrite(hdr, 1, sizeof hdr, out->file) != sizeof hdr) {
                hvk_FailFirstFile(status, HVK_RC_WRITE, 261, out->path, errno);
                return;
            }
        }
    } else if (resp->res_type == HVK_RES_MEMORY && out->workdir[0] != '\0') {
        out->form = 'N';
        // The caller's memory is in bytes, at least 4096, and counts as one entry per 16 bytes.
        // 20000 bytes allow 1250 entries, all reserved at first; 100000 bytes allow 6250, starting
        // with 2048.
        int32_t mem = resp->res_handle_memory > 4096 ? resp->res_handle_memory : 4096;
        out->mem_limit = mem / 16;
        out->first_capacity = out->mem_limit < 2048 ? out->mem_limit : 2048;
    } else {
        // Without a work directory there is nowhere to spill, so the list grows in memory without
        // the caller's limit.
        out->form = 'M';
    }

    if (freq_path != nullptr) {
        copyPath(out->freq_path, freq_path);
        out->freq_file = hvk_BufOpenOnce(out->freq_path, "wb", 0, 0600);
        if (out->freq_file == nullptr) hvk_FailFirstFile(status, HVK_RC_OPEN, 122, out->freq_path, errno);
    }
}

namespace {

// n entries of document doc at the end of the result: e, or with e null
// room for them in a memory list, their records written later.
void append(HvkResultEntry* e, int32_t doc, int32_t n, HvkResultOut* out, HvkStatus* status) {
    if (n <= 0) return;
    out->hits += n;
    // Only a change from the previous document counts, so a document appended in consecutive
    // pieces counts once.
    bool newDoc = doc != out->last_doc;
    if (newDoc) {
        out->documents += 1;
        out->last_doc = doc;
    }
    if (out->form == '0') return;
    // Room to be filled later exists only in a pure memory list: a file takes its records at once,
    // and form 'N' might spill.
    if (e == nullptr && out->form != 'M') {
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 270);
        return;
    }

    // Changes the caller's entries, not a copy.
    if (e != nullptr)
        for (int32_t i = 0; i < n; ++i)
            if (isDocLevel(e[i])) e[i].kind = 0;
    if (n > out->largest_append) out->largest_append = n;

    bool toFile = out->form == 'F';
    // Grows the list, or switches to a file for good once the present capacity plus n passes the
    // limit. With a limit of 6250 the capacity goes 2048, 4096, 6250, and the next entry spills.
    // Entries already in memory stay there; this append and all later ones go to the file, so the
    // result is split at in_memory.
    if (out->form == 'N' && out->in_memory + n > out->capacity) {
        if (out->mem_limit < n + out->capacity) {
            hvk_TempFileOpen(out->path, nullptr, "hvk", out->workdir, &out->file, status);
            if (out->file == nullptr) return;
            hvk_BufLargeOutput(out->file);
            out->form = 'F';
            toFile = true;
        } else {
            int64_t cap = out->capacity == 0 ? out->first_capacity
                                             : out->capacity + (out->capacity < 4096 ? out->capacity : 4096);
            if (cap > out->mem_limit) cap = out->mem_limit;
            // Cannot pass the limit: the test above ensured that capacity plus n fits, and
            // in_memory is no more than the capacity.
            if (cap < out->in_memory + n) cap = out->in_memory + n;
            if (cap > HVK_RES_CAP_MAX || !reserve(&out->entries, cap, sizeof(HvkResultEntry))) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 271);
                return;
            }
            out->capacity = static_cast<int32_t>(cap);
        }
    }

    if (toFile) {
        // The temporary file of a spilled memory result holds full entries
        // whatever the data form.
        if (out->res_type == HVK_RES_FILE_HEADER && out->dataform == 2) {
            if (hvk_BufWrite(&e[0].doc, 4, 1, out->file) != 1) {
                hvk_FailFirstFile(status, HVK_RC_WRITE, 268, out->path, errno);
                return;
            }
        } else if (hvk_BufWrite(e, sizeof *e, static_cast<uint32_t>(n), out->file) !=
                   static_cast<uint32_t>(n)) {
            hvk_FailFirstFile(status, HVK_RC_WRITE, out->res_type == HVK_RES_MEMORY ? 272 : 269, out->path,
                              errno);
            return;
        }
    } else {
        // Grows already when the append would fill the list exactly, so one entry always stays
        // spare. Capacities go 1024, 2048, 4096, then up by 4096 each time, or straight to what
        // the append needs.
        if (out->form == 'M' && out->in_memory + n >= out->capacity) {
            int64_t cap =
                out->capacity == 0 ? 1024 : out->capacity + (out->capacity < 4096 ? out->capacity : 4096);
            if (cap < out->in_memory + n) cap = out->in_memory + n;
            if (cap > HVK_RES_CAP_MAX || !reserve(&out->entries, cap, sizeof(HvkResultEntry))) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 270);
                return;
            }
            out->capacity = static_cast<int32_t>(cap);
        }
        if (e != nullptr)
            hvk_PagedArrayCopyIn(out->entries, static_cast<uint64_t>(out->in_memory), e,
                                 static_cast<uint64_t>(n));
        out->in_memory += n;
    }

    // Notes where each block of 16 documents begins, so that a lookup by document need not scan
    // from the start. The counter already includes this document: the 1st gives place 0, the 17th
    // place 1. Later pieces of a document are not new and do not move its start.
    if (out->res_type == HVK_RES_MEMORY && !out->is_ranked && newDoc && (out->documents - 1) % 16 == 0) {
        int32_t place = (out->documents - 1) / 16;
        if (place >= out->doc_start_capacity) {
            int64_t cap = static_cast<int64_t>(out->doc_start_capacity) + 4096;
            if (cap > HVK_RES_STARTS_MAX || !reserve(&out->doc_starts, cap, sizeof(int32_t))) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 284);
                return;
            }
            out->doc_start_capacity = static_cast<int32_t>(cap);
        }
        // hits already includes this append, so the difference is the offset of its first entry,
        // counted over memory and spill file together.
        int32_t first = out->hits - n;
        memcpy(hvk_PagedArrayAt(out->doc_starts, static_cast<uint64_t>(place)), &first, 4);
        out->doc_start_count = place + 1;
    }

    // Checks that document numbers never fall, comparing them unsigned; equal neighbours are in
    // order. One fall settles it for the whole output, and the close then leaves the sorted flag
    // out of the header.
    if (!out->out_of_order) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t d = static_cast<uint32_t>(e != nullptr ? e[i].doc : doc);
            if (d < out->last_appended) {
                out->out_of_order = 1;
                break;
            }
            out->last_appended = d;
        }
    }
    out->last_appended = static_cast<uint32_t>(e != nullptr ? e[n - 1].doc : doc);
}

// n entries at index of the memory list: e, or with e null room for them,
// their records written later.
void storeAt(HvkResultEntry* e, int32_t n, int32_t index, HvkResultOut* out, HvkStatus* status) {
    if (n <= 0) return;
    if (e != nullptr && isDocLevel(e[0])) e[0].kind = 0;
    if (n > out->largest_append) out->largest_append = n;
    // Added in 64 bits, so that a high index plus n cannot overflow.
    if (static_cast<int64_t>(index) + n >= out->capacity) {
        int64_t cap =
            out->capacity == 0 ? 256 : out->capacity + (out->capacity < 4096 ? out->capacity : 4096);
        if (cap < static_cast<int64_t>(index) + n) cap = static_cast<int64_t>(index) + n;
        if (cap > HVK_RES_CAP_MAX || !reserve(&out->entries, cap, sizeof(HvkResultEntry))) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 273);
            return;
        }
        out->capacity = static_cast<int32_t>(cap);
    }
    if (e != nullptr)
        hvk_PagedArrayCopyIn(out->entries, static_cast<uint64_t>(index), e, static_cast<uint64_t>(n));
    // Entries placed by index may come in any document order, so the output no longer claims to be
    // sorted.
    out->out_of_order = 1;
}

}  // namespace

// The first entry's document stands for the whole call when documents are counted, so one call
// should carry the entries of a single document.
void hvk_ResultAppend(HvkResultEntry* e, int32_t n, HvkResultOut* out, HvkStatus* status) {
    if (n > 0) append(e, e[0].doc, n, out, status);
}

// Counts the entries and makes room without records. They start at the value in_memory had before
// the call, and hvk_ResultFill supplies them.
void hvk_ResultAppendLater(int32_t doc, int32_t n, HvkResultOut* out, HvkStatus* status) {
    append(nullptr, doc, n, out, status);
}

void hvk_ResultStoreAt(HvkResultEntry* e, int32_t n, int32_t index, HvkResultOut* out, HvkStatus* status) {
    storeAt(e, n, index, out, status);
}

void hvk_ResultStoreAtLater(int32_t n, int32_t index, HvkResultOut* out, HvkStatus* status) {
    storeAt(nullptr, n, index, out, status);
}

// Copies without growing or counting, so the range must have been reserved by one of the Later
// calls. Unlike an append, it leaves the kind of document-level entries as given.
void hvk_ResultFill(const HvkResultEntry* e, int32_t n, int32_t index, HvkResultOut* out) {
    if (n > 0) hvk_PagedArrayCopyIn(out->entries, static_cast<uint64_t>(index), e, static_cast<uint64_t>(n));
}

// Must run before the detach, since the header gets its counts here. Both file pointers become
// null, so a second call does nothing.
void hvk_ResultOutClose(HvkResultOut* out, HvkStatus* status) {
    if (out->file != nullptr && out->res_type == HVK_RES_FILE_HEADER) {
        uint8_t hdr[HVK_RES_HEADER];
        if (hvk_BufSeek(out->file, 0, SEEK_SET) != 0) {
            hvk_FailFirstFile(status, HVK_RC_SEEK, 287, out->path, errno);
        } else if (hvk_BufRead(hdr, 1, sizeof hdr, out->file) != sizeof hdr) {
            hvk_FailFirstFile(status, HVK_RC_WRITE, 280, out->path, errno);
        } else {
            // Documents go to bytes 4..7 and hits to 8..11. The sorted flag is or-ed in, which
            // keeps the documents-only flag set at the open. The seek that follows is needed
            // because the read moved the position past the header.
            memcpy(hdr + 4, &out->documents, 4);
            memcpy(hdr + 8, &out->hits, 4);
            if (!out->out_of_order) hdr[12] |= HVK_RES_HDR_SORTED;
            if (hvk_BufSeek(out->file, 0, SEEK_SET) != 0)
                hvk_FailFirstFile(status, HVK_RC_SEEK, 288, out->path, errno);
            else if (hvk_BufWrite(hdr, 1, sizeof hdr, out->file) != sizeof hdr)
                hvk_FailFirstFile(status, HVK_RC_WRITE, 285, out->path, errno);
        }
    }
    if (out->file != nullptr) {
        hvk_BufCloseChecked(out->file, out->path, 278, status);
        out->file = nullptr;
    }
    if (out->freq_file != nullptr) {
        hvk_BufCloseChecked(out->freq_file, out->freq_path, 124, status);
        out->freq_file = nullptr;
    }
}

// Also serves a set that is only partly built: it comes from calloc, so members not yet filled are
// null.
void hvk_ResultSetFree(HvkResultSet* set) {
    if (set == nullptr) return;
    if (set->spill_file != nullptr) hvk_BufClose(set->spill_file);
    hvk_PagedArrayFree(&set->entries);
    hvk_PagedArrayFree(&set->doc_starts);
    free(set->scores);
    free(set->cursor_buf);
    free(set);
}

void hvk_ResultOutDetach(HvkResultOut* out, HvkResult* resp, const HvkRankedDoc* ranked, HvkStatus* status) {
    if (out->res_type == HVK_RES_FILE || out->res_type == HVK_RES_FILE_HEADER) {
        if (out->form != 'F' || out->in_memory != 0) {
            hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 281);
            return;
        }
        // The file itself is the result. Emptying the path keeps hvk_ResultOutFree from removing
        // it.
        out->path[0] = '\0';
        return;
    }
    // A memory result without hits gets no set, and resp->res_handle is left as it was.
    if (out->res_type != HVK_RES_MEMORY || out->hits < 1) return;

    if (out->in_memory > HVK_RES_CAP_MAX || !reserve(&out->entries, out->in_memory, sizeof(HvkResultEntry))) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 282);
        return;
    }
    out->capacity = out->in_memory;
    // As many documents as hits means one entry each, so a document's offset is also its entry's
    // offset and the start table is not needed.
    if (out->documents == out->hits) {
        hvk_PagedArrayFree(&out->doc_starts);
        out->doc_start_count = out->doc_start_capacity = 0;
    } else {
        if (out->doc_start_count > HVK_RES_STARTS_MAX ||
            !reserve(&out->doc_starts, out->doc_start_count, sizeof(int32_t))) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 859);
            return;
        }
        out->doc_start_capacity = out->doc_start_count;
    }
    HvkResultSet* set = static_cast<HvkResultSet*>(calloc(1, sizeof(HvkResultSet)));
    if (set == nullptr) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 283);
        return;
    }
    set->entries = out->entries;
    set->in_memory = out->in_memory;
    set->total = out->hits;
    set->documents = out->documents;
    set->largest_doc = out->largest_append;
    set->doc_starts = out->doc_starts;
    set->doc_start_count = out->doc_start_count;
    // The set owns both arrays from here on; with the pointers null, hvk_ResultOutFree cannot free
    // them a second time.
    out->entries = nullptr;
    out->doc_starts = nullptr;
    out->capacity = out->doc_start_capacity = 0;
    // Entries beyond in_memory lie in the temporary file, so the set has to know its name.
    if (out->in_memory < out->hits) copyPath(set->spill_path, out->path);
    if (ranked != nullptr && out->documents > 0) {
        set->scores = static_cast<float*>(malloc(sizeof(float) * static_cast<size_t>(out->documents)));
        if (set->scores == nullptr) {
            // Frees the moved arrays along with the set, as out no longer holds them.
            hvk_ResultSetFree(set);
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 286);
            return;
        }
        for (int32_t i = 0; i < out->documents; ++i) set->scores[i] = ranked[i].score;
    }
    resp->res_handle = set;
    // Cleared only on success: after a failed detach, hvk_ResultOutFree still finds the spill file
    // and removes it.
    out->path[0] = '\0';
}

void hvk_ResultRankedWrite(HvkResultOut* out, const char* workdir, HvkResult* resp, HvkRankDoc* rankdoc,
                           int32_t* hits, HvkStatus* status, const HvkSkipCallback* skip) {
    HvkInterrupt interrupt(skip);
    if (out->form != 'M' && out->form != '0') {
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 279);
        return;
    }
    // The heap and the old hits are taken out of the record first, because the free and the reopen
    // below would release or clear them. They are the source of the copy and are freed at the very
    // end.
    HvkPagedArray* heap = out->ranked;
    int32_t count = out->ranked_count;
    HvkPagedArray* old = out->entries;
    out->ranked = nullptr;
    out->entries = nullptr;
    hvk_ResultOutFree(out);
    hvk_ResultOutOpen(out, workdir, 0, resp, 0, nullptr, status);

    HvkRankedDoc* docs = nullptr;
    int32_t written = 0;
    if (status->retcode == 0 && count > 0) {
        docs = static_cast<HvkRankedDoc*>(malloc(sizeof(HvkRankedDoc) * static_cast<size_t>(count)));
        if (docs == nullptr) hvk_FailFirstCodes(status, HVK_RC_MEMORY, 286);
    }
    // The ranked hits are all known: a memory result takes room for just
    // them and their documents' starts (ten documents' hits, not two 64 KB
    // pages), one hit more than they need so that the last append does not
    // grow the hits.
    if (docs != nullptr && out->res_type == HVK_RES_MEMORY && out->doc_starts == nullptr) {
        // Rounds up to whole blocks of 16: 16 documents need one start, 17 need two.
        const int64_t places = (static_cast<int64_t>(count) + 15) / 16;
        if (places < HVK_RES_STARTS_MAX) {
            if (hvk_PagedArrayReserveBounded(&out->doc_starts, static_cast<uint64_t>(places - 1),
                                             sizeof(int32_t), static_cast<uint64_t>(places)) != 0) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 284);
            } else {
                out->doc_start_capacity = static_cast<int32_t>(places);
            }
        }
    }
    // Form 'N' is left out, since it has to grow under its own memory limit.
    if (docs != nullptr && old != nullptr && out->form == 'M' && out->entries == nullptr) {
        int64_t total = 0;
        for (int32_t r = 0; r < count; ++r)
            total += static_cast<HvkRankedDoc*>(hvk_PagedArrayAt(heap, static_cast<uint64_t>(r)))->count;
        if (total > 0 && total < HVK_RES_CAP_MAX) {
            if (hvk_PagedArrayReserveBounded(&out->entries, static_cast<uint64_t>(total),
                                             sizeof(HvkResultEntry), static_cast<uint64_t>(total + 1)) != 0) {
                hvk_FailFirstCodes(status, HVK_RC_MEMORY, 270);
            } else {
                out->capacity = static_cast<int32_t>(total + 1);
            }
        }
    }
    for (int32_t r = 0; docs != nullptr && r < count && status->retcode == 0; ++r) {
        HvkRankedDoc* d = static_cast<HvkRankedDoc*>(hvk_PagedArrayAt(heap, static_cast<uint64_t>(r)));
        // Each document weighs one step plus its share of hits, so a document with many hits
        // brings the next interrupt test closer.
        if (interrupt.dueAfter(1 + d->count / HVK_HITS_PER_STEP, status)) break;
        docs[r] = *d;
        int32_t at = d->first;
        int32_t left = d->count;
        // One append per run of entries inside one page: pages never move. A
        // counts-only output kept no entries: only the counts are written.
        while (old != nullptr && left > 0 && status->retcode == 0) {
            uint64_t perPage = old->per_page;
            // Takes what is left of the current page. With 4096 entries to a page, a range of 200
            // at 4000 is appended as 96 and then 104.
            int32_t inPage = static_cast<int32_t>(perPage - static_cast<uint64_t>(at) % perPage);
            int32_t take = left < inPage ? left : inPage;
            hvk_ResultAppend(static_cast<HvkResultEntry*>(hvk_PagedArrayAt(old, static_cast<uint64_t>(at))),
                             take, out, status);
            at += take;
            left -= take;
        }
        // The copy's first now refers to the new result, while the heap record keeps the old
        // index, still needed to read the hits.
        docs[r].first = written;
        written += d->count;
    }
    *hits = written;
    // Set outright, because a counts-only run appends nothing and would leave 0.
    out->documents = count;
    hvk_ResultOutClose(out, status);
    if (status->retcode == 0) {
        hvk_ResultOutDetach(out, resp, docs, status);
        if (rankdoc != nullptr) {
            // The caller's array holds the score as a double: filled by
            // field, not by image.
            for (int32_t r = 0; r < count; ++r) {
                // docs follows the order of the heap array, strongest first after
                // hvk_RankHeapFinish. The caller's array needs room for count records.
                rankdoc[r].rd_docno = docs[r].doc;
                rankdoc[r].rd_cbvalue = docs[r].cbvalue;
                rankdoc[r].rd_score = docs[r].score;
                rankdoc[r].rd_count = docs[r].count;
            }
        }
    }
    free(docs);
    hvk_PagedArrayFree(&heap);
    hvk_PagedArrayFree(&old);
}

// Releases what the output still owns, but not the record, which can be opened again. Open files
// are not closed here, so hvk_ResultOutClose comes first.
void hvk_ResultOutFree(HvkResultOut* out) {
    // A path still set means the file was never handed over, as after an error, so it is removed.
    if (out->path[0] != '\0') {
        hvk_RemoveFile(out->path);
        out->path[0] = '\0';
    }
    hvk_PagedArrayFree(&out->entries);
    hvk_PagedArrayFree(&out->ranked);
    hvk_PagedArrayFree(&out->doc_starts);
    hvk_PagedArrayFree(&out->scratch);
    out->capacity = out->in_memory = 0;
    out->doc_start_capacity = out->doc_start_count = 0;
    out->ranked_capacity = out->ranked_count = 0;
}
