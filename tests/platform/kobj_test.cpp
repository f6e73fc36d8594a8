// Named kernel objects between processes: namespace, lifetime, events,
// mutexes, latches, atomic words and file-backed shared memory.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/host_kobj.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "win/win_filehandle.h"
#include "win/win_handle_table.h"
#include "win/win_namespace.h"
#include "win/win_process.h"

namespace {

using tvxtest::ChildProcess;

std::vector<std::string> namespaceFiles() {
    std::vector<std::string> names;
    if (DIR* d = opendir(tvxwin::namespaceDirectory().c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0 &&
                strcmp(e->d_name, ".lock") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Every test runs in an instance namespace of its own and must leave it
// empty: no object outlives its handles.
class KernelObjects : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        instance_ = "TKOBJ" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        setenv("XDQINSTANCE", instance_.c_str(), 1);
        handlesBefore_ = tvxwin::openHandleCount();
        ASSERT_EQ(0, hostInitSecurityAttributes(15, 2, &sa_));
    }
    void TearDown() override {
        EXPECT_EQ(handlesBefore_, tvxwin::openHandleCount());
        EXPECT_TRUE(namespaceFiles().empty());
        const std::string dir = tvxwin::namespaceDirectory();
        for (const auto& f : namespaceFiles()) unlink((dir + "/" + f).c_str());
        unlink((dir + "/.lock").c_str());
        rmdir(dir.c_str());
    }
    HANDLE createMap(const char* name, uint32_t size) {
        return hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa_, PAGE_READWRITE, 0, size, name);
    }
    std::string instance_;
    uint32_t handlesBefore_ = 0;
    SECURITY_ATTRIBUTES sa_{};
};

TEST_F(KernelObjects, NamesMapInjectivelyAndPrefixesSelectTheNamespace) {
    EXPECT_EQ("n-a%2Fb", tvxwin::namedObjectLeaf("Global\\a/b"));
    EXPECT_EQ("n-C%3A%2Fx.y", tvxwin::namedObjectLeaf("C:/x.y"));
    // Names whose escaped forms could meet if the escape were not injective.
    const char* names[] = {"Global\\a/b",  "Global\\a%2Fb", "Global\\a:b", "Global\\a.b",
                           "Global\\a\\b", "Global\\..",    "Global\\A/B"};
    std::vector<HANDLE> handles;
    for (const char* n : names) {
        HANDLE h = hostCreateEvent(&sa_, TRUE, FALSE, n);
        ASSERT_NE(nullptr, h) << n;
        EXPECT_EQ(ERROR_SUCCESS, GetLastError()) << n;
        handles.push_back(h);
    }
    // "Global\", "Local\" and no prefix name one object.
    HANDLE same1 = hostCreateEvent(&sa_, TRUE, FALSE, "a/b");
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    HANDLE same2 = hostOpenEvent(EVENT_ALL_ACCESS, FALSE, "Local\\a/b");
    ASSERT_NE(nullptr, same2);
    // Long names (hashed file names) stay distinct and keep their full name.
    std::string longA(3000, 'x'), longB = longA;
    longA += "/1";
    longB += "/2";
    HANDLE la = createMap(("Global\\" + longA).c_str(), 4096);
    ASSERT_NE(nullptr, la);
    HANDLE lb = createMap(("Global\\" + longB).c_str(), 4096);
    ASSERT_NE(nullptr, lb);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    HANDLE la2 = hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, ("Global\\" + longA).c_str());
    ASSERT_NE(nullptr, la2);
    auto* pa = static_cast<char*>(MapViewOfFile(la, FILE_MAP_WRITE, 0, 0, 0));
    auto* pa2 = static_cast<char*>(MapViewOfFile(la2, FILE_MAP_READ, 0, 0, 0));
    auto* pb = static_cast<char*>(MapViewOfFile(lb, FILE_MAP_READ, 0, 0, 0));
    pa[0] = 'A';
    EXPECT_EQ('A', pa2[0]);
    EXPECT_EQ(0, pb[0]);
    for (void* p : {static_cast<void*>(pa), static_cast<void*>(pa2), static_cast<void*>(pb)})
        EXPECT_TRUE(UnmapViewOfFile(p));
    // Another instance has a namespace of its own.
    const std::string mine = instance_;
    setenv("XDQINSTANCE", (mine + "_other").c_str(), 1);
    EXPECT_EQ(nullptr, hostOpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\a/b"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    rmdir(tvxwin::namespaceDirectory().c_str());
    setenv("XDQINSTANCE", mine.c_str(), 1);
    // One namespace for all kinds: a mapping's name is no event's.
    EXPECT_EQ(nullptr, hostCreateEvent(&sa_, TRUE, FALSE, ("Global\\" + longA).c_str()));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(nullptr, hostOpenMutex(MUTEX_ALL_ACCESS, FALSE, "Global\\a/b"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    for (HANDLE h : handles) EXPECT_TRUE(CloseHandle(h));
    for (HANDLE h : {same1, same2, la, lb, la2}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(la));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(KernelObjects, AccessIsOwnerOnlyOrOwnerAndGroupNeverOthers) {
    SECURITY_ATTRIBUTES owner{};
    ASSERT_EQ(0, hostInitSecurityAttributes(15, 1, &owner));
    EXPECT_NE(0, hostInitSecurityAttributes(15, 3, &owner));
    EXPECT_NE(0, hostInitSecurityAttributes(0, 2, &owner));
    EXPECT_NE(0, hostInitSecurityAttributes(15, 2, nullptr));
    ASSERT_EQ(0, hostInitSecurityAttributes(15, 1, &owner));
    const mode_t oldMask = umask(0);  // the creator's umask must not widen or narrow the modes
    HANDLE g = hostCreateMutex(&sa_, FALSE, "Global\\group");
    HANDLE o = hostCreateMutex(&owner, FALSE, "Global\\owner");
    HANDLE d = hostCreateEvent(nullptr, TRUE, FALSE, "Global\\default");
    umask(oldMask);
    ASSERT_TRUE(g && o && d);
    const std::string dir = tvxwin::namespaceDirectory();
    auto modeOf = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(0, stat((dir + "/" + tvxwin::namedObjectLeaf(name)).c_str(), &st)) << name;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(0660u, modeOf("Global\\group"));
    EXPECT_EQ(0600u, modeOf("Global\\owner"));
    EXPECT_EQ(0600u, modeOf("Global\\default"));
    struct stat st {};
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    EXPECT_EQ(02770u, st.st_mode & 07777);
    for (HANDLE h : {g, o, d}) CloseHandle(h);

    // A namespace directory that others may write is refused.
    const std::string mine = instance_;
    setenv("XDQINSTANCE", (mine + "_ww").c_str(), 1);
    const std::string bad = tvxwin::namespaceDirectory();
    ASSERT_EQ(0, mkdir(bad.c_str(), 0700));
    ASSERT_EQ(0, chmod(bad.c_str(), 0777));
    EXPECT_EQ(nullptr, hostCreateEvent(&sa_, TRUE, FALSE, "Global\\x"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    rmdir(bad.c_str());
    setenv("XDQINSTANCE", mine.c_str(), 1);
}

TEST_F(KernelObjects, ObjectLivesWhileAHandleOrViewIsOpen) {
    HANDLE m = createMap("Global\\life", 8192);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, p[8191]);  // new memory is zero
    p[0] = 7;
    ASSERT_TRUE(CloseHandle(m));
    // The view still holds the mapping.
    HANDLE again = hostOpenFileMapping(FILE_MAP_READ, FALSE, "Global\\life");
    ASSERT_NE(nullptr, again);
    auto* q = static_cast<unsigned char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(7, q[0]);
    // A read-only handle gives no write view; views stay within the mapping.
    EXPECT_EQ(nullptr, MapViewOfFile(again, FILE_MAP_WRITE, 0, 0, 0));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(nullptr, MapViewOfFile(again, FILE_MAP_READ, 0, 0, 8193));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(nullptr, MapViewOfFile(again, FILE_MAP_READ, 0, 4096, 0));
    EXPECT_EQ(ERROR_MAPPED_ALIGNMENT, GetLastError());
    EXPECT_TRUE(UnmapViewOfFile(p));
    EXPECT_TRUE(UnmapViewOfFile(q));
    EXPECT_FALSE(UnmapViewOfFile(q));
    EXPECT_EQ(ERROR_INVALID_ADDRESS, GetLastError());
    CloseHandle(again);
    // Last handle and view gone: so is the object; a create makes a new one.
    EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_READ, FALSE, "Global\\life"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    m = createMap("Global\\life", 4096);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    EXPECT_EQ(0, p[0]);
    UnmapViewOfFile(p);
    CloseHandle(m);
    // Bad arguments.
    EXPECT_EQ(nullptr, createMap("Global\\zero", 0));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(nullptr, hostOpenEvent(EVENT_ALL_ACCESS, FALSE, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(KernelObjects, LifetimeAndAlreadyExistedAcrossProcesses) {
    ChildProcess holder(TVX_KOBJ_HELPER, {"hold-map", "Global\\shared", "4096", "42"});
    ASSERT_EQ("ready created", holder.line());
    // A second creator gets the same object and is told so.
    HANDLE m = createMap("Global\\shared", 4096);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(42, p[100]);
    {
        ChildProcess second(TVX_KOBJ_HELPER, {"hold-map", "Global\\shared", "4096", "43"});
        EXPECT_EQ("ready existed", second.line());
        second.closeInput();
        EXPECT_EQ(0, second.wait());
    }
    EXPECT_EQ(43, p[100]);
    // The creator ends; our handle keeps the object.
    holder.closeInput();
    EXPECT_EQ(0, holder.wait());
    {
        ChildProcess reader(TVX_KOBJ_HELPER, {"read-map", "Global\\shared"});
        EXPECT_EQ("byte 43", reader.line());
        EXPECT_EQ(0, reader.wait());
    }
    UnmapViewOfFile(p);
    CloseHandle(m);
    // Our last handle closed: another process no longer finds it.
    ChildProcess reader(TVX_KOBJ_HELPER, {"read-map", "Global\\shared"});
    EXPECT_EQ("error open 2", reader.line());
    EXPECT_EQ(1, reader.wait());
}

TEST_F(KernelObjects, KilledOwnersObjectsAreDetectedAndReplaced) {
    ChildProcess mapOwner(TVX_KOBJ_HELPER, {"hold-map", "Global\\XDQEXT_IS_MEM", "2048", "9"});
    ChildProcess eventOwner(TVX_KOBJ_HELPER, {"hold-event", "Global\\XDQEXT_IS_EVENT_REQ"});
    ChildProcess mutexOwner(TVX_KOBJ_HELPER, {"hold-mutex", "Global\\XDQEXT_IS_MUTEX"});
    ASSERT_EQ("ready created", mapOwner.line());
    ASSERT_EQ("ready", eventOwner.line());
    ASSERT_EQ("ready", mutexOwner.line());
    EXPECT_EQ(3u, namespaceFiles().size());
    for (ChildProcess* c : {&mapOwner, &eventOwner, &mutexOwner}) {
        c->killHard();
        EXPECT_EQ(128 + SIGKILL, c->wait());
    }
    // Their objects are left in the namespace but must not look alive.
    EXPECT_EQ(3u, namespaceFiles().size());
    EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\XDQEXT_IS_MEM"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, hostOpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\XDQEXT_IS_EVENT_REQ"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    // The first open of this process removed every object nobody held.
    EXPECT_EQ(0u, namespaceFiles().size());
    // A create replaces the dead object with a new one.
    HANDLE mx = hostCreateMutex(&sa_, FALSE, "Global\\XDQEXT_IS_MUTEX");
    ASSERT_NE(nullptr, mx);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mx, 0));  // new, so not abandoned
    EXPECT_TRUE(ReleaseMutex(mx));
    HANDLE m = createMap("Global\\XDQEXT_IS_MEM", 2048);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    EXPECT_EQ(0, p[0]);
    UnmapViewOfFile(p);
    CloseHandle(m);
    CloseHandle(mx);
}

// Objects whose names nobody opens again (a process id in them) go with
// the next process that looks into the namespace; so does what a process
// held when it ended without letting go.
TEST_F(KernelObjects, ObjectsOfEndedProcessesGoWithTheNextProcessThatLooks) {
    {
        ChildProcess killed(TVX_KOBJ_HELPER, {"hold-event", "Global\\REQ_killed"});
        ASSERT_EQ("ready", killed.line());
        killed.killHard();
        EXPECT_EQ(128 + SIGKILL, killed.wait());
    }
    EXPECT_EQ((std::vector<std::string>{"n-REQ_killed"}), namespaceFiles());
    ChildProcess next(TVX_KOBJ_HELPER, {"hold-event", "Global\\other"});
    ASSERT_EQ("ready", next.line());
    EXPECT_EQ((std::vector<std::string>{"n-other"}), namespaceFiles());
    next.closeInput();
    EXPECT_EQ(0, next.wait());
}

TEST_F(KernelObjects, AProcessThatEndsLetsGoOfWhatItHolds) {
    HANDLE mine = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\kept");
    ASSERT_NE(nullptr, mine);
    {
        ChildProcess left(TVX_KOBJ_HELPER, {"leave", "Global\\left"});
        ASSERT_EQ("ready", left.line());
        EXPECT_EQ(0, left.wait());
    }
    EXPECT_EQ((std::vector<std::string>{"n-kept"}), namespaceFiles());
    // What another process still holds stays.
    {
        ChildProcess left(TVX_KOBJ_HELPER, {"leave", "Global\\kept"});
        ASSERT_EQ("ready", left.line());
        EXPECT_EQ(0, left.wait());
    }
    EXPECT_EQ((std::vector<std::string>{"n-kept"}), namespaceFiles());
    CloseHandle(mine);
}

// A namespace directory goes with the last object of the process that made
// it; one that another made (the kit makes an instance's) stays. Processes
// that make and let go of objects in a directory that comes and goes meet
// no failure (each waits for the lock of a directory that its maker may be
// removing, and makes it anew when it went).
TEST_F(KernelObjects, ANamespaceDirectoryGoesWithItsMakersLastObject) {
    const std::string dir = tvxwin::namespaceDirectory();
    struct stat st;
    HANDLE e = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\only");
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(0, stat(dir.c_str(), &st));
    CloseHandle(e);
    EXPECT_NE(0, stat(dir.c_str(), &st)) << "made here, gone with its last object";
    {
        ChildProcess left(TVX_KOBJ_HELPER, {"leave", "Global\\left"});
        ASSERT_EQ("ready", left.line());
        EXPECT_EQ(0, left.wait());
    }
    EXPECT_NE(0, stat(dir.c_str(), &st)) << "made by the child, gone with its end";

    ChildProcess a(TVX_KOBJ_HELPER, {"churn", "Global\\churn", "3000"});
    ChildProcess b(TVX_KOBJ_HELPER, {"churn", "Global\\churn", "3000"});
    EXPECT_EQ("done", a.line());
    EXPECT_EQ("done", b.line());
    EXPECT_EQ(0, a.wait());
    EXPECT_EQ(0, b.wait());
    // Whichever made it last may have ended while the other held an object.
    if (stat(dir.c_str(), &st) == 0) {
        unlink((dir + "/.lock").c_str());
        ASSERT_EQ(0, rmdir(dir.c_str()));
    }

    ASSERT_EQ(0, mkdir(dir.c_str(), 02770));
    e = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\only");
    ASSERT_NE(nullptr, e);
    CloseHandle(e);
    EXPECT_EQ(0, stat(dir.c_str(), &st)) << "made by another, it stays";
}

struct FakeClock {
    uint64_t now = 1000;
    std::vector<uint32_t> sleeps;
    HANDLE setAt = nullptr;  // event set by the first sleep
};
uint64_t fakeNow(void* c) { return static_cast<FakeClock*>(c)->now; }
void fakeSleep(void* c, uint32_t ms) {
    auto* clock = static_cast<FakeClock*>(c);
    clock->sleeps.push_back(ms);
    if (clock->setAt) {
        SetEvent(clock->setAt);
        clock->now += ms / 2;
        clock->setAt = nullptr;
    } else {
        clock->now += ms;
    }
}

TEST_F(KernelObjects, EventWaitsPollTimeOutAndWaitWithoutLimit) {
    HANDLE e = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\ev");
    ASSERT_NE(nullptr, e);
    // Finite time-outs run on a fake clock.
    FakeClock clock;
    WinWaitClock seam{fakeNow, fakeSleep, &clock};
    winSetWaitClock(&seam);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 5000));
    EXPECT_EQ(ERROR_TIMEOUT, GetLastError());
    EXPECT_EQ(6000u, clock.now);
    clock.setAt = e;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 30000));
    // Manual reset: it stays set for every wait until reset.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 1000));
    EXPECT_TRUE(ResetEvent(e));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    winSetWaitClock(nullptr);
    // Creating an existing event keeps its state.
    SetEvent(e);
    HANDLE e2 = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\ev");
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e2, 0));
    ResetEvent(e2);
    CloseHandle(e2);

    // Other processes: without limit, with a limit that is not reached, and
    // a poll.
    ChildProcess infinite(TVX_KOBJ_HELPER, {"wait-event", "Global\\ev", "INFINITE"});
    ChildProcess finite(TVX_KOBJ_HELPER, {"wait-event", "Global\\ev", "600000"});
    ASSERT_EQ("ready", infinite.line());
    ASSERT_EQ("ready", finite.line());
    {
        ChildProcess poll(TVX_KOBJ_HELPER, {"wait-event", "Global\\ev", "0"});
        EXPECT_EQ("ready", poll.line());
        EXPECT_EQ("result 258", poll.line());
        EXPECT_EQ(0, poll.wait());
    }
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ("result 0", infinite.line());
    EXPECT_EQ("result 0", finite.line());
    EXPECT_EQ(0, infinite.wait());
    EXPECT_EQ(0, finite.wait());
    CloseHandle(e);
    EXPECT_EQ(nullptr, hostOpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\ev"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(KernelObjects, ManualResetReleasesEveryWaiterAutoResetOne) {
    HANDLE manual = hostCreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE autoEvent = hostCreateEvent(nullptr, FALSE, TRUE, nullptr);
    ASSERT_TRUE(manual && autoEvent);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(autoEvent, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(autoEvent, 0));  // consumed
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(manual, INFINITE) == WAIT_OBJECT_0) ++released;
        });
    SetEvent(manual);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(4, released.load());
    CloseHandle(manual);
    CloseHandle(autoEvent);
}

TEST_F(KernelObjects, MutexIsRecursiveOwnedByThreadAndTakenOverFromADeadOwner) {
    HANDLE m = hostCreateMutex(&sa_, TRUE, "Global\\mx");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));  // recursive
    uint32_t other = 0;
    std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
    EXPECT_EQ(WAIT_TIMEOUT, other);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
    // A thread that ends holding it abandons it.
    std::thread([&] { other = WaitForSingleObject(m, INFINITE); }).join();
    EXPECT_EQ(WAIT_OBJECT_0, other);
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(m, INFINITE));
    EXPECT_TRUE(ReleaseMutex(m));

    // A process killed while owning it.
    ChildProcess owner(TVX_KOBJ_HELPER, {"hold-mutex", "Global\\mx"});
    ASSERT_EQ("ready existed", owner.line());
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 0));
    FakeClock clock;
    WinWaitClock seam{fakeNow, fakeSleep, &clock};
    winSetWaitClock(&seam);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 10000));
    winSetWaitClock(nullptr);
    owner.killHard();
    owner.wait();
    EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(m, 600000));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));  // recovered: a plain take now
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(KernelObjects, LatchesAndCompareAndExchangeUnderContention) {
    HANDLE m = createMap("Global\\table", 4096);
    HANDLE go = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\go");
    ASSERT_TRUE(m && go);
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    constexpr int kProcesses = 4;
    constexpr int kRounds = 20000;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<ChildProcess>(
            TVX_KOBJ_HELPER, std::vector<std::string>{"latch", "Global\\table", std::to_string(kRounds)}));
        children.push_back(std::make_unique<ChildProcess>(
            TVX_KOBJ_HELPER, std::vector<std::string>{"cas", "Global\\table", std::to_string(kRounds)}));
    }
    for (auto& c : children) ASSERT_EQ("ready", c->line());
    SetEvent(go);
    for (auto& c : children) EXPECT_EQ(0, c->wait());
    EXPECT_EQ(uint32_t{kProcesses * kRounds}, *reinterpret_cast<uint32_t*>(p + 8));
    EXPECT_EQ(kProcesses * kRounds, *reinterpret_cast<int32_t*>(p + 16));
    EXPECT_EQ(0u, *reinterpret_cast<uint32_t*>(p));  // the latch is free again

    // Compare-and-exchange answers the value it found.
    volatile int32_t w = 5;
    EXPECT_EQ(5, hostCompareAndExchange(&w, 9, 4));
    EXPECT_EQ(5, w);
    EXPECT_EQ(5, hostCompareAndExchange(&w, 9, 5));
    EXPECT_EQ(9, w);
    UnmapViewOfFile(p);
    CloseHandle(m);
    CloseHandle(go);
}

TEST_F(KernelObjects, LatchOfAKilledHolderIsRecoveredByTheCleanUp) {
    HANDLE m = createMap("Global\\lt", 4096);
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, hostLatchRecover(p));  // free: nothing to do
    ChildProcess holder(TVX_KOBJ_HELPER, {"hold-latch", "Global\\lt"});
    ASSERT_EQ("ready", holder.line());
    EXPECT_NE(0u, hostLatchExchange(p));
    EXPECT_EQ(0, hostLatchRecover(p));  // its holder runs
    holder.killHard();
    holder.wait();
    EXPECT_NE(0u, hostLatchExchange(p));  // no time-out: still taken
    EXPECT_EQ(1, hostLatchRecover(p));
    EXPECT_EQ(0u, hostLatchExchange(p));
    EXPECT_EQ(0, hostLatchRecover(p));  // we hold it and run
    hostLatchRelease(p);
    // Only byte 0 decides: a latch reset by clearing it is free.
    p[0] = 1;
    p[1] = 0x55;
    p[0] = 0;
    EXPECT_EQ(0u, hostLatchExchange(p));
    hostLatchRelease(p);
    UnmapViewOfFile(p);
    CloseHandle(m);
}

// The holder is judged by its process identity, id and start: an id given
// out again to a process of another start, and a holder that ended but
// was not reaped, no longer hold the latch; a start not recorded leaves
// the id alone to decide.
TEST_F(KernelObjects, LatchRecoveryJudgesTheHolderByItsIdAndStart) {
    HANDLE m = createMap("Global\\li", 4096);
    auto* p = static_cast<uint32_t*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    const uint32_t self = static_cast<uint32_t>(::getpid());
    const uint32_t own = static_cast<uint32_t>(winStartStamp(winCurrentProcessStartTime(), 2));
    ASSERT_NE(own, 0u);
    const pid_t zombie = ::fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) ::_exit(0);
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
    const uint32_t dead = static_cast<uint32_t>(zombie);
    const struct {
        const char* holder;
        uint32_t pid, stamp;
        int32_t recovered;
    } cases[] = {
        {"this process", self, own, 0},
        {"this process's id with another start", self, own % 3 + 1, 1},
        {"this process's id, no start recorded", self, 0, 0},
        {"a zombie", dead, 0, 1},
        {"no id", 0, own, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        *p = c.stamp << 30 | c.pid << 8 | 1u;
        EXPECT_EQ(hostLatchRecover(p), c.recovered);
        EXPECT_EQ(*p, c.recovered != 0 ? 0u : (c.stamp << 30 | c.pid << 8 | 1u));
    }
    ::waitpid(zombie, nullptr, 0);
    // The word a taker writes is the one recovery reads.
    *p = 0;
    ASSERT_EQ(0u, hostLatchExchange(p));
    EXPECT_EQ(*p, own << 30 | self << 8 | 1u);
    hostLatchRelease(p);
    UnmapViewOfFile(p);
    CloseHandle(m);
}

TEST_F(KernelObjects, LatchWaitTakesTheLatchOfAHolderKilledMeanwhile) {
    HANDLE m = createMap("Global\\lw", 4096);
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    ChildProcess holder(TVX_KOBJ_HELPER, {"hold-latch", "Global\\lw"});
    ASSERT_EQ("ready", holder.line());
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        hostLatchConflict(p);
        got = true;
    });
    holder.killHard();
    holder.wait();
    waiter.join();  // returns only once the dead holder's latch was recovered and taken
    EXPECT_TRUE(got);
    EXPECT_NE(0u, hostLatchExchange(p));  // the waiter holds it now
    hostLatchRelease(p);
    UnmapViewOfFile(p);
    CloseHandle(m);
}

TEST_F(KernelObjects, MappingSizeIsTheWholeView) {
    HANDLE m = createMap("Global\\ms", 10000);
    uint64_t size = 0;
    ASSERT_TRUE(winMappingSize(m, &size));
    EXPECT_EQ(10000u, size);
    EXPECT_FALSE(winMappingSize(nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    HANDLE again = hostOpenFileMapping(FILE_MAP_WRITE, FALSE, "Global\\ms");
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(winMappingSize(again, &size));
    EXPECT_EQ(10000u, size);
    CloseHandle(again);
    CloseHandle(m);
}

TEST_F(KernelObjects, FileBackedSegmentIsReopenedAfterAllProcessesEnded) {
    const tvxtest::ScratchDir dir("tvxkobj");
    ASSERT_TRUE(dir.made());
    const std::string path = dir.file("SAMPLE.IX123.DATA0");
    const std::string name = "Global\\" + path;
    {
        ChildProcess maker(TVX_KOBJ_HELPER, {"file-map", path, "100000", "3"});
        ASSERT_EQ("ready", maker.line());
        EXPECT_EQ(0, maker.wait());
    }
    // No process holds the mapping: it is gone, the file stays.
    EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr,
                                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
    // Reopen as the cache does: open the file, take its size, map it whole.
    HANDLE f = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    uint32_t high = 7;
    EXPECT_EQ(100000u, GetFileSize(f, &high));
    EXPECT_EQ(0u, high);
    HANDLE m = hostCreateFileMapping(f, &sa_, PAGE_READWRITE, 0, 0, name.c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    auto* p = static_cast<unsigned char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(3, p[0]);
    EXPECT_EQ(3 + 99999 % 7, p[99999]);
    // Size checks: no view past the end, and the file cannot be cut below a
    // live mapping.
    EXPECT_EQ(nullptr, MapViewOfFile(m, FILE_MAP_READ, 0, 0, 100001));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(50000u, SetFilePointer(f, 50000, nullptr, FILE_BEGIN));
    EXPECT_FALSE(SetEndOfFile(f));
    EXPECT_EQ(ERROR_USER_MAPPED_FILE, GetLastError());
    // Opened by name, it maps the same file.
    HANDLE byName = hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(nullptr, byName);
    auto* q = static_cast<unsigned char*>(MapViewOfFile(byName, FILE_MAP_WRITE, 0, 65536, 0));
    ASSERT_NE(nullptr, q);
    q[0] = 0xEE;
    EXPECT_EQ(0xEE, p[65536]);
    UnmapViewOfFile(q);
    CloseHandle(byName);
    // A file cut short behind the mapping's back is refused, not mapped.
    ASSERT_EQ(0, truncate(path.c_str(), 4096));
    EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
    EXPECT_EQ(ERROR_FILE_INVALID, GetLastError());
    EXPECT_EQ(nullptr, MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
    EXPECT_EQ(ERROR_FILE_INVALID, GetLastError());
    UnmapViewOfFile(p);
    CloseHandle(m);
    CloseHandle(f);
    EXPECT_TRUE(DeleteFile(path.c_str()));
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

}  // namespace
