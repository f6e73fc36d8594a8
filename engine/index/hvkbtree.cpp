/* Byte buffer and B-tree file. */
#include "hvkbtree.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "hvkown.h"

/* ---- CHvkByteBuffer ---- */

CHvkByteBuffer::~CHvkByteBuffer() { free(m_bytes); }

void CHvkByteBuffer::append(const void* data, uint32_t n) {
    if ((uint64_t)m_len + n > m_cap) {
        uint64_t want = (uint64_t)m_cap + n;
        uint64_t cap = std::max<uint64_t>(std::min<uint64_t>(2 * want, want + 65536), 256);
        cap = std::max<uint64_t>(cap, (uint64_t)m_len + n);
        if (cap > UINT32_MAX) hvk_Throw(HVK_RC_MEMORY, m_errcode);
        void* q = realloc(m_bytes, (size_t)cap);
        if (q == nullptr) hvk_Throw(HVK_RC_MEMORY, m_errcode);
        m_bytes = static_cast<uint8_t*>(q);
        m_cap = (uint32_t)cap;
    }
    if (n) memcpy(m_bytes + m_len, data, n);
    m_len += n;
}

void CHvkByteBuffer::setString(const char* s) {
    m_len = 0;
    if (s == nullptr || *s == '\0') return;
    append(s, (uint32_t)strlen(s) + 1);
}

/* ---- CHvkBTreeFile ---- */

CHvkBTreeFile::CHvkBTreeFile() : m_base(hvk_New<CHvkFreeListFile>(3051)) {}

// The owner closes first; a file still open is closed quietly by its owner
// member, so that no descriptor is lost.
CHvkBTreeFile::~CHvkBTreeFile() = default;

void CHvkBTreeFile::create(const char* dataPath, const char* mapPath, uint32_t blockSize, bool withMap) {
    if (blockSize == 0) hvk_Throw(HVK_RC_PARAM, 3150, dataPath);
    if (withMap) {
        CHvkFreeListFile list;
        list.create(mapPath, blockSize);
    }
    CHvkNamedPageFile::closeAndDelete(CHvkNamedPageFile::openFile(dataPath, (int32_t)blockSize, true, true));
}

void CHvkBTreeFile::open(const char* dataPath, uint32_t blockSize, const char* mapIn, const char* mapOut) {
    if (blockSize == 0) hvk_Throw(HVK_RC_PARAM, 3150, dataPath);
    m_blockSize = blockSize;
    m_dataPath.setString(dataPath);
    m_mapOut.setString(mapOut);
    m_writable = 0;
    m_baseLoaded = false;
    m_base->init(blockSize);
    if (mapOut != nullptr && *mapOut != '\0') {
        if (mapIn != nullptr && *mapIn != '\0') {
            m_base->load(mapIn, blockSize);
            m_baseLoaded = true;
        }
        m_writable = 1;
    }
}

void CHvkBTreeFile::ensureOpen() {
    if (m_file != nullptr) return;
    m_file.reset(CHvkNamedPageFile::openFile(m_dataPath.str(), (int32_t)m_blockSize, false, m_writable != 0));
    // Without a loaded map every block already in the file is committed data:
    // counting them as never seen would hand them out again.
    if (m_writable && !m_baseLoaded && m_base->knownCount() < (uint32_t)m_file->pageCount())
        m_base->setKnownCount((uint32_t)m_file->pageCount());
}

void CHvkBTreeFile::readNode(int32_t block, HvkPageHandle* h) {
    ensureOpen();
    bool fresh = block == m_lastAlloc;
    m_file->fetch(block, h, !fresh);
    if (fresh) memset(h->data, 0, m_blockSize);
    h->dirty = 0;
    m_lastAlloc = -1;
}

int CHvkBTreeFile::writeNode(HvkPageHandle* h, int32_t* block) {
    ensureOpen();
    if (!h->dirty) {
        m_file->release(h, false);
        return 0;
    }
    int32_t b = *block;
    if (!m_update) {
        m_file->release(h, true);
        if (m_base->enabled() && (uint32_t)b < m_base->knownCount() && m_base->find((uint32_t)b) >= 0)
            m_base->remove((uint32_t)b);
        return 0;
    }
    if (!m_base->isFree((uint32_t)b)) {
        // Committed: the changed page goes to a new block; the committed one
        // stays as it is on disk, and its cached copy (already changed) is dropped.
        m_deferred->add((uint32_t)b);
        int32_t nb = allocBlockNear(b);
        std::unique_ptr<HvkPageHandle> nh = hvk_New<HvkPageHandle>(3070);
        readNode(nb, nh.get());
        memcpy(nh->data, h->data, m_blockSize);
        m_file->release(nh.get(), true);
        m_file->discard(h);
        *block = nb;
        return 1;
    }
    if (m_shadow->find((uint32_t)b) >= 0) m_shadow->remove((uint32_t)b);
    m_file->release(h, true);
    return 0;
}

int32_t CHvkBTreeFile::alloc(int32_t hint) {
    ensureOpen();
    CHvkFreeListFile* list = m_update ? m_shadow.get() : m_base.get();
    int32_t b = list->take(hint, true);
    if (b >= 0 && b >= m_file->pageCount()) hvk_Throw(HVK_RC_INTEGRITY, 3060, m_dataPath.str());
    if (b < 0) {
        b = m_file->newPage();
        for (uint32_t k = list->knownCount(); k < (uint32_t)b; ++k) list->add(k);
        if (list->knownCount() < (uint32_t)b + 1) list->setKnownCount((uint32_t)b + 1);
    }
    m_lastAlloc = b;
    return b;
}

int32_t CHvkBTreeFile::allocBlock() { return alloc(-1); }

int32_t CHvkBTreeFile::allocBlockNear(int32_t hint) { return alloc(hint < 0 ? 0 : hint); }

void CHvkBTreeFile::freeBlock(int32_t block) {
    ensureOpen();
    if (block < 0 || block >= m_file->pageCount()) hvk_Throw(HVK_RC_INTEGRITY, 3060, m_dataPath.str());
    uint32_t b = (uint32_t)block;
    CHvkFreeListFile* list;
    if (!m_update)
        list = m_base.get();
    else
        list = m_base->isFree(b) ? m_shadow.get() : m_deferred.get();
    if (list->find(b) >= 0) return;  // freed twice: it must not be handed out twice
    list->add(b);
}

void CHvkBTreeFile::beginUpdate() {
    if (m_update) hvk_Throw(HVK_RC_UNEXPECTED, 3058);
    // Committed pages still waiting in the cache go to disk first: a page that
    // moves during the update drops its cached copy.
    if (m_file != nullptr) m_file->flushPages();
    std::unique_ptr<CHvkFreeListFile> shadow = hvk_New<CHvkFreeListFile>(3056);
    shadow->copy(*m_base);
    std::unique_ptr<CHvkFreeListFile> deferred = hvk_New<CHvkFreeListFile>(3057);
    deferred->init(m_blockSize);
    deferred->setKnownCount(m_base->knownCount());
    m_shadow = std::move(shadow);
    m_deferred = std::move(deferred);
    m_update = 1;
}

void CHvkBTreeFile::endUpdate() {
    if (!m_update) return;
    m_shadow->append(*m_deferred);
    m_base = std::move(m_shadow);
    m_deferred.reset();
    m_update = 0;
}

void CHvkBTreeFile::cancelUpdate() {
    m_shadow.reset();
    m_deferred.reset();
    m_update = 0;
}

void CHvkBTreeFile::close() {
    bool failed = false;
    CHvkException first(0, 0);
    if (!m_mapOut.empty()) {
        try {
            m_base->save(m_mapOut.str());
        } catch (const CHvkException& e) {
            first = e;
            failed = true;
        }
    }
    if (m_file != nullptr) {
        try {
            CHvkNamedPageFile::closeAndDelete(m_file.release());
        } catch (const CHvkException& e) {
            if (!failed) first = e;
            failed = true;
        }
    }
    m_lastAlloc = -1;
    if (failed) throw first;
}
