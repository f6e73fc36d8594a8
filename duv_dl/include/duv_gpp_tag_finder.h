/* The start tags of one structured-text model in a bitwise trie over UTF-16
 * code units, searched one code unit at a time.
 *
 * Layout: a tag of n code units is a path of 16 n inner nodes and one
 * terminal. For each unit in turn the path tests bits 0, 1, ..., 15 (masks
 * 0x0001 to 0x8000), taking the one-child when the bit is set and the
 * zero-child when it is clear; bit 15 of the last unit leads to the
 * terminal, which owns the tag's DuvClGppTagInfo. Tags with a common
 * beginning share their path's beginning. The root is embedded and tests
 * bit 0 of the first unit.
 *
 * Invariants: no tag is empty or a proper prefix of another (651), so a
 * terminal is always a leaf and never on another tag's path; every inner
 * node leads to a terminal (a new path is built detached and linked whole),
 * so a walk that holds only existing nodes holds at most one node per tag;
 * a refused item leaves the trie as it was (every check comes first).
 *
 * Tags compare code unit by code unit: case-sensitive, no trimming; a
 * character outside the BMP is its two surrogate units. A search step is
 * 16 pointer steps without comparison or allocation; a bit set of the
 * units that begin a tag (mayBegin) lets a scanner pass over the many
 * positions where no tag can start with one test. */
#ifndef DUV_GPP_TAG_FINDER_H
#define DUV_GPP_TAG_FINDER_H

#include <stdint.h>

#include "duvapi.h"

class DuvClGppModelItem;
class DuvClGppTagInfo;

class DuvClGppTagNode {
public:
    /* An inner node testing one bit of a code unit (1 << b). */
    explicit DuvClGppTagNode(uint16_t usMask) : iv_pclOne(nullptr), iv_pclZero(nullptr), iv_usMask(usMask) {}
    /* A terminal owning the information of the tag that ends here. */
    explicit DuvClGppTagNode(DuvClGppTagInfo* pclInfo)
        : iv_pclOne(pclInfo), iv_pclZero(nullptr), iv_usMask(0) {}
    /* A terminal destroys its tag information; children are the finder's. */
    virtual ~DuvClGppTagNode();
    DuvClGppTagNode(const DuvClGppTagNode&) = delete;
    DuvClGppTagNode& operator=(const DuvClGppTagNode&) = delete;

    bool isTerminal() const { return iv_usMask == 0; }
    DuvClGppTagNode* getChild(bool bOne) const {
        return bOne ? static_cast<DuvClGppTagNode*>(iv_pclOne) : iv_pclZero;
    }
    void setChild(bool bOne, DuvClGppTagNode* pclChild) {
        if (bOne)
            iv_pclOne = pclChild;
        else
            iv_pclZero = pclChild;
    }
    DuvClGppTagInfo* getTagInfo() const { return static_cast<DuvClGppTagInfo*>(iv_pclOne); }

    /* Inner node: the one-child; terminal: the DuvClGppTagInfo. */
    void* iv_pclOne;
    DuvClGppTagNode* iv_pclZero;
    uint16_t iv_usMask;
};

class DuvClGppTagFinder {
public:
    DuvClGppTagFinder();
    /* Frees every node without recursion (see the top). */
    virtual ~DuvClGppTagFinder();
    DuvClGppTagFinder(const DuvClGppTagFinder&) = delete;
    DuvClGppTagFinder& operator=(const DuvClGppTagFinder&) = delete;

    /* Adds the item's start tag and records the item in the tag's
     * information. Throws 651 for a tag that is empty, a proper prefix of
     * one held, or has one held as a proper prefix; 650 for a second item
     * of the same kind on a tag; 652 when field and attribute on one tag
     * disagree on the end tag. */
    void addTag(const DuvClGppModelItem& item);

    void startSearch() { iv_pclSearchNode = &iv_clRoot; }
    /* Advances by one code unit; false when no start tag continues with it
     * (the search then stays failed until startSearch). */
    bool feed(DuvTyUTF16Unit wcUnit) {
        DuvClGppTagNode* pclNode = iv_pclSearchNode;
        if (pclNode == nullptr || pclNode->isTerminal()) return false;
        for (int iBit = 0; iBit < 16 && pclNode != nullptr; ++iBit)
            pclNode = pclNode->getChild((wcUnit & pclNode->iv_usMask) != 0);
        iv_pclSearchNode = pclNode;
        return pclNode != nullptr;
    }
    /* The tag's information when the units fed since startSearch form a
     * whole start tag, else null. */
    DuvClGppTagInfo* foundTag() const {
        return iv_pclSearchNode != nullptr && iv_pclSearchNode->isTerminal() ? iv_pclSearchNode->getTagInfo()
                                                                             : nullptr;
    }
    /* Whether some start tag begins with this code unit. */
    bool mayBegin(DuvTyUTF16Unit wcUnit) const {
        return ((iv_aullFirstUnits[wcUnit >> 6] >> (wcUnit & 63)) & 1) != 0;
    }
    uint64_t longestTagLength() const { return iv_uLongestTag; }
    uint64_t getTagCount() const { return iv_uTagCount; }

private:
    void recordItem(DuvClGppTagInfo& info, const DuvClGppModelItem& item);

    DuvClGppTagNode iv_clRoot;
    DuvClGppTagNode* iv_pclSearchNode;
    uint64_t iv_uLongestTag;
    uint64_t iv_uTagCount;
    /* Bit u set: a tag begins with unit u. */
    uint64_t iv_aullFirstUnits[65536 / 64];
};

#endif
