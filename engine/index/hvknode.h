/* B-tree nodes of a B-tree posting list: leaves (LF file) and branches (ND
 * file); the root and the rightmost leaf of a tree live compactly in SB
 * slots.
 *
 * Leaf image (big-endian):
 *   0 kind 2 | 1 pinpoints used (0..32) | 2 continued | 3 continues
 *   4 0 | 8 first doc (-1 empty) | 12 last doc (-1 empty) | 16 poslen
 *   20 positions of the first document in earlier leaves
 *   24 32 pinpoints (doc before the entry, entry offset) | 280 entries
 * Branch image:
 *   0 kind 1 | 1 child layer (1 branches, 2 leaves) | 2 child count (1..256)
 *   6 zero | 16 child entries: dataleng s16, blkOffset u16, key doc,
 *   key position, block (16 bytes each)
 *
 * A node's location (the first fields of HvkListDesc): size 0 means the
 * image fills block `address` of the node's B-tree file, else the image is
 * `size` bytes in the SB slot (address, blkOffset).
 *
 * Changed nodes never overwrite a block that was on disk before: they move
 * to a new block first (MakeWritable). Images read from files are checked
 * before anything in them is used as a count, length or offset. */
#ifndef HVKNODE_H
#define HVKNODE_H

#include <stdint.h>

#include <memory>

#include "hvkbtree.h"
#include "hvkcoder.h"
#include "hvkpostd.h"
#include "hvksbf.h"

#define HVK_LEAF_HEADER 280
#define HVK_BRANCH_HEADER 16
#define HVK_BRANCH_MAX 256
#define HVK_PINPOINTS 32

struct HvkNodeKey {
    int32_t doc;
    int32_t pos;
};

class CHvkNode;

/* What InsertDocs reports when a node split: the new right sibling (the
 * receiver owns it), its first key and its block. */
struct HvkNodeSplit {
    std::unique_ptr<CHvkNode> sibling;
    HvkNodeKey key = {0, 0};
    int32_t block = -1;
};

/* Fill values of DeleteDocs. */
enum { HVK_FILL_CHANGED = 1, HVK_FILL_EMPTY = 2, HVK_FILL_BRANCH_LOW = 3, HVK_FILL_LEAF_LOW = 4 };

/* Branch capacity of an ND block size: never above the 256-entry child table. */
int32_t hvk_BranchCapacity(uint32_t ndBlockSize);

/* Walks a run of entries from prevDoc; 17/6369 unless they end exactly at
 * len. Returns the entry count; first and last get -1 for an empty run. */
int32_t hvk_WalkEntries(const uint8_t* bytes, uint32_t len, int32_t prevDoc, int32_t* first, int32_t* last);

class CHvkNode : public CHvkObject {
public:
    CHvkNode(int32_t kind, CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root,
             int32_t leafCap);
    ~CHvkNode() override;

    virtual void FreeNode() = 0;
    /* docs/count advance past the documents dealt with; key gets the key to go on at. */
    virtual int32_t DeleteDocs(HvkNodeKey* key, HvkNodeKey bound, const int32_t** docs, int32_t* count,
                               int32_t* fill) = 0;
    virtual int32_t InsertDocs(HvkNodeKey key, HvkNodeKey* nextKey, int32_t bound, CHvkLeafCursor* input,
                               HvkNodeSplit* split, int32_t countNew, int32_t* status) = 0;
    virtual int32_t OpenReader(HvkNodeKey key, CHvkLeafReader* reader) = 0;
    virtual int32_t NextLeaf(HvkNodeKey key, CHvkLeafReader* reader) = 0;
    virtual void InternalizeNode(const HvkListDesc& desc, int32_t flgRoot) = 0;
    virtual int32_t CloseNode(int32_t isRoot) = 0;
    virtual int32_t ExternalizeNode(int32_t isRoot) = 0;
    virtual int32_t LastLeafFirstDoc() = 0;
    virtual void ReleaseBuffer() = 0;
    virtual void AcquireBuffer() = 0;
    virtual void InitNew(int32_t compact) = 0;
    virtual int32_t FirstKey(int32_t* doc, int32_t* pos) = 0;
    virtual int32_t LastDoc() = 0;
    virtual int32_t CountEntries() = 0;
    virtual void MakeWritable() = 0;

    bool isLeaf() const { return m_nodekind == 2; }
    int32_t blockID() const { return m_blockID; }
    const HvkListDesc& location() const { return m_attrs; }
    void setRightmost(bool on) { m_rightmost = on ? 1 : 0; }
    bool rightmost() const { return m_rightmost != 0; }
    int32_t state() const { return m_state; }
    bool imageFromBlock() const { return m_fromBlock != 0; }
    const uint8_t* image() const { return m_image; }

protected:
    struct Codes {
        int32_t acqPinned, acqPrivate, acqNoMem, relNone, relNotPinned, storePinned, writableNotPinned,
            freeBad;
    };

    CHvkBTreeFile* file() const { return m_nodekind == 2 ? m_lf : m_nd; }
    uint32_t blockSize() const { return file()->blockSize(); }
    void acquire(const Codes& c);
    void release(const Codes& c);
    void freeStorage(const Codes& c);
    /* Storage of a new node: a compact image, or a new block of the node's
     * file marked dirty. */
    void initStorage(int32_t compact);
    /* Copy-on-write: returns true when the image moved. */
    bool makeWritable(const Codes& c);
    /* Stores the serialised image where it belongs (compact or block). */
    void storeImage(const Codes& c, int32_t isRoot, uint32_t compactLen);
    /* Drops the image without writing. */
    void dropImage();
    /* The first step of InternalizeNode: takes the location from desc and
     * loads the image. The root's image, and any with a size, is a compact
     * one, read from its SB slot into a private buffer (the root keeps the
     * one it has) and zero-filled behind; any other is its block, pinned.
     * Returns the bytes the image may fill. A slot size outside minSize ..
     * the block size is shown by badSlot and throws errcode, as does a
     * negative block. */
    uint32_t loadImage(const HvkListDesc& desc, int32_t flgRoot, uint32_t minSize, int32_t errcode);
    /* Prints the node's diagnosis of a slot of the wrong size. */
    virtual void badSlot(const HvkListDesc& desc, int32_t flgRoot) = 0;

    CHvkBTreeFile* m_lf;
    CHvkBTreeFile* m_nd;
    CHvkSbFile* m_sb;
    HvkListDesc m_attrs{};
    int32_t m_blockID = -1;
    HvkPageHandle m_handle;
    uint8_t* m_image = nullptr;
    int32_t m_pinned = 0;
    int32_t m_private = 0;
    int32_t m_nodekind;
    int32_t m_rightmost = 0;
    HvkListDesc* m_root;
    int32_t m_state = 0;
    int32_t m_leafCap;
    int32_t m_fromBlock = 0;
};

class CHvkLeaf : public CHvkNode {
public:
    CHvkLeaf(CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root, int32_t leafCap);
    ~CHvkLeaf() override;

    void FreeNode() override;
    int32_t DeleteDocs(HvkNodeKey* key, HvkNodeKey bound, const int32_t** docs, int32_t* count,
                       int32_t* fill) override;
    int32_t InsertDocs(HvkNodeKey key, HvkNodeKey* nextKey, int32_t bound, CHvkLeafCursor* input,
                       HvkNodeSplit* split, int32_t countNew, int32_t* status) override;
    int32_t OpenReader(HvkNodeKey key, CHvkLeafReader* reader) override;
    int32_t NextLeaf(HvkNodeKey key, CHvkLeafReader* reader) override { return OpenReader(key, reader); }
    void InternalizeNode(const HvkListDesc& desc, int32_t flgRoot) override;
    int32_t CloseNode(int32_t isRoot) override;
    int32_t ExternalizeNode(int32_t isRoot) override;
    int32_t LastLeafFirstDoc() override;
    void ReleaseBuffer() override;
    void AcquireBuffer() override;
    void InitNew(int32_t compact) override;
    int32_t FirstKey(int32_t* doc, int32_t* pos) override;
    int32_t LastDoc() override { return m_last; }
    int32_t CountEntries() override;
    void MakeWritable() override;

    int32_t poslen() const { return m_poslen; }
    int32_t firstDoc() const { return m_first; }
    int32_t priorPositions() const { return m_prior; }
    int32_t numPinpoints() const { return m_numPin; }
    bool continued() const { return m_continued != 0; }
    bool continues() const { return m_continue != 0; }
    void setContinues(bool on) { m_continue = on ? 1 : 0; }
    const uint8_t* entries() const { return m_entries; }
    int32_t capacity() const { return m_leafCap; }
    /* For the next InsertDocs that merges a neighbour leaf in: whether that
     * leaf's first entry is a later piece, and the positions before it. */
    void setMergeSource(uint8_t continued, int32_t prior) {
        m_srcContinued = continued;
        m_srcPrior = prior;
    }

private:
    friend class CHvkBranch;
    struct Target;
    static const Codes s_codes;

    void diagnose(const char* title, int32_t kind);
    void badSlot(const HvkListDesc& desc, int32_t flgRoot) override;
    /* Recomputes first and last documents, pinpoints and the first piece's position. */
    void rebuildInfo();
    /* The new right sibling of a split, owned here until InsertDocs hands it on. */
    CHvkLeaf* newSibling();
    void serialize();

    std::unique_ptr<CHvkLeaf> m_sibling;
    uint8_t m_numPin = 0;
    int32_t m_first = 0;
    int32_t m_last = -1;
    int32_t m_poslen = 0;
    int32_t m_prior = 0;
    uint8_t* m_entries = nullptr;
    int32_t m_firstPiecePos = 0;
    uint8_t m_continued = 0;
    uint8_t m_continue = 0;
    uint8_t m_srcContinued = 0;
    int32_t m_srcPrior = 0;
};

class CHvkBranch : public CHvkNode {
public:
    CHvkBranch(CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root, int32_t leafCap,
               int32_t capacity, int32_t minFill);
    ~CHvkBranch() override;

    void FreeNode() override;
    int32_t DeleteDocs(HvkNodeKey* key, HvkNodeKey bound, const int32_t** docs, int32_t* count,
                       int32_t* fill) override;
    int32_t InsertDocs(HvkNodeKey key, HvkNodeKey* nextKey, int32_t bound, CHvkLeafCursor* input,
                       HvkNodeSplit* split, int32_t countNew, int32_t* status) override;
    int32_t OpenReader(HvkNodeKey key, CHvkLeafReader* reader) override;
    int32_t NextLeaf(HvkNodeKey key, CHvkLeafReader* reader) override;
    void InternalizeNode(const HvkListDesc& desc, int32_t flgRoot) override;
    int32_t CloseNode(int32_t isRoot) override;
    int32_t ExternalizeNode(int32_t isRoot) override;
    int32_t LastLeafFirstDoc() override;
    void ReleaseBuffer() override;
    void AcquireBuffer() override;
    void InitNew(int32_t compact) override;
    int32_t FirstKey(int32_t* doc, int32_t* pos) override;
    int32_t LastDoc() override;
    int32_t CountEntries() override;
    void MakeWritable() override;

    int32_t childCount() const { return m_nchilds; }
    int32_t childLayer() const { return m_childlayer; }
    void setChildLayer(int32_t layer) { m_childlayer = layer; }
    int32_t capacity() const { return m_capacity; }
    int32_t minFill() const { return m_minFill; }
    HvkNodeKey childKey(int32_t i) const;
    CHvkNode* loadedChild(int32_t i) const { return m_children[i]; }
    /* Appends a child entry (location, key) with the child object, if any, loaded. */
    void appendChild(const HvkListDesc& loc, HvkNodeKey key, CHvkNode* loaded);
    /* Hands the only child over: its object (loaded if needed) leaves the branch. */
    std::unique_ptr<CHvkNode> takeOnlyChild();
    int32_t findChild(HvkNodeKey key) const;

private:
    static const Codes s_codes;

    uint8_t* entry(int32_t i) const { return m_image + HVK_BRANCH_HEADER + 16 * i; }
    void setEntry(int32_t i, const HvkListDesc& loc, HvkNodeKey key);
    void setEntryKey(int32_t i, HvkNodeKey key);
    HvkListDesc entryLocation(int32_t i) const;
    CHvkNode* loadChild(int32_t i);
    std::unique_ptr<CHvkNode> makeChild();
    /* Stores child i (ExternalizeNode(0)), writes its location and unloads it. */
    void storeChild(int32_t i);
    /* Stores the loaded children below n. */
    void storeChildrenBelow(int32_t n);
    void removeChild(int32_t i);
    void diagnose(const char* title, int32_t flgRoot);
    void badSlot(const HvkListDesc& desc, int32_t flgRoot) override;
    void serialize();

    int32_t m_nchilds = 0;
    int32_t m_childlayer = 2;
    CHvkNode* m_children[HVK_BRANCH_MAX] = {};
    int32_t m_capacity;
    int32_t m_minFill;
};

#endif
