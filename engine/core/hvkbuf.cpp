/*
 * Implements a buffered file record over either one plain file or a directory of numbered chunk
 * files that form one logical file. hvk_BufRead, hvk_BufWrite and hvk_BufSeek work on the buffer
 * and call the hvk_BufSys functions, which split a transfer over the chunks. mode tells what the
 * buffer holds ('R' bytes read ahead, 'W' unwritten output, 0 nothing), and filepos is where the
 * last system transfer or seek ended. error, once set, makes further transfers refuse. Failures
 * because a file is in use are turned into EBUSY, which withRetry repeats.
 */
#include "hvkbuf.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hvkpath.h"
#include "hvkstatus.h"
#include "hvkthread.h"

namespace {

// ---- system calls, replaceable by tests ------------------------------------

std::atomic<const HvkFsHooks*> g_hooks{nullptr};
std::atomic<int32_t> g_retryCount{360};
// In milliseconds. With 360 retries of 5000 ms a busy file can hold its caller for about 30
// minutes by default.
std::atomic<uint32_t> g_retryDelay{5000};

// The hook table is loaded once per call, so the test and the call see the same table. An
// interrupted open is repeated here, but a hook's result is taken as it is.
int sysOpen(const char* path, int oflags, mode_t mode) {
    const HvkFsHooks* h = g_hooks.load();
    if (h && h->open) return h->open(path, oflags, mode);
    int fd;
    do fd = ::open(path, oflags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes inside a write run (HvkWriteRun) find SIGXFSZ blocked already by
// the outermost run's block.
thread_local int32_t t_runDepth = 0;
// Engaged while t_runDepth is above 0; rawWrite dereferences it on that condition without a
// further test.
thread_local std::optional<HvkSignalBlock> t_runBlock;

// The zero timeout takes what is pending without waiting. The signal must be blocked when this
// runs, or it would be delivered instead.
void consumeXfsz() {
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    struct timespec zero = {0, 0};
    while (sigtimedwait(&xfsz, nullptr, &zero) == SIGXFSZ) {
    }
}

// A write that reports a file-size limit as EFBIG instead of letting
// SIGXFSZ end the process: the signal is blocked for this thread during the
// call (or the write run around it) and a pending one is consumed before it
// is unblocked.
ssize_t rawWrite(int fd, const void* data, size_t n) {
    if (t_runDepth > 0) {
        ssize_t w;
        do w = ::write(fd, data, n);
        while (w < 0 && errno == EINTR);
        // Kept aside because consuming the signal may change errno, and callers decide by EFBIG.
        int saved = errno;
        if (w < 0 && saved == EFBIG && !t_runBlock->hadBlocked(SIGXFSZ)) consumeXfsz();
        errno = saved;
        return w;
    }
    ssize_t w;
    int saved;
    {
        // The scope lifts the block only after a pending signal was consumed; errno is set again
        // after the destructor has run.
        HvkSignalBlock xfsz(SIGXFSZ);
        do w = ::write(fd, data, n);
        while (w < 0 && errno == EINTR);
        saved = errno;
        if (w < 0 && saved == EFBIG && !xfsz.hadBlocked(SIGXFSZ)) consumeXfsz();
    }
    errno = saved;
    return w;
}

}  // namespace

HvkWriteRun::HvkWriteRun() {
    // Only the outermost run sets the block, and the run that brings the depth back to 0 lifts it.
    // Both variables are per thread, so a run must end on the thread it began on.
    if (t_runDepth++ == 0) t_runBlock.emplace(SIGXFSZ);
}

HvkWriteRun::~HvkWriteRun() {
    if (--t_runDepth == 0) t_runBlock.reset();
}

namespace {

ssize_t sysWrite(int fd, const void* data, size_t n) {
    const HvkFsHooks* h = g_hooks.load();
    // A write hook also replaces the signal handling of rawWrite.
    if (h && h->write) return h->write(fd, data, n);
    return rawWrite(fd, data, n);
}

int sysUnlink(const char* path) {
    const HvkFsHooks* h = g_hooks.load();
    return (h && h->unlink) ? h->unlink(path) : ::unlink(path);
}

int sysRename(const char* from, const char* to) {
    const HvkFsHooks* h = g_hooks.load();
    if (h && h->rename) return h->rename(from, to);
    // RENAME_NOREPLACE makes the call fail when the target exists instead of replacing it.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int sysMkdir(const char* path, mode_t mode) {
    const HvkFsHooks* h = g_hooks.load();
    return (h && h->mkdir) ? h->mkdir(path, mode) : ::mkdir(path, mode);
}

int sysRmdir(const char* path) {
    const HvkFsHooks* h = g_hooks.load();
    return (h && h->rmdir) ? h->rmdir(path) : ::rmdir(path);
}

void sysSleep(uint32_t ms) {
    const HvkFsHooks* h = g_hooks.load();
    if (h && h->sleep_ms) {
        h->sleep_ms(ms);
        return;
    }
    struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep stores the time left in ts, so an interrupted wait goes on with the rest instead
    // of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Callers map all of these to EBUSY, the only value that withRetry repeats.
bool inUse(int e) { return e == EBUSY || e == ETXTBSY || e == EAGAIN || e == EWOULDBLOCK; }

// The open(2) access mode of the record's open flags.
int accessFlags(uint32_t flags) {
    switch (flags & 3) {
        case HVK_O_WRONLY:
            return O_CLOEXEC | O_WRONLY;
        case HVK_O_RDWR:
            return O_CLOEXEC | O_RDWR;
        default:
            return O_CLOEXEC | O_RDONLY;
    }
}

// Runs attempt() and retries it while it fails because the file is in use.
template <typename Attempt, typename Warn>
int withRetry(Attempt attempt, Warn warn) {
    // The loop tests errno right after the attempt, so attempt() must leave its own error there. A
    // count of 360 allows 361 attempts, a count of 0 just one.
    int r = attempt();
    int32_t count = g_retryCount.load();
    for (int32_t i = 1; r != 0 && errno == EBUSY && i <= count; ++i) {
        warn(i);
        fflush(stderr);
        sysSleep(g_retryDelay.load());
        r = attempt();
    }
    return r;
}

// ---- helpers ------------------------------------------------------------------

bool translateMode(const char* mode, uint32_t* flags) {
    // Only these exact strings are known. "ab" does not ask for creation, so hvk_BufOpenTry fails
    // on a path that does not exist, while a plain open through hvk_SysOpen creates the file.
    if (mode == nullptr) return false;
    if (strcmp(mode, "rb") == 0)
        *flags = HVK_O_RDONLY;
    else if (strcmp(mode, "wb") == 0)
        *flags = HVK_O_CREAT | HVK_O_TRUNC | HVK_O_WRONLY;
    else if (strcmp(mode, "rb+") == 0)
        *flags = HVK_O_RDWR;
    else if (strcmp(mode, "wb+") == 0)
        *flags = HVK_O_CREAT | HVK_O_TRUNC | HVK_O_RDWR;
    else if (strcmp(mode, "ab") == 0)
        *flags = HVK_O_APPEND | HVK_O_WRONLY;
    else
        return false;
    return true;
}

HvkBufFile* newRecord(uint32_t flags) {
    HvkBufFile* f = static_cast<HvkBufFile*>(malloc(sizeof(HvkBufFile)));
    if (f == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // Clears the members before own and leaves the built-in buffer as malloc gave it. freeRecord
    // relies on the pointers being null from here on.
    memset(f, 0, offsetof(HvkBufFile, own));
    f->fd = -1;
    f->capacity = HVK_BUF_SIZE;
    f->buf = f->own;
    f->cursor = f->own;
    f->rbuf = f->own;
    f->rcap = HVK_BUF_SIZE;
    f->wbuf = nullptr;
    f->wcap = 0;
    f->rheap = nullptr;
    f->flags = flags;
    f->perm = HVK_FILE_PERM;
    // HVK_POS_MAX stands for a chunk size not known yet. A second chunk file or the first refusal
    // for size fixes it.
    f->chunksize = HVK_POS_MAX;
    f->curchunk = -1;
    return f;
}

}  // namespace

// One copy per logical offset: the length asked for and the bytes the read
// gave (fewer at the end of the file).
struct HvkKeptReads {
    struct Copy {
        uint32_t asked;
        std::vector<uint8_t> bytes;
    };
    std::unordered_map<int64_t, Copy> copies;
    // May still name an offset whose copy was replaced or dropped; the eviction skips an offset
    // that has no copy.
    std::deque<int64_t> order;  // oldest first
    uint64_t held = 0;
    uint64_t limit = 0;
};

namespace {

// hvk_BufSysRead, or the copy a kept earlier read of the same n bytes at
// the same place left.
int64_t keptSysRead(HvkBufFile* f, void* buf, int64_t n) {
    // Copies are keyed by logical offset, and a hit also needs the same length asked. A read
    // larger than the limit goes past the copies.
    HvkKeptReads* k = f->kept;
    if (k == nullptr || n <= 0 || static_cast<uint64_t>(n) > k->limit) return hvk_BufSysRead(f, buf, n);
    // Taken before the read, because the read moves logpos.
    const int64_t at = f->logpos;
    auto hit = k->copies.find(at);
    if (hit != k->copies.end() && hit->second.asked == static_cast<uint32_t>(n)) {
        const std::vector<uint8_t>& b = hit->second.bytes;
        memcpy(buf, b.data(), b.size());
        // A hit must move the position just as the read itself would have.
        f->logpos += static_cast<int64_t>(b.size());
        return static_cast<int64_t>(b.size());
    }
    int64_t r = hvk_BufSysRead(f, buf, n);
    if (r <= 0) return r;
    try {
        if (hit != k->copies.end()) {
            // Same place but another length: the new read replaces this copy.
            k->held -= hit->second.bytes.size();
            k->copies.erase(hit);
        }
        // Drops the oldest copies until the new one fits. With a limit of 100, two copies of 40
        // and a new one of 30, one goes and 70 bytes are held.
        while (!k->order.empty() && k->held + static_cast<uint64_t>(r) > k->limit) {
            auto old = k->copies.find(k->order.front());
            k->order.pop_front();
            if (old == k->copies.end()) continue;
            k->held -= old->second.bytes.size();
            k->copies.erase(old);
        }
        const uint8_t* p = static_cast<const uint8_t*>(buf);
        HvkKeptReads::Copy& c = k->copies[at];
        c.asked = static_cast<uint32_t>(n);
        c.bytes.assign(p, p + r);
        k->held += static_cast<uint64_t>(r);
        k->order.push_back(at);
    } catch (const std::bad_alloc&) {
        // Without memory for the copy the read stands as it is.
        k->copies.erase(at);
    }
    return r;
}

// Does not close the descriptor; callers do that first. buf and rbuf are not freed themselves,
// since they only point at own, wbuf, rheap or a buffer lent by the caller.
void freeRecord(HvkBufFile* f) {
    if (f == nullptr) return;
    delete f->kept;
    free(f->chunkdir);
    free(f->wbuf);
    free(f->rheap);
    free(f);
}

bool isChunked(const HvkBufFile* f) { return f->chunkdir != nullptr; }

// Back to the read buffer, with nothing in it.
void useReadBuffer(HvkBufFile* f) {
    // avail and eof are left as they are; emptyBuffer clears them as well.
    f->mode = 0;
    f->buf = f->rbuf;
    f->capacity = f->rcap;
    f->cursor = f->buf;
}

void emptyBuffer(HvkBufFile* f) {
    useReadBuffer(f);
    f->avail = 0;
    f->eof = 0;
}

// Output that fills the read buffer moves to the larger write buffer when
// the file has one. False when it has none, or no memory for it: the read
// buffer serves on.
bool growOutput(HvkBufFile* f) {
    // False once the write buffer is in use, which makes hvk_BufWrite write it out. wbuf stays
    // allocated until the record is freed, so later output uses it again.
    if (f->buf != f->rbuf || f->wcap <= f->rcap) return false;
    if (f->wbuf == nullptr) f->wbuf = static_cast<uint8_t*>(malloc(f->wcap));
    if (f->wbuf == nullptr) return false;
    size_t used = static_cast<size_t>(f->cursor - f->buf);
    memcpy(f->wbuf, f->buf, used);
    f->buf = f->wbuf;
    f->capacity = f->wcap;
    f->cursor = f->buf + used;
    return true;
}

// Deletes the chunk files of path from the highest number down; stops at
// the first deletion that fails (errno set, -1).
int deleteChunks(const char* path) {
    // Counting ends at the first number without a file. A plain file or an absent path gives 0, so
    // there is nothing to delete.
    int32_t found = 0;
    for (; found <= HVK_CHUNK_MAX; ++found) {
        char* name = hvk_ChunkName(path, found);
        if (name == nullptr) return -1;
        struct stat st;
        int r = ::stat(name, &st);
        free(name);
        if (r != 0) break;
    }
    // Going down leaves a run from 0 without gaps when a deletion fails, so a later attempt finds
    // the remaining chunks again.
    for (int32_t i = found - 1; i >= 0; --i) {
        char* name = hvk_ChunkName(path, i);
        if (name == nullptr) return -1;
        int r = sysUnlink(name);
        int e = errno;
        free(name);
        if (r != 0) {
            errno = inUse(e) ? EBUSY : e;
            return -1;
        }
    }
    return 0;
}

// hvk_MakeDirs that also tells which directories it created, outermost
// first.
void makeDirs(const char* path, std::vector<std::string>* created) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return;
    // For "/a/b/" the prefixes "/a" and "/a/b" are tested in turn. A failed mkdir is not reported;
    // the caller notices when it uses the path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string prefix = p.substr(0, i);
        struct stat st;
        if (::stat(prefix.c_str(), &st) == 0) continue;
        if (sysMkdir(prefix.c_str(), 0770) == 0 && created) created->push_back(prefix);
    }
}

// With chunks of 1000 bytes, position 2500 lies at offset 500 of chunk 2.
int64_t chunkOffsetOf(const HvkBufFile* f, int64_t pos) { return pos % f->chunksize; }

// Adds the sizes of chunk files from, from + 1, ... of path up to the first
// missing one to the logical size; chunk0 is chunk 0's size when from is 1.
// With two chunks or more the chunk size is chunk 0's. 0, the errno of a
// test that failed for another reason than a missing file, or EINVAL for a
// chunk file 0 of length 0 with followers (it cannot be mapped).
int scanChunks(HvkBufFile* f, const char* path, int32_t from, int64_t chunk0) {
    // When from is 1, logsize must already hold chunk 0's size. Sizes of 1000, 1000 and 300 give a
    // chunk size of 1000 and a logical size of 2300. A lone chunk leaves the chunk size unknown,
    // since it may still grow.
    for (int32_t i = from; i <= HVK_CHUNK_MAX; ++i) {
        char* name = hvk_ChunkName(path, i);
        if (name == nullptr) return ENOMEM;
        struct stat cs;
        int r = ::stat(name, &cs);
        int e = errno;
        free(name);
        if (r != 0) {
            if (e != ENOENT) return e;
            break;
        }
        if (i == 0) chunk0 = cs.st_size;
        if (i == 1) f->chunksize = chunk0;
        f->logsize += cs.st_size;
    }
    return f->chunksize == 0 ? EINVAL : 0;
}

// An existing chunk directory opened through its chunk 0: the open and an
// fstat stand for the tests of the directory and of the chunk by name. 1
// opened; 0 not such a directory (the full open decides); -1 a failure,
// errno set.
int openExistingChunks(HvkBufFile* f, const char* path) {
    char* name = hvk_ChunkName(path, 0);
    if (name == nullptr) return 0;
    // Opened without O_CREAT, so trying a path leaves nothing behind. O_APPEND is not set either:
    // hvk_BufSysWrite goes to the logical end itself.
    int fd = sysOpen(name, accessFlags(f->flags), 0);
    int e = errno;
    free(name);
    if (fd < 0) {
        if (!inUse(e)) return 0;
        errno = EBUSY;
        return -1;
    }
    struct stat cs;
    if (::fstat(fd, &cs) != 0 || S_ISDIR(cs.st_mode)) {
        ::close(fd);
        return 0;
    }
    // From here on the record holds the descriptor; after a -1 below, the caller closes it.
    f->fd = fd;
    f->curchunk = 0;
    f->chunkoff = 0;
    f->chunkdir = strdup(path);
    int err = f->chunkdir == nullptr ? ENOMEM : 0;
    if (err == 0) {
        f->logsize = cs.st_size;
        err = scanChunks(f, path, 1, cs.st_size);
    }
    if (err == 0) return 1;
    errno = err;
    return -1;
}

int seekChunk(HvkBufFile* f, int64_t off) {
    // chunkoff mirrors the descriptor's offset, with -1 for unknown. Writes that follow each other
    // therefore need no seek.
    if (f->chunkoff == off) return 0;
    if (::lseek(f->fd, off, SEEK_SET) < 0) return -1;
    f->chunkoff = off;
    return 0;
}

// One zero byte at offset at of the current chunk: 0, 1 refused (the limit
// lies at or below at), -1 another failure.
int probeByte(HvkBufFile* f, int64_t at) {
    // An offset that the seek rejects with EINVAL counts as refused for size, like EFBIG from the
    // write.
    if (::lseek(f->fd, at, SEEK_SET) < 0) {
        f->chunkoff = -1;
        return errno == EINVAL ? 1 : -1;
    }
    static const uint8_t zero = 0;
    // One byte at offset at extends the chunk to at + 1; the skipped stretch reads as zeros.
    ssize_t w = sysWrite(f->fd, &zero, 1);
    if (w == 1) {
        f->chunkoff = at + 1;
        return 0;
    }
    f->chunkoff = -1;
    return (w < 0 && errno == EFBIG) ? 1 : -1;
}

}  // namespace

// ---- low level -----------------------------------------------------------------

void hvk_FsSetHooks(const HvkFsHooks* hooks) { g_hooks.store(hooks); }

void hvk_FsSetRetry(int32_t count, uint32_t delay_ms) {
    // A negative count becomes 0: one attempt and no retry.
    g_retryCount.store(count < 0 ? 0 : count);
    g_retryDelay.store(delay_ms);
}

int hvk_SysOpen(const char* path, uint32_t flags, uint32_t perm) {
    int oflags = accessFlags(flags);
    if (flags & HVK_O_APPEND) oflags |= O_APPEND;
    // Truncating opens create or truncate; all others open, creating an
    // empty file when it is missing.
    oflags |= O_CREAT;
    if (flags & HVK_O_TRUNC) oflags |= O_TRUNC;
    int fd = sysOpen(path, oflags, static_cast<mode_t>(perm));
    if (fd < 0 && inUse(errno)) errno = EBUSY;
    return fd;
}

char* hvk_ChunkName(const char* path, int32_t n) {
    char num[8];
    // Chunk 10 is "000a" and chunk 255 is "00ff". The mask keeps the number at four digits.
    snprintf(num, sizeof num, "%04x", static_cast<unsigned>(n) & 0xffffu);
    size_t cap = strlen(path) + sizeof num + 2;
    // The caller frees the name.
    char* name = static_cast<char*>(malloc(cap));
    if (name == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    hvk_PathJoin(name, cap, path, num);
    return name;
}

int hvk_ChunkOpen(HvkBufFile* f, int32_t n) {
    if (n == f->curchunk && f->fd >= 0) return f->fd;
    if (n < 0 || n > HVK_CHUNK_MAX) {
        errno = EFBIG;
        return -1;
    }
    char* name = hvk_ChunkName(f->chunkdir, n);
    if (name == nullptr) return -1;
    // The new chunk is opened before the old one is closed, so a failed open leaves the record on
    // its current chunk. hvk_SysOpen creates a chunk that does not exist, which is how a write
    // begins the next one.
    int fd = hvk_SysOpen(name, f->flags & 3, f->perm);
    free(name);
    if (fd < 0) return -1;
    if (f->fd >= 0 && ::close(f->fd) != 0) {
        // A close can report a failed write of the old chunk. The record is then left without a
        // descriptor, and the next call opens its chunk anew.
        int e = errno;
        ::close(fd);
        f->fd = -1;
        f->curchunk = -1;
        errno = e;
        return -1;
    }
    f->fd = fd;
    f->curchunk = n;
    f->chunkoff = 0;
    return fd;
}

int64_t hvk_BufSysRead(HvkBufFile* f, void* buf, int64_t n) {
    uint8_t* out = static_cast<uint8_t*>(buf);
    if (!isChunked(f)) {
        // A plain file gets one read, which may be short; hvk_BufRead loops. logpos and logsize
        // serve chunked files only.
        ssize_t r;
        do r = ::read(f->fd, out, static_cast<size_t>(n));
        while (r < 0 && errno == EINTR);
        return r;
    }
    if (n < 0 || n > HVK_POS_MAX - f->logpos) {
        errno = EINVAL;
        return -1;
    }
    // Chunk size 1000, logical size 2300, position 900 and 2000 bytes asked: chunk 0 gives 100,
    // chunk 1 gives 1000 and chunk 2 gives 300, so 1400 are returned.
    int64_t done = 0;
    bool failed = false;
    while (done < n && f->logpos < f->logsize) {
        int64_t c = f->logpos / f->chunksize;
        if (c > HVK_CHUNK_MAX) break;
        if (hvk_ChunkOpen(f, static_cast<int32_t>(c)) < 0) {
            failed = true;
            break;
        }
        int64_t off = chunkOffsetOf(f, f->logpos);
        int64_t want = n - done;
        if (want > f->chunksize - off) want = f->chunksize - off;
        if (want > f->logsize - f->logpos) want = f->logsize - f->logpos;
        // Positioned: no seek call, and the descriptor's offset, which the
        // writes rely on, stays where it was.
        ssize_t r;
        do r = ::pread(f->fd, out + done, static_cast<size_t>(want), static_cast<off_t>(off));
        while (r < 0 && errno == EINTR);
        if (r <= 0) {
            failed = r < 0;
            break;
        }
        done += r;
        f->logpos += r;
    }
    // A failure after some bytes is not reported now; the caller gets the bytes and meets the
    // failure, if it lasts, at its next call.
    return (done == 0 && failed) ? -1 : done;
}

int hvk_ChunkFillGap(HvkBufFile* f) {
    // Extends the file with zeros from its logical end to logpos. Chunk size 1000, logical size
    // 800 and position 2300: chunk 0 grows to 1000, chunk 1 to 1000 and chunk 2 to 300.
    int64_t gap = f->logpos - f->logsize;
    if (gap <= 0) return 0;
    if (gap > HVK_POS_MAX - f->logpos) return -1;
    bool known = f->chunksize != HVK_POS_MAX;
    int64_t c = f->logsize / f->chunksize;
    for (;;) {
        if (c > HVK_CHUNK_MAX || hvk_ChunkOpen(f, static_cast<int32_t>(c)) < 0) return -1;
        int64_t fl = f->logsize % f->chunksize;
        int64_t t = fl + gap < f->chunksize ? fl + gap : f->chunksize;
        // Greatest reachable length in (fl, t]: try t, then halve the
        // untried range (lo reachable, hi not).
        int64_t lo = fl, hi = t + 1;
        // With an empty chunk, a limit of 60 and t at 100: 100 is refused, 50 taken, 75 and 62
        // refused, 56, 59 and 60 taken, 61 refused, so the length is 60.
        int64_t cand = t;
        while (cand > lo) {
            int r = probeByte(f, cand - 1);
            if (r < 0) return -1;
            if (r == 0)
                lo = cand;
            else
                hi = cand;
            if (hi - lo <= 1) break;
            cand = lo + (hi - lo) / 2;
        }
        int64_t len = lo;
        f->logsize += len - fl;
        gap -= len - fl;
        if (gap <= 0) break;
        // The chunk is full: its length is the chunk size from now on.
        if (known ? len != f->chunksize : len == 0) return -1;
        f->chunksize = len;
        known = true;
        // logsize is now a multiple of the chunk size, so the next round starts at length 0 of the
        // next chunk.
        ++c;
    }
    f->chunkoff = -1;  // the probes moved the descriptor; re-seek on the next transfer
    return 0;
}

int64_t hvk_BufSysWrite(HvkBufFile* f, const void* data, int64_t n) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (!isChunked(f)) {
        // Short writes are continued. After a failure the bytes already written are returned, and
        // -1 only if there were none.
        int64_t done = 0;
        while (done < n) {
            ssize_t w = sysWrite(f->fd, in + done, static_cast<size_t>(n - done));
            if (w <= 0) return done > 0 ? done : -1;
            done += w;
        }
        return done;
    }
    // Chunk descriptors carry no O_APPEND, so each append is moved to the logical end here.
    if (f->flags & HVK_O_APPEND) f->logpos = f->logsize;
    // The gap must be filled before the loop: a chunk left short in the middle would break the
    // mapping of positions to chunks.
    if (f->logpos > f->logsize && hvk_ChunkFillGap(f) != 0) return -1;
    if (n < 0 || n > HVK_POS_MAX - f->logpos) {
        errno = EINVAL;
        return -1;
    }
    int64_t done = 0;
    bool failed = false;
    while (done < n) {
        int64_t c = f->logpos / f->chunksize;
        if (c > HVK_CHUNK_MAX) break;
        if (hvk_ChunkOpen(f, static_cast<int32_t>(c)) < 0) {
            failed = true;
            break;
        }
        int64_t off = chunkOffsetOf(f, f->logpos);
        if (seekChunk(f, off) != 0) {
            failed = true;
            break;
        }
        int64_t want = n - done;
        if (want > f->chunksize - off) want = f->chunksize - off;
        ssize_t w = sysWrite(f->fd, in + done, static_cast<size_t>(want));
        if (w < 0) {
            // The first refusal for size fixes the chunk size; a chunk
            // cannot be empty and a known size never changes.
            if (errno == EFBIG && f->chunksize == HVK_POS_MAX && off > 0) {
                // The rest is tried again, with the position now falling into the next chunk. With
                // a limit of 1000 and 1500 bytes written at 0, 1000 are taken, the next write is
                // refused at offset 1000, and the last 500 go to chunk 1.
                f->chunksize = off;
                continue;
            }
            failed = true;
            break;
        }
        done += w;
        f->logpos += w;
        f->chunkoff = off + w;
        if (f->logpos > f->logsize) f->logsize = f->logpos;
    }
    return (done == 0 && failed) ? -1 : done;
}

int64_t hvk_BufSysSeek(HvkBufFile* f, int64_t offset, int origin) {
    // For chunked files only logpos moves; no descriptor is touched before the next transfer. A
    // position past the end is accepted and filled at the next write.
    if (!isChunked(f)) {
        int wh = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        return ::lseek(f->fd, offset, wh);
    }
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = f->logpos;
            break;
        case 2:
            base = f->logsize;
            break;
        default:
            errno = EINVAL;
            return -1;
    }
    // The upper bound is tested by subtraction, so the sum itself cannot overflow.
    if ((offset > 0 && base > HVK_POS_MAX - offset) || base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    f->logpos = base + offset;
    return f->logpos;
}

int64_t hvk_BufSize(HvkBufFile* f) {
    // Output still in the buffer is not counted, for a plain file neither.
    if (isChunked(f)) return f->logsize;
    struct stat st;
    return ::fstat(f->fd, &st) == 0 ? st.st_size : -1;
}

// ---- open and close ------------------------------------------------------------

HvkBufFile* hvk_BufOpenTry(const char* path, const char* mode) {
    uint32_t flags;
    if (path == nullptr || !translateMode(mode, &flags)) {
        errno = EINVAL;
        return nullptr;
    }
    HvkBufFile* f = newRecord(flags);
    if (f == nullptr) return nullptr;
    std::vector<std::string> created;
    bool ok = false;
    int err = 0;
    // A single pass: each break leaves for the common cleanup below with err set.
    do {
        // Modes that do not create try the short way through chunk 0 first; an answer of 0 goes on
        // to the full test of the path.
        if (!(flags & (HVK_O_TRUNC | HVK_O_CREAT))) {
            int r = openExistingChunks(f, path);
            if (r > 0) return f;
            if (r < 0) {
                err = errno;
                break;
            }
        }
        // A chunked file is truncated by removing its chunks; a plain one is truncated by O_TRUNC
        // in hvk_SysOpen.
        if ((flags & HVK_O_TRUNC) && deleteChunks(path) != 0) {
            err = errno;
            break;
        }
        // Makes path itself a directory when nothing has that name, so a new file becomes a
        // chunked one. An existing plain file stays plain.
        if (flags & HVK_O_CREAT) makeDirs(path, &created);
        struct stat st;
        if (::stat(path, &st) != 0) {
            err = errno;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            f->chunkdir = strdup(path);
            if (f->chunkdir == nullptr) {
                err = ENOMEM;
                break;
            }
            err = scanChunks(f, path, 0, 0);
            if (err != 0) break;
            // In a directory without chunks this creates chunk 0.
            if (hvk_ChunkOpen(f, 0) < 0) {
                err = errno;
                break;
            }
        } else {
            f->fd = hvk_SysOpen(path, flags, HVK_FILE_PERM);
            if (f->fd < 0) {
                err = errno;
                break;
            }
        }
        ok = true;
    } while (false);
    if (ok) return f;
    // err was saved because the cleanup may change errno. The directories go innermost first, as
    // rmdir needs them empty.
    if (f->fd >= 0) ::close(f->fd);
    freeRecord(f);
    // Leave nothing behind that this attempt made; what existed stays.
    for (auto it = created.rbegin(); it != created.rend(); ++it) sysRmdir(it->c_str());
    errno = err;
    return nullptr;
}

HvkBufFile* hvk_BufOpen(const char* path, const char* mode) {
    HvkBufFile* f = nullptr;
    withRetry(
        [&] {
            // A failed attempt has already freed its record, so f is either null or the open file.
            f = hvk_BufOpenTry(path, mode);
            return f ? 0 : -1;
        },
        [&](int i) { fprintf(stderr, "\n HVK Warning!! reopening file %s ... (%d)", path, i); });
    return f;
}

HvkBufFile* hvk_BufOpenOnce(const char* path, const char* mode, int chunking, uint32_t perm) {
    // perm reaches only a plain file; a chunked one is created with HVK_FILE_PERM.
    if (chunking) return hvk_BufOpenTry(path, mode);
    uint32_t flags;
    if (path == nullptr || !translateMode(mode, &flags)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = hvk_SysOpen(path, flags, perm);
    if (fd < 0) return nullptr;
    HvkBufFile* f = newRecord(flags);
    if (f == nullptr) {
        ::close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    f->fd = fd;
    f->perm = perm;
    return f;
}

int hvk_BufKeepReads(HvkBufFile* f, uint32_t maxBytes) {
    // Only for chunked files opened for reading alone, because a write through the record would
    // not renew the copies.
    if (f == nullptr || !isChunked(f) || f->flags != HVK_O_RDONLY) return -1;
    if (f->kept == nullptr) f->kept = new (std::nothrow) HvkKeptReads;
    if (f->kept == nullptr) return -1;
    // A second call changes the limit and keeps the copies; a limit of 0 sends later reads past
    // them.
    f->kept->limit = maxBytes;
    return 0;
}

int hvk_BufClose(HvkBufFile* f) {
    if (f == nullptr) return 0;
    int r = 0;
    if (f->fd >= 0) {
        // Buffered output reaches the file here, so a write failure may first show in this result.
        // The record is freed even then and must not be used again.
        if (hvk_BufFlush(f) != 0) r = -1;
        if (::close(f->fd) != 0) r = -1;
    }
    freeRecord(f);
    return r;
}

void hvk_BufCloseChecked(HvkBufFile* f, const char* name, int32_t errcode, HvkStatus* status) {
    if (f == nullptr) return;
    // A status that already holds an error is kept, so the first failure stays the reported one.
    if (hvk_BufClose(f) != 0 && status != nullptr && status->retcode == 0)
        hvk_StatusFile(status, HVK_RC_CLOSE, errcode, name, errno);
}

int hvk_BufReaderInit(HvkBufFile* f, uint8_t* buffer, uint32_t size) {
    // The record does not take over the buffer: it must live as long as the record uses it and is
    // not freed through rbuf. What the old buffer held is dropped, so nothing may be waiting in
    // it.
    f->rbuf = buffer;
    f->rcap = size;
    emptyBuffer(f);
    return 0;
}

void hvk_BufLargeOutput(HvkBufFile* f) {
    // Only notes the size; growOutput allocates when output first fills the read buffer. After
    // that wcap must stay the size of the allocation.
    if (f->wbuf == nullptr) f->wcap = HVK_WBUF_SIZE;
}

void hvk_BufLargeInput(HvkBufFile* f, uint32_t size) {
    // Takes effect once, and only while mode is 0, since a change of buffer would lose what it
    // holds. Without memory the present buffer serves on.
    if (f->rheap != nullptr || f->mode != 0) return;
    f->rheap = static_cast<uint8_t*>(malloc(size));
    if (f->rheap != nullptr) hvk_BufReaderInit(f, f->rheap, size);
}

// ---- buffered transfer -----------------------------------------------------------

int hvk_BufFlush(HvkBufFile* f) {
    if (f->error != 0) return -1;
    if (f->mode == 'W') {
        int64_t n = f->cursor - f->buf;
        int64_t w = n > 0 ? hvk_BufSysWrite(f, f->buf, n) : 0;
        // A partial write still moves filepos and is then an error; EIO is used when errno holds
        // no reason.
        if (w > 0) f->filepos += w;
        if (w != n) {
            f->error = errno != 0 ? errno : EIO;
            return -1;
        }
    }
    emptyBuffer(f);
    return 0;
}

uint32_t hvk_BufRead(void* dst, uint32_t size, uint32_t count, HvkBufFile* f) {
    uint64_t n = static_cast<uint64_t>(size) * count;
    // Also keeps a size of 0 away from the division at the end.
    if (n == 0 || f->error != 0) return 0;
    if (f->mode == 'W' && hvk_BufFlush(f) != 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint64_t got = 0;
    while (got < n) {
        // Each round copies from the buffer, refills it when the rest is smaller than the buffer,
        // or reads straight into dst. With a buffer of 4096 holding 100 bytes and 10000 asked, 100
        // are copied and the other 9900 are asked for directly.
        if (f->avail > 0) {
            if (f->mode != 'R') {
                f->error = -14;
                break;
            }
            uint64_t k = n - got < f->avail ? n - got : f->avail;
            memcpy(out + got, f->cursor, k);
            f->cursor += k;
            f->avail -= static_cast<uint32_t>(k);
            got += k;
        } else if (n - got < f->capacity) {
            emptyBuffer(f);
            int64_t r = keptSysRead(f, f->buf, f->capacity);
            if (r == 0) {
                f->eof = 1;
                break;
            }
            if (r < 0) {
                f->error = errno;
                break;
            }
            // Set only after a read that gave bytes; until then emptyBuffer's mode 0 stands.
            f->mode = 'R';
            f->avail = static_cast<uint32_t>(r);
            f->filepos += r;
        } else {
            emptyBuffer(f);
            int64_t r = keptSysRead(f, out + got, static_cast<int64_t>(n - got));
            if (r == 0) {
                f->eof = 1;
                break;
            }
            if (r < 0) {
                f->error = errno;
                break;
            }
            got += static_cast<uint64_t>(r);
            f->filepos += r;
        }
    }
    // Only whole elements count, though the position has moved over all the bytes: size 4, count 3
    // and 10 bytes left in the file give 2.
    return static_cast<uint32_t>(got / size);
}

uint32_t hvk_BufWrite(const void* src, uint32_t size, uint32_t count, HvkBufFile* f) {
    uint64_t n = static_cast<uint64_t>(size) * count;
    if (n == 0 || f->error != 0) return 0;
    if (f->mode == 'R') {
        // The descriptor is ahead of the reader by avail: with filepos 4096 and 1000 bytes not
        // delivered, the write must start at 3096.
        int64_t pos = f->filepos - f->avail;
        if (hvk_BufSysSeek(f, pos, 0) < 0) {
            f->error = errno;
            return 0;
        }
        f->filepos = pos;
        emptyBuffer(f);
    }
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint64_t left = n;
    while (left > 0) {
        uint64_t used = static_cast<uint64_t>(f->cursor - f->buf);
        uint64_t room = f->capacity - used;
        // A buffer that is exactly full is written out only when more bytes come.
        if (room > 0) {
            uint64_t k = left < room ? left : room;
            memcpy(f->cursor, in, k);
            f->cursor += k;
            f->mode = 'W';
            in += k;
            left -= k;
            continue;
        }
        if (growOutput(f)) continue;
        int64_t w = hvk_BufSysWrite(f, f->buf, static_cast<int64_t>(used));
        if (w > 0) f->filepos += w;
        if (w != static_cast<int64_t>(used)) {
            f->error = errno != 0 ? errno : EIO;
            break;
        }
        f->cursor = f->buf;
        // A rest smaller than the buffer waits in it; a larger one goes to the file directly,
        // without a copy.
        if (left < f->capacity) {
            memcpy(f->buf, in, left);
            f->cursor += left;
            f->mode = 'W';
            left = 0;
        } else {
            useReadBuffer(f);
            int64_t d = hvk_BufSysWrite(f, in, static_cast<int64_t>(left));
            if (d < 0) {
                f->error = errno;
                break;
            }
            f->filepos += d;
            in += d;
            left -= static_cast<uint64_t>(d);
            if (left > 0) {
                f->error = -13;
                break;
            }
        }
    }
    // Counts what was taken, not what is in the file: buffered bytes can still fail at a later
    // flush or close.
    return static_cast<uint32_t>((n - left) / size);
}

int hvk_BufSeek(HvkBufFile* f, int64_t offset, int whence) {
    if (f->error != 0) return -1;
    if (f->mode == 'W' && hvk_BufFlush(f) != 0) return -1;
    if (whence == 2) {
        emptyBuffer(f);
        int64_t r = hvk_BufSysSeek(f, offset, 2);
        if (r < 0) {
            f->error = errno;
            return -1;
        }
        f->filepos = r;
        return 0;
    }
    int64_t target = offset;
    // Has to run before emptyBuffer, because the current position depends on the cursor and avail.
    if (whence == 1) target += hvk_BufTell(f);
    if (f->mode == 'R') {
        // Every byte the buffer holds, delivered or not.
        int64_t first = f->filepos - f->avail - (f->cursor - f->buf);
        // With filepos 4096, 96 bytes delivered and 4000 waiting, the buffer covers 0 to 4096. A
        // seek to 50 sets the cursor there with 4046 waiting and makes no system call.
        if (target >= first && target <= f->filepos) {
            f->cursor = f->buf + (target - first);
            f->avail = static_cast<uint32_t>(f->filepos - target);
            f->eof = 0;
            return 0;
        }
    }
    emptyBuffer(f);
    // The system position is already there.
    if (target == f->filepos) return 0;
    if (target < 0 || target > HVK_POS_MAX) {
        // A target out of range also sets error, so the record refuses transfers from then on.
        f->error = EINVAL;
        errno = EINVAL;
        return -1;
    }
    if (hvk_BufSysSeek(f, target, 0) < 0) {
        f->error = errno;
        return -1;
    }
    f->filepos = target;
    return 0;
}

int64_t hvk_BufTell(HvkBufFile* f) {
    if (f->error != 0) return -1;
    // Bytes not yet delivered are subtracted when reading. Otherwise unwritten output is added:
    // filepos 4096 with 10 bytes buffered gives 4106.
    if (f->mode == 'R') return f->filepos - f->avail;
    return f->filepos + (f->cursor - f->buf);
}

int hvk_BufEof(HvkBufFile* f) {
    // Bytes still buffered hide the end. eof is set by a read that gave nothing, so taking exactly
    // the last byte does not report it yet.
    bool drained = f->mode == 'R' ? f->avail == 0 : f->cursor == f->buf;
    return drained ? f->eof : 0;
}

// ---- file-system helpers ----------------------------------------------------------

int hvk_MakeDirs(const char* path) {
    // The answer is 0 even when a directory could not be made.
    makeDirs(path, nullptr);
    return 0;
}

int hvk_MakeDir(const char* path, mode_t mode) { return sysMkdir(path, mode); }

int hvk_RemoveDir(const char* path) { return sysRmdir(path); }

namespace {

int treeRemove(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so the link itself is removed and its target stays. A
    // path that is already gone counts as removed. Failures come back as error numbers, not as -1.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return sysUnlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return errno;
    std::vector<std::string> names;
    // The names are collected and the directory closed before anything is deleted, so deletions do
    // not disturb the listing and open directories do not add up with the depth.
    while (const dirent* e = ::readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    ::closedir(d);
    for (const std::string& n : names)
        if (int e = treeRemove(path + "/" + n)) return e;
    return sysRmdir(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

int hvk_TreeRemove(const char* path) { return treeRemove(path); }

int hvk_Access(const char* path, int mode) {
    const HvkFsHooks* h = g_hooks.load();
    return h && h->access ? h->access(path, mode) : ::access(path, mode);
}

namespace {

int openToSync(const char* path, int flags) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int syncOne(const char* path, bool dir) {
    const int fd = openToSync(path, dir ? O_DIRECTORY : 0);
    if (fd < 0) return -1;
    const HvkFsHooks* h = g_hooks.load();
    int r = h && h->fsync ? h->fsync(fd) : ::fsync(fd);
    // Kept because the close may change it and the caller reads it.
    int e = errno;
    ::close(fd);
    errno = e;
    // A file system that cannot sync a directory has nothing to make durable.
    return r == 0 || (dir && (e == EINVAL || e == ENOTSUP)) ? 0 : -1;
}

}  // namespace

int hvk_SyncPath(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return syncOne(path, false);
    // Syncs the directory's entries, not the content of its files; the chunks of a chunked file
    // need calls of their own.
    return syncOne(path, true);
}

void hvk_StartWriteback(const char* path) {
    const int fd = openToSync(path, 0);
    if (fd < 0) return;
    // The call below starts writing the file's changed pages and does not wait for them or report
    // a failure, so it cannot replace hvk_SyncPath. errno is put back for the caller.
    const int e = errno;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
    errno = e;
}

int hvk_RemoveOnce(const char* path) {
    // A plain file needs just this call; the path is examined only when it fails, as it does for a
    // directory.
    int r = sysUnlink(path);
    if (r == 0) return 0;
    int e = errno;
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = inUse(e) ? EBUSY : e;
        return r;
    }
    if (deleteChunks(path) != 0) return -1;
    // Fails when the directory holds anything besides the chunks just deleted.
    r = sysRmdir(path);
    if (r != 0 && inUse(errno)) errno = EBUSY;
    return r;
}

int hvk_RemoveFile(const char* path) {
    // Each attempt counts the chunks anew, so a retry goes on where the last one stopped.
    return withRetry([&] { return hvk_RemoveOnce(path) == 0 ? 0 : -1; },
                     [&](int i) { fprintf(stderr, "\n HVK Warning!! removing file %s ... (%d)", path, i); });
}

int hvk_RenameFile(const char* from, const char* to) {
    return withRetry(
        [&] {
            if (sysRename(from, to) == 0) return 0;
            // An existing target, refused with EEXIST by the rename, reaches the caller as EINVAL.
            int e = errno;
            // In use is retried, a refused access reported as such; any
            // other reason is one error number.
            errno = inUse(e) ? EBUSY : (e == EACCES || e == EPERM) ? EACCES : EINVAL;
            return -1;
        },
        [&](int i) { fprintf(stderr, "\n HVK Warning!! renaming %s to %s ... (%d)", from, to, i); });
}
