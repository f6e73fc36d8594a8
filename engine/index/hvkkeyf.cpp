/*
 * Finds keys in the sorted, fixed-size records of a part's main file and reads, builds and
 * compares such records. A search narrows the record range through the block index or by single
 * reads, then bisects one run of records in memory. Runs stay in a few buffers per thread,
 * labelled with the open's tag, the file and the record range, so a later key in the same range
 * needs no read. Held runs keep the byte order of the file, and a record is converted as it is
 * copied out. Failures go into the status, which callers must test before they use a result.
 */
#include "hvkkeyf.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <new>

#include "hvkstatus.h"

namespace {

// Used for error reports alone; path must have room for HVK_IDX_PATH bytes.
void mainPath(HvkIndexDesc* d, char* path) { hvk_MakeIndexPath(path, HVK_IDX_PATH, d, HVK_K_MAIN); }

// The product is formed in 64 bits, because 28 bytes times 100,000,000 records no longer fits in
// 32. Record 10 lies at the base plus 1296 + 280 = 1576.
int64_t recordAt(const HvkIndexDesc* d, int32_t n) {
    return d->baseOffset + HVK_BINF_SIZE + (int64_t)HVK_KEYREC * n;
}

// The run buffers of the searches: called thousands of times per search,
// so each thread allocates them once and keeps them. A search looks keys up
// in the runs of both sub-parts and of several words in turn, so the last
// few runs read stay: with one, each word's lookup read its runs again. A
// buffer grows to the largest run it held (below 64 KB).
constexpr int kHeldRuns = 8;

// A run a buffer holds: records lo..hi of the main file of the part opened
// under tag.
struct HeldRun {
    // Tag 0 and the empty range 0..-1 mark a buffer that holds no run.
    uint64_t tag = 0;
    const HvkBufFile* file = nullptr;
    int32_t lo = 0, hi = -1;
    uint64_t used = 0;  // the search step that used it last
    std::unique_ptr<HvkKeyRec[]> buf;
    int32_t cap = 0;  // records
};
thread_local HeldRun t_held[kHeldRuns];
// Counts up at each reuse and each kept run, so the smallest used value marks the buffer idle for
// longest; unused buffers stand at 0 and go first.
thread_local uint64_t t_heldStep = 0;

// The held run that covers records lo..hi of the part's main file, or null.
HvkKeyRec* heldRun(const HvkOpenPart* part, int32_t lo, int32_t hi) {
    // A part without a tag cannot be told from another open of the same file, so its runs are not
    // reused.
    if (part->runTag == 0) return nullptr;
    for (HeldRun& h : t_held)
        if (h.buf && h.tag == part->runTag && h.file == part->desc.mainFile && lo >= h.lo && hi <= h.hi) {
            h.used = ++t_heldStep;
            // The caller indexes from its own lo. With records 100..900 held and 300..400 asked
            // for, the result points 200 records into the buffer.
            return h.buf.get() + (lo - h.lo);
        }
    return nullptr;
}

// The buffer a new run of records is read into (the one used longest
// ago), forgotten until the read succeeded and the run is kept (keepRun);
// null without memory.
HeldRun* freeRun(int32_t records) {
    HeldRun* pick = &t_held[0];
    for (HeldRun& h : t_held)
        if (h.used < pick->used) pick = &h;
    // A failed allocation leaves buf null and cap 0, so the next call tries again. The old tag is
    // still set at that moment, which is why heldRun tests buf first.
    if (pick->cap < records) {
        pick->buf.reset(new (std::nothrow) HvkKeyRec[static_cast<size_t>(records)]);
        pick->cap = pick->buf ? records : 0;
    }
    if (!pick->buf) return nullptr;
    pick->tag = 0;
    pick->file = nullptr;
    pick->lo = 0;
    pick->hi = -1;
    return pick;
}

// To be called only after the read succeeded, since from here on heldRun offers the records to
// later searches.
void keepRun(HeldRun* h, const HvkOpenPart* part, int32_t lo, int32_t hi) {
    h->tag = part->runTag;
    h->file = part->desc.mainFile;
    h->lo = lo;
    h->hi = hi;
    h->used = ++t_heldStep;
}

std::atomic<uint64_t> g_runTags{0};

void pastEnd(HvkKeyRec* rec) {
    memset(rec, 0, sizeof *rec);
    memset(rec->head, 0xFF, sizeof rec->head);
}

int cmpHead(const uint8_t* key, const HvkKeyRec& r, int len) { return memcmp(key, r.head, (size_t)len); }

}  // namespace

// Counting before returning makes 1 the first tag and leaves 0 free for parts without one; the
// atomic counter keeps tags distinct across threads.
uint64_t hvk_KeyRunTagNext(void) { return ++g_runTags; }

int32_t hvk_KeyBlockFind(const uint8_t* key, const HvkOpenPart* part, int32_t* entry) {
    int32_t lo = 0, hi = part->info.blockEntries - 1;
    size_t cell = (size_t)part->info.cellSize;
    // Plain bisection over the distinct first cells. With prefixes A, C, E and key D it tests C,
    // then E, and ends with lo = 2, the number of smaller entries. An empty index gives 0 and -1.
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int c = memcmp(key, part->blockIndex[mid].prefix, cell);
        if (c == 0) {
            *entry = mid;
            return 0;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    *entry = lo;
    return -1;
}

// A return of 0 does not mean an exact match: the record may be the next greater one, and a failed
// read returns 0 as well. Callers check status, then compare the head with their key.
int32_t hvk_KeyFind(uint8_t region, const uint8_t* key, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                    HvkStatus* status) {
    const HvkBasicInfo& b = part->info;
    int32_t F = b.fixedRecords;
    if (F == 0) {
        *number = -1;
        pastEnd(rec);
        return -1;
    }
    HvkKeyRec* run = nullptr;
    HvkIndexDesc* d = &part->desc;
    int len = part->fixedLen;
    int32_t lo, hi, pos = -1;
    bool direct = false;  // position known without a search
    if (region == 1) {
        lo = 0;
        hi = b.charKeys - 1;
    } else if (part->blockIndex != nullptr && b.blockEntries >= 1) {
        int32_t e;
        if (hvk_KeyBlockFind(key, part, &e) == 0) {
            lo = part->blockIndex[e].firstRecord;
            // The range takes in the first record of the next block. If blocks start at 40 and 55
            // and the key exceeds records 40..54, the answer 55 is then already in the run and
            // costs no further read.
            hi = e + 1 < b.blockEntries ? part->blockIndex[e + 1].firstRecord : F - 1;
        } else {
            // No key starts with this cell, so the answer is the start of the next greater block,
            // or F when there is none.
            pos = e < b.blockEntries ? part->blockIndex[e].firstRecord : F;
            direct = true;
            lo = 0;
            hi = -1;
        }
    } else {
        lo = b.charKeys;
        hi = F - 1;
    }

    // hvk_KeyRead adds the continuations of a variable key, so even a single read needs the full
    // buffer.
    HvkKeyRec one[HVK_KEY_MAX_RECORDS];
    int32_t runLo = 0, runHi = -1;
    bool found = false;
    if (!direct) {
        // Each step costs one read and halves the range: a key at the end of 10,000 records leaves
        // 5000, 2500 and then 1250, which is small enough for one run.
        while (lo <= hi && hi - lo + 1 >= HVK_KEY_RUN_LIMIT) {
            int32_t mid = lo + (hi - lo) / 2;
            hvk_KeyRead(d, one, mid, status);
            if (status->retcode != 0) return 0;
            int c = cmpHead(key, one[0], len);
            if (c == 0) {
                *rec = one[0];
                *number = mid;
                found = true;
                break;
            }
            if (c > 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        if (!found && lo <= hi) {
            runLo = lo;
            runHi = hi;
            run = heldRun(part, lo, hi);
            if (run == nullptr) {
                HeldRun* h = freeRun(hi - lo + 1);
                if (h == nullptr) {
                    hvk_StatusFile(status, HVK_RC_MEMORY, 221, nullptr, 0);
                    return 0;
                }
                run = h->buf.get();
                // Read without conversion: comparing needs just the head bytes, and since the run
                // stays in the buffer, only the copy in rec may be swapped.
                hvk_KeyReadRun(d, run, lo, hi - lo + 1, 0, status);
                if (status->retcode != 0) return 0;
                keepRun(h, part, lo, hi);
            }
            while (run[lo - runLo].length == 0 && lo < hi) ++lo;
            while (lo <= hi) {
                int32_t mid = (lo + hi) / 2;
                int c = cmpHead(key, run[mid - runLo], len);
                if (c == 0) {
                    *rec = run[mid - runLo];
                    if (rec->kind != 'C') hvk_KeyRecSwap(rec);
                    *number = mid;
                    found = true;
                    break;
                }
                if (c > 0)
                    lo = mid + 1;
                else
                    hi = mid - 1;
            }
        }
        pos = lo;
    }
    if (!found) {
        *number = pos;
        // Without a run the bounds are 0..-1, so this test fails and the record is read singly. In
        // region 1 pos can equal charKeys, and the record returned is then the first fixed key.
        if (pos >= runLo && pos <= runHi) {
            *rec = run[pos - runLo];
            if (rec->kind != 'C') hvk_KeyRecSwap(rec);
        } else if (pos < F) {
            hvk_KeyRead(d, one, pos, status);
            if (status->retcode != 0) return 0;
            *rec = one[0];
        } else {
            pastEnd(rec);
        }
    }
    // This also clears the FF head set by pastEnd, so a key beyond the last record shows in
    // number, which equals F, and not in the head.
    if (rec->length == 0) memset(rec->head, 0, sizeof rec->head);
    return 0;
}

int32_t hvk_KeySeek(const uint8_t* key, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                    HvkStatus* status) {
    return hvk_KeyFind(0, key, part, rec, number, status);
}

int32_t hvk_KeyLookupChar(uint16_t code, uint8_t* key6, HvkOpenPart* part, HvkKeyRec* rec, int32_t* number,
                          HvkStatus* status) {
    // The search compares up to 6 bytes while a character key fills 4, so the rest must be zero.
    // key6 stays with the caller for checking the match.
    memset(key6, 0, 6);
    hvk_MakeCharKey(key6, code);
    return hvk_KeyFind(1, key6, part, rec, number, status);
}

void hvk_KeyRead(HvkIndexDesc* d, HvkKeyRec* buf, int32_t n, HvkStatus* status) {
    char path[HVK_IDX_PATH];
    HvkBufFile* f = d->mainFile;
    if (n >= 0 && (f == nullptr || hvk_BufSeek(f, recordAt(d, n), 0) != 0)) {
        mainPath(d, path);
        hvk_StatusFile(status, HVK_RC_SEEK, 206, path, errno);
        return;
    }
    if (f == nullptr || hvk_BufRead(buf, HVK_KEYREC, 1, f) != 1) {
        mainPath(d, path);
        if (f != nullptr && hvk_BufEof(f))
            hvk_StatusFile(status, HVK_RC_EOF, 207, path, 0);
        else
            hvk_StatusFile(status, HVK_RC_READ, 208, path, errno);
        return;
    }
    hvk_KeyRecSwap(buf);
    // The continuations follow the head directly, so they are read without another seek. records
    // is one byte, which keeps the total within 255.
    if (buf->kind == 'V' && buf->records >= 2) {
        uint32_t more = (uint32_t)buf->records - 1;
        if (hvk_BufRead(buf + 1, HVK_KEYREC, more, f) != more) {
            mainPath(d, path);
            hvk_StatusFile(status, HVK_RC_READ, 209, path, errno);
            return;
        }
        // The first continuation carries the length of the whole key, which is turned into host
        // order here; the other bytes are key text and stay as they are.
        uint8_t* c = reinterpret_cast<uint8_t*>(buf + 1);
        uint16_t total;
        memcpy(&total, c + 4, 2);
        total = hvk_Be16(total);
        memcpy(c + 4, &total, 2);
    }
}

void hvk_KeyReadRun(HvkIndexDesc* d, HvkKeyRec* buf, int32_t first, int32_t count, uint8_t convert,
                    HvkStatus* status) {
    char path[HVK_IDX_PATH];
    HvkBufFile* f = d->mainFile;
    if (first >= 0 && (f == nullptr || hvk_BufSeek(f, recordAt(d, first), 0) != 0)) {
        mainPath(d, path);
        hvk_StatusFile(status, HVK_RC_SEEK, 214, path, errno);
        return;
    }
    uint32_t want = count > 0 ? (uint32_t)count : 0;
    uint32_t got = f != nullptr ? hvk_BufRead(buf, HVK_KEYREC, want, f) : 0;
    if (got != want) {
        mainPath(d, path);
        if (f != nullptr && hvk_BufEof(f))
            hvk_StatusFile(status, HVK_RC_EOF, 215, path, 0);
        else
            hvk_StatusFile(status, HVK_RC_READ, 216, path, errno);
        return;
    }
    // Continuations are left alone, so the key length in the first one keeps its file order here,
    // unlike after hvk_KeyRead.
    if (convert)
        for (uint32_t i = 0; i < got; ++i)
            if (buf[i].kind != 'C') hvk_KeyRecSwap(&buf[i]);
}

// Needs records of at least 1 and at most 255. The head takes 6 bytes and each continuation 22: a
// key of 30 bytes fills 6 + 22 + 2 in 3 records. Bytes that do not fit into records are dropped.
void hvk_VarKeyRecordsBuild(const uint8_t* bytes, int32_t len, int32_t records, HvkKeyRec* out) {
    memset(out, 0, sizeof(HvkKeyRec) * static_cast<size_t>(records > 0 ? records : 0));
    out[0].kind = 'V';
    out[0].records = static_cast<uint8_t>(records);
    if (len > 0) memcpy(out[0].head, bytes, static_cast<size_t>(len < 6 ? len : 6));
    for (int32_t i = 1; i < records; ++i) {
        auto* b = reinterpret_cast<uint8_t*>(&out[i]);
        b[0] = 'C';
        b[1] = static_cast<uint8_t>(records);
        b[2] = static_cast<uint8_t>(i);
        const int32_t from = 6 + 22 * (i - 1);
        const int32_t part = len - from < 22 ? len - from : 22;
        if (part > 0) memcpy(b + 6, bytes + from, static_cast<size_t>(part));
        if (i == 1) {
            // The whole key's length goes into the first continuation only.
            const uint16_t total = static_cast<uint16_t>(len);
            memcpy(b + 4, &total, 2);
        }
    }
}

// Compares key bytes including zero padding; the length field takes no part. If all shared records
// are equal, the key with fewer records comes first.
int hvk_KeyCompare(const HvkKeyRec* a, const HvkKeyRec* b) {
    int c = memcmp(a->head, b->head, 6);
    if (c != 0) return c;
    int common = a->records < b->records ? a->records : b->records;
    for (int i = 1; i < common; ++i) {
        c = memcmp(reinterpret_cast<const uint8_t*>(a + i) + 6, reinterpret_cast<const uint8_t*>(b + i) + 6,
                   22);
        if (c != 0) return c;
    }
    return (int)a->records - (int)b->records;
}

// Code 0x3042 becomes the bytes 0x30, 14, 0x42, 14. As the 14s are the same in every key, byte
// order equals code order. hvk_GetCode16 reverses this from bytes 0 and 2.
int hvk_MakeCharKey(uint8_t* buf, uint16_t code) {
    buf[0] = (uint8_t)(code >> 8);
    buf[1] = 14;
    buf[2] = (uint8_t)(code & 0xFF);
    buf[3] = 14;
    return code >> 8;
}

int hvk_GetCode16(const uint8_t* head) { return head[0] * 256 + head[2]; }
