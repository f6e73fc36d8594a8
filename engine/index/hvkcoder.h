/* Posting entry coders: the posting buffer, the leaf reader and the leaf
 * entry cursor.
 *
 * Posting entry (all multi-byte fields big-endian):
 *   header   document gap S and position-byte length C, 1 to 12 bytes.
 *            Shared byte X = (S & 15) << 4 | first nibble of C.
 *            S 0: 00 00 00 00 X | 1..15: X | 16..255: S>>4, X
 *            256..4095: 00, S>>4, X | 4096..65535: 00, S>>12, (S>>4)&255, X
 *            65536..: 00 00, S>>28, (S>>20)&255, (S>>12)&255, (S>>4)&255, X
 *            C 1..15: in X | 16..255: X&15=0, C | 256..4095: 0, C>>8, C&255
 *            4096..65535: 0, 00, C>>8, C&255 | ..0x0fffffff: 0, 00, C>>24 .. C&255
 *   positions ascending, each the difference to the one before (the first
 *            absolute): 0..63 C0+V | ..0x3fff 80+V>>8, V | ..0x3fffff 40+V>>16, 2 bytes
 *            | ..0x0fffffff V>>24, 3 bytes | larger: 10, 4 bytes.
 * A run of entries starts from previous document -1.
 *
 * Everything decoded is bounds-checked against the bytes held: a header or
 * code that would run past them is never read, and a damaged entry gives
 * the engine's integrity error (16) rather than a wild read. */
#ifndef HVKCODER_H
#define HVKCODER_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "hvkobj.h"
#include "hvkpostd.h"

#define HVK_DOC_END INT32_C(0x7fffffff)
#define HVK_POS_END INT32_C(0x40000000)
#define HVK_DOC_MAX INT32_C(0x7ffffffe)
#define HVK_HEADER_MAX 12
#define HVK_HEADER_AHEAD 14 /* bytes a partial reader keeps ahead of its cursor */
#define HVK_ENTRY_LEN_MAX UINT32_C(0x0fffffff)

/* Integrity failures of damaged posting data (return code 16). */
enum {
    HVK_EC_ENTRY_DAMAGED = 3320, /* header or entry runs past its bytes */
    HVK_EC_DOC_RANGE = 3321,     /* document number beyond 0x7ffffffe or not ascending */
    HVK_EC_SKIP_DAMAGED = 3322,  /* skip table points outside the entries */
    HVK_EC_RUN_ORDER = 3323      /* a run starts before the buffer's last document */
};

/* ---- byte order ---- */
uint32_t toBigEndian32(uint32_t v);
int32_t toBigEndian16(int32_t v); /* low 16 bits reversed, sign-extended */

inline uint32_t hvk_GetBE32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
inline uint16_t hvk_GetBE16(const uint8_t* p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline void hvk_PutBE32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
inline void hvk_PutBE16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

/* ---- entry codes ---- */
/* Bytes of the gap form before the shared byte for gap s (0, 1, 2, 3, 4 or 6). */
int hvk_GapPrefixSize(uint32_t s);
int hvk_HeaderSize(uint32_t gap, uint32_t len);
/* Writes a header (len 1..0x0fffffff); returns the byte behind it. */
uint8_t* hvk_PutHeader(uint8_t* p, uint32_t gap, uint32_t len);
/* Decodes a header from at most avail bytes. Returns its size, 0 when the
 * bytes held end first. *prefix (may be null) gets the gap form's size. */
int hvk_GetHeader(const uint8_t* p, size_t avail, uint32_t* gap, uint32_t* len, int* prefix = nullptr);
int hvk_PosCodeSize(uint32_t v);
uint8_t* hvk_PutPos(uint8_t* p, uint32_t v);
/* Code size announced by a first byte. */
int hvk_PosCodeLen(uint8_t first);
uint32_t hvk_GetPos(const uint8_t* p, int len);
/* The positions of len bytes of position codes, the first counted from
 * base, each clamped below HVK_POS_END as an entry's positions are, plus
 * offset, onto out; false when a code runs past the bytes. */
bool hvk_PosCodesDecode(const uint8_t* codes, uint32_t len, int32_t base, int32_t offset,
                        std::vector<int32_t>* out);
/* The position codes of the entry of len bytes at head (*codes of them);
 * null when its header runs past them. */
const uint8_t* hvk_EntryCodes(const uint8_t* head, uint32_t len, uint32_t* codes);
/* How many of those positions (without offset) lie in [lo, hi), and with
 * last (may be null) the last of them there (left alone when none); -1
 * when a code runs past the bytes. */
int32_t hvk_PosCodesCount(const uint8_t* codes, uint32_t len, int32_t base, int64_t lo, int64_t hi,
                          int32_t* last);

/* ---- posting buffer ---- */
/* Whether an entry's first position is not below lo, as its record's count
 * tells (false: it cannot tell). */
inline bool hvk_HeldFirstNotBelow(uint32_t count, int64_t lo) {
    return lo <= 0 || (lo == 1 && (count & HVK_HELD_FIRST_ZERO) == 0);
}
/* How many of a held entry's positions lie in [lo, hi), with *lastIn (may
 * be null) the last of them, when its record tells: when every one does;
 * -1 when it cannot tell. */
inline int32_t hvk_HeldEntryCount(uint32_t count, uint32_t last, int64_t lo, int64_t hi, int32_t* lastIn) {
    const int32_t n = (int32_t)(count & ~HVK_HELD_FIRST_ZERO);
    if (n == 0) return 0;
    if (!hvk_HeldFirstNotBelow(count, lo) || (int64_t)last >= hi) return -1;
    if (lastIn != nullptr) *lastIn = (int32_t)last;
    return n;
}

class CHvkPostBuffer : public CHvkObject {
public:
    CHvkPostBuffer();
    /* Without bytes of its own until it borrows or is written to. */
    struct NoBytes {};
    explicit CHvkPostBuffer(NoBytes) {}
    ~CHvkPostBuffer() override;

    void reset();
    uint8_t* makeRoom(uint32_t n);
    void grow(uint32_t minCapacity);
    int32_t nextDoc(int32_t target);
    /* nextDoc, and the entry of the document found started: its positions
     * are at the cursor (m_posLeft bytes of them). */
    int32_t nextDocStarted(int32_t target);
    int32_t nextPos(int32_t target, uint8_t* endFlag);
    /* The entry's positions left, as nextPos would give them one by one. */
    void restPos(std::vector<int32_t>* out);
    /* How many of the entry's positions left lie below limit; they are then
     * all taken. */
    int32_t countRest(int64_t limit);
    /* How many of the entry's positions left lie in [lo, hi); those at or
     * above hi are added to *beyond. They are then all taken. */
    int32_t countRange(int64_t lo, int64_t hi, int32_t* beyond);
    /* From the entry of document doc, its positions all taken: the next
     * entries started as nextDocStarted(doc + 1) starts each, and each
     * counted whole as countRange counts it (none when it has no positions)
     * into out[*n], *n counted up (out[*n].doc set to -1 after each, to the
     * document being counted, in -1, before it), until *n reaches max, the
     * end, or an entry that needs more input. Returns what the last
     * nextDocStarted gave: that entry is started, not counted. */
    int32_t countNext(int32_t doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max, int32_t* n);
    int32_t peekPos(int32_t target);
    void appendRun(const uint8_t* run, uint32_t len, int32_t firstDoc, int32_t lastDoc);
    void appendRaw(const uint8_t* data, uint32_t len);
    /* inputs[order ? order[i] : i] for i < count */
    void combine(CHvkPostBuffer** inputs, int32_t count, int32_t doc, int32_t* order);
    void copyFrom(const CHvkPostBuffer& other);
    void loadSkipTable(uint32_t n, const uint8_t* stored);
    /* Reads n bytes of whole entries in place (a held list): they stay the
     * caller's and must outlive the reading; docs[i] is the document of an
     * entry and offs[i] the offset of the entry after it, both ascending
     * (count may be 0). Writing to the buffer, or reset, gives them up. */
    void borrow(const uint8_t* bytes, uint32_t n, const uint32_t* docs, const uint32_t* offs, uint32_t count,
                const HvkHeldEntry* entries = nullptr, uint32_t entryCount = 0);
    const uint8_t* buildSkipTable(uint32_t* outSize);
    uint8_t* entryShortfall(uint32_t* outCount);

    /* Installs the part of a sorted deletion array not yet passed; count 0 clears. */
    void setDeletions(const int32_t* docs, int32_t count) {
        m_del = count > 0 ? docs : nullptr;
        m_delCount = count > 0 ? count : 0;
    }

    uint8_t* bytes() const { return m_bytes; }
    uint8_t* cursor() const { return m_cursor; }
    uint8_t* end() const { return m_end; }
    uint32_t held() const { return (uint32_t)(m_end - m_bytes); }
    uint32_t unread() const { return (uint32_t)(m_end - m_cursor); }
    uint32_t capacity() const { return (uint32_t)m_capacity; }
    bool empty() const { return m_end == m_bytes; }
    /* Whether the bytes are a held list's, read in place (borrow). */
    bool borrowed() const { return m_borrowed; }
    /* A held list's table (offset 0), when its entries are read in place
     * with one and no deletions are installed; false otherwise. */
    bool heldTable(HvkHeldTable* t) const {
        if (!m_borrowed || m_entries == nullptr || m_delCount > 0) return false;
        *t = HvkHeldTable{m_entries, m_entryCount, m_bytes, 0};
        return true;
    }

    int32_t prevDoc() const { return m_prev; }
    void setPrevDoc(int32_t d) { m_prev = d; }
    int32_t docCount() const { return m_count; }
    void setDocCount(int32_t n) { m_count = n; }
    int32_t lastDoc() const { return m_last; }
    void setLastDoc(int32_t d) { m_last = d; }
    bool needsMore() const { return m_needsMore != 0; }
    void clearNeedsMore() { m_needsMore = 0; }
    bool deletedFound() const { return m_deletedFound != 0; }
    void clearDeletedFound() { m_deletedFound = 0; }
    bool moreInput() const { return m_moreInput != 0; }
    void setMoreInput(bool v) { m_moreInput = v ? 1 : 0; }
    int32_t curPos() const { return m_curPos; }
    uint32_t posLeft() const { return m_posLeft; }
    int32_t ordinal() const { return m_ordinal; }
    bool hasDeletions() const { return m_delCount > 0; }
    uint16_t skipCount() const { return m_skipCount; }
    /* Marks every byte held as decoded. */
    void consumeAll() {
        m_cursor = m_end;
        m_posLeft = 0;
    }
    /* Forgets the bytes held (written out); documents and counts stay. */
    void dropBytes() {
        m_cursor = m_end = m_bytes;
        m_posLeft = 0;
    }
    /* Moves the cursor to the block's start, as a run begins (previous -1). */
    void rewind();

private:
    /* Decodes the header at the cursor; throws when it or its entry lies past the end. */
    void startEntry(int32_t errcode);
    /* The current entry's positions are taken up to end (taken of them). */
    void entryDone(const uint8_t* end, int32_t taken);
    void consumeCode(int32_t errcode, uint32_t* value, const uint8_t** at = nullptr);
    template <bool kStart>
    int32_t seekDoc(int32_t target);
    template <bool kStart>
    int32_t nextDocPlain(int32_t target);
    int32_t nextDocDeleting(int32_t target);
    void skipEntry(uint32_t hdr, uint32_t len, int32_t doc);
    int32_t countHeld(int32_t& doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max, int32_t* n);
    int32_t countTable(int32_t& doc, int64_t lo, int64_t hi, HvkDocCount* out, int32_t max, int32_t* n);
    uint32_t entryAt(uint32_t off);
    bool inDeletions(int32_t doc);
    /* Back to bytes of its own after borrow: a copy of the borrowed ones
     * (keep) or none. */
    void unborrow(bool keep = true) {
        if (m_borrowed) ownBytes(keep);
    }
    void ownBytes(bool keep);

    uint8_t* m_bytes = nullptr;
    int32_t m_capacity = 0;
    uint8_t* m_cursor = nullptr;
    uint8_t* m_end = nullptr;
    int32_t m_prev = -1;
    int32_t m_count = 0;
    uint8_t m_needsMore = 0;
    uint8_t m_deletedFound = 0;
    int32_t m_last = 0;
    int32_t m_curPos = 0;
    uint32_t m_posLeft = 0;
    int32_t m_ordinal = 0;
    uint8_t m_moreInput = 0;
    const int32_t* m_del = nullptr;
    int32_t m_delCount = 0;
    uint8_t* m_skipOut = nullptr;
    uint16_t m_skipOutCap = 0;
    uint32_t* m_skipDocs = nullptr;
    uint16_t* m_skipOffs = nullptr;
    uint16_t m_skipCap = 0;
    uint16_t m_skipCount = 0;
    uint32_t m_combCap = 0;
    int32_t* m_combFirst = nullptr;
    int32_t* m_combDiff = nullptr;
    const uint8_t** m_combAt = nullptr;
    bool m_borrowed = false;
    const uint32_t* m_jumpDocs = nullptr; /* a borrowed list's jump points */
    const uint32_t* m_jumpOffs = nullptr;
    uint32_t m_jumpCount = 0;
    uint32_t m_jumpAt = 0;                   /* the points before it lie at or below m_prev */
    const HvkHeldEntry* m_entries = nullptr; /* a borrowed list's entries */
    uint32_t m_entryCount = 0;
    uint32_t m_entryNext = 0; /* where the next entry is looked for first */
};

/* ---- leaf reader ---- */
/* What the reader needs of one B-tree leaf. */
struct HvkLeafView {
    const uint8_t* pinpoints; /* 8 bytes each */
    uint8_t numPinpoints;
    const uint8_t* entries;
    int32_t poslen;
    int32_t priorPositions;
};

enum { HVK_LEAF_NEED = 98, HVK_LEAF_READING = 0, HVK_LEAF_DOC_END = 97, HVK_LEAF_LIST_END = 99 };

class CHvkLeafReader : public CHvkObject {
public:
    CHvkLeafReader() { init(); }
    void init();
    /* walking: the variant of the leaf code that walks its own leaves (state 1). */
    void attachLeaf(const HvkLeafView& leaf, int32_t continuesDoc, bool walking = false);
    int32_t nextEntry(int32_t* doc, uint32_t* len);
    int32_t nextPos(int32_t target, int32_t* pos, int32_t* ordinal);
    bool skip(int32_t target);
    int32_t ordinal() const { return m_ordinal; }
    int32_t state() const { return m_state; }
    void setState(int32_t s) { m_state = s; }
    int32_t doc() const { return m_doc; }

private:
    const uint8_t* m_pinpoints = nullptr;
    uint8_t m_pinIndex = 0;
    uint8_t m_numPinpoints = 0;
    int32_t m_poslen = 0;
    const uint8_t* m_entries = nullptr;
    const uint8_t* m_cursor = nullptr;
    int32_t m_prev = -1;
    int32_t m_doc = -1;
    int32_t m_curPos = 0;
    int32_t m_entryEnd = 0;
    uint8_t m_continued = 0;
    int32_t m_continuesDoc = -1;
    int32_t m_ordinal = 0;
    int32_t m_state = HVK_LEAF_NEED;
};

/* ---- leaf entry cursor ---- */
enum {
    HVK_TAKE_DOC_DONE = 5,  /* entry ended / stopped at the limit */
    HVK_TAKE_SPLIT = 6,     /* the document is split here */
    HVK_TAKE_EXHAUSTED = 7, /* chunk exhausted */
    HVK_TAKE_FULL = 8,      /* space stops it */
    HVK_TAKE_NOTHING = 9
};

class CHvkLeafCursor : public CHvkObject {
public:
    /* usedBytes: the leaf's count of bytes already used (read on every step). */
    CHvkLeafCursor(const uint8_t* bytes, uint32_t len, int32_t prevDoc, bool midEntry, int32_t spaceLimit,
                   const int32_t* usedBytes, uint32_t midEntryPosBytes = 0);
    int32_t countEntries() const;
    int32_t buildPinpoints(int32_t step, uint8_t* table) const;
    int32_t peek(uint32_t* len) const;
    int32_t takePositions();
    int32_t takeEntries(int32_t limitDoc, int32_t extraBytes, int32_t* lastDoc, uint32_t* lastLen,
                        int32_t* numTaken);
    int32_t takeFirstEntry(const uint8_t** start, uint32_t* len, int32_t* firstPos, int32_t* lastPos);

    /* Points the cursor at the leaf it fills next: its capacity and the
     * byte counter it shares with the other cursor of the same leaf. */
    void setBudget(int32_t spaceLimit, const int32_t* usedBytes) {
        m_limit = spaceLimit;
        m_used = usedBytes;
    }

    /* What the last step took: [runStart, runEnd) of the chunk. */
    const uint8_t* runStart() const { return m_runStart; }
    const uint8_t* runEnd() const { return m_runEnd; }
    int32_t runFirstPos() const { return m_runFirstPos; }
    int32_t runFirstOrdinal() const { return m_runFirstOrdinal; }
    int32_t stepBytes() const { return m_stepBytes; }
    int32_t doc() const { return m_doc; }
    int32_t position() const { return m_pos; }
    int32_t ordinal() const { return m_ordinal; }
    bool atEntryStart() const { return m_atStart; }
    uint32_t bytesLeft() const { return m_left; }

private:
    int32_t space() const { return m_limit - *m_used; }

    uint32_t m_len;
    uint32_t m_entryOff = 0;
    uint32_t m_nextOff = 0;
    int32_t m_limit;
    const int32_t* m_used;
    const uint8_t* m_bytes;
    const uint8_t* m_cursor;
    uint32_t m_posLeft = 0;
    int32_t m_ordinal = 0;
    int32_t m_doc;
    int32_t m_pos = 0;
    uint32_t m_left;
    bool m_atStart;
    const uint8_t* m_runStart = nullptr;
    const uint8_t* m_runEnd = nullptr;
    int32_t m_runFirstPos = 0;
    int32_t m_runFirstOrdinal = 0;
    int32_t m_stepBytes = 0;
};

#endif
