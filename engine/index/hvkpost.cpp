/* Buffered posting lists; see hvkpost.h. */
#include "hvkpost.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "hvkown.h"

namespace {

// Merge arrays grow in whole multiples of this many slots, so lists that merge a few more inputs
// each time need not reallocate on each call.
constexpr int32_t kMergeStep = 30;

template <class T>
T* regrow(T* p, size_t n, int32_t ec) {
    // A failed realloc leaves the old block untouched and the caller's member still pointing at
    // it, so the destructor frees it after the throw. The minimum of 1 avoids a zero-size realloc,
    // which may free the block and return null.
    void* q = realloc(p, std::max<size_t>(n * sizeof(T), 1));
    if (q == nullptr) hvk_Throw(HVK_RC_MEMORY, ec);
    return static_cast<T*>(q);
}

}  // namespace

/* ---- CHvkBufferedList ---- */

CHvkBufferedList::~CHvkBufferedList() {
    free(m_inBufs);
    free(m_inDocs);
    free(m_order);
    free(m_inLists);
    // swapOutput exchanges m_buf and m_out, so either may point at the embedded m_own; a buffer is
    // deleted only when it is not that one.
    if (m_buf != &m_own) delete m_buf;
    if (m_out != &m_own) delete m_out;
}

void CHvkBufferedList::appendChunk(const void* chunk) {
    (void)chunk;
    hvk_Throw(HVK_RC_UNEXPECTED, 3263);
}

// Only the pointer is kept, so the array must outlive its use by the buffer. A count of zero or
// less stands for no deletions, whatever docs holds.
void CHvkBufferedList::setDeletions(const int32_t* docs, int32_t count) {
    m_del = count > 0 ? docs : nullptr;
    m_delCount = count > 0 ? count : 0;
    m_buf->setDeletions(m_del, m_delCount);
}

void CHvkBufferedList::copyFrom(CHvkBufferedList& other) {
    m_buf->copyFrom(*other.m_buf);
    m_del = other.m_del;
    m_delCount = other.m_delCount;
    m_buf->setDeletions(m_del, m_delCount);
}

// The buffer may run out in the middle of a step. The step is then repeated with the same target
// after readMore until the buffer is satisfied; wanting more when the list has none left means the
// entry bytes do not add up, which raises 3271.
int CHvkBufferedList::nextDoc(int32_t target, int32_t* doc) {
    int32_t d = m_buf->nextDocStarted(target);
    m_posDone = false;
    while (m_buf->needsMore()) {
        if (!hasMore()) hvk_Throw(HVK_RC_UNEXPECTED, 3271);
        readMore(false);
        d = m_buf->nextDocStarted(target);
    }
    if (d == HVK_DOC_END) {
        *doc = HVK_DOC_END;
        return -1;
    }
    // A document whose entry carries no position bytes is already finished, so the first nextPos
    // reports the end without touching the buffer.
    if (m_buf->posLeft() == 0) m_posDone = true;
    *doc = d;
    return 0;
}

int CHvkBufferedList::nextPos(int32_t target, int32_t* pos, int32_t* ordinal) {
    if (m_posDone || m_buf->posLeft() == 0) {
        m_posDone = true;
        *pos = HVK_POS_END;
        return -1;
    }
    uint8_t end = 0;
    int32_t p = m_buf->nextPos(target, &end);
    *ordinal = m_buf->ordinal();
    // The end flag arrives together with the last position. That position is still returned with
    // 0, and the next call returns -1.
    if (end) m_posDone = true;
    if (p < HVK_POS_END) {
        *pos = p;
        return 0;
    }
    m_posDone = true;
    *pos = HVK_POS_END;
    return -1;
}

void CHvkPostList::restPos(std::vector<int32_t>* out) {
    int32_t pos = 0, ordinal = 0;
    while (nextPos(0, &pos, &ordinal) == 0) out->push_back(pos);
}

int32_t CHvkPostList::countRest(int64_t limit) {
    int32_t pos = 0, ordinal = 0, below = 0;
    while (nextPos(0, &pos, &ordinal) == 0)
        if (pos < limit) ++below;
    return below;
}

// Counts over the half-open range lo..hi-1 and uses up the document's remaining positions.
// Positions below lo count nowhere, and beyond is added to, not set, so the caller must start it.
// With positions 3, 8 and 12, lo 5 and hi 10, the result is 1 and beyond grows by 1.
int32_t CHvkPostList::countRange(int64_t lo, int64_t hi, int32_t* beyond) {
    int32_t pos = 0, ordinal = 0, in = 0;
    while (nextPos(0, &pos, &ordinal) == 0) {
        if (pos >= hi)
            ++*beyond;
        else if (pos >= lo)
            ++in;
    }
    return in;
}

namespace {

// The list's document doc counted into out[*n], as countDocs keeps it.
template <class List>
void countOne(List* list, int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t* n) {
    HvkDocCount& o = out[*n];
    o.doc = doc;
    // If countRange throws, this slot keeps -1 and *n has not moved, so the document does not look
    // counted.
    o.in = -1;
    o.beyond = 0;
    o.in = list->countRange(lo, hi, &o.beyond);
    ++*n;
    // The slot after the last count is marked with document -1. The caller's array therefore needs
    // max + 1 elements when it enters with *n below max.
    out[*n].doc = -1;
}

}  // namespace

// A list's own steps and counts, one document after another.
int32_t CHvkPostList::countDocs(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                                int32_t* n) {
    // The list must already stand on doc. When the array is full, the returned document has been
    // stepped to but not counted, so a further call can take it as doc. The end is tested before
    // the limit, so a list that ends exactly at max still returns HVK_DOC_END.
    for (;;) {
        countOne(this, doc, lo, hi, out, n);
        int32_t next = HVK_DOC_END;
        if (nextDoc(doc + 1, &next) != 0) return HVK_DOC_END;
        if (*n >= max) return next;
        doc = next;
    }
}

// Each document after the first counted by the buffer, as countRange
// counts it once nextDoc has stepped to it; a step that needs more input
// is finished as nextDoc finishes it.
int32_t CHvkBufferedList::countDocs(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                                    int32_t* n) {
    for (;;) {
        countOne(this, doc, lo, hi, out, n);
        int32_t d = m_buf->countNext(doc, lo, hi, out, max, n);
        // countNext may have counted several documents before it ran out of bytes, so the step
        // resumes after the last one recorded in out, not after doc. Resuming from doc + 1 would
        // name a target already passed.
        const int32_t target = out[*n - 1].doc + 1;
        m_posDone = false;
        while (m_buf->needsMore()) {
            if (!hasMore()) hvk_Throw(HVK_RC_UNEXPECTED, 3271);
            readMore(false);
            d = m_buf->nextDocStarted(target);
        }
        if (d == HVK_DOC_END) return HVK_DOC_END;
        if (m_buf->posLeft() == 0) m_posDone = true;
        if (*n >= max) return d;
        doc = d;
    }
}

int32_t CHvkBufferedList::countRange(int64_t lo, int64_t hi, int32_t* beyond) {
    const int32_t in = !m_posDone && m_buf->posLeft() != 0 ? m_buf->countRange(lo, hi, beyond) : 0;
    // The count has used up the positions, so the document is marked finished and a later nextPos
    // gives the end.
    m_posDone = true;
    return in;
}

int32_t CHvkBufferedList::countRest(int64_t limit) {
    const int32_t below = !m_posDone && m_buf->posLeft() != 0 ? m_buf->countRest(limit) : 0;
    m_posDone = true;
    return below;
}

void CHvkBufferedList::restPos(std::vector<int32_t>* out) {
    if (!m_posDone && m_buf->posLeft() != 0) m_buf->restPos(out);
    m_posDone = true;
}

// Steps an input to its next document and reads further pieces as often as the step needs them. A
// null list stands for an input with nothing behind its buffer; running short there, or on a list
// without more input, throws the caller's errcode, which tells the calling places apart.
int32_t CHvkBufferedList::advance(CHvkBufferedList* list, CHvkPostBuffer* b, int32_t errcode) {
    for (;;) {
        int32_t d = b->nextDoc(0);
        if (!b->needsMore()) return d;
        if (list == nullptr || !list->hasMore()) hvk_Throw(HVK_RC_UNEXPECTED, errcode);
        list->readMore(false);
    }
}

void CHvkBufferedList::growMerge(int32_t n) {
    if (n <= m_mergeCap) return;
    // Rounds up to a multiple of 30: 2 gives 30, 30 stays 30 and 31 gives 60. m_mergeCap is set
    // last, so if one regrow throws, the old capacity still holds for all four arrays.
    int32_t cap = (n + kMergeStep - 1) / kMergeStep * kMergeStep;
    m_inBufs = regrow(m_inBufs, (size_t)cap, 3264);
    m_inLists = regrow(m_inLists, (size_t)cap, 3264);
    m_inDocs = regrow(m_inDocs, (size_t)cap, 3265);
    m_order = regrow(m_order, (size_t)cap, 3272);
    m_mergeCap = cap;
}

void CHvkBufferedList::swapOutput() {
    // Only the pointers change places; the former input buffer stays allocated and serves as
    // output of the next merge, which resets it first.
    CHvkPostBuffer* old = m_buf;
    m_buf = m_out;
    m_out = old;
}

/* A single fully held input that is this list's own buffer, with deletions:
 * the kept runs are copied to the output. Returns false when nothing was dropped. */
bool CHvkBufferedList::filterOwnBuffer() {
    CHvkPostBuffer* in = m_buf;
    CHvkPostBuffer* out = m_out;
    int32_t before = in->docCount();
    // Each round finds a kept document, lets the buffer run on to the next deleted document or the
    // end, and copies the bytes passed as one run. With documents 2, 5, 7, 9 and 7 deleted, the
    // runs are 2..5 and 9..9.
    int32_t d = advance(nullptr, in, 3268);
    while (d != HVK_DOC_END) {
        uint8_t* start = in->cursor();
        int32_t first = d;
        int32_t nd = in->nextDoc(HVK_DOC_END);
        // Entries store the gap to the document before them, so appendRun is given the run's first
        // and last document; the first gap no longer fits once documents in front of it are gone.
        out->appendRun(start, (uint32_t)(in->cursor() - start), first, in->prevDoc());
        if (nd == HVK_DOC_END && !in->deletedFound()) break;
        d = advance(nullptr, in, 3268);
    }
    // An unchanged count means no deletion hit this list. The buffer is rewound and kept, the copy
    // in m_out is abandoned, and m_changed stays as it was, so finish need not write the list
    // again.
    if (in->docCount() == before) {
        in->rewind();
        in->setDeletions(nullptr, 0);
        return false;
    }
    m_changed = true;
    // With no document left the emptied buffer stays in place. m_changed is already set, so finish
    // of a small or medium list gives the slot back.
    if (in->docCount() <= 0) {
        in->reset();
        in->setLastDoc(-1);
        return true;
    }
    out->setDocCount(in->docCount());
    out->setLastDoc(out->prevDoc());
    swapOutput();
    return true;
}

void CHvkBufferedList::merge(CHvkPostList** inputs, int32_t count) {
    // One slot more than count, because a single input is paired with an empty spare at index 1.
    // The inputs must be buffered lists, as the cast below does not check them.
    growMerge(count + 1);
    if (count <= 0) return;
    int32_t n = count;
    for (int32_t i = 0; i < count; ++i) {
        m_inLists[i] = static_cast<CHvkBufferedList*>(inputs[i]);
        m_inBufs[i] = m_inLists[i]->buffer();
    }
    if (count == 1) {
        if (m_spare == nullptr) m_spare = hvk_New<CHvkPostBuffer>(3266);
        m_spare->reset();
        m_inLists[1] = nullptr;
        m_inBufs[1] = m_spare.get();
        n = 2;
        if (m_inBufs[0]->empty() && !m_inLists[0]->hasMore() && m_delCount == 0) return;
    }
    if (m_out == nullptr) m_out = hvk_New<CHvkPostBuffer>(3255).release();
    m_out->reset();

    // A single input held whole needs no merging: the list's own buffer is filtered in place or
    // left alone, and a foreign buffer without deletions is copied, since it stays with its own
    // list. Everything else takes the general path below.
    if (count == 1 && !m_inLists[0]->hasMore()) {
        CHvkPostBuffer* in = m_inBufs[0];
        if (in == m_buf && m_delCount > 0 && in->hasDeletions()) {
            filterOwnBuffer();
            clearDeletions();
            return;
        }
        if (!in->hasDeletions()) {
            if (in == m_buf) return;
            m_out->copyFrom(*in);
            m_changed = true;
            swapOutput();
            clearDeletions();
            return;
        }
    }

    m_changed = true;
    int32_t live = 0;
    // m_inDocs holds each input's current document and m_order[0..live-1] the indexes of inputs
    // not yet at their end, by that document. The loop below relies on this order to find equal
    // documents at the front.
    for (int32_t i = 0; i < n; ++i) {
        m_inDocs[i] = advance(m_inLists[i], m_inBufs[i], 3268);
        if (m_inDocs[i] != HVK_DOC_END) m_order[live++] = i;
    }
    std::stable_sort(m_order, m_order + live,
                     [&](int32_t a, int32_t b) { return m_inDocs[a] < m_inDocs[b]; });

    CHvkPostBuffer* out = m_out;
    auto place = [&](int32_t i, int32_t from) {
        // Re-inserts input i into m_order[from..live): a short probe, then binary search.
        int32_t d = m_inDocs[i];
        int32_t pos = from;
        // Up to nine slots are compared one by one; only if all of them hold documents not above d
        // does the search turn binary. Both ways put the input behind those already on the same
        // document.
        int32_t probe = std::min(live, from + 9);
        while (pos < probe && m_inDocs[m_order[pos]] <= d) ++pos;
        if (pos == probe && pos < live)
            pos = (int32_t)(std::upper_bound(m_order + pos, m_order + live, d,
                                             [&](int32_t v, int32_t x) { return v < m_inDocs[x]; }) -
                            m_order);
        memmove(m_order + pos + 1, m_order + pos, (size_t)(live - pos) * sizeof(int32_t));
        m_order[pos] = i;
        ++live;
    };

    // Each round handles the smallest current document. If several inputs hold it, their entries
    // are combined into one; if only one does, all its entries below the next input's document are
    // copied at once.
    while (live > 0) {
        int32_t i0 = m_order[0];
        int32_t d = m_inDocs[i0];
        int32_t k = 1;
        while (k < live && m_inDocs[m_order[k]] == d) ++k;
        if (k >= 2) {
            out->combine(m_inBufs, k, d, m_order);
            // The indexes of the combined inputs are set aside before the front of m_order is
            // closed, because place shifts and overwrites that array while the loop is still going
            // through them. Up to 64 fit on the stack.
            int32_t taken[64];
            HvkMallocPtr<int32_t> more;
            int32_t* adv = taken;
            if (k > 64) {
                more.reset(static_cast<int32_t*>(malloc((size_t)k * sizeof(int32_t))));
                if (more == nullptr) hvk_Throw(HVK_RC_MEMORY, 3272);
                adv = more.get();
            }
            memcpy(adv, m_order, (size_t)k * sizeof(int32_t));
            memmove(m_order, m_order + k, (size_t)(live - k) * sizeof(int32_t));
            live -= k;
            for (int32_t j = 0; j < k; ++j) {
                int32_t i = adv[j];
                m_inDocs[i] = advance(m_inLists[i], m_inBufs[i], 3261);
                if (m_inDocs[i] != HVK_DOC_END) place(i, 0);
            }
            writeBuffer(out);
            continue;
        }
        CHvkPostBuffer* in = m_inBufs[i0];
        CHvkBufferedList* list = m_inLists[i0];
        // With one input on 4 and the next on 9, limit is 9 and the first input may hand over its
        // entries for 4..8 without comparison. The last live input has no bound but the end.
        int32_t limit = live > 1 ? m_inDocs[m_order[1]] : HVK_DOC_END;
        // An input whose document count is 0 gives no usable last document. UINT32_MAX makes the
        // test below fail towards the run copy, which checks each document.
        uint32_t last = in->docCount() == 0 ? UINT32_MAX : (uint32_t)in->lastDoc();
        memmove(m_order, m_order + 1, (size_t)(live - 1) * sizeof(int32_t));
        --live;
        // The bulk copy is allowed only if the input ends before limit and has no deletions, since
        // it decodes nothing and would carry deleted documents along.
        if (last >= (uint32_t)limit || in->hasDeletions()) {
            // Copy the entries below the next input's document as runs.
            int32_t first = d;
            for (;;) {
                uint8_t* start = in->cursor();
                (void)in->nextDoc(limit);
                if (in->cursor() > start)
                    out->appendRun(start, (uint32_t)(in->cursor() - start), first, in->prevDoc());
                // The run so far is already in the output, so the bytes may be replaced by the
                // next piece. A new run begins at that piece's first document, unless that is the
                // end or no longer below limit.
                if (in->needsMore()) {
                    if (list == nullptr || !list->hasMore()) hvk_Throw(HVK_RC_UNEXPECTED, 3270);
                    list->readMore(false);
                    first = advance(list, in, 3270);
                    if (first == HVK_DOC_END || first >= limit) break;
                    continue;
                }
                // A deleted document also ends the run. The flag is cleared so that the advance
                // below can go on; entries still under limit come up again in a later round of the
                // outer loop.
                if (in->deletedFound()) in->clearDeletedFound();
                break;
            }
            m_inDocs[i0] = advance(list, in, 3270);
            if (m_inDocs[i0] != HVK_DOC_END) place(i0, 0);
        } else {
            // The rest lies before every other input: one run, then the
            // further pieces unchanged.
            out->appendRun(in->cursor(), in->unread(), d, in->lastDoc());
            // Only the first run needs its leading gap adjusted; later pieces follow their own
            // predecessors, so their bytes stay valid as they are. They may even break inside an
            // entry, because the next piece is appended right behind.
            in->consumeAll();
            while (list != nullptr && list->hasMore()) {
                list->readMore(true);
                out->appendRaw(in->cursor(), in->unread());
                in->consumeAll();
                writeBuffer(out);
            }
            // appendRaw sees bytes, not documents, so the output is told the last one here; the
            // gap of the next input's first entry is reckoned from it.
            out->setPrevDoc(in->lastDoc());
            m_inDocs[i0] = HVK_DOC_END;
        }
    }
    // The inputs' counts are read only now, after the loop, when the deletions met on the way have
    // been taken off them.
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) total += m_inBufs[i]->docCount();
    out->setDocCount((int32_t)total);
    out->setLastDoc(total > 0 ? out->prevDoc() : -1);
    swapOutput();
    clearDeletions();
    m_buf->setDeletions(nullptr, 0);
}

/* ---- CHvkSmallList ---- */

uint64_t CHvkSmallList::reset() {
    m_buf->reset();
    clearDeletions();
    m_desc = HvkListDesc{};
    // Without an address the next store writes a new slot instead of rewriting one. The slot named
    // by the former descriptor is not freed here.
    m_desc.address = HVK_NO_ADDRESS;
    m_desc.kind = (uint8_t)kind();
    m_desc.lastDoc = -1;
    m_buf->setLastDoc(-1);
    m_storedSize = 0;
    m_changed = false;
    m_posDone = false;
    return 0;
}

uint64_t CHvkSmallList::open(HvkListDesc& d) {
    m_desc = d;
    m_buf->reset();
    clearDeletions();
    m_posDone = false;
    uint64_t size = hvk_DescSize(d);
    // Tested before any room is made, so a damaged size cannot lead to an oversized read.
    if (size > HVK_SLOT_MAX || d.docCount < 0) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DESC_DAMAGED);
    if (size > 0) {
        uint8_t* at = m_buf->makeRoom((uint32_t)size);
        m_sb->readSlot(d, at);
    }
    m_storedSize = size;
    m_buf->setDocCount(d.docCount);
    m_buf->setLastDoc(d.lastDoc);
    m_changed = false;
    return size;
}

void CHvkSmallList::store(HvkListDesc& d, const uint8_t* bytes, uint32_t size) {
    // m_desc still describes the slot as it is stored and decides between a first write and a
    // rewrite; d carries the new size. finish copies d back to m_desc once count and last document
    // are filled in.
    d = m_desc;
    d.size = size;
    d.sizeHigh = 0;
    if (m_desc.address == HVK_NO_ADDRESS || hvk_DescSize(m_desc) == 0)
        m_sb->writeSlot(d, bytes);
    else
        m_sb->rewriteSlot(d, bytes);
}

void CHvkSmallList::finish(HvkListDesc& d) {
    if (!m_changed) {
        d = m_desc;
        return;
    }
    int32_t count = m_buf->docCount();
    if (m_buf->held() > 0) {
        store(d, m_buf->bytes(), m_buf->held());
    } else {
        // An emptied list gives up its slot, and the descriptor loses its address so that nobody
        // reads the freed place.
        release(m_desc);
        d = m_desc;
        d.address = HVK_NO_ADDRESS;
        d.blkOffset = 0;
        hvk_DescSetSize(d, 0);
        count = 0;
    }
    d.docCount = count;
    d.lastDoc = count > 0 ? m_buf->lastDoc() : -1;
    d.kind = (uint8_t)kind();
    m_desc = d;
    m_storedSize = hvk_DescSize(d);
    m_changed = false;
}

void CHvkSmallList::release(const HvkListDesc& d) {
    if (d.address != HVK_NO_ADDRESS) m_sb->freeSlot(d);
}

/* ---- CHvkMediumList ---- */

CHvkMediumList::CHvkMediumList(CHvkSbFile* sb) : CHvkSmallList(sb) {
    m_area = static_cast<uint8_t*>(malloc(HVK_MEDIUM_AREA));
    if (m_area == nullptr) hvk_Throw(HVK_RC_MEMORY, 3255);
    // The base constructor cannot reach this class's reset, so it is called here to set the medium
    // kind in the descriptor.
    reset();
}

CHvkMediumList::~CHvkMediumList() { free(m_area); }

uint64_t CHvkMediumList::reset() {
    CHvkSmallList::reset();
    m_desc.kind = HVK_LIST_MEDIUM;
    return 0;
}

uint64_t CHvkMediumList::open(HvkListDesc& d) {
    m_desc = d;
    m_buf->reset();
    clearDeletions();
    m_posDone = false;
    uint64_t size = hvk_DescSize(d);
    // A medium slot starts with a two-byte count, so a size of 1 cannot be valid; 0 is an empty
    // list without a slot.
    if (size > HVK_SLOT_MAX || (size > 0 && size < 2) || d.docCount < 0)
        hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DESC_DAMAGED);
    uint32_t entries = 0;
    if (size > 0) {
        m_sb->readSlot(d, m_area);
        uint32_t n = hvk_GetBE16(m_area);
        // The slot holds the count n, n skip records of 6 bytes, then the entries. With n = 3 and
        // a size of 120, the table takes 20 bytes and 100 bytes of entries follow.
        uint32_t table = 6 * n + 2;
        if (table > size) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_LIST_DAMAGED);
        m_buf->loadSkipTable(n, m_area + 2);
        entries = (uint32_t)size - table;
        if (entries) memcpy(m_buf->makeRoom(entries), m_area + table, entries);
    }
    // The caller's descriptor now gives the entry bytes alone, while m_desc, copied at the start,
    // keeps the whole slot size, which finish returns for an unchanged list and store consults.
    hvk_DescSetSize(d, entries);
    m_storedSize = entries;
    m_buf->setDocCount(d.docCount);
    m_buf->setLastDoc(d.lastDoc);
    m_changed = false;
    return entries;
}

void CHvkMediumList::finish(HvkListDesc& d) {
    if (!m_changed) {
        d = m_desc;
        return;
    }
    int32_t count = m_buf->docCount();
    if (m_buf->held() > 0) {
        uint32_t tsize;
        const uint8_t* table = m_buf->buildSkipTable(&tsize);
        uint64_t total = (uint64_t)tsize + m_buf->held();
        // Must come before the copies, which write table and entries into the fixed work area.
        if (total > HVK_SLOT_MAX) hvk_Throw(HVK_RC_UNEXPECTED, 3103);
        memcpy(m_area, table, tsize);
        memcpy(m_area + tsize, m_buf->bytes(), m_buf->held());
        store(d, m_area, (uint32_t)total);
    } else {
        release(m_desc);
        d = m_desc;
        d.address = HVK_NO_ADDRESS;
        d.blkOffset = 0;
        hvk_DescSetSize(d, 0);
        count = 0;
    }
    d.docCount = count;
    d.lastDoc = count > 0 ? m_buf->lastDoc() : -1;
    d.kind = HVK_LIST_MEDIUM;
    m_desc = d;
    m_storedSize = hvk_DescSize(d);
    m_changed = false;
}

/* ---- CHvkSeqList ---- */

uint64_t CHvkSeqList::reset() {
    uint64_t written = m_written;
    // The next list starts right behind the one just written: start 100 and 40 bytes written give
    // start 140, and 40 is returned.
    m_start += m_written;
    m_written = 0;
    m_buf->reset();
    m_buf->setLastDoc(-1);
    clearDeletions();
    m_toRead = 0;
    m_storedSize = 0;
    m_changed = false;
    m_posDone = false;
    m_readOnly = false;
    return written;
}

uint64_t CHvkSeqList::open(HvkListDesc& d) {
    m_readPos = hvk_DescOffset(d);
    m_hasReadPos = true;
    // Each pull now seeks to m_readPos first, so other users of the file may move its position
    // between reads.
    m_seek = true;
    openAt(d);
    // Set after openAt, which clears the flag. It makes finish return at once and leave the
    // descriptor alone.
    m_readOnly = true;
    return hvk_DescSize(d);
}

void CHvkSeqList::openAt(const HvkListDesc& d) {
    m_buf->reset();
    clearDeletions();
    m_written = 0;
    m_posDone = false;
    m_toRead = 0;
    if (d.docCount < 0) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_DESC_DAMAGED);
    uint64_t size = hvk_DescSize(d);
    if (size > 0) {
        m_toRead = size;
        readMore(false);
    }
    m_buf->setDocCount(d.docCount);
    m_buf->setLastDoc(d.lastDoc);
    m_storedSize = size;
    m_changed = false;
    m_readOnly = false;
}

void CHvkSeqList::pull(uint8_t* dst, uint32_t n) {
    if (m_file == nullptr) hvk_Throw(HVK_RC_READ, 3353);
    if (m_seek) m_file->seek((int64_t)m_readPos, 0);
    m_file->read(dst, n);
    m_readPos += n;
}

void CHvkSeqList::readMore(bool raw) {
    if (m_toRead == 0) return;
    uint32_t unread = m_buf->unread();
    // Reads what is missing to a full piece: with pieces of 1000 bytes and 300 unread, 700. If the
    // unread bytes already fill a piece, a whole further one is read, so a long entry cannot stall
    // the loop.
    uint32_t room = pieceSize() > unread ? pieceSize() - unread : pieceSize();
    uint32_t piece = (uint32_t)std::min<uint64_t>(m_toRead, room);
    uint8_t* at = m_buf->makeRoom(piece);
    pull(at, piece);
    m_toRead -= piece;
    if (m_toRead > 0) {
        m_buf->setMoreInput(true);
        // The piece may cut its last entry, so the missing bytes are fetched at once and the
        // buffer ends on a whole entry. A raw read skips this, as its bytes are only passed on. A
        // shortfall larger than the rest of the list is damage.
        if (!raw) {
            uint32_t missing = 0;
            uint8_t* rest = m_buf->entryShortfall(&missing);
            if (rest != nullptr) {
                if (missing > m_toRead) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SEQ_ENTRY);
                pull(rest, missing);
                m_toRead -= missing;
            }
        }
    }
    if (m_toRead == 0) m_buf->setMoreInput(false);
}

void CHvkSeqList::writeBuffer(CHvkPostBuffer* b) {
    uint32_t n = b->held();
    if (n == 0) return;
    if (m_written + n > HVK_SEQ_SIZE_MAX) hvk_Throw(HVK_RC_KEY_PATTERNS, 3267);
    if (m_file == nullptr) hvk_Throw(HVK_RC_WRITE, 3354);
    m_file->write(b->bytes(), n);
    m_written += n;
    // The written bytes leave the buffer, so held counts only new ones and a second call does not
    // write them again.
    b->dropBytes();
}

void CHvkSeqList::finish(HvkListDesc& d) {
    if (m_readOnly) return;
    int32_t count = m_buf->docCount();
    writeBuffer(m_buf);
    d = HvkListDesc{};
    d.docCount = count;
    d.lastDoc = count > 0 ? m_buf->lastDoc() : -1;
    d.kind = HVK_LIST_SEQ;
    hvk_DescSetOffset(d, m_start);
    hvk_DescSetSize(d, m_written);
    m_storedSize = m_written;
    m_changed = false;
}

/* ---- held lists ---- */

std::shared_ptr<HvkHeldList> hvk_HeldListMake(std::vector<uint8_t>&& bytes) {
    // Checks and indexes the whole list once. Damaged bytes and lack of memory both give null
    // instead of an exception, and the caller's vector may have been emptied by then.
    std::shared_ptr<HvkHeldList> h;
    try {
        h = std::make_shared<HvkHeldList>();
        h->bytes = std::move(bytes);
        const uint8_t* const b = h->bytes.data();
        const uint8_t* const e = b + h->bytes.size();
        const uint8_t* p = b;
        // Starting at -1, a first gap of 1 means document 0, and a following gap of 3 document 3.
        // The 64-bit sum cannot wrap before it is compared with HVK_DOC_MAX.
        int64_t prev = -1;
        uint32_t entries = 0;
        while (p < e) {
            uint32_t gap, len;
            const size_t avail = (size_t)(e - p);
            const int hdr = hvk_GetHeader(p, avail, &gap, &len);
            if (hdr == 0 || (uint64_t)hdr + len > avail) return nullptr;
            prev += gap;
            if (prev > HVK_DOC_MAX) return nullptr;
            // The entry's positions, as a reader decodes and clamps them.
            const uint8_t* q = p + hdr;
            const uint8_t* const qe = q + len;
            int64_t pos = 0;
            uint32_t n = 0;
            bool zero = false;
            while (q < qe) {
                const int cl = hvk_PosCodeLen(*q);
                if (cl > qe - q) return nullptr;
                pos += hvk_GetPos(q, cl);
                if (pos >= HVK_POS_END) pos = HVK_POS_END - 1;
                if (n++ == 0) zero = pos == 0;
                q += cl;
            }
            p += hdr + len;
            // p already stands behind the entry, so the offset kept is the entry's end. Beside it
            // go the document, the number of positions with a flag for a first position of 0, and
            // the last position.
            h->entries.push_back(HvkHeldEntry{(uint32_t)prev, (uint32_t)(p - b),
                                              n | (zero ? HVK_HELD_FIRST_ZERO : 0), (uint32_t)pos});
            // After each full group of entries a jump point pairs the document just passed with
            // the offset of the entry that follows. None is made at the end of the list, where no
            // entry follows.
            if (++entries % HVK_HELD_JUMP_EVERY == 0 && p < e) {
                h->docs.push_back((uint32_t)prev);
                h->offs.push_back((uint32_t)(p - b));
            }
        }
        h->docs.shrink_to_fit();
        h->offs.shrink_to_fit();
        h->entries.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return h;
}

CHvkHeldListReader::CHvkHeldListReader(std::shared_ptr<const HvkHeldList> held, const HvkListDesc& d)
    : CHvkBufferedList(CHvkPostBuffer::NoBytes{}), m_held(std::move(held)) {
    HvkListDesc copy = d;
    open(copy);
}

uint64_t CHvkHeldListReader::open(HvkListDesc& d) {
    clearDeletions();
    m_posDone = false;
    // The buffer works on the held bytes and index arrays without copying them; m_held shares
    // their ownership and so keeps them alive for this reader. The descriptor supplies only the
    // document count and last document.
    m_buf->borrow(m_held->bytes.data(), (uint32_t)m_held->bytes.size(), m_held->docs.data(),
                  m_held->offs.data(), (uint32_t)m_held->docs.size(), m_held->entries.data(),
                  (uint32_t)m_held->entries.size());
    m_buf->setDocCount(d.docCount);
    m_buf->setLastDoc(d.lastDoc);
    m_storedSize = m_held->bytes.size();
    m_changed = false;
    return m_storedSize;
}

/* ---- CHvkWindowSeqList ---- */

void CHvkWindowSeqList::setWindow(uint32_t size, uint8_t* window) {
    m_win = window;
    // A null window gets size 0, which sends pull to the plain file read.
    m_winSize = window != nullptr ? size : 0;
    m_winOff = m_winValid = 0;
}

void CHvkWindowSeqList::setFile(CHvkFile* file) {
    m_file = file;
    if (m_file != nullptr) {
        // New lists go behind what the file already holds, so the start offset is the file's
        // present end.
        m_file->seek(0, 2);
        m_start = (uint64_t)m_file->tell();
        m_written = 0;
    }
}

void CHvkWindowSeqList::openAt(const HvkListDesc& d) {
    // Only the first list takes its place from the descriptor. Later ones go on where the last
    // read stopped, so lists must be read whole and in the order they lie in the file.
    if (!m_hasReadPos) {
        m_readPos = hvk_DescOffset(d);
        m_hasReadPos = true;
    }
    CHvkSeqList::openAt(d);
}

void CHvkWindowSeqList::pull(uint8_t* dst, uint32_t n) {
    if (m_win == nullptr || m_winSize == 0) {
        CHvkSeqList::pull(dst, n);
        return;
    }
    // The window's unread bytes are m_winOff..m_winValid-1, and m_beyond counts those still to
    // come from the file. With a window of 100 and 30 unread, a request for 50 moves the 30 to the
    // front and reads up to 70 more; one for 120 takes the 30 and reads 90 directly.
    uint32_t have = m_winValid - m_winOff;
    if (have < n) {
        if (n > m_winSize) {
            // Larger than the window: what it holds, then straight from the file.
            memcpy(dst, m_win + m_winOff, have);
            m_winOff = m_winValid = 0;
            uint32_t direct = n - have;
            if (direct > m_beyond) hvk_Throw(HVK_RC_EOF, 3353);
            m_file->read(dst + have, direct);
            m_beyond -= direct;
            m_readPos += n;
            return;
        }
        memmove(m_win, m_win + m_winOff, have);
        m_winOff = 0;
        m_winValid = have;
        uint32_t fill = (uint32_t)std::min<uint64_t>(m_winSize - have, m_beyond);
        if (fill > 0) {
            if (m_file == nullptr) hvk_Throw(HVK_RC_READ, 3353);
            m_file->read(m_win + have, fill);
            m_beyond -= fill;
            m_winValid += fill;
        }
        if (m_winValid < n) hvk_Throw(HVK_RC_EOF, 3353);
    }
    memcpy(dst, m_win + m_winOff, n);
    m_winOff += n;
    // Counts the bytes handed out, not those read ahead into the window, so it stays the list
    // position while the file itself stands further on.
    m_readPos += n;
}
