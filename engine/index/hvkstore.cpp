/* Posting stores; see hvkstore.h. */
#include "hvkstore.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <deque>
#include <initializer_list>
#include <new>
#include <unordered_map>

#include "hvkown.h"

namespace {

// Resizes a malloc block to n elements; a null p makes a new one. realloc moves raw bytes, so T
// must be trivially copyable, as the pointers and integers used here are. On failure the throw
// comes before the caller assigns the result, so the member still holds its old, valid block.
template <typename T>
T* regrow(T* p, size_t n, int32_t ec) {
    void* q = realloc(p, n * sizeof(T));
    if (q == nullptr) hvk_Throw(HVK_RC_MEMORY, ec);
    return static_cast<T*>(q);
}

bool isTreeKind(int32_t k) { return k == HVK_LIST_TREE_LEAF || k == HVK_LIST_TREE; }

/* The next document of an input standing at an entry header, reading on while it runs dry. */
int32_t advance(CHvkBufferedList* list, CHvkPostBuffer* b, int32_t errcode) {
    // A number from nextDoc counts only if the buffer did not run dry while reading it; otherwise
    // more bytes are fetched and the question is asked again. An input that runs dry with nothing
    // left to fetch throws under the caller's error code.
    for (;;) {
        int32_t d = b->nextDoc(0);
        if (!b->needsMore()) return d;
        if (!list->hasMore()) hvk_Throw(HVK_RC_UNEXPECTED, errcode);
        list->readMore(false);
    }
}

// Bytes of merged entries gathered before they go to the tree list as one chunk. The test comes
// after whole documents, so a chunk can exceed this by part of its last entry.
const uint32_t kChunkFlush = 256 * 1024;
}  // namespace

// Reads the list fields at bytes 8 to 27 only; bytes 0 to 7 play no part. memcpy keeps this free
// of alignment demands on the key record.
void hvk_KeyToDesc(const uint8_t* key, HvkListDesc* d) {
    memset(d, 0, sizeof *d);
    d->kind = key[8];
    d->sizeHigh = key[9];
    memcpy(&d->blkOffset, key + 10, 2);
    memcpy(&d->address, key + 12, 4);
    memcpy(&d->size, key + 16, 4);
    memcpy(&d->lastDoc, key + 20, 4);
    memcpy(&d->docCount, key + 24, 4);
}

// Inverse of hvk_KeyToDesc, except that bytes 8 and 9 keep their old values unless asked for. The
// X-index store writes the kind and leaves byte 9; the sequential store does the opposite.
void hvk_DescToKey(const HvkListDesc& d, uint8_t* key, bool kind, bool sizeHigh) {
    if (kind) key[8] = d.kind;
    if (sizeHigh) key[9] = d.sizeHigh;
    memcpy(key + 10, &d.blkOffset, 2);
    memcpy(key + 12, &d.address, 4);
    memcpy(key + 16, &d.size, 4);
    memcpy(key + 20, &d.lastDoc, 4);
    memcpy(key + 24, &d.docCount, 4);
}

/* ---- CHvkPostStore ---- */

CHvkPostStore::~CHvkPostStore() { free(m_lists); }

// The capacity is raised only once regrow has succeeded, so a failure leaves array and count
// consistent. The pointers are borrowed: a list must stay alive, and stay on its key, until
// writeList has merged it.
void CHvkPostStore::addList(CHvkPostList* list) {
    if (m_listCount == m_listCapacity) {
        m_lists = regrow(m_lists, (size_t)m_listCapacity + 30, 3504);
        m_listCapacity += 30;
    }
    m_lists[m_listCount++] = list;
}

/* ---- CHvkXIndexStore ---- */

CHvkXIndexStore::CHvkXIndexStore() = default;

CHvkXIndexStore::~CHvkXIndexStore() {
    // The lists close their nodes into the files: they go first.
    deleteLists();
    free(m_mIn);
    free(m_mBuf);
    free(m_mDoc);
    free(m_mOrder);
    free(m_mTake);
}

// m_current points at one of these three lists, so it is cleared along with them.
void CHvkXIndexStore::deleteLists() {
    m_small.reset();
    m_medium.reset();
    m_tree.reset();
    m_current = nullptr;
}

void CHvkXIndexStore::open(const HvkXIndexFiles& f, const char* mode) {
    m_readOnly = mode != nullptr && (strcmp(mode, "rb") == 0 || strcmp(mode, "r") == 0);
    // File objects are made on the first open and reused by a later one; close keeps them.
    if (m_sb == nullptr) m_sb = hvk_New<CHvkSbFile>(3407);
    if (m_nd == nullptr) m_nd = hvk_New<CHvkBTreeFile>(3407);
    if (m_lf == nullptr) m_lf = hvk_New<CHvkBTreeFile>(3407);
    uint32_t sbB = (uint32_t)f.sbKB * 1024, ndB = (uint32_t)f.ndKB * 1024, lfB = (uint32_t)f.lfKB * 1024;
    if (m_readOnly) {
        m_sb->open(f.sb, sbB, nullptr, nullptr);
        m_nd->open(f.nd, ndB, nullptr, nullptr);
        m_lf->open(f.lf, lfB, nullptr, nullptr);
        m_kindThreshold = 0;
    } else {
        m_sb->open(f.sb, sbB, f.sbMapIn, f.sbMapOut);
        m_nd->open(f.nd, ndB, f.ndMapIn, f.ndMapOut);
        m_lf->open(f.lf, lfB, f.lfMapIn, f.lfMapOut);
        // The stored size from which a list belongs in a tree. With LF blocks of 64 KB it is 65536
        // * 0.968 = 63438.848, cut to 63438.
        m_kindThreshold = (uint32_t)((double)lfB * 0.968);
    }
    // Any failure to make the lists is the store's memory failure.
    try {
        m_small = hvk_New<CHvkSmallList>(3515, m_sb.get());
        m_medium = hvk_New<CHvkMediumList>(3515, m_sb.get());
        m_tree = hvk_New<CHvkTreeList>(3515, m_nd.get(), m_lf.get(), m_sb.get());
    } catch (const CHvkException&) {
        deleteLists();
        hvk_Throw(HVK_RC_MEMORY, 3515);
    }
}

// The lists go first because they still write into the files. A failure in one file does not keep
// the others from closing; the first exception is thrown once they have had their turn.
void CHvkXIndexStore::close() {
    deleteLists();
    bool failed = false;
    CHvkException first(0, 0);
    auto run = [&](auto&& f) {
        try {
            f();
        } catch (const CHvkException& e) {
            if (!failed) first = e;
            failed = true;
        }
    };
    if (m_sb) run([&] { m_sb->close(); });
    if (m_nd) run([&] { m_nd->close(); });
    if (m_lf) run([&] { m_lf->close(); });
    m_updating = 0;
    if (failed) throw first;
}

// Both tree kinds share one list object. Kinds without a list object, such as HVK_KIND_NO_LIST,
// give null.
CHvkPostList* CHvkXIndexStore::listOfKind(int32_t kind) {
    switch (kind) {
        case HVK_LIST_SMALL:
            return m_small.get();
        case HVK_LIST_MEDIUM:
            return m_medium.get();
        case HVK_LIST_TREE_LEAF:
        case HVK_LIST_TREE:
            return m_tree.get();
        default:
            return nullptr;
    }
}

// Opens the store's own list object on the key's list, which ends the use of whatever that object
// was open on. An unknown kind keeps the current list object, or takes the small one if there is
// none yet.
CHvkPostList* CHvkXIndexStore::selectList(const uint8_t* key) {
    CHvkPostList* l = listOfKind(key[8]);
    if (l != nullptr) m_current = l;
    if (m_current == nullptr) m_current = m_small.get();
    hvk_KeyToDesc(key, &m_listDesc);
    m_listCount = 0;
    m_current->open(m_listDesc);
    // A small or medium list is written anew by the merge, so its old postings must be the first
    // input. A tree list is appended to in place; adding it here would feed its own postings back
    // into it.
    if (!isTreeKind(key[8])) addList(m_current);
    return m_current;
}

CHvkPostList* CHvkXIndexStore::newList() {
    m_current = m_small.get();
    memset(&m_listDesc, 0, sizeof m_listDesc);
    m_small->reset();
    // HVK_NO_ADDRESS marks a list that has no stored place yet; the zero left by memset would read
    // as an address.
    m_listDesc.address = HVK_NO_ADDRESS;
    m_listCount = 0;
    return m_current;
}

CHvkPostList* CHvkXIndexStore::openListReader(const uint8_t* key) {
    // The reader belongs to the caller: it keeps its own descriptor and does
    // not become the store's current list.
    HvkListDesc d;
    hvk_KeyToDesc(key, &d);
    if (isTreeKind(key[8])) {
        std::unique_ptr<CHvkTreeList> t = hvk_New<CHvkTreeList>(3511, m_nd.get(), m_lf.get(), m_sb.get());
        t->openOwn(d);
        return t.release();
    }
    // Held in a unique_ptr until open has succeeded, so a throw does not leak the reader. A kind
    // other than medium or tree is read as a small list.
    std::unique_ptr<CHvkPostList> l;
    if (key[8] == HVK_LIST_MEDIUM)
        l = hvk_New<CHvkMediumList>(3511, m_sb.get());
    else
        l = hvk_New<CHvkSmallList>(3511, m_sb.get());
    l->open(d);
    return l.release();
}

// Picks the kind for the merged list, moves to another list object if needed, merges the gathered
// inputs and fills the key. The key is touched last, so a throw on the way leaves it unchanged.
void CHvkXIndexStore::writeList(uint8_t* key) {
    if (m_current == nullptr) newList();
    if (!isTreeKind(m_current->kind())) {
        // The choice rests on the stored sizes of the inputs added together, the selected list's
        // old postings included, and not on the size of the merged result.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < m_listCount; ++i) {
            CHvkBufferedList* b = dynamic_cast<CHvkBufferedList*>(m_lists[i]);
            if (b == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3506);
            sum += b->storedSize();
        }
        // With a threshold of 63438, a sum of 2047 stays small, 2048 asks for medium and 70000 for
        // a tree.
        int32_t want = sum < 2048              ? HVK_LIST_SMALL
                       : sum < m_kindThreshold ? HVK_LIST_MEDIUM
                                               : HVK_LIST_TREE_LEAF;
        int32_t have = m_current->kind();
        if (want != have) {
            // Lists only move upwards: a medium list whose sum has dropped below 2048 finds no
            // target here and stays medium. A small list that has outgrown the threshold goes
            // straight to the tree.
            CHvkPostList* to = nullptr;
            if (have == HVK_LIST_SMALL && sum <= m_kindThreshold) {
                m_medium->reset();
                m_medium->copyFrom(*m_small);
                to = m_medium.get();
            } else if (have == HVK_LIST_SMALL || (have == HVK_LIST_MEDIUM && want == HVK_LIST_TREE_LEAF)) {
                to = m_tree.get();
            }
            if (to != nullptr) {
                // The old place is given up while the descriptor still names it; only then is the
                // address cleared, so that the new list object does not take the old place for its
                // own.
                m_current->release(m_listDesc);
                m_listDesc.address = HVK_NO_ADDRESS;
                if (to == m_tree.get()) {
                    // The tree starts from an empty descriptor, as the old postings come in again
                    // through the inputs. On the way to medium only address and size are cleared;
                    // last document and count stay.
                    memset(&m_listDesc, 0, sizeof m_listDesc);
                    m_listDesc.address = HVK_NO_ADDRESS;
                    m_tree->open(m_listDesc);
                } else {
                    m_listDesc.size = 0;
                    m_listDesc.sizeHigh = 0;
                }
                m_current = to;
            }
        }
    }
    // The pointer test also covers the tree list just switched to, whatever kind it reports while
    // still empty.
    if (isTreeKind(m_current->kind()) || m_current == m_tree.get()) {
        mergeTreeList(m_lists, (int32_t)m_listCount);
    } else {
        m_current->merge(m_lists, (int32_t)m_listCount);
    }
    m_current->finish(m_listDesc);
    hvk_DescToKey(m_listDesc, key, true, false);
}

// Merges the inputs by ascending document and appends the result to the tree in chunks. For inputs
// with documents {3, 7} and {3, 9}, the two entries for 3 are combined into one, then 7 and 9 are
// copied as they stand. With no inputs the tree is left as opened.
void CHvkXIndexStore::mergeTreeList(CHvkPostList** lists, int32_t count) {
    if (count <= 0) return;
    if (count > m_mCap) {
        // Rounds up to a multiple of 30: 31 inputs give room for 60. m_mCap is set last, so if one
        // regrow throws, the next call goes through the growth again for the five arrays.
        int32_t cap = (count + 29) / 30 * 30;
        m_mIn = regrow(m_mIn, (size_t)cap, 3505);
        m_mBuf = regrow(m_mBuf, (size_t)cap, 3505);
        m_mDoc = regrow(m_mDoc, (size_t)cap, 3505);
        m_mOrder = regrow(m_mOrder, (size_t)cap, 3505);
        m_mTake = regrow(m_mTake, (size_t)cap, 3505);
        m_mCap = cap;
    }
    if (m_mOut == nullptr) m_mOut = hvk_New<CHvkPostBuffer>(3505);
    CHvkPostBuffer* out = m_mOut.get();
    out->reset();
    for (int32_t i = 0; i < count; ++i) {
        m_mIn[i] = dynamic_cast<CHvkBufferedList*>(lists[i]);
        if (m_mIn[i] == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3506);
        m_mBuf[i] = m_mIn[i]->buffer();
        // From here on m_mDoc[i] is the document whose entry input i stands at, or HVK_DOC_END
        // once it is used up.
        m_mDoc[i] = advance(m_mIn[i], m_mBuf[i], 3506);
    }
    // The reset empties the buffer for the next chunk, so the chunk's last document has to be
    // taken from it before that. An empty buffer sends nothing, which matters for the closing
    // call.
    auto flush = [&]() {
        if (out->held() == 0) return;
        HvkChunk c{-1, (int32_t)out->held(), out->bytes(), nullptr, out->prevDoc()};
        m_tree->appendChunk(&c);
        out->reset();
    };
    for (;;) {
        // The unsigned comparison lets HVK_DOC_END serve as the upper bound: if no input stands
        // below it, the inputs are used up.
        int32_t lo = HVK_DOC_END;
        for (int32_t i = 0; i < count; ++i)
            if ((uint32_t)m_mDoc[i] < (uint32_t)lo) lo = m_mDoc[i];
        if (lo == HVK_DOC_END) break;
        int32_t m = 0;
        for (int32_t i = 0; i < count; ++i)
            if (m_mDoc[i] == lo) m_mTake[m++] = m_mBuf[i];
        // A document found in one input only is copied as encoded bytes, header and body, without
        // decoding its positions.
        if (m == 1) {
            CHvkPostBuffer* b = m_mTake[0];
            uint32_t gap, len;
            int h = hvk_GetHeader(b->cursor(), b->unread(), &gap, &len);
            // The whole entry must lie in the buffer before it is copied. The sum is taken in 64
            // bits so that a huge len cannot wrap round and pass the test.
            if (h == 0 || (uint64_t)h + len > b->unread()) hvk_Throw(HVK_RC_UNEXPECTED, 3507);
            out->appendRun(b->cursor(), (uint32_t)h + len, lo, lo);
            // Copying did not move the input; this takes it past the entry's positions so that
            // advance finds the next header.
            b->peekPos(HVK_POS_END);
        } else {
            // Order k = k: the entries are handed to combine in the order in which the lists were
            // added.
            for (int32_t k = 0; k < m; ++k) m_mOrder[k] = k;
            out->combine(m_mTake, m, lo, m_mOrder);
        }
        // Only the inputs that supplied lo move on; the others still wait at a later document.
        for (int32_t i = 0; i < count; ++i)
            if (m_mDoc[i] == lo) m_mDoc[i] = advance(m_mIn[i], m_mBuf[i], 3507);
        if (out->held() >= kChunkFlush) flush();
    }
    flush();
}

// Does nothing in a read-only store, which was opened without maps to write. The flag is set once
// the three files have begun.
void CHvkXIndexStore::beginUpdate() {
    if (m_readOnly) return;
    m_sb->beginUpdate();
    m_nd->beginUpdate();
    m_lf->beginUpdate();
    m_updating = 1;
}

// Ends the update in the SB, ND and LF files in turn. The flag is cleared first, so a second call,
// or a cancelUpdate after it, does nothing.
void CHvkXIndexStore::endUpdate() {
    if (m_readOnly || !m_updating) {
        m_updating = 0;
        return;
    }
    m_updating = 0;
    m_sb->endUpdate();
    m_nd->endUpdate();
    m_lf->endUpdate();
}

void CHvkXIndexStore::cancelUpdate() {
    if (m_readOnly || !m_updating) {
        m_updating = 0;
        return;
    }
    m_updating = 0;
    m_sb->cancelUpdate();
    m_nd->cancelUpdate();
    m_lf->cancelUpdate();
}

/* ---- CHvkSeqStore ---- */

struct CHvkSeqStore::HeldLists {
    // Shared pointers let a reader go on using its list after the store has dropped it.
    std::unordered_map<uint64_t, std::shared_ptr<HvkHeldList>> lists; /* by offset */
    std::deque<uint64_t> order;                                       /* oldest first */
    // The sum of footprint() over the map, which is more than posting bytes alone; heldReader must
    // adjust it with each insert and erase.
    uint64_t bytes = 0;
    uint64_t limit = 0;
};

// With ownsFile 0 the file pointer stays null until a shared store gets one from clone or
// openShared.
CHvkSeqStore::CHvkSeqStore(int32_t ownsFile) {
    if (ownsFile) {
        m_file = new (std::nothrow) CHvkFile;
        if (m_file == nullptr) hvk_Throw(HVK_RC_MEMORY, 3503);
    }
}

CHvkSeqStore::~CHvkSeqStore() {
    m_list.reset();  // before the file it reads
    // A shared store has let go of a file it does not own before this runs.
    if (m_file != nullptr) {
        if (m_file->isOpen()) {
            // A destructor must not let an exception out, so a failure to close is dropped here;
            // call close() to learn of it.
            try {
                m_file->close();
            } catch (const CHvkException&) {
            }
        }
        delete m_file;
    }
}

void CHvkSeqStore::open(const char* path, const char* mode, uint32_t windowSize, uint8_t* window) {
    m_file->open(path, mode);
    m_list = hvk_New<CHvkWindowSeqList>(3512, m_file);
    m_list->setFile(m_file);
    // size() leaves the file at offset 0, and the whole file counts as readable.
    m_list->setRemaining(size());
    m_list->setWindow(windowSize, window);
}

void CHvkSeqStore::close() {
    // Held copies are keyed by offset and mean nothing for another file opened later. Holding must
    // be asked for again with holdLists after a close.
    m_held.reset();
    m_list.reset();
    m_current = nullptr;
    if (m_file != nullptr) m_file->close();
}

// activeList() is virtual, so the same code serves a shared store's own list. Unlike the X-index
// store, this does not add the selected list to the merge inputs.
CHvkPostList* CHvkSeqStore::selectList(const uint8_t* key) {
    CHvkWindowSeqList* l = activeList();
    hvk_KeyToDesc(key, &m_listDesc);
    l->openAt(m_listDesc);
    m_current = l;
    m_listCount = 0;
    return l;
}

CHvkPostList* CHvkSeqStore::newList() {
    CHvkWindowSeqList* l = activeList();
    m_current = l;
    memset(&m_listDesc, 0, sizeof m_listDesc);
    l->reset();
    m_listDesc.address = HVK_NO_ADDRESS;
    m_listCount = 0;
    return l;
}

void CHvkSeqStore::holdLists(uint64_t limit) {
    if (limit == 0) {
        m_held.reset();
        return;
    }
    // Holding is only an aid: if this allocation fails, m_held stays null and openListReader uses
    // plain readers.
    if (m_held == nullptr) m_held.reset(new (std::nothrow) HeldLists);
    if (m_held != nullptr) m_held->limit = limit;
}

// Null means "use the plain reader", be it for size, a failed read or lack of memory. With a limit
// of 64 MB, lists up to 16 MB qualify, provided their footprint is at most 32 MB.
CHvkPostList* CHvkSeqStore::heldReader(const HvkListDesc& d) {
    HeldLists& h = *m_held;
    const uint64_t size = hvk_DescSize(d), at = hvk_DescOffset(d);
    // A list of many short entries has a table larger than its bytes: what
    // it takes in all is bounded too.
    if (size == 0 || size > h.limit / 4 || d.docCount < 0 || m_file == nullptr ||
        hvk_HeldListFootprint(size, d.docCount) > h.limit / 2)
        return nullptr;
    std::shared_ptr<HvkHeldList> list;
    auto hit = h.lists.find(at);
    // The size must match too: a key that gives another length at this offset has the copy read
    // anew and replaced.
    if (hit != h.lists.end() && hit->second->bytes.size() == size) {
        list = hit->second;
    } else {
        // Read whole; any failure leaves the list to the plain reader.
        std::vector<uint8_t> bytes;
        try {
            bytes.resize(size);
            m_file->seek((int64_t)at, 0);
            m_file->read(bytes.data(), (uint32_t)size);
        } catch (const CHvkException&) {
            return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        list = hvk_HeldListMake(std::move(bytes));
        if (list == nullptr) return nullptr;
        try {
            if (hit != h.lists.end()) {
                h.bytes -= hit->second->footprint();
                h.lists.erase(hit);
            }
            // Drops the oldest copies until the new one fits: with limit 100, 80 in use and a new
            // footprint of 30, they go until at most 70 is in use. A hit does not renew a copy's
            // place in the order.
            while (!h.order.empty() && h.bytes + list->footprint() > h.limit) {
                auto old = h.lists.find(h.order.front());
                h.order.pop_front();
                // A list replaced above leaves its offset behind in the queue, so an entry may
                // have no list in the map.
                if (old == h.lists.end()) continue;
                h.bytes -= old->second->footprint();
                h.lists.erase(old);
            }
            h.lists[at] = list;
            h.order.push_back(at);
            h.bytes += list->footprint();
        } catch (const std::bad_alloc&) {
            // The insert may have stopped halfway, so the entry is taken out and the total counted
            // afresh. The list itself is intact and still serves this reader, just without being
            // kept.
            h.lists.erase(at);
            h.bytes = 0;
            for (const auto& e : h.lists) h.bytes += e.second->footprint();
        }
    }
    return hvk_New<CHvkHeldListReader>(3513, std::move(list), d).release();
}

CHvkPostList* CHvkSeqStore::openListReader(const uint8_t* key) {
    HvkListDesc d;
    hvk_KeyToDesc(key, &d);
    if (m_held != nullptr)
        if (CHvkPostList* l = heldReader(d)) return l;
    std::unique_ptr<CHvkSeqList> l = hvk_New<CHvkSeqList>(3513, m_file);
    l->open(d);
    return l.release();
}

// The kind byte of the key is left alone, as this store has one kind of list; the high size byte
// is written because sizes may pass 32 bits. The key changes only after merge and finish have
// succeeded.
void CHvkSeqStore::writeListInto(CHvkWindowSeqList* list, uint8_t* key) {
    list->merge(m_lists, (int32_t)m_listCount);
    list->finish(m_listDesc);
    hvk_DescToKey(m_listDesc, key, false, true);
}

void CHvkSeqStore::writeList(uint8_t* key) { writeListInto(m_list.get(), key); }

// Measures by seeking to the end and then rewinds, so the caller's position in the file is lost. A
// failed tell counts as 0.
uint64_t CHvkSeqStore::size() {
    m_file->seek(0, 2);
    int64_t n = m_file->tell();
    m_file->seek(0, 0);
    return n < 0 ? 0 : (uint64_t)n;
}

// The clone borrows the file pointer, so this store must outlive its use. It has no list until
// openShared is called; the caller owns it.
CHvkSharedSeqStore* CHvkSeqStore::clone() {
    std::unique_ptr<CHvkSharedSeqStore> s = hvk_New<CHvkSharedSeqStore>(3510);
    s->m_file = m_file;
    s->m_ownsFile = 0;
    return s.release();
}

CHvkSharedSeqStore::~CHvkSharedSeqStore() {
    m_shared.reset();  // before the file it reads
    if (m_ownsFile && m_file != nullptr) {
        if (m_file->isOpen()) {
            try {
                m_file->close();
            } catch (const CHvkException&) {
            }
        }
        delete m_file;
    }
    // The base destructor runs next and deletes whatever m_file still holds: a borrowed file would
    // be taken from its owner, an owned one freed twice.
    m_file = nullptr;
}

void CHvkSharedSeqStore::openShared(const char* path, const char* mode, uint64_t dataLength,
                                    uint32_t windowSize, uint8_t* window) {
    if (m_file == nullptr) {
        m_file = new (std::nothrow) CHvkFile;
        if (m_file == nullptr) hvk_Throw(HVK_RC_MEMORY, 3509);
        // Set before open, so that the destructor frees the file object even if open throws.
        m_ownsFile = 1;
        m_file->open(path, mode);
    }
    m_shared = hvk_New<CHvkWindowSeqList>(3514, m_file);
    m_shared->setFile(m_file);
    // The caller gives the length, which may cover less than the whole file.
    m_shared->setRemaining(dataLength);
    m_shared->setWindow(windowSize, window);
}

void CHvkSharedSeqStore::close() {
    m_shared.reset();
    m_current = nullptr;
    // A borrowed file stays open for the store it came from.
    if (m_ownsFile && m_file != nullptr) m_file->close();
}

CHvkPostList* CHvkSharedSeqStore::selectList(const uint8_t* key) { return CHvkSeqStore::selectList(key); }
CHvkPostList* CHvkSharedSeqStore::newList() { return CHvkSeqStore::newList(); }
// The base version writes through m_list, which openShared does not set.
void CHvkSharedSeqStore::writeList(uint8_t* key) { writeListInto(m_shared.get(), key); }

/* ---- X-index files ---- */

namespace {
bool exists(const char* p) {
    struct stat st;
    return p != nullptr && ::stat(p, &st) == 0;
}

// Takes the files one at a time, so a map that fails to load at the second file stops the run with
// the first already carried over. The map objects serve only as a check and are dropped again.
void transfer(const HvkXIndexFiles& from, const HvkXIndexFiles& to, bool move) {
    const char* src[3] = {from.sb, from.nd, from.lf};
    const char* dst[3] = {to.sb, to.nd, to.lf};
    const char* maps[3] = {from.sbMapIn, from.ndMapIn, from.lfMapIn};
    uint32_t sizes[3] = {(uint32_t)from.sbKB * 1024, (uint32_t)from.ndKB * 1024, (uint32_t)from.lfKB * 1024};
    for (int i = 0; i < 3; ++i) {
        if (!exists(src[i])) continue;
        // A data file whose map is damaged is not carried anywhere.
        if (i == 0) {
            CHvkSlotMapFile m;
            m.load(maps[i]);
        } else {
            CHvkFreeListFile l;
            l.load(maps[i], sizes[i]);
        }
        if (move)
            hvk_BlockFileReplace(src[i], dst[i]);
        else
            hvk_BlockFileCopy(src[i], dst[i]);
    }
}
}  // namespace

void hvk_XIndexCreateFiles(const HvkXIndexFiles& f) {
    CHvkSbFile sb;
    sb.create(f.sb, f.sbMapOut, (uint32_t)f.sbKB * 1024);
    CHvkBTreeFile nd, lf;
    nd.create(f.nd, f.ndMapOut, (uint32_t)f.ndKB * 1024, true);
    lf.create(f.lf, f.lfMapOut, (uint32_t)f.lfKB * 1024, true);
}

void hvk_XIndexMoveFiles(const HvkXIndexFiles& from, const HvkXIndexFiles& to) { transfer(from, to, true); }
void hvk_XIndexCopyFiles(const HvkXIndexFiles& from, const HvkXIndexFiles& to) { transfer(from, to, false); }

void hvk_XIndexDeleteFiles(const HvkXIndexFiles& f) {
    for (const char* p : {f.sb, f.nd, f.lf})
        if (exists(p)) hvk_BlockFileDelete(p);
}

/* ---- merge of one key ---- */

void hvk_MergeKeyPostings(HvkSectionCursor* target, HvkSectionCursor* inputs, int32_t count, uint8_t* key,
                          int32_t* counter, HvkStatus* status) {
    // A CHvkException ends up in status and does not leave this function; counts already added to
    // counter stay.
    try {
        // One section holding the key without a stored list is enough to make the merged key one
        // without a list.
        bool noList = target->holds == 'Y' && target->key[8] == HVK_KIND_NO_LIST;
        for (int32_t i = 0; i < count && !noList; ++i)
            noList = inputs[i].holds == 'Y' && inputs[i].key[8] == HVK_KIND_NO_LIST;
        if (noList) {
            for (int32_t i = 0; i < count; ++i) {
                HvkSectionCursor& in = inputs[i];
                if (in.holds != 'Y' || in.docCount == 0) continue;
                ++*counter;
                if (in.key[8] == HVK_KIND_NO_LIST) continue;
                CHvkPostList* l = in.store->selectList(in.key);
                int32_t d;
                // Runs the input's list to its end although its postings are not used.
                l->nextDoc(HVK_DOC_END, &d);
            }
            // Last document and count, bytes 20 to 27, stay as the caller set them.
            key[8] = HVK_KIND_NO_LIST;
            uint32_t none = HVK_NO_ADDRESS, zero = 0;
            memcpy(key + 12, &none, 4);
            memcpy(key + 16, &zero, 4);
            return;
        }
        CHvkPostStore* ts = target->store;
        CHvkPostList* tl;
        if (target->holds == 'Y') {
            tl = ts->selectList(target->key);
            // If the target holds the key and one of three inputs has no documents, counter grows
            // by 1 + 2 = 3.
            ++*counter;
        } else {
            tl = ts->newList();
        }
        if (target->deletions != nullptr && target->deletions->count() > 0)
            tl->setDeletions(reinterpret_cast<const int32_t*>(target->deletions->docs()),
                             (int32_t)target->deletions->count());
        for (int32_t i = 0; i < count; ++i) {
            HvkSectionCursor& in = inputs[i];
            if (in.holds != 'Y' || in.docCount == 0) continue;
            ++*counter;
            // A store reuses its list objects and forgets gathered inputs on selectList, so the
            // inputs need stores of their own, apart from each other and from the target.
            CHvkPostList* l = in.store->selectList(in.key);
            if (in.deletions != nullptr && in.deletions->count() > 0)
                l->setDeletions(reinterpret_cast<const int32_t*>(in.deletions->docs()),
                                (int32_t)in.deletions->count());
            ts->addList(l);
        }
        // writeList works on a copy, so key gets its new fields only when the write has gone
        // through.
        uint8_t out[HVK_KEY_RECORD];
        memcpy(out, key, HVK_KEY_RECORD);
        ts->writeList(out);
        memcpy(key, out, HVK_KEY_RECORD);
    } catch (const CHvkException& e) {
        hvk_StatusCopy(status, e);
    }
}
