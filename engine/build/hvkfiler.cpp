/* The creation run's filer (see hvkfiler.h).
 *
 * One run is out at a time: a hand waits for the filer to finish the run
 * before, so the caller fills its next buffer while the filer files the
 * last. Either side waiting spins a little first, since the other's turn is
 * short, and then sleeps; a side wakes the other only when it sleeps. */
#include "hvkfiler.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "hvkstatus.h"
#include "hvkthread.h"

namespace {

std::atomic<int32_t> g_choice{0};

constexpr int32_t kSpins = 4000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

struct HvkFiler {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    // Runs handed and runs filed; the filer has settled when they are equal.
    std::atomic<uint32_t> handed{0};
    std::atomic<uint32_t> filed{0};
    std::atomic<bool> filerSleeps{false};
    std::atomic<bool> callerSleeps{false};
    std::atomic<bool> stop{false};  // set before handed moves on

    // The run out (written by the caller before handed moves on).
    HvkWorkArea* wa = nullptr;
    const uint8_t* at = nullptr;
    int32_t n = 0;

    // The filer's first failure since the last settle; the runs handed
    // after it are not filed.
    HvkFailureLatch failure;

    void run();
    void waitFiled();
};

namespace {

/* Waits until ready() holds: spins, then sleeps on f's condition with
 * sleeps set, so that the other side knows to wake it. */
template <typename Ready>
void waitFor(HvkFiler* f, std::atomic<bool>& sleeps, Ready ready) {
    for (int32_t i = 0; i < kSpins; ++i) {
        if (ready()) return;
        pause();
    }
    std::unique_lock<std::mutex> lock(f->mutex);
    sleeps.store(true);
    f->wake.wait(lock, ready);
    sleeps.store(false);
}

void wakeIf(HvkFiler* f, const std::atomic<bool>& sleeps) {
    if (!sleeps.load()) return;
    std::lock_guard<std::mutex> lock(f->mutex);
    f->wake.notify_all();
}

}  // namespace

void HvkFiler::run() {
    uint32_t seen = 0;
    for (;;) {
        waitFor(this, filerSleeps, [&] { return handed.load() != seen; });
        if (stop.load()) return;
        failure.attempt([this](HvkStatus* st) { hvk_PattFilePrepared(wa, at, n, st); });
        ++seen;
        filed.store(seen);
        wakeIf(this, callerSleeps);
    }
}

void HvkFiler::waitFiled() {
    const uint32_t h = handed.load(std::memory_order_relaxed);
    waitFor(this, callerSleeps, [&] { return filed.load() == h; });
}

HvkFiler* hvk_FilerOf(HvkWorkArea* wa) {
    if (wa->filer != nullptr || wa->filer_none) return wa->filer;
    const int32_t choice = g_choice.load();
    if (choice == 1 || (choice == 0 && hvk_Processors() < 2)) {
        wa->filer_none = 1;
        return nullptr;
    }
    auto* f = new (std::nothrow) HvkFiler;
    if (f == nullptr) {
        wa->filer_none = 1;
        return nullptr;
    }
    if (!hvk_ThreadStart(f->thread, [f] { f->run(); })) {
        delete f;
        wa->filer_none = 1;
        return nullptr;
    }
    wa->filer = f;
    return f;
}

void hvk_FilerHand(HvkFiler* f, HvkWorkArea* wa, const uint8_t* at, int32_t n, HvkStatus* status) {
    if (status->retcode != 0) return;
    f->waitFiled();
    f->wa = wa;
    f->at = at;
    f->n = n;
    f->handed.fetch_add(1);
    wakeIf(f, f->filerSleeps);
}

void hvk_FilerWait(HvkFiler* f) { f->waitFiled(); }

void hvk_FilerSettle(HvkFiler* f, HvkStatus* status) {
    f->waitFiled();
    f->failure.reportInto(status);
    f->failure.clear();
}

void hvk_FilerFree(HvkFiler* f) {
    if (f == nullptr) return;
    f->waitFiled();
    f->stop.store(true);
    f->handed.fetch_add(1);
    wakeIf(f, f->filerSleeps);
    f->thread.join();
    delete f;
}

int32_t hvk_Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int32_t>(n) : 1;
}

void hvk_FilerSetThreads(int32_t choice) { g_choice.store(choice); }
