// Clocks and ids on POSIX.
#include "win/win_kernel.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {
// Serves ticks, counters, wall time and ids from POSIX calls, with replaceable sources for the
// tick count and process id. The setters store with release and the readers load with acquire, so
// a replacement function sees what its installer wrote beforehand.
std::atomic<uint32_t (*)(void)> g_tickSource{nullptr};
std::atomic<uint32_t (*)(void)> g_pidSource{nullptr};
}  // namespace

extern "C" uint32_t GetTickCount(void) {
    if (auto* fake = g_tickSource.load(std::memory_order_acquire)) return fake();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is made in 64 bits and only then cut, so the wrap is exact: 4294968 seconds are
    // 4294968000 ms, which gives 704.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

extern "C" int QueryPerformanceCounter(int64_t* pCount) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    *pCount = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return 1;
}

extern "C" int QueryPerformanceFrequency(int64_t* pFrequency) {
    *pFrequency = 1000000000;
    return 1;
}

extern "C" int64_t winWallClock(void) {
    int64_t now = static_cast<int64_t>(time(nullptr));
#ifdef TVX_TEST_CLOCK
    if (const char* text = getenv("XDQ_TEST_CLOCK_OFFSET")) {
        char* end = nullptr;
        errno = 0;
        const long long offset = strtoll(text, &end, 10);
        // The offset counts only if the whole text is a number in range: "604800" adds a week,
        // "12x" adds nothing. errno is cleared first because strtoll leaves it alone on success.
        if (end != text && *end == '\0' && errno == 0) now += offset;
    }
#endif
    return now;
}

extern "C" uint32_t GetCurrentThreadId(void) { return static_cast<uint32_t>(syscall(SYS_gettid)); }

extern "C" uint32_t GetCurrentProcessId(void) {
    if (auto* fake = g_pidSource.load(std::memory_order_acquire)) return fake();
    return static_cast<uint32_t>(getpid());
}

extern "C" void winSetTickCountSource(uint32_t (*pfu)(void)) {
    g_tickSource.store(pfu, std::memory_order_release);
}
extern "C" void winSetProcessIdSource(uint32_t (*pfu)(void)) {
    g_pidSource.store(pfu, std::memory_order_release);
}
