/*
 * Keeps an inotify and epoll pair for one open and tells whether it still matches the disk.
 * start() drops any earlier watch, registers the directory and paths, and reads the generation
 * word only after that. stands() compares the word first and goes on to the queued events when no
 * word is held or the last look is old enough. A false answer leaves the watch in place; start(),
 * drop() or the destructor ends it.
 */
#include "hvkwatch.h"

#include <string.h>
#include <time.h>

#include "hvkgen.h"
#include "hvkidesc.h"
#include "watch/watch_core.h"

namespace {

std::atomic<const HvkWatchHooks*> g_hooks{nullptr};

tvxwatch::Calls calls() {
    const HvkWatchHooks* h = g_hooks.load();
    if (h == nullptr) return {nullptr, nullptr, nullptr};
    return {h->init, h->read, h->ready};
}

// The coarse clock is read without a system call.
int64_t lookClock() {
    const HvkWatchHooks* h = g_hooks.load();
    if (h != nullptr && h->clock != nullptr) return h->clock();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

bool HvkHeldWatch::start(const char* dir, const char* name, const char* const* paths, int32_t count,
                         uint64_t dev, uint64_t ino) {
    drop();
    char journal[HVK_IDX_PATH + 8];
    hvk_MoveJournalPath(dir, name, journal, sizeof journal);
    const char* slash = strrchr(journal, '/');
    name_ = name;
    // Events name the bare entry, so the directory part is cut off.
    journal_ = slash != nullptr ? slash + 1 : journal;
    const tvxwatch::Calls c = calls();
    if (!tvxwatch::open(c, fd_, ep_)) return false;
    bool ok = tvxwatch::watchDirectory(fd_, dir, 0, [&](int wd, bool last) {
        // The callback's last directory is the index's own; events on its ancestors carry other
        // descriptors and count without a name test.
        if (last) dirWd_ = wd;
        return true;
    });
    for (int32_t i = 0; ok && i < count; ++i) ok = tvxwatch::watchEntry(fd_, paths[i], 0) >= 0;
    if (!ok) {
        drop();
        return false;
    }
    // Read once watched: a writer that began since shows in the word, one
    // that ended before in the stamps the caller tests next.
    gen_ = ino != 0 ? hvk_GenWordOf(dir, name, dev, ino) : nullptr;
    if (gen_ != nullptr) {
        genSeen_ = gen_->load(std::memory_order_acquire);
        if (!hvk_GenSettled(genSeen_)) gen_ = nullptr;
    }
    lookedAt_ = lookClock();
    return true;
}

bool HvkHeldWatch::counts(int wd, uint32_t mask, const char* entry, size_t len) const {
    // Only named entries of the index directory are filtered; lost events and nameless ones count.
    if (wd != dirWd_ || (mask & tvxwatch::kLost) || len == 0) return true;
    return name_.compare(0, std::string::npos, entry, len) == 0 ||
           journal_.compare(0, std::string::npos, entry, len) == 0;
}

bool HvkHeldWatch::stands() {
    if (fd_ < 0) return false;
    if (gen_ != nullptr) {
        if (gen_->load(std::memory_order_acquire) != genSeen_) return false;
        const int64_t now = lookClock();
        // After a look at 5 ms, a call at 6 ms returns here and one at 7 ms asks the kernel.
        if (now - lookedAt_ < HVK_WATCH_LOOK_NS) return true;
        lookedAt_ = now;
    }
    return kernelStands();
}

// Events that do not count are drained; one that does ends the test.
bool HvkHeldWatch::kernelStands() {
    const tvxwatch::Calls c = calls();
    const int ready = tvxwatch::queued(c, ep_);
    // Zero means nothing is queued and the open stands; a negative answer is a failed test and
    // counts as a change.
    if (ready <= 0) return ready == 0;
    return tvxwatch::drain(c, fd_, [&](int wd, uint32_t mask, const char* entry, size_t len) {
               return !counts(wd, mask, entry, len);
           }) == tvxwatch::Drained::empty;
}

void HvkHeldWatch::drop() {
    tvxwatch::close(fd_, ep_);
    dirWd_ = -1;
    gen_ = nullptr;
}

void hvk_HeldWatchSetHooks(const HvkWatchHooks* hooks) { g_hooks.store(hooks); }
