// The engine's worker threads: a worker starts with every signal blocked
// and leaves its starter's mask alone, and its first failure (or what it
// threw, as an export's frame would make it) reaches the waiting thread's
// status where that holds none.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/hvkstatus.h"
#include "engine/core/hvkthread.h"

namespace {

sigset_t maskNow() {
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return now;
}

bool blockedNow(int sig) {
    const sigset_t now = maskNow();
    return sigismember(&now, sig) == 1;
}

HvkStatus failure(int32_t rc, int32_t code) {
    HvkStatus st{};
    st.retcode = rc;
    st.errcode = code;
    return st;
}

// Each step done to the latch in turn by a worker thread.
using Step = std::function<void(HvkFailureLatch&)>;

Step recorded(int32_t rc, int32_t code) {
    return [=](HvkFailureLatch& l) { l.record(failure(rc, code)); };
}

// A worker's step through the latch: fails with (rc, code), or throws.
Step attempted(int32_t rc, int32_t code) {
    return [=](HvkFailureLatch& l) {
        l.attempt([=](HvkStatus* st) {
            st->retcode = rc;
            st->errcode = code;
        });
    };
}

Step attemptThrowing() {
    return [](HvkFailureLatch& l) { l.attempt([](HvkStatus*) { throw std::bad_alloc(); }); };
}

template <class E>
Step thrown(E e) {
    return [=](HvkFailureLatch& l) {
        try {
            throw e;
        } catch (...) {
            l.recordCaught();
        }
    };
}

}  // namespace

TEST(WorkerThread, StartsWithEverySignalBlockedAndLeavesTheStartersMask) {
    HvkSignalBlock usr1(SIGUSR1);  // the starter's own mask, kept as it is
    const sigset_t before = maskNow();
    sigset_t inside;
    sigemptyset(&inside);
    std::thread t;
    ASSERT_TRUE(hvk_ThreadStart(t, [&inside] { inside = maskNow(); }));
    t.join();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR2, SIGXFSZ, SIGPIPE, SIGCHLD, SIGALRM})
        EXPECT_EQ(1, sigismember(&inside, sig)) << sig;
    const sigset_t after = maskNow();
    for (int sig = 1; sig < NSIG; ++sig)
        EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << sig;
    EXPECT_EQ(1, sigismember(&after, SIGUSR1));
    EXPECT_EQ(0, sigismember(&after, SIGUSR2));
}

TEST(WorkerThread, ASignalBlockNestsAndTellsWhetherItWasBlockedBefore) {
    ASSERT_FALSE(blockedNow(SIGUSR2));
    {
        HvkSignalBlock outer(SIGUSR2);
        EXPECT_FALSE(outer.hadBlocked(SIGUSR2));
        EXPECT_TRUE(blockedNow(SIGUSR2));
        {
            HvkSignalBlock inner(SIGUSR2);
            EXPECT_TRUE(inner.hadBlocked(SIGUSR2));
        }
        EXPECT_TRUE(blockedNow(SIGUSR2));
    }
    EXPECT_FALSE(blockedNow(SIGUSR2));
}

// What a worker's steps leave for the thread that joins it: the first
// failure, a throw made into the status an export's frame makes of it; a
// success records nothing; a failure the waiting thread holds already
// stays; a cleared latch takes the next failure.
TEST(WorkerThread, TheFirstFailureReachesTheWaitingThread) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        HvkStatus held;    // the waiting thread's status before the report
        int32_t latched;   // the return code the latch keeps (0: none)
        int32_t rc, code;  // what the waiting thread's status holds after
    };
    const Step clear = [](HvkFailureLatch& l) { l.clear(); };
    const Case cases[] = {
        {"nothing", {}, {}, 0, 0, 0},
        {"a success", {recorded(0, 5)}, {}, 0, 0, 0},
        {"one failure", {recorded(4, 44)}, {}, 4, 4, 44},
        {"the first of two", {recorded(4, 44), recorded(5, 55)}, {}, 4, 4, 44},
        {"an engine exception", {thrown(CHvkException(7, 77))}, {}, 7, 7, 77},
        {"memory", {thrown(std::bad_alloc())}, {}, HVK_RC_MEMORY, HVK_RC_MEMORY, 3200},
        {"a length", {thrown(std::length_error("n"))}, {}, HVK_RC_PARAM, HVK_RC_PARAM, 3201},
        {"anything else", {thrown(42)}, {}, HVK_RC_UNEXPECTED, HVK_RC_UNEXPECTED, 3202},
        {"a throw after a failure", {recorded(4, 44), thrown(std::bad_alloc())}, {}, 4, 4, 44},
        {"the waiter's own failure first", {recorded(4, 44)}, failure(9, 99), 4, 9, 99},
        {"cleared, then another", {recorded(4, 44), clear, recorded(5, 55)}, {}, 5, 5, 55},
        {"cleared alone", {recorded(4, 44), clear}, {}, 0, 0, 0},
        {"an attempt that succeeds", {attempted(0, 0)}, {}, 0, 0, 0},
        {"an attempt that fails", {attempted(4, 44)}, {}, 4, 4, 44},
        {"an attempt that throws", {attemptThrowing()}, {}, HVK_RC_MEMORY, HVK_RC_MEMORY, 3200},
        {"an attempt after a failure", {attempted(4, 44), attempted(5, 55)}, {}, 4, 4, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HvkFailureLatch latch;
        std::thread t;
        ASSERT_TRUE(hvk_ThreadStart(t, [&] {
            for (const Step& s : c.steps) s(latch);
        }));
        t.join();
        HvkStatus st = c.held;
        EXPECT_EQ(c.latched != 0, latch.failed());
        EXPECT_EQ(c.latched != 0, latch.reportInto(&st));
        EXPECT_EQ(c.rc, st.retcode);
        EXPECT_EQ(c.code, st.errcode);
        // A report keeps the failure for the next one.
        HvkStatus again{};
        latch.reportInto(&again);
        EXPECT_EQ(c.latched, again.retcode);
    }
}

// Once a failure is kept, a worker's next steps do no work.
TEST(WorkerThread, NoAttemptRunsAfterAFailure) {
    HvkFailureLatch latch;
    int runs = 0;
    auto step = [&](int32_t rc) {
        latch.attempt([&](HvkStatus* st) {
            ++runs;
            st->retcode = rc;
        });
    };
    step(0);
    step(0);
    EXPECT_EQ(2, runs);
    step(6);
    step(0);
    step(7);
    EXPECT_EQ(3, runs);
    HvkStatus st{};
    EXPECT_TRUE(latch.reportInto(&st));
    EXPECT_EQ(6, st.retcode);
}
