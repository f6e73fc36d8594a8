/* B-tree nodes: images, loading and storing, reading; see hvknode.h.
 * The updates (insert, split, delete, merge) are in hvknodeup.cpp. */
#include "hvknode.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "hvkown.h"

// The base class does the storage work for leaves and branches alike and throws the codes passed
// in, so an error number tells which kind of node failed.
const CHvkNode::Codes CHvkLeaf::s_codes = {6315, 6377, 6378, 6376, 6318, 6316, 6302, 6372};
const CHvkNode::Codes CHvkBranch::s_codes = {6313, 6374, 6375, 6373, 6312, 6317, 6301, 6371};

// An entry takes 16 bytes: 1000 bytes behind the header give 62 children. Blocks too small for two
// entries still report 2, and HVK_BRANCH_MAX is the upper bound.
int32_t hvk_BranchCapacity(uint32_t ndBlockSize) {
    if (ndBlockSize < HVK_BRANCH_HEADER + 32) return 2;
    uint32_t c = (ndBlockSize - HVK_BRANCH_HEADER) / 16;
    return (int32_t)(c > HVK_BRANCH_MAX ? HVK_BRANCH_MAX : c);
}

// Adds up the gaps to get document numbers and returns the number of entries. Starting from -1,
// gaps 5 and 2 give documents 4 and 6. No bytes give 0 entries with first and last at -1.
int32_t hvk_WalkEntries(const uint8_t* bytes, uint32_t len, int32_t prevDoc, int32_t* first, int32_t* last) {
    uint32_t off = 0;
    int32_t n = 0;
    int64_t prev = prevDoc;
    *first = *last = -1;
    while (off < len) {
        uint32_t gap, elen;
        int hdr = hvk_GetHeader(bytes + off, len - off, &gap, &elen);
        // The sum is formed in 64 bits so that a huge stored length cannot wrap around and pass
        // the test.
        if (hdr == 0 || elen == 0 || (uint64_t)hdr + elen > (uint64_t)(len - off))
            hvk_Throw(HVK_RC_UNEXPECTED, 6369);
        prev += gap;
        // After the first entry a gap of 0 would repeat a document and is refused. For the first
        // entry it is allowed if prevDoc is itself a valid document.
        if (prev < 0 || prev > HVK_DOC_MAX || (n > 0 && gap == 0)) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
        if (n == 0) *first = (int32_t)prev;
        *last = (int32_t)prev;
        off += (uint32_t)hdr + elen;
        ++n;
    }
    return n;
}

/* ---- CHvkNode ---- */

CHvkNode::CHvkNode(int32_t kind, CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root,
                   int32_t leafCap)
    : m_lf(lf), m_nd(nd), m_sb(sb), m_nodekind(kind), m_root(root), m_leafCap(leafCap) {}

// Gives the image back without saving it: changes survive only through ExternalizeNode. The dirty
// mark is cleared for that reason, and an exception is swallowed because it must not leave a
// destructor.
CHvkNode::~CHvkNode() {
    if (m_private) free(m_image);
    if (m_pinned) {
        m_handle.dirty = 0;
        try {
            file()->writeNode(&m_handle, &m_blockID);
        } catch (const CHvkException&) {
        }
    }
}

// m_blockID decides where the image lives: from 0 up it is a pinned page of the node's file, below
// 0 a zeroed private buffer of one block. Callers must set it first, and a second acquire without
// a release throws.
void CHvkNode::acquire(const Codes& c) {
    if (m_blockID >= 0) {
        if (m_pinned) hvk_Throw(HVK_RC_UNEXPECTED, c.acqPinned);
        file()->readNode(m_blockID, &m_handle);
        m_pinned = 1;
        m_image = m_handle.data;
        return;
    }
    if (m_private) hvk_Throw(HVK_RC_UNEXPECTED, c.acqPrivate);
    m_image = static_cast<uint8_t*>(calloc(1, blockSize()));
    if (m_image == nullptr) hvk_Throw(HVK_RC_MEMORY, c.acqNoMem);
    m_private = 1;
}

void CHvkNode::release(const Codes& c) {
    if (m_blockID < 0) {
        if (!m_private) hvk_Throw(HVK_RC_UNEXPECTED, c.relNone);
        free(m_image);
        m_image = nullptr;
        m_private = 0;
        return;
    }
    if (!m_pinned) hvk_Throw(HVK_RC_UNEXPECTED, c.relNotPinned);
    // Changed branches get their dirty mark here; leaves get theirs in ExternalizeNode.
    if (m_nodekind == 1 && (m_state == 2 || m_state == 3)) file()->markDirty(&m_handle);
    // Cleared before writeNode, so that the destructor does not give the same page back again if
    // that call throws.
    m_pinned = 0;
    m_image = nullptr;
    file()->writeNode(&m_handle, &m_blockID);
}

// The way out for nodes that are not to be saved. Unlike release it accepts a node without an
// image.
void CHvkNode::dropImage() {
    if (m_blockID < 0) {
        if (m_private) free(m_image);
        m_private = 0;
    } else if (m_pinned) {
        m_handle.dirty = 0;
        m_pinned = 0;
        file()->writeNode(&m_handle, &m_blockID);
    }
    m_image = nullptr;
}

void CHvkNode::freeStorage(const Codes& c) {
    if (m_fromBlock) {
        if (m_blockID < 0) {
            if (m_private) hvk_Throw(HVK_RC_UNEXPECTED, c.freeBad);
            return;
        }
        file()->freeBlock(m_blockID);
        return;
    }
    // Clearing m_attrs sets size to 0, so a later storeImage does not free the same slot again.
    m_sb->freeSlot(m_attrs);
    memset(&m_attrs, 0, sizeof m_attrs);
}

// A compact node starts with just a private image and gets its slot when it is stored. Any other
// node gets a block at once and state 3, which counts as already writable.
void CHvkNode::initStorage(int32_t compact) {
    if (compact) {
        m_blockID = -1;
        m_fromBlock = 0;
        AcquireBuffer();
        return;
    }
    int32_t nb = file()->allocBlock();
    // Must be set before AcquireBuffer, which chooses between page and private buffer by it.
    m_blockID = nb;
    m_state = 3;
    AcquireBuffer();
    file()->markDirty(&m_handle);
    m_fromBlock = 1;
    m_attrs.address = (uint32_t)nb;
    m_attrs.blkOffset = 0;
    // Size 0 says that the address is a whole block; loadImage takes any other size as a slot.
    m_attrs.size = 0;
}

// The first change to a node held in a block moves it to a new block and frees the old one; true
// reports the move. The parent's entry is out of date until storeChild writes the new location.
// Nodes from slots keep their private image and just change state.
bool CHvkNode::makeWritable(const Codes& c) {
    if (m_state == 2 || m_state == 3) return false;
    bool moved = false;
    if (m_fromBlock && m_blockID >= 0) {
        if (!m_pinned) hvk_Throw(HVK_RC_UNEXPECTED, c.writableNotPinned);
        int32_t nb = file()->allocBlock();
        HvkPageHandle h;
        file()->readNode(nb, &h);
        // Copied while the old page is still pinned, since m_image points into it.
        memcpy(h.data, m_image, blockSize());
        // writeNode takes a pointer to the block number, so it gets a copy; m_blockID is still
        // needed for freeBlock.
        int32_t old = m_blockID;
        m_handle.dirty = 0;
        m_pinned = 0;
        file()->writeNode(&m_handle, &old);
        file()->freeBlock(m_blockID);
        m_handle = h;
        m_pinned = 1;
        m_blockID = nb;
        m_image = h.data;
        m_attrs.address = (uint32_t)nb;
        m_attrs.blkOffset = 0;
        m_attrs.size = 0;
        moved = true;
    }
    m_state = 2;
    if (m_pinned) file()->markDirty(&m_handle);
    return moved;
}

void CHvkNode::storeImage(const Codes& c, int32_t isRoot, uint32_t compactLen) {
    // An unchanged node is just released; its stored form and its location remain valid.
    if (m_state == 0) {
        release(c);
        return;
    }
    // The root and the rightmost leaf go into a slot of exactly compactLen bytes; every other node
    // takes a whole block.
    bool compact = isRoot || (m_nodekind == 2 && m_rightmost);
    if (compact) {
        HvkListDesc loc = m_attrs;
        // The old slot is given up before the new one is written, because the length may have
        // changed. loc comes back with the address that writeSlot chose.
        if (!m_fromBlock && m_attrs.size != 0) m_sb->freeSlot(m_attrs);
        loc.size = compactLen;
        loc.sizeHigh = 0;
        m_sb->writeSlot(loc, m_image);
        if (m_pinned) {
            m_handle.dirty = 0;
            m_pinned = 0;
            file()->writeNode(&m_handle, &m_blockID);
        } else {
            free(m_image);
            m_private = 0;
        }
        m_image = nullptr;
        // A node that shrank from a block to a slot leaves its block behind. It is freed only
        // after the page was unpinned.
        if (m_fromBlock && m_blockID >= 0) file()->freeBlock(m_blockID);
        m_blockID = -1;
        m_fromBlock = 0;
        m_attrs.address = loc.address;
        m_attrs.blkOffset = loc.blkOffset;
        m_attrs.size = compactLen;
        return;
    }
    // A private image becomes a block here, for instance a leaf that lost its place at the right
    // edge. Its old slot is freed once the copy is done.
    if (m_blockID < 0) {
        if (m_pinned) hvk_Throw(HVK_RC_UNEXPECTED, c.storePinned);
        int32_t nb = file()->allocBlock();
        HvkPageHandle h;
        file()->readNode(nb, &h);
        memcpy(h.data, m_image, blockSize());
        free(m_image);
        m_private = 0;
        m_handle = h;
        m_pinned = 1;
        m_image = h.data;
        m_blockID = nb;
        if (!m_fromBlock && m_attrs.size != 0) m_sb->freeSlot(m_attrs);
    }
    file()->markDirty(&m_handle);
    m_pinned = 0;
    m_image = nullptr;
    file()->writeNode(&m_handle, &m_blockID);
    m_fromBlock = 1;
    m_attrs.address = (uint32_t)m_blockID;
    m_attrs.blkOffset = 0;
    m_attrs.size = 0;
}

// Returns how many bytes of the image are backed by stored data, the slot length or the whole
// block, and the callers check their counts against it. A root is read from a slot whatever its
// size field says.
uint32_t CHvkNode::loadImage(const HvkListDesc& desc, int32_t flgRoot, uint32_t minSize, int32_t errcode) {
    m_attrs = desc;
    if (flgRoot || desc.size != 0) {
        if (!flgRoot) InitNew(1);
        if (m_image == nullptr) AcquireBuffer();
        // Has to come before readSlot, as the image holds one block and no more.
        if (desc.size < minSize || desc.size > blockSize()) {
            badSlot(desc, flgRoot);
            hvk_Throw(HVK_RC_UNEXPECTED, errcode);
        }
        m_sb->readSlot(desc, m_image);
        // Clears the rest of the block, so that bytes behind a short slot read as zero.
        memset(m_image + desc.size, 0, blockSize() - desc.size);
        m_blockID = -1;
        m_fromBlock = 0;
        return desc.size;
    }
    m_blockID = (int32_t)desc.address;
    m_attrs.blkOffset = 0;
    m_attrs.size = 0;
    // Block numbers are signed, so an address from 0x80000000 up turns negative and is refused.
    if (m_blockID < 0) hvk_Throw(HVK_RC_UNEXPECTED, errcode);
    AcquireBuffer();
    m_fromBlock = 1;
    return blockSize();
}

/* ---- CHvkLeaf ---- */

CHvkLeaf::CHvkLeaf(CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root, int32_t leafCap)
    : CHvkNode(2, lf, nd, sb, root, leafCap) {}

CHvkLeaf::~CHvkLeaf() = default;

void CHvkLeaf::AcquireBuffer() {
    acquire(s_codes);
    // m_entries points into m_image, so each method that replaces the image has to set it again.
    m_entries = m_image + HVK_LEAF_HEADER;
}

void CHvkLeaf::ReleaseBuffer() {
    release(s_codes);
    m_entries = nullptr;
}

void CHvkLeaf::FreeNode() { freeStorage(s_codes); }

void CHvkLeaf::MakeWritable() {
    makeWritable(s_codes);
    // makeWritable may have moved the image to another page, which leaves the old m_entries
    // pointing into a page already given back.
    m_entries = m_image + HVK_LEAF_HEADER;
}

void CHvkLeaf::InitNew(int32_t compact) {
    initStorage(compact);
    m_entries = m_image + HVK_LEAF_HEADER;
    m_first = 0;
    m_last = -1;
    m_prior = 0;
}

void CHvkLeaf::diagnose(const char* title, int32_t kind) {
    printf("%s", title);
    printf("\n nodekind=%d", kind);
    printf("\n pos_block.numPinpoints=%d", m_numPin);
    printf("\n flg_continued=%d", m_continued);
    printf("\n flg_continue=%d", m_continue);
    printf("\n pos_block.poslen=%d", m_poslen);
    // Flushed so that the text is out before the exception that follows.
    fflush(stdout);
}

void CHvkLeaf::badSlot(const HvkListDesc& desc, int32_t flgRoot) {
    (void)flgRoot;
    // The refused slot length is shown as the poslen value; the header has not been read yet,
    // hence kind -1.
    m_poslen = (int32_t)desc.size;
    diagnose("\n ==================================BTREE error!! Leaf::InternalizeNode::", -1);
}

// Reads the big-endian header, checks it against the leaf capacity and the bytes loaded, then
// decodes the first entry. The other entries are not checked here; rebuildInfo and
// LastLeafFirstDoc walk them all.
void CHvkLeaf::InternalizeNode(const HvkListDesc& desc, int32_t flgRoot) {
    uint32_t limit = loadImage(desc, flgRoot, HVK_LEAF_HEADER, 6366);
    m_entries = m_image + HVK_LEAF_HEADER;
    const uint8_t* img = m_image;
    int32_t kind = img[0];
    m_numPin = img[1];
    m_continued = img[2];
    m_continue = img[3];
    m_first = (int32_t)hvk_GetBE32(img + 8);
    m_last = (int32_t)hvk_GetBE32(img + 12);
    m_poslen = (int32_t)hvk_GetBE32(img + 16);
    m_prior = (int32_t)hvk_GetBE32(img + 20);
    bool valid = kind == 2 && m_numPin <= HVK_PINPOINTS && m_continued <= 1 && m_continue <= 1 &&
                 m_poslen >= 0 && m_poslen <= m_leafCap && (uint32_t)m_poslen + HVK_LEAF_HEADER <= limit &&
                 m_prior >= 0;
    if (!valid) {
        diagnose("\n ==================================BTREE error!! Leaf::InternalizeNode::", kind);
        hvk_Throw(HVK_RC_UNEXPECTED, 6366);
    }
    m_firstPiecePos = 0;
    if (m_poslen > 0) {
        uint32_t gap, len;
        int hdr = hvk_GetHeader(m_entries, (size_t)m_poslen, &gap, &len);
        if (hdr == 0 || len == 0 || (uint64_t)hdr + len > (uint64_t)m_poslen || gap == 0)
            hvk_Throw(HVK_RC_UNEXPECTED, 6366);
        // The first document is taken from the entry itself and replaces the header's value. Its
        // gap counts from -1, so a gap of 5 means document 4.
        m_first = (int32_t)gap - 1;
        // The first entry continues a document begun in an earlier leaf, so its first position is
        // needed to tell the two leaves apart.
        if (m_continued) {
            int n = hvk_PosCodeLen(m_entries[hdr]);
            if ((uint32_t)n > len) hvk_Throw(HVK_RC_UNEXPECTED, 6366);
            uint32_t v = hvk_GetPos(m_entries + hdr, n);
            // Held below HVK_POS_END, so the value stays valid as a position after the conversion
            // to a signed number.
            m_firstPiecePos = v >= (uint32_t)HVK_POS_END ? HVK_POS_END - 1 : (int32_t)v;
        }
    }
}

// To be run after the entries changed: first and last document, pinpoints and first position are
// all derived anew from the entry bytes.
void CHvkLeaf::rebuildInfo() {
    int32_t first, last;
    int32_t n = hvk_WalkEntries(m_entries, (uint32_t)m_poslen, -1, &first, &last);
    m_first = first;
    m_last = last;
    memset(m_image + 24, 0, 8 * HVK_PINPOINTS);
    // Spreads the pinpoints over the leaf: 20 entries give step 1, 100 entries give step 3.
    int32_t step = n < 32 ? 1 : n / 32;
    int32_t zero = 0;
    CHvkLeafCursor walk(m_entries, (uint32_t)m_poslen, -1, false, m_leafCap, &zero);
    m_numPin = (uint8_t)walk.buildPinpoints(step, m_image + 24);
    m_firstPiecePos = 0;
    if (m_continued && m_poslen > 0) {
        uint32_t gap, len;
        int hdr = hvk_GetHeader(m_entries, (size_t)m_poslen, &gap, &len);
        int pn = hvk_PosCodeLen(m_entries[hdr]);
        if ((uint32_t)pn > len) hvk_Throw(HVK_RC_UNEXPECTED, 6369);
        uint32_t v = hvk_GetPos(m_entries + hdr, pn);
        m_firstPiecePos = v >= (uint32_t)HVK_POS_END ? HVK_POS_END - 1 : (int32_t)v;
    }
    // Prior positions belong to a document continued from an earlier leaf, so a leaf that starts a
    // new document has none.
    if (!m_continued) m_prior = 0;
}

// Unused pinpoints and the space behind the entries are zeroed. The lengths are unsigned, so
// ExternalizeNode has to check m_numPin and m_poslen first. An empty leaf writes -1 for both
// documents.
void CHvkLeaf::serialize() {
    uint8_t* img = m_image;
    img[0] = 2;
    img[1] = m_numPin;
    img[2] = m_continued;
    img[3] = m_continue;
    hvk_PutBE32(img + 4, 0);
    hvk_PutBE32(img + 8, (uint32_t)(m_poslen ? m_first : -1));
    hvk_PutBE32(img + 12, (uint32_t)(m_poslen ? m_last : -1));
    hvk_PutBE32(img + 16, (uint32_t)m_poslen);
    hvk_PutBE32(img + 20, (uint32_t)m_prior);
    memset(img + 24 + 8 * m_numPin, 0, 8 * (size_t)(HVK_PINPOINTS - m_numPin));
    memset(m_entries + m_poslen, 0, blockSize() - HVK_LEAF_HEADER - (size_t)m_poslen);
}

int32_t CHvkLeaf::ExternalizeNode(int32_t isRoot) {
    // Only a changed or new leaf is checked and written into its image; storeImage then just
    // releases the others.
    if (m_state == 2 || m_state == 3) {
        if (m_pinned) m_lf->markDirty(&m_handle);
        bool valid = m_numPin <= HVK_PINPOINTS && m_continued <= 1 && m_continue <= 1 && m_poslen >= 0 &&
                     m_poslen <= m_leafCap;
        if (!valid) {
            diagnose("\n BTREE error!! Leaf::ExternalizeNode::", m_nodekind);
            hvk_Throw(HVK_RC_UNEXPECTED, 6361);
        }
        serialize();
    }
    storeImage(s_codes, isRoot, (uint32_t)m_poslen + HVK_LEAF_HEADER);
    // The image is gone after storeImage, and m_entries would point into it.
    m_entries = nullptr;
    if (isRoot) m_root->address = (uint32_t)m_blockID;
    return m_blockID;
}

int32_t CHvkLeaf::CloseNode(int32_t isRoot) {
    dropImage();
    m_entries = nullptr;
    if (isRoot) m_root->address = (uint32_t)m_blockID;
    return m_blockID;
}

int32_t CHvkLeaf::LastLeafFirstDoc() {
    int32_t first, last;
    // Walks the whole leaf although only the first document is returned, so a damaged entry
    // anywhere in it throws.
    hvk_WalkEntries(m_entries, (uint32_t)m_poslen, -1, &first, &last);
    return first;
}

int32_t CHvkLeaf::FirstKey(int32_t* doc, int32_t* pos) {
    *doc = m_first;
    *pos = m_continued ? m_firstPiecePos : 0;
    if (*pos < 0) hvk_Throw(HVK_RC_UNEXPECTED, 6370);
    return m_first;
}

// The view holds pointers into m_image and no copies. If the last document goes on in the next
// leaf, its number is passed along; -1 says that the leaf ends with a complete document.
int32_t CHvkLeaf::OpenReader(HvkNodeKey key, CHvkLeafReader* reader) {
    (void)key;
    HvkLeafView v;
    v.pinpoints = m_image + 24;
    v.numPinpoints = m_numPin;
    v.entries = m_entries;
    v.poslen = m_poslen;
    v.priorPositions = m_prior;
    reader->attachLeaf(v, m_continue ? m_last : -1);
    return 1;
}

int32_t CHvkLeaf::CountEntries() {
    std::unique_ptr<CHvkLeafReader> r = hvk_New<CHvkLeafReader>(6330);
    int32_t n = 0;
    OpenReader({0, 0}, r.get());
    int32_t doc;
    uint32_t len;
    while (r->nextEntry(&doc, &len) == 0) ++n;
    // A continued first entry was already counted in the leaf before. Leaves with 10 and 5 entries
    // that share one document count 10 + 4 = 14.
    if (m_continued && n > 0) --n;
    printf(" blk=%4d/%5d", m_blockID, n);
    return n;
}

CHvkLeaf* CHvkLeaf::newSibling() {
    std::unique_ptr<CHvkLeaf> s = hvk_New<CHvkLeaf>(6310, m_lf, m_nd, m_sb, m_root, m_leafCap);
    s->InitNew(0);
    // The right edge passes to the new leaf, so the old one will be stored in a block from now on.
    // m_sibling owns the new leaf; the caller gets a plain pointer.
    s->m_rightmost = m_rightmost;
    m_rightmost = 0;
    m_sibling = std::move(s);
    return m_sibling.get();
}

/* ---- CHvkBranch ---- */

CHvkBranch::CHvkBranch(CHvkBTreeFile* lf, CHvkBTreeFile* nd, CHvkSbFile* sb, HvkListDesc* root,
                       int32_t leafCap, int32_t capacity, int32_t minFill)
    : CHvkNode(1, lf, nd, sb, root, leafCap), m_capacity(capacity), m_minFill(minFill) {}

// Children still loaded are deleted without being stored, so their changes are lost.
CHvkBranch::~CHvkBranch() {
    for (CHvkNode*& c : m_children) {
        delete c;
        c = nullptr;
    }
}

void CHvkBranch::AcquireBuffer() { acquire(s_codes); }
void CHvkBranch::ReleaseBuffer() { release(s_codes); }
void CHvkBranch::FreeNode() { freeStorage(s_codes); }
void CHvkBranch::MakeWritable() { makeWritable(s_codes); }

void CHvkBranch::InitNew(int32_t compact) {
    initStorage(compact);
    for (CHvkNode*& c : m_children) c = nullptr;
    m_nchilds = 0;
}

void CHvkBranch::diagnose(const char* title, int32_t flgRoot) {
    printf("%s", title);
    printf("\n    nodekind=%d", m_image ? m_image[0] : m_nodekind);
    printf("\n    nodekind_childlayer=%d", m_childlayer);
    printf("\n    nchilds=%d", m_nchilds);
    // A flgRoot of -1 leaves out the location lines.
    if (flgRoot >= 0) {
        printf("\n    blockID=%d flg_root=%d", m_blockID, flgRoot);
        printf("\n    pos_attrs_in.blockiD    =%d", (int32_t)m_attrs.address);
        printf("\n    pos_attrs_in.blkOffset  =%d", m_attrs.blkOffset);
        printf("\n    pos_attrs_in.dataleng   =%d", (int32_t)m_attrs.size);
        printf("\n    pos_attr_root.level     =%d", m_root->kind);
        printf("\n    pos_attr_root.blockID   =%d", (int32_t)m_root->address);
        printf("\n    pos_attr_root.blkOffset =%d", m_root->blkOffset);
        printf("\n    pos_attr_root.dataleng  =%d", (int32_t)m_root->size);
    }
    fflush(stdout);
}

void CHvkBranch::badSlot(const HvkListDesc& desc, int32_t flgRoot) {
    (void)desc;
    diagnose("\n BTREE error!! CHvkBranch::InternalizeNode:: ", flgRoot);
}

void CHvkBranch::InternalizeNode(const HvkListDesc& desc, int32_t flgRoot) {
    m_nchilds = 0;
    uint32_t limit = loadImage(desc, flgRoot, HVK_BRANCH_HEADER + 16, 6328);
    int32_t kind = m_image[0];
    m_childlayer = m_image[1];
    uint32_t n = hvk_GetBE32(m_image + 2);
    // A count too large for a signed number becomes -1 and fails the range check below.
    m_nchilds = n > (uint32_t)INT32_MAX ? -1 : (int32_t)n;
    bool valid = kind == 1 && (m_childlayer == 1 || m_childlayer == 2) && m_nchilds >= 1 &&
                 m_nchilds <= HVK_BRANCH_MAX && m_nchilds <= m_capacity &&
                 HVK_BRANCH_HEADER + 16 * (uint32_t)m_nchilds <= limit;
    if (!valid) {
        diagnose("\n BTREE error!! CHvkBranch::InternalizeNode:: ", flgRoot);
        // Back to 0 so that later loops over the children find nothing to visit.
        m_nchilds = 0;
        hvk_Throw(HVK_RC_UNEXPECTED, 6328);
    }
    for (CHvkNode*& c : m_children) c = nullptr;
}

void CHvkBranch::serialize() {
    memset(m_image, 0, HVK_BRANCH_HEADER);
    m_image[0] = 1;
    m_image[1] = (uint8_t)m_childlayer;
    hvk_PutBE32(m_image + 2, (uint32_t)m_nchilds);
    // Clears the entries behind the last child up to the capacity, so that removed children leave
    // no bytes in the file.
    memset(entry(m_nchilds), 0, 16 * (size_t)(m_capacity - m_nchilds));
}

HvkNodeKey CHvkBranch::childKey(int32_t i) const {
    const uint8_t* e = entry(i);
    return {(int32_t)hvk_GetBE32(e + 4), (int32_t)hvk_GetBE32(e + 8)};
}

HvkListDesc CHvkBranch::entryLocation(int32_t i) const {
    const uint8_t* e = entry(i);
    HvkListDesc d{};
    int16_t len = (int16_t)hvk_GetBE16(e);
    // The stored length is a signed 16-bit number. A negative one becomes UINT32_MAX, which
    // loadImage refuses as larger than a block; 0 marks a whole block.
    d.size = len < 0 ? UINT32_MAX : (uint32_t)len;
    d.blkOffset = hvk_GetBE16(e + 2);
    d.address = hvk_GetBE32(e + 12);
    return d;
}

// An entry holds the length at 0, the slot offset at 2, the document at 4, the position at 8 and
// the address at 12, all big-endian.
void CHvkBranch::setEntry(int32_t i, const HvkListDesc& loc, HvkNodeKey key) {
    uint8_t* e = entry(i);
    hvk_PutBE16(e, loc.size);
    hvk_PutBE16(e + 2, loc.blkOffset);
    hvk_PutBE32(e + 4, (uint32_t)key.doc);
    hvk_PutBE32(e + 8, (uint32_t)key.pos);
    hvk_PutBE32(e + 12, loc.address);
}

void CHvkBranch::setEntryKey(int32_t i, HvkNodeKey key) {
    uint8_t* e = entry(i);
    hvk_PutBE32(e + 4, (uint32_t)key.doc);
    hvk_PutBE32(e + 8, (uint32_t)key.pos);
}

// Returns the last child whose key is not greater than key. With keys (0,0), (10,0), (10,50), the
// key (10,30) gives child 1. Child 0 is not compared and takes everything smaller. Documents
// compare unsigned, so -1 counts as the largest.
int32_t CHvkBranch::findChild(HvkNodeKey key) const {
    for (int32_t i = m_nchilds - 1; i >= 1; --i) {
        HvkNodeKey k = childKey(i);
        if ((uint32_t)k.doc < (uint32_t)key.doc || (k.doc == key.doc && key.pos >= k.pos)) return i;
    }
    return 0;
}

std::unique_ptr<CHvkNode> CHvkBranch::makeChild() {
    if (m_childlayer == 2) return hvk_New<CHvkLeaf>(6310, m_lf, m_nd, m_sb, m_root, m_leafCap);
    if (m_childlayer == 1)
        return hvk_New<CHvkBranch>(6320, m_lf, m_nd, m_sb, m_root, m_leafCap, m_capacity, m_minFill);
    hvk_Throw(HVK_RC_UNEXPECTED, 6322);
}

CHvkNode* CHvkBranch::loadChild(int32_t i) {
    if (i < 0 || i >= m_nchilds) hvk_Throw(HVK_RC_UNEXPECTED, 6328);
    if (m_children[i] != nullptr) return m_children[i];
    HvkListDesc loc = entryLocation(i);
    std::unique_ptr<CHvkNode> c = makeChild();
    // Set before loading and handed down level by level: only the last child of a node on the
    // right edge is on that edge itself.
    c->setRightmost(i == m_nchilds - 1 && m_rightmost);
    c->InternalizeNode(loc, 0);
    // Stored only after loading succeeded; if it throws, the child is deleted and the place stays
    // null. This node owns the child from here on.
    m_children[i] = c.release();
    return m_children[i];
}

void CHvkBranch::storeChild(int32_t i) {
    CHvkNode* c = m_children[i];
    if (c == nullptr) return;
    // Worked out again because children may have been added since this one was loaded, and
    // storeImage chooses slot or block by it.
    c->setRightmost(i == m_nchilds - 1 && m_rightmost);
    c->ExternalizeNode(0);
    // Read after ExternalizeNode, which may have moved the child. Only the location in the entry
    // changes; the key is kept.
    HvkListDesc loc = c->location();
    setEntry(i, loc, childKey(i));
    delete c;
    m_children[i] = nullptr;
}

void CHvkBranch::storeChildrenBelow(int32_t n) {
    for (int32_t i = 0; i < n && i < m_nchilds; ++i) storeChild(i);
}

int32_t CHvkBranch::ExternalizeNode(int32_t isRoot) {
    // Children go first: storing them writes their new locations into this node's image, which has
    // to be still loaded.
    for (int32_t i = 0; i < m_nchilds; ++i) storeChild(i);
    if (m_state == 2 || m_state == 3) {
        bool valid = m_childlayer >= 1 && m_childlayer <= 2 && m_nchilds >= 1 &&
                     m_nchilds <= HVK_BRANCH_MAX && m_nchilds <= m_capacity;
        if (!valid) {
            diagnose("\n BTREE error!! CHvkBranch::ExternalizeNode:: ", -1);
            hvk_Throw(HVK_RC_UNEXPECTED, 6327);
        }
        serialize();
    }
    storeImage(s_codes, isRoot, HVK_BRANCH_HEADER + 16 * (uint32_t)m_nchilds);
    return m_blockID;
}

int32_t CHvkBranch::CloseNode(int32_t isRoot) {
    (void)isRoot;
    // Closes whatever is loaded below without saving, then drops this node's own image.
    for (int32_t i = 0; i < m_nchilds; ++i) {
        CHvkNode* c = m_children[i];
        if (c == nullptr) continue;
        c->setRightmost(i == m_nchilds - 1 && m_rightmost);
        c->CloseNode(0);
        delete c;
        m_children[i] = nullptr;
    }
    dropImage();
    return m_blockID;
}

int32_t CHvkBranch::LastLeafFirstDoc() {
    // The question makes sense only along the right edge, where the last child leads to the last
    // leaf of the tree.
    if (!m_rightmost) hvk_Throw(HVK_RC_UNEXPECTED, 6381);
    if (m_nchilds == 0) return -1;
    return loadChild(m_nchilds - 1)->LastLeafFirstDoc();
}

int32_t CHvkBranch::FirstKey(int32_t* doc, int32_t* pos) {
    if (m_nchilds == 0) {
        *doc = -1;
        *pos = 0;
        return -1;
    }
    return loadChild(0)->FirstKey(doc, pos);
}

int32_t CHvkBranch::LastDoc() {
    if (m_nchilds == 0) return -1;
    return loadChild(m_nchilds - 1)->LastDoc();
}

int32_t CHvkBranch::CountEntries() {
    int32_t sum = 0;
    // Loads every child, and they all stay in memory until they are stored or closed.
    for (int32_t i = 0; i < m_nchilds; ++i) sum += loadChild(i)->CountEntries();
    return sum;
}

int32_t CHvkBranch::OpenReader(HvkNodeKey key, CHvkLeafReader* reader) {
    // 9 means that there is no leaf to read; NextLeaf uses the same value for the end.
    if (m_nchilds == 0) return 9;
    return loadChild(findChild(key))->OpenReader(key, reader);
}

// The loaded child with the highest number marks where the reader stands, so no separate cursor
// exists. Without one, reading starts at key.
int32_t CHvkBranch::NextLeaf(HvkNodeKey key, CHvkLeafReader* reader) {
    int32_t i = -1;
    for (int32_t k = m_nchilds - 1; k >= 0; --k)
        if (m_children[k] != nullptr) {
            i = k;
            break;
        }
    if (i < 0) return OpenReader(key, reader);
    if (m_childlayer == 2) {
        // The finished leaf is stored and released before the next is loaded. At this level the
        // next leaf is simply the neighbour; key is only passed on.
        storeChild(i);
        if (i == m_nchilds - 1) return 9;
        return loadChild(i + 1)->OpenReader(key, reader);
    }
    int32_t j = findChild(key);
    // The key lies under a later child, so the subtrees in between are skipped.
    if (j > i) {
        storeChild(i);
        return loadChild(j)->OpenReader(key, reader);
    }
    for (;;) {
        int32_t r = m_children[i]->NextLeaf(key, reader);
        if (r != 9) return r;
        // This subtree is used up. The next child has no loaded children yet, so its NextLeaf
        // starts by searching for key.
        storeChild(i);
        if (++i >= m_nchilds) return 9;
        loadChild(i);
    }
}

// Takes ownership of loaded, which may be null. Keys have to be appended in ascending order for
// findChild to work, and the node must be writable already, as its state is not changed here.
void CHvkBranch::appendChild(const HvkListDesc& loc, HvkNodeKey key, CHvkNode* loaded) {
    if (m_nchilds >= m_capacity) hvk_Throw(HVK_RC_UNEXPECTED, 6327);
    setEntry(m_nchilds, loc, key);
    m_children[m_nchilds] = loaded;
    ++m_nchilds;
}

std::unique_ptr<CHvkNode> CHvkBranch::takeOnlyChild() {
    std::unique_ptr<CHvkNode> c(loadChild(0));
    // Ownership goes to the caller; without this line the destructor would delete the child a
    // second time.
    m_children[0] = nullptr;
    return c;
}
