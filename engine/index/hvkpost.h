/* Posting lists: the small and medium lists in SB slots and the sequential
 * lists of a plain engine file, read, filtered, merged and written through
 * their posting buffer (entry format in hvkcoder.h).
 *
 * Medium list stored bytes: a 2-byte big-endian count n = (documents - 1) / 100,
 * n skip entries of 6 bytes (4-byte document passed last, 2-byte offset from
 * the entries' start of the entry after it), then the entries. It lives in
 * one SB slot, so it is at most 16384 bytes.
 * Sequential list: the entries alone, in a region of the store's file that
 * starts at a 48-bit offset and has a 40-bit size; lists follow each other.
 *
 * One list object serves one key at a time: open (or reset), nextDoc /
 * nextPos, setDeletions, merge, then finish, which gives the descriptor. */
#ifndef HVKPOST_H
#define HVKPOST_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "hvkarena.h"
#include "hvkcoder.h"
#include "hvkobj.h"
#include "hvkpostd.h"
#include "hvksbf.h"

/* Integrity failures of damaged lists (return code 16). */
enum {
    HVK_EC_LIST_DAMAGED = 3280, /* a stored size or skip table that cannot be */
    HVK_EC_SEQ_ENTRY = 3281,    /* a sequential entry longer than what is left of its list */
    HVK_EC_DESC_DAMAGED = 3282  /* a descriptor size beyond its form's limit */
};

#define HVK_SEQ_SIZE_MAX UINT64_C(0xffffffffff)
#define HVK_MEDIUM_AREA 32768

class CHvkPostList : public CHvkObject {
public:
    /* Starts a new empty list; sequential: returns the size of the list just written. */
    virtual uint64_t reset() { return 0; }
    /* Returns the stored size. */
    virtual uint64_t open(HvkListDesc& d) = 0;
    virtual void finish(HvkListDesc& d) = 0;
    virtual void merge(CHvkPostList** inputs, int32_t count) { (void)inputs, (void)count; }
    virtual void appendChunk(const void* chunk) = 0;
    virtual void appendChunkAlt(const void* chunk) { appendChunk(chunk); }
    virtual void setDeletions(const int32_t* docs, int32_t count) = 0;
    /* 0 with the first document not below target; -1 with 0x7fffffff at the end. */
    virtual int nextDoc(int32_t target, int32_t* doc) = 0;
    /* 0 with the first position not below target and its ordinal; -1 with 0x40000000. */
    virtual int nextPos(int32_t target, int32_t* pos, int32_t* ordinal) = 0;
    /* Every position of the current document not yet taken, in order, onto
     * out; the document's positions are then at their end. */
    virtual void restPos(std::vector<int32_t>* out);
    /* How many of them lie below limit; they are then all taken. */
    virtual int32_t countRest(int64_t limit);
    /* How many lie in [lo, hi), those at or above hi added to *beyond; they
     * are then all taken. */
    virtual int32_t countRange(int64_t lo, int64_t hi, int32_t* beyond);
    /* The list stands on document doc: its positions not yet taken are
     * counted as countRange counts them, then it steps to the next document
     * (nextDoc(doc + 1)) and counts that one whole, and so on for up to max
     * documents, each into out[*n] with *n counted up. out holds max + 1
     * records: a throw leaves those counted before it, and in out[*n] the
     * document being counted (in -1) or, after a step from the last one
     * counted, document -1. Returns the document the list then stands on,
     * as nextDoc leaves it, or 0x7fffffff at its end. */
    virtual int32_t countDocs(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max, int32_t* n);
    /* The entry table of a held list read in place without deletions
     * (offset 0); false when it has none. */
    virtual bool heldTable(HvkHeldTable* t) const {
        (void)t;
        return false;
    }
    virtual int32_t kind() const = 0;
    virtual void release(const HvkListDesc& d) = 0;
};

class CHvkBufferedList : public CHvkPostList {
public:
    CHvkBufferedList() = default;
    ~CHvkBufferedList() override;
    /* Its buffer without bytes of its own (a reader that borrows them). */
    explicit CHvkBufferedList(CHvkPostBuffer::NoBytes n) : m_own(n) {}

    void merge(CHvkPostList** inputs, int32_t count) override;
    void appendChunk(const void* chunk) override;
    void setDeletions(const int32_t* docs, int32_t count) override;
    /* Final: countDocs counts through them without virtual calls. */
    int nextDoc(int32_t target, int32_t* doc) final;
    int nextPos(int32_t target, int32_t* pos, int32_t* ordinal) override;
    void restPos(std::vector<int32_t>* out) override;
    int32_t countRest(int64_t limit) override;
    int32_t countRange(int64_t lo, int64_t hi, int32_t* beyond) final;
    int32_t countDocs(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max,
                      int32_t* n) override;
    bool heldTable(HvkHeldTable* t) const final { return m_delCount == 0 && m_buf->heldTable(t); }

    virtual CHvkPostBuffer* buffer() { return m_buf; }
    virtual bool hasMore() { return false; }
    virtual void readMore(bool raw) { (void)raw; }
    virtual void writeBuffer(CHvkPostBuffer* b) { (void)b; }
    virtual uint64_t storedSize() { return m_storedSize; }
    virtual bool changed() { return m_changed; }

    /* Takes over the other list's entries and its installed deletions. */
    void copyFrom(CHvkBufferedList& other);

protected:
    void clearDeletions() {
        m_del = nullptr;
        m_delCount = 0;
    }
    /* Next document of an input at an entry header, reading on while it runs dry. */
    static int32_t advance(CHvkBufferedList* list, CHvkPostBuffer* b, int32_t errcode);
    void growMerge(int32_t n);
    void swapOutput();
    bool filterOwnBuffer();

    const int32_t* m_del = nullptr;
    int32_t m_delCount = 0;
    CHvkPostBuffer* m_buf = &m_own;
    CHvkPostBuffer* m_out = nullptr;
    CHvkPostBuffer m_own;
    std::unique_ptr<CHvkPostBuffer> m_spare;
    uint64_t m_storedSize = 0;
    bool m_posDone = false;
    bool m_changed = false;
    CHvkPostBuffer** m_inBufs = nullptr;
    int32_t* m_inDocs = nullptr;
    int32_t* m_order = nullptr;
    CHvkBufferedList** m_inLists = nullptr;
    int32_t m_mergeCap = 0;
};

class CHvkSmallList : public CHvkBufferedList {
public:
    explicit CHvkSmallList(CHvkSbFile* sb) : m_sb(sb) { reset(); }
    uint64_t reset() override;
    uint64_t open(HvkListDesc& d) override;
    void finish(HvkListDesc& d) override;
    int32_t kind() const override { return HVK_LIST_SMALL; }
    void release(const HvkListDesc& d) override;

protected:
    /* Stores the bytes in a new slot, giving the old one up. */
    void store(HvkListDesc& d, const uint8_t* bytes, uint32_t size);

    CHvkSbFile* m_sb;
    HvkListDesc m_desc{};
};

class CHvkMediumList : public CHvkSmallList {
public:
    explicit CHvkMediumList(CHvkSbFile* sb);
    ~CHvkMediumList() override;
    uint64_t reset() override;
    uint64_t open(HvkListDesc& d) override;
    void finish(HvkListDesc& d) override;
    int32_t kind() const override { return HVK_LIST_MEDIUM; }

private:
    uint8_t* m_area;
};

class CHvkSeqList : public CHvkBufferedList {
public:
    explicit CHvkSeqList(CHvkFile* file) : m_file(file) {}
    uint64_t reset() override;
    uint64_t open(HvkListDesc& d) override;
    void finish(HvkListDesc& d) override;
    int32_t kind() const override { return HVK_LIST_SEQ; }
    void release(const HvkListDesc& d) override { (void)d; }
    bool hasMore() override { return m_toRead > 0; }
    void readMore(bool raw) override;
    void writeBuffer(CHvkPostBuffer* b) override;
    virtual void openAt(const HvkListDesc& d);
    virtual void setFile(CHvkFile* file) { m_file = file; }

    uint64_t startOffset() const { return m_start; }
    uint64_t bytesWritten() const { return m_written; }

protected:
    /* Reads n bytes of the list into dst. */
    virtual void pull(uint8_t* dst, uint32_t n);
    virtual uint32_t pieceSize() const { return 8192; }

    CHvkFile* m_file;
    uint64_t m_toRead = 0;
    uint64_t m_written = 0;
    uint64_t m_start = 0;
    bool m_seek = false;
    uint64_t m_readPos = 0;
    bool m_readOnly = false;
    bool m_hasReadPos = false;
};

/* The bytes of one list a held store keeps, read in place by its readers,
 * with jump points: after every HVK_HELD_JUMP_EVERY-th entry, the document
 * of that entry and the offset of the entry after it. */
#define HVK_HELD_JUMP_EVERY 8
/* And the entry table: each entry's document, end, number of positions and
 * last position, so that its positions are counted without decoding them. */
struct HvkHeldList {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> docs, offs;
    std::vector<HvkHeldEntry> entries;
    uint64_t footprint() const {
        return bytes.capacity() + 4 * (docs.capacity() + offs.capacity()) +
               sizeof(HvkHeldEntry) * entries.capacity();
    }
};
/* What holding a list of size bytes and docs documents takes at most. */
inline uint64_t hvk_HeldListFootprint(uint64_t size, int32_t docs) {
    const uint64_t n = docs > 0 ? (uint64_t)docs : 0;
    return size + 4 * 2 * (n / HVK_HELD_JUMP_EVERY + 1) + sizeof(HvkHeldEntry) * n;
}

/* Takes over the bytes of a whole list and sets its jump points and its
 * entry table; null when its entries or their positions do not walk to its
 * end (a plain reader then meets the damage where it lies) or memory runs
 * out. */
std::shared_ptr<HvkHeldList> hvk_HeldListMake(std::vector<uint8_t>&& bytes);

/* A reader of a held list: its buffer reads the held bytes in place. */
class CHvkHeldListReader : public CHvkBufferedList {
public:
    CHvkHeldListReader(std::shared_ptr<const HvkHeldList> held, const HvkListDesc& d);
    /* A search makes one per key and releases it before it ends: in the
     * search's memory (hvkarena.h), the heap's outside a search. */
    static void* operator new(size_t n, const std::nothrow_t&) noexcept { return hvk_SearchAlloc(n); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { hvk_SearchFree(p); }
    static void operator delete(void* p) noexcept { hvk_SearchFree(p); }
    uint64_t open(HvkListDesc& d) override;
    void finish(HvkListDesc& d) override { (void)d; }
    int32_t kind() const override { return HVK_LIST_SEQ; }
    void release(const HvkListDesc& d) override { (void)d; }

private:
    std::shared_ptr<const HvkHeldList> m_held;
};

/* Reads the file through a memory window instead of piece by piece. */
class CHvkWindowSeqList : public CHvkSeqList {
public:
    explicit CHvkWindowSeqList(CHvkFile* file) : CHvkSeqList(file) {}
    void openAt(const HvkListDesc& d) override;
    void setFile(CHvkFile* file) override;
    virtual void setRemaining(uint64_t n) { m_beyond = n; }
    virtual void setWindow(uint32_t size, uint8_t* window);

protected:
    void pull(uint8_t* dst, uint32_t n) override;
    uint32_t pieceSize() const override { return 32768; }

private:
    uint8_t* m_win = nullptr;
    uint32_t m_winSize = 0;
    uint32_t m_winOff = 0;
    uint32_t m_winValid = 0;
    uint64_t m_beyond = 0;
};

#endif
