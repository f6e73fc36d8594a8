/* The clock and random seams; see hvkseam.h. */
#include "hvkseam.h"

#include <sys/random.h>

#include <atomic>

namespace {

std::atomic<time_t (*)(void)> g_clock{nullptr};
std::atomic<uint32_t (*)(void)> g_random{nullptr};

}  // namespace

void hvk_SetClock(time_t (*c)(void)) { g_clock.store(c); }

int64_t hvk_Now() {
    time_t (*c)(void) = g_clock.load();
    return c ? static_cast<int64_t>(c()) : static_cast<int64_t>(time(nullptr));
}

void hvk_SetRandomSource(uint32_t (*src)(void)) { g_random.store(src); }

uint32_t hvk_Random() {
    uint32_t (*src)(void) = g_random.load();
    if (src != nullptr) return src();
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
        // Never without entropy on Linux; keep a name anyway.
        static std::atomic<uint32_t> fallback{0x9e3779b9u};
        v = fallback.fetch_add(0x6d2b79f5u) ^ static_cast<uint32_t>(time(nullptr));
    }
    return v;
}
