// WaitForSingleObject over the handle table.
#include "win/win_wait.h"

#include <time.h>

#include <atomic>

#include "win/win_handle_table.h"

namespace {
std::atomic<const WinWaitClock*> g_clock{nullptr};
WinWaitClock g_clockCopy;

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint32_t finish(uint32_t result) {
    if (result == WAIT_TIMEOUT) SetLastError(ERROR_TIMEOUT);
    return result;
}
}  // namespace

extern "C" void winSetWaitClock(const WinWaitClock* clock) {
    if (clock) {
        g_clockCopy = *clock;
        g_clock.store(&g_clockCopy, std::memory_order_release);
    } else {
        g_clock.store(nullptr, std::memory_order_release);
    }
}

extern "C" uint32_t WaitForSingleObject(HANDLE h, uint32_t milliseconds) {
    auto object = tvxwin::lookupHandle(h);
    if (!object) return WAIT_FAILED;
    if (milliseconds == 0) return finish(object->poll());
    if (milliseconds == INFINITE) return finish(object->block(-1));
    if (const WinWaitClock* clock = g_clock.load(std::memory_order_acquire)) {
        const uint64_t start = clock->nowMs(clock->context);
        for (;;) {
            uint32_t r = object->poll();
            if (r != WAIT_TIMEOUT) return r;
            const uint64_t elapsed = clock->nowMs(clock->context) - start;
            if (elapsed >= milliseconds) return finish(WAIT_TIMEOUT);
            clock->sleepMs(clock->context, static_cast<uint32_t>(milliseconds - elapsed));
        }
    }
    return finish(object->block(monotonicNs() + static_cast<int64_t>(milliseconds) * 1000000));
}
