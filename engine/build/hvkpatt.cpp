#include "hvkpatt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "hvkbuf.h"
#include "hvkcoder.h"
#include "hvkprog.h"
#include "hvkstatus.h"
#include "hvktrace.h"
#include "hvkwbuf.h"

namespace {

constexpr int32_t kLimit = HVK_WORKBUF_LIMIT;
constexpr uint8_t kMark = 0x20;    /* entry of a higher document: the difference follows */
constexpr uint8_t kMarkAbs = 0x21; /* entry of a lower document: its number follows */
constexpr uint32_t kNone = UINT32_MAX;

enum Group : uint8_t { kSpecial = 0, kChar = 1, kFixed = 2, kVar = 3 };
enum KeyFlag : uint8_t { kDocsUnordered = 1, kPosDescending = 2 };

/* Memory in slabs that stay for the next section; nothing in them moves. */
class Slabs {
public:
    static constexpr uint32_t kSize = 1u << 18;

    Slabs() = default;
    Slabs(const Slabs&) = delete;
    Slabs& operator=(const Slabs&) = delete;
    ~Slabs() {
        for (uint8_t* s : m_slabs) free(s);
    }
    /* n bytes (at most kSize, a multiple of 8), or null when memory runs
     * out. */
    uint8_t* take(uint32_t n) {
        if (m_used + n > kSize) {
            if (m_next == m_slabs.size()) {
                auto* s = static_cast<uint8_t*>(malloc(kSize));
                if (s == nullptr) return nullptr;
                try {
                    m_slabs.push_back(s);
                } catch (const std::bad_alloc&) {
                    free(s);
                    return nullptr;
                }
            }
            m_base = m_slabs[m_next++];
            m_used = 0;
        }
        uint8_t* at = m_base + m_used;
        m_used += n;
        return at;
    }
    void reset() {
        m_next = 0;
        m_used = kSize;
    }
    /* Bytes taken, the unused ends of earlier slabs counted. */
    int64_t used() const { return m_next == 0 ? 0 : int64_t(m_next - 1) * kSize + m_used; }
    /* What taking n bytes adds to used(). */
    int64_t growth(uint32_t n) const { return m_used + n > kSize ? int64_t(kSize) - m_used + n : n; }

private:
    std::vector<uint8_t*> m_slabs;
    uint8_t* m_base = nullptr;
    uint32_t m_next = 0;
    uint32_t m_used = kSize;
};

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

/* What a flush keeps of one key: the current document's occurrences. */
struct KeptKey {
    uint8_t group, kind, type, records, stop;
    uint16_t len;
    std::vector<uint8_t> bytes; /* zero-padded to eight */
    std::vector<int32_t> pos;
};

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

}  // namespace

namespace {

constexpr size_t kFirstSlots = 64;
constexpr size_t kFirstKeys = 16; /* entries of the key list, then twice as many each time */
constexpr size_t kFirstEnds = 16; /* the same for the document ends */
/* The least bytes a table may take: its first slots and lists, and one
 * occurrence of the longest key. */
constexpr int64_t kLeastTable =
    8 * (kFirstSlots + kFirstKeys) + 4 * kFirstEnds + sizeof(KeyEnt) + HVK_KEY_MAX + kFirstBlock;

inline size_t nextCap(size_t cap, size_t first) { return cap == 0 ? first : 2 * cap; }

enum Filed : uint8_t { kFiled, kNoRoom, kNoMemory };

}  // namespace

/* The keys of the buffer. An epoch is a run of occurrences of one document
 * in arrival order; the buffer's section counts follow from its epochs, and
 * a flush that keeps the current document keeps the last epoch.
 *
 * The table's bytes (bytes()) are what its slabs, slots and lists take; an
 * occurrence is filed only when what it adds (a new key, keyGrowth(); a new
 * block, file()) keeps them within limit, else room is made first. */
struct HvkKeyTable {
    Slabs keyMem;                /* KeyEnt and its bytes */
    Slabs blockMem;              /* blocks */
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

    HvkKeyTable() { clear(); }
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

bool HvkKeyTable::growSlots() {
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

KeyEnt* HvkKeyTable::make(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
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

KeyEnt* HvkKeyTable::added(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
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

inline KeyEnt* HvkKeyTable::find(uint8_t group, uint8_t kind, uint8_t type, uint8_t records, uint8_t stop,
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

inline KeyEnt* HvkKeyTable::probe(uint8_t group, const uint8_t* b, uint32_t len, uint64_t hash,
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

namespace {

/* The size of the block that k's chain takes next. */
inline uint32_t nextBlockSize(const KeyEnt* k) {
    if (k->tail == nullptr) return kFirstBlock;
    uint32_t size = (k->tail->cap + static_cast<uint32_t>(sizeof(Block))) * 2;
    return size > kLargestBlock ? kLargestBlock : size;
}

}  // namespace

/* As added() and file() take their bytes. */
inline int64_t HvkKeyTable::keyGrowth(uint8_t group, uint8_t stop, uint32_t len) const {
    int64_t n = keyMem.growth(static_cast<uint32_t>(sizeof(KeyEnt)) + ((len + 7) & ~7u));
    if (keys.size() == keys.capacity())
        n += 8 * int64_t(nextCap(keys.capacity(), kFirstKeys) - keys.capacity());
    if (group != kSpecial && 2 * (keys.size() + 1) > slots.size()) n += 8 * int64_t(slots.size());
    return stop ? n : n + blockMem.growth(kFirstBlock);
}

bool HvkKeyTable::addDocEnd(int32_t doc) {
    try {
        if (docEnds.size() == docEnds.capacity()) docEnds.reserve(nextCap(docEnds.capacity(), kFirstEnds));
        docEnds.push_back(doc);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool HvkKeyTable::newBlock(KeyEnt* k) {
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
__attribute__((always_inline)) inline Filed HvkKeyTable::file(KeyEnt* k, int32_t doc, int32_t pos,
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

namespace {

HvkKeyTable* tableOf(HvkWorkArea* wa) {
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

/* The flush's progress line: the vocabulary index's last document, or the
 * documents the run had taken in. */
void showFlush(HvkWorkArea* wa, int32_t used_mb, int32_t docs, bool xindex) {
    if (wa->display != 'D') return;
    char msg[96];
    const char* part = wa->part_name ? wa->part_name : "";
    snprintf(msg, sizeof msg, "%s", part);
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    snprintf(msg, sizeof msg, xindex ? " Flush <PART:%6ld><%2ldM>" : " Flush <DOC :%6ld><%2ldM>",
             static_cast<long>(docs), static_cast<long>(used_mb));
    hvk_ShowProgress(&wa->timing, msg, 1, 'N', wa->display);
}

/* The run's books of an empty buffer. */
void emptyBooks(HvkWorkArea* wa) {
    wa->patt_used = 0;
    wa->buf_high = -1;
    wa->buf_low = HVK_NO_DOC;
    wa->doc_ends = 0;
    wa->doclist_built = 0;
    wa->out_of_order = 0;
}

void emptyBuffer(HvkWorkArea* wa) {
    if (wa->keys != nullptr) {
        wa->keys->clear();
        wa->keys->boundBy(wa->patt_size);
    }
    emptyBooks(wa);
}

/* The entries of k in its chain up to (endBlk, endAt) (null: its end):
 * each handed to fn(doc, codes, len). A code run that crosses blocks is
 * gathered in scratch. */
template <typename Fn>
void readEntries(const KeyEnt* k, const Block* endBlk, const uint8_t* endAt, std::vector<uint8_t>& scratch,
                 Fn fn) {
    int64_t doc = -1;
    int32_t entryDoc = -1;
    bool open = false, gathered = false;
    const uint8_t* run = nullptr; /* codes of the open entry in the current block */
    auto close = [&](const uint8_t* end) {
        if (gathered) {
            scratch.insert(scratch.end(), run, end);
            fn(entryDoc, scratch.data(), static_cast<uint32_t>(scratch.size()));
        } else {
            fn(entryDoc, run, static_cast<uint32_t>(end - run));
        }
    };
    for (const Block* b = k->head; b != nullptr; b = b->next) {
        if (b->next != nullptr) __builtin_prefetch(b->next);
        const uint8_t* p = const_cast<Block*>(b)->bytes();
        const uint8_t* e = b == endBlk ? endAt : p + k->fill(b);
        run = p;
        while (p < e) {
            uint8_t x = *p;
            if (x != kMark && x != kMarkAbs) {
                p += kCodeLen.v[x];
                continue;
            }
            if (open) close(p);
            if (x == kMark) {
                uint32_t d = 0;
                int shift = 0;
                ++p;
                for (;;) {
                    uint8_t y = *p++;
                    d |= uint32_t(y & 0x7F) << shift;
                    if (y < 0x80) break;
                    shift += 7;
                }
                doc += d;
            } else {
                int32_t v;
                memcpy(&v, p + 1, 4);
                doc = v;
                p += 5;
            }
            entryDoc = static_cast<int32_t>(doc);
            open = true;
            gathered = false;
            run = p;
        }
        // The block ends: an open entry's codes may go on in the next one.
        if (open) {
            if (!gathered) scratch.clear();
            gathered = true;
            scratch.insert(scratch.end(), run, e);
        }
        if (b == endBlk) break;
    }
    if (open) fn(entryDoc, scratch.data(), static_cast<uint32_t>(scratch.size()));
}

/* Absolute positions of codes that go on from last. */
void decodeCodes(const uint8_t* c, uint32_t len, int32_t last, std::vector<int32_t>& out) {
    const uint8_t* e = c + len;
    while (c < e) {
        int n = kCodeLen.v[*c];
        last += static_cast<int32_t>(hvk_GetPos(c, n));
        out.push_back(last);
        c += n;
    }
}

/* One entry as read from a chain: its codes in a buffer. */
struct EntryRef {
    int32_t doc;
    uint32_t off;
    uint32_t len;
};

/* A key in section order: group and first eight bytes as one number. */
struct SortEnt {
    uint64_t order;
    uint8_t group;
    KeyEnt* key;
};

/* Section order of two keys of one group with the same first eight bytes. */
bool tieLess(const SortEnt& a, const SortEnt& b) {
    const KeyEnt* u = a.key;
    const KeyEnt* v = b.key;
    if (u->group != kVar) return false;
    uint32_t m = u->len < v->len ? u->len : v->len;
    if (m > 8) {
        int c = memcmp(u->bytes() + 8, v->bytes() + 8, m - 8);
        if (c != 0) return c < 0;
    }
    return u->len < v->len;
}

/* The keys in section order: by group, first eight bytes, then the rest
 * (tieLess). Many keys are sorted by their bytes, least significant first
 * (a byte all of them share takes no pass), then by group, and the runs of
 * keys alike so far by tieLess. */
void sectionSort(std::vector<SortEnt>& v) {
    const size_t n = v.size();
    if (n < 512) {
        std::sort(v.begin(), v.end(), [](const SortEnt& a, const SortEnt& b) {
            if (a.group != b.group) return a.group < b.group;
            if (a.order != b.order) return a.order < b.order;
            return tieLess(a, b);
        });
        return;
    }
    std::vector<SortEnt> spare(n);
    SortEnt* from = v.data();
    SortEnt* to = spare.data();
    // The counts of every byte of the number, and of the group, in one walk.
    std::vector<uint32_t> counts(9 * 256, 0);
    for (const SortEnt& e : v) {
        for (int b = 0; b < 8; ++b) ++counts[size_t(b) * 256 + ((e.order >> (8 * b)) & 255)];
        ++counts[8 * 256 + e.group];
    }
    for (int b = 0; b < 9; ++b) {
        uint32_t* c = counts.data() + size_t(b) * 256;
        if (std::find(c, c + 256, static_cast<uint32_t>(n)) != c + 256) continue;
        uint32_t at = 0;
        for (int d = 0; d < 256; ++d) {
            const uint32_t k = c[d];
            c[d] = at;
            at += k;
        }
        for (size_t i = 0; i < n; ++i) {
            const SortEnt& e = from[i];
            const uint32_t d = b < 8 ? uint32_t((e.order >> (8 * b)) & 255) : e.group;
            to[c[d]++] = e;
        }
        std::swap(from, to);
    }
    if (from != v.data()) std::copy(from, from + n, v.data());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && v[j].order == v[i].order && v[j].group == v[i].group) ++j;
        if (j - i > 1 && v[i].group == kVar) std::sort(v.begin() + i, v.begin() + j, tieLess);
        i = j;
    }
}

/* The occurrences of k's last epoch, as positions. */
void epochPositions(const KeyEnt* k, std::vector<int32_t>& out, std::vector<uint8_t>& rest) {
    rest.clear();
    bool at = k->epochBlk == nullptr;
    for (const Block* b = k->head; b != nullptr; b = b->next) {
        const uint8_t* p = const_cast<Block*>(b)->bytes();
        const uint8_t* e = p + k->fill(b);
        if (!at && b == k->epochBlk) {
            at = true;
            p = k->epochAt;
        }
        if (at) rest.insert(rest.end(), p, e);
    }
    const uint8_t* c = rest.data();
    uint32_t len = static_cast<uint32_t>(rest.size());
    if (k->epochEntry && len > 0) {
        // Past the mark and its document.
        uint32_t skip = 5;
        if (c[0] == kMark) {
            skip = 1;
            while (c[skip++] & 0x80) {
            }
        }
        c += skip;
        len -= skip;
    }
    decodeCodes(c, len, k->epochPos, out);
}

/* What a flush writes: the section's record, and whether the table's
 * last epoch stays out of it. */
struct FlushJob {
    HvkSectionInfo info;
    bool keep;
    int32_t usedMb;
    int32_t runDocs;
};

/* The flush's section from table t, sorted and handed to the sink. Reads
 * t alone (and its scratch). */
void writeSection(HvkWorkArea* wa, HvkKeyTable* t, const FlushJob& job, HvkStatus* status) {
    HvkWriteRun writes;  // one signal-mask change for all its writes
    const HvkSectionInfo& info = job.info;
    const bool keep = job.keep;
    showFlush(wa, job.usedMb, info.xindex == 'Y' ? info.high_doc : job.runDocs, info.xindex == 'Y');
    hvk_ShowProgress(&wa->timing, "- Sort", 2, 'N', wa->display);
    std::vector<SortEnt> order;
    try {
        order.reserve(t->keys.size());
        for (KeyEnt* k : t->keys) order.push_back({k->order, k->group, k});
        sectionSort(order);
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 101);
        return;
    }
    hvk_ShowProgress(&wa->timing, " . ", 3, 'N', wa->display);
    hvk_ShowProgress(&wa->timing, "- Writing - ", 4, 'N', wa->display);

    HvkSectionSink* sink = wa->sink;
    if (sink == nullptr) {
        hvk_Fail(status, HVK_RC_UNEXPECTED, 34);
        return;
    }
    sink->sectionBegin(wa, info, status);
    std::vector<EntryRef> sorted;
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < order.size() && status->retcode == 0; ++i) {
        // The keys come in another order than they were made: each key, and
        // then its first block, is fetched ahead.
        if (i + 16 < order.size()) {
            const uint8_t* ahead = reinterpret_cast<const uint8_t*>(order[i + 16].key);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (i + 8 < order.size()) __builtin_prefetch(order[i + 8].key->head);
        const KeyEnt* k = order[i].key;
        const bool kept = keep && k->epoch == t->epoch;
        if (kept && k->firstEpoch == t->epoch) continue;  // the current document's alone
        const Block* endBlk = kept ? k->epochBlk : nullptr;
        const uint8_t* endAt = kept ? k->epochAt : nullptr;
        HvkSectionKey sk = {};
        sk.kind = k->kind;
        sk.type = k->group == kVar ? HVK_PATT_KEY : k->type;
        sk.records = k->records;
        sk.stopword = k->stop;
        sk.length = k->group == kSpecial ? 0 : k->len;
        sk.bytes = k->bytes();
        sink->keyBegin(sk, status);
        if (status->retcode != 0) break;
        int32_t docs = 0;
        if (!k->stop) {
            if (k->flags & kPosDescending) {
                hvk_Fail(status, HVK_RC_UNEXPECTED, 23);
                break;
            }
            int32_t prev = -1;
            auto emit = [&](int32_t doc, const uint8_t* c, uint32_t len) {
                if (status->retcode != 0) return;
                if (doc <= prev) {
                    hvk_Fail(status, HVK_RC_UNEXPECTED, 22);
                    return;
                }
                sink->docCodes(doc, doc - prev, c, len, status);
                prev = doc;
                ++docs;
            };
            if (k->flags & kDocsUnordered) {
                // Documents that arrived out of order: their entries by
                // document, equal ones in arrival order.
                sorted.clear();
                codes.clear();
                readEntries(k, endBlk, endAt, t->scratch, [&](int32_t doc, const uint8_t* c, uint32_t len) {
                    sorted.push_back({doc, static_cast<uint32_t>(codes.size()), len});
                    codes.insert(codes.end(), c, c + len);
                });
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const EntryRef& a, const EntryRef& b) { return a.doc < b.doc; });
                for (const EntryRef& en : sorted) emit(en.doc, codes.data() + en.off, en.len);
            } else {
                readEntries(k, endBlk, endAt, t->scratch, emit);
            }
            if (status->retcode != 0) break;
        }
        sink->keyEnd(docs, status);
    }
    if (status->retcode == 0) sink->sectionEnd(wa, status);
    if (status->retcode == 0) hvk_ShowProgress(&wa->timing, " . ", 1, 'N', wa->display);
}

}  // namespace

/* The flush of a spread run's key table on a thread of its own: the table
 * flushed is written while the next fills a table of the same shape, and
 * emptied then for the flush after. One flush is out at a time; its
 * failure comes with the next flush, or when the run waits for it. */
struct HvkFlusher {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    HvkWorkArea* wa = nullptr;
    HvkKeyTable* spare = nullptr;    // empty, for the next flush
    HvkKeyTable* writing = nullptr;  // the flush out
    FlushJob job{};
    bool stop = false;
    bool failed = false;
    HvkStatus failure{};

    void run() {
        for (;;) {
            HvkKeyTable* t;
            FlushJob j;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || writing != nullptr; });
                if (writing == nullptr) return;
                t = writing;
                j = job;
            }
            HvkStatus st{};
            if (!failed) {
                try {
                    writeSection(wa, t, j, &st);
                } catch (...) {
                    hvk_StatusFromCaught(&st);
                }
            }
            t->clear();
            std::lock_guard<std::mutex> lock(mutex);
            if (st.retcode != 0 && !failed) {
                failed = true;
                failure = st;
            }
            spare = t;
            writing = nullptr;
            changed.notify_all();
        }
    }
    /* The flush out written; its failure (kept) into status. */
    void settle(HvkStatus* status) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return writing == nullptr; });
        if (failed && status != nullptr && status->retcode == 0) *status = failure;
    }
    ~HvkFlusher() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        if (thread.joinable()) thread.join();
        delete spare;
        delete writing;
    }
};

namespace {

/* The run's flusher, started at its first flush where the run spreads; null
 * where it flushes on its own thread. */
HvkFlusher* flusherOf(HvkWorkArea* wa) {
    if (wa->flusher != nullptr) return wa->flusher;
    if (wa->intake == nullptr && wa->filer == nullptr) return nullptr;
    // The progress shown keeps one clock, the caller's thread's.
    if (wa->display == 'D') return nullptr;
    auto* f = new (std::nothrow) HvkFlusher;
    if (f == nullptr) return nullptr;
    f->wa = wa;
    f->spare = new (std::nothrow) HvkKeyTable();
    if (f->spare == nullptr || !f->spare->ready()) {
        delete f;
        return nullptr;
    }
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        f->thread = std::thread(&HvkFlusher::run, f);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        delete f;
        return nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    wa->flusher = f;
    return f;
}

/* What stays of the table's last epoch, to be filed again. */
struct Kept {
    std::vector<KeptKey> keys;
    std::vector<int32_t> ends;
    int32_t records, heads, docEnds, doc;
};

bool keptOf(const HvkKeyTable* t, Kept* kept) {
    kept->records = t->epochRecords;
    kept->heads = t->epochHeads;
    kept->docEnds = t->epochDocEnds;
    kept->doc = t->epochDoc;
    std::vector<uint8_t> codes;
    try {
        for (const KeyEnt* k : t->keys) {
            if (k->epoch != t->epoch) continue;
            KeptKey kk{k->group, k->kind, k->type, k->records, k->stop, k->len, {}, {}};
            kk.bytes.assign(k->bytes(), k->bytes() + ((k->len + 7) & ~7u));
            if (!k->stop) epochPositions(k, kk.pos, codes);
            kept->keys.push_back(std::move(kk));
        }
        if (kept->docEnds > 0) kept->ends.assign(t->docEnds.end() - kept->docEnds, t->docEnds.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

/* Files the kept epoch again into the empty table t, which takes the epoch
 * ids on from epochId. */
bool refile(HvkWorkArea* wa, HvkKeyTable* t, Kept& kept, uint32_t epochId) {
    t->epoch = epochId - 1;
    epochFor(t, kept.doc);
    for (KeptKey& kk : kept.keys) {
        // The table is empty: each is new, at its first epoch.
        kk.bytes.resize(kk.bytes.size() + 8, 0);
        const uint32_t len = kk.len;
        KeyEnt* k = t->find(kk.group, kk.kind, kk.type, kk.records, kk.stop, kk.bytes.data(), len);
        bool ok = k != nullptr;
        if (ok && kk.stop) ok = t->file<false>(k, kept.doc, 1) == kFiled;
        for (size_t j = 0; ok && j < kk.pos.size(); ++j)
            ok = t->file<false>(k, kept.doc, kk.pos[j]) == kFiled;
        if (!ok) return false;
    }
    t->docEnds = kept.ends;
    t->epochRecords = kept.records;
    t->epochHeads = kept.heads;
    t->heads = kept.heads;
    t->epochDocEnds = kept.docEnds;
    wa->patt_used = kept.records * HVK_PATT_SIZE;
    return true;
}

/* Hands the buffer to the sink; keep: the last epoch stays out of it. A
 * spread run may hand it to its flusher (async), which writes it while the
 * next table fills. */
void flushBuffer(HvkWorkArea* wa, bool keep, HvkStatus* status, bool async = false) {
    HvkKeyTable* t = wa->keys;
    HvkFlusher* f = async ? flusherOf(wa) : wa->flusher;
    if (f != nullptr) {
        f->settle(status);
        if (status->retcode != 0) return;
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, HVK_LOC("hvk_xcre"), "hvk_PattFlush start", "", 0);
        hvk_TraceFlush();
    }
    wa->sections_written = 'Y';

    const int32_t flushedEpochs = t->epochs - (keep ? 1 : 0);
    FlushJob job{};
    HvkSectionInfo& info = job.info;
    info.xindex = wa->target_xindex == 'Y' ? 'Y' : 'N';
    info.first_doc = t->firstDoc;
    info.high_doc = keep ? t->prevEpochDoc : t->epochDoc;
    info.low_doc = wa->buf_low;
    info.docs = flushedEpochs - (t->firstDoc == wa->prev_flush_doc ? 1 : 0);
    info.heads = t->heads - (keep ? t->epochHeads : 0);
    job.keep = keep;
    // The memory the pool bounds, as the flush finds it.
    job.usedMb = static_cast<int32_t>((t->bytes() + 0xFFFFF) / 0x100000);
    job.runDocs = wa->run_docs;

    Kept kept;
    const uint32_t epochId = t->epoch;
    if (async && f != nullptr) {
        // The next table takes the shape this one grew to (its slots and
        // key list, which the pool counts), and the kept epoch; this one
        // goes to the flusher.
        if (keep && !keptOf(t, &kept)) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        HvkKeyTable* next = f->spare;
        try {
            next->slots.assign(t->slots.size(), 0);
            next->keys.reserve(t->keys.capacity());
        } catch (const std::bad_alloc&) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        next->slotMask = t->slotMask;
        next->epoch = t->epoch;
        next->boundBy(wa->patt_size);
        wa->prev_flush_doc = info.high_doc;
        {
            std::lock_guard<std::mutex> lock(f->mutex);
            f->spare = nullptr;
            f->writing = t;
            f->job = job;
            f->changed.notify_all();
        }
        wa->keys = next;
        emptyBooks(wa);
    } else {
        writeSection(wa, t, job, status);
        if (status->retcode != 0) {
            if (hvk_TraceOn()) {
                hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush error end",
                              status, 12);
                hvk_TraceFlush();
            }
            return;
        }
        wa->prev_flush_doc = info.high_doc;
        // What stays: the current document's occurrences, filed again.
        if (keep && !keptOf(t, &kept)) {
            hvk_Fail(status, HVK_RC_MEMORY, 19);
            return;
        }
        emptyBuffer(wa);
    }
    if (keep && !refile(wa, wa->keys, kept, epochId)) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    if (hvk_TraceOn()) {
        hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, HVK_LOC("hvk_xcre"), "hvk_PattFlush end", status, 12);
        hvk_TraceFlush();
    }
}

}  // namespace

void HvkSectionSink::docCodes(int32_t docno, int32_t delta, const uint8_t* codes, uint32_t len,
                              HvkStatus* st) {
    std::vector<int32_t> pos;
    decodeCodes(codes, len, 0, pos);
    docEntry(docno, delta, pos.data(), static_cast<uint32_t>(pos.size()), st);
}

int32_t hvk_PattMakeRoom(HvkWorkArea* wa, int32_t docno, int64_t need, uint8_t newtype, HvkStatus* status) {
    HvkKeyTable* t = tableOf(wa);
    if (t == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return status->retcode;
    }
    while (!roomFor(t, need)) {
        // Documents before the current one: flushed, the current one kept.
        bool earlier = t->epochs > 0 && (t->epochDoc != docno || t->epochs > 1);
        if (earlier) {
            bool keep = t->epochDoc == docno;
            memset(status, 0, sizeof *status);
            flushBuffer(wa, keep, status, true);
            if (status->retcode != 0) return status->retcode;
            t = wa->keys;  // a spread run's flush hands on the table
            wa->buf_high = docno;
            wa->buf_low = docno;
            wa->doc_ends = (keep ? t->epochDocEnds : 0) + (newtype == HVK_PATT_DOCEND ? 1 : 0);
            continue;
        }
        int64_t size = wa->patt_size, step = wa->patt_step;
        if (step > 0 && 2 * size < kLimit && step < kLimit && 2 * size + step < kLimit) {
            wa->patt_size = static_cast<int32_t>(size + step);
            t->boundBy(wa->patt_size);
            continue;
        }
        if (wa->patt_used == 0) {  // one pattern larger than the whole buffer
            hvk_Fail(status, HVK_RC_WORK_DATA, 296);
            return status->retcode;
        }
        // The document goes on in the next section.
        hvk_PattFlush(wa, status);
        if (status->retcode != 0) return status->retcode;
        t = wa->keys;
        wa->doc_ends = newtype == HVK_PATT_DOCEND ? 1 : 0;
    }
    return 0;
}

void hvk_PattAdd(HvkWorkArea* wa, uint8_t type, const uint8_t* key, int32_t docno, int32_t pos,
                 int32_t length, HvkStatus* status) {
    // Words of three-byte cells and n-grams of six bytes, most of a text's
    // occurrences, first: the same checks and keys as the general way below.
    if ((type == HVK_PATT_KEY || type == HVK_PATT_STOP) && wa->keys != nullptr && key != nullptr && pos > 0 &&
        pos <= HVK_DOCLEN_MAX && static_cast<uint32_t>(docno) <= HVK_DOCNO_MAX) {
        alignas(8) uint8_t kb[HVK_KEY_MAX + 16];
        if (length > 0 && wa->cell_size == 3 && wa->unit_size == 2 && length <= HVK_KEY_MAX / 2) {
            const int32_t h = length <= 2 ? 1 : (2 * length + 15) / 22 + 1;
            const uint8_t* cell = key;
            for (int32_t c = 0; c < length; ++c, cell += 3) {
                kb[2 * c] = cell[0];
                kb[2 * c + 1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
            }
            uint32_t n = 2 * static_cast<uint32_t>(length);
            memset(kb + n, 0, 8);
            if (n < 6) n = 6;
            fileOccurrence(wa, kVar, 'V', HVK_PATT_KEY, static_cast<uint8_t>(h),
                           type == HVK_PATT_STOP ? 1 : 0, kb, n, docno, pos, h, status);
            return;
        }
        if (length <= 0 && type == HVK_PATT_KEY && (wa->fixed_len >= 6 || wa->fixed_len <= 0)) {
            memset(kb, 0, 8);
            memcpy(kb, key, 6);
            fileOccurrence(wa, kFixed, 'F', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, 1, status);
            return;
        }
    }
    const bool keyed = type == HVK_PATT_KEY || type == HVK_PATT_RAW || type == HVK_PATT_STOP;
    // A stop word is a variable key: without its cells it is no pattern.
    if (!(type <= 32 || type == HVK_PATT_DOCEND || keyed) || (type == HVK_PATT_STOP && length <= 0)) {
        hvk_Fail(status, HVK_RC_PARAM, 14);
        return;
    }
    int32_t f = wa->cell_size > 0 ? wa->cell_size : 2;
    const int32_t e = wa->unit_size > 0 ? wa->unit_size : 2;
    if (type == HVK_PATT_RAW) f = e;
    if (static_cast<uint32_t>(docno) > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if ((pos <= 0 && type != HVK_PATT_DOCEND) || pos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    const bool var = keyed && pos > 0 && length > 0;
    const int64_t g = var ? int64_t(length) * f : 0;
    const int64_t keybytes = var ? int64_t(length) * e : 0;  // g * e / f
    // The vocabulary index frames every key in a buffer of this size.
    if (keybytes > HVK_KEY_MAX) {
        hvk_Fail(status, HVK_RC_PARAM, 40);
        return;
    }
    const int32_t h = g <= 6 ? 1 : static_cast<int32_t>((keybytes + 15) / 22 + 1);
    if (type == HVK_PATT_DOCEND) {
        ++wa->doc_ends;
        ++wa->run_docs;
    }
    if (wa->keys == nullptr && tableOf(wa) == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }

    alignas(8) uint8_t kb[HVK_KEY_MAX + 16];
    const uint8_t stop = type == HVK_PATT_STOP ? 1 : 0;
    if (!var) {
        if (type == HVK_PATT_KEY || type == HVK_PATT_RAW) {
            memset(kb, 0, 8);
            if (key) {
                if (type == HVK_PATT_RAW || wa->fixed_len == 6 || wa->fixed_len <= 0 || wa->fixed_len > 6)
                    memcpy(kb, key, 6);
                else if (wa->fixed_len == 4)
                    memcpy(kb, key, 4);
                else
                    memcpy(kb, key, static_cast<size_t>(wa->fixed_len));
            }
            if (type == HVK_PATT_KEY)
                fileOccurrence(wa, kFixed, 'F', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, h, status);
            else
                fileOccurrence(wa, kChar, 'D', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, h, status);
        } else {
            uint8_t kind = wa->plain_kind ? wa->plain_kind : 'D';
            fileOccurrence(wa, kSpecial, kind, type, 1, stop, nullptr, 0, docno, pos, h, status);
        }
        return;
    }
    uint32_t n;
    if (e == f) {
        n = static_cast<uint32_t>(g);
        memcpy(kb, key, n);
    } else {
        // Cells of f bytes become key units of e (2) bytes.
        n = 0;
        const uint8_t* cell = key;
        for (int32_t c = 0; c < length; ++c, cell += f) {
            kb[n] = cell[0];
            kb[n + 1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
            n += 2;
        }
    }
    // A key of up to six bytes is its six head bytes; the words of the
    // table's compares end in zeros.
    memset(kb + n, 0, 8);
    if (n < 6) n = 6;
    fileOccurrence(wa, kVar, 'V', HVK_PATT_KEY, static_cast<uint8_t>(h), stop, kb, n, docno, pos, h, status);
}

namespace {

/* The n bytes at p (at most eight) as the first bytes of a word of zeros. */
inline uint64_t leadingBytes(const uint8_t* p, uint32_t n) {
    uint64_t w = 0;
    switch (n) {
        case 6:
            memcpy(&w, p, 6);
            break;
        case 3:
            memcpy(&w, p, 3);
            break;
        case 4:
            memcpy(&w, p, 4);
            break;
        case 2:
            memcpy(&w, p, 2);
            break;
        default:
            memcpy(&w, p, n);
    }
    return w;
}

}  // namespace

namespace {

/* What the run's occurrences are filed by: the run's key shape. */
struct RunShape {
    int32_t f, e;       /* cell and key unit bytes */
    int32_t longest;    /* the longest word filed by the run's own way */
    uint32_t fixedCopy; /* the bytes a fixed key keeps */
    uint8_t plain;

    explicit RunShape(const HvkWorkArea* wa) {
        f = wa->cell_size > 0 ? wa->cell_size : 2;
        e = wa->unit_size > 0 ? wa->unit_size : 2;
        // Longer words, and words of other cells, take hvk_PattAdd's way
        // (which refuses what the vocabulary cannot hold).
        longest = (e == f) || (f == 3 && e == 2) ? HVK_KEY_MAX / e : 0;
        fixedCopy = (wa->fixed_len >= 6 || wa->fixed_len <= 0) ? 6u : static_cast<uint32_t>(wa->fixed_len);
        plain = wa->plain_kind ? wa->plain_kind : 'D';
    }
};

enum Road : uint8_t { kWord, kFixedKey, kSpecialKey, kOther };

/* One occurrence with its key made: its bytes at kb, its hash. */
struct Ahead {
    uint64_t hash;
    uint32_t at; /* its key bytes, from the start of the run's */
    uint32_t len;
    int32_t h;
    Road road;
};

/* Makes o's key at kb (room for HVK_KEY_MAX + 16 bytes) and its hash, as
 * hvk_PattAdd makes them; returns the bytes taken at kb. kOther: the
 * occurrence takes hvk_PattAdd's way, its key as it is. */
__attribute__((always_inline)) inline uint32_t prepareOne(const RunShape& sh, const HvkPattOcc& o,
                                                          uint8_t* kb, Ahead* a) {
    a->road = kOther;
    if (o.pos <= 0 || o.pos > HVK_DOCLEN_MAX) return 0;
    if (o.type == HVK_PATT_KEY && o.length > 0 && o.length <= sh.longest && o.key != nullptr) {
        // A word: the same key and records as hvk_PattAdd's.
        const int32_t keybytes = o.length * sh.e;
        if (sh.e == sh.f) {
            memcpy(kb, o.key, static_cast<size_t>(keybytes));
        } else {
            const uint8_t* cell = o.key;
            for (int32_t c = 0; c < o.length; ++c, cell += 3) {
                kb[2 * c] = cell[0];
                kb[2 * c + 1] = static_cast<uint8_t>((cell[1] & 0x3F) | kClassBits.v[cell[2]]);
            }
        }
        uint32_t len = static_cast<uint32_t>(keybytes);
        memset(kb + len, 0, 8);
        if (len < 6) len = 6;
        a->hash = keyHash(kVar, kb, len);
        a->len = len;
        a->h = o.length * sh.f <= 6 ? 1 : (keybytes + 15) / 22 + 1;
        a->road = kWord;
        return (len + 15) & ~7u;
    }
    if (o.type == HVK_PATT_KEY && o.length == 0 && o.key != nullptr) {
        // A fixed key: its bytes as far as the part's fixed length.
        uint64_t w = leadingBytes(o.key, o.bytes < sh.fixedCopy ? o.bytes : sh.fixedCopy);
        memcpy(kb, &w, 8);
        a->hash = keyHash(kFixed, kb, 6);
        a->len = 6;
        a->h = 1;
        a->road = kFixedKey;
        return 8;
    }
    if (o.type <= 32 && o.key == nullptr) {
        a->h = 1;
        a->road = kSpecialKey;
    }
    return 0;
}

/* Files an occurrence of road (not kOther) of document docno: its key of
 * len bytes at kb with its hash and h records, or the special key type.
 * false after a failure. */
__attribute__((always_inline)) inline bool fileAhead(HvkWorkArea* wa, const RunShape& sh, uint8_t road,
                                                     const uint64_t* hash, uint32_t len, int32_t h,
                                                     const uint8_t* kb, uint8_t type, int32_t pos,
                                                     int32_t docno, bool settled, HvkStatus* status) {
    if (road == kWord)
        return fileOccurrence(wa, kVar, 'V', HVK_PATT_KEY, static_cast<uint8_t>(h), 0, kb, len, docno, pos, h,
                              status, hash, settled);
    if (road == kFixedKey)
        return fileOccurrence(wa, kFixed, 'F', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, 1, status, hash,
                              settled);
    return fileOccurrence(wa, kSpecial, sh.plain, type, 1, 0, nullptr, 0, docno, pos, 1, status, nullptr,
                          settled);
}

/* An occurrence of hvk_PattAdd's way, its fixed key's bytes as the run
 * hands them. */
inline void fileOther(HvkWorkArea* wa, const HvkPattOcc& o, int32_t docno, HvkStatus* status) {
    uint8_t copy[8] = {};
    if (o.length == 0 && o.key != nullptr) memcpy(copy, o.key, o.bytes < 6 ? o.bytes : 6);
    hvk_PattAdd(wa, o.type, o.length == 0 && o.key != nullptr ? copy : o.key, docno, o.pos, o.length, status);
}

/* A prepared occurrence: its Ahead, then its key bytes (kOther: the
 * occurrence's own, keyBytes of them). */
struct Prepared {
    uint64_t hash;
    int32_t pos;
    int32_t length; /* kOther */
    uint32_t len;   /* the key's length */
    uint16_t span;  /* bytes of key that follow */
    uint8_t road;
    uint8_t h;
    uint8_t type;
    uint8_t bytes; /* kOther */
    uint8_t keyed; /* kOther: whether it has a key */
    uint8_t pad;
    int32_t docno;
};
static_assert(sizeof(Prepared) == 32, "prepared occurrences stay aligned");

/* Bytes of an occurrence of hvk_PattAdd's way's key that it reads. */
inline uint32_t otherKeyBytes(const RunShape& sh, const HvkPattOcc& o) {
    if (o.key == nullptr) return 0;
    if (o.length <= 0) return 8;
    const int64_t n = int64_t(o.length) * sh.f;
    return n > HVK_KEY_MAX * 2 + 16 ? 0 : static_cast<uint32_t>(n);
}

}  // namespace

void hvk_PattAddRun(HvkWorkArea* wa, const HvkPattOcc* occ, int32_t n, int32_t docno, HvkStatus* status) {
    if (status->retcode != 0) return;
    const RunShape sh(wa);
    const bool ready = wa->keys != nullptr && static_cast<uint32_t>(docno) <= HVK_DOCNO_MAX;
    // In steps of a few occurrences: first each key with its hash, whose
    // slot is fetched ahead (the table is larger than the caches), then
    // each filed in turn.
    constexpr int32_t kStep = 16;
    Ahead ahead[kStep];
    alignas(8) uint8_t keys[kStep * (HVK_KEY_MAX + 16)];
    bool settled = false;
    for (int32_t i = 0; i < n; i += kStep) {
        const int32_t m = n - i < kStep ? n - i : kStep;
        uint32_t used = 0;
        for (int32_t j = 0; j < m; ++j) {
            Ahead& a = ahead[j];
            if (!ready) {
                a.road = kOther;
                continue;
            }
            a.at = used;
            used += prepareOne(sh, occ[i + j], keys + used, &a);
            // The table as it is now: a spread run's flush hands it on.
            if (a.road == kWord || a.road == kFixedKey) __builtin_prefetch(wa->keys->slotFor(a.hash));
        }
        for (int32_t j = 0; j < m; ++j) {
            const HvkPattOcc& o = occ[i + j];
            const Ahead& a = ahead[j];
            if (a.road == kOther) {
                fileOther(wa, o, docno, status);
                settled = false;
            } else {
                fileAhead(wa, sh, a.road, &a.hash, a.len, a.h, keys + a.at, o.type, o.pos, docno, settled,
                          status);
                settled = true;
            }
            if (status->retcode != 0) return;
        }
    }
}

bool HvkPattBytes::room(size_t n) {
    if (cap - size >= n) return true;
    size_t c = cap == 0 ? 64 << 10 : cap;
    while (c - size < n) c *= 2;
    auto* d = static_cast<uint8_t*>(realloc(data, c));
    if (d == nullptr) return false;
    data = d;
    cap = c;
    return true;
}

bool hvk_PattPrepare(const HvkWorkArea* wa, const HvkPattOcc* occ, int32_t n, int32_t docno,
                     HvkPattBytes* out) {
    const RunShape sh(wa);
    constexpr size_t kMost = sizeof(Prepared) + HVK_KEY_MAX * 2 + 32;
    for (int32_t i = 0; i < n; ++i) {
        const HvkPattOcc& o = occ[i];
        if (!out->room(kMost)) return false;
        uint8_t* rec = out->data + out->size;
        uint8_t* kb = rec + sizeof(Prepared);
        Ahead a{};
        uint32_t span = prepareOne(sh, o, kb, &a);
        Prepared p{};
        p.docno = docno;
        p.pos = o.pos;
        p.type = o.type;
        p.road = a.road;
        if (a.road == kOther) {
            // Its key as it is: hvk_PattAdd reads the cells of a word, and
            // up to six bytes of a fixed key.
            span = otherKeyBytes(sh, o);
            if (o.length <= 0 && o.key != nullptr) {
                memset(kb, 0, 8);
                memcpy(kb, o.key, o.bytes < 6 ? o.bytes : 6);
            } else if (span > 0) {
                memcpy(kb, o.key, span);
            }
            span = (span + 7) & ~7u;
            p.length = o.length;
            p.bytes = o.bytes;
            p.keyed = o.key != nullptr;
        } else {
            p.hash = a.hash;
            p.len = a.len;
            p.h = static_cast<uint8_t>(a.h);
        }
        p.span = static_cast<uint16_t>(span);
        memcpy(rec, &p, sizeof p);
        out->size += sizeof(Prepared) + span;
    }
    return true;
}

void hvk_PattFilePrepared(HvkWorkArea* wa, const uint8_t* at, int32_t n, HvkStatus* status) {
    if (status->retcode != 0 || n == 0) return;
    if (wa->keys == nullptr && tableOf(wa) == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    const RunShape sh(wa);
    // In steps of a few occurrences, each step's slots fetched during the
    // step before; then, as each step begins, the keys its slots name
    // (a hint: a key filed meanwhile may take the slot) fetched before it
    // is filed. The table is the one of the moment: a spread run's flush
    // hands it on.
    constexpr int32_t kStep = 16;
    const Prepared* step[2][kStep];
    auto gather = [&](const Prepared** into, int32_t m) {
        const HvkKeyTable* t = wa->keys;
        for (int32_t j = 0; j < m; ++j) {
            const auto* p = reinterpret_cast<const Prepared*>(at);
            // Each record's place follows from the one before: the lines
            // ahead are asked for before the walk depends on them.
            __builtin_prefetch(at + 512);
            into[j] = p;
            if (p->road == kWord || p->road == kFixedKey) __builtin_prefetch(t->slotFor(p->hash));
            at += sizeof(Prepared) + p->span;
        }
    };
    bool settled = false, docOk = false;
    int32_t docno = -1, cur = 0;
    gather(step[0], n < kStep ? n : kStep);
    for (int32_t i = 0; i < n; i += kStep) {
        const int32_t m = n - i < kStep ? n - i : kStep;
        const int32_t ahead = n - i - m < kStep ? n - i - m : kStep;
        gather(step[cur ^ 1], ahead);
        const HvkKeyTable* t = wa->keys;
        for (int32_t j = 0; j < m; ++j) {
            const Prepared* p = step[cur][j];
            if (p->road != kWord && p->road != kFixedKey) continue;
            const uint64_t sl = *t->slotFor(p->hash);
            if (sl != 0 && (sl >> kTagShift) == (p->hash >> kTagShift)) {
                const auto* k = reinterpret_cast<const uint8_t*>(keyOfSlot(sl));
                __builtin_prefetch(k);
                __builtin_prefetch(k + 64);
            }
        }
        for (int32_t j = 0; j < m; ++j) {
            const Prepared* p = step[cur][j];
            const uint8_t* kb = reinterpret_cast<const uint8_t*>(p + 1);
            if (p->docno != docno) {
                docno = p->docno;
                docOk = static_cast<uint32_t>(docno) <= HVK_DOCNO_MAX;
                settled = false;
            }
            if (p->road == kOther) {
                const HvkPattOcc o{p->keyed ? kb : nullptr, p->pos, p->length, p->type, p->bytes};
                fileOther(wa, o, docno, status);
                if (status->retcode != 0) return;
                settled = false;
                continue;
            }
            if (!docOk) {
                hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
                return;
            }
            // The key's bytes and hash as they lie in the record.
            if (!fileAhead(wa, sh, p->road, &p->hash, p->len, p->h, kb, p->type, p->pos, docno, settled,
                           status))
                return;
            settled = true;
        }
        cur ^= 1;
    }
}

void hvk_PattCharKey(HvkWorkArea* wa, uint16_t number, int32_t docno, int32_t pos, HvkStatus* status) {
    if (docno < 0 || docno > HVK_DOCNO_MAX) {
        hvk_Fail(status, HVK_RC_DOCNO_RANGE, docno);
        return;
    }
    if (pos < 1 || pos > HVK_DOCLEN_MAX) {
        hvk_Fail(status, HVK_RC_DOC_TOO_LARGE, pos);
        return;
    }
    if (wa->keys == nullptr && tableOf(wa) == nullptr) {
        hvk_Fail(status, HVK_RC_MEMORY, 19);
        return;
    }
    alignas(8)
        uint8_t kb[8] = {static_cast<uint8_t>(number >> 8), 14, static_cast<uint8_t>(number), 14, 0, 0, 0, 0};
    fileOccurrence(wa, kChar, 'D', HVK_PATT_KEY, 1, 0, kb, 6, docno, pos, 1, status);
}

void hvk_PattFlush(HvkWorkArea* wa, HvkStatus* status) {
    memset(status, 0, sizeof *status);
    if (wa == nullptr || strcmp(wa->tag, HVK_CREATE_TAG) != 0) {
        hvk_Fail(status, HVK_RC_HANDLE, 16);
        return;
    }
    if (wa->keys == nullptr || wa->keys->epochs == 0) return;
    flushBuffer(wa, false, status);
}

void hvk_PattEmpty(HvkWorkArea* wa) {
    hvk_PattSettle(wa, nullptr);
    emptyBuffer(wa);
}

void hvk_PattSettle(HvkWorkArea* wa, HvkStatus* status) {
    if (wa->flusher != nullptr) wa->flusher->settle(status);
}

const int32_t* hvk_PattDocEnds(const HvkWorkArea* wa, int32_t* n) {
    if (wa->keys == nullptr) {
        *n = 0;
        return nullptr;
    }
    *n = static_cast<int32_t>(wa->keys->docEnds.size());
    return wa->keys->docEnds.data();
}

bool hvk_PattTableAlloc(HvkWorkArea* wa) {
    hvk_PattTableFree(wa);
    if (tableOf(wa) == nullptr) return false;
    emptyBuffer(wa);
    return true;
}

int64_t hvk_PattTableBytes(const HvkWorkArea* wa) { return wa->keys != nullptr ? wa->keys->bytes() : 0; }

void hvk_PattTableFree(HvkWorkArea* wa) {
    delete wa->flusher;
    wa->flusher = nullptr;
    delete wa->keys;
    wa->keys = nullptr;
}
