#include "cnet_seams.h"

#include <errno.h>

#include <atomic>

namespace {

std::atomic<void (*)(uint32_t)> g_sleep{nullptr};
std::atomic<time_t (*)()> g_now{nullptr};

}  // namespace

void cnet_SetSeams(const CnetSeams* seams) {
    g_sleep.store(seams != nullptr ? seams->sleepMs : nullptr);
    g_now.store(seams != nullptr ? seams->now : nullptr);
}

void cnet_SleepMs(uint32_t ms) {
    if (auto fn = g_sleep.load()) return fn(ms);
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

time_t cnet_Now() {
    if (auto fn = g_now.load()) return fn();
    return time(nullptr);
}
