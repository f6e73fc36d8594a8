// The lock word of a cached document: readers and writers of several
// processes on one signed 32-bit word in shared memory, changed only by
// compare-and-exchange (the encoding is in tvxcache.h).
//
// Transitions (n readers, 1 <= n <= 65534):
//   0             reader arrives -> 0x80001       writer reserves -> 0x40000
//   0x80000 + n   reader arrives -> n + 1         reader leaves -> n - 1 (0 after the last)
//                 writer arrives -> 0xC0000 + n
//   0xC0000 + n   reader leaves  -> n - 1; the last hands over: 0x40000
//                 writer cancels -> 0x80000 + n
//   0x40000       writer starts  -> 0x20000       writer cancels -> 0
//   0x20000       writer ends    -> 0
// A reader meeting 0x2, 0x4 or 0xC is refused; a second writer waits until
// the word is 0 and reserves it.
//
// A latch holder ends its latch by replacing the latched value, in either
// form a latched shared word can take meanwhile (0x8FFFF or 0xCFFFF), or by
// restoring the word it latched under the mode the word has now.
#include <sched.h>

#include <atomic>
#include <chrono>

#include "tvxcache.h"

namespace {

constexpr int32_t kCount = 0xFFFF;  // count field; all ones: latched
constexpr int32_t kModeMask = 0xF0000;
constexpr int32_t kShared = 0x80000;
constexpr int32_t kSharedWaiting = 0xC0000;
constexpr int32_t kGranted = 0x40000;
constexpr int32_t kExclusive = 0x20000;
constexpr int32_t kMaxReaders = 0xFFFE;
constexpr int32_t kLatchedShared = kShared | kCount;
constexpr int32_t kLatchedWaiting = kSharedWaiting | kCount;

std::atomic<uint32_t> cvWaitLimit{TvxCacheLock::cvDefaultWaitLimit};
std::atomic<TvxCacheLock::WaitClock> cvWaitClock{nullptr};

int32_t countOf(int32_t w) { return w & kCount; }
int32_t modeOf(int32_t w) { return w & kModeMask; }
int32_t latchedOf(int32_t w) { return modeOf(w) | kCount; }

std::atomic_ref<int32_t> atomicWord(volatile int32_t* word) {
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(word));
}

int32_t read(volatile int32_t* word) { return atomicWord(word).load(std::memory_order_relaxed); }

bool exchange(volatile int32_t* word, int32_t expected, int32_t desired) {
    return atomicWord(word).compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
}

uint64_t now() {
    if (TvxCacheLock::WaitClock clock = cvWaitClock.load()) return clock();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The pause between two failed attempts: every other one yields the
// processor, the others run a short busy delay. pause() is false once the
// wait limit has passed since the first pause; the clock is read only
// while waiting.
class Backoff {
public:
    bool pause() {
        const uint64_t t = now();
        if (ivAttempt == 1)
            ivDeadline = t + uint64_t{cvWaitLimit.load()} * 1000000u;
        else if (t >= ivDeadline)
            return false;
        if ((ivAttempt & 1) != 0 && (ivDelay & 0xFFFF) != 0) {
            sched_yield();
        } else {
            for (uint32_t i = 0; i < 20; ++i) ivDelay = ivDelay + ivAttempt * i + 5;
        }
        ++ivAttempt;
        return true;
    }

private:
    uint32_t ivAttempt = 1;
    volatile uint32_t ivDelay = 0;
    uint64_t ivDeadline = 0;
};

// Repeats the exchange until it succeeds: false after the wait limit.
bool waitFor(volatile int32_t* word, int32_t expected, int32_t desired) {
    Backoff backoff;
    while (!exchange(word, expected, desired))
        if (!backoff.pause()) return false;
    return true;
}

// Latches the word; w is the word as it was. False when another latch
// stayed for the wait limit.
bool latch(volatile int32_t* word, int32_t& w) {
    Backoff backoff;
    for (;;) {
        w = read(word);
        if (countOf(w) != kCount && exchange(word, w, latchedOf(w))) return true;
        if (!backoff.pause()) return false;
    }
}

// Ends a latch by giving the word back its value w, under whatever mode the
// word has now (a writer may have marked it, a cancel unmarked it).
void restore(volatile int32_t* word, int32_t w) {
    if (exchange(word, latchedOf(w), w)) return;
    for (;;) {
        const int32_t current = read(word);
        if (exchange(word, current, modeOf(current) | countOf(w))) return;
    }
}

// Ends the latch of a shared word: asShared when the word is still 0x8FFFF,
// asWaiting when a writer has marked it 0xCFFFF.
void settle(volatile int32_t* word, int32_t asShared, int32_t asWaiting) {
    while (!exchange(word, kLatchedShared, asShared) && !exchange(word, kLatchedWaiting, asWaiting)) {
    }
}

}  // namespace

void TvxCacheLock::setWaitLimit(uint32_t milliseconds) { cvWaitLimit.store(milliseconds); }

void TvxCacheLock::setWaitClock(WaitClock clock) { cvWaitClock.store(clock); }

uint32_t TvxCacheLock::requestShared(volatile int32_t* word) {
    if (exchange(word, 0, kShared + 1)) return 0;
    const int32_t c = countOf(read(word));
    if (c < kMaxReaders && exchange(word, kShared + c, kShared + c + 1)) return 0;
    int32_t w = 0;
    if (!latch(word, w)) return 1;
    const int32_t n = countOf(w);
    if (n < kMaxReaders && (modeOf(w) == kShared || w == 0)) {
        // A writer may mark the latched word meanwhile; the reader then
        // loses, and the restore keeps the mark.
        if (exchange(word, latchedOf(w), kShared + n + 1)) return 0;
    }
    restore(word, w);
    return 1;
}

uint32_t TvxCacheLock::releaseShared(volatile int32_t* word) {
    if (exchange(word, kShared + 1, 0)) return 0;
    int32_t w = 0;
    if (!latch(word, w)) return 1;
    const int32_t n = countOf(w);
    if ((modeOf(w) != kShared && modeOf(w) != kSharedWaiting) || n == 0) {
        restore(word, w);
        return 1;
    }
    if (n == 1)
        settle(word, 0, kGranted);
    else
        settle(word, kShared + n - 1, kSharedWaiting + n - 1);
    return 0;
}

uint32_t TvxCacheLock::requestExclusive(volatile int32_t* word) {
    if (exchange(word, 0, kGranted)) return 0;
    const int32_t c = countOf(read(word));
    if (c != 0 && exchange(word, kShared + c, kSharedWaiting + c)) return 0;
    int32_t w = 0;
    if (!latch(word, w)) return 1;
    const int32_t n = countOf(w);
    if (w == 0 || w == kExclusive || w == kGranted || modeOf(w) == kSharedWaiting) {
        // Another writer is at work, granted or waiting: wait until it is done.
        restore(word, w);
        return waitFor(word, 0, kGranted) ? 0 : 1;
    }
    if (modeOf(w) == kShared && n != 0) {
        if (exchange(word, kLatchedShared, kSharedWaiting + n)) return 0;
        // Another writer marked the word meanwhile.
        restore(word, kSharedWaiting + n);
        return waitFor(word, 0, kGranted) ? 0 : 1;
    }
    restore(word, w);
    return 1;
}

uint32_t TvxCacheLock::waitExclusive(volatile int32_t* word) {
    if (exchange(word, kGranted, kExclusive)) return 0;
    int32_t w = 0;
    if (!latch(word, w)) return 1;
    if (w != kGranted && modeOf(w) != kSharedWaiting) {
        restore(word, w);
        return 1;
    }
    restore(word, w);
    if (waitFor(word, kGranted, kExclusive)) return 0;
    // The readers did not leave in time: the word goes back to them.
    cancelExclusive(word);
    return 1;
}

void TvxCacheLock::releaseExclusive(volatile int32_t* word) {
    // A reader that tests the held word latches it (0x2FFFF) and puts it
    // back: one exchange alone would lose the release to it.
    Backoff backoff;
    while (!exchange(word, kExclusive, 0)) {
        const int32_t w = read(word);
        if (w == kExclusive) continue;
        if (w != (kExclusive | kCount) || !backoff.pause()) return;
    }
}

void TvxCacheLock::cancelExclusive(volatile int32_t* word) {
    if (exchange(word, kGranted, 0)) return;
    const int32_t c = countOf(read(word));
    if (c != 0 && exchange(word, kSharedWaiting + c, kShared + c)) return;
    int32_t w = 0;
    if (!latch(word, w)) return;
    const int32_t n = countOf(w);
    if (modeOf(w) == kSharedWaiting)
        settle(word, n != 0 ? kShared + n : 0, n != 0 ? kShared + n : 0);
    else if (modeOf(w) == kGranted)
        exchange(word, latchedOf(w), 0);  // a latched grant takes no mark
    else
        restore(word, w);
}
