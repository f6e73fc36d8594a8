// The start-tag trie: adding a tag with its checks, and the teardown.
#define DUV_SOURCE "duv_dl/duv_gpp_tag_finder"

#include "duv_gpp_tag_finder.h"

#include "duv_exception.h"
#include "duv_gpp_tag_info.h"
#include "duv_gppmodel.h"
#include "duv_memory.h"

namespace {

size_t unitCount(const DuvTyUTF16Unit* pwsz) {
    size_t ul = 0;
    if (pwsz != nullptr)
        while (pwsz[ul] != 0) ++ul;
    return ul;
}

bool bitOf(DuvTyUTF16Unit wcUnit, int iBit) { return ((wcUnit >> iBit) & 1) != 0; }

[[noreturn]] void throwTagError(const char* pszOrigin, DuvEnReasonCode enReason,
                                const DuvClGppModelItem& item) {
    DuvClException clException(enReason, nullptr);
    static const DuvTyUTF16Unit s_wszEmpty[] = {0};
    duvAddGppTagContext(clException, item.getStartTag() != nullptr ? item.getStartTag() : s_wszEmpty);
    duvThrow(clException, pszOrigin);
}

// A chain of nodes with one child each, from pclNode to its terminal.
void deleteChain(DuvClGppTagNode* pclNode) {
    while (pclNode != nullptr) {
        DuvClGppTagNode* pclNext = nullptr;
        if (!pclNode->isTerminal())
            pclNext = pclNode->iv_pclOne != nullptr ? pclNode->getChild(true) : pclNode->getChild(false);
        duvDelete(pclNode);
        pclNode = pclNext;
    }
}

// Without memory for a stack: rotate every one-child up until the node has
// none, then free the node and go on with its zero-child. Each rotation
// moves one node onto the zero side for good, so this ends.
void deleteByRotation(DuvClGppTagNode* pclNode) {
    while (pclNode != nullptr) {
        DuvClGppTagNode* pclOne = pclNode->isTerminal() ? nullptr : pclNode->getChild(true);
        if (pclOne != nullptr && !pclOne->isTerminal()) {
            pclNode->setChild(true, pclOne->iv_pclZero);
            pclOne->iv_pclZero = pclNode;
            pclNode = pclOne;
            continue;
        }
        DuvClGppTagNode* pclNext = pclNode->isTerminal() ? nullptr : pclNode->iv_pclZero;
        if (pclOne != nullptr) duvDelete(pclOne);
        duvDelete(pclNode);
        pclNode = pclNext;
    }
}

}  // namespace

DuvClGppTagNode::~DuvClGppTagNode() {
    if (isTerminal()) duvDelete(getTagInfo());
}

DuvClGppTagFinder::DuvClGppTagFinder()
    : iv_clRoot(static_cast<uint16_t>(1)),
      iv_pclSearchNode(nullptr),
      iv_uLongestTag(0),
      iv_uTagCount(0),
      iv_aullFirstUnits() {}

DuvClGppTagFinder::~DuvClGppTagFinder() {
    if (iv_uTagCount == 0) return;
    // Every entry's subtree holds a terminal of its own, so a stack of one
    // entry per tag never overflows.
    auto** ppclStack = static_cast<DuvClGppTagNode**>(
        ZolClMemoryManager::cv_pfuAllocatorCallback(iv_uTagCount * sizeof(DuvClGppTagNode*)));
    if (ppclStack == nullptr) {
        deleteByRotation(iv_clRoot.getChild(true));
        deleteByRotation(iv_clRoot.getChild(false));
        return;
    }
    uint64_t uTop = 0;
    for (bool bOne : {true, false})
        if (DuvClGppTagNode* pclChild = iv_clRoot.getChild(bOne)) ppclStack[uTop++] = pclChild;
    while (uTop > 0) {
        DuvClGppTagNode* pclNode = ppclStack[--uTop];
        if (!pclNode->isTerminal()) {
            for (bool bOne : {true, false})
                if (DuvClGppTagNode* pclChild = pclNode->getChild(bOne)) ppclStack[uTop++] = pclChild;
        }
        duvDelete(pclNode);
    }
    ZolClMemoryManager::free(ppclStack);
}

void DuvClGppTagFinder::addTag(const DuvClGppModelItem& item) {
    const DuvTyUTF16Unit* pwszTag = item.getStartTag();
    const size_t ulUnits = unitCount(pwszTag);
    DuvClGppTagNode* pclNode = &iv_clRoot;
    for (size_t ulUnit = 0;; ++ulUnit) {
        if (pclNode->isTerminal()) {
            if (ulUnit < ulUnits) throwTagError(DUV_HERE, DuvEnReasonCode_Gpp_start_tag_contains_other, item);
            recordItem(*pclNode->getTagInfo(), item);
            return;
        }
        if (ulUnit == ulUnits) throwTagError(DUV_HERE, DuvEnReasonCode_Gpp_start_tag_contains_other, item);
        for (int iBit = 0; iBit < 16; ++iBit) {
            const bool bOne = (pwszTag[ulUnit] & pclNode->iv_usMask) != 0;
            DuvClGppTagNode* pclChild = pclNode->getChild(bOne);
            if (pclChild != nullptr) {
                pclNode = pclChild;
                continue;
            }
            // A new tag: its information and the rest of its path, built
            // from the terminal back and linked below pclNode at the end.
            DuvTyOwned<DuvClGppTagInfo> pclInfo = duvMakeOwned<DuvClGppTagInfo>();
            recordItem(*pclInfo, item);
            DuvClGppTagNode* pclChain = duvNew<DuvClGppTagNode>(pclInfo.get());
            pclInfo.release();
            try {
                size_t ulAt = ulUnits - 1;
                int iAt = 15;
                while (ulAt > ulUnit || iAt > iBit) {
                    DuvClGppTagNode* pclNew = duvNew<DuvClGppTagNode>(static_cast<uint16_t>(1u << iAt));
                    pclNew->setChild(bitOf(pwszTag[ulAt], iAt), pclChain);
                    pclChain = pclNew;
                    if (iAt-- == 0) {
                        iAt = 15;
                        --ulAt;
                    }
                }
            } catch (...) {
                deleteChain(pclChain);
                throw;
            }
            pclNode->setChild(bOne, pclChain);
            iv_aullFirstUnits[pwszTag[0] >> 6] |= uint64_t{1} << (pwszTag[0] & 63);
            ++iv_uTagCount;
            if (ulUnits > iv_uLongestTag) iv_uLongestTag = ulUnits;
            return;
        }
    }
}

void DuvClGppTagFinder::recordItem(DuvClGppTagInfo& info, const DuvClGppModelItem& item) {
    if (item.isField()) {
        if (info.getFieldItem() != nullptr)
            throwTagError(DUV_HERE, DuvEnReasonCode_Gpp_same_start_tags, item);
        info.setFieldItem(item);
    } else {
        if (info.getAttributeItem() != nullptr)
            throwTagError(DUV_HERE, DuvEnReasonCode_Gpp_same_start_tags, item);
        info.setAttributeItem(item);
    }
}
