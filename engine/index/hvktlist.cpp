/* B-tree posting list; see hvktlist.h. */
#include "hvktlist.h"

#include "hvkown.h"

namespace {
const int32_t s_noBytes = 0;
// Compares as unsigned, so a negative number sorts above all others: docBelow(5, -1) is true.
inline bool docBelow(int32_t a, int32_t b) { return (uint32_t)a < (uint32_t)b; }
}  // namespace

CHvkTreeList::CHvkTreeList(CHvkBTreeFile* nd, CHvkBTreeFile* lf, CHvkSbFile* sb)
    : m_nd(nd), m_lf(lf), m_sb(sb), m_reader(hvk_New<CHvkLeafReader>(6114)) {
    // Bytes of one leaf block left after its header; the leaves and the insert cursor get the same
    // figure, so they agree on what fits.
    m_leafCap = (int32_t)m_lf->blockSize() - HVK_LEAF_HEADER;
}

CHvkTreeList::~CHvkTreeList() {
    // Reached with a root only when finish() did not run to its end. The exception is swallowed
    // because one leaving a destructor would end the process.
    if (m_root != nullptr) {
        try {
            m_root->CloseNode(1);
        } catch (const CHvkException&) {
        }
    }
}

int32_t CHvkTreeList::branchCapacity() const { return hvk_BranchCapacity(m_nd->blockSize()); }

std::unique_ptr<CHvkBranch> CHvkTreeList::newBranch() {
    int32_t cap = branchCapacity();
    // The last argument is half the capacity rounded up: 7 gives 4, 8 gives 4.
    return hvk_New<CHvkBranch>(6120, m_lf, m_nd, m_sb, m_desc, m_leafCap, cap, (cap + 1) / 2);
}

std::unique_ptr<CHvkLeaf> CHvkTreeList::newLeaf() {
    return hvk_New<CHvkLeaf>(6115, m_lf, m_nd, m_sb, m_desc, m_leafCap);
}

// Keeps a pointer to the caller's descriptor, which must therefore live until finish(). A
// descriptor without an address starts an empty leaf, and its address stays unset until finish()
// writes one.
uint64_t CHvkTreeList::open(HvkListDesc& descRef) {
    HvkListDesc* desc = &descRef;
    if (m_root != nullptr) {
        // Moved out first, so that if CloseNode throws, m_root is already null and the destructor
        // does not close the node again.
        std::unique_ptr<CHvkNode> r = std::move(m_root);
        r->CloseNode(1);
    }
    // Each list reads from its own start: nothing of an earlier list's reading survives.
    m_reader->init();
    m_ended = 0;
    m_desc = desc;
    std::unique_ptr<CHvkNode> root;
    if (desc->address == HVK_NO_ADDRESS) {
        root = newLeaf();
        root->InitNew(0);
        desc->blkOffset = 0;
        desc->size = 0;
        desc->sizeHigh = 0;
        desc->docCount = 0;
        desc->lastDoc = 0;
    } else {
        if (desc->kind == HVK_LIST_TREE_LEAF)
            root = newLeaf();
        else
            root = newBranch();
        root->InitNew(1);
        root->InternalizeNode(*desc, 1);
    }
    root->setRightmost(true);
    // Installed only once loaded: when loading throws, m_root stays null, nextDoc() reports the
    // end and appendChunk() throws.
    m_root = std::move(root);
    return 0;
}

// Puts a new branch above a root that has just split, making the tree one level higher. The old
// root goes in under key {0, 0}, the sibling under split.key.
void CHvkTreeList::growRoot(HvkNodeSplit& split) {
    std::unique_ptr<CHvkBranch> nr = newBranch();
    nr->InitNew(0);
    nr->setChildLayer(m_root->isLeaf() ? 2 : 1);
    HvkListDesc oldLoc{};
    oldLoc.address = (uint32_t)m_root->blockID();
    HvkListDesc sibLoc{};
    sibLoc.address = (uint32_t)split.block;
    // Only the right edge of the tree may carry the mark, so it passes from the old root to its
    // sibling and to the new root.
    m_root->setRightmost(false);
    split.sibling->setRightmost(true);
    nr->setRightmost(true);
    // The new root takes both halves over.
    nr->appendChild(oldLoc, {0, 0}, m_root.release());
    nr->appendChild(sibLoc, split.key, split.sibling.release());
    m_root = std::move(nr);
    m_desc->kind = HVK_LIST_TREE;
}

void CHvkTreeList::appendChunk(const void* chunkArg) {
    const HvkChunk* chunk = static_cast<const HvkChunk*>(chunkArg);
    if (m_root == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 6135);
    m_root->setRightmost(true);
    // Tested before the casts below, which would turn -1 into 4294967295 bytes.
    if (chunk->length < 0) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
    int32_t first, last;
    hvk_WalkEntries(chunk->bytes, (uint32_t)chunk->length, chunk->prevDoc, &first, &last);
    if (chunk->length == 0) return;
    std::unique_ptr<CHvkLeafCursor> cursor = hvk_New<CHvkLeafCursor>(
        6135, chunk->bytes, (uint32_t)chunk->length, chunk->prevDoc, false, m_leafCap, &s_noBytes);
    HvkNodeKey key = {first, 0};
    // One call may place only part of the chunk; the cursor keeps the progress. Having no bytes
    // left is not enough to stop, since an entry may still be half placed.
    while (cursor->bytesLeft() > 0 || !cursor->atEntryStart()) {
        HvkNodeSplit split;
        int32_t status = 0;
        HvkNodeKey next = key;
        m_root->InsertDocs(key, &next, -1, cursor.get(), &split, 1, &status);
        key = next;
        // Status 5 means the root itself split. The sibling must be attached now, because split is
        // a new local in each round and would take the node with it.
        if (status == 5) growRoot(split);
    }
    // State 6 marks a changed list and makes finish() work out lastDoc again; an empty chunk
    // returns before this.
    m_state = 6;
}

// The root must be a branch with at most one child, as the cast relies on it. The child becomes
// the root, or a new empty leaf does when there is none.
void CHvkTreeList::collapseRoot() {
    CHvkBranch* b = static_cast<CHvkBranch*>(m_root.get());
    std::unique_ptr<CHvkNode> c;
    if (b->childCount() == 0) {
        c = newLeaf();
        c->InitNew(0);
    } else {
        c = b->takeOnlyChild();
    }
    // The old root goes whatever its release gives.
    std::unique_ptr<CHvkNode> old = std::move(m_root);
    m_root = std::move(c);
    m_root->setRightmost(true);
    m_desc->kind = m_root->isLeaf() ? HVK_LIST_TREE_LEAF : HVK_LIST_TREE;
    // b is still valid here because old owns it until the function returns.
    b->ReleaseBuffer();
    b->FreeNode();
}

void CHvkTreeList::setDeletions(const int32_t* docs, int32_t count) {
    if (m_root == nullptr) hvk_Throw(HVK_RC_UNEXPECTED, 6135);
    m_root->setRightmost(true);
    const int32_t* p = docs;
    int32_t n = count > 0 ? count : 0;
    HvkNodeKey key = {n > 0 ? docs[0] : 0, 0};
    int32_t stalls = 0;
    while (n > 0) {
        const int32_t* before = p;
        HvkNodeKey kb = key;
        int32_t fill = 0;
        // Advances p, n and key in place, so the next round resumes where this one stopped.
        m_root->DeleteDocs(&key, {-1, 0}, &p, &n, &fill);
        while (!m_root->isLeaf() && static_cast<CHvkBranch*>(m_root.get())->childCount() <= 1) collapseRoot();
        // A call that neither consumed a document nor moved on would repeat forever.
        if (p == before && key.doc == kb.doc && key.pos == kb.pos) {
            // Two idle calls in a row are tolerated; the third throws.
            if (++stalls > 2) hvk_Throw(HVK_RC_UNEXPECTED, 6344);
        } else {
            stalls = 0;
        }
    }
    if (m_root->imageFromBlock()) m_root->MakeWritable();
    m_state = 6;
}

// Works on the descriptor given to open() and copies the result to the caller's when that is
// another one. A second call finds no root and only copies.
void CHvkTreeList::finish(HvkListDesc& descRef) {
    HvkListDesc* desc = &descRef;
    HvkListDesc* d = m_desc != nullptr ? m_desc : desc;
    if (m_root == nullptr) {
        if (desc != d) *desc = *d;
        return;
    }
    m_root->setRightmost(true);
    d->kind = m_root->isLeaf() ? HVK_LIST_TREE_LEAF : HVK_LIST_TREE;
    if (m_state == 6) d->lastDoc = m_root->LastLeafFirstDoc();
    if (d->docCount != 0) {
        m_root->ExternalizeNode(1);
        // A reference into the root node, so its fields are copied before the root is reset.
        const HvkListDesc& loc = m_root->location();
        d->address = loc.address;
        d->blkOffset = loc.blkOffset;
        d->size = loc.size;
        d->sizeHigh = 0;
        if (loc.size == 0) hvk_Throw(HVK_RC_UNEXPECTED, 6109);
    } else {
        m_root->ReleaseBuffer();
        m_root->FreeNode();
        // An empty list keeps no block; open() takes this address as the sign to start afresh.
        d->address = HVK_NO_ADDRESS;
        d->blkOffset = 0;
        d->size = 0;
        d->sizeHigh = 0;
        d->lastDoc = -1;
    }
    m_root.reset();
    // The reader pointed into the nodes just released.
    m_reader->init();
    m_ended = 1;
    if (desc != d) *desc = *d;
}

// Finds the first document at or above target: with target 10, an entry for 7 is passed over and
// one for 12 returned. Once the end is reached, later calls report it at once.
int CHvkTreeList::nextDoc(int32_t target, int32_t* doc) {
    if (m_ended || m_root == nullptr) {
        *doc = HVK_DOC_END;
        return HVK_LEAF_LIST_END;
    }
    m_lastTarget = target;
    for (;;) {
        if (m_reader->state() == HVK_LEAF_NEED) {
            if (m_root->NextLeaf({target, 0}, m_reader.get()) == 9) break;
            m_reader->setState(HVK_LEAF_READING);
        }
        m_reader->skip(target);
        int32_t d;
        uint32_t len;
        if (m_reader->nextEntry(&d, &len) == HVK_LEAF_NEED) {
            m_reader->setState(HVK_LEAF_NEED);
            // A root that is a leaf has no next leaf, so running out of entries ends the list.
            if (!m_root->isLeaf()) continue;
            break;
        }
        if (!docBelow(d, target)) {
            *doc = d;
            return 0;
        }
    }
    m_ended = 1;
    *doc = HVK_DOC_END;
    return HVK_LEAF_LIST_END;
}

int CHvkTreeList::nextPos(int32_t target, int32_t* pos, int32_t* ordinal) {
    *pos = -1;
    *ordinal = -1;
    if (m_ended || m_root == nullptr) return HVK_LEAF_LIST_END;
    int32_t r = m_reader->nextPos(target, pos, ordinal);
    while (r == HVK_LEAF_NEED) {
        // The document goes on in the next leaf, where its entry repeats.
        int32_t d;
        // Asking again with the same target loads the next leaf and stops at the repeated entry.
        if (nextDoc(m_lastTarget, &d) != 0) return HVK_LEAF_LIST_END;
        r = m_reader->nextPos(target, pos, ordinal);
    }
    return r;
}
