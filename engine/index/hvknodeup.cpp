/* B-tree node updates: inserting posting entries into leaves with splits,
 * deleting documents, and the branch side (taking in split children,
 * splitting, merging and rebalancing underfull children). */
#include <stdlib.h>
#include <string.h>

#include "hvknode.h"
#include "hvkown.h"

namespace {

// Cursors keep a pointer to the count of bytes used, so this zero has static storage. A cursor
// pointed here stays valid after the insert that used it has returned.
const int32_t s_noBytes = 0;

/* Below this much free space a leaf takes no piece of an entry: a header,
 * a first position and one more code must fit. */
const int32_t kMinPiece = 32;

// The comparison is unsigned, so -1 (no document) sorts above every real number: docBelow(5, -1)
// is true and docBelow(-1, 5) is false.
inline bool docBelow(int32_t a, int32_t b) { return (uint32_t)a < (uint32_t)b; }

/* On every way out of an insert: the input's budget no longer points at the
 * insert's own count. */
class BudgetReset {
public:
    BudgetReset(CHvkLeafCursor* input, int32_t cap) : m_input(input), m_cap(cap) {}
    BudgetReset(const BudgetReset&) = delete;
    BudgetReset& operator=(const BudgetReset&) = delete;
    ~BudgetReset() { m_input->setBudget(m_cap, &s_noBytes); }

private:
    CHvkLeafCursor* m_input;
    int32_t m_cap;
};
}  // namespace

/* One leaf being filled during an insert. */
struct CHvkLeaf::Target {
    CHvkLeaf* leaf = nullptr;
    // Last document written here, the base of the next gap. It starts at -1, so document 0 as
    // first entry gets gap 1.
    int32_t prev = -1;
    bool headSet = false;
    uint8_t headContinued = 0;
    int32_t headPrior = 0;
    // The last entry written was cut and goes on in the next leaf.
    bool tailCut = false;
    // The last entry written is also the last one of the old leaf, so the old leaf's continues
    // flag applies to it.
    bool tailOldLast = false;
    bool tookNew = false;

    // Codes the gap from prev, so entries must arrive in ascending document order; a negative gap
    // throws. Only the header's own size is checked here, as putBytes checks the payload.
    void putHeader(int32_t doc, uint32_t len) {
        int64_t g = (int64_t)doc - prev;
        if (g < 0 || g > UINT32_MAX) hvk_Throw(HVK_RC_UNEXPECTED, 6345);
        uint32_t gap = (uint32_t)g;
        int h = hvk_HeaderSize(gap, len);
        if (leaf->m_poslen + h > leaf->m_leafCap) hvk_Throw(HVK_RC_UNEXPECTED, 6345);
        hvk_PutHeader(leaf->m_entries + leaf->m_poslen, gap, len);
        leaf->m_poslen += h;
    }
    void putBytes(const uint8_t* p, uint32_t n) {
        if ((int64_t)leaf->m_poslen + n > leaf->m_leafCap) hvk_Throw(HVK_RC_UNEXPECTED, 6350);
        if (n) memmove(leaf->m_entries + leaf->m_poslen, p, n);
        leaf->m_poslen += (int32_t)n;
    }
    // The size of a position code is known only once it is coded, so it goes through a buffer and
    // putBytes can check the room before the image is touched.
    void putPos(uint32_t v) {
        uint8_t tmp[5];
        uint8_t* e = hvk_PutPos(tmp, v);
        putBytes(tmp, (uint32_t)(e - tmp));
    }
    // Only the first call per target counts. Callers can therefore call it before each write, and
    // the state kept is that of the leaf's first entry.
    void noteHead(uint8_t continued, int32_t prior) {
        if (headSet) return;
        headSet = true;
        headContinued = continued;
        headPrior = prior;
    }
};

// Merges the leaf's old entries with the input in document order, filling this leaf and at most
// one new right sibling. What does not fit stays in the input, and nextKey says where the next
// call goes on.
int32_t CHvkLeaf::InsertDocs(HvkNodeKey key, HvkNodeKey* nextKey, int32_t bound, CHvkLeafCursor* input,
                             HvkNodeSplit* split, int32_t countNew, int32_t* status) {
    (void)key;
    // The members are overwritten for this leaf before the sibling's flags are worked out, so the
    // old values are kept here.
    const uint8_t rcContinued = m_continued, rcContinue = m_continue;
    const int32_t rcPrior = m_prior;
    const uint8_t srcContinued = m_srcContinued;
    const int32_t srcPrior = m_srcPrior;
    // A merge source holds for one call only. Left set, it would mark the first entry of a later,
    // ordinary insert as a continuation.
    m_srcContinued = 0;
    m_srcPrior = 0;
    const int32_t cap = m_leafCap;
    const int32_t limitBound = bound == -1 ? INT32_MAX : bound;
    // This may move the image, so it comes before anything is read through m_entries.
    MakeWritable();
    // The leaf's old entries, read from a copy while the image is rewritten.
    HvkMallocPtr<uint8_t> copy(static_cast<uint8_t*>(malloc(blockSize())));
    if (copy == nullptr) hvk_Throw(HVK_RC_MEMORY, 6339);

    // Bytes filled in the current target. Both cursors see it through their budget pointer, so
    // each write must bring it up to date before the next take.
    int32_t used = 0;
    std::unique_ptr<CHvkLeafCursor> oldCursor;
    Target lt, st;
    lt.leaf = this;
    Target* T = &lt;
    bool didSplit = false, restStart = false, needSplit = false;
    int32_t oldLen = 0, oldFirstEnd = 0;
    CHvkLeafCursor* old = nullptr;
    const uint32_t inputLen = input->bytesLeft();

    // A null cursor counts as done; that covers the call that only continues a cut entry and the
    // time after moveAllOld.
    auto oldDone = [&]() { return old == nullptr || (old->bytesLeft() == 0 && old->atEntryStart()); };
    auto startSibling = [&]() {
        st.leaf = newSibling();
        T = &st;
        used = 0;
        didSplit = true;
    };
    // Whole entries of c as one run, the first gap coded again.
    auto takeRun = [&](CHvkLeafCursor* c, int32_t limit, int32_t extra, int32_t* num) {
        // These three are read before takeEntries moves the cursor. The document before the run is
        // needed to turn the run's first gap back into a document number.
        int32_t prevBefore = c->doc();
        bool oldAtStart = c == old && old->bytesLeft() == (uint32_t)oldLen;
        bool inAtStart = c == input && srcContinued && input->bytesLeft() == inputLen;
        int32_t lastDoc;
        uint32_t lastLen;
        *num = 0;
        int32_t r = c->takeEntries(limit, extra, &lastDoc, &lastLen, num);
        if (*num > 0) {
            const uint8_t* rs = c->runStart();
            uint32_t n = (uint32_t)(c->runEnd() - rs);
            uint32_t gap, len;
            int h = hvk_GetHeader(rs, n, &gap, &len);
            if (h == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
            if (inAtStart)
                T->noteHead(1, srcPrior);
            else
                T->noteHead(oldAtStart ? rcContinued : 0, oldAtStart ? rcPrior : 0);
            // Only the first gap depends on what stands before it. With 10 before the run and gap
            // 3 the document is 13; if the target ends at 11, it is coded as 2. The later gaps are
            // relative within the run and are copied unchanged.
            T->putHeader((int32_t)((int64_t)prevBefore + gap), len);
            T->putBytes(rs + h, n - (uint32_t)h);
            T->prev = c->doc();
            T->tailCut = false;
            T->tailOldLast = c == old && oldDone();
            if (c == input) T->tookNew = true;
            used = T->leaf->m_poslen;
        }
        return r;
    };
    // The part of the current entry of c that fits (the entry may be cut).
    auto takePiece = [&](CHvkLeafCursor* c) {
        // With a capacity of 1000 and 970 used, 30 bytes are free and the leaf counts as full
        // without the cursor moving.
        if (cap - used < kMinPiece) return (int32_t)HVK_TAKE_FULL;
        bool mid = !c->atEntryStart();
        int32_t ordBefore = c->ordinal();
        bool oldAtStart = c == old && old->bytesLeft() == (uint32_t)oldLen;
        // Inside the first old entry of a continued leaf the cursor's ordinal counts from this
        // leaf's piece only, so the positions in earlier leaves are added: 40 earlier and 10 read
        // here give a prior of 50.
        bool inOldFirst = c == old && (int32_t)(oldLen - old->bytesLeft()) < oldFirstEnd;
        bool inAtStart = c == input && srcContinued && input->bytesLeft() == inputLen;
        int32_t r = c->takePositions();
        if (r == HVK_TAKE_EXHAUSTED) return r;
        if (inAtStart)
            T->noteHead(1, srcPrior);
        else if (mid)
            T->noteHead(1, ordBefore + (inOldFirst && rcContinued ? rcPrior : 0));
        else
            T->noteHead(oldAtStart ? rcContinued : 0, oldAtStart ? rcPrior : 0);
        // Each piece is a complete entry with its own header and first position, so it can be read
        // without the leaf before it.
        int32_t fp = c->runFirstPos();
        uint32_t rest = (uint32_t)(c->runEnd() - c->runStart());
        T->putHeader(c->doc(), (uint32_t)hvk_PosCodeSize((uint32_t)fp) + rest);
        T->putPos((uint32_t)fp);
        T->putBytes(c->runStart(), rest);
        T->prev = c->doc();
        T->tailCut = r == HVK_TAKE_SPLIT;
        T->tailOldLast = c == old && oldDone();
        if (c == input) {
            T->tookNew = true;
            // A document is counted when its last piece is written. A cut entry is left to the
            // call that writes its end, so it is counted once.
            if (r != HVK_TAKE_SPLIT && countNew) ++m_root->docCount;
        }
        used = T->leaf->m_poslen;
        return r;
    };
    // Every remaining old entry into the current target, as they stand.
    auto moveAllOld = [&]() {
        if (oldDone()) return;
        // The bytes are copied as whole entries behind one new header, which works only from an
        // entry boundary.
        if (!old->atEntryStart()) hvk_Throw(HVK_RC_UNEXPECTED, 6304);
        uint32_t off = (uint32_t)oldLen - old->bytesLeft();
        const uint8_t* p = copy.get() + off;
        uint32_t n = old->bytesLeft();
        uint32_t gap, len;
        int h = hvk_GetHeader(p, n, &gap, &len);
        if (h == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6210);
        bool atStart = off == 0;
        T->noteHead(atStart ? rcContinued : 0, atStart ? rcPrior : 0);
        T->putHeader((int32_t)((int64_t)old->doc() + gap), len);
        T->putBytes(p + h, n - (uint32_t)h);
        T->tailCut = false;
        T->tailOldLast = true;
        used = T->leaf->m_poslen;
        oldCursor.reset();
        old = nullptr;
    };

    // Declared after used, so it is destroyed first, also when something throws, and the input
    // never points at a dead local.
    BudgetReset budgetReset(input, cap);

    if (!input->atEntryStart()) {
        // The rest of an entry cut by the previous call begins a new leaf.
        restStart = true;
        startSibling();
        input->setBudget(cap, &used);
        takePiece(input);
    } else {
        // The old entries must be copied before m_poslen is reset, since the merge writes this
        // leaf again from its start.
        oldLen = m_poslen;
        memcpy(copy.get(), m_entries, (size_t)oldLen);
        if (oldLen > 0) {
            uint32_t gap, len;
            int h = hvk_GetHeader(copy.get(), (size_t)oldLen, &gap, &len);
            if (h == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
            // Offset in the copy where the first old entry ends; takePiece uses it to tell whether
            // the prior count applies.
            oldFirstEnd = h + (int32_t)len;
        }
        oldCursor = hvk_New<CHvkLeafCursor>(6337, copy.get(), (uint32_t)oldLen, -1, false, cap, &used);
        old = oldCursor.get();
        m_poslen = 0;
        m_first = 0;
        m_last = -1;
        input->setBudget(cap, &used);
        // Each round takes from the side with the lower next document. The loop ends when neither
        // side has anything left below the bound, or when the sibling can take no more.
        for (;;) {
            uint32_t oPay = 0, nPay = 0;
            int32_t oDoc = oldDone() ? -1 : old->peek(&oPay);
            int32_t nDoc = input->peek(&nPay);
            bool oLeft = oDoc != -1;
            bool nLeft = nDoc != -1 && docBelow(nDoc, limitBound);
            if (!oLeft && !nLeft) break;
            // A full leaf splits only when something is left to go on with.
            if (needSplit) {
                needSplit = false;
                startSibling();
            }
            bool inSib = T == &st;
            int32_t r;
            if (oLeft && nLeft && oDoc == nDoc) {
                if (inSib || !old->atEntryStart() || !input->atEntryStart())
                    hvk_Throw(HVK_RC_UNEXPECTED, 6341);
                // A document counted as new must not be in the leaf already, or docCount would be
                // one too high.
                if (countNew) hvk_Throw(HVK_RC_UNEXPECTED, 6338);
                // One entry: the old positions, then the new ones.
                bool oldAtStart = old->bytesLeft() == (uint32_t)oldLen;
                const uint8_t *os, *ns;
                uint32_t ol, nl;
                int32_t of, oL, nf, nL;
                old->takeFirstEntry(&os, &ol, &of, &oL);
                input->takeFirstEntry(&ns, &nl, &nf, &nL);
                // The new positions must follow the old ones. With old positions 4 and 9 and new
                // ones 15 and 20, the 15 is coded again as the difference 6 and the other codes
                // are copied as they are.
                if (nf < oL) hvk_Throw(HVK_RC_UNEXPECTED, 3303);
                uint32_t diff = (uint32_t)(nf - oL);
                uint32_t len =
                    (uint32_t)hvk_PosCodeSize((uint32_t)of) + ol + (uint32_t)hvk_PosCodeSize(diff) + nl;
                T->noteHead(oldAtStart ? rcContinued : 0, oldAtStart ? rcPrior : 0);
                T->putHeader(oDoc, len);
                T->putPos((uint32_t)of);
                T->putBytes(os, ol);
                T->putPos(diff);
                T->putBytes(ns, nl);
                T->prev = oDoc;
                T->tailCut = false;
                T->tailOldLast = oldDone();
                T->tookNew = true;
                used = T->leaf->m_poslen;
                continue;
            }
            bool fromOld = oLeft && (!nLeft || docBelow(oDoc, nDoc));
            if (fromOld) {
                // The run stops at the other side's next document, which keeps the merged entries
                // in order.
                int32_t limit = nLeft ? nDoc : INT32_MAX;
                int32_t num = 0;
                r = HVK_TAKE_NOTHING;
                // A run can start only at an entry boundary. In the middle of an entry, or when no
                // whole entry can be taken, a piece is tried instead.
                if (old->atEntryStart()) r = takeRun(old, limit, 0, &num);
                if (r == HVK_TAKE_NOTHING) r = takePiece(old);
                // There is no third leaf, so an old entry that does not fit into the sibling is an
                // error.
                if (inSib && (r == HVK_TAKE_SPLIT || r == HVK_TAKE_FULL) && !oldDone())
                    hvk_Throw(HVK_RC_UNEXPECTED, 6304);
            } else {
                if (oLeft) {
                    int64_t oRem = old->bytesLeft();
                    int64_t freeB = cap - used;
                    // Compares the old rest with the room left in both leaves. With capacity 1000,
                    // 600 used and a new payload of 900, it is 400 + 1000 - 900 - 80 = 420, so an
                    // old rest of 450 moves on at once.
                    if (!inSib && freeB + cap - (int64_t)nPay - 80 < oRem) {
                        // The new entry and the rest of the leaf cannot share two leaves:
                        // the old rest moves on, the new entry waits for the next call.
                        startSibling();
                        moveAllOld();
                        break;
                    }
                    // In the sibling only its own free room counts: with 700 free and a payload of
                    // 200, 420 remain, too few for an old rest of 450.
                    if (inSib && freeB - (int64_t)nPay - 80 < oRem) {
                        moveAllOld();
                        break;
                    }
                }
                int32_t limit = limitBound;
                if (oLeft && docBelow(oDoc, limit)) limit = oDoc;
                // The old rest has to end up in the sibling too, so its size is passed along with
                // the limit: 450 bytes left give 550.
                int32_t extra = inSib && oLeft ? (int32_t)old->bytesLeft() + 100 : 0;
                int32_t num = 0;
                r = HVK_TAKE_NOTHING;
                if (input->atEntryStart()) {
                    r = takeRun(input, limit, extra, &num);
                    if (countNew) m_root->docCount += num;
                }
                if (r == HVK_TAKE_NOTHING) {
                    // A cut entry must be the last in its leaf, but old entries still have to
                    // follow here. So the old rest goes in and the new entry stays whole for the
                    // next call.
                    if (inSib && oLeft && input->atEntryStart()) {
                        moveAllOld();
                        break;
                    }
                    r = takePiece(input);
                    if (inSib && oLeft && r == HVK_TAKE_SPLIT) hvk_Throw(HVK_RC_UNEXPECTED, 6303);
                }
            }
            if (r == HVK_TAKE_SPLIT || r == HVK_TAKE_FULL) {
                if (!inSib) {
                    // A cut entry needs the sibling at once for its rest. A merely full leaf
                    // waits, because the next round may find that both sides are finished and no
                    // split is needed.
                    if (r == HVK_TAKE_SPLIT)
                        startSibling();
                    else
                        needSplit = true;
                    continue;
                }
                // Old entries cannot wait for another call, as they exist only in the copy; input
                // can.
                if (!oldDone()) continue;
                break;
            }
        }
    }
    // Each call must take input or split. A split that only moves old entries away is progress
    // too, as it makes room for the next call.
    if (!didSplit && !lt.tookNew) hvk_Throw(HVK_RC_UNEXPECTED, 6344);

    if (restStart) {
        m_continue = 1;
        CHvkLeaf* s = st.leaf;
        s->m_continued = 1;
        s->m_prior = st.headPrior;
        s->m_continue = st.tailCut ? 1 : 0;
        s->rebuildInfo();
        s->m_prior = st.headPrior;
    } else {
        m_continued = lt.headSet ? lt.headContinued : 0;
        m_prior = lt.headSet ? lt.headPrior : 0;
        // The leaf continues if its last entry was cut here, or if that entry is the old last one
        // and already went on in the next leaf.
        m_continue = (lt.tailCut || (lt.tailOldLast && rcContinue)) ? 1 : 0;
        rebuildInfo();
        if (didSplit) {
            CHvkLeaf* s = st.leaf;
            s->m_continued = st.headSet ? st.headContinued : 0;
            s->m_prior = st.headSet ? st.headPrior : 0;
            s->m_continue = (st.tailCut || (st.tailOldLast && rcContinue)) ? 1 : 0;
            s->rebuildInfo();
        }
    }
    // In a cut entry the key is the first position not yet written: after position 87 of document
    // 12 it is {12, 88}.
    if (!input->atEntryStart()) {
        *nextKey = {input->doc(), input->position() + 1};
    } else {
        uint32_t l;
        *nextKey = {input->peek(&l), 0};
    }
    if (didSplit) {
        CHvkLeaf* s = st.leaf;
        // The parent files the sibling under its real first entry, so this follows rebuildInfo.
        // Status 5 then tells the parent to take the sibling over.
        s->FirstKey(&split->key.doc, &split->key.pos);
        split->block = s->m_blockID;
        split->sibling = std::move(m_sibling);
        *status = 5;
    }
    return 1;
}

// Returns 7 if nothing was deleted, 5 if documents ended and were deleted here, and 6 if the last
// one removed also has a piece in the next leaf. The list must be ascending, since the leaf is
// scanned once.
int32_t CHvkLeaf::DeleteDocs(HvkNodeKey* key, HvkNodeKey bound, const int32_t** docs, int32_t* count,
                             int32_t* fill) {
    *fill = 0;
    int32_t result = 7;
    bool consumed = false, changed = false;
    auto advanceDocs = [&](int32_t below) {
        // First listed document not below `below` (binary search).
        const int32_t* a = *docs;
        int32_t lo = 0, hi = *count;
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (docBelow(a[mid], below))
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0) consumed = true;
        *docs += lo;
        *count -= lo;
    };
    int32_t off = 0;
    int32_t prev = -1;
    while (*count > 0 && m_poslen > 0 && !docBelow(m_last, **docs)) {
        int32_t d = **docs;
        uint32_t gap = 0, len = 0;
        int hdr = 0;
        int32_t edoc = -1;
        while (off < m_poslen) {
            hdr = hvk_GetHeader(m_entries + off, (size_t)(m_poslen - off), &gap, &len);
            if (hdr == 0 || (int64_t)off + hdr + len > m_poslen) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
            edoc = (int32_t)((int64_t)prev + gap);
            if (!docBelow(edoc, d)) break;
            prev = edoc;
            off += hdr + (int32_t)len;
        }
        // The scan can run off the end without finding the document, in which case nothing more in
        // this leaf is listed.
        if (off >= m_poslen) break;
        // The listed document is not here, so everything listed below the entry found is skipped:
        // with 5, 7, 12 listed and entry 12 next, 5 and 7 go.
        if (edoc != d) {
            advanceDocs(edoc);
            continue;
        }
        // The image moves only when something is really deleted. The scan keeps offsets and no
        // pointers, so it survives the move.
        if (!changed) {
            MakeWritable();
            changed = true;
        }
        // Whatever entry becomes the first one now begins in this leaf, so nothing precedes it in
        // earlier leaves.
        if (off == 0) {
            m_continued = 0;
            m_prior = 0;
        }
        *fill = HVK_FILL_CHANGED;
        int32_t end = off + hdr + (int32_t)len;
        if (end >= m_poslen) {
            m_poslen = off;
            // The document goes on in the next leaf. It stays in the list and docCount is left
            // alone until its last piece is removed.
            if (m_continue || d == bound.doc) {
                m_continue = 0;
                result = 6;
                break;
            }
            ++*docs;
            --*count;
            consumed = true;
            --m_root->docCount;
            result = 5;
            break;
        }
        uint32_t gap2, len2;
        int hdr2 = hvk_GetHeader(m_entries + end, (size_t)(m_poslen - end), &gap2, &len2);
        if (hdr2 == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
        int32_t nextDoc = (int32_t)((int64_t)d + gap2);
        // The next entry's gap must now reach back over the deleted one. With documents 4, 9, 15
        // and 9 deleted, the gap 6 becomes 11, which may need a longer header.
        uint32_t ngap = (uint32_t)((int64_t)nextDoc - prev);
        int h3 = hvk_HeaderSize(ngap, len2);
        int32_t src = end + hdr2, dst = off + h3;
        int32_t newLen = m_poslen - (src - dst);
        if (newLen > m_leafCap) hvk_Throw(HVK_RC_UNEXPECTED, 6345);
        // Moves everything behind the next entry's header down; the ranges can overlap. The new
        // header is then written into the bytes before it, and off already stands at the next
        // entry.
        memmove(m_entries + dst, m_entries + src, (size_t)(m_poslen - src));
        hvk_PutHeader(m_entries + off, ngap, len2);
        m_poslen = newLen;
        --m_root->docCount;
        result = 5;
        advanceDocs(nextDoc);
        consumed = true;
    }
    if (m_poslen == 0) {
        *fill = HVK_FILL_EMPTY;
        // No leaf follows the rightmost one, so the remaining listed documents cannot be found and
        // are dropped.
        if (m_rightmost && *count > 0) {
            *docs += *count;
            *count = 0;
            consumed = true;
        }
    } else if (*fill == HVK_FILL_CHANGED && m_poslen < m_leafCap / 2) {
        *fill = HVK_FILL_LEAF_LOW;
    }
    // Without this a call that matched nothing would leave the list as it was. Documents below the
    // bound belong to this leaf's range and are not in it; one equal to the bound stays, as the
    // next leaf may hold it.
    if (!consumed) {
        if (bound.doc == -1) {
            *docs += *count;
            *count = 0;
        } else {
            advanceDocs(bound.doc);
        }
    }
    if (*count > 0) *key = {**docs, 0};
    if (changed) {
        if (m_poslen == 0) m_continue = 0;
        rebuildInfo();
    }
    return result;
}

/* ---- branch ---- */

namespace {

/* Merges the entries of leaf from into leaf into, inserted at *key (null:
 * at into's first key), with from's continuation state. ecMemory and
 * ecSplit: the codes of a failed allocation and of a merge that would
 * split. */
void mergeLeaves(CHvkLeaf* into, CHvkLeaf* from, const HvkNodeKey* key, int32_t leafCap, int32_t ecMemory,
                 int32_t ecSplit) {
    // InsertDocs throws when it gets nothing to insert, so an empty source is left out here.
    if (from->poslen() <= 0) return;
    std::unique_ptr<CHvkLeafCursor> c = hvk_New<CHvkLeafCursor>(
        ecMemory, from->entries(), (uint32_t)from->poslen(), -1, false, leafCap, &s_noBytes);
    HvkNodeSplit ms;
    int32_t mst = 0;
    HvkNodeKey nk, at;
    if (key != nullptr)
        at = *key;
    else
        into->FirstKey(&at.doc, &at.pos);
    // InsertDocs reads and clears this state on entry, so it is set directly before the call.
    into->setMergeSource(from->continued() ? 1 : 0, from->priorPositions());
    // countNew is 0 because the documents are already in docCount. It also lets an entry split
    // between the two leaves be joined again.
    into->InsertDocs(at, &nk, -1, c.get(), &ms, 0, &mst);
    if (mst == 5) hvk_Throw(HVK_RC_UNEXPECTED, ecSplit);
    // InsertDocs cannot know whether the source's last entry goes on in the leaf after it, so that
    // flag is carried over here.
    into->setContinues(from->continues());
}

}  // namespace

// The branch must be writable already, since its entries are shifted in place. The child's storage
// is freed as well as its object.
void CHvkBranch::removeChild(int32_t i) {
    CHvkNode* c = loadChild(i);
    c->ReleaseBuffer();
    c->FreeNode();
    delete c;
    m_children[i] = nullptr;
    HvkNodeKey k0 = childKey(0);
    // A first key of {0, 0} is the lower bound for every search. If that child goes, the next one
    // inherits the key: {0, 0}, {50, 0} becomes {0, 0}, so document 10 still finds a child.
    bool zeroKey = i == 0 && k0.doc == 0 && k0.pos == 0;
    for (int32_t k = i; k + 1 < m_nchilds; ++k) {
        memcpy(entry(k), entry(k + 1), 16);
        m_children[k] = m_children[k + 1];
    }
    --m_nchilds;
    m_children[m_nchilds] = nullptr;
    memset(entry(m_nchilds), 0, 16);
    if (zeroKey && m_nchilds > 0) setEntryKey(0, {0, 0});
    if (m_rightmost && m_nchilds > 0 && m_children[m_nchilds - 1] != nullptr)
        m_children[m_nchilds - 1]->setRightmost(true);
}

int32_t CHvkBranch::InsertDocs(HvkNodeKey key, HvkNodeKey* nextKey, int32_t bound, CHvkLeafCursor* input,
                               HvkNodeSplit* split, int32_t countNew, int32_t* status) {
    int32_t d = findChild(key);
    CHvkNode* child = loadChild(d);
    // The child may take documents only up to the next child's first one; the last child takes
    // over this branch's own bound.
    int32_t cb = d + 1 < m_nchilds ? childKey(d + 1).doc : bound;
    HvkNodeSplit cs;
    int32_t cstatus = 0;
    child->InsertDocs(key, nextKey, cb, input, &cs, countNew, &cstatus);
    MakeWritable();
    if (cstatus != 5) {
        // Input arrives in ascending order, so children further left are stored and unloaded while
        // the current one and its left neighbour stay loaded.
        storeChildrenBelow(d - 1);
        return 1;
    }
    std::unique_ptr<CHvkNode> sib = std::move(cs.sibling);
    // Tries to join the new leaf with its right neighbour so that the branch gains no entry. Not
    // while an entry is cut: its rest must go into a leaf directly behind the new one.
    if (m_childlayer == 2 && d + 1 < m_nchilds && input->atEntryStart()) {
        CHvkLeaf* s = static_cast<CHvkLeaf*>(sib.get());
        CHvkLeaf* next = static_cast<CHvkLeaf*>(loadChild(d + 1));
        if (s->poslen() + next->poslen() < m_leafCap - 80) {
            mergeLeaves(s, next, &cs.key, m_leafCap, 6321, 6329);
            HvkNodeKey sk;
            s->FirstKey(&sk.doc, &sk.pos);
            HvkListDesc loc{};
            loc.address = (uint32_t)s->blockID();
            // The merged leaf takes over the neighbour's entry, so the child count does not
            // change.
            setEntry(d + 1, loc, sk);
            next->ReleaseBuffer();
            next->FreeNode();
            delete next;
            m_children[d + 1] = sib.release();
            s->setRightmost(d + 1 == m_nchilds - 1 && m_rightmost);
            storeChildrenBelow(d - 1);
            return 1;
        }
    }
    HvkListDesc sloc{};
    sloc.address = (uint32_t)cs.block;
    if (m_nchilds < m_capacity) {
        // Runs from the end down so that no entry is overwritten before it has been moved.
        for (int32_t k = m_nchilds; k > d + 1; --k) {
            memcpy(entry(k), entry(k - 1), 16);
            m_children[k] = m_children[k - 1];
        }
        ++m_nchilds;
        setEntry(d + 1, sloc, cs.key);
        m_children[d + 1] = sib.release();
        storeChildrenBelow(d - 1);
        return 1;
    }
    // Split: the first m entries stay, the others and the new one go right.
    std::unique_ptr<CHvkBranch> right =
        hvk_New<CHvkBranch>(6320, m_lf, m_nd, m_sb, m_root, m_leafCap, m_capacity, m_minFill);
    right->InitNew(0);
    right->m_childlayer = m_childlayer;
    int32_t total = m_nchilds + 1;
    HvkMallocPtr<uint8_t> entries(static_cast<uint8_t*>(malloc(16 * (size_t)total)));
    HvkMallocPtr<CHvkNode*> children(static_cast<CHvkNode**>(malloc(sizeof(CHvkNode*) * (size_t)total)));
    if (entries == nullptr || children == nullptr) hvk_Throw(HVK_RC_MEMORY, 6320);
    uint8_t* tmp = entries.get();
    CHvkNode** kids = children.get();
    // Lines up the old entries and the new one in key order first, because the new one can fall
    // into either half.
    for (int32_t k = 0, src = 0; k < total; ++k) {
        if (k == d + 1) {
            uint8_t* e = tmp + 16 * k;
            hvk_PutBE16(e, 0);
            hvk_PutBE16(e + 2, 0);
            hvk_PutBE32(e + 4, (uint32_t)cs.key.doc);
            hvk_PutBE32(e + 8, (uint32_t)cs.key.pos);
            hvk_PutBE32(e + 12, (uint32_t)cs.block);
            kids[k] = sib.release();
        } else {
            memcpy(tmp + 16 * k, entry(src), 16);
            kids[k] = m_children[src];
            ++src;
        }
    }
    // With capacity 256 there are 257 entries: 128 stay and 129 go right.
    int32_t m = (m_capacity + 1) / 2;
    for (int32_t k = 0; k < HVK_BRANCH_MAX; ++k) m_children[k] = nullptr;
    memset(entry(0), 0, 16 * (size_t)m_capacity);
    memcpy(entry(0), tmp, 16 * (size_t)m);
    for (int32_t k = 0; k < m; ++k) m_children[k] = kids[k];
    m_nchilds = m;
    right->m_nchilds = total - m;
    memcpy(right->entry(0), tmp + 16 * m, 16 * (size_t)(total - m));
    for (int32_t k = m; k < total; ++k) right->m_children[k - m] = kids[k];
    // Only the right half can still hold the end of the tree.
    right->m_rightmost = m_rightmost;
    m_rightmost = 0;
    storeChildrenBelow(m_nchilds);
    right->storeChildrenBelow(right->m_nchilds - 1);
    split->key = right->childKey(0);
    split->block = right->m_blockID;
    split->sibling = std::move(right);
    *status = 5;
    return 1;
}

int32_t CHvkBranch::DeleteDocs(HvkNodeKey* key, HvkNodeKey bound, const int32_t** docs, int32_t* count,
                               int32_t* fill) {
    *fill = 0;
    if (m_nchilds == 0) {
        *docs += *count;
        *count = 0;
        return 7;
    }
    int32_t d = findChild(*key);
    CHvkNode* child = loadChild(d);
    HvkNodeKey cb = d + 1 < m_nchilds ? childKey(d + 1) : bound;
    int32_t cfill = 0;
    int32_t r = child->DeleteDocs(key, cb, docs, count, &cfill);
    MakeWritable();
    // A branch never reports HVK_FILL_EMPTY, so its child count is looked at. This is tested
    // before the fill values, as an empty child is removed and not rebalanced.
    bool childEmpty =
        cfill == HVK_FILL_EMPTY || (!child->isLeaf() && static_cast<CHvkBranch*>(child)->childCount() == 0);
    HvkNodeKey ek = childKey(d);
    // Deleting the child's first document changes its first key. A {0, 0} key stays, as it is the
    // lower bound of the search.
    if (!childEmpty && !(ek.doc == 0 && ek.pos == 0)) {
        HvkNodeKey fk;
        child->FirstKey(&fk.doc, &fk.pos);
        setEntryKey(d, fk);
    }
    // The leaf set position 0, which would lead back to the piece just removed. With the next
    // child at {12, 88} the key becomes {12, 88} and finds the next piece.
    if (child->isLeaf() && r == 6) key->pos = cb.pos;
    int32_t used = d;
    bool removed = false;
    if (childEmpty) {
        removeChild(d);
        removed = true;
    } else if (cfill == HVK_FILL_BRANCH_LOW && m_nchilds >= 2) {
        // Pairs the child with its left neighbour, or the first child with the second.
        int32_t e = d > 0 ? d - 1 : 0;
        CHvkBranch* a = static_cast<CHvkBranch*>(loadChild(e));
        CHvkBranch* b = static_cast<CHvkBranch*>(loadChild(e + 1));
        a->MakeWritable();
        b->MakeWritable();
        int32_t na = a->m_nchilds, nb = b->m_nchilds;
        if (na + nb <= m_capacity) {
            memcpy(a->entry(na), b->entry(0), 16 * (size_t)nb);
            for (int32_t k = 0; k < nb; ++k) {
                a->m_children[na + k] = b->m_children[k];
                // Each child object has one owner. Pointers left in b would still refer to
                // children that now belong to a when removeChild deletes b.
                b->m_children[k] = nullptr;
            }
            a->m_nchilds = na + nb;
            b->m_nchilds = 0;
            removeChild(e + 1);
            removed = true;
            used = e + 1;
        } else {
            // Too many for one branch, so they are evened out: 200 and 100 with capacity 256 give
            // 150 each, and 50 entries move from a to b.
            int32_t wantA = (na + nb) / 2;
            if (na > wantA) {
                int32_t mv = na - wantA;
                memmove(b->entry(mv), b->entry(0), 16 * (size_t)nb);
                // Runs downward because the target lies above the source in the same array.
                for (int32_t k = nb - 1; k >= 0; --k) b->m_children[k + mv] = b->m_children[k];
                memcpy(b->entry(0), a->entry(wantA), 16 * (size_t)mv);
                for (int32_t k = 0; k < mv; ++k) {
                    b->m_children[k] = a->m_children[wantA + k];
                    a->m_children[wantA + k] = nullptr;
                }
                memset(a->entry(wantA), 0, 16 * (size_t)mv);
                a->m_nchilds = wantA;
                b->m_nchilds = nb + mv;
            } else if (na < wantA) {
                int32_t mv = wantA - na;
                memcpy(a->entry(na), b->entry(0), 16 * (size_t)mv);
                for (int32_t k = 0; k < mv; ++k) a->m_children[na + k] = b->m_children[k];
                memmove(b->entry(0), b->entry(mv), 16 * (size_t)(nb - mv));
                for (int32_t k = 0; k + mv < nb; ++k) b->m_children[k] = b->m_children[k + mv];
                for (int32_t k = nb - mv; k < nb; ++k) b->m_children[k] = nullptr;
                memset(b->entry(nb - mv), 0, 16 * (size_t)mv);
                a->m_nchilds = wantA;
                b->m_nchilds = nb - mv;
            }
            // b now starts with another child. The key of a still holds, as its first child did
            // not move.
            setEntryKey(e + 1, b->childKey(0));
            // The last child of either branch may have changed, so the rightmost marks of the
            // loaded ones are set again.
            a->setRightmost(false);
            if (a->m_children[a->m_nchilds - 1] != nullptr)
                a->m_children[a->m_nchilds - 1]->setRightmost(false);
            if (b->m_children[b->m_nchilds - 1] != nullptr)
                b->m_children[b->m_nchilds - 1]->setRightmost(b->rightmost());
        }
    } else if (cfill == HVK_FILL_LEAF_LOW && m_nchilds >= 2) {
        int32_t e = d > 0 ? d - 1 : 0;
        CHvkLeaf* a = static_cast<CHvkLeaf*>(loadChild(e));
        CHvkLeaf* b = static_cast<CHvkLeaf*>(loadChild(e + 1));
        // With a leaf capacity of 1000 the two must stay below 920 bytes together. Otherwise both
        // remain as they are, and a leaf less than half full is accepted.
        if (a->poslen() + b->poslen() < m_leafCap - 80) {
            mergeLeaves(a, b, nullptr, m_leafCap, 6325, 6326);
            removeChild(e + 1);
            removed = true;
            used = e + 1;
            HvkNodeKey k = childKey(e);
            if (!(k.doc == 0 && k.pos == 0)) {
                HvkNodeKey fk;
                a->FirstKey(&fk.doc, &fk.pos);
                setEntryKey(e, fk);
            }
        }
    }
    // Only a removed child can bring this branch below its minimum; the value returned lets the
    // parent rebalance in turn.
    if (removed)
        *fill = m_nchilds < m_minFill ? HVK_FILL_BRANCH_LOW : HVK_FILL_CHANGED;
    else if (cfill != 0 || r != 7)
        *fill = HVK_FILL_CHANGED;
    storeChildrenBelow(used - 1);
    return r;
}
