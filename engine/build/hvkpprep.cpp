/* Occurrences filed in runs (hvk_PattAddRun) and prepared apart from the
 * key table to be filed later (hvk_PattPrepare, hvk_PattFilePrepared).
 *
 * Both file what the same occurrences given one by one to hvk_PattAdd
 * would file, in the same order, with the first failure of that order:
 * only where the keys are made and when their slots are fetched differs.
 * A run makes the keys and hashes of 16 occurrences at a time and fetches
 * their slots ahead before it files them, since the table outgrows the
 * caches. The occurrences hvk_PattAdd's own way takes (a longer word, a
 * word of other cells, anything it may refuse) go that way, their keys as
 * given.
 *
 * A prepared occurrence is a 32-byte record (Prepared) followed by its key
 * bytes, zero-padded to eight: a word's key units and a fixed key's six
 * bytes as made for the table, with the hash; an occurrence of
 * hvk_PattAdd's way its own cells, or a fixed key's first six bytes. The
 * records of a run of documents follow one another, each carrying its
 * document, so that a filer thread files them without their caller's
 * arrays. Filing them fetches each step's slots during the step before,
 * and the keys those slots name before the step is filed. */
#include <string.h>

#include "hvkktab.h"
#include "hvkpatt.h"
#include "hvkstatus.h"

using namespace hvkkt;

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
