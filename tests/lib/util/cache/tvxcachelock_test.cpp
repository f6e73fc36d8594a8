// The lock word of a cached document: its transitions one call at a time,
// a writer waiting for another, writers giving up on holders that died, and
// processes and threads at work on one word in shared memory.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/lib/lm/lm_process_util.h"
#include "tvxcache.h"

namespace {

enum class Call { RequestShared, ReleaseShared, RequestExclusive, WaitExclusive, ReleaseExclusive, Cancel };

// The call's result; 0 for the two calls that return nothing.
uint32_t run(TvxCacheLock& lock, Call call, volatile int32_t* word) {
    switch (call) {
        case Call::RequestShared:
            return lock.requestShared(word);
        case Call::ReleaseShared:
            return lock.releaseShared(word);
        case Call::RequestExclusive:
            return lock.requestExclusive(word);
        case Call::WaitExclusive:
            return lock.waitExclusive(word);
        case Call::ReleaseExclusive:
            lock.releaseExclusive(word);
            return 0;
        case Call::Cancel:
            lock.cancelExclusive(word);
            return 0;
    }
    return 99;
}

const char* nameOf(Call call) {
    static const char* const names[] = {"requestShared", "releaseShared",    "requestExclusive",
                                        "waitExclusive", "releaseExclusive", "cancelExclusive"};
    return names[static_cast<int>(call)];
}

// Wait clocks: one that stands still and one that moves a millisecond a
// reading; both count their readings, which only a waiting writer makes.
std::atomic<uint64_t> clockReadings{0};
uint64_t stoppedClock() {
    ++clockReadings;
    return 0;
}
uint64_t fastClock() { return ++clockReadings * 1000000u; }

class CacheLockTest : public ::testing::Test {
protected:
    void SetUp() override { clockReadings = 0; }
    void TearDown() override {
        TvxCacheLock::setWaitLimit(TvxCacheLock::cvDefaultWaitLimit);
        TvxCacheLock::setWaitClock(nullptr);
    }

    TvxCacheLock lock;
    volatile int32_t word = 0;
};

struct Step {
    Call call;
    uint32_t result;
    int32_t after;
};

TEST_F(CacheLockTest, ReadersThenAWriterWalkTheWordThroughItsModes) {
    const Step steps[] = {
        {Call::RequestShared, 0, 0x80001},
        {Call::ReleaseShared, 0, 0},
        {Call::RequestShared, 0, 0x80001},
        {Call::RequestShared, 0, 0x80002},
        {Call::RequestShared, 0, 0x80003},
        {Call::RequestExclusive, 0, 0xC0003},  // the writer waits for three readers
        {Call::RequestShared, 1, 0xC0003},     // and keeps a fourth out
        {Call::ReleaseShared, 0, 0xC0002},
        {Call::ReleaseShared, 0, 0xC0001},
        {Call::ReleaseShared, 0, 0x40000},  // the last reader hands over
        {Call::WaitExclusive, 0, 0x20000},
        {Call::RequestShared, 1, 0x20000},
        {Call::ReleaseExclusive, 0, 0},
        {Call::RequestExclusive, 0, 0x40000},  // nobody there: reserved at once
        {Call::RequestShared, 1, 0x40000},
        {Call::Cancel, 0, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(run(lock, s.call, &word), s.result) << "step " << i << " " << nameOf(s.call);
        EXPECT_EQ(word, s.after) << "step " << i << " " << nameOf(s.call);
        ++i;
    }
}

TEST_F(CacheLockTest, EachCallFromEachWord) {
    struct Case {
        int32_t from;
        Call call;
        uint32_t result;
        int32_t to;
    };
    const Case cases[] = {
        {0x80005, Call::RequestShared, 0, 0x80006},
        {0x8FFFD, Call::RequestShared, 0, 0x8FFFE},
        {0x8FFFE, Call::RequestShared, 1, 0x8FFFE},  // 65534 readers: the count is full
        {0x80005, Call::ReleaseShared, 0, 0x80004},
        {0, Call::ReleaseShared, 1, 0},
        {0x20000, Call::ReleaseShared, 1, 0x20000},
        {0x40000, Call::ReleaseShared, 1, 0x40000},
        {0x80002, Call::RequestExclusive, 0, 0xC0002},
        {0x80000, Call::RequestExclusive, 1, 0x80000},  // no operation makes this word
        {0, Call::WaitExclusive, 1, 0},                 // not requested
        {0x20000, Call::WaitExclusive, 1, 0x20000},
        {0x80001, Call::WaitExclusive, 1, 0x80001},
        {0x80001, Call::ReleaseExclusive, 0, 0x80001},
        {0x40000, Call::ReleaseExclusive, 0, 0x40000},
        {0xC0002, Call::Cancel, 0, 0x80002},
        {0x40000, Call::Cancel, 0, 0},
        {0x20000, Call::Cancel, 0, 0x20000},
        {0x80003, Call::Cancel, 0, 0x80003},
    };
    for (const Case& c : cases) {
        word = c.from;
        EXPECT_EQ(run(lock, c.call, &word), c.result) << nameOf(c.call) << " on " << std::hex << c.from;
        EXPECT_EQ(word, c.to) << nameOf(c.call) << " on " << std::hex << c.from;
    }
}

TEST_F(CacheLockTest, ASecondWriterWaitsForTheFirstThenReserves) {
    TvxCacheLock::setWaitClock(stoppedClock);
    word = 0x20000;
    std::atomic<bool> done{false};
    uint32_t result = 99;
    std::thread second([&] {
        result = lock.requestExclusive(&word);
        done = true;
    });
    // It reads the wait clock only once it waits.
    EXPECT_TRUE(lmproc::eventually([] { return clockReadings > 3; }));
    EXPECT_FALSE(done);
    EXPECT_EQ(word, 0x20000);
    lock.releaseExclusive(&word);
    second.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(word, 0x40000);
}

// A word in memory that forked children share with this process.
class SharedBlock {
public:
    explicit SharedBlock(size_t size) : size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : p;
    }
    ~SharedBlock() {
        if (base_ != nullptr) munmap(base_, size_);
    }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    template <typename T>
    T* as() const {
        return static_cast<T*>(base_);
    }

private:
    void* base_;
    size_t size_;
};

// The exit code of a child, or 128 + its signal.
int reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CacheLockTest, AWriterGivesUpOnAReaderThatWasKilled) {
    SharedBlock block(sizeof(int32_t));
    ASSERT_NE(block.as<int32_t>(), nullptr);
    volatile int32_t* shared = block.as<int32_t>();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        TvxCacheLock own;
        const char answer = own.requestShared(shared) == 0 ? 'h' : 'f';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'h');
    kill(reader, SIGKILL);
    EXPECT_EQ(reap(reader), 128 + SIGKILL);
    ASSERT_EQ(*shared, 0x80001);

    TvxCacheLock::setWaitClock(fastClock);
    TvxCacheLock::setWaitLimit(50);
    EXPECT_EQ(lock.requestExclusive(shared), 0u);
    EXPECT_EQ(*shared, 0xC0001);
    EXPECT_EQ(lock.waitExclusive(shared), 1u);
    EXPECT_GE(clockReadings, 50u);
    // The writer took back its mark: readers come in again.
    EXPECT_EQ(*shared, 0x80001);
    EXPECT_EQ(lock.requestShared(shared), 0u);
    EXPECT_EQ(*shared, 0x80002);
}

TEST_F(CacheLockTest, WritersAndLatchesGiveUpOnWordsLeftByTheDead) {
    TvxCacheLock::setWaitClock(fastClock);
    TvxCacheLock::setWaitLimit(20);
    struct Case {
        int32_t left;
        Call call;
    };
    const Case cases[] = {
        {0x20000, Call::RequestExclusive},  // a writer died at work
        {0x40000, Call::RequestExclusive},  // ... after its grant
        {0xC0001, Call::RequestExclusive},  // ... while it waited for a reader
        {0x8FFFF, Call::RequestShared},     // a reader died holding the latch
        {0x8FFFF, Call::ReleaseShared},    {0x0FFFF, Call::RequestExclusive},
    };
    for (const Case& c : cases) {
        clockReadings = 0;
        word = c.left;
        EXPECT_EQ(run(lock, c.call, &word), 1u) << nameOf(c.call) << " on " << std::hex << c.left;
        EXPECT_EQ(word, c.left) << nameOf(c.call) << " on " << std::hex << c.left;
        EXPECT_GE(clockReadings, 20u) << nameOf(c.call) << " on " << std::hex << c.left;
    }
}

// What the word guards in the stress case: a writer sets every copy to the
// next value, so a reader that sees copies differ has met a writer.
struct Guarded {
    int32_t word;
    uint32_t padding;
    uint64_t value;
    uint64_t copies[6];
};

// One thread of a stress process: every third round writes, the others
// read (retrying until the word admits them). The exit code's bits.
constexpr int kTorn = 1, kWriterRefused = 2, kReleaseRefused = 4;
constexpr int kRounds = 3000;

int stressRounds(Guarded* g) {
    TvxCacheLock lock;
    int faults = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round % 3 == 0) {
            if (lock.requestExclusive(&g->word) != 0 || lock.waitExclusive(&g->word) != 0) {
                faults |= kWriterRefused;
                continue;
            }
            const uint64_t next = g->value + 1;
            for (uint64_t& c : g->copies) c = next;
            g->value = next;
            lock.releaseExclusive(&g->word);
            continue;
        }
        while (lock.requestShared(&g->word) != 0) sched_yield();
        for (uint64_t c : g->copies)
            if (c != g->value) faults |= kTorn;
        if (lock.releaseShared(&g->word) != 0) faults |= kReleaseRefused;
    }
    return faults;
}

TEST_F(CacheLockTest, FourProcessesOfTwoThreadsNeverSeeATornValue) {
    constexpr int kProcesses = 4, kThreads = 2;
    SharedBlock block(sizeof(Guarded));
    Guarded* g = block.as<Guarded>();
    ASSERT_NE(g, nullptr);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<int> faults{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) threads.emplace_back([&] { faults |= stressRounds(g); });
            for (auto& t : threads) t.join();
            _exit(faults);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) EXPECT_EQ(reap(pid), 0);
    const uint64_t writesPerThread = (kRounds + 2) / 3;
    EXPECT_EQ(g->value, writesPerThread * kProcesses * kThreads);
    EXPECT_EQ(g->word, 0);
}

}  // namespace
