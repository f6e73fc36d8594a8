// Names, shared memory, events and mutexes, id strings and latches, in one
// process and between processes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/own_instance.h"
#include "tests/support/scratch_dir.h"
#include "tvxsync.h"
#include "tvxsync_implement.h"
#include "win/win_wait.h"

namespace {

// The using declarations let the tests call setId and setIdString directly on a memory object.
class KeyedMemory : public TvxSharedMemory {
public:
    explicit KeyedMemory(const char* name, TvxMemoryType type = TVX_SHM_PLAIN)
        : TvxSharedMemory(name, type) {}
    using TvxSharedMemory::setId;
    using TvxSharedMemory::setIdString;
};

class Sync : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tvxtest::useOwnInstance("SYNC"); }
    // These names are visible system-wide, so the process id keeps parallel runs apart and the
    // counter keeps names within one run apart. In process 4711 the first call with "mem" gives
    // "mem4711_1"; the counter is shared by all the tests of the suite.
    std::string unique(const char* stem) {
        static int n = 0;
        return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++n);
    }
};

TEST_F(Sync, NamesTakeSlashesAndThePrefix) {
    TvxSharedMemory m("a\\b", TVX_SHM_PLAIN);
    EXPECT_STREQ(m.ivName, "a/b");
    EXPECT_STREQ(m.ivImplement->ivKernelName, "Global\\a/b");
    EXPECT_EQ(TvxSxmImplement::newNameExtension(nullptr), nullptr);

    // The prefix choice is process-wide, so it is switched back on below. Otherwise later tests in
    // this process would build their kernel names without it. The returned name is a new[] array
    // that the caller deletes.
    TvxSxmImplement::testDecidePrefix(false);
    char* bare = TvxSxmImplement::newNameExtension("/tmp/x");
    EXPECT_STREQ(bare, "/tmp/x");
    delete[] bare;
    TvxSxmImplement::testDecidePrefix(true);

    WIN_SECURITY_DESCRIPTOR d{};
    SECURITY_ATTRIBUTES sa{0, &d, FALSE};
    ASSERT_TRUE(TvxSxmImplement::getGlobalSecurity(&sa));
    // The mode gives others no access at all and the group both read and write. Attributes without
    // a descriptor leave nothing to fill in, so the last call returns false.
    EXPECT_EQ(d.mode & 0007u, 0u);
    EXPECT_EQ(d.mode & 0060u, 0060u);
    SECURITY_ATTRIBUTES none{0, nullptr, FALSE};
    EXPECT_FALSE(TvxSxmImplement::getGlobalSecurity(&none));
}

TEST_F(Sync, MemoryReachesAnotherProcessByNameKeyAndIdString) {
    const std::string name = unique("mem");
    TvxSharedMemory m(name.c_str(), TVX_SHM_PLAIN);
    m.create(4096);
    ASSERT_EQ(m.ivErrorState, 0u);
    // This pointer looks straight into the shared block, so it shows what a child writes without
    // any reopening.
    auto* text = static_cast<char*>(m.ivStartAddress);

    strcpy(text, "by name");
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"shm", "name", name});
        EXPECT_EQ(c.line(), "read by name");
        EXPECT_EQ(c.wait(), 0);
    }
    // The child has overwritten the text with its own. The check comes after wait(), when the
    // child has surely finished writing.
    EXPECT_STREQ(text, "child");

    const std::string key = m.getIdString();
    // A key is one type letter in front of the name: "U" for a plain memory, "M" for a file-mapped
    // one.
    EXPECT_EQ(key, "U" + name);
    strcpy(text, "by key");
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"shm", "key", key});
        EXPECT_EQ(c.line(), "read by key");
        EXPECT_EQ(c.wait(), 0);
    }

    TvxShmIdentifier id(&m);
    const std::string idString = id.getIdString();
    const std::string digits = std::to_string(m.ivId);
    // An id string is the decimal id, the name, the marker, then the lengths of the id's digits
    // and of the name in upper-case hexadecimal. With id 1234 and name "/tmp/abc" the tail is
    // "48": four digits, eight characters.
    char tail[16];
    snprintf(tail, sizeof tail, "%zX%zX", digits.size(), name.size());
    EXPECT_EQ(idString, digits + name + "XSYHZM" + tail);
    strcpy(text, "by id string");
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"shm", "id", idString});
        EXPECT_EQ(c.line(), "read by id string");
        EXPECT_EQ(c.wait(), 0);
    }
    EXPECT_STREQ(text, "child");

    // Another process cannot create it again.
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"shm-create", name});
        // The child prints its state in decimal, so 0x8007 is expected as "state 32775".
        EXPECT_EQ(c.line(), "state " + std::to_string(0x8007));
    }
    m.close();
    EXPECT_EQ(m.ivErrorState, 0u);
    // Closing is not idempotent: once the memory is detached, a further close reports 0x8001.
    m.close();
    EXPECT_EQ(m.ivErrorState, 0x8001u);
}

TEST_F(Sync, DetachedMemoryAndIdStringStates) {
    KeyedMemory m(unique("det").c_str());
    // The memory was never created or opened, so there is no id to pass on. The memory reports
    // 0x8001 itself, while the identifier built on it has its own code, 0xA004.
    EXPECT_EQ(m.getIdString(), nullptr);
    EXPECT_EQ(m.ivErrorState, 0x8001u);
    TvxShmIdentifier id(&m);
    EXPECT_EQ(id.getIdString(), nullptr);
    EXPECT_EQ(id.ivError, 0xA004u);

    // An attached memory refuses a second id after taking the new name.
    m.create(64);
    ASSERT_EQ(m.ivErrorState, 0u);
    TvxShmIdentifier attached(&m);
    // The tail 2A splits the text into the two digits "77" and the ten characters "/tmp/other".
    // The text parses, so the error is 0xA003 and not the 0xA001 of a malformed one, and the name
    // has changed although the call returns 1.
    EXPECT_EQ(attached.setIdString("77/tmp/otherXSYHZM2A"), 1u);
    EXPECT_EQ(attached.ivError, 0xA003u);
    EXPECT_STREQ(m.ivName, "/tmp/other");
    m.close();

    // Unnamed memories get "TVX" and eight upper-case hexadecimal digits.
    TvxSharedMemory first(TVX_SHM_PLAIN), second(TVX_SHM_PLAIN);
    ASSERT_EQ(first.ivErrorState, 0u);
    EXPECT_EQ(strlen(first.ivName), 11u);
    EXPECT_EQ(strspn(first.ivName + 3, "0123456789ABCDEF"), 8u);
    EXPECT_STRNE(first.ivName, second.ivName);

    // A "U" key keeps a file-mapped memory file-mapped.
    KeyedMemory mapped("x", TVX_SHM_MAPPED);
    mapped.setIdString("Uother");
    EXPECT_TRUE(mapped.ivFileMapped);
    EXPECT_STREQ(mapped.ivName, "other");
    // A key with nothing after its type letter holds no name and is refused with 0x8002.
    mapped.setIdString("U");
    EXPECT_EQ(mapped.ivErrorState, 0x8002u);
}

TEST_F(Sync, IdStringsParseByTheFirstMarkerAndHexLengths) {
    struct Case {
        const char* text;
        uint32_t result;
        uint32_t error;
        const char* name;
        uint32_t id;
    };
    // The two lengths after the marker must match what stands before it. In "110" the first 1 is
    // the digit count and hexadecimal 10 means a name of 16 characters; in "A1" ten digits are
    // followed by a name of one. A name length of 0, or of 4 where only three characters stand, is
    // refused.
    const Case cases[] = {
        {"1234/tmp/abcXSYHZM48", 0, 0, "/tmp/abc", 1234},
        {"5abcdefghijklmnopXSYHZM110", 0, 0, "abcdefghijklmnop", 5},
        {"4294967295nXSYHZMA1", 0, 0, "n", 4294967295u},
        {"1aXSYHZMbXSYHZM19", 1, 0xA001, nullptr, 0},  // marker inside the name
        {"1abc", 1, 0xA001, nullptr, 0},
        {"", 1, 0xA001, nullptr, 0},
        {"1abcXSYHZM10", 1, 0xA001, nullptr, 0},
        {"1abcXSYHZM14", 1, 0xA001, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TvxSemaphoreEvent event("placeholder");
        TvxSemIdentifier id(&event);
        EXPECT_EQ(id.setIdString(c.text), c.result);
        EXPECT_EQ(id.ivError, c.error);
        if (c.name == nullptr) continue;
        EXPECT_STREQ(event.ivName, c.name);
        EXPECT_EQ(event.ivHandle, c.id);
        // The identifier builds the same text back.
        EXPECT_STREQ(id.getIdString(), c.text);
        // The number came from the text and not from an opened event, so it is cleared before the
        // object goes out of scope.
        event.ivHandle = 0;
    }
    // Without an object to describe, the identifier is in error from its construction on.
    TvxShmIdentifier none(nullptr);
    EXPECT_EQ(none.ivError, 0xA001u);
}

TEST_F(Sync, FileMappedMemoryKeepsItsFileAndData) {
    const tvxtest::ScratchDir dir("tvxsync");
    ASSERT_TRUE(dir.made());
    const std::string path = dir.file("cache");
    {
        TvxSharedMemory m(path.c_str(), TVX_SHM_MAPPED);
        m.create(8192);
        ASSERT_EQ(m.ivErrorState, 0u);
        EXPECT_EQ(m.getIdString(), "M" + path);
        strcpy(static_cast<char*>(m.ivStartAddress), "kept");
        m.close();
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8192);

    TvxSharedMemory again(path.c_str(), TVX_SHM_MAPPED);
    // Creating over an existing file fails, and the unchanged size of 8192 shows that the refused
    // call did not cut the file to 16 bytes. The open that follows takes its size from the file,
    // not from the refused request.
    again.create(16);
    EXPECT_EQ(again.ivErrorState, 0x8002u);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 8192);
    again.open();
    ASSERT_EQ(again.ivErrorState, 0u);
    EXPECT_EQ(again.ivSize, 8192u);
    EXPECT_STREQ(static_cast<char*>(again.ivStartAddress), "kept");
    again.close();
}

// A fake clock: every sleep advances it at once.
uint64_t gFakeNow = 0;
// The callbacks ignore their pointer argument and keep the time in gFakeNow, so a test sets that
// variable before it waits.
WinWaitClock fakeClock() {
    return WinWaitClock{[](void*) { return gFakeNow; }, [](void*, uint32_t ms) { gFakeNow += ms; }, nullptr};
}

TEST_F(Sync, EventsSignalAcrossProcessesAndTimeOut) {
    const std::string name = unique("evt");
    TvxSemaphoreEvent event(name.c_str());
    event.create();
    ASSERT_EQ(event.ivErrorState, 0u);
    EXPECT_TRUE(event.isReset());
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"event-post", name});
        EXPECT_EQ(c.line(), "posted 0");
    }
    event.wait(0);
    EXPECT_EQ(event.ivErrorState, 0u);
    // A successful wait does not consume the signal. The event stays set until reset() is called,
    // so this second wait succeeds as well.
    event.wait(5);  // still set
    EXPECT_EQ(event.ivErrorState, 0u);
    event.reset();
    EXPECT_TRUE(event.isReset());

    const WinWaitClock clock = fakeClock();
    winSetWaitClock(&clock);
    // The timeout is given in seconds and the clock runs in milliseconds: starting at 1000, a wait
    // of 5 ends at 1000 + 5 * 1000 = 6000 with 0x9007, and the test spends no real time on it.
    gFakeNow = 1000;
    event.wait(5);
    winSetWaitClock(nullptr);
    EXPECT_EQ(event.ivErrorState, 0x9007u);
    EXPECT_EQ(gFakeNow, 6000u);

    // A second create reports no failure and reaches the same event.
    TvxSemaphoreEvent same(name.c_str());
    same.create();
    EXPECT_EQ(same.ivErrorState, 0u);
    same.post();
    EXPECT_FALSE(event.isReset());
    same.close();

    TvxSemaphoreEvent never(unique("never").c_str());
    never.close();
    EXPECT_EQ(never.ivErrorState, 0x9001u);
    TvxSemaphoreEvent unnamed;
    EXPECT_EQ(unnamed.ivErrorState, 0u);
    EXPECT_EQ(strncmp(unnamed.ivName, "/", 1), 0);
    TvxSemaphoreEvent empty("");
    EXPECT_EQ(empty.ivErrorState, 0x9002u);
    event.close();
}

TEST_F(Sync, AnotherProcessesHandleIsNeverUsed) {
    const std::string name = unique("foreign");
    TvxSemaphoreEvent event(name.c_str());
    event.create();
    TvxSemaphoreEvent other(name.c_str());
    // Only the number is handed over, and setId accepts it without an error. The calls after it
    // must not act on the event behind that number, even though it is a live handle in this very
    // process.
    other.setId(event.ivHandle);  // a value, as from another process's id string
    EXPECT_EQ(other.ivErrorState, 0u);
    other.post();
    EXPECT_TRUE(event.isReset());
    other.wait(0);
    EXPECT_EQ(other.ivErrorState, 0x9001u);
    other.close();
    EXPECT_EQ(other.ivErrorState, 0x9001u);
    event.post();
    EXPECT_FALSE(event.isReset());  // still open: the other object closed nothing
    event.close();

    TvxSemaphoreMutex mutex(unique("fmutex").c_str());
    mutex.setId(12345);
    mutex.request(1);
    EXPECT_EQ(mutex.ivErrorState, 0x9001u);
    mutex.setId(1);
    EXPECT_EQ(mutex.ivErrorState, 0x9001u);
}

TEST_F(Sync, MutexOfAKilledOwnerIsTakenOver) {
    const std::string name = unique("mtx");
    TvxSemaphoreMutex mutex(name.c_str());
    mutex.create();
    ASSERT_EQ(mutex.ivErrorState, 0u);
    EXPECT_FALSE(mutex.isLocked());
    // isLocked() has to take a free mutex to find out that it is free. A probe that kept it would
    // spoil the calls that follow.
    EXPECT_FALSE(mutex.isLocked());  // the probe gave its ownership back
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"mutex-hold", name});
        ASSERT_EQ(c.line(), "held 0");
        EXPECT_TRUE(mutex.isLocked());
        const WinWaitClock clock = fakeClock();
        winSetWaitClock(&clock);
        gFakeNow = 0;
        // The living child keeps the mutex, so the request runs into its timeout on the fake
        // clock.
        mutex.request(2);
        winSetWaitClock(nullptr);
        EXPECT_EQ(mutex.ivErrorState, 0x9007u);
        c.killHard();
    }
    // The child was killed without releasing. A request with no waiting time must still succeed,
    // and it reports plain success, not a special state for the abandoned mutex.
    mutex.request(0);
    EXPECT_EQ(mutex.ivErrorState, 0u);
    mutex.release();
    mutex.close();
}

TEST_F(Sync, LatchWaitsForItsHolderAndRecoversADeadOne) {
    const std::string name = unique("latch");
    TvxSharedMemory m(name.c_str(), TVX_SHM_PLAIN);
    m.create(4096);
    ASSERT_EQ(m.ivErrorState, 0u);
    auto* record = static_cast<TvxLatchMem*>(m.ivStartAddress);
    // The word directly behind the latch record carries test data between the processes. It is
    // volatile because this process and the children share it.
    auto* flag = reinterpret_cast<volatile uint32_t*>(record + 1);

    TvxLatch latch(record);
    EXPECT_TRUE(latch.requestExclusive(30));
    // Building another latch object on the same record clears a leftover guard word but must not
    // touch the latch itself: a non-zero low byte of latchWord means that it is still held.
    record->guardWord = 5;
    TvxLatch second(record);
    EXPECT_EQ(record->guardWord, 0u);
    EXPECT_NE(record->latchWord & 0xFFu, 0u);
    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"latch-request", name});
        ASSERT_EQ(c.line(), "waiting");
        *flag = 7;
        // The flag is written before the release, because the waiting child may take the latch at
        // once and report the value it finds.
        latch.releaseExclusive();
        EXPECT_EQ(c.line(), "got 7");
        EXPECT_EQ(c.wait(), 0);
    }
    EXPECT_EQ(record->latchWord & 0xFFu, 0u);

    {
        tvxtest::ChildProcess c(TVX_SYNC_CHILD, {"latch-hold", name});
        ASSERT_EQ(c.line(), "held");
        c.killHard();
    }
    // A killed holder leaves its mark in the record. The next request has to notice that the
    // holder is gone and take the latch over.
    EXPECT_NE(record->latchWord & 0xFFu, 0u);
    EXPECT_TRUE(latch.requestExclusive());
    EXPECT_TRUE(latch.ivExclusive);
    latch.releaseExclusive();

    // Recovery inside the wait: the holder dies while we wait.
    {
        tvxtest::ChildProcess holder(TVX_SYNC_CHILD, {"latch-hold", name});
        // Reading "held" first makes sure that the waiter starts while the latch is taken, so that
        // it really has to outlast its holder.
        ASSERT_EQ(holder.line(), "held");
        tvxtest::ChildProcess waiter(TVX_SYNC_CHILD, {"latch-request", name});
        ASSERT_EQ(waiter.line(), "waiting");
        *flag = 9;
        holder.killHard();
        EXPECT_EQ(waiter.line(), "got 9");
    }

    TvxLatch none(nullptr);
    EXPECT_EQ(none.ivErrorState, 0x6008u);
    m.close();
}

}  // namespace
