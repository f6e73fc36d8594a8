// What another account of the machine may do to an instance's named
// objects: a namespace folder made first by it (a folder, a symbolic link,
// objects laid out there through the product's own calls) and object files
// of its own are refused at once, named with their owner, and never
// attached or removed; and the waits a server session makes on kernel
// objects (the namespace lock, events, latches) end on its cancel test.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/host_kobj.h"
#include "host/host_session.h"
#include "tests/support/other_account.h"
#include "win/win_namespace.h"

namespace {

using tvxtest::Account;

// A child process that does `work`, then keeps what it made until the test
// lets it go: as another account (fork, its ids set) or as this one.
class Holder {
public:
    template <class Work>
    Holder(const Account* account, Work work) {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            if (account != nullptr &&
                (setgroups(0, nullptr) != 0 || setgid(account->gid) != 0 || setuid(account->uid) != 0))
                _exit(125);
            const char answer = work() ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) _exit(124);
            char c;
            while (read(release[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char c = 0;
        ok_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~Holder() {
        if (release_ >= 0) close(release_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return ok_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool ok_ = false;
};

class NamespaceTrust : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        setenv("XDQINSTANCE", ("TTRUST" + std::to_string(getpid()) + "_" + std::to_string(++counter)).c_str(),
               1);
        dir_ = tvxwin::namespaceDirectory();
        ASSERT_EQ(0, hostInitSecurityAttributes(15, 2, &sa_));
    }
    void TearDown() override {
        system(("rm -rf " + dir_ + " " + dir_ + ".target").c_str());
        hostSetSessionServices(nullptr);
    }
    // The other account, or a skip where it cannot be had.
    const Account* other() {
        static const std::optional<Account> account = tvxtest::otherAccount();
        return account ? &*account : nullptr;
    }
    std::string refusal() {
        char text[512];
        return hostNamedObjectsRefused(text, sizeof text) != 0 ? std::string(text) : std::string();
    }
    // Every create and open of the instance is refused at once.
    void expectRefused(const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(nullptr, hostCreateEvent(&sa_, TRUE, FALSE, "Global\\probe"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ(nullptr,
                  hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa_, PAGE_READWRITE, 0, 4096, "Global\\map"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\map"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
        const std::string why = refusal();
        EXPECT_NE(why.find(dir_), std::string::npos) << why;
        EXPECT_NE(why.find("\"xdqplain\""), std::string::npos) << why;
    }

    std::string dir_;
    SECURITY_ATTRIBUTES sa_{};
};

// The folder, as the other account makes it first: plain, the instance's
// own mode, a symbolic link to a folder of its own, and the one that the
// product's own calls make, with a mapping of its laying out that it holds.
TEST_F(NamespaceTrust, AFolderMadeFirstByAnotherAccountIsRefusedAtOnce) {
    const Account* account = other();
    if (account == nullptr) GTEST_SKIP() << "needs root and the account xdqplain";
    const std::string dir = dir_;
    for (const mode_t mode : {0755, 02770}) {
        Holder made(account, [&] { return mkdir(dir.c_str(), mode) == 0 && chmod(dir.c_str(), mode) == 0; });
        ASSERT_TRUE(made.ok());
        expectRefused("a folder of mode " + std::to_string(mode));
        ASSERT_EQ(0, rmdir(dir.c_str()));
    }
    {
        const std::string target = dir + ".target";
        Holder made(account, [&] {
            return mkdir(target.c_str(), 0777) == 0 && symlink(target.c_str(), dir.c_str()) == 0;
        });
        ASSERT_TRUE(made.ok());
        expectRefused("a symbolic link");
        ASSERT_EQ(0, unlink(dir.c_str()));
    }
    {
        Holder laidOut(account, [] {
            SECURITY_ATTRIBUTES sa;
            hostInitSecurityAttributes(15, 2, &sa);
            HANDLE m =
                hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, 4096, "Global\\map");
            return m != nullptr && MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0) != nullptr;
        });
        ASSERT_TRUE(laidOut.ok());
        expectRefused("a folder with a mapping the other account holds");
    }
}

// An object file of another account, or one every account may write, in
// the instance's own folder is never attached, nor removed as dead.
TEST_F(NamespaceTrust, AnObjectFileOfAnotherAccountIsNeverAttachedNorRemoved) {
    const Account* account = other();
    if (account == nullptr) GTEST_SKIP() << "needs root and the account xdqplain";
    HANDLE keep = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\keep");  // the folder, ours
    ASSERT_NE(nullptr, keep);
    const std::string file = dir_ + "/" + tvxwin::namedObjectLeaf("Global\\map");
    for (const bool foreign : {true, false}) {
        SCOPED_TRACE(foreign ? "another account's" : "writable by every account");
        {
            // A real mapping's bytes under its name, no longer held.
            HANDLE m =
                hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa_, PAGE_READWRITE, 0, 4096, "Global\\map");
            ASSERT_NE(nullptr, m);
            ASSERT_EQ(0, system(("cp " + file + " " + file + ".copy").c_str()));
            CloseHandle(m);
            ASSERT_EQ(0, rename((file + ".copy").c_str(), file.c_str()));
        }
        ASSERT_EQ(0, foreign ? chown(file.c_str(), account->uid, account->gid) : chmod(file.c_str(), 0666));
        EXPECT_EQ(nullptr, hostOpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, "Global\\map"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
        EXPECT_EQ(nullptr,
                  hostCreateFileMapping(INVALID_HANDLE_VALUE, &sa_, PAGE_READWRITE, 0, 4096, "Global\\map"));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
        struct stat st {};
        EXPECT_EQ(0, stat(file.c_str(), &st));
        const std::string why = refusal();
        EXPECT_NE(why.find(file), std::string::npos) << why;
        EXPECT_NE(why.find(foreign ? "\"xdqplain\"" : "mode 0666"), std::string::npos) << why;
        ASSERT_EQ(0, unlink(file.c_str()));
    }
    EXPECT_EQ("", refusal());
    CloseHandle(keep);
}

int32_t g_asks = 0;
int32_t g_answerFrom = 0;
// The cancel test of a server whose statement is to stop from the
// g_answerFrom-th ask on.
int32_t cancelAfterAsks() { return ++g_asks >= g_answerFrom ? 1 : 0; }

void cancelFromAsk(int32_t ask) {
    g_asks = 0;
    g_answerFrom = ask;
    static const HostSessionServices services{&cancelAfterAsks, nullptr, nullptr, nullptr};
    hostSetSessionServices(&services);
}

// Another process of the instance holds the namespace lock: a create of a
// server process ends its wait on the cancel, never attached.
TEST_F(NamespaceTrust, TheNamespaceLockWaitEndsOnTheCancel) {
    HANDLE keep = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\keep");
    ASSERT_NE(nullptr, keep);
    const std::string lock = dir_ + "/.lock";
    {
        Holder holder(nullptr, [&] {
            const int fd = open(lock.c_str(), O_RDWR);
            return fd >= 0 && flock(fd, LOCK_EX) == 0;
        });
        ASSERT_TRUE(holder.ok());
        cancelFromAsk(3);
        EXPECT_EQ(nullptr, hostCreateEvent(&sa_, TRUE, FALSE, "Global\\other"));
        EXPECT_EQ(ERROR_CANCELLED, GetLastError());
        EXPECT_EQ(g_asks, 3);
        hostSetSessionServices(nullptr);
    }
    CloseHandle(keep);
}

// Event and mutex waits with and without a time-out end on the cancel; a
// poll never asks.
TEST_F(NamespaceTrust, WaitsOnKernelObjectsEndOnTheCancel) {
    HANDLE event = hostCreateEvent(&sa_, TRUE, FALSE, "Global\\never");
    ASSERT_NE(nullptr, event);
    cancelFromAsk(2);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    EXPECT_EQ(g_asks, 0);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(event, INFINITE));
    EXPECT_EQ(ERROR_CANCELLED, GetLastError());
    EXPECT_EQ(g_asks, 2);
    cancelFromAsk(1);
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(event, 60000));
    EXPECT_EQ(ERROR_CANCELLED, GetLastError());
    hostSetSessionServices(nullptr);
    SetEvent(event);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));
    CloseHandle(event);
}

// A latch that a running process holds: the wait of a server session ends
// on its cancel (after the latch's short grace), leaving the latch as it
// was.
TEST_F(NamespaceTrust, ALatchWaitEndsOnTheCancel) {
    alignas(4) volatile uint32_t word = (static_cast<uint32_t>(getpid()) << 8) | 1u;
    cancelFromAsk(1);
    EXPECT_EQ(1, hostLatchConflict(&word));
    EXPECT_EQ(word, (static_cast<uint32_t>(getpid()) << 8) | 1u);
    hostSetSessionServices(nullptr);
    hostLatchRelease(&word);
    EXPECT_EQ(0u, hostLatchExchange(&word));
    hostLatchRelease(&word);
}

}  // namespace
