/* The SB file: slots of 31 size classes (8 to 16384 bytes) in the blocks
 * of the SB data file, for small and medium lists and the compact images of
 * B-tree roots and last leaves; the slot map (SC) beside it.
 *
 * One block per size class stays cached (pinned) and takes new slots while
 * it has free ones; it is written when full, at the end of an update and at
 * close. Between beginUpdate and endUpdate or cancelUpdate, slots of the
 * committed data are never reused: slots given up go to a release map that
 * endUpdate merges in, and cancelUpdate drops the working map. */
#ifndef HVKSBF_H
#define HVKSBF_H

#include <stdint.h>

#include "hvkblkf.h"
#include "hvkbtree.h"
#include "hvkpostd.h"

#define HVK_SB_BLOCK_MIN 16384 /* the largest slot must fit one block */
#define HVK_SB_BLOCK_MAX 65536 /* inline masks hold at most 32 slots */

class CHvkSbFile : public CHvkObject {
public:
    CHvkSbFile();
    ~CHvkSbFile() override;

    void create(const char* dataPath, const char* mapPath, uint32_t blockSize);
    void open(const char* dataPath, uint32_t blockSize, const char* mapIn, const char* mapOut);
    void close();
    void readSlot(const HvkListDesc& d, void* dst);
    void writeSlot(HvkListDesc& d, const void* src);
    int rewriteSlot(HvkListDesc& d, const void* src);
    void freeSlot(const HvkListDesc& d);
    void beginUpdate();
    void endUpdate();
    void cancelUpdate();

    uint32_t blockSize() const { return m_blockSize; }
    bool inUpdate() const { return m_update != 0; }
    const CHvkSlotMapFile* slotMap() const { return m_map.get(); }
    const HvkClassState& classState(int32_t cls) const { return m_state[cls]; }

private:
    CHvkSlotMapFile* workMap() const { return m_update ? m_shadow.get() : m_map.get(); }
    /* Writes (or with discard drops) and unpins every cached block. */
    void flushCaches(bool discard);
    void dropCache(int32_t cls, bool write);

    std::unique_ptr<CHvkSlotMapFile> m_map;
    std::unique_ptr<CHvkSlotMapFile> m_shadow;
    std::unique_ptr<CHvkReleaseMap> m_deferred;
    HvkClassState m_state[HVK_SIZE_CLASSES];
    std::unique_ptr<HvkPageHandle> m_handles[HVK_SIZE_CLASSES];
    int32_t m_update = 0;
    CHvkByteBuffer m_mapOut{3151};
    HvkPageFilePtr m_file;
    uint32_t m_blockSize = 0;
};

#endif
