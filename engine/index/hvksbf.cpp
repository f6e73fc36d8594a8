/* SB file holder; see hvksbf.h. */
#include "hvksbf.h"

#include <string.h>

#include "hvkown.h"

namespace {

// Both limits are themselves allowed sizes.
void checkBlockSize(uint32_t bs, const char* path) {
    if (bs < HVK_SB_BLOCK_MIN || bs > HVK_SB_BLOCK_MAX) hvk_Throw(HVK_RC_PARAM, 3150, path);
}
}  // namespace

// Each size class gets a page handle of its own, so one block per class can stay cached between
// slot writes.
CHvkSbFile::CHvkSbFile() {
    for (std::unique_ptr<HvkPageHandle>& h : m_handles) h = hvk_New<HvkPageHandle>(3070);
}

CHvkSbFile::~CHvkSbFile() {
    // The cached blocks are dropped unwritten; the file closes with its owner.
    if (m_file != nullptr) {
        // An exception leaving a destructor would end the program, so failures to drop a block are
        // swallowed.
        try {
            flushCaches(true);
        } catch (const CHvkException&) {
        }
    }
}

// Makes the slot map and the data file and closes the latter again; the object itself does not
// become open, so open has to be called before slots are used.
void CHvkSbFile::create(const char* dataPath, const char* mapPath, uint32_t blockSize) {
    checkBlockSize(blockSize, dataPath);
    CHvkSlotMapFile map;
    map.create(mapPath, blockSize);
    CHvkNamedPageFile::closeAndDelete(CHvkNamedPageFile::openFile(dataPath, (int32_t)blockSize, true, true));
    for (HvkClassState& st : m_state) st = HvkClassState();
}

// A non-empty mapOut makes the file writable. Map and file are built in locals and moved into the
// members after the checks, so a refused map or file is released on the way out and never becomes
// this object's.
void CHvkSbFile::open(const char* dataPath, uint32_t blockSize, const char* mapIn, const char* mapOut) {
    checkBlockSize(blockSize, dataPath);
    m_blockSize = blockSize;
    for (HvkClassState& st : m_state) st = HvkClassState();
    bool writable = mapOut != nullptr && *mapOut != '\0';
    if (writable) {
        std::unique_ptr<CHvkSlotMapFile> map = hvk_New<CHvkSlotMapFile>(3152);
        map->setClassState(m_state);
        if (mapIn != nullptr && *mapIn != '\0') {
            map->load(mapIn);
            if (map->blockSize() != blockSize) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_DAMAGED, mapIn);
        } else {
            map->init(blockSize);
        }
        HvkPageFilePtr file(CHvkNamedPageFile::openFile(dataPath, (int32_t)blockSize, false, true));
        // Without a map every slot of existing blocks would count as free.
        if (map->blockCount() < file->pageCount() && (mapIn == nullptr || *mapIn == '\0'))
            hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SLOTMAP_DAMAGED, dataPath);
        m_mapOut.setString(mapOut);
        m_file = std::move(file);
        m_map = std::move(map);
    } else {
        // With the output name cleared, close saves no map.
        m_mapOut.clear();
        m_file.reset(CHvkNamedPageFile::openFile(dataPath, (int32_t)blockSize, false, false));
    }
}

void CHvkSbFile::dropCache(int32_t cls, bool write) {
    HvkClassState& st = m_state[cls];
    if (st.current < 0) return;
    // Cleared before the page is let go, so that if the release throws, the class no longer claims
    // a cached block.
    st.current = -1;
    HvkPageHandle* h = m_handles[cls].get();
    if (h->frame < 0) return;
    if (write)
        m_file->release(h, true);
    else
        m_file->discard(h);
}

// Goes through the classes even after a failure, so one bad block does not keep the others cached;
// the first exception is thrown at the end.
void CHvkSbFile::flushCaches(bool discard) {
    bool failed = false;
    CHvkException first(0, 0);
    for (int32_t c = 0; c < HVK_SIZE_CLASSES; ++c) {
        try {
            dropCache(c, !discard);
        } catch (const CHvkException& e) {
            if (!failed) first = e;
            failed = true;
        }
    }
    if (failed) throw first;
}

void CHvkSbFile::readSlot(const HvkListDesc& d, void* dst) {
    // Added in 64 bits so the sum cannot wrap. In a block of 4096 bytes, offset 4000 with size 96
    // just fits and size 97 is refused.
    if ((uint64_t)d.blkOffset + d.size > m_blockSize) hvk_Throw(HVK_RC_UNEXPECTED, 3155);
    if (d.size == 0) return;
    int32_t cls = hvk_SizeClass(d.size);
    const HvkClassState& st = m_state[cls];
    // The class's cached block is looked at first because it may hold slots not yet written to the
    // file.
    if (st.current >= 0 && (uint32_t)st.current == d.address && m_handles[cls]->data != nullptr) {
        memcpy(dst, m_handles[cls]->data + d.blkOffset, d.size);
        return;
    }
    if (m_file == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3155);
    if (d.address > (uint32_t)INT32_MAX) hvk_Throw(HVK_RC_EOF, 3093, m_file->path());
    // A handle of its own is used, so reading does not push out the block that writes of this
    // class are filling.
    HvkPageHandle h;
    m_file->fetch((int32_t)d.address, &h, true);
    memcpy(dst, h.data + d.blkOffset, d.size);
    m_file->release(&h, false);
}

// Takes size from d and fills in address and offset. Slots of one class gather in a cached block,
// which is written when it is full, when another block of the class is needed, or at a flush.
void CHvkSbFile::writeSlot(HvkListDesc& d, const void* src) {
    if (m_map == nullptr || m_file == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3156);
    int32_t cls = hvk_SizeClass(d.size);
    CHvkSlotMapFile* map = workMap();
    uint32_t off = 0;
    bool fresh = false;
    int32_t blk = map->allocate(cls, true, &off);
    if (blk < 0) {
        blk = map->newBlockWithSlot(cls, &off);
        int32_t page = m_file->newPage();
        if (page != blk) map->extend(page);
        fresh = true;
    }
    d.address = (uint32_t)blk;
    d.blkOffset = (uint16_t)off;
    HvkClassState& st = m_state[cls];
    HvkPageHandle* h = m_handles[cls].get();
    if (st.current >= 0 && st.current != blk) dropCache(cls, true);
    if (st.current < 0 || h->data == nullptr) {
        // A new block has nothing worth reading from disk; it is zeroed instead, so its unused
        // slots hold no leftover bytes.
        m_file->fetch(blk, h, !fresh);
        if (fresh) memset(h->data, 0, m_blockSize);
        st.current = blk;
    }
    if ((uint64_t)off + d.size > m_blockSize) hvk_Throw(HVK_RC_UNEXPECTED, 3156);
    if (d.size) memcpy(h->data + off, src, d.size);
    h->dirty = 1;
    // A full block can take no further slot, so it is written now and leaves the cache.
    if (map->entry(blk).free == 0) dropCache(cls, true);
}

// Outside an update the slot is free at once. During one, m_map still shows the state before it: a
// slot free there was taken by this update and can be reused right away, while any other holds a
// committed list that a cancel must bring back, so its release waits for endUpdate.
void CHvkSbFile::freeSlot(const HvkListDesc& d) {
    if (d.address == HVK_NO_ADDRESS || d.size == 0) return;
    if (m_map == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3156);
    if (d.address > (uint32_t)INT32_MAX) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
    int32_t blk = (int32_t)d.address;
    if (!m_update) {
        m_map->free(blk, d.blkOffset);
        return;
    }
    if (m_map->isFree(blk, d.blkOffset)) {
        m_shadow->free(blk, d.blkOffset);  // taken during this update
    } else {
        // Checked before the block's entry is looked up for its class.
        if (blk >= m_shadow->blockCount()) hvk_Throw(HVK_RC_INTEGRITY, HVK_EC_SLOT_ADDRESS);
        m_deferred->noteRelease(blk, d.blkOffset, m_shadow->entry(blk).cls);
    }
}

// Inside an update the committed bytes stay untouched, since the freed slot is only noted and the
// new bytes go to another one. d comes back with the new place.
int CHvkSbFile::rewriteSlot(HvkListDesc& d, const void* src) {
    freeSlot(d);
    writeSlot(d, src);
    return 1;
}

void CHvkSbFile::beginUpdate() {
    if (m_map == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 3153);
    if (m_update) hvk_Throw(HVK_RC_UNEXPECTED, 3058);
    // Blocks cached before the update hold committed lists: they go to disk
    // now, since a cancel drops what the caches hold.
    flushCaches(false);
    m_file->flushPages();
    // Both helpers are complete before either becomes a member, so running out of memory here
    // leaves no half-begun update.
    std::unique_ptr<CHvkSlotMapFile> shadow = hvk_New<CHvkSlotMapFile>(3153);
    shadow->copy(*m_map);
    std::unique_ptr<CHvkReleaseMap> deferred = hvk_New<CHvkReleaseMap>(3154);
    deferred->serve(*m_map);
    m_shadow = std::move(shadow);
    m_deferred = std::move(deferred);
    m_update = 1;
}

// Blocks are written before the maps change: if that throws, the update is still open and can be
// cancelled. Then the deferred releases are applied and the shadow becomes the committed map, in
// memory; close writes it to disk.
void CHvkSbFile::endUpdate() {
    flushCaches(false);
    if (!m_update) return;
    m_deferred->mergeInto(*m_shadow);
    m_map = std::move(m_shadow);
    m_deferred.reset();
    m_update = 0;
}

void CHvkSbFile::cancelUpdate() {
    // Outside an update the cached blocks hold committed lists: they are kept.
    flushCaches(m_update != 0);
    m_shadow.reset();
    m_deferred.reset();
    m_update = 0;
    // The working map moved the per-class chain ends and candidates on
    // blocks the committed map does not have.
    if (m_map != nullptr) m_map->recomputeClassState();
}

// Each step runs even if an earlier one failed, and the first exception is thrown once everything
// is released. An update still open is not taken over: the map saved is the committed one, in
// which that update's slots are free.
void CHvkSbFile::close() {
    bool failed = false;
    CHvkException first(0, 0);
    auto keep = [&](const CHvkException& e) {
        if (!failed) first = e;
        failed = true;
    };
    if (m_file != nullptr) {
        try {
            flushCaches(false);
        } catch (const CHvkException& e) {
            keep(e);
        }
    }
    if (m_map != nullptr && !m_mapOut.empty()) {
        try {
            m_map->save(m_mapOut.str());
        } catch (const CHvkException& e) {
            keep(e);
        }
    }
    m_map.reset();
    m_shadow.reset();
    m_deferred.reset();
    m_update = 0;
    if (m_file != nullptr) {
        try {
            // Ownership is given up before the call, so a throwing close cannot lead to a second
            // delete.
            CHvkNamedPageFile::closeAndDelete(m_file.release());
        } catch (const CHvkException& e) {
            keep(e);
        }
    }
    if (failed) throw first;
}
