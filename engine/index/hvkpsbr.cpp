/* Descriptor forms of the posting stores and deletion lists. */
#include "hvkpsbr.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "hvkdel.h"
#include "hvkidesc.h"
#include "hvkplrd.h"
#include "hvkstatus.h"
#include "hvkstore.h"

namespace {

// Builds the path strings and the file record that points into them as one object. The record
// holds pointers into p, so a copy would still point into the source object; that is why copying
// is deleted. Keep the object alive for as long as files is in use.
struct XPaths {
    HvkBlockFilePaths p;
    HvkXIndexFiles files;

    XPaths(const HvkIndexDesc* d, bool readOnly) {
        // The path set is chosen by the descriptor's flags: with HVK_FMT_APPLY_UPD set, the paths
        // carry HVK_K_MARK_NEW, otherwise no mark.
        hvk_MakeBlockFilePaths(&p, d, (d->formatFlags & HVK_FMT_APPLY_UPD) ? HVK_K_MARK_NEW : 0);
        files = hvk_BlockFiles(&p, d, readOnly);
    }
    XPaths(const XPaths&) = delete;
};

// The cast gives null both for a descriptor without a store and for a store of another kind, so
// callers need one null test. The error is recorded only while status is still clear; an earlier
// failure keeps its codes, and callers then skip their work.
CHvkSeqStore* seqStore(HvkIndexDesc* d, HvkStatus* status) {
    auto* s = dynamic_cast<CHvkSeqStore*>(d->store);
    if (s == nullptr && status->retcode == 0) {
        char path[HVK_IDX_PATH];
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_SECOND);
        hvk_StatusSet(status, HVK_RC_HANDLE, 3406, path, nullptr, 0);
    }
    return s;
}

// Runs f and turns a CHvkException into the caller's status. Whatever f had not reached when it
// threw is not done, so statements that update the descriptor stand after the store call they
// depend on.
template <class F>
void bridge(HvkStatus* status, F f) {
    try {
        f();
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

}  // namespace

// With readOnly the three output names are null, which leaves the store no map to write. The
// strings are not copied: the result is usable only while p lives.
HvkXIndexFiles hvk_BlockFiles(const HvkBlockFilePaths* p, const HvkIndexDesc* d, bool readOnly) {
    return HvkXIndexFiles{p->sb,
                          p->nd,
                          p->lf,
                          p->inSb,
                          p->inNd,
                          p->inLf,
                          readOnly ? nullptr : p->outSb,
                          readOnly ? nullptr : p->outNd,
                          readOnly ? nullptr : p->outLf,
                          d->blockGeometry[0],
                          d->blockGeometry[1],
                          d->blockGeometry[2]};
}

// Picks the store by descriptor: block format first, then a shared sequential store, else a plain
// sequential one. The new object goes into store before it is opened, so that the handlers below
// can delete it when opening throws. On success the caller owns the result and ends it with
// hvk_PostStoreRelease.
CHvkPostStore* hvk_PostStoreCreate(HvkIndexDesc* d, const char* mode, HvkStatus* status) {
    // Only the exact modes "rb" and "r" count as read-only; with any other string the block files
    // get their output map names.
    bool readOnly = strcmp(mode, "rb") == 0 || strcmp(mode, "r") == 0;
    char path[HVK_IDX_PATH];
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_SECOND);
    CHvkPostStore* store = nullptr;
    try {
        if (d->formatFlags & HVK_FMT_BLOCK) {
            auto* x = new (std::nothrow) CHvkXIndexStore;
            if (x == nullptr) {
                hvk_StatusSet(status, HVK_RC_MEMORY, 3407, nullptr, nullptr, 0);
                return nullptr;
            }
            store = x;
            XPaths p(d, readOnly);
            x->open(p.files, mode);
            if (d->storeOption == 0) x->beginUpdate();
        } else if (d->shareStore == 1) {
            CHvkSharedSeqStore* s = nullptr;
            // A source counts only when its store is a sequential one. Without such a source a new
            // shared store is made, and either kind is then opened by the same openShared call.
            auto* src =
                d->shareSource != nullptr ? dynamic_cast<CHvkSeqStore*>(d->shareSource->store) : nullptr;
            if (src != nullptr) {
                s = src->clone();
            } else {
                s = new (std::nothrow) CHvkSharedSeqStore;
                if (s == nullptr) {
                    hvk_StatusSet(status, HVK_RC_MEMORY, 3408, nullptr, nullptr, 0);
                    return nullptr;
                }
            }
            store = s;
            s->openShared(path, mode, (uint64_t)d->sharedDataLength, (uint32_t)d->windowSize,
                          d->windowMemory);
        } else {
            auto* s = new (std::nothrow) CHvkSeqStore(1);
            if (s == nullptr) {
                hvk_StatusSet(status, HVK_RC_MEMORY, 3409, nullptr, nullptr, 0);
                return nullptr;
            }
            store = s;
            s->open(path, mode, (uint32_t)d->windowSize, d->windowMemory);
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
        // The exception may carry no system error; errno then fills the gap. It is read before the
        // delete, which could change it.
        if (status->system_errno == 0) status->system_errno = errno;
        delete store;
        return nullptr;
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out inside a constructor, clone or open; the nothrow
        // allocations above report their own codes instead. store is still null if nothing had
        // been made, and deleting null does nothing.
        hvk_StatusSet(status, HVK_RC_MEMORY, 3406, nullptr, nullptr, 0);
        delete store;
        return nullptr;
    }
    return store;
}

// The cast filters out stores of other kinds and null, and a sequential store without an open file
// is passed over, so the call is a mere hint that cannot fail for them.
void hvk_PostStoreKeepReads(CHvkPostStore* store, uint32_t maxBytes) {
    auto* s = dynamic_cast<CHvkSeqStore*>(store);
    if (s != nullptr && s->file() != nullptr) s->file()->keepReads(maxBytes);
}

void hvk_PostStoreHoldLists(CHvkPostStore* store, uint64_t maxBytes) {
    auto* s = dynamic_cast<CHvkSeqStore*>(store);
    if (s != nullptr) s->holdLists(maxBytes);
}

// The two steps have separate handlers so that close still runs after endUpdate failed, and the
// object is deleted whichever of them failed. The failed flag keeps a later close error from
// replacing the first one.
void hvk_PostStoreRelease(CHvkPostStore* store, HvkStatus* status) {
    if (store == nullptr) return;
    bool failed = false;
    try {
        store->endUpdate();
    } catch (const CHvkException& e) {
        failed = true;
        hvk_StatusCopy(status, e);
    }
    try {
        store->close();
    } catch (const CHvkException& e) {
        if (!failed) hvk_StatusCopy(status, e);
    }
    delete store;
}

int64_t hvk_FileGetSize(CHvkPostStore* store, HvkStatus* status) {
    if (store == nullptr) return 0;
    int64_t n = 0;
    bridge(status, [&] { n = (int64_t)store->size(); });
    return n;
}

// Moves the store and the descriptor's storePos together. storePos is assigned after the store
// calls, so if one throws it keeps its former value.
void hvk_FileSeek(HvkIndexDesc* d, int64_t offset, HvkStatus* status) {
    CHvkSeqStore* s = seqStore(d, status);
    if (s == nullptr) return;
    bridge(status, [&] {
        if (offset == -1) {
            s->seek(0, 2);
            d->storePos = s->tell();
        } else {
            s->seek(offset, 0);
            d->storePos = offset;
        }
    });
}

// Measures the store by seeking to its end, which leaves both the store and storePos there: a
// caller that goes on to read must seek to offset first. An error already in status gives false
// too.
bool hvk_FileHolds(HvkIndexDesc* d, int64_t offset, int32_t len, HvkStatus* status) {
    hvk_FileSeek(d, -1, status);
    if (status->retcode != 0) return false;
    // Subtracting len from the size, instead of adding it to offset, keeps a huge damaged offset
    // from overflowing. In a store of 100 bytes with len 20, offset 80 passes and 81 is refused.
    if (offset < 0 || len < 0 || offset > d->storePos - len) {
        hvk_Fail(status, HVK_RC_INTEGRITY, 3223);
        return false;
    }
    return true;
}

// Reads at the store's current position, so hvk_FileSeek comes first. storePos advances only when
// the read did not throw; after a failure the buffer's content must not be used.
void hvk_FileRead(void* buf, int32_t len, HvkIndexDesc* d, HvkStatus* status) {
    CHvkSeqStore* s = seqStore(d, status);
    if (s == nullptr) return;
    bridge(status, [&] {
        s->read(buf, (uint32_t)len);
        d->storePos += len;
    });
}

int32_t hvk_FileWrite(const void* data, int32_t len, HvkIndexDesc* d, HvkStatus* status) {
    CHvkSeqStore* s = seqStore(d, status);
    if (s == nullptr) return len;
    bridge(status, [&] {
        s->write(data, (uint32_t)len);
        d->storePos += len;
    });
    return len;
}

int64_t hvk_FileTell(HvkIndexDesc* d, HvkStatus* status) {
    CHvkSeqStore* s = seqStore(d, status);
    if (s == nullptr) return 0;
    int64_t n = 0;
    bridge(status, [&] { n = s->tell(); });
    return n;
}

// Built as read-only, so the output map names are null and the deletion works on the live files
// and the maps read.
void hvk_IndexFilesDelete(HvkIndexDesc* d, HvkStatus* status) {
    XPaths p(d, true);
    bridge(status, [&] { hvk_XIndexDeleteFiles(p.files); });
}

void hvk_IndexFilesRename(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    XPaths a(from, true), b(to, true);
    // The block files lie beside the generations: two generations of one
    // index name the same files, which stay where they are.
    if (strcmp(a.p.sb, b.p.sb) == 0) return;
    bridge(status, [&] { hvk_XIndexMoveFiles(a.files, b.files); });
}

void hvk_IndexFilesCopy(HvkIndexDesc* from, HvkIndexDesc* to, HvkStatus* status) {
    XPaths a(from, true), b(to, true);
    // Comparing the SB path is enough to recognise the same set, since the block file names of one
    // descriptor are made together.
    if (strcmp(a.p.sb, b.p.sb) == 0) return;  // never a copy onto itself
    bridge(status, [&] { hvk_XIndexCopyFiles(a.files, b.files); });
}

// finish wants a descriptor to fill; its result is of no use here and is dropped. The list object
// is deleted even when finish throws, so the caller must forget its pointer in either case.
void hvk_BlockReaderRelease(CHvkPostList* list, HvkStatus* status) {
    if (list == nullptr) return;
    try {
        HvkListDesc d{};
        list->finish(d);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
    hvk_Delete(list);
}

namespace {

// The reader at its list's end: the list object goes.
void listEnded(HvkListReader* r, HvkStatus* status) {
    // The document number becomes the largest 32-bit value, so a comparison by document places an
    // ended reader after the others. The pointer is cleared because the object is gone, even if
    // its release set an error in status.
    r->docEnd = 'Y';
    r->doc = 0x7fffffff;
    hvk_BlockReaderRelease(r->blockReader, status);
    r->blockReader = nullptr;
}

// The store's list object of r's list, made for a reader that has none.
void attach(HvkIndexDesc* d, HvkListReader* r) {
    if (d->store == nullptr) {
        char path[HVK_IDX_PATH];
        hvk_MakeIndexPath(path, sizeof path, d, HVK_K_SECOND);
        throw CHvkException(HVK_RC_HANDLE, 3406, path);
    }
    r->blockReader = d->store->openListReader(reinterpret_cast<const uint8_t*>(&r->key));
}

}  // namespace

void hvk_ListReaderAttach(HvkIndexDesc* d, HvkListReader* r, HvkStatus* status) {
    // A reader without postings is left as it is here; hvk_ListReaderNextDoc is what marks it
    // ended on its first step.
    if (r->blockReader != nullptr || r->docEnd == 'Y' || r->key.form == HVK_FORM_NO_POSTINGS) return;
    try {
        attach(d, r);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

// Goes to the first document that the list object gives for target, making that object on the
// first call. At the end of the list the object is released and docEnd set, and later calls return
// at once.
void hvk_ListReaderNextDoc(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status) {
    if (r->docEnd == 'Y') return;
    try {
        if (r->blockReader == nullptr) {
            if (r->key.form == HVK_FORM_NO_POSTINGS) {
                r->docEnd = 'Y';
                r->doc = 0x7fffffff;
                return;
            }
            attach(d, r);
        }
        int32_t doc = 0;
        // A result of 0 means a document was found. Negative targets are raised to 0, so a caller
        // may start with -1.
        if (r->blockReader->nextDoc(target < 0 ? 0 : target, &doc) == 0) {
            r->doc = doc;
        } else {
            listEnded(r, status);
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
    // A new document starts with no position taken. This runs at the list's end as well, where a
    // following position step finds no list object and sets posEnd itself.
    r->posEnd = 'N';
    r->pos = 0;
}

void hvk_ListReaderNextPos(HvkIndexDesc* d, HvkListReader* r, int32_t target, HvkStatus* status) {
    (void)d;
    if (r->blockReader == nullptr) {
        r->posEnd = 'Y';
        return;
    }
    try {
        int32_t pos = 0, ordinal = 0;
        // The list knows its positions without the reader's offset: it is taken off the target and
        // added back to the result. With posOffset 100 and target 105 the list is asked for 5; if
        // it answers 7, pos becomes 107.
        if (r->blockReader->nextPos(target - r->posOffset, &pos, &ordinal) == 0) {
            r->pos = pos + r->posOffset;
            // Counts the positions taken from the list; hvk_ListReaderRestPos adds its own in
            // bulk.
            ++r->pairs;
        } else {
            r->posEnd = 'Y';
        }
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}

// Example: with posOffset 10, pos 12 and 5 and 8 left in the list, out gains 12, 15 and 18, the
// result is 3, pairs grows by 2 and pos ends at 18. What out held before is kept.
int32_t hvk_ListReaderRestPos(HvkListReader* r, std::vector<int32_t>* out, HvkStatus* status) {
    if (r->posEnd == 'Y') return 0;
    const size_t from = out->size();
    // Position 0 is the mark of a document step: no position taken yet.
    if (r->pos > 0) out->push_back(r->pos);
    if (r->blockReader != nullptr) {
        // Marks where the list's own positions begin. The current position before it already
        // includes posOffset and was counted in pairs when it was taken, so neither the shift nor
        // the count below may touch it.
        const size_t rest = out->size();
        try {
            r->blockReader->restPos(out);
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        } catch (const std::bad_alloc&) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 3313);
        }
        if (r->posOffset != 0)
            for (size_t i = rest; i < out->size(); ++i) (*out)[i] += r->posOffset;
        r->pairs += static_cast<int32_t>(out->size() - rest);
        if (out->size() > rest) r->pos = out->back();
    }
    r->posEnd = 'Y';
    return static_cast<int32_t>(out->size() - from);
}

// Uses up the rest of the document like hvk_ListReaderRestPos, but leaves pos and pairs alone.
// With posOffset 10, pos 12, limit 16 and 5 and 8 left, the list is asked for positions below 6
// and the result is 2.
int32_t hvk_ListReaderCountRest(HvkListReader* r, int32_t limit, HvkStatus* status) {
    if (r->posEnd == 'Y') return 0;
    int32_t below = r->pos > 0 && r->pos < limit ? 1 : 0;
    if (r->blockReader != nullptr) {
        try {
            // Widened to 64 bits before the subtraction, so a limit near either end of the 32-bit
            // range cannot overflow.
            below += r->blockReader->countRest(static_cast<int64_t>(limit) - r->posOffset);
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        }
    }
    r->posEnd = 'Y';
    return below;
}

int32_t hvk_ListReaderCountRange(HvkListReader* r, int32_t lo, int32_t hi, int32_t* beyond,
                                 HvkStatus* status) {
    if (r->posEnd == 'Y') return 0;
    int32_t in = 0;
    // The current position was already taken from the list, so it is judged here and the list
    // judges the rest. Positions below lo are counted nowhere, and *beyond is only added to: the
    // caller sets its starting value.
    if (r->pos > 0) {
        if (r->pos >= hi)
            ++*beyond;
        else if (r->pos >= lo)
            ++in;
    }
    if (r->blockReader != nullptr) {
        try {
            in += r->blockReader->countRange(static_cast<int64_t>(lo) - r->posOffset,
                                             static_cast<int64_t>(hi) - r->posOffset, beyond);
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        }
    }
    r->posEnd = 'Y';
    return in;
}

// Has two ways: a document whose positions were partly taken goes through the reader's own steps,
// and untouched documents are counted in bulk by the list object. After the first kind the reader
// stands on a fresh document, so the loop can go over to the bulk way.
int32_t hvk_ListReaderCountDocs(HvkIndexDesc* d, HvkListReader* r, int32_t lo, int32_t hi, HvkDocCount* out,
                                int32_t max, HvkStatus* status) {
    int32_t n = 0;
    // The record after the last counted one is written too, even when n reaches max; hence out
    // needs room for max + 1.
    out[0].doc = -1;
    while (n < max && r->docEnd != 'Y') {
        if (r->pos > 0 || r->posEnd == 'Y' || r->blockReader == nullptr) {
            // A document begun (or read without a list): counted as one.
            HvkDocCount& o = out[n];
            o.doc = r->doc;
            // Set before counting, so that a failure leaves the record marked as struck while
            // counting. Once the count is stored, the next record gets doc -1, which marks a
            // failure in the step instead.
            o.in = -1;
            o.beyond = 0;
            const int32_t in = hvk_ListReaderCountRange(r, lo, hi, &o.beyond, status);
            if (status->retcode != 0) return n;
            o.in = in;
            out[++n].doc = -1;
            hvk_ListReaderNextDoc(d, r, o.doc + 1, status);
            if (status->retcode != 0) return n;
            continue;
        }
        // Documents untouched: counted and stepped over inside the list.
        int32_t k = 0, next = HVK_DOC_END;
        try {
            next = r->blockReader->countDocs(r->doc, static_cast<int64_t>(lo) - r->posOffset,
                                             static_cast<int64_t>(hi) - r->posOffset, out + n, max - n, &k);
        } catch (const CHvkException& e) {
            hvk_StatusCopy(status, e);
        }
        // Added before the status test, so documents counted ahead of a failure are still
        // reported.
        n += k;
        if (status->retcode != 0) return n;
        // The list now stands on a document of which no position was taken, so the reader's
        // position state is reset as a document step would do.
        r->posEnd = 'N';
        r->pos = 0;
        if (next == HVK_DOC_END) {
            listEnded(r, status);
        } else {
            r->doc = next;
        }
    }
    return n;
}

namespace {

// The codes of a where record: *len bytes at the result (null: none).
const uint8_t* whereCodes(const HvkDocWhere& at, uint32_t* len) {
    *len = at.len;
    if (at.head == nullptr) return at.codes;
    return hvk_EntryCodes(at.head, at.len, len);
}

}  // namespace

int32_t hvk_DocWherePositions(const HvkDocWhere& at, std::vector<int32_t>* out, HvkStatus* status) {
    const size_t from = out->size();
    try {
        // A position held outside the codes goes in first; 0 or less means there is none. It stays
        // in out if the decoding then fails.
        if (at.pre > 0) out->push_back(at.pre);
        uint32_t len = 0;
        const uint8_t* codes = whereCodes(at, &len);
        if ((codes == nullptr && at.head != nullptr) ||
            (codes != nullptr && !hvk_PosCodesDecode(codes, len, at.base, at.offset, out)))
            hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 3313);
    } catch (const std::bad_alloc&) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 3313);
    }
    return static_cast<int32_t>(out->size() - from);
}

int32_t hvk_DocWhereMerged(const HvkDocWhere* at, int32_t n, int32_t lo, int32_t hi,
                           std::vector<int32_t>* out, HvkStatus* status) {
    // An index, not an iterator, because the appends below may move the vector's memory.
    const size_t from = out->size();
    try {
        for (int32_t k = 0; k < n && status->retcode == 0; ++k) hvk_DocWherePositions(at[k], out, status);
        // A single record is taken as already ascending, so sorting and removal of duplicates are
        // needed only for several.
        if (n > 1 && status->retcode == 0) {
            const auto first = out->begin() + static_cast<ptrdiff_t>(from);
            std::sort(first, out->end());
            out->erase(std::unique(first, out->end()), out->end());
        }
    } catch (const std::bad_alloc&) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 557);
    }
    if (status->retcode != 0) return -1;
    // Example: records giving 3, 9 and 5, 9 with lo 4 and hi 9 become 3, 5, 9 and are cut to 5,
    // since hi is excluded. When both ends already lie in range there is nothing to cut.
    if (out->size() > from && ((*out)[from] < lo || out->back() >= hi)) {
        const auto l = std::lower_bound(out->begin() + static_cast<ptrdiff_t>(from), out->end(), lo);
        const auto h = std::lower_bound(l, out->end(), hi);
        // The tail is cut first: erasing the front would shift the elements and leave h pointing
        // at the wrong place.
        out->erase(h, out->end());
        out->erase(out->begin() + static_cast<ptrdiff_t>(from), l);
    }
    return static_cast<int32_t>(out->size() - from);
}

bool hvk_ListReaderHeldTable(const HvkListReader* r, HvkHeldTable* t) {
    if (r->blockReader == nullptr || !r->blockReader->heldTable(t)) return false;
    // The offset belongs to the reader, not to the list, so it is added to the table here.
    t->offset = r->posOffset;
    return true;
}

// Entries store only where their bytes end, so an entry begins where the one before it ended. With
// ends 4, 9 and 15, entry 2 starts at byte 9 and is 6 long; entry 0 starts at 0. i must lie inside
// the table, and the record points into the table's bytes.
HvkDocWhere hvk_HeldTableWhere(const HvkHeldTable& t, uint32_t i) {
    const HvkHeldEntry& x = t.entries[i];
    const uint32_t start = i > 0 ? t.entries[i - 1].end : 0;
    return HvkDocWhere{nullptr, t.bytes + start, x.end - start, 0, 0, t.offset, x.count, x.last};
}

// Tries the cheap answer first, from the entry's stored count and last position, and walks the
// codes only when that gives a negative result.
int32_t hvk_DocWhereCount(const HvkDocWhere& at, int32_t lo, int32_t hi, int32_t* last, HvkStatus* status) {
    int32_t in = 0;
    if (at.pre > 0 && at.pre >= lo && at.pre < hi) {
        in = 1;
        if (last != nullptr) *last = at.pre;
    }
    if (at.codes == nullptr && at.head == nullptr) return in;
    int32_t l = -1;
    // The range is moved into the list's own numbering, in 64 bits against overflow. With offset
    // 10, [12, 20) becomes [2, 10).
    const int64_t from = static_cast<int64_t>(lo) - at.offset, to = static_cast<int64_t>(hi) - at.offset;
    int32_t n = at.count != HVK_WHERE_UNTOLD && at.base == 0
                    ? hvk_HeldEntryCount(at.count, at.last, from, to, last != nullptr ? &l : nullptr)
                    : -1;
    if (n < 0) {
        uint32_t len = 0;
        const uint8_t* codes = whereCodes(at, &len);
        if (codes != nullptr)
            n = hvk_PosCodesCount(codes, len, at.base, from, to, last != nullptr ? &l : nullptr);
    }
    // Still negative means the codes could not be found or counted. The result then holds only the
    // part from at.pre, so callers must test the status.
    if (n < 0) {
        hvk_FailFirstCodes(status, HVK_RC_UNEXPECTED, 3313);
        return in;
    }
    // Replaces a value set from at.pre, as the codes' positions come after it. The offset is added
    // back: 7 in the list with offset 10 gives 17.
    if (last != nullptr && n > 0) *last = l + at.offset;
    return in + n;
}

CHvkDelList* hvk_DelListOpen(HvkIndexDesc* d, int32_t create, HvkStatus* status) {
    if (d == nullptr) return hvk_DelListOpenPath(nullptr, create, status);
    char path[HVK_IDX_PATH];
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_DEL);
    return hvk_DelListOpenPath(path, create, status);
}

void hvk_DelListSave(CHvkDelList* list, HvkIndexDesc* d, HvkStatus* status) {
    if (list == nullptr) return;
    // The existence check reports into a status of its own, so that a missing index does not look
    // like a failed save to the caller.
    HvkStatus scratch{};
    if (d == nullptr || hvk_IndexCheckExists(d, nullptr, &scratch) != 'E') {
        // Without a place to write, the call still goes on with null paths instead of returning,
        // because the list has to be disposed of there.
        hvk_DelListSavePath(list, nullptr, nullptr, status);
        return;
    }
    char dir[HVK_IDX_PATH], path[HVK_IDX_PATH];
    hvk_MakeIndexPath(dir, sizeof dir, d, HVK_K_DELDIR | HVK_K_MARK_NEW);
    hvk_MakeIndexPath(path, sizeof path, d, HVK_K_DEL | HVK_K_MARK_NEW);
    hvk_DelListSavePath(list, dir, path, status);
}
