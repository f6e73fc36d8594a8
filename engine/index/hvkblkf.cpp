/* Page file, slot map, free-block list and file utilities; formats in hvkblkf.h. */
#include "hvkblkf.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "hvkcoder.h"

namespace {

[[noreturn]] void thr(int32_t rc, int32_t ec, const char* name = nullptr) {
    throw CHvkException(rc, ec, name);
}

// Throws before the caller assigns the result, so after a failure the old block is still valid and
// still owned by its member. At least one byte is requested because realloc with size 0 may free
// the block and return null. Elements are moved as raw bytes.
template <class T>
T* regrow(T* p, size_t n, int32_t ec) {
    void* q = realloc(p, std::max<size_t>(n * sizeof(T), 1));
    if (q == nullptr) thr(HVK_RC_MEMORY, ec);
    return static_cast<T*>(q);
}

constexpr uint32_t kMapHeader = 128;
constexpr uint32_t kListHeader = 124;
constexpr int32_t kLookupFrames = 64;

// The value must not be 0, for which __builtin_clz is undefined.
int highestBit(uint32_t v) { return 31 - __builtin_clz(v); }

/* Closes a file that a load, a save or an open has just opened, when that
 * step fails: a failing close does not replace the failure. keep() leaves
 * the file open (or to the step's own close). */
class CloseOnFailure {
public:
    explicit CloseOnFailure(CHvkFile& f) : m_file(&f) {}
    CloseOnFailure(const CloseOnFailure&) = delete;
    CloseOnFailure& operator=(const CloseOnFailure&) = delete;
    ~CloseOnFailure() {
        if (m_file == nullptr) return;
        // The destructor may run while another exception is on its way; letting a second one out
        // would end the program.
        try {
            m_file->CHvkFile::close();
        } catch (const CHvkException&) {
        }
    }
    void keep() { m_file = nullptr; }

private:
    CHvkFile* m_file;
};

}  // namespace

// Must stay in ascending order, since hvk_SizeClass does a binary search in it. A class number is
// the index into this table and is stored in the slot map files, so inserting a size would change
// the meaning of existing files.
const uint16_t hvk_SizeClassSize[HVK_SIZE_CLASSES] = {
    8,   16,  32,   40,   52,   64,   78,   104,  130,  168,  210,  256,  312,  381,   489,  585,
    728, 910, 1092, 1365, 1638, 2048, 2520, 3276, 4096, 4681, 5461, 6553, 8192, 10922, 16384};

// Gives the smallest class that holds len: 100 bytes go to class 7 with slots of 104, exactly 104
// also to class 7, and 0 to class 0.
int32_t hvk_SizeClass(uint32_t len) {
    if (len > HVK_SLOT_MAX) thr(HVK_RC_UNEXPECTED, 3103);
    const uint16_t* p = std::lower_bound(hvk_SizeClassSize, hvk_SizeClassSize + HVK_SIZE_CLASSES, len);
    return (int32_t)(p - hvk_SizeClassSize);
}

/* ---- page file ---- */

CHvkPageFile::~CHvkPageFile() {
    // Frame buffers point into the chunks and are not freed one by one. Dirty frames are not
    // written here; that has to happen before, as in closeAndDelete.
    for (int32_t i = 0; i < m_chunkCount; ++i) ::free(m_chunks[i]);
    ::free(m_chunks);
    ::free(m_frames);
}

void CHvkPageFile::readBlock(void* frame) {
    Frame* f = static_cast<Frame*>(frame);
    if (f->page >= m_diskPages) {
        // Appended and never written (its changes were dropped): still all zero.
        memset(f->buf, 0, (size_t)m_pageSize);
        return;
    }
    // The product is made in 64 bits, as page number times page size can exceed 32.
    seek((int64_t)f->page * m_pageSize, 0);
    read(f->buf, (uint32_t)m_pageSize);
}

void CHvkPageFile::writeBlock(void* frame) {
    Frame* f = static_cast<Frame*>(frame);
    seek((int64_t)f->page * m_pageSize, 0);
    write(f->buf, (uint32_t)m_pageSize);
    // Keeps m_diskPages one past the highest page written, which is how readBlock tells pages on
    // disk from pages that exist only by number.
    if (f->page >= m_diskPages) m_diskPages = f->page + 1;
}

// Starts with 48 frames and then adds a fifth each time: 48, 57, 68. Buffers come in separate
// chunks that never move, so the data pointers in open handles survive a growth. The frame array
// itself may move, so no Frame pointer may be held across this call.
void CHvkPageFile::growCache() {
    int32_t add = m_frameCount == 0 ? 48 : m_frameCount / 5;
    if (add < 1) add = 1;
    Frame* frames = regrow(m_frames, (size_t)(m_frameCount + add), 3053);
    // Each new pointer is stored at once: if a later step throws, the destructor must free the
    // moved array and not the old one. The counts go up only after the memory they describe
    // exists.
    m_frames = frames;
    uint8_t** chunks = regrow(m_chunks, (size_t)(m_chunkCount + 1), 3054);
    m_chunks = chunks;
    uint8_t* block = static_cast<uint8_t*>(calloc((size_t)add, (size_t)m_pageSize));
    if (block == nullptr) thr(HVK_RC_MEMORY, 3054);
    m_chunks[m_chunkCount++] = block;
    for (int32_t i = 0; i < add; ++i) {
        Frame& f = m_frames[m_frameCount + i];
        f.buf = block + (size_t)i * (size_t)m_pageSize;
        f.pins = 0;
        f.page = -1;
        f.dirty = 0;
        f.index = m_frameCount + i;
    }
    m_frameCount += add;
    m_unpinned += add;
}

// Searches linearly from the hand, the frame loaded last, since a page is likely to be asked for
// again soon after its load. Returns -1 when the page is not cached.
int32_t CHvkPageFile::lookup(int32_t p) const {
    if (m_frameCount == 0) return -1;
    int32_t start = m_hand < 0 ? 0 : m_hand;
    for (int32_t k = 0; k < m_frameCount; ++k) {
        int32_t i = (start + k) % m_frameCount;
        if (m_frames[i].page == p) return i;
    }
    return -1;
}

// Goes on after a failing page so that the others still reach the file, then throws the first
// failure. A frame that failed stays dirty and is tried again by the next call.
void CHvkPageFile::writeDirty() {
    bool failed = false;
    CHvkException first(0, 0);
    for (int32_t i = 0; i < m_frameCount; ++i) {
        Frame& f = m_frames[i];
        if (!f.dirty || f.page < 0) continue;
        try {
            writeBlock(&f);
            f.dirty = 0;
        } catch (const CHvkException& e) {
            if (!failed) first = e;
            failed = true;
        }
    }
    if (failed) throw first;
}

// Pins page p in a frame and fills the handle; returns true if the page was already cached. The
// cache works in two modes. While small it looks pages up; once growth takes it past 64 frames,
// lookup ends for good and each fetch loads a frame anew. With read false the buffer keeps
// whatever it held, and the caller must fill it.
bool CHvkPageFile::fetchFrame(int32_t p, bool read, HvkPageHandle* h) {
    int32_t f = -1;
    // Growth starts when eight or fewer frames are unpinned, which includes the very first call
    // with no frames at all.
    if (m_unpinned > 8) {
        if (m_lookup) f = lookup(p);
    } else {
        growCache();
        if (m_lookup) {
            if (m_frameCount > kLookupFrames) {
                // Without lookup, pages are read back from the file even if some frame holds them,
                // so changes in the cache must be on disk before the mode switches. From then on
                // unpin writes changed pages itself.
                writeDirty();
                m_lookup = false;
            } else {
                f = lookup(p);
            }
        }
    }
    bool found = f >= 0;
    if (!found) {
        // Takes the first unpinned frame after the hand, going round once. Since the hand moves to
        // each newly loaded frame, the frames are reused in turn. A hand of -1 starts at frame 0.
        for (int32_t k = 1; k <= m_frameCount; ++k) {
            int32_t i = (m_hand + k) % m_frameCount;
            if (i < 0) i += m_frameCount;
            if (m_frames[i].pins == 0) {
                f = i;
                break;
            }
        }
        if (f < 0) thr(HVK_RC_UNEXPECTED, 3083, m_path);
        Frame& fr = m_frames[f];
        // The old page is written before its buffer is reused. If that write throws, the frame
        // still holds the page and is still dirty, so nothing is lost.
        if (fr.dirty && fr.page >= 0) {
            writeBlock(&fr);
            fr.dirty = 0;
        }
        // The frame is marked empty before loading, and again if the read fails, so a later lookup
        // can't find page p in a buffer with other contents.
        fr.page = -1;
        if (read) {
            // readBlock takes the page number from the frame, so it must be set before the call.
            fr.page = p;
            try {
                readBlock(&fr);
            } catch (...) {
                fr.page = -1;
                throw;
            }
        }
        fr.page = p;
        m_hand = f;
    }
    Frame& fr = m_frames[f];
    // m_unpinned counts frames without pins, so it changes only on the step from 0 to 1 here and
    // from 1 to 0 in unpin.
    if (fr.pins++ == 0) --m_unpinned;
    h->data = fr.buf;
    h->dirty = 0;
    h->frame = f;
    h->page = p;
    return found;
}

void CHvkPageFile::unpin(HvkPageHandle* h, bool dirty, bool discard) {
    // Releasing clears the frame number in the handle, so a second release of the same handle ends
    // here. The page comparison catches a handle whose frame has been given to another page.
    if (h->frame < 0 || h->frame >= m_frameCount || m_frames[h->frame].pins == 0 ||
        m_frames[h->frame].page != h->page)
        thr(HVK_RC_UNEXPECTED, 3083, m_path);
    Frame& fr = m_frames[h->frame];
    if (discard)
        fr.dirty = 0;
    else if (dirty || h->dirty)
        fr.dirty = 1;
    h->data = nullptr;
    h->frame = -1;
    h->dirty = 0;
    if (--fr.pins == 0) {
        ++m_unpinned;
        // Dropped contents must not be found by a later lookup. The page number is cleared with
        // the last pin, because other handles on the frame still compare against it.
        if (discard) fr.page = -1;
        // Without lookup the next fetch of this page reads the file, so a change must be written
        // as soon as the last pin goes.
        if (!m_lookup && fr.dirty) {
            writeBlock(&fr);
            fr.dirty = 0;
        }
    }
}

CHvkNamedPageFile* CHvkNamedPageFile::openFile(const char* path, int32_t pageSize, bool create,
                                               bool writable) {
    if (pageSize <= 0) thr(HVK_RC_UNEXPECTED, 3098, path);
    std::unique_ptr<CHvkNamedPageFile> f(new (std::nothrow) CHvkNamedPageFile);
    if (f == nullptr) thr(HVK_RC_MEMORY, 3098);
    f->m_pageSize = pageSize;
    f->CHvkFile::open(path, create ? "wb+" : writable ? "rb+" : "rb");
    // Declared after f and therefore destroyed first: on a failure the file is closed before the
    // object is deleted.
    CloseOnFailure closing(*f);
    f->seek(0, 2);
    int64_t size = f->tell();
    if (size / pageSize > INT32_MAX) thr(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_DAMAGED, path);
    // Only whole pages count: 10000 bytes with pages of 4096 give 2 pages, and the rest is
    // ignored.
    f->m_pageCount = (int32_t)(size / pageSize);
    f->m_diskPages = f->m_pageCount;
    closing.keep();
    return f.release();
}

// Drops close and write failures, as a deleter must not throw. A caller that has to know whether
// the data arrived calls closeAndDelete itself.
void HvkPageFileCloser::operator()(CHvkNamedPageFile* f) const {
    try {
        CHvkNamedPageFile::closeAndDelete(f);
    } catch (const CHvkException&) {
    }
}

bool CHvkNamedPageFile::fetch(int32_t page, HvkPageHandle* h, bool read) {
    if (page < 0 || page >= m_pageCount) thr(HVK_RC_EOF, 3093, m_path);
    bool hit = fetchFrame(page, read, h);
    // Counted after fetchFrame has succeeded, so a failed fetch leaves no pin to be reported at
    // close.
    ++m_pinsOut;
    return hit;
}

// Appends a zeroed page in the cache; the file grows when the frame is written. The pin is dropped
// through unpin and not release, because m_pinsOut was not raised for it.
int32_t CHvkNamedPageFile::newPage() {
    int32_t p = m_pageCount;
    if (p == INT32_MAX) thr(HVK_RC_UNEXPECTED, 3099, m_path);
    HvkPageHandle h;
    // No frame may hold a page at or beyond the page count, so a hit here means that the cache and
    // the count disagree. The read is skipped since the page has no contents yet.
    if (fetchFrame(p, false, &h)) {
        unpin(&h, false);
        thr(HVK_RC_UNEXPECTED, 3099, m_path);
    }
    memset(h.data, 0, (size_t)m_pageSize);
    ++m_pageCount;
    unpin(&h, true);
    return p;
}

void CHvkNamedPageFile::release(HvkPageHandle* h, bool dirty) {
    unpin(h, dirty);
    --m_pinsOut;
}

void CHvkNamedPageFile::discard(HvkPageHandle* h) {
    unpin(h, false, true);
    --m_pinsOut;
}

void CHvkNamedPageFile::flushPages() { writeDirty(); }

// Reports a failure as -1, where flushPages throws it.
int CHvkNamedPageFile::flush() {
    try {
        writeDirty();
    } catch (const CHvkException&) {
        return -1;
    }
    return CHvkFile::flush();
}

// Writes, closes and deletes in any case and throws the first failure at the end. The object is
// gone even when this throws, so the caller must not use f again.
void CHvkNamedPageFile::closeAndDelete(CHvkNamedPageFile* f) {
    if (f == nullptr) return;
    bool failed = false;
    CHvkException first(0, 0);
    auto keep = [&](const CHvkException& e) {
        if (!failed) first = e;
        failed = true;
    };
    // Pins still out are reported first; the file is written and closed all the same.
    if (f->m_pinsOut > 0) keep(CHvkException(HVK_RC_UNEXPECTED, 3083, f->m_path));
    try {
        f->writeDirty();
    } catch (const CHvkException& e) {
        keep(e);
    }
    try {
        f->CHvkFile::close();
    } catch (const CHvkException& e) {
        keep(e);
    }
    f->m_closed = true;
    delete f;
    if (failed) throw first;
}

/* ---- slot map ---- */

CHvkSlotMapFile::CHvkSlotMapFile() = default;

CHvkSlotMapFile::~CHvkSlotMapFile() {
    ::free(m_entries);
    ::free(m_bitmap);
}

void CHvkSlotMapFile::setBlockSize(uint32_t blockSize) {
    m_blockSize = blockSize;
    // The first class with at most 32 slots per block, whose bits fit in one 32-bit word: 32768 /
    // 1092 is 30 while 32768 / 910 is 36; 65536 / 2048 is 32 while 65536 / 1638 is 40.
    m_classLimit = blockSize == 32768 ? 18 : 21;
}

void CHvkSlotMapFile::init(uint32_t blockSize) {
    setBlockSize(blockSize);
    m_n = 0;
    m_b = 0;
    for (int i = 0; i < HVK_SIZE_CLASSES; ++i) m_state[i] = HvkClassState();
}

void CHvkSlotMapFile::growEntries(int32_t ec) {
    if (m_n < m_cap) return;
    // Doubles up to 4096 entries and then adds 4096 at a time: 0, 64, 128 and so on to 4096, 8192,
    // 12288.
    int64_t cap = std::max<int64_t>(64, std::min<int64_t>(2 * (int64_t)m_cap, (int64_t)m_cap + 4096));
    if (cap > INT32_MAX / 2) thr(HVK_RC_MEMORY, ec);
    m_entries = regrow(m_entries, (size_t)cap, ec);
    memset(m_entries + m_cap, 0, (size_t)(cap - m_cap) * sizeof(Entry));
    m_cap = (int32_t)cap;
}

// The bitmap may move here. Entries therefore keep offsets into it, and a pointer into it must be
// taken after this call.
void CHvkSlotMapFile::growBitmap(uint32_t need, int32_t ec) {
    if ((uint64_t)m_b + need <= m_bitmapCap) return;
    uint64_t cap =
        std::min<uint64_t>(2 * (uint64_t)m_bitmapCap + need, (uint64_t)m_bitmapCap + need + 262144);
    cap = std::max<uint64_t>(cap, 256);
    cap = std::max<uint64_t>(cap, (uint64_t)m_b + need);
    if (cap > UINT32_MAX) thr(HVK_RC_MEMORY, ec);
    m_bitmap = regrow(m_bitmap, (size_t)cap, ec);
    m_bitmapCap = (uint32_t)cap;
}

// Appends an entry and returns its block number, but does not link it into the chain of its class;
// linkBlock does that. m_n rises last, so a throw leaves the number of blocks as it was.
int32_t CHvkSlotMapFile::addBlock(int32_t cls, bool withFree, bool takeFirst) {
    if (m_n == INT32_MAX) thr(HVK_RC_MEMORY, 3102);
    growEntries(3102);
    uint32_t slots = slotsPerBlock(cls);
    // Slot 0 is the highest bit, and bits past the last slot stay 0. With 20 free slots the three
    // bytes are ff ff f0; with takeFirst they are 7f ff f0 and the free count is 19.
    Entry& e = m_entries[m_n];
    memset(&e, 0, sizeof e);
    if (!inlineClass(cls)) {
        uint32_t bytes = (slots + 7) / 8;
        growBitmap(bytes, 3101);
        uint8_t* bm = m_bitmap + m_b;
        memset(bm, 0, bytes);
        if (withFree) {
            memset(bm, 0xff, slots / 8);
            if (slots % 8) bm[slots / 8] = (uint8_t)(0xff << (8 - slots % 8));
            if (takeFirst) bm[0] &= 0x7f;
        }
        e.bitmap = m_b;
        m_b += bytes;
    } else {
        // A shift by 32 would be undefined, hence the separate cases for 32 slots and for none. 30
        // slots give fffffffc.
        uint32_t mask = slots >= 32 ? 0xffffffffu : slots == 0 ? 0 : ~0u << (32 - slots);
        if (takeFirst) mask &= 0x7fffffffu;
        e.bitmap = withFree ? mask : 0;
    }
    e.free = withFree ? slots - (takeFirst && slots > 0 ? 1 : 0) : 0;
    e.next = -1;
    e.hint = 0;
    e.cls = (uint8_t)cls;
    return m_n++;
}

// Appends a block to the chain of its class. New blocks have the highest number, so each chain
// ascends, which allocate and load both insist on. A block whose only slot is taken at once does
// not become the start of the search.
int32_t CHvkSlotMapFile::linkBlock(int32_t cls, bool takeFirst) {
    int32_t b = addBlock(cls, true, takeFirst);
    HvkClassState& st = m_state[cls];
    if (m_entries[b].free > 0 && (st.lowest < 0 || b < st.lowest)) st.lowest = b;
    if (st.last >= 0 && st.last < b) m_entries[st.last].next = b;
    m_entries[b].next = -1;
    st.last = b;
    return b;
}

// An address is valid only at the start of a slot within the block. For slots of 104 bytes, offset
// 312 is slot 3 and offset 300 is refused.
uint32_t CHvkSlotMapFile::slotIndex(int32_t block, uint32_t offset) const {
    if (block < 0 || block >= m_n) thr(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
    const Entry& e = m_entries[block];
    uint32_t size = hvk_SizeClassSize[e.cls];
    if (offset % size != 0 || offset / size >= slotsPerBlock(e.cls))
        thr(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
    return offset / size;
}

// Inline classes keep their bits in the entry itself, the others at an offset into the shared
// bitmap. Slot 10 is in byte 1 at bit 5. A set bit means free.
bool CHvkSlotMapFile::testBit(const Entry& e, uint32_t slot) const {
    if (inlineClass(e.cls)) return (e.bitmap >> (31 - slot)) & 1;
    return (m_bitmap[e.bitmap + slot / 8] >> (7 - slot % 8)) & 1;
}

void CHvkSlotMapFile::setBit(Entry& e, uint32_t slot) {
    if (inlineClass(e.cls))
        e.bitmap |= 1u << (31 - slot);
    else
        m_bitmap[e.bitmap + slot / 8] |= (uint8_t)(0x80 >> (slot % 8));
}

uint32_t CHvkSlotMapFile::countBits(const Entry& e) const {
    if (inlineClass(e.cls)) return (uint32_t)__builtin_popcount(e.bitmap);
    uint32_t n = 0, bytes = (slotsPerBlock(e.cls) + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i) n += (uint32_t)__builtin_popcount(m_bitmap[e.bitmap + i]);
    return n;
}

// Finds a free slot of the class and returns its block, or -1 when no block qualifies;
// newBlockWithSlot can then supply one. With take false the slot is not marked as used, though the
// search start may still move.
int32_t CHvkSlotMapFile::allocate(int32_t cls, bool take, uint32_t* offset) {
    HvkClassState& st = m_state[cls];
    int32_t block = -1;
    if (st.current >= 0 && st.current < m_n && m_entries[st.current].cls == cls &&
        m_entries[st.current].free > 0) {
        block = st.current;
    } else {
        // Blocks other than the current one qualify only with more than half a block free. For
        // blocks of 32768 and slots of 104 the threshold is 157, so 158 free slots are needed.
        uint32_t threshold = (m_blockSize / 2) / hvk_SizeClassSize[cls];
        int32_t b = st.lowest;
        while (b >= 0) {
            // Link and class are checked at each step, and block numbers must rise, so a damaged
            // chain can neither lead outside the array nor run in a circle.
            if (b >= m_n || m_entries[b].cls != cls) thr(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_ENTRY);
            if (m_entries[b].free > threshold) break;
            int32_t next = m_entries[b].next;
            if (next >= 0 && next <= b) thr(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_ENTRY);
            b = next;
        }
        // Remembers where the search ended, so blocks found too full are not visited again. free()
        // and mergeInto pull the start back when a lower block gets slots.
        st.lowest = b;
        if (b < 0) return -1;
        block = b;
    }
    Entry& e = m_entries[block];
    uint32_t slots = slotsPerBlock(cls);
    uint32_t slot;
    if (inlineClass(cls)) {
        if (e.bitmap == 0) thr(HVK_RC_UNEXPECTED, 3104);
        // The highest set bit is the lowest free slot, so slots are handed out from the front of
        // the block.
        slot = 31 - (uint32_t)highestBit(e.bitmap);
        if (slot >= slots) thr(HVK_RC_UNEXPECTED, 3104);
        if (take) e.bitmap &= ~(1u << (31 - slot));
    } else {
        uint32_t bytes = (slots + 7) / 8;
        // Starts at the byte that gave the last slot and wraps round, which avoids passing over
        // used bytes each time. A hint outside the bitmap counts as 0.
        uint32_t hint = e.hint < bytes ? e.hint : 0;
        uint8_t* bm = m_bitmap + e.bitmap;
        int32_t at = -1;
        for (uint32_t k = 0; k < bytes; ++k) {
            uint32_t i = (hint + k) % bytes;
            if (bm[i] != 0) {
                at = (int32_t)i;
                break;
            }
        }
        if (at < 0) thr(HVK_RC_UNEXPECTED, 3104);
        // Byte 2 with value 30 hex has its highest bit at 5, which gives slot 2 * 8 + 2 = 18.
        int bit = highestBit(bm[at]);
        slot = (uint32_t)at * 8 + (uint32_t)(7 - bit);
        if (slot >= slots) thr(HVK_RC_UNEXPECTED, 3104);
        if (take) {
            bm[at] &= (uint8_t) ~(1u << bit);
            e.hint = (uint16_t)at;
        }
    }
    if (take) --e.free;
    *offset = slot * hvk_SizeClassSize[cls];
    return block;
}

int32_t CHvkSlotMapFile::newBlockWithSlot(int32_t cls, uint32_t* offset) {
    *offset = 0;
    return linkBlock(cls, true);
}

void CHvkSlotMapFile::free(int32_t block, uint32_t offset) {
    uint32_t slot = slotIndex(block, offset);
    Entry& e = m_entries[block];
    if (testBit(e, slot)) return;  // already free: the count stays true to the bits
    setBit(e, slot);
    ++e.free;
    HvkClassState& st = m_state[e.cls];
    // Puts the block back in reach of allocate, whose search may already have moved past it.
    if (st.lowest < 0 || block < st.lowest) st.lowest = block;
}

int CHvkSlotMapFile::isFree(int32_t block, uint32_t offset) const {
    // A block the map does not know yet counts as free; a negative number is refused by slotIndex.
    if (block >= m_n) return 1;
    uint32_t slot = slotIndex(block, offset);
    const Entry& e = m_entries[block];
    if (e.free == 0) return 0;
    return testBit(e, slot) ? 1 : 0;
}

// Adds wholly free blocks until the given one exists, going through the size classes in turn. With
// 5 blocks and block 7 asked for, blocks 5, 6 and 7 get classes 0, 1 and 2.
void CHvkSlotMapFile::extend(int32_t block) {
    if (block < m_n) thr(HVK_RC_UNEXPECTED, 3114);
    int32_t cls = 0;
    while (m_n <= block) {
        linkBlock(cls, false);
        cls = (cls + 1) % HVK_SIZE_CLASSES;
    }
}

void CHvkSlotMapFile::copy(const CHvkSlotMapFile& o) {
    // Both arrays are allocated before the old ones are freed, so running out of memory leaves
    // this map as it was.
    Entry* e = static_cast<Entry*>(malloc(std::max<size_t>((size_t)std::max(o.m_n, 64) * sizeof(Entry), 1)));
    if (e == nullptr) thr(HVK_RC_MEMORY, 3111);
    uint8_t* bm = static_cast<uint8_t*>(malloc(std::max<uint32_t>(o.m_b, 256)));
    if (bm == nullptr) {
        ::free(e);
        thr(HVK_RC_MEMORY, 3112);
    }
    memcpy(e, o.m_entries, (size_t)o.m_n * sizeof(Entry));
    if (o.m_b) memcpy(bm, o.m_bitmap, o.m_b);
    ::free(m_entries);
    ::free(m_bitmap);
    m_entries = e;
    m_cap = std::max(o.m_n, 64);
    m_n = o.m_n;
    m_bitmap = bm;
    m_bitmapCap = std::max<uint32_t>(o.m_b, 256);
    m_b = o.m_b;
    m_blockSize = o.m_blockSize;
    m_classLimit = o.m_classLimit;
    m_state = o.m_state;
}

// Rebuilds the start and the tail of each chain from the entries in ascending order. The links
// themselves are not changed, and current is kept if its block still exists.
void CHvkSlotMapFile::recomputeClassState() {
    for (int i = 0; i < HVK_SIZE_CLASSES; ++i) {
        m_state[i].lowest = -1;
        m_state[i].last = -1;
        if (m_state[i].current >= m_n) m_state[i].current = -1;
    }
    for (int32_t b = 0; b < m_n; ++b) {
        HvkClassState& st = m_state[m_entries[b].cls];
        if (m_entries[b].free > 0 && st.lowest < 0) st.lowest = b;
        st.last = b;
    }
}

void CHvkSlotMapFile::load(const char* path) {
    CHvkFile::open(path, "rb");
    CloseOnFailure closing(*this);
    uint8_t h[kMapHeader];
    read(h, kMapHeader);
    uint32_t bs = hvk_GetBE32(h + 4), n = hvk_GetBE32(h + 8), b = hvk_GetBE32(h + 12);
    int64_t size = CHvkFile::size();
    // The size must match exactly: 2 entries and 100 bitmap bytes make 128 + 32 + 100 = 260. This
    // is checked before the counts are used to allocate memory.
    if (bs < HVK_SLOT_MAX || bs > 65536 || n > (uint32_t)INT32_MAX / 16 ||
        (uint64_t)kMapHeader + 16ull * n + b != (uint64_t)size)
        throw CHvkException(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_DAMAGED, path);
    setBlockSize(bs);
    uint32_t cap = std::max<uint32_t>(64, n);
    Entry* e = static_cast<Entry*>(calloc(cap, sizeof(Entry)));
    if (e == nullptr) thr(HVK_RC_MEMORY, 3109);
    ::free(m_entries);
    m_entries = e;
    m_cap = (int32_t)cap;
    m_n = 0;
    uint8_t* bm = static_cast<uint8_t*>(malloc(std::max<uint32_t>(256, b)));
    if (bm == nullptr) thr(HVK_RC_MEMORY, 3110);
    ::free(m_bitmap);
    m_bitmap = bm;
    m_bitmapCap = std::max<uint32_t>(256, b);
    m_b = b;
    std::vector<uint8_t> raw((size_t)n * 16);
    if (n) read(raw.data(), (uint32_t)raw.size());
    if (b) read(m_bitmap, b);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = raw.data() + 16 * i;
        Entry& x = m_entries[i];
        x.free = hvk_GetBE32(p);
        x.bitmap = hvk_GetBE32(p + 4);
        x.next = (int32_t)hvk_GetBE32(p + 8);
        x.hint = hvk_GetBE16(p + 12);
        x.cls = p[14];
        x.rsv = 0;
        // A link must point to a later block or be -1, so that walking a chain comes to an end.
        bool ok = x.cls < HVK_SIZE_CLASSES && (x.next == -1 || (x.next > (int32_t)i && x.next < (int32_t)n));
        if (ok) {
            uint32_t slots = slotsPerBlock(x.cls);
            ok = slots > 0 && x.free <= slots;
            if (ok && !inlineClass(x.cls))
                ok = (uint64_t)x.bitmap + (slots + 7) / 8 <= b;
            else if (ok)
                ok = slots <= 32;
            // The entry's place in the bitmap has been checked by now, so countBits can read it.
            // The free count must equal the number of set bits, because allocate relies on finding
            // a bit whenever the count is above 0.
            if (ok) m_n = (int32_t)i + 1;
            if (ok) ok = countBits(x) == x.free;
        }
        if (!ok) throw CHvkException(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_ENTRY, path);
    }
    m_n = (int32_t)n;
    // The file holds no class state: current starts out unset and the rest is derived from the
    // entries.
    for (int i = 0; i < HVK_SIZE_CLASSES; ++i) m_state[i].current = -1;
    recomputeClassState();
    closing.keep();
    CHvkFile::close();
}

void CHvkBlockFile::saveImage(const char* path, const uint8_t* data, size_t n) {
    CHvkFile::open(path, "wb");
    CloseOnFailure closing(*this);
    write(data, (uint32_t)n);
    closing.keep();
    CHvkFile::close();
}

void CHvkSlotMapFile::save(const char* path) {
    // Header, entries of 16 bytes and bitmap are built as one zero-filled image, so unused header
    // bytes are 0 and the file goes out in a single write.
    std::vector<uint8_t> out(kMapHeader + 16 * (size_t)m_n + m_b, 0);
    out[0] = 2;
    hvk_PutBE32(&out[4], m_blockSize);
    hvk_PutBE32(&out[8], (uint32_t)m_n);
    hvk_PutBE32(&out[12], m_b);
    for (int32_t i = 0; i < m_n; ++i) {
        uint8_t* p = &out[kMapHeader + 16 * (size_t)i];
        const Entry& e = m_entries[i];
        hvk_PutBE32(p, e.free);
        hvk_PutBE32(p + 4, e.bitmap);
        hvk_PutBE32(p + 8, (uint32_t)e.next);
        hvk_PutBE16(p + 12, e.hint);
        p[14] = e.cls;
        p[15] = 0;
    }
    if (m_b) memcpy(&out[kMapHeader + 16 * (size_t)m_n], m_bitmap, m_b);
    saveImage(path, out.data(), out.size());
}

void CHvkSlotMapFile::create(const char* path, uint32_t blockSize) {
    init(blockSize);
    save(path);
}

/* ---- release map ---- */

CHvkReleaseMap::~CHvkReleaseMap() { ::free(m_sorted); }

// Must be called before releases are noted for a map. Taking over its block size and class limit
// gives both the same bit layout, which mergeInto needs to combine them. The arrays are kept for
// reuse.
void CHvkReleaseMap::serve(const CHvkSlotMapFile& map) {
    m_blockSize = map.blockSize();
    m_classLimit = map.classLimit();
    m_n = 0;
    m_b = 0;
}

// Collects freed slots without touching the map itself. In these entries the field free holds the
// block number, not a count, and m_sorted lists entry indexes by block number. Releases in block 9
// and then 4 make entries 0 and 1, and m_sorted becomes 1, 0.
void CHvkReleaseMap::noteRelease(int32_t block, uint32_t offset, int32_t cls) {
    int32_t* end = m_sorted + m_n;
    int32_t* at = std::lower_bound(
        m_sorted, end, block, [&](int32_t idx, int32_t blk) { return (int32_t)m_entries[idx].free < blk; });
    int32_t idx;
    if (at != end && (int32_t)m_entries[*at].free == block) {
        idx = *at;
    } else {
        // Kept as a position because growing m_sorted may move it and make the pointer invalid.
        ptrdiff_t pos = at - m_sorted;
        if (m_n >= m_sortedCap) {
            int32_t cap = std::max(64, std::min(2 * m_sortedCap, m_sortedCap + 4096));
            m_sorted = regrow(m_sorted, (size_t)cap, 3107);
            m_sortedCap = cap;
        }
        idx = addBlock(cls, false, false);
        m_entries[idx].free = (uint32_t)block;
        // addBlock has already raised m_n, so m_n - 1 is the old length and the move covers just
        // the elements behind pos.
        memmove(m_sorted + pos + 1, m_sorted + pos, (size_t)(m_n - 1 - pos) * sizeof(int32_t));
        m_sorted[pos] = idx;
    }
    Entry& e = m_entries[idx];
    uint32_t size = hvk_SizeClassSize[e.cls];
    if (offset % size != 0 || offset / size >= slotsPerBlock(e.cls))
        thr(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
    setBit(e, offset / size);
}

// Sets the collected bits in the map. Blocks are checked one at a time, so when one is refused
// those before it are already merged.
void CHvkReleaseMap::mergeInto(CHvkSlotMapFile& map) const {
    for (int32_t i = 0; i < m_n; ++i) {
        const Entry& r = m_entries[i];
        int32_t block = (int32_t)r.free;
        if (block < 0 || block >= map.m_n || map.m_entries[block].cls != r.cls)
            thr(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
        Entry& e = map.m_entries[block];
        if (inlineClass(r.cls)) {
            e.bitmap |= r.bitmap;
        } else {
            uint32_t bytes = (slotsPerBlock(r.cls) + 7) / 8;
            for (uint32_t k = 0; k < bytes; ++k) map.m_bitmap[e.bitmap + k] |= m_bitmap[r.bitmap + k];
        }
        // Counted afresh from the bits, since a slot may have been free in the map already and
        // adding would count it twice.
        e.free = map.countBits(e);
        HvkClassState& st = map.m_state[e.cls];
        if (e.free > 0 && (st.lowest < 0 || block < st.lowest)) st.lowest = block;
    }
}

/* ---- free-block list ---- */

CHvkFreeListFile::~CHvkFreeListFile() { ::free(m_numbers); }

// Empties the list but keeps its array for reuse. With m_known at 0, isFree reports every number
// as free.
void CHvkFreeListFile::init(uint32_t blockSize) {
    m_format = 1;
    m_blockSize = blockSize;
    m_known = 0;
    m_n = 0;
    m_sorted = true;
    m_enabled = true;
}

void CHvkFreeListFile::reserve(uint32_t need, uint32_t cap, int32_t ec) {
    if (need <= m_cap && m_numbers != nullptr) return;
    m_numbers = regrow(m_numbers, std::max(cap, need), ec);
    m_cap = std::max(cap, need);
}

void CHvkFreeListFile::load(const char* path, uint32_t blockSize) {
    CHvkFile::open(path, "rb");
    CloseOnFailure closing(*this);
    uint8_t h[kListHeader];
    read(h, kListHeader);
    // The format word is read low byte first, unlike the big-endian fields after it; save()
    // matches this by writing 1 into the first byte.
    uint32_t format = h[0] | h[1] << 8 | h[2] << 16 | (uint32_t)h[3] << 24;
    uint32_t bs = hvk_GetBE32(h + 4);
    // Tested before any member changes, so a file for another block size leaves the list as it
    // was.
    if (bs != blockSize) throw CHvkException(HVK_RC_UNEXPECTED, 3001, path);
    m_format = format;
    m_blockSize = bs;
    m_known = hvk_GetBE32(h + 8);
    m_n = 0;
    if (format == 1) {
        uint32_t n = hvk_GetBE32(h + 12);
        int64_t size = CHvkFile::size();
        if ((uint64_t)kListHeader + 4ull * n != (uint64_t)size)
            throw CHvkException(HVK_RC_INTEGRITY, HVK_EC_FREELIST_DAMAGED, path);
        reserve(n, std::max<uint32_t>(64, n), 3002);
        std::vector<uint8_t> raw(4 * (size_t)n);
        if (n) read(raw.data(), (uint32_t)raw.size());
        for (uint32_t i = 0; i < n; ++i) m_numbers[i] = hvk_GetBE32(&raw[4 * i]);
        m_n = n;
        std::sort(m_numbers, m_numbers + n);
        // A block listed twice would be handed out twice.
        if (std::adjacent_find(m_numbers, m_numbers + n) != m_numbers + n)
            throw CHvkException(HVK_RC_INTEGRITY, HVK_EC_FREELIST_DAMAGED, path);
        m_sorted = m_enabled = true;
    } else {
        // A list in another format is not read but switched off: isFree then answers 0, remove
        // does nothing and save leaves the file alone.
        m_enabled = false;
        m_sorted = true;
    }
    closing.keep();
    CHvkFile::close();
}

void CHvkFreeListFile::sortIfNeeded() {
    if (!m_sorted) {
        std::sort(m_numbers, m_numbers + m_n);
        m_sorted = true;
    }
}

void CHvkFreeListFile::eraseAt(uint32_t i) {
    memmove(m_numbers + i, m_numbers + i + 1, (size_t)(m_n - i - 1) * sizeof(uint32_t));
    --m_n;
}

// Returns a free number, or -1 if there is none. With near at -1 it takes the last array element
// without sorting. Otherwise it takes the first number not below near, or the largest if all are
// below. From 3, 8, 20, near 8 gives 8, near 10 gives 20 and near 25 also gives 20.
int32_t CHvkFreeListFile::take(int32_t near, bool remove) {
    if (m_n == 0) return -1;
    uint32_t i;
    if (near == -1) {
        i = m_n - 1;
    } else {
        sortIfNeeded();
        uint32_t* p = std::lower_bound(m_numbers, m_numbers + m_n, (uint32_t)near);
        i = p == m_numbers + m_n ? m_n - 1 : (uint32_t)(p - m_numbers);
    }
    uint32_t v = m_numbers[i];
    if (remove) eraseAt(i);
    return (int32_t)v;
}

void CHvkFreeListFile::add(uint32_t number) {
    if (m_n >= m_cap || m_numbers == nullptr) {
        uint64_t cap =
            std::max<uint64_t>(64, std::min<uint64_t>(2 * (uint64_t)m_cap, (uint64_t)m_cap + 1024));
        if (cap > UINT32_MAX / 4) thr(HVK_RC_MEMORY, 3003);
        reserve(m_n + 1, (uint32_t)cap, 3003);
    }
    // Only notes that the order is lost; sorting waits until a search or a save needs it, so a run
    // of adds costs one sort.
    if (m_n > 0 && number < m_numbers[m_n - 1]) m_sorted = false;
    m_numbers[m_n++] = number;
}

// Returns an index that holds only until the list changes next, or -1 if the number is absent. It
// may sort first, so it is not const.
int32_t CHvkFreeListFile::find(uint32_t number) {
    sortIfNeeded();
    uint32_t* p = std::lower_bound(m_numbers, m_numbers + m_n, number);
    return p != m_numbers + m_n && *p == number ? (int32_t)(p - m_numbers) : -1;
}

void CHvkFreeListFile::remove(uint32_t number) {
    if (!m_enabled) return;
    int32_t i = find(number);
    if (i < 0) thr(HVK_RC_UNEXPECTED, 3004);
    eraseAt((uint32_t)i);
}

int CHvkFreeListFile::isFree(uint32_t number) {
    if (!m_enabled) return 0;
    // Numbers from m_known on lie beyond what the list covers and count as free.
    if (number >= m_known) return 1;
    return find(number) >= 0 ? 1 : 0;
}

void CHvkFreeListFile::copy(const CHvkFreeListFile& o) {
    reserve(o.m_n, std::max<uint32_t>(64, o.m_n), 3005);
    if (o.m_n) memcpy(m_numbers, o.m_numbers, o.m_n * sizeof(uint32_t));
    m_n = o.m_n;
    m_format = o.m_format;
    m_blockSize = o.m_blockSize;
    m_known = o.m_known;
    m_sorted = o.m_sorted;
    m_enabled = o.m_enabled;
}

void CHvkFreeListFile::append(const CHvkFreeListFile& o) {
    if (o.m_n == 0) return;
    // Worked out before m_n changes. Appending 7, 9 to 1, 5 keeps the order, while appending 4
    // does not and leaves the sorting for later.
    bool sorted = m_sorted && o.m_sorted && (m_n == 0 || m_numbers[m_n - 1] < o.m_numbers[0]);
    reserve(m_n + o.m_n, m_n + o.m_n, 3006);
    memcpy(m_numbers + m_n, o.m_numbers, o.m_n * sizeof(uint32_t));
    m_n += o.m_n;
    m_sorted = sorted;
}

void CHvkFreeListFile::save(const char* path) {
    if (m_format != 1) return;
    sortIfNeeded();
    std::vector<uint8_t> out(kListHeader + 4 * (size_t)m_n, 0);
    out[0] = 1;
    hvk_PutBE32(&out[4], m_blockSize);
    hvk_PutBE32(&out[8], m_known);
    hvk_PutBE32(&out[12], m_n);
    for (uint32_t i = 0; i < m_n; ++i) hvk_PutBE32(&out[kListHeader + 4 * i], m_numbers[i]);
    saveImage(path, out.data(), out.size());
}

void CHvkFreeListFile::create(const char* path, uint32_t blockSize) {
    init(blockSize);
    save(path);
}

/* ---- file utilities ---- */

void hvk_BlockFileDelete(const char* path) {
    if (hvk_RemoveFile(path) != 0) thr(HVK_RC_DELETE, 3091, path);
}

void hvk_BlockFileCopy(const char* from, const char* to) {
    auto failBoth = [&](int32_t rc, int32_t ec) { throw CHvkException(rc, ec, from, to); };
    HvkBufFile* in = hvk_BufOpen(from, "rb");
    if (in == nullptr) failBoth(HVK_RC_OPEN, 228);
    HvkBufFile* out = hvk_BufOpen(to, "wb");
    if (out == nullptr) {
        hvk_BufClose(in);
        failBoth(HVK_RC_OPEN, 229);
    }
    std::vector<uint8_t> buf(8192);
    int32_t rc = 0, ec = 0;
    for (;;) {
        uint32_t n = hvk_BufRead(buf.data(), 1, (uint32_t)buf.size(), in);
        if (n == 0) {
            // A read of 0 bytes means either the end or an error, and only the error field tells
            // them apart.
            if (in->error != 0) rc = HVK_RC_READ, ec = 230;
            break;
        }
        if (hvk_BufWrite(buf.data(), 1, n, out) != n) {
            rc = HVK_RC_WRITE, ec = 231;
            break;
        }
    }
    // Both files are closed whatever happened before. A failing close matters because buffered
    // output may be written only then, but it does not replace an earlier error.
    int c1 = hvk_BufClose(in), c2 = hvk_BufClose(out);
    if (rc == 0 && (c1 != 0 || c2 != 0)) rc = HVK_RC_CLOSE, ec = 247;
    if (rc != 0) failBoth(rc, ec);
}

void hvk_BlockFileReplace(const char* from, const char* to) {
    (void)hvk_RemoveFile(to);
    // Renaming can fail, for example between file systems, and then the file is copied. The source
    // is deleted after the copy has succeeded, so a failing copy still leaves the data under its
    // old name.
    if (hvk_RenameFile(from, to) == 0) return;
    hvk_BlockFileCopy(from, to);
    hvk_BlockFileDelete(from);
}
