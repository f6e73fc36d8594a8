#define DUV_SOURCE "duv_index/duv_docmapblockkeep"

#include "duv_docmapblockkeep.h"

#include <string.h>

#include "duv_docmaplayout.h"
#include "duv_memory.h"

DuvClDocMapBlockKeep::~DuvClDocMapBlockKeep() {
    for (Entry& e : iv_aEntries) ZolClMemoryManager::free(e.pbBytes);
}

bool DuvClDocMapBlockKeep::restore(uint32_t ulBlock, DuvClDocMapBlock& clBlock) {
    for (Entry& e : iv_aEntries) {
        if (e.ulBlock != ulBlock) continue;
        e.ullLastUse = ++iv_ullUses;
        clBlock.adoptCopy(e.pbBytes, e.ulCount);
        return true;
    }
    return false;
}

void DuvClDocMapBlockKeep::keep(uint32_t ulBlock, const DuvClDocMapBlock& clBlock) {
    Entry* pVictim = &iv_aEntries[0];
    for (Entry& e : iv_aEntries) {
        if (e.ulBlock == 0) {
            pVictim = &e;
            break;
        }
        if (e.ullLastUse < pVictim->ullLastUse) pVictim = &e;
    }
    if (pVictim->pbBytes == nullptr) pVictim->pbBytes = static_cast<uint8_t*>(duvAllocate(DUV_BLOCK_SIZE));
    memcpy(pVictim->pbBytes, clBlock.getBuffer(), DUV_BLOCK_SIZE);
    pVictim->ulBlock = ulBlock;
    pVictim->ulCount = clBlock.getCount();
    pVictim->ullLastUse = ++iv_ullUses;
}

void DuvClDocMapBlockKeep::drop() {
    for (Entry& e : iv_aEntries) e.ulBlock = 0;
}

uint32_t DuvClDocMapBlockKeep::getKeptCount() const {
    uint32_t ulKept = 0;
    for (const Entry& e : iv_aEntries) ulKept += e.ulBlock != 0 ? 1 : 0;
    return ulKept;
}
