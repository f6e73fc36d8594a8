/* The B-tree posting list: a list too large for one SB slot, kept as a
 * B+-tree keyed by (document, position) whose root record is the list
 * descriptor (kind 4: the root is a leaf, 8: a branch). */
#ifndef HVKTLIST_H
#define HVKTLIST_H

#include <stdint.h>

#include <memory>

#include "hvknode.h"
#include "hvkpost.h"

class CHvkTreeList : public CHvkPostList {
public:
    /* 11/6114 when the leaf reader cannot be made. */
    CHvkTreeList(CHvkBTreeFile* nd, CHvkBTreeFile* lf, CHvkSbFile* sb);
    ~CHvkTreeList() override;

    uint64_t reset() override { return 0; }
    uint64_t open(HvkListDesc& desc) override;
    void finish(HvkListDesc& desc) override;
    void merge(CHvkPostList** inputs, int32_t count) override {
        (void)inputs;
        (void)count;
    }
    /* chunk: an HvkChunk. */
    void appendChunk(const void* chunk) override;
    void appendChunkAlt(const void* chunk) override { (void)chunk; }
    void setDeletions(const int32_t* docs, int32_t count) override;
    /* 0 with the document; 99 at the end of the list. */
    int nextDoc(int32_t target, int32_t* doc) override;
    /* 0 with the position and its ordinal; 97 at the end of the document, 99 of the list. */
    int nextPos(int32_t target, int32_t* pos, int32_t* ordinal) override;
    int32_t kind() const override { return 8; }
    void release(const HvkListDesc& desc) override { (void)desc; }

    /* Opens on a descriptor the list keeps itself (readers that outlive the store's). */
    uint64_t openOwn(const HvkListDesc& desc) {
        m_own = desc;
        return open(m_own);
    }
    CHvkNode* root() const { return m_root.get(); }
    int32_t state() const { return m_state; }
    int32_t leafCapacity() const { return m_leafCap; }
    int32_t branchCapacity() const;

private:
    std::unique_ptr<CHvkBranch> newBranch();
    std::unique_ptr<CHvkLeaf> newLeaf();
    void growRoot(HvkNodeSplit& split);
    void collapseRoot();

    CHvkBTreeFile* m_nd;
    CHvkBTreeFile* m_lf;
    CHvkSbFile* m_sb;
    int32_t m_leafCap;
    std::unique_ptr<CHvkNode> m_root;
    std::unique_ptr<CHvkLeafReader> m_reader;
    int32_t m_lastTarget = 0;
    HvkListDesc* m_desc = nullptr;
    int32_t m_state = 5;
    int32_t m_ended = 0;
    HvkListDesc m_own{};
};

#endif
