// Keeps a zero-terminated name in an owned buffer that grows when a longer name comes and is
// otherwise reused, and can hand that buffer to another object without copying.
#define DUV_SOURCE "duv_search/duv_qc_namebuffer"

#include "duv_qc_namebuffer.h"

#include <string.h>

DuvClQcNameBuffer::~DuvClQcNameBuffer() { ZolClMemoryManager::free(iv_pszName); }

void DuvClQcNameBuffer::clear() {
    if (iv_pszName != nullptr) memset(iv_pszName, 0, iv_ullSize);
}

void DuvClQcNameBuffer::setName(const char* pszName) {
    const uint64_t ullNeeded = strlen(pszName) + 1;
    if (ullNeeded > iv_ullSize) {
        // Allocated before the old buffer is freed, so a failed allocation keeps the old name.
        char* pszNew = static_cast<char*>(duvAllocate(ullNeeded));
        ZolClMemoryManager::free(iv_pszName);
        iv_pszName = pszNew;
        iv_ullSize = ullNeeded;
    }
    memcpy(iv_pszName, pszName, ullNeeded);
}

void DuvClQcNameBuffer::takeOver(DuvClQcNameBuffer& other) {
    ZolClMemoryManager::free(iv_pszName);
    iv_pszName = other.iv_pszName;
    iv_ullSize = other.iv_ullSize;
    other.iv_pszName = nullptr;
    other.iv_ullSize = 0;
}

DuvClQcWeightedNameBuffer::~DuvClQcWeightedNameBuffer() = default;
