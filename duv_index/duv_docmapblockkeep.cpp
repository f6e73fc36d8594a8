// Keeps recently used map blocks in memory by exchanging buffers with the accessor in use, so a
// block can come back without a read. iv_aSlotOf leads from a block number to its entry, and
// iv_ulHeld is the block the accessor holds now. On a miss the caller runs makeRoom, loads the
// block and then reports it as held.
#define DUV_SOURCE "duv_index/duv_docmapblockkeep"

#include "duv_docmapblockkeep.h"

#include "duv_docmaplayout.h"
#include "duv_memory.h"

DuvClDocMapBlockKeep::DuvClDocMapBlockKeep(uint32_t ulCapacity) : iv_aEntries(ulCapacity, Entry{}) {}

DuvClDocMapBlockKeep::~DuvClDocMapBlockKeep() {
    for (Entry& e : iv_aEntries) ZolClMemoryManager::free(e.pbBytes);
}

uint32_t DuvClDocMapBlockKeep::victim() const {
    uint32_t ulVictim = 0;
    for (uint32_t i = 0; i < iv_aEntries.size(); ++i) {
        if (iv_aEntries[i].ulBlock == 0) return i;
        if (iv_aEntries[i].ullLastUse < iv_aEntries[ulVictim].ullLastUse) ulVictim = i;
    }
    return ulVictim;
}

// A slot is the entry index plus one, so 0 means not kept: block 5 in entry 2 gives iv_aSlotOf[5]
// = 3.
void DuvClDocMapBlockKeep::place(uint32_t ulBlock, uint32_t ulSlot) {
    if (ulBlock == 0) return;
    if (ulBlock >= iv_aSlotOf.size()) {
        if (ulSlot == 0) return;
        iv_aSlotOf.resize(ulBlock + 1, 0);
    }
    iv_aSlotOf[ulBlock] = ulSlot;
}

void DuvClDocMapBlockKeep::exchange(uint32_t ulEntry, DuvClDocMapBlock& clBlock) {
    Entry& e = iv_aEntries[ulEntry];
    if (e.pbBytes == nullptr) e.pbBytes = static_cast<uint8_t*>(duvAllocate(DUV_BLOCK_SIZE));
    clBlock.exchangeBuffer(e.pbBytes, e.ulCount, e.ulShape);
    // Clear the slot of the block that leaves while e.ulBlock still names it.
    place(e.ulBlock, 0);
    e.ulBlock = iv_ulHeld;
    place(e.ulBlock, ulEntry + 1);
    e.ullLastUse = ++iv_ullUses;
}

bool DuvClDocMapBlockKeep::restore(uint32_t ulBlock, DuvClDocMapBlock& clBlock) {
    if (ulBlock == 0 || ulBlock >= iv_aSlotOf.size() || iv_aSlotOf[ulBlock] == 0) return false;
    exchange(iv_aSlotOf[ulBlock] - 1, clBlock);
    iv_ulHeld = ulBlock;
    return true;
}

void DuvClDocMapBlockKeep::makeRoom(DuvClDocMapBlock& clBlock) {
    if (iv_ulHeld != 0) exchange(victim(), clBlock);
    iv_ulHeld = 0;
}

void DuvClDocMapBlockKeep::drop() {
    for (uint32_t i = 0; i < iv_aEntries.size(); ++i) {
        Entry& e = iv_aEntries[i];
        e.ulBlock = 0;
        if (i >= MAX_BLOCKS && e.pbBytes != nullptr) {
            ZolClMemoryManager::free(e.pbBytes);
            e.pbBytes = nullptr;
        }
    }
    iv_aSlotOf.clear();
    iv_ulHeld = 0;
}
