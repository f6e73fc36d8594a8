/* The key table of a creation run (hvkpatt.h), as its builders share it:
 * the filing of occurrences (hvkpatt.cpp, hvkpprep.cpp), the flush
 * (hvkflush.cpp) and the section walk (hvkpsect.cpp). Inline: filing one
 * occurrence is the build's innermost step.
 *
 * A key entry (KeyEnt) is the key's bytes, zero-padded to eight, behind its
 * record; its occurrences lie in a chain of blocks of its own, 32 bytes at
 * first and twice as large each time up to 4 KB. The chain holds entries
 * in arrival order: a mark (0x20 and the document difference as 7-bit
 * groups, or 0x21 and the document's number when it is lower than the
 * key's last), then the positions as posting codes (hvkcoder.h; the first
 * of an entry absolute, each next as its difference). An item (a mark with
 * its document, or one code) never straddles two blocks, so a block whose
 * rest cannot take the next item starts the next block. The tail block's
 * fill is its entry's write cursor (w).
 *
 * Slots: open addressing over a power of two (64 at first, twice as many
 * when half are used), each slot a key's address with the top 16 bits of
 * its hash above it; 0 is empty. Special keys (a type below 41) take no
 * slot: each type has its one entry.
 *
 * Epochs: a run of occurrences of one document in arrival order. Each entry
 * remembers where its last epoch's occurrences begin, so that a flush that
 * keeps the current document stops every chain there and files that epoch
 * again into the emptied table.
 *
 * Bounds: bytes() is what the slabs, the slots and the two lists hold; an
 * occurrence is filed only when what it adds keeps bytes() within limit
 * (the pool, at least kLeastTable), else room is made first
 * (hvk_PattMakeRoom). */
#ifndef HVKKTAB_H
#define HVKKTAB_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hvkcoder.h"
#include "hvkpatt.h"
#include "hvkslab.h"
#include "hvkstatus.h"

namespace hvkkt {

constexpr uint8_t kMark = 0x20;    /* entry of a higher document: the difference follows */
constexpr uint8_t kMarkAbs = 0x21; /* entry of a lower document: its number follows */
constexpr uint32_t kNone = UINT32_MAX;

enum Group : uint8_t { kSpecial = 0, kChar = 1, kFixed = 2, kVar = 3 };
enum KeyFlag : uint8_t { kDocsUnordered = 1, kPosDescending = 2 };

/* A block of a key's chain: the next block and the bytes it holds (the
 * tail's fill is its key's write cursor), then the bytes. An item (a mark
 * with its document, or one code) never straddles two blocks. */
struct Block {
    Block* next;
    uint16_t cap;
    uint16_t used;
    uint32_t pad;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};
constexpr uint32_t kFirstBlock = 32;
constexpr uint32_t kLargestBlock = 4096;
constexpr uint32_t kItemMax = 6; /* a mark with its difference, or one code */

struct KeyEnt {
    uint8_t* w; /* write cursor in the tail block */
    uint8_t* wEnd;
    int32_t lastDoc; /* -1 before the first entry */
    int32_t lastPos;
    uint32_t epoch; /* epoch of the key's last occurrence */
    uint16_t len;   /* key bytes, stored zero-padded to eight */
    uint8_t group;
    uint8_t flags;
    Block* head;
    Block* tail;
    uint64_t order;      /* the first eight key bytes, big-endian */
    uint32_t firstEpoch; /* epoch of its first occurrence in the buffer */
    int32_t epochPos;    /* the key's last position before its last epoch */
    Block* epochBlk;     /* where the occurrences of that epoch begin */
    uint8_t* epochAt;
    uint8_t epochEntry; /* 1: they begin an entry; 0: they go on with one */
    uint8_t kind;
    uint8_t type;
    uint8_t records;
    uint8_t stop;
    uint8_t pad[3];
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    /* The bytes the chain holds in b (the tail's up to the cursor). */
    uint32_t fill(const Block* b) const { return b == tail ? uint32_t(w - tail->bytes()) : b->used; }
};
static_assert(sizeof(KeyEnt) % 8 == 0, "key bytes stay aligned");

inline uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * UINT64_C(0x9E3779B97F4A7C15);
    return h ^ (h >> 29);
}

inline uint64_t word(const uint8_t* b) {
    uint64_t w;
    memcpy(&w, b, 8);
    return w;
}

/* Over the key's words (zero-padded to eight bytes). */
inline uint64_t keyHash(uint8_t group, const uint8_t* b, uint32_t len) {
    uint64_t h = mix(uint64_t(len) << 8 | group, word(b));
    for (uint32_t i = 8; i < len; i += 8) h = mix(h, word(b + i));
    return h;
}

inline bool sameWords(const uint8_t* a, const uint8_t* b, uint32_t len) {
    for (uint32_t i = 0; i < len; i += 8)
        if (word(a + i) != word(b + i)) return false;
    return true;
}

inline uint64_t orderOf(const uint8_t* b) { return __builtin_bswap64(word(b)); }

/* Bytes of a code that starts with b (hvk_PosCodeLen), by table. */
struct CodeLens {
    uint8_t v[256];
    constexpr CodeLens() : v() {
        for (int b = 0; b < 256; ++b)
            v[b] = b >= 0xC0 ? 1 : b >= 0x80 ? 2 : b >= 0x40 ? 3 : b >= 0x10 ? 5 : 4;
    }
};
constexpr CodeLens kCodeLen;

/* The class byte of a three-byte cell as the top two bits of its key unit:
 * (class % 6) << 6, kept to eight bits, by table. */
struct ClassBits {
    uint8_t v[256];
    constexpr ClassBits() : v() {
        for (int c = 0; c < 256; ++c) v[c] = static_cast<uint8_t>((c % 6) << 6);
    }
};
constexpr ClassBits kClassBits;

inline uint8_t* putPos(uint8_t* p, uint32_t v) {
    if (v < 64) {
        *p = static_cast<uint8_t>(0xC0 + v);
        return p + 1;
    }
    if (v < 0x4000) {
        p[0] = static_cast<uint8_t>(0x80 + (v >> 8));
        p[1] = static_cast<uint8_t>(v);
        return p + 2;
    }
    return hvk_PutPos(p, v);
}

/* Slots: a key's address with the top 16 bits of its hash above it. */
constexpr int kTagShift = 48;
inline uint64_t slotOf(const KeyEnt* k, uint64_t hash) {
    return (hash & ~((uint64_t(1) << kTagShift) - 1)) | reinterpret_cast<uintptr_t>(k);
}
inline KeyEnt* keyOfSlot(uint64_t s) {
    return reinterpret_cast<KeyEnt*>(static_cast<uintptr_t>(s & ((uint64_t(1) << kTagShift) - 1)));
}

constexpr size_t kFirstSlots = 64;
constexpr size_t kFirstKeys = 16; /* entries of the key list, then twice as many each time */
constexpr size_t kFirstEnds = 16; /* the same for the document ends */
/* The least bytes a table may take: its first slots and lists, and one
 * occurrence of the longest key. */
constexpr int64_t kLeastTable =
    8 * (kFirstSlots + kFirstKeys) + 4 * kFirstEnds + sizeof(KeyEnt) + HVK_KEY_MAX + kFirstBlock;

inline size_t nextCap(size_t cap, size_t first) { return cap == 0 ? first : 2 * cap; }

enum Filed : uint8_t { kFiled, kNoRoom, kNoMemory };

/* The keys of the buffer. An epoch is a run of occurrences of one document
 * in arrival order; the buffer's section counts follow from its epochs, and
 * a flush that keeps the current document keeps the last epoch.
 *
 * The table's bytes (bytes()) are what its slabs, slots and lists take; an
 * occurrence is filed only when what it adds (a new key, keyGrowth(); a new
 * block, file()) keeps them within limit, else room is made first. */
struct KeyTable {
    HvkSlabs keyMem;             /* KeyEnt and its bytes */
    HvkSlabs blockMem;           /* blocks */
    std::vector<uint64_t> slots; /* 0: empty */
    std::vector<KeyEnt*> keys;   /* in arrival order */
    KeyEnt* special[HVK_PATT_SPECIAL_LIMIT];
    uint64_t slotMask = 0;
    int64_t limit = kLeastTable; /* the pool, at least kLeastTable */

    uint32_t epoch = 0; /* the current epoch's id */
    int32_t epochDoc = -1;
    int32_t epochs = 0; /* epochs in the buffer */
    int32_t firstDoc = -1;
    int32_t prevEpochDoc = -1;
    int32_t epochRecords = 0;
    int32_t epochHeads = 0;
    int32_t epochDocEnds = 0;
    int32_t heads = 0;
    std::vector<int32_t> docEnds;
    std::vector<uint8_t> scratch;

    KeyTable() { clear(); }
    /* The slots are there from the start, so that find needs no test. */
    bool ready() { return !slots.empty() || growSlots(); }
    int64_t bytes() const {
        return keyMem.used() + blockMem.used() + int64_t(slots.size() + keys.capacity()) * 8 +
               int64_t(docEnds.capacity()) * 4;
    }
    void boundBy(int32_t pool) { limit = pool > kLeastTable ? pool : kLeastTable; }
    /* The slots and the key list stay as large as they grew; the list of
     * document ends, which can be long, goes. */
    void clear() {
        keyMem.reset();
        blockMem.reset();
        keys.clear();
        for (KeyEnt*& s : special) s = nullptr;
        std::fill(slots.begin(), slots.end(), 0);
        epochs = 0;
        epochDoc = firstDoc = prevEpochDoc = -1;
        epochRecords = epochHeads = epochDocEnds = heads = 0;
        std::vector<int32_t>().swap(docEnds);
    }

    /* The key, made when it is new; null when memory runs out. b holds len
     * bytes and zeros up to the next multiple of eight. */
    KeyEnt* find(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop, const uint8_t* b,
                 uint32_t len);
    /* The key that is not special if the table holds it, with its hash
     * (keyHash); else null, and *at the slot that takes it. */
    KeyEnt* probe(uint8_t group, const uint8_t* b, uint32_t len, uint64_t hash, uint64_t* at) const;
    /* Bytes a new key of len bytes adds with its first occurrence. */
    int64_t keyGrowth(uint8_t group, uint8_t stop, uint32_t len) const;
    /* Bytes one more document end adds to their list. */
    int64_t endsGrowth() const {
        return docEnds.size() < docEnds.capacity()
                   ? 0
                   : 4 * int64_t(nextCap(docEnds.capacity(), kFirstEnds) - docEnds.capacity());
    }
    bool addDocEnd(int32_t doc);
    /* The slot a search for a key of this hash reads first. */
    const uint64_t* slotFor(uint64_t hash) const { return slots.data() + (hash & slotMask); }
    /* A new key: made, and filed in slot at (its hash's) unless special. */
    KeyEnt* added(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop, const uint8_t* b,
                  uint32_t len, uint64_t hash, uint64_t at);
    KeyEnt* make(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop, const uint8_t* b,
                 uint32_t len);
    bool growSlots();
    /* Files one occurrence; bounded: unless the block it takes would carry
     * the table past limit (*need gets the block's bytes). */
    template <bool kBounded>
    Filed file(KeyEnt* k, int32_t doc, int32_t pos, int64_t* need = nullptr);
    bool newBlock(KeyEnt* k);
};

inline bool KeyTable::growSlots() {
    size_t n = nextCap(slots.size(), kFirstSlots);
    std::vector<uint64_t> bigger;
    try {
        bigger.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t mask = n - 1;
    for (uint64_t s : slots) {
        if (s == 0) continue;
        const KeyEnt* k = keyOfSlot(s);
        uint64_t at = keyHash(k->group, k->bytes(), k->len) & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = s;
    }
    slots.swap(bigger);
    slotMask = mask;
    return true;
}

inline KeyEnt* KeyTable::make(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
                              const uint8_t* b, uint32_t len) {
    uint32_t padded = (len + 7) & ~7u;
    auto* k = reinterpret_cast<KeyEnt*>(keyMem.take(static_cast<uint32_t>(sizeof(KeyEnt)) + padded));
    if (k == nullptr) return nullptr;
    try {
        if (keys.size() == keys.capacity()) keys.reserve(nextCap(keys.capacity(), kFirstKeys));
        keys.push_back(k);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    memset(k, 0, sizeof *k);
    k->order = group == kSpecial ? type : orderOf(b);
    k->lastDoc = -1;
    k->epoch = k->firstEpoch = kNone;
    k->group = group;
    k->len = static_cast<uint16_t>(len);
    k->kind = kind;
    k->type = type;
    k->records = records;
    k->stop = stop;
    if (padded > 0) memcpy(k->bytes(), b, padded);
    return k;
}

inline KeyEnt* KeyTable::added(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
                               const uint8_t* b, uint32_t len, uint64_t hash, uint64_t at) {
    if (group == kSpecial) {
        if (special[type] == nullptr) special[type] = make(group, kind, type, records, stop, b, 0);
        return special[type];
    }
    KeyEnt* k = make(group, kind, type, records, stop, b, len);
    if (k == nullptr) return nullptr;
    slots[at] = slotOf(k, hash);
    if (2 * keys.size() > slots.size() && !growSlots()) return nullptr;
    return k;
}

inline KeyEnt* KeyTable::find(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
                              const uint8_t* b, uint32_t len) {
    if (group == kSpecial) {
        if (special[type] != nullptr) return special[type];
        return added(group, kind, type, records, stop, b, len, 0, 0);
    }
    const uint64_t hash = keyHash(group, b, len);
    uint64_t at;
    KeyEnt* k = probe(group, b, len, hash, &at);
    return k != nullptr ? k : added(group, kind, type, records, stop, b, len, hash, at);
}

inline KeyEnt* KeyTable::probe(uint8_t group, const uint8_t* b, uint32_t len, uint64_t hash,
                               uint64_t* at) const {
    const uint64_t tag = hash >> kTagShift;
    uint64_t a = hash & slotMask;
    for (;;) {
        uint64_t s = slots[a];
        if (s == 0) break;
        if ((s >> kTagShift) == tag) {
            KeyEnt* k = keyOfSlot(s);
            if (k->len == len && k->group == group && sameWords(k->bytes(), b, len)) return k;
        }
        a = (a + 1) & slotMask;
    }
    *at = a;
    return nullptr;
}

/* The size of the block that k's chain takes next. */
inline uint32_t nextBlockSize(const KeyEnt* k) {
    if (k->tail == nullptr) return kFirstBlock;
    uint32_t size = (k->tail->cap + static_cast<uint32_t>(sizeof(Block))) * 2;
    return size > kLargestBlock ? kLargestBlock : size;
}

/* As added() and file() take their bytes. */
inline int64_t KeyTable::keyGrowth(uint8_t group, uint8_t stop, uint32_t len) const {
    int64_t n = keyMem.growth(static_cast<uint32_t>(sizeof(KeyEnt)) + ((len + 7) & ~7u));
    if (keys.size() == keys.capacity())
        n += 8 * int64_t(nextCap(keys.capacity(), kFirstKeys) - keys.capacity());
    if (group != kSpecial && 2 * (keys.size() + 1) > slots.size()) n += 8 * int64_t(slots.size());
    return stop ? n : n + blockMem.growth(kFirstBlock);
}

inline bool KeyTable::addDocEnd(int32_t doc) {
    try {
        if (docEnds.size() == docEnds.capacity()) docEnds.reserve(nextCap(docEnds.capacity(), kFirstEnds));
        docEnds.push_back(doc);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

inline bool KeyTable::newBlock(KeyEnt* k) {
    const uint32_t size = nextBlockSize(k);
    auto* nb = reinterpret_cast<Block*>(blockMem.take(size));
    if (nb == nullptr) return false;
    nb->next = nullptr;
    nb->cap = static_cast<uint16_t>(size - sizeof(Block));
    nb->used = 0;
    if (k->tail == nullptr) {
        k->head = nb;
    } else {
        k->tail->used = static_cast<uint16_t>(k->w - k->tail->bytes());
        k->tail->next = nb;
    }
    k->tail = nb;
    k->w = nb->bytes();
    k->wEnd = k->w + nb->cap;
    return true;
}

template <bool kBounded>
__attribute__((always_inline)) inline Filed KeyTable::file(KeyEnt* k, int32_t doc, int32_t pos,
                                                           int64_t* need) {
    if (kBounded && k->wEnd - k->w < int(doc != k->lastDoc ? 2 * kItemMax : kItemMax) && !k->stop &&
        (doc != k->lastDoc || pos > k->lastPos || (pos == k->lastPos && k->group != kFixed))) {
        // A new block: first whether the table has room for it.
        const int64_t more = blockMem.growth(nextBlockSize(k));
        if (bytes() + more > limit) {
            *need = more;
            return kNoRoom;
        }
    }
    if (k->epoch != epoch) {
        if (k->firstEpoch == kNone) k->firstEpoch = epoch;
        k->epoch = epoch;
        k->epochBlk = k->tail;
        k->epochAt = k->w;
        k->epochEntry = k->lastDoc != doc;
        k->epochPos = k->lastDoc == doc ? k->lastPos : 0;
    }
    if (k->stop) return kFiled;
    if (doc != k->lastDoc) {
        if (k->wEnd - k->w < int(2 * kItemMax) && !newBlock(k)) return kNoMemory;
        uint8_t* w = k->w;
        if (doc > k->lastDoc) {
            *w++ = kMark;
            uint32_t d = static_cast<uint32_t>(doc - k->lastDoc);
            while (d >= 0x80) {
                *w++ = static_cast<uint8_t>(d | 0x80);
                d >>= 7;
            }
            *w++ = static_cast<uint8_t>(d);
        } else {
            *w++ = kMarkAbs;
            memcpy(w, &doc, 4);
            w += 4;
            k->flags |= kDocsUnordered;
        }
        k->lastDoc = doc;
        k->w = putPos(w, static_cast<uint32_t>(pos));
        k->lastPos = pos;
        return kFiled;
    }
    if (pos <= k->lastPos) {
        if (pos < k->lastPos) k->flags |= kPosDescending;
        if (pos < k->lastPos || k->group == kFixed) return kFiled;
    }
    if (k->wEnd - k->w < int(kItemMax) && !newBlock(k)) return kNoMemory;
    k->w = putPos(k->w, static_cast<uint32_t>(pos - k->lastPos));
    k->lastPos = pos;
    return kFiled;
}

/* Absolute positions of codes that go on from last. */
inline void decodeCodes(const uint8_t* c, uint32_t len, int32_t last, std::vector<int32_t>& out) {
    const uint8_t* e = c + len;
    while (c < e) {
        int n = kCodeLen.v[*c];
        last += static_cast<int32_t>(hvk_GetPos(c, n));
        out.push_back(last);
        c += n;
    }
}

}  // namespace hvkkt

/* The run's key table (wa->keys). */
struct HvkKeyTable : hvkkt::KeyTable {};

namespace hvkkt {

inline HvkKeyTable* tableOf(HvkWorkArea* wa) {
    if (wa->keys == nullptr) {
        auto* t = new (std::nothrow) HvkKeyTable();
        if (t != nullptr && !t->ready()) {
            delete t;
            t = nullptr;
        }
        wa->keys = t;
    }
    return wa->keys;
}

/* Whether need more bytes keep the table within its bound. */
inline bool roomFor(const HvkKeyTable* t, int64_t need) { return t->bytes() + need <= t->limit; }

/* A new epoch where the document changes. */
inline void epochFor(HvkKeyTable* t, int32_t docno) {
    if (t->epochs > 0 && docno == t->epochDoc) return;
    if (t->epochs == 0) t->firstDoc = docno;
    t->prevEpochDoc = t->epochDoc;
    t->epochDoc = docno;
    ++t->epochs;
    ++t->epoch;
    t->epochRecords = t->epochHeads = t->epochDocEnds = 0;
}

/* Files one occurrence of h records, making room for what it adds to the
 * table first. A key that is not special may come with its hash. settled:
 * an occurrence of the same document was filed since the buffer last
 * changed otherwise, so that the epoch and the buffer's document bounds
 * stand as they are. false after a failure, which the status holds. */
__attribute__((always_inline)) inline bool fileOccurrence(HvkWorkArea* wa, uint8_t group, uint8_t kind,
                                                          uint8_t type, uint8_t records, uint8_t stop,
                                                          const uint8_t* b, uint32_t len, int32_t docno,
                                                          int32_t pos, int32_t h, HvkStatus* status,
                                                          const uint64_t* hash = nullptr,
                                                          bool settled = false) {
    HvkKeyTable* t = wa->keys;
    const uint64_t hv = group == kSpecial ? 0 : hash != nullptr ? *hash : keyHash(group, b, len);
    for (;;) {
        uint64_t at = 0;
        KeyEnt* k = group == kSpecial ? t->special[type] : t->probe(group, b, len, hv, &at);
        int64_t need = group == kSpecial && type == HVK_PATT_DOCEND ? t->endsGrowth() : 0;
        if (k == nullptr) need += t->keyGrowth(group, stop, len);
        if (need == 0 || roomFor(t, need)) {
            // An occurrence that then finds no room for a block leaves the
            // epoch begun for it empty: making room flushes no document
            // from it.
            if (!settled) epochFor(t, docno);
            if (k == nullptr) k = t->added(group, kind, type, records, stop, b, len, hv, at);
            const Filed f = k != nullptr ? t->file<true>(k, docno, pos, &need) : kNoMemory;
            if (f == kFiled) break;
            if (f == kNoMemory) {
                hvk_Fail(status, HVK_RC_MEMORY, 19);
                return false;
            }
        }
        // A flush may take the key with it, or hand on the table: looked
        // for again.
        if (hvk_PattMakeRoom(wa, docno, need, type, status) != 0) return false;
        t = wa->keys;
        settled = false;
    }
    if (group == kSpecial && type == HVK_PATT_DOCEND) {
        if (!t->addDocEnd(docno)) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return false;
        }
        ++t->epochDocEnds;
    }
    t->epochRecords += h;
    ++t->epochHeads;
    ++t->heads;
    wa->patt_used += h * HVK_PATT_SIZE;
    if (settled) return true;
    if (docno < wa->buf_high) wa->out_of_order = 1;
    if (docno > wa->buf_high) wa->buf_high = docno;
    if (docno < wa->buf_low) wa->buf_low = docno;
    return true;
}

/* The run's books of an empty buffer. */
inline void emptyBooks(HvkWorkArea* wa) {
    wa->patt_used = 0;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_ends = 0;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
}

inline void emptyBuffer(HvkWorkArea* wa) {
    if (wa->keys != nullptr) {
        wa->keys->clear();
        wa->keys->boundBy(wa->patt_size);
    }
    emptyBooks(wa);
}

}  // namespace hvkkt

#endif
