/* The engine's worker threads: how one starts, and how its failure reaches
 * the thread that waits for it.
 *
 * The engine runs inside the caller's process, whose signals are the
 * caller's business: a worker starts with every signal blocked
 * (hvk_ThreadStart), so that no signal is ever delivered to it. The mask is
 * changed on the starting thread around the start alone (HvkSignalBlock),
 * the new thread inheriting it.
 *
 * A worker never reports a failure itself. Its first failure, or what it
 * threw made into a status as an export's frame makes it
 * (hvk_StatusFromCaught), is kept in its latch (HvkFailureLatch); the
 * thread that waits for the worker (at a settle, a finish) reports it into
 * its own status where that holds none. The first failure wins: later ones
 * are of later work and are dropped. One thread records into a latch at a
 * time, and the waiting thread reads it only after the worker's work is
 * handed back, so the latch takes no lock. */
#ifndef HVKTHREAD_H
#define HVKTHREAD_H

#include <signal.h>

#include <atomic>
#include <thread>
#include <utility>

#include "hvkapi.h"

/* Blocks a signal (0: every signal) for the calling thread while it lives,
 * and puts the mask back as it found it. */
class HvkSignalBlock {
public:
    explicit HvkSignalBlock(int sig = 0);
    ~HvkSignalBlock();
    HvkSignalBlock(const HvkSignalBlock&) = delete;
    HvkSignalBlock& operator=(const HvkSignalBlock&) = delete;
    /* Whether sig was blocked already before. */
    bool hadBlocked(int sig) const { return sigismember(&m_old, sig) == 1; }

private:
    sigset_t m_old;
};

/* Starts t running fn with every signal blocked; false, with t untouched,
 * when no thread can be had. */
template <class Fn>
bool hvk_ThreadStart(std::thread& t, Fn&& fn) noexcept {
    HvkSignalBlock all;
    try {
        t = std::thread(std::forward<Fn>(fn));
    } catch (...) {
        return false;
    }
    return true;
}

/* A worker's first failure, kept for the thread that waits for it. */
class HvkFailureLatch {
public:
    bool failed() const { return m_state.load(std::memory_order_acquire) != 0; }
    /* Keeps st when it is a failure and none is kept. */
    void record(const HvkStatus& st);
    /* Inside a catch block: keeps what was thrown, as a status. */
    void recordCaught() noexcept;
    /* The failure kept into st where st holds none; whether one is kept. */
    bool reportInto(HvkStatus* st) const;
    /* Forgets the failure kept. */
    void clear();
    /* A worker's step: unless a failure is kept, work(status) on a cleared
     * status, its failure, or what it threw, kept. */
    template <class Work>
    void attempt(Work&& work) {
        if (failed()) return;
        HvkStatus st{};
        try {
            work(&st);
        } catch (...) {
            recordCaught();
        }
        record(st);
    }

private:
    std::atomic<int> m_state{0}; /* 0 none, 1 being kept, 2 kept */
    HvkStatus m_status{};
};

#endif
