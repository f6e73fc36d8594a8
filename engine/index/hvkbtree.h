/* The B-tree file: whole blocks of an ND or LF data file for the B-tree
 * nodes, with the free-block list (NC or LC) of the committed state.
 *
 * Between beginUpdate and endUpdate or cancelUpdate committed blocks are
 * never overwritten: a changed committed block moves to a new block, and
 * blocks given up are not reused before the update ends. A cancelled
 * update leaves its new blocks in the file; the first allocation that
 * finds the list empty counts them as free again. */
#ifndef HVKBTREE_H
#define HVKBTREE_H

#include <stdint.h>

#include <memory>

#include "hvkblkf.h"
#include "hvkobj.h"

/* A growable byte buffer (path strings); 11 and its sub-code when it cannot grow. */
class CHvkByteBuffer : public CHvkObject {
public:
    explicit CHvkByteBuffer(int32_t errcode) : m_errcode(errcode) {}
    ~CHvkByteBuffer() override;
    void append(const void* data, uint32_t n);
    /* Replaces the contents by a NUL-terminated copy of s (null: empty). */
    void setString(const char* s);
    const char* str() const { return m_len ? reinterpret_cast<const char*>(m_bytes) : ""; }
    bool empty() const { return m_len == 0; }
    uint32_t length() const { return m_len; }
    uint32_t capacity() const { return m_cap; }
    void clear() { m_len = 0; }

private:
    uint8_t* m_bytes = nullptr;
    uint32_t m_len = 0;
    int32_t m_errcode;
    uint32_t m_cap = 0;
};

class CHvkBTreeFile : public CHvkObject {
public:
    CHvkBTreeFile();
    ~CHvkBTreeFile() override;

    virtual void create(const char* dataPath, const char* mapPath, uint32_t blockSize, bool withMap);
    virtual void open(const char* dataPath, uint32_t blockSize, const char* mapIn, const char* mapOut);
    virtual void close();
    virtual void readNodeAlt(int32_t block, HvkPageHandle* h) { readNode(block, h); }
    virtual void readNode(int32_t block, HvkPageHandle* h);
    virtual void markDirty(HvkPageHandle* h) { h->dirty = 1; }
    /* 1 when the page moved to a new block (*block is updated), else 0. */
    virtual int writeNode(HvkPageHandle* h, int32_t* block);
    virtual int32_t allocBlockAlt() { return allocBlock(); }
    virtual int32_t allocBlock();
    virtual int32_t allocBlockNear(int32_t hint);
    virtual void freeBlock(int32_t block);
    virtual void beginUpdate();
    virtual void endUpdate();
    virtual void cancelUpdate();
    virtual uint32_t blockSize() const { return m_blockSize; }

    bool inUpdate() const { return m_update != 0; }
    const CHvkFreeListFile& baseList() const { return *m_base; }
    CHvkNamedPageFile* pageFile() const { return m_file.get(); }

private:
    void ensureOpen();
    int32_t alloc(int32_t hint);

    uint32_t m_blockSize = 0;
    std::unique_ptr<CHvkFreeListFile> m_base;
    std::unique_ptr<CHvkFreeListFile> m_shadow;
    std::unique_ptr<CHvkFreeListFile> m_deferred;
    int32_t m_update = 0;
    CHvkByteBuffer m_mapOut{3052};
    HvkPageFilePtr m_file;
    int32_t m_writable = 0;
    int32_t m_lastAlloc = -1;
    CHvkByteBuffer m_dataPath{3052};
    bool m_baseLoaded = false;
};

#endif
