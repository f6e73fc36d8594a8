/* Block files under the X-index: the page file with its page cache, the
 * slot map (SC) of an SB file and the free-block list (NC, LC) of a B-tree
 * data file, and the file utilities that replace and delete them.
 *
 * SC file (integers big-endian unless said otherwise):
 *   0   4  format number 2, little-endian (02 00 00 00); ignored on reading
 *   4   4  SB block size            8  4  block count n
 *   12  4  bitmap bytes b          16 112 zero
 *   128 16n block entries: free count u32, bitmap offset or inline mask u32,
 *          next block of the class s32 (-1 ends), search hint u16, class u8, 0
 *   128+16n b  bitmap area
 *   A slot is free when its bit is 1: bit 7 - i%8 of bitmap byte i/8, or bit
 *   31 - i of the inline mask. Classes below 18 (block size 32768) or 21
 *   (other sizes) keep bitmaps; the others the inline mask.
 * NC / LC file:
 *   0 4 format number 1 (little-endian) when a list follows; 4 4 block size;
 *   8 4 known block count; 12 4 count n; 16 108 zero; 124 4n free blocks.
 *
 * Everything loaded is checked against the file and the map itself before
 * it is used as a count, an offset or a block number: a damaged map gives
 * return code 16, never a wild read or write. */
#ifndef HVKBLKF_H
#define HVKBLKF_H

#include <stdint.h>

#include <memory>

#include "hvkobj.h"

#define HVK_SIZE_CLASSES 31
#define HVK_SLOT_MAX 16384

/* Integrity failures of damaged maps (return code 16). */
enum {
    HVK_EC_SLOTMAP_DAMAGED = 3120, /* header counts disagree with the file */
    HVK_EC_SLOTMAP_ENTRY = 3121,   /* an entry's class, bitmap or chain is out of range */
    HVK_EC_SLOT_ADDRESS = 3122,    /* a slot address outside the map */
    HVK_EC_FREELIST_DAMAGED = 3010 /* count or numbers of a free list disagree with the file */
};

extern const uint16_t hvk_SizeClassSize[HVK_SIZE_CLASSES];
/* Smallest class whose slot size holds len; 17/3103 above 16384. */
int32_t hvk_SizeClass(uint32_t len);

/* ---- page file ---- */

/* A pinned page: its bytes, a changed mark, and the frame it lives in. */
struct HvkPageHandle {
    uint8_t* data = nullptr;
    int32_t dirty = 0;
    int32_t frame = -1;
    int32_t page = -1;
};

class CHvkPageFile : public CHvkFile {
public:
    struct Frame {
        uint8_t* buf;
        uint32_t pins;
        int32_t page;
        int32_t dirty;
        int32_t index;
    };

    ~CHvkPageFile() override;
    void readBlock(void* frame) override;  /* Frame* */
    void writeBlock(void* frame) override; /* Frame* */

    int32_t pageSize() const { return m_pageSize; }
    int32_t pageCount() const { return m_pageCount; }
    int32_t frameCount() const { return m_frameCount; }
    bool lookupOn() const { return m_lookup; }

protected:
    CHvkPageFile() = default;
    /* Pins page p; true when it was cached. */
    bool fetchFrame(int32_t p, bool read, HvkPageHandle* h);
    /* discard: the frame's bytes are dropped, not written (changes that moved elsewhere). */
    void unpin(HvkPageHandle* h, bool dirty, bool discard = false);
    /* Writes every dirty frame; the first failure after all were tried. */
    void writeDirty();

    int32_t m_pageSize = 0;
    int32_t m_pageCount = 0;
    int32_t m_diskPages = 0; /* pages the file holds; appended pages above are zero until written */
    Frame* m_frames = nullptr;
    int32_t m_frameCount = 0;
    int32_t m_unpinned = 0;
    int32_t m_hand = -1;
    bool m_lookup = true;
    bool m_closed = false;
    uint8_t** m_chunks = nullptr; /* frame buffer blocks */
    int32_t m_chunkCount = 0;

private:
    void growCache();
    int32_t lookup(int32_t p) const;
};

class CHvkNamedPageFile : public CHvkPageFile {
public:
    /* "wb+" with create, else "rb+" when writable, else "rb"; 11/3098 when no memory. */
    static CHvkNamedPageFile* openFile(const char* path, int32_t pageSize, bool create, bool writable);
    /* Flushes, closes and deletes; 17/3083 (after deleting) while pins are out. */
    static void closeAndDelete(CHvkNamedPageFile* f);

    /* 19/3093 beyond the page count. Returns true on a cache hit. */
    bool fetch(int32_t page, HvkPageHandle* h, bool read);
    int32_t newPage();
    void release(HvkPageHandle* h, bool dirty);
    /* Unpins without writing; the cached copy is dropped so the next fetch reads the file. */
    void discard(HvkPageHandle* h);
    void markDirty(HvkPageHandle* h) { h->dirty = 1; }
    void flushPages();
    int flush() override;
    int32_t pinsOut() const { return m_pinsOut; }

private:
    CHvkNamedPageFile() = default;
    int32_t m_pinsOut = 0;
};

/* The owner of an open page file: closeAndDelete when it goes, quietly. An
 * owner whose close reports its failures calls closeAndDelete on release()
 * itself; this one serves the ways out that report a failure of their own. */
struct HvkPageFileCloser {
    void operator()(CHvkNamedPageFile* f) const;
};
using HvkPageFilePtr = std::unique_ptr<CHvkNamedPageFile, HvkPageFileCloser>;

/* ---- slot map ---- */

/* Per-class block numbers that the SB holder keeps and the map reads and writes. */
struct HvkClassState {
    int32_t current = -1; /* block new slots are taken from first */
    int32_t lowest = -1;  /* lowest block of the class that may have free slots */
    int32_t last = -1;    /* last block of the class's chain */
};

/* A map file read and written whole. */
class CHvkBlockFile : public CHvkFile {
protected:
    /* Writes n bytes as the whole file at path; the file is closed also when
     * the write fails, and the write's failure is the one thrown. */
    void saveImage(const char* path, const uint8_t* data, size_t n);
};

class CHvkSlotMapFile : public CHvkBlockFile {
public:
    struct Entry {
        uint32_t free;   /* release maps: the SB block number */
        uint32_t bitmap; /* bitmap offset, or the inline mask */
        int32_t next;
        uint16_t hint;
        uint8_t cls;
        uint8_t rsv;
    };

    CHvkSlotMapFile();
    ~CHvkSlotMapFile() override;

    void load(const char* path);
    void save(const char* path);
    void create(const char* path, uint32_t blockSize);
    /* An empty map in memory. */
    void init(uint32_t blockSize);

    virtual int32_t addBlock(int32_t cls, bool withFree, bool takeFirst);
    int32_t linkBlock(int32_t cls, bool takeFirst);
    /* Returns the block (-1: no suitable block) and the slot's offset. */
    int32_t allocate(int32_t cls, bool take, uint32_t* offset);
    int32_t newBlockWithSlot(int32_t cls, uint32_t* offset);
    void free(int32_t block, uint32_t offset);
    int isFree(int32_t block, uint32_t offset) const;
    void extend(int32_t block);
    void copy(const CHvkSlotMapFile& other);
    /* Lowest-free and last blocks of every class from the entries. */
    void recomputeClassState();

    void setClassState(HvkClassState* st) { m_state = st != nullptr ? st : m_ownState; }
    HvkClassState* classState() const { return m_state; }
    uint32_t blockSize() const { return m_blockSize; }
    int32_t blockCount() const { return m_n; }
    uint32_t bitmapBytes() const { return m_b; }
    int32_t classLimit() const { return m_classLimit; }
    const Entry& entry(int32_t i) const { return m_entries[i]; }
    const uint8_t* bitmapArea() const { return m_bitmap; }
    uint32_t slotsPerBlock(int32_t cls) const { return m_blockSize / hvk_SizeClassSize[cls]; }
    bool inlineClass(int32_t cls) const { return cls >= m_classLimit; }

protected:
    friend class CHvkReleaseMap;
    void setBlockSize(uint32_t blockSize);
    void growEntries(int32_t ec);
    void growBitmap(uint32_t need, int32_t ec);
    /* Slot index of (block, offset); 16/3122 when it lies outside the map. */
    uint32_t slotIndex(int32_t block, uint32_t offset) const;
    void setBit(Entry& e, uint32_t slot);
    bool testBit(const Entry& e, uint32_t slot) const;
    uint32_t countBits(const Entry& e) const;

    uint32_t m_blockSize = 0;
    int32_t m_n = 0;
    int32_t m_cap = 0;
    Entry* m_entries = nullptr;
    uint8_t* m_bitmap = nullptr;
    uint32_t m_b = 0;
    uint32_t m_bitmapCap = 0;
    int32_t m_classLimit = 21;
    HvkClassState m_ownState[HVK_SIZE_CLASSES];
    HvkClassState* m_state = m_ownState;
};

/* Slots of committed data given up during an update, by SB block. */
class CHvkReleaseMap : public CHvkSlotMapFile {
public:
    ~CHvkReleaseMap() override;
    /* Takes only the block size and class limit of the map it serves. */
    void serve(const CHvkSlotMapFile& map);
    void noteRelease(int32_t block, uint32_t offset, int32_t cls);
    /* Into the working map: ORs the released bits and recounts free slots. */
    void mergeInto(CHvkSlotMapFile& map) const;

private:
    int32_t* m_sorted = nullptr; /* entry indices by SB block */
    int32_t m_sortedCap = 0;
};

/* ---- free-block list ---- */

class CHvkFreeListFile : public CHvkBlockFile {
public:
    ~CHvkFreeListFile() override;
    void load(const char* path, uint32_t blockSize);
    void save(const char* path);
    void create(const char* path, uint32_t blockSize);
    void init(uint32_t blockSize); /* enabled and empty, in memory */

    int32_t take(int32_t near, bool remove);
    void add(uint32_t number);
    void remove(uint32_t number);
    int32_t find(uint32_t number);
    int isFree(uint32_t number);
    void copy(const CHvkFreeListFile& other);
    void append(const CHvkFreeListFile& other);

    uint32_t knownCount() const { return m_known; }
    void setKnownCount(uint32_t n) { m_known = n; }
    int32_t count() const { return (int32_t)m_n; }
    uint32_t number(int32_t i) const { return m_numbers[i]; }
    bool enabled() const { return m_enabled; }
    uint32_t blockSize() const { return m_blockSize; }

private:
    void sortIfNeeded();
    void reserve(uint32_t need, uint32_t cap, int32_t ec);
    void eraseAt(uint32_t i);

    uint32_t m_format = 1;
    uint32_t m_blockSize = 0;
    uint32_t m_known = 0;
    uint32_t m_n = 0;
    uint32_t m_cap = 0;
    uint32_t* m_numbers = nullptr;
    bool m_sorted = true;
    bool m_enabled = true;
};

/* ---- file utilities ---- */
void hvk_BlockFileDelete(const char* path);               /* 8/3091 */
void hvk_BlockFileCopy(const char* from, const char* to); /* codes of the file copy, both names */
void hvk_BlockFileReplace(const char* from, const char* to);

#endif
