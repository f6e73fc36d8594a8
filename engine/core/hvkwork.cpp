/*
 * Supplies unique temporary files and directories, position-tracked work files, a growable buffer,
 * a paged array, a tokenizer, progress timing and integer sorts. File failures go into the
 * caller's status through setStatus, which adds errno; the paged array answers with a bare code
 * instead. Random names come from randomValue and times from now(), and both consult a replaceable
 * process-wide function pointer first. A paged array must be reserved up to an index before the
 * access and copy functions touch it, and the printed timing rests on earlier hvk_ShowProgress
 * calls.
 */
#include "hvkwork.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <atomic>

#include "hvkbuf.h"
#include "hvkpath.h"
#include "hvkstatus.h"

namespace {

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

void setStatus(HvkStatus* st, int32_t rc, int32_t ec, const char* name) {
    // errno is read before the calls below can disturb it and stored last, because hvk_StatusSet
    // zeroes the whole record.
    int e = errno;
    hvk_StatusSet(st, rc, ec, name, nullptr, 0);
    st->system_errno = e;
}

std::atomic<uint32_t (*)(void)> g_random{nullptr};

uint32_t randomValue() {
    uint32_t (*src)(void) = g_random.load();
    // An installed source is used alone, so a predictable one gives predictable names.
    if (src != nullptr) return src();
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
        // Never without entropy on Linux; keep a name anyway.
        static std::atomic<uint32_t> fallback{0x9e3779b9u};
        // fetch_add hands each caller a different counter value, and because the step is odd none
        // repeats within 2^32 draws. Values drawn within one second therefore differ, even across
        // threads.
        v = fallback.fetch_add(0x6d2b79f5u) ^ static_cast<uint32_t>(time(nullptr));
    }
    return v;
}

void randomPart(char* out, int n) {
    // Digits come out lowest first: a draw of 50 with n = 3 gives 14, 1 and 0, hence "e10". out
    // needs n + 1 bytes, so an 8-byte buffer allows 7 digits.
    uint32_t v = randomValue();
    for (int i = 0; i < n; ++i) {
        out[i] = kDigits[v % 36];
        v /= 36;
    }
    out[n] = '\0';
}

std::atomic<time_t (*)(void)> g_clock{nullptr};

int64_t now() {
    time_t (*c)(void) = g_clock.load();
    return c ? static_cast<int64_t>(c()) : static_cast<int64_t>(time(nullptr));
}

// Local time as the calendar text without its newline.
void timeText(char* out, size_t cap) {
    time_t t = static_cast<time_t>(now());
    struct tm tmv;
    char buf[64];
    if (localtime_r(&t, &tmv) == nullptr || asctime_r(&tmv, buf) == nullptr) {
        snprintf(out, cap, "?");
        return;
    }
    size_t n = strlen(buf);
    // asctime_r ends its text with a newline, which would push the message printed after it onto
    // another line.
    if (n > 0 && buf[n - 1] == '\n') buf[n - 1] = '\0';
    snprintf(out, cap, "%s", buf);
}

}  // namespace

// ---- temporary files and directories ---------------------------------------------

void hvk_TempFileOpen(char* path, char* prefix, const char* ext, const char* dir, HvkBufFile** file,
                      HvkStatus* status) {
    path[0] = '\0';
    *file = nullptr;
    hvk_MakeDirs(dir);
    char name[HVK_WORKPATH];
    char rnd[8];
    for (int attempt = 0; attempt < 100; ++attempt) {
        // With a prefix, the first round tries the plain name and leaves 99 for drawn ones;
        // without a prefix all 100 are drawn.
        bool fixed = attempt == 0 && prefix != nullptr;
        if (fixed) {
            snprintf(name, sizeof name, "%s.%s", prefix, ext);
        } else if (prefix != nullptr) {
            randomPart(rnd, 3);
            snprintf(name, sizeof name, "%.4s!%s.%s", prefix, rnd, ext);
        } else {
            randomPart(rnd, 7);
            snprintf(name, sizeof name, "!%s.%s", rnd, ext);
        }
        char full[HVK_WORKPATH];
        if (hvk_PathJoin(full, sizeof full, dir, name) != 0) {
            errno = ENAMETOOLONG;
            setStatus(status, HVK_RC_OPEN, ENAMETOOLONG, name);
            return;
        }
        // A drawn name is claimed by creating its chunk directory; a name
        // that exists belongs to someone else and is left alone.
        if (!fixed && hvk_MakeDir(full, 0700) != 0) {
            // A taken name only costs one attempt; any other error ends the call.
            if (errno == EEXIST) continue;
            setStatus(status, HVK_RC_OPEN, errno, full);
            return;
        }
        HvkBufFile* f = hvk_BufOpen(full, "wb+");
        if (f == nullptr) {
            // The claim is undone so that a failed open leaves nothing under the drawn name. errno
            // is put back after the removal, as setStatus reads it.
            int e = errno;
            if (!fixed) hvk_RemoveOnce(full);
            errno = e;
            if (fixed && e == EEXIST) continue;
            setStatus(status, HVK_RC_OPEN, e, full);
            return;
        }
        memcpy(path, full, strlen(full) + 1);
        // The caller learns the drawn digits through prefix: "work" becomes "work!e10". Doing this
        // only on success keeps the text unchanged between retries.
        if (prefix != nullptr && !fixed) {
            strcat(prefix, "!");
            strcat(prefix, rnd);
        }
        *file = f;
        return;
    }
    errno = EEXIST;
    setStatus(status, HVK_RC_OPEN, 252, "Temporary File");
}

void hvk_TempDirMake(char* newname, const char* dir, const char* name, HvkStatus* status) {
    size_t len = strlen(name);
    // "table.dat" has 9 characters, so 5 are kept and the result looks like "table!e10"; "data"
    // has only 4 and stays whole.
    size_t keep = len > 4 ? len - 4 : len;
    hvk_MakeDirs(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char rnd[8];
        randomPart(rnd, 3);
        char cand[HVK_WORKPATH];
        snprintf(cand, sizeof cand, "%.*s!%s", static_cast<int>(keep), name, rnd);
        char full[HVK_WORKPATH];
        if (hvk_PathJoin(full, sizeof full, dir, cand) != 0) {
            errno = ENAMETOOLONG;
            break;
        }
        // Creating the directory is itself the test for a free name, so no separate check can go
        // stale in between.
        if (hvk_MakeDir(full, 0700) == 0) {
            memcpy(newname, cand, strlen(cand) + 1);
            return;
        }
        if (errno != EEXIST) {
            setStatus(status, HVK_RC_MKDIR, 2115, full);
            return;
        }
    }
    // Reached after 100 taken names or an overlong path; the recorded errno tells the two apart.
    setStatus(status, HVK_RC_MKDIR, 2115, "Temporary Directory");
}

// ---- work files ---------------------------------------------------------------------

int32_t hvk_WorkFileOpen(HvkWorkFile* w, const char* mode, int32_t errcode, HvkStatus* status) {
    w->file = hvk_BufOpen(w->path, mode);
    w->position = 0;
    if (w->file == nullptr) {
        int e = errno;
        setStatus(status, HVK_RC_OPEN, errcode, w->path);
        return e;
    }
    return 0;
}

int hvk_WorkFileIsOpen(const HvkWorkFile* w) { return w->file != nullptr ? 1 : 0; }

int32_t hvk_WorkFileReadAt(HvkWorkFile* w, int32_t position, void* dst, int32_t length, int32_t errcode,
                           HvkStatus* status) {
    HvkBufFile* f = w->file;
    if (position == HVK_WORK_END) {
        if (hvk_BufSeek(f, 0, 2) != 0) {
            setStatus(status, HVK_RC_SEEK, errcode, w->path);
            return -1;
        }
        w->position = static_cast<int32_t>(hvk_BufTell(f));
    } else if (position >= 0 && position != w->position) {
        // A seek happens only when the caller wants another place than the tracked one. After
        // reading 16 bytes at 64, position is 80, and asking for 80 next goes straight to the
        // read.
        if (hvk_BufSeek(f, position, 0) != 0) {
            setStatus(status, HVK_RC_SEEK, errcode, w->path);
            return -1;
        }
        w->position = position;
    }
    if (dst == nullptr || length < 1) return w->position;
    if (hvk_BufRead(dst, static_cast<uint32_t>(length), 1, f) != 1) {
        setStatus(status, HVK_RC_READ, errcode, w->path);
        return -1;
    }
    w->position += length;
    return w->position;
}

void hvk_WorkFileWrite(HvkWorkFile* w, const void* data, int32_t length, int32_t errcode, HvkStatus* status) {
    if (data == nullptr || length < 1) return;
    if (hvk_BufWrite(data, static_cast<uint32_t>(length), 1, w->file) != 1) {
        setStatus(status, HVK_RC_WRITE, errcode, w->path);
        return;
    }
    w->position += length;
}

void hvk_WorkFileClose(HvkWorkFile* w, int32_t errcode, HvkStatus* status) {
    if (w->file != nullptr) hvk_BufCloseChecked(w->file, "", errcode, status);
    // Cleared whatever the close reported, so hvk_WorkFileIsOpen answers 0 and a second close does
    // nothing.
    w->file = nullptr;
    w->position = 0;
}

void hvk_WorkFileRemove(HvkWorkFile* w, int32_t errcode, HvkStatus* status) {
    if (w->path[0] == '\0') return;
    if (hvk_RemoveFile(w->path) != 0 && status != nullptr) setStatus(status, HVK_RC_DELETE, errcode, w->path);
}

// ---- work buffer and paged array ----------------------------------------------------

int32_t hvk_WorkBufGrow(int32_t newsize, uint8_t** base, uint8_t** end, uint8_t** cursor, int32_t kind,
                        HvkStatus* status) {
    if (newsize >= HVK_WORKBUF_LIMIT) {
        if (kind == 0) {
            hvk_StatusSet(status, HVK_RC_WORK_DATA, 296, nullptr, nullptr, 0);
            return HVK_RC_WORK_DATA;
        }
        if (kind == 1) {
            hvk_StatusSet(status, HVK_RC_WORK_HITS, 299, nullptr, nullptr, 0);
            return HVK_RC_WORK_HITS;
        }
        // Any other kind is itself the result, so the caller picks its own code for an oversized
        // request.
        return kind;
    }
    // Taken before realloc, which may move the block and leave the old cursor pointing nowhere.
    size_t off = (*base && *cursor) ? static_cast<size_t>(*cursor - *base) : 0;
    size_t sz = newsize > 0 ? static_cast<size_t>(newsize) : 1;
    uint8_t* nb = static_cast<uint8_t*>(realloc(*base, sz));
    if (nb == nullptr) {
        setStatus(status, HVK_RC_MEMORY, 222, nullptr);
        return HVK_RC_MEMORY;
    }
    // Shrinking to 50 bytes with the cursor at 80 puts it at 50, the new end.
    if (off > sz) off = sz;
    *base = nb;
    *end = nb + sz;
    *cursor = nb + off;
    return 0;
}

int32_t hvk_PagedArrayReserve(HvkPagedArray** arr, uint64_t index, uint64_t elem_size) {
    // A bound of 0 stands for no bound, so full-size pages are used.
    return hvk_PagedArrayReserveBounded(arr, index, elem_size, 0);
}

int32_t hvk_PagedArrayReserveBounded(HvkPagedArray** arr, uint64_t index, uint64_t elem_size,
                                     uint64_t bound) {
    HvkPagedArray* a = *arr;
    if (a == nullptr) {
        // An element must fit into one page; a larger one would make per_page 0 and the division
        // below fail. elem_size and bound matter only on this creating call.
        if (elem_size == 0 || elem_size > HVK_PAGE_BYTES) return HVK_RC_MEMORY;
        a = static_cast<HvkPagedArray*>(calloc(1, sizeof *a));
        if (a == nullptr) return HVK_RC_MEMORY;
        a->elem_size = elem_size;
        a->per_page = HVK_PAGE_BYTES / elem_size;
        a->alloc_bytes = HVK_PAGE_BYTES;
        // A small bounded array: one page that holds the bound exactly, so
        // that nothing ever needs a second page or a larger first one.
        if (bound > 0 && bound < a->per_page) {
            a->per_page = bound;
            a->alloc_bytes = bound * elem_size;
        }
        a->page_bytes = a->per_page * elem_size;
        *arr = a;
    }
    // An allocation below HVK_PAGE_BYTES marks the small bounded form, whose single page cannot be
    // extended.
    if (a->alloc_bytes < HVK_PAGE_BYTES && index >= a->per_page) return HVK_RC_MEMORY;
    // index is the highest element wanted, not a count: with 100 elements per page, 99 needs one
    // page and 100 needs two.
    uint64_t needed = index / a->per_page + 1;
    if (a->capacity < needed) {
        // The table at least doubles, which keeps reallocations rare. With capacity 3, a need of 4
        // gives 6, while a need of 10 gives 10.
        uint64_t cap = a->capacity * 2 > needed ? a->capacity * 2 : needed;
        uint8_t** t = static_cast<uint8_t**>(realloc(a->pages, cap * sizeof *t));
        if (t == nullptr) return HVK_RC_MEMORY;
        // realloc leaves the added slots unset; null marks them as holding no page.
        for (uint64_t i = a->capacity; i < cap; ++i) t[i] = nullptr;
        a->pages = t;
        a->capacity = cap;
    }
    while (a->inuse < needed) {
        uint8_t* p = static_cast<uint8_t*>(malloc(a->alloc_bytes));
        if (p == nullptr) return HVK_RC_MEMORY;
        // inuse rises only after a page exists, so after a failure midway hvk_PagedArrayFree still
        // releases exactly the pages obtained. New pages are not zeroed.
        a->pages[a->inuse++] = p;
    }
    // Reserving a lower index also shrinks: going from index 350 to 50 at 100 per page frees pages
    // 3, 2 and 1 with their contents. The page table keeps its capacity.
    while (a->inuse > needed) {
        --a->inuse;
        free(a->pages[a->inuse]);
        a->pages[a->inuse] = nullptr;
    }
    return 0;
}

void* hvk_PagedArrayAt(const HvkPagedArray* a, uint64_t index) {
    // With 100 elements of 8 bytes per page, index 250 lies in page 2 at byte 400. There is no
    // range check: the index must lie within the reserved pages.
    return a->pages[index / a->per_page] + (index % a->per_page) * a->elem_size;
}

namespace {

// Elements from index up to the end of their page, at most n.
uint64_t pageRun(const HvkPagedArray* a, uint64_t index, uint64_t n) {
    // Pages are separate blocks, so one memcpy must not cross their border. At index 95 with 100
    // per page, 12 elements are copied as 5 and then 7.
    const uint64_t room = a->per_page - index % a->per_page;
    return n < room ? n : room;
}

}  // namespace

// The whole range from index to index + n - 1 must be reserved beforehand; nothing is allocated
// here. An n of 0 copies nothing.
void hvk_PagedArrayCopyIn(HvkPagedArray* a, uint64_t index, const void* src, uint64_t n) {
    const uint8_t* from = static_cast<const uint8_t*>(src);
    while (n > 0) {
        const uint64_t take = pageRun(a, index, n);
        memcpy(hvk_PagedArrayAt(a, index), from, take * a->elem_size);
        from += take * a->elem_size;
        index += take;
        n -= take;
    }
}

void hvk_PagedArrayCopyOut(const HvkPagedArray* a, uint64_t index, void* dst, uint64_t n) {
    uint8_t* to = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const uint64_t take = pageRun(a, index, n);
        memcpy(to, hvk_PagedArrayAt(a, index), take * a->elem_size);
        to += take * a->elem_size;
        index += take;
        n -= take;
    }
}

void hvk_PagedArrayFree(HvkPagedArray** arr) {
    HvkPagedArray* a = *arr;
    // Null is accepted, and since *arr ends as null, a repeated call is harmless and a later
    // reserve starts a new array, possibly with another element size.
    if (a == nullptr) return;
    for (uint64_t i = 0; i < a->inuse; ++i) free(a->pages[i]);
    free(a->pages);
    free(a);
    *arr = nullptr;
}

// ---- tokens, progress, timing, sorts -------------------------------------------------

char* hvk_StrTok(char* text, const char* delims, char** cursor) {
    char* p = text != nullptr ? text : *cursor;
    if (p == nullptr) return nullptr;
    p += strspn(p, delims);
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* tok = p;
    p += strcspn(p, delims);
    // The delimiter is overwritten and stepped over, but at the end of the text the cursor stays
    // on the NUL, so the next call returns null.
    if (*p != '\0') *p++ = '\0';
    *cursor = p;
    return tok;
}

// Null brings back the system's time().
void hvk_SetClock(time_t (*c)(void)) { g_clock.store(c); }

int64_t hvk_Now() { return now(); }

void hvk_SetRandomSource(uint32_t (*src)(void)) { g_random.store(src); }

int64_t hvk_ShowProgress(HvkTiming* t, const char* message, int16_t new_phase, char stamp, char display) {
    // Without 'D' the timing record is left untouched as well, not just the output.
    if (display != 'D') return t->start;
    int64_t n = now();
    // Elapsed time belongs to the phase being left, so it is added before current changes. Leaving
    // phase 2 at 130 after entering it at 100 adds 30 to phase[1], printed as Sort1. A current
    // outside 1 to 5 is charged nowhere.
    if (t->current >= 1 && t->current <= 5) t->phase[t->current - 1] += n - t->last_change;
    t->current = new_phase;
    t->last_change = n;
    if (stamp == 'T') {
        char tt[64];
        timeText(tt, sizeof tt);
        printf("\n%s ", tt);
    }
    printf("%s", message);
    fflush(stdout);
    // A start of 0 means not started yet, so only the first displayed call sets it.
    if (t->start == 0) t->start = n;
    return t->start;
}

void hvk_ShowTimed(const char* message, char display) {
    if (display != 'D') return;
    char tt[64];
    timeText(tt, sizeof tt);
    printf("\n%s %s", tt, message);
    fflush(stdout);
}

void hvk_PrintTiming(const HvkTiming* t, char display) {
    if (display != 'D') return;
    printf("\n-----------------------------------------------------------------------\n");
    printf("Sort1                         %5lld (sec)\n", static_cast<long long>(t->phase[1]));
    printf("Sort2                         %5lld (sec)\n", static_cast<long long>(t->phase[2]));
    printf("Write                         %5lld (sec)\n", static_cast<long long>(t->phase[3]));
    printf("Other(including caller's time)%5lld (sec)\n", static_cast<long long>(t->phase[0]));
    if (t->phase[4] != 0)
        printf("Merge                         %5lld (sec)\n", static_cast<long long>(t->phase[4]));
    // The total ends at the last phase change, so time spent after the final hvk_ShowProgress call
    // is not counted.
    printf("Total                         %5lld (sec)\n", static_cast<long long>(t->last_change - t->start));
    fflush(stdout);
}

void hvk_SortInts(int32_t* values, int32_t count) {
    hvk_QuickSort(values, count, [](int32_t x, int32_t y) { return x < y; });
}

void hvk_SortUInts(uint32_t* values, int32_t count, int32_t) {
    // The unsigned comparison keeps values from 0x80000000 up above the smaller ones; as int32_t
    // they would be negative and come first.
    hvk_QuickSort(values, count, [](uint32_t x, uint32_t y) { return x < y; });
}
