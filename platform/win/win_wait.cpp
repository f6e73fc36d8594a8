// WaitForSingleObject over the handle table.
#include "win/win_wait.h"

#include <time.h>

#include <atomic>

#include "win/win_handle_table.h"

namespace {
std::atomic<const WinWaitClock*> g_clock{nullptr};
// Holds the clock's functions and context by value, so the caller's struct need not outlive the
// call; what context points to must.
WinWaitClock g_clockCopy;
std::atomic<WinCancelTest> g_cancel{nullptr};

// The longest a cancellable wait blocks between two asks of the test.
constexpr int64_t kCancelSliceNs = 50 * 1000000LL;

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Sets the last error for time-outs only; for WAIT_FAILED the code set earlier stays.
uint32_t finish(uint32_t result) {
    if (result == WAIT_TIMEOUT) SetLastError(ERROR_TIMEOUT);
    return result;
}

uint32_t cancelled() {
    SetLastError(ERROR_CANCELLED);
    return WAIT_FAILED;
}

// A wait until deadlineNs (-1: none) in slices, asking the test between them.
uint32_t blockCancellable(tvxwin::KernelObject& object, int64_t deadlineNs, WinCancelTest test) {
    for (;;) {
        if (test() != 0) return cancelled();
        const int64_t sliceEnd = monotonicNs() + kCancelSliceNs;
        // The final slice is cut to the deadline. A wait of 120 ms blocks until about 50, 100 and
        // 120 ms; a time-out of the first two only leads to the next ask, that of the last ends
        // the wait.
        const bool last = deadlineNs >= 0 && deadlineNs <= sliceEnd;
        const uint32_t r = object.block(last ? deadlineNs : sliceEnd);
        if (r != WAIT_TIMEOUT || last) return finish(r);
    }
}
}  // namespace

extern "C" void winSetCancelTest(WinCancelTest test) { g_cancel.store(test, std::memory_order_release); }

extern "C" WinCancelTest winGetCancelTest(void) { return g_cancel.load(std::memory_order_acquire); }

extern "C" void winSetWaitClock(const WinWaitClock* clock) {
    if (clock) {
        g_clockCopy = *clock;
        // The copy is filled before the pointer is released, so a waiter that loads the pointer
        // sees a complete clock.
        g_clock.store(&g_clockCopy, std::memory_order_release);
    } else {
        g_clock.store(nullptr, std::memory_order_release);
    }
}

extern "C" uint32_t WaitForSingleObject(HANDLE h, uint32_t milliseconds) {
    auto object = tvxwin::lookupHandle(h);
    if (!object) return WAIT_FAILED;
    // A zero time-out returns before the cancel test and the clock are looked at.
    if (milliseconds == 0) return finish(object->poll());
    const WinCancelTest test = winGetCancelTest();
    if (milliseconds == INFINITE)
        return test != nullptr ? blockCancellable(*object, -1, test) : finish(object->block(-1));
    if (const WinWaitClock* clock = g_clock.load(std::memory_order_acquire)) {
        const uint64_t start = clock->nowMs(clock->context);
        for (;;) {
            uint32_t r = object->poll();
            // No finish() here, because the result is not a time-out.
            if (r != WAIT_TIMEOUT) return r;
            if (test != nullptr && test() != 0) return cancelled();
            const uint64_t elapsed = clock->nowMs(clock->context) - start;
            if (elapsed >= milliseconds) return finish(WAIT_TIMEOUT);
            // The sleep may end early: the loop polls again and asks only for what is left.
            clock->sleepMs(clock->context, static_cast<uint32_t>(milliseconds - elapsed));
        }
    }
    // Widened before multiplying; in 32 bits, anything above 4294 ms would overflow.
    const int64_t deadline = monotonicNs() + static_cast<int64_t>(milliseconds) * 1000000;
    return test != nullptr ? blockCancellable(*object, deadline, test) : finish(object->block(deadline));
}
