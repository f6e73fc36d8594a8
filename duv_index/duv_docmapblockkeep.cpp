#define DUV_SOURCE "duv_index/duv_docmapblockkeep"

#include "duv_docmapblockkeep.h"

#include "duv_docmaplayout.h"
#include "duv_memory.h"

DuvClDocMapBlockKeep::~DuvClDocMapBlockKeep() {
    for (Entry& e : iv_aEntries) ZolClMemoryManager::free(e.pbBytes);
}

DuvClDocMapBlockKeep::Entry& DuvClDocMapBlockKeep::victim() {
    Entry* pVictim = &iv_aEntries[0];
    for (Entry& e : iv_aEntries) {
        if (e.ulBlock == 0) return e;
        if (e.ullLastUse < pVictim->ullLastUse) pVictim = &e;
    }
    return *pVictim;
}

void DuvClDocMapBlockKeep::exchange(Entry& e, DuvClDocMapBlock& clBlock) {
    if (e.pbBytes == nullptr) e.pbBytes = static_cast<uint8_t*>(duvAllocate(DUV_BLOCK_SIZE));
    uint32_t ulCount = e.ulCount;
    clBlock.exchangeBuffer(e.pbBytes, ulCount);
    e.ulCount = ulCount;
    e.ulBlock = iv_ulHeld;
    e.ullLastUse = ++iv_ullUses;
}

bool DuvClDocMapBlockKeep::restore(uint32_t ulBlock, DuvClDocMapBlock& clBlock) {
    for (Entry& e : iv_aEntries) {
        if (e.ulBlock != ulBlock) continue;
        exchange(e, clBlock);
        iv_ulHeld = ulBlock;
        return true;
    }
    return false;
}

void DuvClDocMapBlockKeep::makeRoom(DuvClDocMapBlock& clBlock) {
    if (iv_ulHeld != 0) exchange(victim(), clBlock);
    iv_ulHeld = 0;
}

void DuvClDocMapBlockKeep::drop() {
    for (Entry& e : iv_aEntries) e.ulBlock = 0;
    iv_ulHeld = 0;
}
