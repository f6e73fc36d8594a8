/*
 * Gives the engine its sleep, clock, sorter limits and step hook: each accessor loads its own
 * global pointer and falls back to a default when that is null.
 */
#include "cnet_seams.h"

#include <errno.h>

#include <atomic>

namespace {

std::atomic<void (*)(uint32_t)> g_sleep{nullptr};
std::atomic<time_t (*)()> g_now{nullptr};
std::atomic<const CnetSorterLimits*> g_sorter{nullptr};
std::atomic<int (*)(int)> g_step{nullptr};

}  // namespace

void cnet_SetSeams(const CnetSeams* seams) {
    g_sleep.store(seams != nullptr ? seams->sleepMs : nullptr);
    g_now.store(seams != nullptr ? seams->now : nullptr);
    g_sorter.store(seams != nullptr ? seams->sorter : nullptr);
    g_step.store(seams != nullptr ? seams->step : nullptr);
}

void cnet_SleepMs(uint32_t ms) {
    if (auto fn = g_sleep.load()) return fn(ms);
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept rest back into ts, so a wait broken by a signal goes on with
    // what is left; 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

time_t cnet_Now() {
    if (auto fn = g_now.load()) return fn();
    return time(nullptr);
}

CnetSorterLimits cnet_SorterLimits() {
    if (const CnetSorterLimits* l = g_sorter.load()) return *l;
    return CnetSorterLimits{4096, 65536, 65536, 1048576};
}

int cnet_Step(int step) {
    if (auto fn = g_step.load()) return fn(step);
    return 0;
}
